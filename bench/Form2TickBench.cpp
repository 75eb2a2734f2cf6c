// Cost of one tick of the window model as a shell calls it: the tick, then a look at the
// change revisions to decide what to repaint.
#include "bench/AllocationCounter.h"
#include "bench/BenchBackends.h"
#include "platform/null/NullDesktop.h"
#include "platform/scripted/MemoryFileAccess.h"
#include "platform/scripted/ScriptedDialogs.h"
#include "ui/Form2.h"

#include <benchmark/benchmark.h>

namespace trelvane {
namespace {

struct WindowRig {
    WindowRig(std::uint32_t x, std::uint32_t y) : reader(x, y) {
        files.files["/app/default.cfg"] = "//profile\r\n";
        files.files["/app/key.cfg"] = "//keys\r\n";
        form.load();
    }
    CountingInjector injector;
    FixedReader reader;
    ScriptedDialogs dialogs;
    MemoryFileAccess files;
    NullDesktop desktop;
    Form2 form{Form2Services{reader, injector, injector, dialogs, files, desktop, "/app"}};
};

// Stick resting in gear 3: nothing changes, so a shell repaints nothing.
void BM_WindowTickAtRest(benchmark::State& state) {
    WindowRig rig(30000, 2000);
    rig.form.timerTick();
    ViewRevisions drawn = rig.form.revisions();
    std::size_t repaints = 0;
    const std::size_t before = allocationCount();
    for (auto _ : state) {
        rig.form.timerTick();
        const ViewRevisions now = rig.form.revisions();
        if (!(now == drawn)) {
            drawn = now;
            ++repaints;
        }
    }
    const double ticks = static_cast<double>(state.iterations());
    state.counters["allocs/tick"] = static_cast<double>(allocationCount() - before) / ticks;
    state.counters["repaints/tick"] = static_cast<double>(repaints) / ticks;
}
BENCHMARK(BM_WindowTickAtRest);

} // namespace
} // namespace trelvane
