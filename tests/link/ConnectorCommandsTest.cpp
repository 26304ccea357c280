// The connector commands against the virtual station, in virtual time: where a box's configuration comes
// from, the partial write of kind 4, the CCID reply start, the connector table query and the connector list
// writes with the placeholder serial; failures with their results and texts.
#include "link/ConnectorForms.h"
#include "support/StationRig.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace sd {
namespace {

using test::StationRig;

const QString kConfig =
    QStringLiteral("50030100010001000000000000000100000000003C0000012C0000003C00021E060103E800000000000000");
const QString kOtherConfig =
    QStringLiteral("2A040302000401010001000000780000000000005A000001F40000001E01161F070007D011223344556677");
const QString kZeros86(86, QLatin1Char('0'));

// One box at address 1 of the given version; the station's own firmware is 320.
sim::Scenario oneBox(const char* adaptor, unsigned boxVersion, const QString& config = kConfig) {
    sim::Scenario s = StationRig::scenario(QString::fromLatin1(adaptor), 320);
    sim::BoxSetup box;
    box.address = 1;
    box.serial = 0x20230042;
    box.version = boxVersion;
    box.config = config;
    box.ccid = QStringLiteral("0100000103A17C3E52");
    s.boxes = {box};
    return s;
}

// Each case fixes where the record comes from. A 0x33 request returns all 86 digits, while the
// EEPROM path over 0xF0 returns only the first 72 digits (36 bytes). With lm the source depends on
// box version: 57 and 282 ask 0x33, and 56 reads EEPROM. basic reads EEPROM at both versions
// shown.
TEST(ReadConConfig, SourceByAdaptorAndBoxVersion) {
    struct Case {
        const char* adaptor;
        unsigned boxVersion;
        int configRequests, eepromRequests;
        QString result;
    };
    const Case cases[] = {
        {"lm", 57, 1, 0, kConfig},
        {"lm", 56, 0, 2, kConfig.left(72)},  // 36 bytes in 16-bit chunks of 31
        {"lm", 282, 1, 0, kConfig},
        {"basic", 57, 0, 2, kConfig.left(72)},
        {"basic", 282, 0, 2, kConfig.left(72)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.adaptor) + " " + std::to_string(c.boxVersion));
        StationRig rig(oneBox(c.adaptor, c.boxVersion));
        rig.progress.setMaximum(100);
        rig.com.setComProgressBar(&rig.progress);
        EXPECT_EQ(rig.com.ReadConConfig(1, c.boxVersion), c.result);
        EXPECT_EQ(rig.station.received(0x33), c.configRequests);
        EXPECT_EQ(rig.payloads(0xF0).size(), c.eepromRequests);
        if (c.eepromRequests > 0) {
            // The first EEPROM request ends in a byte that depends on the adaptor. It is 1F for
            // lm, which is 31 and matches the chunk size in the case comment, and 15 for basic.
            EXPECT_EQ(rig.payloads(0xF0).front(),
                      QStringLiteral("01FDF00050") + (c.adaptor[0] == 'l' ? "1F" : "15"));
        }
        EXPECT_TRUE(rig.prompter.shown.empty());
        // The EEPROM read runs without the page's bar and gives it back.
        EXPECT_EQ(rig.progress.position(), 0);
        EXPECT_EQ(rig.com.comProgressBar(), &rig.progress);
    }
}

// 500 tenths (0x1F4) written at EEPROM offset 80 must come back as 50 (0x32) at digits 34 to 41.
// This holds whether version 57 reads through 0x33 or version 56 through the EEPROM.
TEST(ReadConConfig, TimeOutInTenthsComesOutWholeFromBothSources) {
    for (const unsigned version : {56u, 57u}) {
        SCOPED_TRACE(version);
        StationRig rig(oneBox("lm", version));
        rig.station.setEeprom(1, 80, QByteArray::fromHex("000001F4"));  // 500 tenths
        const QString conData = rig.com.ReadConConfig(1, version);
        // The EEPROM form holds only 72 digits, so a shorter result stops the case here instead of
        // comparing a cut-off mid.
        ASSERT_GE(conData.size(), 72);
        EXPECT_EQ(conData.mid(34, 8), QStringLiteral("00000032"));
    }
}

