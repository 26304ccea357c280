// Link efficiency: wall time of the 64 KiB reads against the virtual station in frame-clock mode on the Qt
// event loop, over its floor. The adaptor's endpoint thread moves one 64-byte report per 1 ms frame each way,
// as a full-speed USB interrupt endpoint; a reply can leave only after its request has arrived and the tool
// asks again only once the reply is whole, so no two reports of a read share a frame and the floor is one
// millisecond per report moved. With the LM adaptor from firmware 256 a flash read asks for 51 bytes at a
// time: a one-report request (23 characters) and a two-report reply (125), three frames; 64 KiB are 1285 such
// chunks and a last one of one byte, whose reply fits one report: 3 * 1285 + 2 = 3857 ms.
//
// Counters: floor_ms as computed so from the chunk plan and frame sizes, moved_ms the reports the adaptor
// really moved (the same, unless a request was sent again), x_floor the wall time over the floor, late_ms
// how many frames late the endpoint thread handed reports over, summed (it woke late). The frames are kept
// meanwhile, so lateness costs time only where it pushes the tool's next request past a frame start. What
// lies above the floor is a reply's last report that reached the tool too late for the next frame: the
// endpoint thread's wake-up, the tool thread's (the queued event) and the tool's handling, as with the hidapi
// backend's I/O thread. Each run is a repetition; the "min" row is what the machine allowed at its quietest.
#include "BenchSupport.h"
#include "link/Conversie.h"
#include "link/USBHIDCtrl.h"
#include "sim/Scenario.h"
#include "sim/VirtualAdaptor.h"
#include "sim/VirtualStation.h"
#include "station/Diagnostics.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>

namespace sd::bench {
namespace {

constexpr int kInputReportData = 64;

int reportsFor(int payloadDigits, int perReport) {
    const auto frame = BuildFrame(QString(payloadDigits, QLatin1Char('0'))).size();
    return static_cast<int>((frame + perReport - 1) / perReport);
}

// Reports a flash read moves at the least: each chunk's request in output pieces, its reply in input reports.
int floorReports(unsigned sw, bool lm, qint64 address, qint64 length) {
    constexpr int kHeader = 6;          // unit, sender, command
    constexpr int kAddressLength = 10;  // 8-digit address, 2-digit length, echoed in the reply
    int reports = 0;
    for (qint64 a = address; a < address + length;) {
        const int n = static_cast<int>(
            std::min<qint64>(chunkRuleFor(Transfer::FlashRead, sw, lm, a).size, address + length - a));
        reports += reportsFor(kHeader + kAddressLength, kReportPieceLength) +
                   reportsFor(kHeader + kAddressLength + 2 * n, kInputReportData);
        a += n;
    }
    return reports;
}

double minimum(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

// One read in frame-clock mode, timed on the wall clock. `read` gives false when the read failed.
void frameClockRead(benchmark::State& state, qint64 address,
                    const std::function<bool(TComChargeStation&, Prompter&, unsigned)>& read) {
    sim::Scenario scenario = *sim::Scenario::builtIn(QStringLiteral("default"));
    scenario.frameClock = true;
    scenario.latencyMs = 0;
    QtRuntime rt;
    sim::VirtualStation station(rt, scenario);
    sim::VirtualAdaptor adaptor(rt, station);
    BenchLink link(adaptor, rt);
    TComChargeStation& com = link.com;
    const unsigned sw = com.GetFirmwareVersions(true);
    const double floorMs = floorReports(sw, com.isLmAdaptor(), address, 0x10000);
    double wallMs = 0;
    double movedMs = 0;
    const qint64 lateBefore = adaptor.framesLate();
    for (auto _ : state) {
        const int reportsBefore = adaptor.reportsFromTool() + adaptor.reportsToTool();
        const auto start = std::chrono::steady_clock::now();
        const bool ok = read(com, link.prompter, sw);
        wallMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        movedMs += adaptor.reportsFromTool() + adaptor.reportsToTool() - reportsBefore;
        if (!ok)
            state.SkipWithError("the read failed");
        link.log.clear();
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["floor_ms"] = floorMs;
    state.counters["moved_ms"] = movedMs / runs;
    state.counters["late_ms"] = static_cast<double>(adaptor.framesLate() - lateBefore) / runs;
    state.counters["x_floor"] = wallMs / (floorMs * runs);
}

void BM_FrameClockFlashRead64K(benchmark::State& state) {
    frameClockRead(state, 0, [](TComChargeStation& com, Prompter&, unsigned sw) {
        return com.ReadFlash(kChargePointAddress, sw, 0, 0x10000).size() == 2 * 0x10000;
    });
}

// The diagnostics log as the Station page and the command line read it: the flash read at the firmware
// range's address, then cutting and decoding its records (decode_ms, a few milliseconds of the wall time).
void BM_FrameClockDiagnosticsRead64K(benchmark::State& state) {
    const sim::Scenario scenario = *sim::Scenario::builtIn(QStringLiteral("default"));
    const diagnostics::LogArea area = diagnostics::logAreaFor(scenario.swVersion);
    frameClockRead(state, area.address, [](TComChargeStation& com, Prompter& prompter, unsigned swVersion) {
        RecordingObserver observer;
        return readDiagnostics(com, prompter, swVersion, observer).outcome == Outcome::Complete;
    });
    VirtualRuntime vrt;
    const sim::VirtualStation station(vrt, scenario);
    const QString hex = QString::fromLatin1(station.flash(area.address, diagnostics::kLogBytes).toHex());
    const unsigned sw = scenario.swVersion;
    const auto start = std::chrono::steady_clock::now();
    const auto records = diagnostics::cutRecords(hex, sw, nullptr);
    if (records)
        benchmark::DoNotOptimize(diagnostics::decodeLog(*records));
    state.counters["decode_ms"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

const auto kMin = [](const std::vector<double>& v) { return minimum(v); };

BENCHMARK(BM_FrameClockFlashRead64K)
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("min", kMin)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameClockDiagnosticsRead64K)
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("min", kMin)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sd::bench
