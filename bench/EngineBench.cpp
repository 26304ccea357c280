// CPU the tool spends per request/reply pair: framing, the HID manager's report and log line, reassembly,
// checksum, matching and the wait, with an adaptor that answers at once.
#include "BenchSupport.h"
#include "link/Communicatie.h"
#include "link/Conversie.h"
#include "link/Runtime.h"
#include "link/USBHIDCtrl.h"

#include <benchmark/benchmark.h>

namespace sd::bench {
namespace {

void BM_RequestReplyPair(benchmark::State& state) {
    const int dataBytes = static_cast<int>(state.range(0));
    EchoAdaptor adaptor(QStringLiteral("FD80F8") + QStringLiteral("00001000") + FormatHex(1, 8, dataBytes) +
                        QString(2 * dataBytes, QLatin1Char('A')));
    VirtualRuntime rt;
    BenchLink link(adaptor, rt);
    adaptor.plug();
    TComChargeStation& com = link.com;
    rt.advance(kBusFreeIntervalMs);
    for (auto _ : state) {
        com.ReadEEPROM32(kChargePointAddress, 0x1000, dataBytes);
        rt.waitWhile([&] { return com.WaitForReply(); });
        if (!com.ReplyReceived())
            state.SkipWithError("no reply");
        if (link.log.lines().size() > 10000)
            link.log.clear();
    }
    state.SetLabel("ReadEEPROM32 + reply of " + std::to_string(dataBytes) + " bytes");
}
BENCHMARK(BM_RequestReplyPair)->Arg(1)->Arg(51);

}  // namespace
}  // namespace sd::bench
