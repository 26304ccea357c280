// The virtual station's answers, memories and faults, seen from the wire and through the tool's own link.
#include "SimRig.h"

#include "link/CSData.h"

using namespace sd;
using namespace sd::test;

namespace {

// Box 1's record exactly as kSmallStation holds it: 86 digits in record order, the same order that
// recordFromReply rebuilds.
const QString kBox1Config =
    QStringLiteral("50030100010001000000000000000100000000003C0000012C0000003C00021E060103E800000000000000");
// A second record of the same length. After a masked write, the digits that match this one instead
// of kBox1Config show which fields were taken.
const QString kOtherConfig =
    QStringLiteral("2A040302000401010001000000780000000000005A000001F40000001E01161F070007D011223344556677");

// A small station whose contents the tables below can quote.
const char* kSmallStation = R"({
  "swVersion": 1061, "connectorVersion": 282, "buildNumber": 42, "model": "KV-Duo 22", "latencyMs": 2,
  "boxes": [
    {"address": 1, "serial": "20230042", "version": 282, "ccid": "0100000103A17C3E52",
     "config": "50030100010001000000000000000100000000003C0000012C0000003C00021E060103E800000000000000"},
    {"address": 3, "serial": "1234567", "version": 279, "ccid": "010000010208D4E611"},
    {"address": 6, "serial": "20120301", "version": 56}
  ],
  "flash": [{"address": 0, "text": "KV-C"}]
})";

// The configuration record as the tool assembles it from a 0x33 reply (R) and from the box's EEPROM bytes
// 80..115 (E): (record digit, source digit, digits), 0-based.
struct Piece {
    // Digit in the 0x33 reply where the piece starts. A negative value marks the piece built from
    // "0000" and reply digits 4..7 instead of a plain copy.
    int from;
    // Number of reply digits copied.
    int length;
};
// Puts the reply's pieces back into record order. For example, the first piece {36, 2} puts reply
// digits 36..37 at record digits 0..1. The marker piece always adds 8 digits, so the result is
// 2+8+4+20+8+8+8+28 = 86 digits.
QString recordFromReply(const QString& r) {
    const Piece pieces[] = {{36, 2}, {24, 8}, {32, 4}, {38, 20}, {-1, 0}, {8, 8}, {16, 8}, {58, 28}};
    QString out;
    for (const auto& p : pieces)
        out += p.from < 0 ? QStringLiteral("0000") + r.mid(4, 4) : r.mid(p.from, p.length);
    return out;
}
// Builds the record from the 36 EEPROM bytes at 80..115 and lists the byte ranges in record order.
// The test compares the result with the first 72 record digits.
QString recordFromEeprom(const QByteArray& e) {
    // Upper-case hex, so the result compares digit for digit with the station's replies.
    const QString h = QString::fromLatin1(e.toHex().toUpper());
    // Maps EEPROM addresses to digit offsets. Byte 80 is digit 0, so bytes(92, 95) is h.mid(24,
    // 8).
    auto bytes = [&](int first, int last) { return h.mid(2 * (first - 80), 2 * (last - first + 1)); };
    // Bytes 80..83 keep the time-out in tenths. The record holds it divided by ten, with integer
    // division dropping any remainder.
    const quint32 tenths = static_cast<quint32>(HexToInt(bytes(80, 83)));
    return bytes(98, 98) + bytes(92, 95) + bytes(96, 97) + bytes(99, 108) + FormatHex(7, 0, tenths / 10) +
           bytes(84, 87) + bytes(88, 91) + bytes(109, 115);
}

}  // namespace