// A silent box gives 86 zeros and exactly one message, with the same text in every case; only its
// kind and the number of unanswered requests differ. Each unanswered request costs one
// kReplyIntervalMs of virtual time, so the elapsed time checks the retry count: 2 on the 0x33
// path, 3 where the EEPROM is read.
TEST(ReadConConfig, SilentBoxGivesZerosAndOneBoxMessage) {
    struct Case {
        const char* adaptor;
        unsigned boxVersion;
        Prompter::Kind kind;
        int requests;
    };
    const Case cases[] = {
        {"lm", 282, Prompter::Kind::Warning, 2},   // 0x33 is asked once more
        {"basic", 282, Prompter::Kind::Error, 3},  // the EEPROM read's own message
        {"lm", 56, Prompter::Kind::Error, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.adaptor) + " " + std::to_string(c.boxVersion));
        StationRig rig(oneBox(c.adaptor, c.boxVersion));
        rig.station.setSilentUnit(1, true);
        const qint64 start = rig.rt.nowMs();
        EXPECT_EQ(rig.com.ReadConConfig(1, c.boxVersion), kZeros86);
        EXPECT_EQ(rig.rt.nowMs() - start, c.requests * kReplyIntervalMs);
        EXPECT_EQ(rig.station.exchanges(), c.requests);
        ASSERT_EQ(rig.prompter.shown.size(), 1u);
        EXPECT_EQ(rig.prompter.shown[0].kind, c.kind);
        EXPECT_EQ(rig.prompter.shown[0].text,
                  QStringLiteral("Communication with charge box 1 failed.\r\n\r\nCheck the connection."));
    }
}

// The ShortData fault on 0x33 is got past by the retry, so the first read still returns the whole
// record. After the NonHexData fault the read falls back to zeros and shows exactly one message.
TEST(ReadConConfig, AReplyWithoutTheWholeRecordIsNoReply) {
    StationRig rig(oneBox("lm", 282));
    rig.station.addFault({sim::Fault::Kind::ShortData, 0x33, 1, 0, 1, 0, 2});
    EXPECT_EQ(rig.com.ReadConConfig(1, 282), kConfig) << "the retry brings the whole record";
    rig.station.addFault({sim::Fault::Kind::NonHexData, 0x33, 1, 0, 2});
    EXPECT_EQ(rig.com.ReadConConfig(1, 282), kZeros86);
    EXPECT_EQ(rig.prompter.shown.size(), 1u);
}

// What box 1 holds after a kind-4 write of kOtherConfig over kConfig: light intensity, auto start and the
// record's bytes 40 and 42 are taken, everything else stays.
QString afterKind4() {
    QString r = kConfig;
    // Digit offsets are twice byte offsets. So 0, 30, 80 and 84 replace bytes 0, 15, 40 and 42,
    // two digits each, with kOtherConfig's values.
    for (const int first : {0, 30, 80, 84})
        r.replace(first, 2, kOtherConfig.mid(first, 2));
    return r;
}

// Only lm at version 57 sends the record, as one 0x34 write. lm at 56 and basic at 282 send
// nothing, yet WriteConConfig still returns true and the box keeps kConfig.
TEST(WriteConConfig, KindFourWritesItsFieldsOnlyWhereTheBoxTakesTheCommand) {
    struct Case {
        const char* adaptor;
        unsigned boxVersion;
        int writes;
        QString holds;
    };
    const Case cases[] = {
        {"lm", 57, 1, afterKind4()},
        {"lm", 56, 0, kConfig},  // no EEPROM form: nothing sent, and the verify finds the box unchanged
        {"basic", 282, 0, kConfig},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.adaptor) + " " + std::to_string(c.boxVersion));
        StationRig rig(oneBox(c.adaptor, c.boxVersion));
        EXPECT_TRUE(rig.com.WriteConConfig(1, kOtherConfig, 4, c.boxVersion));
        ASSERT_EQ(rig.payloads(0x34).size(), c.writes);
        if (c.writes > 0) {
            // The full 86-digit kOtherConfig follows the header, not just the bytes that change;
            // the box's stored record shows which fields it took.
            EXPECT_EQ(rig.payloads(0x34)[0], "01FD3428001001" + kOtherConfig);
        }
        EXPECT_EQ(rig.station.boxConfig(1).size(), 86);
        // A second station built around the expected record supplies the stored form to compare
        // against. The check therefore does not depend on how boxConfig encodes the record.
        sim::Scenario s = oneBox("lm", 282, c.holds);
        sim::VirtualStation expected(rig.rt, s);
        EXPECT_EQ(rig.station.boxConfig(1), expected.boxConfig(1));
        EXPECT_TRUE(rig.prompter.shown.empty());
    }
}

