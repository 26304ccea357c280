// Link efficiency of a firmware upload: wall time of the update's erase and transfer phases for a 512 KiB
// image against the virtual station in frame-clock mode (one 64-byte report per millisecond each way) on the
// Qt event loop, compared with its floor: the reports moved times 1 ms (the protocol prescribes no wait
// between a reply and the next request of these phases). The update is stopped once the station starts
// checking the image, whose time is the station's, not the tool's.
#include "BenchSupport.h"
#include "link/Conversie.h"
#include "platform/AnsiText.h"
#include "sim/Scenario.h"
#include "sim/VirtualAdaptor.h"
#include "sim/VirtualStation.h"
#include "station/FirmwareUpdate.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace sd::bench {
namespace {

constexpr qint64 kImageBytes = 512 * 1024;

// A station image of about kImageBytes, its header made as the image maker makes it.
QStringList image512K() {
    QStringList lines;
    qint64 size = 0;
    for (int i = 0; size < kImageBytes - 64; ++i) {
        lines << QStringLiteral("S1%1%2")
                     .arg(i, 5, 16, QLatin1Char('0'))
                     .arg(QString(57, QLatin1Char('A' + i % 6)));
        size += lines.back().size() + 2;
    }
    QString body = QStringLiteral("00000000") + QStringLiteral("05000120 BENCH") + QStringLiteral("\r\n");
    for (const auto& l : lines)
        body += l + QStringLiteral("\r\n");
    body.replace(0, 8, FormatHex(7, 8, static_cast<std::uint64_t>(body.size())));
    const QString headerTail =
        FormatHex(7, 8, TextCrc(body, 0, kFirmwareCrcGenerator)) + body.section(QStringLiteral("\r\n"), 0, 0);
    lines.prepend(FormatHex(3, 8, TextChecksum(headerTail, 0, QChar(0))) + headerTail);
    return lines;
}

// Notes when the erase starts and when the check starts, and stops the update there.
struct Stopwatch : UpdateObserver {
    Stopwatch(sim::VirtualAdaptor& adaptor) : adaptor(adaptor) {}
    void stepEnabled(UpdateStep step, bool enabled) override {
        if (!enabled)
            return;
        if (step == UpdateStep::Prepare) {
            start = std::chrono::steady_clock::now();
            reportsAtStart = reports();
        } else if (step == UpdateStep::Check) {
            end = std::chrono::steady_clock::now();
            reportsAtEnd = reports();
            flow->kill();
        }
    }
    int reports() const { return adaptor.reportsFromTool() + adaptor.reportsToTool(); }
    sim::VirtualAdaptor& adaptor;
    FirmwareUpdate* flow = nullptr;
    std::chrono::steady_clock::time_point start, end;
    int reportsAtStart = 0, reportsAtEnd = 0;
};

void BM_FrameClockFirmwareUpload512K(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("image.kvr"));
    const QStringList lines = image512K();
    QString error;
    if (!saveLines(path, lines, &error)) {
        state.SkipWithError("cannot write the image");
        return;
    }
    double wallMs = 0;
    double floorMs = 0;
    for (auto _ : state) {
        sim::Scenario scenario = *sim::Scenario::builtIn(QStringLiteral("default"));
        scenario.frameClock = true;
        scenario.latencyMs = 0;
        QtRuntime rt;
        sim::VirtualStation station(rt, scenario);
        sim::VirtualAdaptor adaptor(rt, station);
        BenchLink link(adaptor, rt);
        const unsigned sw = link.com.GetFirmwareVersions(true);
        Stopwatch watch(adaptor);
        FirmwareUpdate update(link.com, watch, path, sw, firmwareModuleFor(sw, lines.constFirst()));
        watch.flow = &update;
        update.run();
        if (station.flash(0, 64) != firmwareText(lines).left(64).toLatin1() || watch.reportsAtEnd == 0)
            state.SkipWithError("the upload failed");
        wallMs += std::chrono::duration<double, std::milli>(watch.end - watch.start).count();
        floorMs += watch.reportsAtEnd - watch.reportsAtStart;
    }
    state.counters["image_bytes"] = static_cast<double>(firmwareText(lines).size());
    state.counters["floor_ms"] = floorMs / static_cast<double>(state.iterations());
    state.counters["x_floor"] = wallMs / floorMs;
}
BENCHMARK(BM_FrameClockFirmwareUpload512K)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sd::bench
