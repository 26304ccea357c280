// One `network add` on a network file of N networks: load it, then change it under its lock (read again, add,
// seal, save). The time per network should stay flat as N grows.
#include "station/NetworkFile.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace sd::bench {
namespace {

void BM_NetworkFileAddOne(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("network.dat"));
    QStringList lines;
    const auto count = static_cast<int>(state.range(0));
    lines.reserve(count);
    for (int i = 0; i < count; ++i) {
        lines << QStringLiteral("net%1,apn%1.example,,0,,0,80,1.6 JSON,ws://h%1.example/ocpp/")
                     .arg(i, 6, 10, QLatin1Char('0'));
    }
    QString error;
    if (!network::saveNetworkFile(path, lines, &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    int added = 0;
    for (auto _ : state) {
        network::LoadResult loaded;
        network::UpdateResult changed;
        const QString line = QStringLiteral("zz%1,apn,,0,,0,80,1.6 JSON,ws://z/").arg(added++);
        const bool ok =
            network::loadNetworkFile(path, &loaded, &error) && network::updateNetworkFile(
                                                                   path,
                                                                   [&line](QStringList& current, QString*) {
                                                                       current << line;
                                                                       return true;
                                                                   },
                                                                   &changed, &error);
        if (!ok || loaded.rejected)
            state.SkipWithError("the network file could not be loaded or changed");
    }
    // Seconds per network in the file, shown with its SI prefix ("6.7us").
    state.counters["per_network"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(count),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_NetworkFileAddOne)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sd::bench