// A broadcast write returns at once, with no virtual time spent and no reply awaited. After 50 ms
// the station has seen one 0x34 payload beginning BC, where single writes begin with the box
// address. No box replied, and box 2 reads back the same kind-4 result as a single write gives.
TEST(WriteConConfig, BroadcastSendsWithoutWaiting) {
    sim::Scenario s = oneBox("lm", 282);
    sim::BoxSetup second = s.boxes[0];
    second.address = 2;
    second.serial = 0x20230043;
    s.boxes.push_back(second);
    StationRig rig(s);
    const qint64 start = rig.rt.nowMs();
    EXPECT_TRUE(rig.com.WriteConConfig(kBroadcastAddress, kOtherConfig, 4, 282));
    EXPECT_EQ(rig.rt.nowMs(), start);
    EXPECT_FALSE(rig.com.WaitForReply());
    rig.rt.advance(50);
    EXPECT_EQ(rig.payloads(0x34), QStringList{"BCFD3428001001" + kOtherConfig});
    EXPECT_EQ(rig.station.repliesSent(), 0);
    EXPECT_EQ(rig.com.ReadConConfig(2, 282), afterKind4()) << "every box took it";
}

// Only the silent box gets as far as sending, with three tries; every other bad input is refused
// before any exchange. In every case the record is unchanged and no message appears, so a failure
// shows only as the false return.
TEST(WriteConConfig, Failures) {
    struct Case {
        const char* name;
        int kind;
        QString record;
        bool silent;
        int requests;
    };
    const Case cases[] = {
        {"silent box: sent three times", 4, kOtherConfig, true, 3},
        {"a kind without a mask", 3, kOtherConfig, false, 0},
        {"a record longer than the box's", 4, kOtherConfig + "00", false, 0},
        {"a record that is not hex", 4, QString(kOtherConfig).replace(10, 1, u'x'), false, 0},
        {"an odd number of digits", 4, kOtherConfig.left(85), false, 0},
        {"no record", 4, QString(), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StationRig rig(oneBox("lm", 282));
        rig.station.setSilentUnit(1, c.silent);
        const QString before = rig.station.boxConfig(1);
        EXPECT_FALSE(rig.com.WriteConConfig(1, c.record, c.kind, 282));
        EXPECT_EQ(rig.station.exchanges(), c.requests);
        EXPECT_EQ(rig.station.boxConfig(1), before);
        EXPECT_TRUE(rig.prompter.shown.empty());
    }
}

// ReadCCID picks the reply start it waits for from its version argument, not from the box. Asked
// with the box's own version, it returns the CCID after one request. Asked with the other of
// 278/279, it sends three requests and returns 60 zeros.
TEST(ReadCCID, ReplyStartByVersionArgument) {
    struct Case {
        unsigned boxVersion;
        unsigned asked;
        QString result;
        int requests;
    };
    const QString ccid = QStringLiteral("0100000103A17C3E52");
    const QString none(60, QLatin1Char('0'));
    const Case cases[] = {
        {279, 279, ccid, 1},  // answers from the ChargePoint's side
        {279, 278, none, 3},  // that reply start is not the one awaited
        {278, 278, ccid, 1}, {278, 279, none, 3}, {280, 280, ccid, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.boxVersion) + " asked as " + std::to_string(c.asked));
        StationRig rig(oneBox("lm", c.boxVersion));
        EXPECT_EQ(rig.com.ReadCCID(1, c.asked), c.result);
        EXPECT_EQ(rig.payloads(0x43), QStringList(c.requests, QStringLiteral("01FD43")));
        EXPECT_TRUE(rig.prompter.shown.empty());
    }
}

// Unlike ReadConConfig, a silent box shows no message here. Its three unanswered requests cost
// three reply intervals.
TEST(ReadCCID, SilentBoxGivesSixtyZerosWithoutMessage) {
    StationRig rig(oneBox("lm", 282));
    rig.station.setSilentUnit(1, true);
    const qint64 start = rig.rt.nowMs();
    EXPECT_EQ(rig.com.ReadCCID(1, 282), QString(60, QLatin1Char('0')));
    EXPECT_EQ(rig.rt.nowMs() - start, 3 * kReplyIntervalMs);
    EXPECT_TRUE(rig.prompter.shown.empty());
}

