// Link efficiency of Read ChargeStation: the wall time of the whole-station read of the default virtual
// station in frame-clock mode on the Qt event loop, against its floor: every report the adaptor moved at
// 1 ms (a request's reports and those of the reply it waits for never share a frame) plus the pauses the
// read's flows took (between connector entries, 50 ms each). The floor is counted during the run, not derived
// from the read's plan, so it follows the flows as they change.
//
// Counters: read_ms the wall time, floor_ms = reports + pause_ms, x_floor their ratio, and virtual_ms the
// same read in virtual time, where the frames are slots on the clock and the tool costs nothing. That sits at
// the floor or a frame or two under it (a request may share its frame with a report the tool does not wait
// for); above it, the read waits on something the floor leaves out (a time-out, the bus-free wait). Each
// repetition builds the station afresh; the "min" row is what the machine allowed at its quietest.
#include "FrameClockRig.h"
#include "StationFlows.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace sd::bench {
namespace {

struct TimedRead {
    bool ok = false;
    double ms = 0;
    Floor floor;
};

TimedRead timedRead(FrameClockRig& rig, WholeStationRead& read) {
    const Floor before = rig.counted();
    const double start = rig.clockMs();
    TimedRead r;
    r.ok = read.run();
    r.ms = rig.clockMs() - start;
    r.floor = rig.counted() - before;
    rig.log().clear();
    return r;
}

void BM_FrameClockWholeStationRead(benchmark::State& state) {
    FrameClockRig ideal(FrameClockRig::Clock::Virtual);
    FrameClockRig rig(FrameClockRig::Clock::Wall);
    if (ideal.swVersion() == 0 || rig.swVersion() == 0) {
        state.SkipWithError("the virtual station did not answer");
        return;
    }
    WholeStationRead idealRead(ideal.com(), ideal.runtime(), ideal.prompter());
    const TimedRead inVirtualTime = timedRead(ideal, idealRead);
    if (!inVirtualTime.ok) {
        state.SkipWithError("the read failed in virtual time");
        return;
    }
    WholeStationRead read(rig.com(), rig.runtime(), rig.prompter());
    double readMs = 0;
    Floor floor;
    for (auto _ : state) {
        const TimedRead r = timedRead(rig, read);
        if (!r.ok) {
            state.SkipWithError("the read failed");
            break;
        }
        readMs += r.ms;
        floor += r.floor;
    }
    const auto runs = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["read_ms"] = readMs / runs;
    state.counters["reports"] = floor.reports / runs;
    state.counters["pauses"] = floor.pauses / runs;
    state.counters["pause_ms"] = static_cast<double>(floor.pausedMs) / runs;
    state.counters["floor_ms"] = floor.ms() / runs;
    state.counters["x_floor"] = floor.ms() > 0 ? readMs / floor.ms() : 0;
    state.counters["virtual_ms"] = inVirtualTime.ms;
}

BENCHMARK(BM_FrameClockWholeStationRead)
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("min",
                        [](const std::vector<double>& v) {
                            return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
                        })
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sd::bench
