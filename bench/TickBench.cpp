// Cost of one run-mode tick. Run the release build:
//   ./build/release/bench/tick_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only
#include "bench/AllocationCounter.h"
#include "bench/BenchBackends.h"
#include "engine/Tick.h"
#include "platform/scripted/RecordingBackends.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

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

// Keeps the time per tick of each benchmark (the median when repeated) and the highest
// allocation count, for the summary line.
class SummaryReporter final : public benchmark::ConsoleReporter {
public:
    // No colour codes: the summary line is read by scripts.
    SummaryReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.run_type != Run::RT_Iteration && !median) {
                continue;
            }
            const std::string& name = r.run_name.function_name;
            const double ns = r.GetAdjustedRealTime() * timeUnitToNs(r.time_unit);
            if (median || m_medians.count(name) == 0) {
                m_ns[name] = ns;
                if (median) {
                    m_medians[name] = true;
                }
            }
            if (auto it = r.counters.find("allocs/tick"); it != r.counters.end()) {
                m_allocs = std::max(m_allocs, static_cast<double>(it->second));
            }
        }
    }
    double ns(const std::string& name) const {
        auto it = m_ns.find(name);
        return it == m_ns.end() ? -1.0 : it->second;
    }
    double allocs() const { return m_allocs; }

private:
    static double timeUnitToNs(benchmark::TimeUnit unit) {
        switch (unit) {
        case benchmark::kSecond:
            return 1e9;
        case benchmark::kMillisecond:
            return 1e6;
        case benchmark::kMicrosecond:
            return 1e3;
        default:
            return 1.0;
        }
    }
    std::map<std::string, double> m_ns;
    std::map<std::string, bool> m_medians;
    double m_allocs = 0;
};

} // namespace
} // namespace trelvane

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    trelvane::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The summary line comes last.
    std::printf("tick gear_ns=%.1f neutral_ns=%.1f press_ns=%.1f allocs=%g\n",
                reporter.ns("BM_TickRestingInGear"), reporter.ns("BM_TickRestingInNeutral"),
                reporter.ns("BM_TickPressingGear"), reporter.allocs());
    return 0;
}
