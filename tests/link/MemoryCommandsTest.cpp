// Memory commands against the virtual station: chunk plans by adaptor and firmware range, erase methods,
// progress counts, failures and their texts, all in virtual time.
#include "support/StationRig.h"

#include <gtest/gtest.h>

namespace sd {
namespace {

using test::StationRig;

// Cuts each sent payload to the length of its expected counterpart, so the data carried by write
// requests is ignored. Payloads beyond the expected list stay whole, so an extra request still
// fails the comparison.
QStringList prefixesOf(const QStringList& payloads, const QStringList& expected) {
    QStringList out;
    for (qsizetype i = 0; i < payloads.size(); ++i)
        out << payloads[i].left(i < expected.size() ? expected[i].size() : payloads[i].size());
    return out;
}

struct PlanCase {
    const char* name;
    const char* adaptor;
    unsigned sw;
    Transfer transfer;
    qint64 addr, len;
    QStringList requests;  // payloads without their data
};

// The last two digits of each request add up to the length. For "lm, 100, read", 36 bytes go as 31
// then 5 (1F, 05). For "basic, 320, read across 64 KiB", 22 bytes are read from 0xFFF0 with a
// four-digit-address F0 request, and the other 18 from 0x10006 with an eight-digit F8 request.
TEST(ChunkPlan, RequestsByAdaptorAndFirmwareRange) {
    const PlanCase cases[] = {
        {"basic, 320, read across 64 KiB",
         "basic",
         320,
         Transfer::EepromRead,
         0xFFF0,
         40,
         {"80FDF0FFF016", "80FDF80001000612"}},
        {"basic, 320, read above 64 KiB",
         "basic",
         320,
         Transfer::EepromRead,
         0x10000,
         25,
         {"80FDF80001000014", "80FDF80001001405"}},
        {"basic, 320, write across 64 KiB",
         "basic",
         320,
         Transfer::EepromWrite,
         0xFFF0,
         40,
         {"80FDF1FFF016", "80FDF90001000612"}},
        {"basic, 100, read", "basic", 100, Transfer::EepromRead, 0x10, 42, {"80FDF0001015", "80FDF0002515"}},
        {"lm, 100, read", "lm", 100, Transfer::EepromRead, 0, 36, {"80FDF000001F", "80FDF0001F05"}},
        {"lm, 100, write", "lm", 100, Transfer::EepromWrite, 0, 36, {"80FDF100001F", "80FDF1001F05"}},
        {"lm, 320, read",
         "lm",
         320,
         Transfer::EepromRead,
         0x200,
         160,
         {"80FDF80000020033", "80FDF80000023333", "80FDF80000026633", "80FDF80000029907"}},
        {"lm, 320, write",
         "lm",
         320,
         Transfer::EepromWrite,
         0x200,
         160,
         {"80FDF90000020032", "80FDF90000023232", "80FDF90000026432", "80FDF9000002960A"}},
        {"lm, 1061, flash",
         "lm",
         1061,
         Transfer::FlashRead,
         0x1000,
         60,
         {"80FDF30000100033", "80FDF30000103309"}},
        {"lm, 200, flash", "lm", 200, Transfer::FlashRead, 0, 40, {"80FDF30000000020", "80FDF30000002008"}},
        {"basic, 1061, flash",
         "basic",
         1061,
         Transfer::FlashRead,
         0,
         30,
         {"80FDF30000000014", "80FDF3000000140A"}},
        {"nothing to move", "lm", 320, Transfer::EepromRead, 0x200, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StationRig rig(StationRig::scenario(QString::fromLatin1(c.adaptor), c.sw));
        rig.com.setComProgressBar(&rig.progress);
        const QByteArray pattern =
            QByteArray::fromHex("0123456789ABCDEF").repeated(32).left(static_cast<int>(c.len));
        QString result;
        if (c.transfer == Transfer::FlashRead) {
            rig.station.setFlash(c.addr, pattern);
            // Each case expects the bar's maximum and final position both to equal the number of
            // requests.
            rig.com.ProgressFlashLength(c.sw, c.addr, c.len, true);
            result = rig.com.ReadFlash(kChargePointAddress, c.sw, c.addr, c.len);
        } else if (c.transfer == Transfer::EepromRead) {
            rig.station.setEeprom(kChargePointAddress, c.addr, pattern);
            rig.com.ProgressEEPROMLength(c.sw, c.addr, c.len, true);
            result = rig.com.ReadEEPROM(kChargePointAddress, c.sw, c.addr, c.len);
        } else {
            rig.com.ProgressEEPROMLength(c.sw, c.addr, c.len, false);
            EXPECT_TRUE(rig.com.WriteEEPROM(kChargePointAddress, c.sw, c.addr, c.len,
                                            QString::fromLatin1(pattern.toHex().toUpper())));
            // A write is checked against the station's memory, since it returns no data.
            EXPECT_EQ(rig.station.eeprom(kChargePointAddress, c.addr, static_cast<int>(c.len)), pattern);
        }
        if (c.transfer != Transfer::EepromWrite) {
            EXPECT_EQ(result, QString::fromLatin1(pattern.toHex().toUpper()));
        }
        const QStringList sent = rig.station.receivedPayloads();
        EXPECT_EQ(prefixesOf(sent, c.requests), c.requests);
        EXPECT_EQ(rig.progress.maximum(), c.requests.size());
        EXPECT_EQ(rig.progress.position(), c.requests.size());
        EXPECT_TRUE(rig.prompter.shown.empty());
    }
}

TEST(ChunkPlan, BasicAdaptorKeepsEveryRequestAndReplyInOneReport) {
    for (unsigned sw : {100u, 320u, 1061u}) {
        for (Transfer t : {Transfer::EepromRead, Transfer::EepromWrite, Transfer::FlashRead}) {
            for (qint64 addr : {qint64{0}, qint64{0xFFFF}, qint64{0x10000}}) {
                // The rules for the basic adaptor.
                const ChunkRule rule = chunkRuleFor(t, sw, false, addr);
                // Flash and wide32 requests carry an eight-digit address, others a four-digit one.
                const int addrDigits = rule.wide32 || t == Transfer::FlashRead ? 8 : 4;
                // Six leading characters such as "80FDF8", the address, two count digits, the data
                // as hex (writes only) and seven framing characters: STX, four checksum digits,
                // ETX and 0xFF.
                const int request = 6 + addrDigits + 2 + (t == Transfer::EepromWrite ? 2 * rule.size : 0) + 7;
                // For example, firmware 320 reading at 0x10000 uses 20-byte chunks: the reply is 6
                // + 8 + 2 + 40 + 7 = 63, and the request 6 + 8 + 2 + 7 = 23.
                const int reply = 6 + addrDigits + 2 + (t == Transfer::EepromWrite ? 0 : 2 * rule.size) + 7;
                // A request must fit the 63 characters carried per report piece; a reply may fill
                // all 64 data bytes.
                EXPECT_LE(request, 63) << sw << " " << int(t) << " " << addr;
                EXPECT_LE(reply, 64) << sw << " " << int(t) << " " << addr;
            }
        }
    }
}

TEST(MemoryFailure, TextsByUnitRetriesAndGiveUpTime) {
    struct Case {
        const char* name;
        int unit;
        std::function<bool(TComChargeStation&)> op;
        QString text;
        int command;
    } cases[] = {
        {"read from the ChargePoint", kChargePointAddress,
         [](auto& c) { return !c.ReadEEPROM(kChargePointAddress, 320, 0, 10).isEmpty(); }, kStationFailedText,
         0xF8},
        {"read from box 5", 5, [](auto& c) { return !c.ReadEEPROM(5, 320, 0, 10).isEmpty(); },
         BoxFailedText(5), 0xF8},
        {"write to box 5", 5, [](auto& c) { return c.WriteEEPROM(5, 320, 0, 2, QStringLiteral("ABCD")); },
         kStationFailedText, 0xF9},
        {"flash", kChargePointAddress,
         [](auto& c) { return !c.ReadFlash(kChargePointAddress, 320, 0, 10).isEmpty(); }, kStationFailedText,
         0xF3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StationRig rig(StationRig::scenario(QStringLiteral("lm"), 320));
        // The silent unit never answers, so each op runs through all its re-sends.
        rig.station.setSilentUnit(c.unit, true);
        const qint64 start = rig.rt.nowMs();
        EXPECT_FALSE(c.op(rig.com));
        // A failed box read shows the box text, while a failed box write shows the station text.
        EXPECT_EQ(rig.prompter.texts(), QStringList{c.text});
        EXPECT_EQ(rig.station.received(c.command), 3);
        EXPECT_EQ(rig.rt.nowMs() - start, 3 * kReplyIntervalMs);
    }
    EXPECT_EQ(BoxFailedText(5),
              QStringLiteral("Communication with charge box 5 failed.\r\n\r\nCheck the connection."));
}

TEST(MemoryFailure, ALostReplyIsRecoveredByTheRetry) {
    StationRig rig(StationRig::scenario(QStringLiteral("lm"), 320));
    rig.station.addFault({sim::Fault::Kind::Drop, 0xF8, -1, 1, 1, 0});  // the second chunk's first reply
    rig.station.setEeprom(kChargePointAddress, 0, QByteArray(100, 'k'));
    // At firmware 320 on the lm adaptor, 100 bytes go in chunks of 51 and 49. Two F8 requests plus
    // one re-send after the dropped reply make three.
    EXPECT_EQ(rig.com.ReadEEPROM(kChargePointAddress, 320, 0, 100),
              QString::fromLatin1(QByteArray(100, 'k').toHex().toUpper()));
    EXPECT_EQ(rig.station.received(0xF8), 3);
    EXPECT_TRUE(rig.prompter.shown.empty());
}

TEST(EraseEEPROM, MethodsByFirmwareRange) {
    struct Case {
        unsigned sw;
        qint64 first, last;
        QStringList requests;
    } cases[] = {
        {50, 0xFFF0, 0xFFFF, {"80FDF2FFF0FFFF"}},
        {50, 0, 99, {"80FDF200000020", "80FDF200210041", "80FDF200420062", "80FDF200630063"}},
        {79, 10, 40, {"80FDF2000A0028"}},
        {100, 0x100, 0x3FF, {"80FDF2010003FF"}},
        {256,
         0x100,
         0x3FF,
         {"80FDFA0000010000000140", "80FDFA0000014100000181", "80FDFA00000182000001C2",
          "80FDFA000001C300000203", "80FDFA0000020400000244", "80FDFA0000024500000285",
          "80FDFA00000286000002C6", "80FDFA000002C700000307", "80FDFA0000030800000348",
          "80FDFA0000034900000389", "80FDFA0000038A000003CA", "80FDFA000003CB000003FF"}},
        {270, 0, 140, {"80FDFA0000000000000040", "80FDFA0000004100000081", "80FDFA000000820000008C"}},
        {300, 0x100, 0x3FF, {"80FDFA00000100000003FF"}},
        {1061, 0xD00, 0x24FF, {"80FDFA00000D00000024FF"}},
    };
    // Below 80, erases go in 33-byte chunks, the last field being the chunk's inclusive end: 0..99
    // becomes 0-32, 33-65, 66-98 and 99. From 256 to 288 the wide request uses 65-byte chunks. At
    // 100 and from 289 on, one request covers the whole range.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sw);
        StationRig rig(StationRig::scenario(QStringLiteral("lm"), c.sw));
        rig.station.setEeprom(kChargePointAddress, c.first,
                              QByteArray(static_cast<int>(c.last - c.first + 1), '\x11'));
        rig.progress.setMaximum(50);
        rig.com.setComProgressBar(&rig.progress);
        EXPECT_TRUE(rig.com.EraseEEPROM(7, c.sw, c.first, c.last));  // always the ChargePoint
        EXPECT_EQ(rig.station.receivedPayloads(), c.requests);
        if (!c.requests.isEmpty()) {
            EXPECT_EQ(
                rig.station.eeprom(kChargePointAddress, c.first, static_cast<int>(c.last - c.first + 1)),
                QByteArray(static_cast<int>(c.last - c.first + 1), '\xFF'));
        }
    }
}

TEST(EraseEEPROM, ASilentChargePointIsAskedUntilTheLongIntervalsRunOut) {
    struct Case {
        unsigned sw;
        int sendings;
        qint64 giveUpMs;
    } cases[] = {{100, 23, 23 * 20000}, {300, 3, 3 * 20000}, {1061, 3, 3 * 30000}, {270, 3, 3 * 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sw);
        StationRig rig(StationRig::scenario(QStringLiteral("lm"), c.sw));
        rig.station.setSilentUnit(kChargePointAddress, true);
        rig.progress.setMaximum(10);
        rig.com.setComProgressBar(&rig.progress);
        const qint64 start = rig.rt.nowMs();
        EXPECT_FALSE(rig.com.EraseEEPROM(kChargePointAddress, c.sw, 0, 0x3FF));
        EXPECT_EQ(rig.station.receivedPayloads().size(), c.sendings);
        EXPECT_EQ(rig.rt.nowMs() - start, c.giveUpMs);
        EXPECT_EQ(rig.prompter.texts(), QStringList{kStationFailedText});
        // The interval is back to normal for the next request.
        rig.station.setSilentUnit(kChargePointAddress, false);
        rig.station.setSilentUnit(5, true);
        const qint64 t = rig.rt.nowMs();
        rig.com.ReadEEPROM(5, c.sw, 0, 1);
        // A silent box 5 read gives up after three normal intervals, so the erase did not leave
        // its long interval in place.
        EXPECT_EQ(rig.rt.nowMs() - t, 3 * kReplyIntervalMs);
    }
}

// Each firmware range at its first version and the one before it: the requests for bytes 0..140 with the
// ChargePoint answering, and how often and for how long a silent ChargePoint is asked.
TEST(EraseEEPROM, EachMethodStartsAtItsFirmwareBound) {
    // Bytes 0..140 are 141 bytes: four chunks of 33 and a last one of 9.
    const QStringList chunked16{"80FDF200000020", "80FDF200210041", "80FDF200420062", "80FDF200630083",
                                "80FDF20084008C"};
    const QStringList single16{"80FDF20000008C"};
    const QStringList chunked32{"80FDFA0000000000000040", "80FDFA0000004100000081", "80FDFA000000820000008C"};
    const QStringList single32{"80FDFA000000000000008C"};
    struct Case {
        unsigned sw;
        QStringList requests;
        int silentSendings;
        qint64 silentMs;
    } cases[] = {
        {79, chunked16, 23, 23 * 1000}, {80, single16, 23, 23 * 20000}, {255, single16, 23, 23 * 20000},
        {256, chunked32, 3, 3 * 1000},  {257, chunked32, 3, 3 * 1000},  {288, chunked32, 3, 3 * 1000},
        {289, single32, 3, 3 * 20000},  {1023, single32, 3, 3 * 20000}, {1024, single32, 3, 3 * 30000},
    };
    // The bounds are at 80, 256, 289 and 1024. The silent interval is 1 s for chunked erases, 20 s
    // for single ones and 30 s from 1024, with 23 sendings below 256 and 3 from 256 on.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sw);
        StationRig rig(StationRig::scenario(QStringLiteral("lm"), c.sw));
        rig.progress.setMaximum(50);
        rig.com.setComProgressBar(&rig.progress);
        EXPECT_TRUE(rig.com.EraseEEPROM(kChargePointAddress, c.sw, 0, 140));
        EXPECT_EQ(rig.station.receivedPayloads(), c.requests);

        // Clears the station's records, so receivedPayloads counts only the silent attempt.
        rig.station.resetCounters();
        rig.station.setSilentUnit(kChargePointAddress, true);
        const qint64 start = rig.rt.nowMs();
        // No case has an empty request list, so the silent erase is always expected to fail.
        EXPECT_EQ(rig.com.EraseEEPROM(kChargePointAddress, c.sw, 0, 140), c.requests.isEmpty());
        EXPECT_EQ(rig.station.receivedPayloads().size(), c.silentSendings);
        EXPECT_EQ(rig.rt.nowMs() - start, c.silentMs);
    }
}

TEST(ChunkPlan, TheWiderChunksStartAtFirmware256) {
    struct Case {
        Transfer transfer;
        bool lm;
        int size255, size256;
    } cases[] = {
        {Transfer::EepromRead, true, 31, 51},
        {Transfer::EepromWrite, true, 31, 50},
        {Transfer::EepromRead, false, 21, 22},
        {Transfer::FlashRead, true, 32, 51},
    };
    // From 256, the lm adaptor's EEPROM chunks grow from 31 to 51 (read) or 50 (write), and its
    // flash chunks from 32 to 51, while the basic adaptor's read grows only from 21 to 22. Wide
    // addressing comes with 256 for flash, and for EEPROM only on the lm adaptor.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.transfer) << (c.lm ? " lm" : " basic"));
        EXPECT_EQ(chunkRuleFor(c.transfer, 255, c.lm, 0).size, c.size255);
        EXPECT_EQ(chunkRuleFor(c.transfer, 256, c.lm, 0).size, c.size256);
        EXPECT_EQ(chunkRuleFor(c.transfer, 256, c.lm, 0).wide32, c.transfer == Transfer::FlashRead || c.lm);
    }
}

TEST(EraseEEPROM, SingleEraseStepsTheBarOnTicksAndStopsShortOfTheEnd) {
    StationRig rig(StationRig::scenario(QStringLiteral("lm"), 1061));
    // The erase reply comes 1500 ms late.
    rig.station.addFault({sim::Fault::Kind::Late, 0xFA, -1, 0, 1, 1500});
    rig.progress.setMaximum(10);
    rig.com.setComProgressBar(&rig.progress);
    EXPECT_TRUE(rig.com.EraseEEPROM(kChargePointAddress, 1061, 0, 0x3FF));
    // The bar steps on ticks while the single erase runs and stops at 8 of 10 instead of its
    // maximum.
    EXPECT_EQ(rig.progress.position(), 8);
    EXPECT_EQ(rig.station.receivedPayloads().size(), 1);  // 30 s interval: no re-send while the reply is late
}

}  // namespace
}  // namespace sd

namespace sd {
namespace {

TEST(LinkEfficiency, AFrameClockReadTakesExactlyItsReportsInVirtualTime) {
    for (const char* adaptor : {"lm", "basic"}) {
        SCOPED_TRACE(adaptor);
        sim::Scenario scenario = StationRig::scenario(QString::fromLatin1(adaptor), 1061);
        scenario.frameClock = true;
        scenario.latencyMs = 0;
        StationRig rig(scenario);
        // Reports in both directions are counted, so the elapsed time can be compared with them.
        const int reportsBefore = rig.adaptor.reportsFromTool() + rig.adaptor.reportsToTool();
        const qint64 start = rig.rt.nowMs();
        // 0x4000 bytes come back as twice as many hex characters.
        EXPECT_EQ(rig.com.ReadFlash(kChargePointAddress, 1061, 0, 0x4000).size(), 2 * 0x4000);
        const int reports = rig.adaptor.reportsFromTool() + rig.adaptor.reportsToTool() - reportsBefore;
        EXPECT_EQ(rig.rt.nowMs() - start, reports);  // one millisecond per report, no wait of the tool's own
    }
}

}  // namespace
}  // namespace sd
