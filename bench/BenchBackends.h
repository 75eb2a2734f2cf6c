#pragma once

// Backends for the benchmarks: as cheap as a backend can be.
#include "engine/Interfaces.h"
#include "engine/v9module.h"

#include <benchmark/benchmark.h>

#include <cstddef>

namespace trelvane {

// Counts events and forgets them, as cheaply as an injector can.
class CountingInjector final : public KeyInjector, public Waiter {
public:
    bool isAvailable() const override { return true; }
    bool sendInput(const KeyboardInput& input) override {
        benchmark::DoNotOptimize(input);
        ++events;
        return true;
    }
    void wait(std::uint32_t) override {}
    std::size_t events = 0;
};

// Always reads the same position.
class FixedReader final : public StickReader {
public:
    FixedReader(std::uint32_t x, std::uint32_t y) : m_sample{x, y, 0, 0} {}
    bool isAvailable() const override { return true; }
    bool read(std::int16_t, StickSample& sample) override {
        sample = m_sample;
        return true;
    }

private:
    StickSample m_sample;
};

} // namespace trelvane
