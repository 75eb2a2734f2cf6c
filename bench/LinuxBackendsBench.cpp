// Cost of the Linux backends inside a tick. Run the release build:
//   ./build/release/bench/linux_backends_bench
// allocs/op counts operator new and SDL's own allocations.
#include "bench/AllocationCounter.h"
#include "engine/Module_sendInput.h"
#include "engine/Tick.h"
#include "platform/linux/SdlStickReader.h"
#include "platform/linux/UinputKeyInjector.h"
#include "platform/scripted/RecordingBackends.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <memory>

namespace trelvane {
namespace {

std::atomic<std::size_t> g_sdlAllocations{0};
SDL_malloc_func g_malloc;
SDL_calloc_func g_calloc;
SDL_realloc_func g_realloc;
SDL_free_func g_free;

// Counts what SDL allocates, through its own allocator.
void countSdlAllocations() {
    SDL_GetMemoryFunctions(&g_malloc, &g_calloc, &g_realloc, &g_free);
    SDL_SetMemoryFunctions(
        [](size_t n) {
            ++g_sdlAllocations;
            return g_malloc(n);
        },
        [](size_t n, size_t size) {
            ++g_sdlAllocations;
            return g_calloc(n, size);
        },
        [](void* p, size_t n) {
            ++g_sdlAllocations;
            return g_realloc(p, n);
        },
        [](void* p) { g_free(p); });
}

std::size_t allocations() {
    return allocationCount() + g_sdlAllocations.load();
}

// The device set-up is not measured: it answers every request at once.
class AcceptingControl final : public UinputControl {
public:
    int setEventBit(int, int) override { return 0; }
    int setKeyBit(int, int) override { return 0; }
    int setAbsBit(int, int) override { return 0; }
    int setupAxis(int, const uinput_abs_setup&) override { return 0; }
    int setup(int, const uinput_setup&) override { return 0; }
    int create(int) override { return 0; }
    int destroy(int) override { return 0; }
};

std::unique_ptr<UinputKeyInjector> injectorIntoDevNull() {
    return std::make_unique<UinputKeyInjector>(open("/dev/null", O_WRONLY | O_CLOEXEC),
                                               std::make_unique<AcceptingControl>(),
                                               [](const KeyOutputTrouble&) {});
}

// One read of SDL's virtual joystick: SDL's update and the state read.
void BM_SdlRead(benchmark::State& state) {
    SdlStickReader reader;
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 3, 2, 0);
    SDL_Joystick* stick = SDL_JoystickOpen(index);
    StickSample sample;
    reader.read(static_cast<std::int16_t>(index), sample);
    Sint16 x = 0;
    const std::size_t before = allocations();
    for (auto _ : state) {
        SDL_JoystickSetVirtualAxis(stick, 0, ++x);
        benchmark::DoNotOptimize(reader.read(static_cast<std::int16_t>(index), sample));
    }
    state.counters["allocs/op"] =
        static_cast<double>(allocations() - before) / static_cast<double>(state.iterations());
    SDL_JoystickClose(stick);
    SDL_JoystickDetachVirtual(index);
}
BENCHMARK(BM_SdlRead);

// A read for a device id past the list, as while the joystick is unplugged.
void BM_SdlReadUnplugged(benchmark::State& state) {
    SdlStickReader reader;
    StickSample sample;
    const std::size_t before = allocations();
    for (auto _ : state) {
        benchmark::DoNotOptimize(reader.read(15, sample));
    }
    state.counters["allocs/op"] =
        static_cast<double>(allocations() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SdlReadUnplugged);

// One key change through the uinput injector: one write() of two events.
void BM_UinputKeyChange(benchmark::State& state) {
    auto keys = injectorIntoDevNull();
    KeyboardInput in;
    in.wScan = 0x2E;
    const std::size_t before = allocations();
    for (auto _ : state) {
        in.dwFlags = in.dwFlags == 8 ? 10 : 8;
        keys->sendInput(in);
    }
    state.counters["allocs/op"] =
        static_cast<double>(allocations() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_UinputKeyChange);

// A run-mode tick resting in neutral with the real key output: seven key-ups of keys
// not held, none of which reaches the device.
void BM_TickInNeutralThroughUinput(benchmark::State& state) {
    RecordingHost host;
    Shifter shifter{host};
    host.attach(shifter);
    shifter.resetAll();
    auto keys = injectorIntoDevNull();
    RecordingKeyInjector waiter;
    ScriptedStickReader reader;
    KeyOutput out{shifter.settings(), *keys, waiter};
    TickCycle tick{shifter, reader, out};
    shifter.sample = StickSample{32767, 32767, 0, 0};
    tick.tick();
    const std::size_t before = allocations();
    for (auto _ : state) {
        tick.tick();
    }
    state.counters["allocs/op"] =
        static_cast<double>(allocations() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TickInNeutralThroughUinput);

} // namespace
} // namespace trelvane

int main(int argc, char** argv) {
    trelvane::countSdlAllocations();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
