// CPU the tool uses while it waits on the Qt event loop: a reply at 2 ms and 100 ms latency, and a request
// that times out (3 s with its retries). cpu_share is process CPU time over wall time.
#include "BenchSupport.h"
#include "link/USBHIDCtrl.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

namespace sd::bench {
namespace {

struct CpuWall {
    std::clock_t cpu = std::clock();
    std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
    double cpuMs() const { return 1000.0 * static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC; }
    double wallMs() const {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall).count();
    }
};

void BM_QtWaitForReply(benchmark::State& state) {
    const int latencyMs = static_cast<int>(state.range(0));
    EchoAdaptor adaptor(QStringLiteral("FD80EB04250140070000"));
    QtRuntime rt;
    adaptor.answerAfter(&rt, latencyMs);
    BenchLink link(adaptor, rt);
    adaptor.plug();
    TComChargeStation& com = link.com;
    com.GetFirmwareVersions(false);  // past the start-up bus wait
    CpuWall total;
    for (auto _ : state) {
        if (com.GetFirmwareVersions(false) == 0)
            state.SkipWithError("no reply");
    }
    state.counters["cpu_share_%"] = 100.0 * total.cpuMs() / total.wallMs();
}
BENCHMARK(BM_QtWaitForReply)->Arg(2)->Arg(100)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_QtTimeOut(benchmark::State& state) {
    EchoAdaptor adaptor(QStringLiteral("FD80EB04250140070000"));
    adaptor.silent = true;
    QtRuntime rt;
    BenchLink link(adaptor, rt);
    adaptor.plug();
    TComChargeStation& com = link.com;
    double cpuMs = 0;
    for (auto _ : state) {
        CpuWall one;
        com.GetFirmwareVersions(true);  // three sendings, 1 s apart
        cpuMs += one.cpuMs();
    }
    state.counters["cpu_ms_per_timeout"] = cpuMs / static_cast<double>(state.iterations());
}
BENCHMARK(BM_QtTimeOut)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sd::bench