// Each case runs on a fresh rig over kSmallStation, so writes and address changes from one case
// never reach the next. The exact list of reply frames is checked, and an empty list means the
// station stays silent.
TEST(SimStation, AnswersEachRequestAsTheStationDoes) {
    struct Case {
        const char* name;
        QString request;
        QStringList replies;
    };
    // Requests start with the unit's address and FD, then the command byte. Most replies swap the
    // first two bytes, so 80FDEB is answered by FD80EB. 80 is the ChargePoint, 01, 03 and 06 are
    // the boxes of kSmallStation, and BC reaches every unit and is never answered.
    const Case cases[] = {
        {"versions", "80FDEB", {"FD80EB0425011A2A"}},
        {"build number text, as it stands", "80FD40", {"FD8040KV-CP fw build 42.0"}},
        {"reset all", "80FDFB0C", {"FD80FB"}},
        {"16-bit read echoes address and length", "80FDF0004005", {"FD80F00040054B562D4475"}},
        {"32-bit read, the same memory", "80FDF80000004005", {"FD80F800000040054B562D4475"}},
        {"flash read", "80FDF30000000004", {"FD80F300000000044B562D43"}},
        {"16-bit write echoes address and length", "80FDF1300002ABCD", {"FD80F1300002"}},
        {"32-bit write", "80FDF90000300002ABCD", {"FD80F90000300002"}},
        {"16-bit erase", "80FDF230003001", {"FD80F2"}},
        {"32-bit erase", "80FDFA0000300000003001", {"FD80FA"}},
        {"box memory, time-out kept in tenths", "01FDF0005004", {"FD01F000500400000258"}},
        {"configuration record",
         "01FD33",
         {"FD01330000003C0000012C0000003C030100010001500000000000000001000000021E060103E800000000000000"}},
        {"configuration write", "01FD3428001001" + kOtherConfig, {"FD0134"}},
        {"configuration commands are unknown to a box below 57", "06FD33", {}},
        {"not even a write", "06FD3428001001" + kOtherConfig, {}},
        {"CCID", "01FD43", {"FD01430100000103A17C3E52"}},
        {"CCID of a version 279 box answers as from the ChargePoint", "03FD43", {"800343010000010208D4E611"}},
        {"address change, 7-digit serial", "BCFD1112345670903", {"80096A01234567"}},
        {"address change, 8-digit serial", "BCFD11202300420504", {"80056A20230042"}},
        {"address change, unknown serial", "BCFD11202300990504", {}},
        {"no unit at that address", "05FDF0000004", {}},
        {"ChargePoint command to a box", "01FDEB", {}},
        {"box command to the ChargePoint", "80FD33", {}},
        {"unknown command", "80FD99", {}},
        {"connector reset is a broadcast without reply", "BCFD350C", {}},
        {"broadcast write", "BCFDF1300002ABCD", {}},
        {"read past the end of a box's memory", "01FDF00FFE04", {}},
        {"write with data missing", "80FDF1300002AB", {}},
        {"erase with last before first", "80FDF230013000", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawRig rig(scenarioFrom(kSmallStation));
        EXPECT_EQ(rig.exchange(c.request), c.replies);
        // The request is logged as received even when the station refuses it or stays silent.
        EXPECT_EQ(rig.station.receivedPayloads(), QStringList{c.request});
    }
}

// Of the five requests, 80FD99 and 80FD98 are unknown commands. 01FDEB (a ChargePoint command sent
// to a box) and 01FDF00FFE04 (a read past the end) are ignored. 0xEB arrives twice, once for box 1
// and once for the ChargePoint, and all five count as exchanges.
TEST(SimStation, CountsWhatItCouldNotCarryOut) {
    RawRig rig(scenarioFrom(kSmallStation));
    for (const char* request : {"80FD99", "80FD98", "01FDEB", "01FDF00FFE04", "80FDEB"})
        rig.exchange(QString::fromLatin1(request));
    EXPECT_EQ(rig.station.unknownCommands(), 2);
    EXPECT_EQ(rig.station.ignoredRequests(), 2);
    EXPECT_EQ(rig.station.received(0xEB), 2);
    EXPECT_EQ(rig.station.exchanges(), 5);
    // Clears the counters and the log of received payloads.
    rig.station.resetCounters();
    EXPECT_EQ(rig.station.received(0xEB), 0);
    EXPECT_TRUE(rig.station.receivedPayloads().isEmpty());
}

// Compares the 0x33 reply with the box's EEPROM, first on the scenario's record and again after a
// write whose mask selects every field.
TEST(SimStation, ConfigurationRecordAgreesWithItsEepromForm) {
    RawRig rig(scenarioFrom(kSmallStation));
    auto check = [&](const QString& expected) {
        const QStringList replies = rig.exchange(QStringLiteral("01FD33"));
        ASSERT_EQ(replies.size(), 1);
        // Drops the six-digit header FD0133, which leaves only the 86 record digits.
        const QString r = replies[0].mid(6);
        EXPECT_EQ(r.size(), 86);
        EXPECT_EQ(recordFromReply(r), expected);
        // The EEPROM bytes 80..115 account for 72 record digits, so the last 14 reply digits are
        // left out of this comparison.
        EXPECT_EQ(recordFromEeprom(rig.station.eeprom(1, 80, 36)), expected.left(72));
    };
    check(kBox1Config);
    ASSERT_EQ(rig.exchange("01FD343FFFFFFF" + kOtherConfig), QStringList{"FD0134"});
    check(kOtherConfig);
}

// Bit i of a write's field mask selects the record's i-th field; kind 4 of the tool is 28001001.
TEST(SimStation, ConfigurationWriteTakesTheFieldsItsMaskSelects) {
    // Starts from kBox1Config and copies each (first digit, digit count) range from kOtherConfig.
    // The result is the record expected when only those fields were written.
    auto mixed = [](std::initializer_list<std::pair<int, int>> fromOther) {
        QString r = kBox1Config;
        for (const auto& [first, digits] : fromOther)
            r.replace(first, digits, kOtherConfig.mid(first, digits));
        return r;
    };
    struct Case {
        const char* mask;
        QString holds;
    };
    // Mask 00000000 leaves box 1's record as it was, and 3FFFFFFF takes every field from
    // kOtherConfig.
    const Case cases[] = {
        {"28001001", mixed({{0, 2}, {30, 2}, {80, 2}, {84, 2}})},
        {"00000000", kBox1Config},
        {"00004000", mixed({{34, 8}})},  // the time-out, kept in tenths
        {"00400400", mixed({{20, 8}, {68, 4}})},
        {"3FFFFFFF", kOtherConfig},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        RawRig rig(scenarioFrom(kSmallStation));
        // The whole of kOtherConfig is always sent, so only the mask decides which fields change.
        ASSERT_EQ(rig.exchange(QStringLiteral("01FD34") + QLatin1String(c.mask) + kOtherConfig),
                  QStringList{"FD0134"});
        const QStringList replies = rig.exchange(QStringLiteral("01FD33"));
        ASSERT_EQ(replies.size(), 1);
        EXPECT_EQ(recordFromReply(replies[0].mid(6)), c.holds);
    }
}

// 80FDF2 0102 0105 erases 0x0102 through 0x0105. On sixteen zero bytes at 0x0100, the eight bytes
// from 0x0100 then read 2 zeros, 4 erased FF bytes and 2 zeros, which shows both ends are
// included.
TEST(SimStation, EraseCoversFirstToLastInclusive) {
    RawRig rig(scenarioFrom(kSmallStation));
    rig.station.setEeprom(0x80, 0x0100, QByteArray(16, '\0'));
    ASSERT_EQ(rig.exchange(QStringLiteral("80FDF201020105")), QStringList{"FD80F2"});
    EXPECT_EQ(rig.station.eeprom(0x80, 0x0100, 8).toHex(), QByteArray("0000ffffffff0000"));
}

// BCFDF9 00000010 02 ABCD writes 2 bytes at 0x10. The ChargePoint and boxes 1 and 3 are checked
// for it, and the exchange returns no frame.
TEST(SimStation, BroadcastWriteIsStoredInEveryUnitAndAnsweredByNone) {
    RawRig rig(scenarioFrom(kSmallStation));
    EXPECT_TRUE(rig.exchange(QStringLiteral("BCFDF90000001002ABCD")).isEmpty());
    for (int unit : {0x80, 1, 3}) {
        SCOPED_TRACE(unit);
        EXPECT_EQ(rig.station.eeprom(unit, 0x10, 2).toHex(), QByteArray("abcd"));
    }
}

// Reading 40 bytes from 0xFFF0 crosses 0x10000, so one 0xF0 request covers 16 bytes and one 0xF8
// request covers the other 24. The pattern's bytes are all distinct, so a misplaced chunk would
// show.
TEST(SimStation, SixteenAndThirtyTwoBitCommandsReachOneMemory) {
    // The basic adaptor reads below 0x10000 with 16-bit commands and from there on with 32-bit ones.
    Rig rig(scenarioFrom(R"({"adaptor": "basic", "swVersion": 320})"));
    QByteArray pattern;
    for (int i = 0; i < 40; ++i)
        pattern.append(static_cast<char>(0x30 + i));
    rig.station.setEeprom(0x80, 0xFFF0, pattern);
    EXPECT_EQ(rig.com.ReadEEPROM(0x80, 320, 0xFFF0, 40), QString::fromLatin1(pattern.toHex().toUpper()));
    EXPECT_EQ(rig.station.received(0xF0), 1);
    EXPECT_EQ(rig.station.received(0xF8), 1);

    // This 4-byte write also straddles 0x10000.
    ASSERT_TRUE(rig.com.WriteEEPROM(0x80, 320, 0xFFFE, 4, QStringLiteral("01020304")));
    EXPECT_EQ(rig.station.eeprom(0x80, 0xFFFE, 4).toHex(), QByteArray("01020304"));
}

// Moves box 1 to the free address 7, box 3 to the free address 9, and box 3 onto address 1, which
// box 1 holds.
TEST(SimStation, AddressChangeMovesTheBoxWithThatSerial) {
    struct Case {
        quint32 serial;
        int from;
        int to;
        int version;
    };
    const Case cases[] = {{0x20230042, 1, 7, 282}, {0x1234567, 3, 9, 279}, {0x1234567, 3, 1, 279}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        Rig rig(scenarioFrom(kSmallStation));
        // Taken before the change. It is 0 where no box has the address, and then the freed
        // address must hold no unit afterwards.
        const quint32 occupant = rig.station.boxSerial(c.to);
        rig.com.ChangeAdress(c.serial, c.to, c.version);
        EXPECT_TRUE(rig.com.ReplyReceived());
        EXPECT_EQ(rig.station.boxSerial(c.to), c.serial);
        // A box that had the address takes the one set free.
        EXPECT_EQ(rig.station.boxSerial(c.from), occupant);
        EXPECT_EQ(rig.station.hasUnit(c.from), occupant != 0);
    }
}

// RestartStation sends two connector resets (0x35), which are broadcasts without reply, and one
// reset of all (0xFB). Only the reset of all produces a frame.
TEST(SimStation, RestartIsCountedAndOnlyTheResetOfAllIsAnswered) {
    Rig rig(scenarioFrom(kSmallStation));
    rig.com.RestartStation();
    EXPECT_TRUE(rig.com.ReplyReceived());
    EXPECT_EQ(rig.station.received(0x35), 2);
    EXPECT_EQ(rig.station.received(0xFB), 1);
    EXPECT_EQ(rig.station.repliesSent(), 1);
}

// Where the ChargePoint keeps the identity, the network and the connector list, from the first version of
// each firmware range on.
TEST(SimStation, PlacesItsBlocksByFirmwareRangeFromEachBound) {
    struct Case {
        unsigned swVersion;
        qint64 identityAt;
        qint64 apnAt;
        qint64 box1SerialAt;  // in the connector list
    };
    // Each firmware bound is tested from both sides: 255 against 256, and 1023 against 1024.
    // Connector-list offsets are written as the list's start plus the place of box 1's serial.
    const Case cases[] = {
        {255, 2336, 0x0600, 140 + 14 + 2},
        {256, 128, 0x0100, 1024 + 48},
        {1023, 128, 0x0100, 1024 + 48},
        {1024, 128, 0x0200, 3328 + 256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.swVersion);
        sim::Scenario s = scenarioFrom(kSmallStation);
        s.swVersion = c.swVersion;
        s.identity = QStringLiteral("KV-CP-9");
        // Sets the network with an APN so the APN block is written into memory.
        s.network = sim::NetworkSetup{};
        s.network->apn = QStringLiteral("m2m");
        VirtualRuntime rt;
        // The station is built directly, without a link, because only its memory layout is
        // checked.
        sim::VirtualStation station(rt, s);
        EXPECT_EQ(station.eeprom(kChargePointAddress, c.identityAt, 7), QByteArray("KV-CP-9"));
        // The APN is kept as a length byte of 5 followed by "m2m" in quotes.
        EXPECT_EQ(station.eeprom(kChargePointAddress, c.apnAt, 6), QByteArray("\x05\"m2m\""));
        // Box 1's serial 20230042 is stored lowest byte first.
        EXPECT_EQ(station.eeprom(kChargePointAddress, c.box1SerialAt, 4), QByteArray::fromHex("42002320"));
    }
}

// Version 300 sends nothing and gets an empty result. Versions 315 and 1030 use 0x40, and 320 and
// 1061 use 0xEB. Whichever command is used, the answer is the scenario's build number, 42.
TEST(SimStation, BuildNumberQueryPicksItsCommandByVersion) {
    struct Case {
        unsigned swVersion;
        int command;  // 0: nothing sent
        QString result;
    };
    const Case cases[] = {
        {300, 0, ""}, {315, 0x40, "42"}, {320, 0xEB, "42"}, {1030, 0x40, "42"}, {1061, 0xEB, "42"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.swVersion);
        Rig rig(scenarioFrom(kSmallStation));
        // Overrides the scenario's 1061 so that each case chooses its command anew.
        rig.station.setSwVersion(c.swVersion);
        EXPECT_EQ(rig.com.GetFirmwareVersionBuildnr(static_cast<int>(c.swVersion)), c.result);
        EXPECT_EQ(rig.station.exchanges(), c.command ? 1 : 0);
        if (c.command) {
            EXPECT_EQ(rig.station.received(c.command), 1);
        }
    }
}

// ---------------------------------------------------------------- faults

TEST(SimStationFaults, EachFaultHasItsEffectOnTheLink) {
    // The numbers below follow from a 2 ms answer, a 1000 ms time-out per try and at most three
    // tries. For example, two dropped replies give 1000+1000+2 = 2002 ms, and three dropped
    // replies give 3000 ms and a failure. A 153-byte read takes three 0xF8 requests at 2 ms each.
    enum class Op { Version, ReadThreeChunks, Write };
    struct Case {
        const char* name;
        const char* script;  // scenario JSON
        Op op;
        bool ok;
        // The command whose transmissions are counted.
        int command;
        // How many times the station received that command, retries included.
        int transmissions;
        qint64 elapsedMs;
        // Dropped replies are not counted as sent, but corrupted, late and duplicated ones are.
        int replies;  // frames the station sent
    };
    const Case cases[] = {
        {"no fault", R"({})", Op::Version, true, 0xEB, 1, 2, 1},
        {"two replies dropped: the third try is answered",
         R"({"faults": [{"kind": "drop", "command": "0xEB", "count": 2}]})", Op::Version, true, 0xEB, 3, 2002,
         1},
        {"three replies dropped: the link gives up",
         R"({"faults": [{"kind": "drop", "command": 235, "count": 3}]})", Op::Version, false, 0xEB, 3, 3000,
         0},
        {"checksum corrupted once", R"({"faults": [{"kind": "corrupt", "command": "0xEB"}]})", Op::Version,
         true, 0xEB, 2, 1002, 2},
        {"late within the time-out", R"({"faults": [{"kind": "late", "delayMs": 500}]})", Op::Version, true,
         0xEB, 1, 502, 1},
        {"late past the time-out: the re-sent request's reply wins",
         R"({"faults": [{"kind": "late", "delayMs": 1500}]})", Op::Version, true, 0xEB, 2, 1002, 2},
        {"duplicated", R"({"faults": [{"kind": "duplicate"}]})", Op::Version, true, 0xEB, 1, 2, 2},
        {"version data cut short once",
         R"({"faults": [{"kind": "shortData", "command": "0xEB", "digits": 8}]})", Op::Version, true, 0xEB, 2,
         1002, 2},
        {"a non-hex digit in every version reply",
         R"({"faults": [{"kind": "nonHexData", "command": "0xEB", "count": -1}]})", Op::Version, false, 0xEB,
         3, 3000, 3},
        {"the first chunk's reply without its data",
         R"({"faults": [{"kind": "emptyData", "command": "0xF8"}]})", Op::ReadThreeChunks, true, 0xF8, 4,
         1006, 4},
        {"one chunk let through, the next dropped",
         R"({"faults": [{"kind": "drop", "command": "0xF8", "skip": 1}]})", Op::ReadThreeChunks, true, 0xF8,
         4, 1006, 3},
        {"skipping more requests than the read makes: nothing dropped",
         R"({"faults": [{"kind": "drop", "command": "0xF8", "skip": 3}]})", Op::ReadThreeChunks, true, 0xF8,
         3, 6, 3},
        {"a fault for another unit", R"({"faults": [{"kind": "drop", "unit": 5, "count": -1}]})",
         Op::ReadThreeChunks, true, 0xF8, 3, 6, 3},
        {"a fault for any command hits a write", R"({"faults": [{"kind": "drop"}]})", Op::Write, true, 0xF9,
         2, 1002, 1},
        {"silent ChargePoint", R"({"silentUnits": [128]})", Op::Version, false, 0xEB, 3, 3000, 0},
        {"every reply dropped at random", R"({"dropRate": 1})", Op::Version, false, 0xEB, 3, 3000, 0},
        {"every reply corrupted at random", R"({"corruptRate": 1})", Op::Version, false, 0xEB, 3, 3000, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(scenarioFrom(c.script));
        // Elapsed time is measured from here, on the rig's virtual clock.
        const qint64 start = rig.rt.nowMs();
        bool ok = false;
        switch (c.op) {
            case Op::Version:
                ok = rig.com.GetFirmwareVersions(true) == 1061;
                break;
            case Op::ReadThreeChunks:
                // 153 bytes come back as 306 hex digits.
                ok = rig.com.ReadEEPROM(0x80, 1061, 0, 153).size() == 306;
                break;
            case Op::Write:
                ok = rig.com.WriteEEPROM(0x80, 1061, 0x3000, 2, QStringLiteral("ABCD"));
                break;
        }
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(rig.station.received(c.command), c.transmissions);
        EXPECT_EQ(rig.rt.nowMs() - start, c.elapsedMs);
        EXPECT_EQ(rig.station.repliesSent(), c.replies);
        // A failed operation shows exactly one message, and a successful one shows none.
        EXPECT_EQ(rig.prompter.shown.size(), c.ok ? 0u : 1u);
    }
}

// The first acknowledged change is lost and the second identical one is stored. For the
// ChargePoint, the bytes 1234 at 0x3000 differ from both what the writes bring (ABCD) and what the
// erase brings, so a stored change always shows. The configuration write is checked on box 1's
// bytes 80..122.
TEST(SimStationFaults, WriteAcknowledgedButNotStored) {
    struct Case {
        const char* name;
        QString request;
        int unit;
        qint64 address;
        int length;
    };
    const Case cases[] = {
        {"16-bit write", "80FDF1300002ABCD", 0x80, 0x3000, 2},
        {"32-bit write", "80FDF90000300002ABCD", 0x80, 0x3000, 2},
        {"32-bit erase", "80FDFA0000300000003001", 0x80, 0x3000, 2},
        {"configuration write", "01FD3428001001" + kOtherConfig, 1, 80, 43},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawRig rig(scenarioFrom(kSmallStation));
        rig.station.setEeprom(0x80, 0x3000, QByteArray::fromHex("1234"));
        sim::Fault fault;
        // The fault is left otherwise at its defaults, and it acts on whichever write or erase
        // comes first.
        fault.kind = sim::Fault::Kind::AckNotStored;
        rig.station.addFault(fault);
        const QByteArray before = rig.station.eeprom(c.unit, c.address, c.length);

        const QStringList acknowledged = rig.exchange(c.request);
        EXPECT_EQ(acknowledged.size(), 1);
        EXPECT_EQ(rig.station.eeprom(c.unit, c.address, c.length), before);

        EXPECT_EQ(rig.exchange(c.request), acknowledged);
        EXPECT_NE(rig.station.eeprom(c.unit, c.address, c.length), before) << "only the first one was lost";
    }
}

// unplugAtExchange(2) counts from the moment it is called. The version query already made is not
// counted, so the second chunk of the read is the exchange that unplugs the adaptor.
TEST(SimStationFaults, UnplugAtExchangeCountsFromNow) {
    Rig rig(scenarioFrom(R"({})"));
    ASSERT_EQ(rig.com.GetFirmwareVersions(true), 1061u);
    rig.station.unplugAtExchange(2);
    const qint64 start = rig.rt.nowMs();

    EXPECT_EQ(rig.com.ReadEEPROM(0x80, 1061, 0, 153), QString());
    EXPECT_EQ(rig.station.exchanges(), 3) << "the version query, the first chunk and the one that unplugged";
    EXPECT_EQ(rig.station.received(0xF8), 2);
    // The first chunk's 2 ms plus 3000 ms spent on the chunk that unplugged.
    EXPECT_EQ(rig.rt.nowMs() - start, 2 + 3000);
    EXPECT_FALSE(rig.adaptor.isPlugged());
    EXPECT_TRUE(rig.hid.deviceList().isEmpty());
    EXPECT_EQ(rig.prompter.texts(), QStringList{kStationFailedText});

    rig.adaptor.plug();
    // Lets the runtime process the plug before the link looks for the adaptor again.
    rig.rt.advance(0);
    EXPECT_EQ(rig.com.GetFirmwareVersions(true), 1061u) << "the link finds the adaptor again";
}

// Each run sends twenty version queries, where a failure returns 0. The same seed must give the
// same results and the same final clock, and another seed must give something different.
TEST(SimStationFaults, RandomFaultsReplayFromTheirSeed) {
    auto run = [](quint32 seed) {
        Rig rig(scenarioFrom(R"({"dropRate": 0.3, "corruptRate": 0.2})"));
        rig.station.setRandomFaults(0.3, 0.2, seed);
        QList<unsigned> results;
        for (int i = 0; i < 20; ++i)
            results << rig.com.GetFirmwareVersions(false);
        return std::make_pair(results, rig.rt.nowMs());
    };
    const auto first = run(7);
    EXPECT_EQ(run(7), first);
    EXPECT_TRUE(first.first.contains(0u)) << "some queries fail";
    EXPECT_TRUE(first.first.contains(1061u)) << "and some get through";
    EXPECT_NE(run(8), first);
}
