// Responsiveness: how late the tool's event loop gets while a transfer runs on it, the goal being never more
// than 50 ms. A 10 ms probe timer on the tool's thread (LatenessProbe) runs beside a 64 KiB diagnostics read
// (read and decoded) against the virtual station in frame-clock mode, and beside Read ChargeStation, whose
// flow pauses between connector entries without processing events.
//
// Counters: late_max_ms and late_p99_ms over the probe's timeouts, goal_ms the bar, samples how many
// timeouts were measured.
#include "FrameClockRig.h"
#include "LatenessProbe.h"
#include "StationFlows.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace sd::bench {
namespace {

constexpr int kProbePeriodMs = 10;
constexpr double kGoalMs = 50;
constexpr double kPercentile = 0.99;

// A transfer run once per iteration; false when it failed.
using Transfer = std::function<bool()>;

// `prepare` builds what the transfer needs on a fresh rig, before the probe starts.
void probeDuring(benchmark::State& state, const std::function<Transfer(FrameClockRig&)>& prepare) {
    FrameClockRig rig(FrameClockRig::Clock::Wall);
    if (rig.swVersion() == 0) {
        state.SkipWithError("the virtual station did not answer");
        return;
    }
    const Transfer transfer = prepare(rig);
    LatenessProbe probe(kProbePeriodMs);
    for (auto _ : state) {
        probe.start();
        const bool ok = transfer();
        probe.stop();
        rig.log().clear();
        if (!ok) {
            state.SkipWithError("the transfer failed");
            break;
        }
    }
    state.counters["late_max_ms"] = probe.maxMs();
    state.counters["late_p99_ms"] = probe.percentileMs(kPercentile);
    state.counters["goal_ms"] = kGoalMs;
    state.counters["samples"] = static_cast<double>(probe.samples());
}

void BM_LatenessDuringDiagnosticsRead64K(benchmark::State& state) {
    probeDuring(state, [](FrameClockRig& rig) -> Transfer {
        return [&rig] { return readDiagnosticsLog(rig.com(), rig.prompter(), rig.swVersion()); };
    });
}
BENCHMARK(BM_LatenessDuringDiagnosticsRead64K)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_LatenessDuringWholeStationRead(benchmark::State& state) {
    probeDuring(state, [](FrameClockRig& rig) -> Transfer {
        auto read = std::make_shared<WholeStationRead>(rig.com(), rig.runtime(), rig.prompter());
        return [read] { return read->run(); };
    });
}
BENCHMARK(BM_LatenessDuringWholeStationRead)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sd::bench
