// The protocol decoder takes any text: one frame in each direction, and the same bytes as a communication log
// read line by line, every entry put in each of its saved forms. A frame it places as a read or write of the
// APN user's or password's bytes comes out masked.
#include "FuzzSupport.h"
#include "link/Communicatie.h"
#include "link/ProtocolDecoder.h"
#include "link/StationCommands.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sd;
    const QString text = QString::fromLatin1(fuzz::bytesOf(data, size));
    for (const auto direction : {protocol::Direction::Sent, protocol::Direction::Received}) {
        const protocol::Frame frame = protocol::decodeFrame(text, direction);
        SD_FUZZ_CHECK(frame.decoded || !frame.problem.isEmpty(), text);
        // The ChargePoint's memory, written to it (or to all units) or read back from it.
        const bool chargePoint = frame.destination == kChargePointAddress ||
                                 frame.destination == kBroadcastAddress ||
                                 (frame.reply && frame.source == kChargePointAddress);
        // A frame carrying a secret has its checksum hidden, so it is not judged by it.
        const bool eeprom = frame.decoded && (frame.checksumOk || frame.checksumHidden) && chargePoint &&
                            (frame.command == cmdReadEeprom16 || frame.command == cmdWriteEeprom16 ||
                             frame.command == cmdReadEeprom32 || frame.command == cmdWriteEeprom32);
        for (const protocol::Param& p : frame.params) {
            if (!eeprom || p.name != QLatin1String("address"))
                continue;
            bool ok = false;
            const qint64 address = p.value.startsWith(QLatin1String("0x"))
                                       ? p.value.mid(2).toLongLong(&ok, 16)
                                       : p.value.toLongLong(&ok, 10);
            if (ok && protocol::isSecretAddress(address) && frame.dataLength > 0)
                SD_FUZZ_CHECK(frame.masked && frame.checksumHidden, text);
        }
    }
    protocol::FrameMasker masker;
    for (const QString& report : text.split(QLatin1Char('\n')))
        SD_FUZZ_CHECK(masker.maskReport(report).size() == report.size(), report);
    for (const protocol::Entry& e : protocol::decodeLog(text.split(QLatin1Char('\n')))) {
        protocol::decodedLine(e);
        protocol::jsonLine(e);
    }
    return 0;
}
