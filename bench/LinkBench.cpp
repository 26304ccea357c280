// Link efficiency: wall time of a 64 KiB flash read against the virtual station in frame-clock mode (one
// 64-byte report per millisecond each way, as a full-speed USB interrupt endpoint) on the Qt event loop,
// compared with its floor: the reports moved times 1 ms.
#include "BenchSupport.h"
#include "link/USBHIDCtrl.h"
#include "sim/Scenario.h"
#include "sim/VirtualAdaptor.h"
#include "sim/VirtualStation.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace sd::bench {
namespace {

void BM_FrameClockFlashRead64K(benchmark::State& state) {
    sim::Scenario scenario = *sim::Scenario::builtIn(QStringLiteral("default"));
    scenario.frameClock = true;
    scenario.latencyMs = 0;
    QtRuntime rt;
    sim::VirtualStation station(rt, scenario);
    sim::VirtualAdaptor adaptor(rt, station);
    BenchLink link(adaptor, rt);
    TComChargeStation& com = link.com;
    const unsigned sw = com.GetFirmwareVersions(true);
    double wallMs = 0;
    double floorMs = 0;
    for (auto _ : state) {
        const int reportsBefore = adaptor.reportsFromTool() + adaptor.reportsToTool();
        const auto start = std::chrono::steady_clock::now();
        const QString data = com.ReadFlash(kChargePointAddress, sw, 0, 0x10000);
        wallMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        floorMs += adaptor.reportsFromTool() + adaptor.reportsToTool() - reportsBefore;
        if (data.size() != 2 * 0x10000)
            state.SkipWithError("flash read failed");
        link.log.clear();
    }
    state.counters["floor_ms"] = floorMs / static_cast<double>(state.iterations());
    state.counters["x_floor"] = wallMs / floorMs;
}
BENCHMARK(BM_FrameClockFlashRead64K)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sd::bench
