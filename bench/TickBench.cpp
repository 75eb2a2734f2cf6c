// Cost of one run-mode tick. Run the release build:
//   ./build/release/bench/tick_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only
#include "bench/AllocationCounter.h"
#include "bench/BenchBackends.h"
#include "engine/Tick.h"
#include "platform/test/RecordingBackends.h"

#include <benchmark/benchmark.h>

namespace trelvane {
namespace {

struct Rig {
    Rig(std::uint32_t x, std::uint32_t y) : reader(x, y) {
        host.attach(shifter);
        shifter.resetAll();
    }
    RecordingHost host;
    Shifter shifter{host};
    CountingInjector injector;
    FixedReader reader;
    KeyOutput out{shifter.settings(), injector, injector};
    TickCycle tick{shifter, reader, out};
};

void report(benchmark::State& state, const Rig& rig, std::size_t allocationsBefore) {
    const double ticks = static_cast<double>(state.iterations());
    state.counters["allocs/tick"] =
        static_cast<double>(allocationCount() - allocationsBefore) / ticks;
    state.counters["events/tick"] = static_cast<double>(rig.injector.events) / ticks;
}

// Stick resting in gear 3, press and hold: no key event, nothing to redraw.
void BM_TickRestingInGear(benchmark::State& state) {
    Rig rig(30000, 2000);
    rig.tick.tick(); // enter the gear and build the readout once
    rig.injector.events = 0;
    const std::size_t before = allocationCount();
    for (auto _ : state) {
        rig.tick.tick();
    }
    report(state, rig, before);
}
BENCHMARK(BM_TickRestingInGear);

// Stick resting in neutral, press and hold, stick that stays put: seven key-ups a tick.
void BM_TickRestingInNeutral(benchmark::State& state) {
    Rig rig(32767, 32767);
    rig.tick.tick();
    rig.injector.events = 0;
    const std::size_t before = allocationCount();
    for (auto _ : state) {
        rig.tick.tick();
    }
    report(state, rig, before);
}
BENCHMARK(BM_TickRestingInNeutral);

// A tick that enters gear 3 from the armed state and presses its key.
void BM_TickPressingGear(benchmark::State& state) {
    Rig rig(30000, 2000);
    rig.tick.tick();
    rig.injector.events = 0;
    const std::size_t before = allocationCount();
    for (auto _ : state) {
        rig.shifter.latch = ShiftLatch{kFalse, kTrue};
        rig.tick.tick();
    }
    report(state, rig, before);
}
BENCHMARK(BM_TickPressingGear);

} // namespace
} // namespace trelvane

BENCHMARK_MAIN();