// ReadConTable only sends the 0xF0 read, and the test itself waits until WaitForReply clears. Each
// address is a table base plus conNr times an entry size, and it appears in the request just
// before the trailing 0A. For example, 2*48+1024 = 1120 = 0x460, 2*14+140 = 168 = 0xA8, and
// 20*256+3328 = 8448 = 0x2100.
TEST(ReadConTable, AsksTenBytesOfTheEntryAndLeavesTheWaitToTheCaller) {
    struct Case {
        int conNr, module;
        unsigned sw;
        QString request;
        qint64 address;
    };
    const Case cases[] = {
        {2, 3, 320, "80FDF004600A", 2 * 48 + 1024},
        {2, 1, 200, "80FDF000A80A", 2 * 14 + 140},
        {0, 3, 1023, "80FDF004000A", 1024},
        {20, 2, 200, "80FDF001A40A", 20 * 14 + 140},
        // From 1024 the list is where the firmware keeps it, whatever the module.
        {2, 4, 1024, "80FDF00F000A", 2 * 256 + 3328},
        {20, 3, 1061, "80FDF021000A", 20 * 256 + 3328},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request.toStdString());
        StationRig rig(oneBox("lm", 282));
        rig.station.setEeprom(0x80, c.address, QByteArray::fromHex("42002320AA0155667788"));
        rig.com.ReadConTable(c.conNr, c.module, c.sw);
        // This is true right after the call: the request is out and its reply is still pending.
        EXPECT_TRUE(rig.com.WaitForReply());
        rig.rt.waitWhile([&] { return rig.com.WaitForReply(); });
        ASSERT_TRUE(rig.com.ReplyReceived());
        EXPECT_EQ(rig.payloads(0xF0), QStringList{c.request});
        // Skipping the first six reply digits leaves exactly the ten bytes placed at the address.
        EXPECT_EQ(rig.com.ReplyData().mid(6), QStringLiteral("42002320AA0155667788"));
    }
    StationRig rig(oneBox("lm", 282));
    // conNr 21 throws before anything is sent, while 20 is accepted in the cases above.
    EXPECT_THROW(rig.com.ReadConTable(21, 3, 320), std::out_of_range);
    EXPECT_EQ(rig.station.exchanges(), 0);
}

// A whole list block: record 0 the ChargePoint's, the given records at their positions, zeros elsewhere.
QString listBlock(unsigned sw, const std::map<int, QByteArray>& records) {
    const connectors::Layout l = connectors::layoutFor(sw);
    QByteArray block(l.list.length, '\0');
    // Record n starts at n * recordBytes, and every byte not covered by a given record stays zero.
    // The block is returned as upper-case hex.
    for (const auto& [n, bytes] : records)
        std::copy(bytes.begin(), bytes.end(), block.begin() + n * l.recordBytes);
    return QString::fromLatin1(block.toHex().toUpper());
}
QByteArray serialRecord(unsigned sw, quint32 serial, quint16 version, quint8 fill) {
    const connectors::Layout l = connectors::layoutFor(sw);
    // Every byte is fill except four serial bytes at serialByte, lowest first, and two version
    // bytes at versionByte, low byte first. For example, version 282 = 0x011A gives 1A then 01.
    QByteArray r(l.recordBytes, char(fill));
    for (int i = 0; i < 4; ++i)
        r[l.serialByte + i] = char(serial >> (8 * i));
    r[l.versionByte] = char(version);
    r[l.versionByte + 1] = char(version >> 8);
    return r;
}

TEST(WriteConnectorList, PlaceholderSerialKeepsTheStationsFirstBytesInEachRecordSize) {
    struct Case {
        unsigned sw;
        int kept;
    };
    // With the placeholder serial at position 3, the station keeps its own first kept bytes there:
    // 7 for firmware 200 and 300, 8 for 1061. It takes the rest of that record from the block, and
    // position 1, with a real serial, is written whole.
    for (const Case c : {Case{200, 7}, Case{300, 7}, Case{1061, 8}}) {
        SCOPED_TRACE(c.sw);
        const connectors::Layout l = connectors::layoutFor(c.sw);
        const int s = l.recordBytes;
        StationRig rig(StationRig::scenario(QStringLiteral("lm"), c.sw));
        // What the station holds at position 3 before: a known box.
        const QByteArray before = serialRecord(c.sw, 0x20120301, 56, 0x5A);
        rig.station.setEeprom(0x80, l.list.address + 3 * s, before);
        const QByteArray known = serialRecord(c.sw, 0x20230042, 282, 0x11);
        const QByteArray placeholder = serialRecord(c.sw, connectors::kPlaceholderSerial, 0, 0x33);
        const QString block = listBlock(c.sw, {{1, known}, {3, placeholder}});

        EXPECT_TRUE(rig.com.WriteConnectorList(0x80, c.sw, l.list.address, l.list.length, block));

        const QByteArray holds = rig.station.eeprom(0x80, l.list.address, l.list.length);
        QByteArray expected = QByteArray::fromHex(block.toLatin1());
        // The expected list is the written block with record 3's first kept bytes taken from what
        // the station held before.
        std::copy(before.begin(), before.begin() + c.kept, expected.begin() + 3 * s);
        EXPECT_EQ(holds.toHex(), expected.toHex());
        EXPECT_TRUE(rig.prompter.shown.empty());
    }
}

// At firmware 300, 1008 bytes at 1024 go out as 21 writes of 48 bytes, one per record. Record 2,
// built with serial 1, starts at 1024+2*48+7 = 1127 = 0x467 with length 41 = 0x29. Record 1 goes
// whole from 1072 = 0x430 with length 48 = 0x30.
TEST(WriteConnectorList, APlaceholderRecordAt300IsWrittenFromItsByteSeven) {
    StationRig rig(StationRig::scenario(QStringLiteral("lm"), 300));
    const QByteArray placeholder = serialRecord(300, 1, 0, 0x44);
    ASSERT_TRUE(rig.com.WriteConnectorList(0x80, 300, 1024, 1008, listBlock(300, {{2, placeholder}})));
    const QStringList writes = rig.payloads(0xF9);
    ASSERT_EQ(writes.size(), 21);
    // 48 - 7 = 41 bytes at the record's address + 7
    EXPECT_EQ(writes[2],
              QStringLiteral("80FDF90000046729") + QString::fromLatin1(placeholder.mid(7).toHex().toUpper()));
    EXPECT_EQ(writes[1].left(16), QStringLiteral("80FDF90000043030"));
}

TEST(WriteConnectorList, Failures) {
    {
        SCOPED_TRACE("silent ChargePoint: one message, the list ends at the first failed write");
        StationRig rig(StationRig::scenario(QStringLiteral("lm"), 300));
        // Three exchanges means the first write was tried three times and the list went no
        // further. The failure shows kStationFailedText once.
        rig.station.setSilentUnit(0x80, true);
        EXPECT_FALSE(rig.com.WriteConnectorList(0x80, 300, 1024, 1008, listBlock(300, {})));
        EXPECT_EQ(rig.station.exchanges(), 3);
        EXPECT_EQ(rig.prompter.texts(), QStringList{kStationFailedText});
    }
    {
        SCOPED_TRACE("a write lost on the way fails the list");
        StationRig rig(StationRig::scenario(QStringLiteral("lm"), 300));
        // Losing a single 0xF9 write on the way fails the whole list, with the same single
        // message.
        rig.station.addFault({sim::Fault::Kind::Drop, 0xF9, 0x80, 5, 3});
        EXPECT_FALSE(rig.com.WriteConnectorList(0x80, 300, 1024, 1008, listBlock(300, {})));
        EXPECT_EQ(rig.prompter.texts(), QStringList{kStationFailedText});
    }
    // Each bad block is refused before sending. 2014 digits are one byte short of 1008, a G breaks
    // the hex at digit 9, and a block laid out for firmware 1061 does not match firmware 300's
    // records.
    for (const QString& bad :
         {listBlock(300, {}).left(2014), listBlock(300, {}).replace(9, 1, u'G'), listBlock(1061, {})}) {
        SCOPED_TRACE("not a whole block of this firmware's records: nothing sent");
        StationRig rig(StationRig::scenario(QStringLiteral("lm"), 300));
        EXPECT_FALSE(rig.com.WriteConnectorList(0x80, 300, 1024, 1008, bad));
        EXPECT_EQ(rig.station.exchanges(), 0);
    }
}

}  // namespace
}  // namespace sd
