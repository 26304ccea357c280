// The connector records: the ChargePoint's blocks and the ChargeBox records by firmware range, their
// conversion to and from the Connectors store and list, the configuration file sections and the box verify.
#include "station/ConnectorRecords.h"

#include "support/QtPrinters.h"

#include <map>

#include <gtest/gtest.h>

namespace sd::connectors {
namespace {

// ---- what the station holds, written out independently of the code under test ----

QString hex(quint64 value, int digits) {
    // Upper-case hex, padded with zeros to digits. A wider value is kept whole, not cut:
    // hex(0x1388, 8) is "00001388".
    return QString::number(value, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}
// Least significant byte first, as the ChargePoint's EEPROM holds numbers.
QString le(quint64 value, int bytes) {
    // Takes a fixed number of bytes, low byte first, and drops any higher bytes: le(0x1388, 4) is
    // "88130000" and le(282, 2) is "1A01".
    QString s;
    for (int i = 0; i < bytes; ++i, value >>= 8)
        s += hex(value & 0xFF, 2);
    return s;
}
QString zeros(int digits) {
    return QString(digits, QLatin1Char('0'));
}

// One connector position as the list block stores it. Positions left out of a Positions map become
// all-zero records.
struct Position {
    quint32 serialField;  // as stored, e.g. 0x20230042 or an erased 0xFFFFFFFF
    quint16 version;
    quint32 counter = 0;
    int rfType = 0;  // from 1024: byte 128 of the record
};
using Positions = std::map<int, Position>;

// One list record as the reference tables lay it out.
QString listRecordText(unsigned sw, const Position& p) {
    // 2 + 4 + 4 + 4 bytes give the 14-byte record expected below 256, with the version at byte 0,
    // the serial at 2 and the counter at 10.
    if (sw < 256)  // version, serial, 4 unused bytes, counter
        return le(p.version, 2) + le(p.serialField, 4) + zeros(8) + le(p.counter, 4);
    // From 256 the serial leads at byte 0, followed by the version at 4 and the counter at 6, 10
    // bytes in all.
    const QString head = le(p.serialField, 4) + le(p.version, 2) + le(p.counter, 4);
    // Below 1024, 38 zero bytes pad the 10-byte head to a 48-byte record.
    if (sw < 1024)
        return head + zeros(2 * 38);
    // From 1024, 10 + 118 bytes bring the RF type to byte 128, and 127 more make 256.
    return head + zeros(2 * 118) + le(quint32(p.rfType), 1) + zeros(2 * 127);
}
// Always 21 records, for positions 0 to 20. The block is 21 record sizes: 294, 1008 or 5376 bytes.
QString listBlock(unsigned sw, const Positions& positions) {
    QString block;
    for (int n = 0; n <= 20; ++n) {
        const auto it = positions.find(n);
        // A missing position is written as Position{0, 0}: serial, version and counter all zero.
        block += listRecordText(sw, it == positions.end() ? Position{0, 0} : it->second);
    }
    return block;
}

// The ChargeBox configuration record field by field (most significant byte first).
struct Config {
    // Fields in the order conData writes them. The defaults give a record a case can start from
    // and change one field of.
    int light = 0x50, relay = 0, input1 = 0, input2 = 0, meter = 1, phaseByte = 0, cableLock = 1;
    int carReconnect = 0, eLaad = 1, virtualCard = 1;
    quint32 delay = 0x1388;
    int protect = 1, autoStart = 1, plugIn = 1, timeOut = 0x12C;
    quint32 statusB = 0x3C, sampling = 0x384;
    int autoStop = 1, ccid = 1, tripAC = 0x20, tripDC = 0x10, authorize = 1, pulses = 1000;
};
// 43 bytes (86 digits), most significant byte first, unlike le(). The layout is ten one-byte
// fields, the 4-byte delay, three flags and two zero bytes. Then come the 2-byte time-out, two
// 4-byte intervals, five flags, the 2-byte pulse count and a fixed 7-byte tail.
QString conData(const Config& c) {
    return hex(c.light, 2) + hex(c.relay, 2) + hex(c.input1, 2) + hex(c.input2, 2) + hex(c.meter, 2) +
           hex(c.phaseByte, 2) + hex(c.cableLock, 2) + hex(c.carReconnect, 2) + hex(c.eLaad, 2) +
           hex(c.virtualCard, 2) + hex(c.delay, 8) + hex(c.protect, 2) + hex(c.autoStart, 2) +
           hex(c.plugIn, 2) + zeros(4) + hex(c.timeOut, 4) + hex(c.statusB, 8) + hex(c.sampling, 8) +
           hex(c.autoStop, 2) + hex(c.ccid, 2) + hex(c.tripAC, 2) + hex(c.tripDC, 2) + hex(c.authorize, 2) +
           hex(c.pulses, 4) + QStringLiteral("0A0B0C0D0E0F10");
}

// Block A (29 bytes): flags at 0, 2, 4, 17, 18, 23, 28. Block B: five 32-bit numbers.
QString settingsA(int virtualCard, int carReconnect, int eLaad, int autoStart, int plugIn, int autoStop,
                  int authorize) {
    // Bytes not named stay zero. 29 bytes make 58 digits, so left(56) in the malformed-list case
    // drops one byte.
    std::array<int, 29> b{};
    b[0] = virtualCard, b[2] = carReconnect, b[4] = eLaad, b[17] = autoStart, b[18] = plugIn,
    b[23] = autoStop, b[28] = authorize;
    QString s;
    for (int v : b)
        s += hex(quint32(v), 2);
    return s;
}
// Five 32-bit numbers, low byte first: 20 bytes, 40 digits.
QString settingsB(quint32 statusB, quint32 sampling, quint32 timeOut, quint32 light, quint32 delay) {
    return le(statusB, 4) + le(sampling, 4) + le(timeOut, 4) + le(light, 4) + le(delay, 4);
}
// 16 bytes per entry: the serial low byte first, two zero bytes, the type, a 02 byte and eight
// zero bytes. Ten entries fill the 320-digit table.
QString rfEntry(quint32 serialField, int type) {
    return le(serialField, 4) + zeros(4) + hex(quint32(type), 2) + QStringLiteral("02") + zeros(16);
}

// "<absent>" tells a key never written apart from one written empty or as zero.
QString read(const IniDocument& store, int n, const char* key) {
    return store.ReadString(QStringLiteral("Connector%1").arg(n), QLatin1String(key),
                            QStringLiteral("<absent>"));
}

// ---- layouts ----

TEST(ConnectorRecords, LayoutByFirmwareRange) {
    // An address and length of zero mean the area does not exist in that range. The settings
    // blocks start at 256 and the RF table at 1024.
    struct Case {
        unsigned sw;
        int recordBytes, serialByte, versionByte, counterByte, rfTypeByte, kept;
        qint64 listAt;
        int listLength;
        qint64 aAt, bAt, rfAt;
        int rfLength;
    } cases[] = {
        {0, 14, 2, 0, 10, -1, 7, 140, 294, 0, 0, 0, 0},
        {255, 14, 2, 0, 10, -1, 7, 140, 294, 0, 0, 0, 0},
        {256, 48, 0, 4, 6, -1, 7, 1024, 1008, 2315, 2368, 0, 0},
        {1023, 48, 0, 4, 6, -1, 7, 1024, 1008, 2315, 2368, 0, 0},
        {1024, 256, 0, 4, 6, 128, 8, 3328, 5376, 9739, 9792, 12800, 160},
        {0xFFFFFFFF, 256, 0, 4, 6, 128, 8, 3328, 5376, 9739, 9792, 12800, 160},
    };
    // Each bound is checked on both sides (255/256 and 1023/1024), plus the top of the unsigned
    // range.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sw);
        const Layout l = layoutFor(c.sw);
        EXPECT_EQ(l.recordBytes, c.recordBytes);
        // The list length always equals 21 records: 14×21 = 294, 48×21 = 1008, 256×21 = 5376.
        EXPECT_EQ(l.recordBytes * 21, l.list.length);
        EXPECT_EQ(l.serialByte, c.serialByte);
        EXPECT_EQ(l.versionByte, c.versionByte);
        EXPECT_EQ(l.counterByte, c.counterByte);
        EXPECT_EQ(l.rfTypeByte, c.rfTypeByte);
        // keptBytes is 7 below 1024 and 8 from 1024. These are the leading bytes the placeholder
        // write leaves alone.
        EXPECT_EQ(l.keptBytes, c.kept);
        EXPECT_EQ(l.list.address, c.listAt);
        EXPECT_EQ(l.list.length, c.listLength);
        EXPECT_EQ(l.settingsA.address, c.aAt);
        // The settings blocks are 29 and 20 bytes wherever they have an address.
        EXPECT_EQ(l.settingsA.length, c.aAt ? 29 : 0);
        EXPECT_EQ(l.settingsB.address, c.bAt);
        EXPECT_EQ(l.settingsB.length, c.bAt ? 20 : 0);
        EXPECT_EQ(l.rfTable.address, c.rfAt);
        EXPECT_EQ(l.rfTable.length, c.rfLength);
    }
}

// ---- ConData from its two sources ----

TEST(ConnectorRecords, ConDataFromTheConfigurationReply) {
    // R: 2 bytes the record does not take, time-out, status B and sampling intervals, relay..meter,
    // phase + cable lock, light, the yes/no block with the delay, and the tail.
    const QString R = QStringLiteral("AAAA") + "012C" + "0000003C" + "00000384" + "03010201" + "0401" + "50" +
                      "00010100001388010101" + "0116201001" + "03E8" + "0A0B0C0D0E0F10";
    // 4 + 4 + 8 + 8 + 8 + 4 + 2 + 20 + 10 + 4 + 14 digits make the 86 of a whole reply.
    ASSERT_EQ(R.size(), 86);
    // The record order is light, relay..meter, phase and cable lock, then the yes/no block, two
    // zero bytes, the time-out, the intervals and the tail. This is still 86 digits, with 0000
    // taking the place of the two bytes the reply adds.
    const QString expected = QStringLiteral("50") + "03010201" + "0401" + "00010100001388010101" + "0000" +
                             "012C" + "0000003C" + "00000384" + "0116201001" + "03E8" + "0A0B0C0D0E0F10";
    EXPECT_EQ(conDataFromReply(R), expected);
    EXPECT_EQ(conDataFromReply(R + "77"), expected) << "digits past the record are not taken";

    // A non-hex last digit, one digit short, an empty reply and 86 spaces each give no record.
    QString notHex = R;
    notHex[85] = u'G';
    const QString refused[] = {R.left(85), notHex, QString(), QString(86, u' ')};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.toStdString());
        EXPECT_FALSE(conDataFromReply(r));
    }
}

// The time-out a box's EEPROM holds is divided by ten before it enters the record, so 500 becomes
// 50.
TEST(ConnectorRecords, ConDataFromTheBoxEepromTakesTheTimeOutInTenths) {
    // Bytes 80..115: time-out, status B, sampling, relay..meter, phase + cable lock, light, yes/no block,
    // tail.
    const auto image = [](const char* timeOut) {
        // 36 bytes (72 digits): the 32-bit time-out leads, and this form has none of the reply's
        // two leading bytes.
        return QLatin1String(timeOut) + QStringLiteral("0000003C") + "00000384" + "03010201" + "0401" + "50" +
               "00010100001388010101" + "011620100103E8";
    };
    // Integer division drops the remainder. 0xFFFFFFFF (4294967295) becomes 429496729, which is
    // 0x19999999.
    struct Case {
        const char* stored;
        const char* record;
    } cases[] = {
        {"000001F4", "00000032"},  // 500 -> 50
        {"000001FD", "00000032"},  // 509 -> 50: integer division
        {"00000009", "00000000"}, {"0000000A", "00000001"}, {"FFFFFFFF", "19999999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const QString E = image(c.stored);
        ASSERT_EQ(E.size(), 72);
        // The 8-digit divided time-out sits after the yes/no block, where the reply form holds
        // 0000 and a 4-digit time-out. The result is 72 digits, the same as the input.
        EXPECT_EQ(conDataFromEeprom(E), QStringLiteral("50") + "03010201" + "0401" + "00010100001388010101" +
                                            QLatin1String(c.record) + "0000003C" + "00000384" +
                                            "011620100103E8");
    }
    const QString E = image("000001F4");
    QString lower = E;
    lower[71] = u'x';
    // Unlike the reply, the EEPROM form takes exactly 72 digits. Two extra digits are refused, as
    // are 70 digits and a non-hex last digit.
    for (const auto& bad : {E.left(70), E + "00", lower}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_FALSE(conDataFromEeprom(bad));
    }
}

// The record is 1-based digits 7 to 18. In 0100000103A17C3E52 the first six digits 010000 are
// skipped and 0103A17C3E52 is taken.
TEST(ConnectorRecords, CcidRecordIsDigitsSevenToEighteenOfTheResult) {
    const QString config = conData({});
    struct Case {
        QString conData;
        QString result;
        std::optional<QString> record;
    } cases[] = {
        {config, QStringLiteral("0100000103A17C3E52"), QStringLiteral("0103A17C3E52")},
        {config, QStringLiteral("0100000103A17C3E52FF"), QStringLiteral("0103A17C3E52")},
        {config, QString(60, u'0'), zeros(12)},  // ReadCCID's failure text
        {config, QString(), zeros(12)},
        {noConData(), QStringLiteral("0100000103A17C3E52"), zeros(12)},  // the box gave no configuration
        {config, QStringLiteral("0100000103A17C3E5"), std::nullopt},
        {config, QStringLiteral("0100000103A17C3E5Z"), std::nullopt},
    };
    // Results shorter than 18 digits or with a non-hex digit give no record. Empty or all-zero
    // results, or a box without configuration, give twelve zeros.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result.toStdString());
        EXPECT_EQ(ccidRecord(c.conData, c.result), c.record);
    }
}

// ---- the whole read list into the store ----

struct ReadFixture {
    // The firmware version and the read list, in the order fromStation takes its items.
    unsigned sw;
    QStringList data;
};

// A station at firmware 1061: box 1 at 282, position 2 erased, box 3 at 279, box 4 at 1030 reached by RF,
// box 5 at 200 without CCID, position 6 with a serial that is not decimal; the RF table names box 4 as
// entry 1.
ReadFixture newStation() {
    // The list holds the list block, settings A and B from 256, and the RF table from 1024. Then
    // each box in position order gives its configuration and, where it carries CCID, a 12-digit
    // CCID record. Positions 0, 2 and 6 take no records, and box 5 at 200 has no CCID record.
    const unsigned sw = 1061;
    Config c1;
    c1.relay = 3, c1.input1 = 1, c1.input2 = 6, c1.meter = 0, c1.phaseByte = 4, c1.carReconnect = 1;
    Config c3;
    // c3's light 0x46 is the 70 expected for box 3, and its CCID code 6 is the name expected
    // there.
    c3.light = 0x46, c3.relay = 4, c3.ccid = 6, c3.tripAC = 9, c3.tripDC = 8, c3.authorize = 0,
    c3.pulses = 500;
    Config c4;
    c4.ccid = 22;
    Config c5;
    c5.relay = 2, c5.ccid = 2;
    // Settings B gives the ChargePoint's 300, 60, 90, 80 and 5 seen in Connector0. The two RF
    // entries are padded to 320 digits, the second naming box 4's serial with type 1.
    QStringList data;
    data << listBlock(sw, {{0, {0x20230017, 0, 7}},
                           {1, {0x20230042, 282, 1375}},
                           {2, {0xFFFFFFFF, 0xFFFF, 0xFFFFFFFF}},
                           {3, {0x20220815, 279, 4410}},
                           {4, {0x20221004, 1030, 12, 1}},
                           {5, {0x20190412, 200, 20311}},
                           {6, {0x2023004A, 282, 1}}})
         << settingsA(1, 0, 1, 1, 0, 1, 1) << settingsB(300, 60, 90, 80, 5)
         << (rfEntry(0x20199999, 3) + rfEntry(0x20221004, 1)).leftJustified(320, u'0') << conData(c1)
         << QStringLiteral("0103A17C3E52") << conData(c3) << QStringLiteral("0102AABBCCDD") << conData(c4)
         << QStringLiteral("0104C2D3E4F5") << conData(c5);
    return {sw, data};
}

TEST(ConnectorRecords, ReadListFillsTheStoreSectionsAndTheCounters) {
    const ReadFixture f = newStation();
    IniDocument store;
    // Keys a box at 279 or 280 does not carry keep what they held.
    store.WriteInteger(QStringLiteral("Connector3"), QStringLiteral("TripCurrentAC"), 77);
    store.WriteInteger(QStringLiteral("Connector3"), QStringLiteral("AuthorizeRemoteStart"), 5);
    // Connector2 is marked available beforehand. Its erased record must clear that to 0.
    store.WriteBool(QStringLiteral("Connector2"), QStringLiteral("Available"), true);
    TConList list;
    QString error;
    ASSERT_TRUE(fromStation(f.data, f.sw, store, list, &error)) << error.toStdString();

    // Values as the store holds them: numbers in decimal and versions as four hex digits (282 is
    // 011A). For box 1, 0x12C becomes 300, 0x1388 becomes 5000 and 0x384 becomes 900.
    struct Expect {
        int n;
        const char* key;
        const char* value;
    } expected[] = {
        {0, "Serial", "20230017"},
        {0, "Version", "0000"},
        {0, "Counter", "7"},
        // station settings A and B
        {0, "VirtualCardId", "1"},
        {0, "CarReconnectCharge", "1"},  // byte 0: inverted
        {0, "eLaadFunction", "1"},
        {0, "AutoStart", "1"},
        {0, "CablePlugIn", "0"},
        {0, "AutoStop", "1"},
        {0, "AuthorizeRemoteStart", "1"},
        {0, "StatusBInterval", "300"},
        {0, "MeterValueSampleInterval", "60"},
        {0, "ConnectionTimeOut", "90"},
        {0, "LightIntensity", "80"},
        {0, "DefaultChargingDelay", "5"},
        {0, "SettingsReadPoint", "1"},
        // box 1 at 282: everything
        {1, "Serial", "20230042"},
        {1, "Version", "011A"},
        {1, "Counter", "1375"},
        {1, "Available", "1"},
        {1, "LightIntensity", "80"},
        {1, "Relay32A", "32A"},
        {1, "Input1", "Start Button"},
        {1, "Input2", "Schuko Socket"},
        {1, "kWhMeterAddress", "0"},
        {1, "PhaseConnected", "L3"},
        {1, "CableLock", "1"},
        {1, "CarReconnectCharge", "0"},
        {1, "eLaadFunction", "1"},
        {1, "VirtualCardId", "1"},
        {1, "DefaultChargingDelay", "5000"},
        {1, "ProtectionRelay", "1"},
        {1, "AutoStart", "1"},
        {1, "CablePlugIn", "1"},
        {1, "ConnectionTimeOut", "300"},
        {1, "StatusBInterval", "60"},
        {1, "MeterValueSampleInterval", "900"},
        {1, "AutoStop", "1"},
        {1, "CCID", "CCID V1"},
        {1, "TripCurrentAC", "32"},
        {1, "TripCurrentDC", "16"},
        {1, "AuthorizeRemoteStart", "1"},
        {1, "PulsenkWh", "1000"},
        {1, "CCID_version", "0103"},
        {1, "CCID_checksum", "A17C3E52"},
        {1, "RFCommunicatie", "<absent>"},  // below 1024
        // an erased record: no box, no record consumed
        {2, "Serial", "00000000"},
        {2, "Version", "FFFF"},
        {2, "Available", "0"},
        {2, "Relay32A", "<absent>"},
        // box 3 at 279: CCID and its record, but not the trip currents, pulses and remote start
        {3, "Relay32A", "16/32A"},  // 32A and above only above 280
        {3, "LightIntensity", "70"},
        {3, "CCID", "CCID V2 Trip EU"},  // code 6
        {3, "CCID_version", "0102"},
        {3, "CCID_checksum", "AABBCCDD"},
        {3, "TripCurrentAC", "77"},
        {3, "TripCurrentDC", "<absent>"},
        {3, "AuthorizeRemoteStart", "5"},
        {3, "PulsenkWh", "<absent>"},
        // box 4 at 1030: RF type from the RF table entry with its serial
        {4, "CCID", "CCID V2 Trip UL"},  // code 22
        {4, "RFCommunicatie", "OSKA"},
        {4, "CCID_checksum", "C2D3E4F5"},
        // box 5 at 200: no CCID, no 256-only settings
        {5, "Relay32A", "16/32A"},
        {5, "eLaadFunction", "0"},
        {5, "ProtectionRelay", "0"},
        {5, "CCID", "0"},
        {5, "TripCurrentAC", "0"},
        {5, "TripCurrentDC", "0"},
        {5, "PulsenkWh", "0"},
        {5, "CCID_version", "0000"},
        {5, "CCID_checksum", "00000000"},
        {5, "AuthorizeRemoteStart", "<absent>"},
        {6, "Serial", "00000000"},  // 2023004A: not a decimal serial
        {6, "Available", "0"},
    };
    // Each key is traced on its own, so a failure names its section and key.
    for (const auto& e : expected) {
        SCOPED_TRACE(testing::Message() << "Connector" << e.n << " " << e.key);
        EXPECT_EQ(read(store, e.n, e.key), QLatin1String(e.value));
    }
    // rfConnector sections exist past the table's ten entries. Empty entries and those beyond the
    // table read 00000000 with type None.
    const auto rf = [&store](int k, const char* key) {
        return store.ReadString(QStringLiteral("rfConnector%1").arg(k), QLatin1String(key), {});
    };
    EXPECT_EQ(rf(0, "rfSerial"), QLatin1String("20199999"));
    EXPECT_EQ(rf(0, "rfType"), QLatin1String("PALU"));
    EXPECT_EQ(rf(1, "rfType"), QLatin1String("OSKA"));
    EXPECT_EQ(rf(2, "rfSerial"), QLatin1String("00000000"));
    EXPECT_EQ(rf(2, "rfType"), QLatin1String("None"));
    EXPECT_EQ(rf(20, "rfSerial"), QLatin1String("00000000")) << "past the table's 10 entries";
    EXPECT_EQ(rf(20, "rfType"), QLatin1String("None"));

    // ConTeller is signed. The erased counter 0xFFFFFFFF keeps its bits and reads -1.
    EXPECT_EQ(list.GetItems(1).ConTeller, 1375);
    EXPECT_EQ(list.GetItems(2).ConTeller, -1) << "an erased counter keeps its bits";
    EXPECT_EQ(list.GetItems(5).ConTeller, 20311);
}

TEST(ConnectorRecords, SerialDigitsAndFieldsByFirmwareAndBoxVersion) {
    // One box at position 2; the firmware and the box version are varied at each bound.
    struct Case {
        // Each row sits at a firmware or box-version bound. Serial 0x1234567 shows as 7 digits
        // below firmware 1024 and as 8 with a leading zero from 1024.
        unsigned sw;
        quint16 V;
        const char* serial;  // Connector2 Serial
        const char* relay;   // the record holds 32A
        const char* eLaad;   // the record holds yes
        const char* ccid;    // the record holds CCID V2
        const char* tripAC;  // the record holds 32, the store 77 beforehand
        bool ccidRecord;     // a CCID record follows
        const char* rf;      // the RF table names the box OSKA
    } cases[] = {
        {200, 300, "1234567", "32A", "1", "CCID V2", "32", true, "<absent>"},
        {255, 256, "1234567", "16/32A", "0", "0", "0", false, "<absent>"},
        {256, 257, "1234567", "16/32A", "1", "0", "0", false, "<absent>"},
        {1023, 278, "1234567", "16/32A", "1", "0", "0", false, "<absent>"},
        {1024, 279, "01234567", "16/32A", "1", "CCID V2", "77", true, "<absent>"},
        {1024, 280, "01234567", "16/32A", "1", "CCID V2", "77", true, "<absent>"},
        {1024, 281, "01234567", "32A", "1", "CCID V2", "32", true, "<absent>"},
        {1024, 1023, "01234567", "32A", "1", "CCID V2", "32", true, "<absent>"},
        {1024, 1024, "01234567", "32A", "1", "CCID V2", "32", true, "OSKA"},
        {1100, 1058, "01234567", "32A", "1", "CCID V2", "32", true, "OSKA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "sw " << c.sw << " V " << c.V);
        Config config;
        config.relay = 3, config.ccid = 2;
        // Only position 2 holds a box, so one configuration and at most one CCID record follow.
        QStringList data{listBlock(c.sw, {{2, {0x1234567, c.V}}})};
        // The settings blocks and the RF table are added only in the ranges whose layout has them,
        // as the read list must match the layout.
        if (c.sw >= 256)
            data << settingsA(0, 0, 0, 0, 0, 0, 0) << settingsB(0, 0, 0, 0, 0);
        if (c.sw >= 1024)
            data << rfEntry(0x1234567, 1).leftJustified(320, u'0');
        data << conData(config);
        if (c.ccidRecord)
            data << QStringLiteral("0102AABBCCDD");
        IniDocument store;
        // 77 beforehand shows whether the box's TripCurrentAC is taken (32) or left alone.
        store.WriteInteger(QStringLiteral("Connector2"), QStringLiteral("TripCurrentAC"), 77);
        TConList list;
        QString error;
        ASSERT_TRUE(fromStation(data, c.sw, store, list, &error)) << error.toStdString();
        EXPECT_EQ(read(store, 2, "Serial"), QLatin1String(c.serial));
        EXPECT_EQ(read(store, 2, "Relay32A"), QLatin1String(c.relay));
        EXPECT_EQ(read(store, 2, "eLaadFunction"), QLatin1String(c.eLaad));
        EXPECT_EQ(read(store, 2, "ProtectionRelay"), QLatin1String(c.eLaad));
        EXPECT_EQ(read(store, 2, "CCID"), QLatin1String(c.ccid));
        EXPECT_EQ(read(store, 2, "TripCurrentAC"), QLatin1String(c.tripAC));
        EXPECT_EQ(read(store, 2, "RFCommunicatie"), QLatin1String(c.rf));
        // SettingsReadPoint is written only from 256, where the settings blocks are read.
        EXPECT_EQ(read(store, 0, "SettingsReadPoint"), QLatin1String(c.sw >= 256 ? "1" : "<absent>"));
    }
}

TEST(ConnectorRecords, CodesWithoutANameAndAnEmptyConfiguration) {
    Config odd;
    // Codes that no name table holds, to show how the store keeps them.
    odd.relay = 7, odd.input1 = 9, odd.phaseByte = 6, odd.ccid = 5, odd.meter = 3;
    Config phase;
    phase.phaseByte = 3, phase.input2 = 7;
    const unsigned sw = 320;
    // Firmware 320 has settings blocks but no RF table. Each box gives a configuration followed by
    // an all-zero CCID record.
    const QStringList data{
        listBlock(sw, {{1, {0x11111111, 300}}, {2, {0x22222222, 300}}, {3, {0x33333333, 300}}}),
        settingsA(0, 0, 0, 0, 0, 0, 0),
        settingsB(0, 0, 0, 0, 0),
        conData(odd),
        zeros(12),
        conData(phase),
        zeros(12),
        noConData(),
        zeros(12)};
    IniDocument store;
    TConList list;
    QString error;
    ASSERT_TRUE(fromStation(data, sw, store, list, &error)) << error.toStdString();
    EXPECT_EQ(read(store, 1, "Relay32A"), QLatin1String("7"));
    EXPECT_EQ(read(store, 1, "Input1"), QLatin1String("9"));
    EXPECT_EQ(read(store, 1, "PhaseConnected"), QLatin1String("3"));
    EXPECT_EQ(read(store, 1, "CCID"), QLatin1String("5"));
    EXPECT_EQ(read(store, 1, "kWhMeterAddress"), QLatin1String("1"));
    EXPECT_EQ(read(store, 2, "PhaseConnected"), QLatin1String("L2"));
    EXPECT_EQ(read(store, 2, "Input2"), QLatin1String("7"));
    // A box that gave no configuration decodes to zeros; only the inverted car reconnect comes out yes.
    EXPECT_EQ(read(store, 3, "Relay32A"), QLatin1String("16A"));
    EXPECT_EQ(read(store, 3, "Input1"), QLatin1String("Not Connected"));
    EXPECT_EQ(read(store, 3, "kWhMeterAddress"), QLatin1String("0"));
    EXPECT_EQ(read(store, 3, "PhaseConnected"), QLatin1String("L1"));
    EXPECT_EQ(read(store, 3, "CableLock"), QLatin1String("0"));
    EXPECT_EQ(read(store, 3, "CarReconnectCharge"), QLatin1String("1"));
    EXPECT_EQ(read(store, 3, "CCID"), QLatin1String("No CCID"));

    // The store keeps such a code as its number and the list takes it back.
    toList(store, list);
    EXPECT_EQ(list.GetItems(1).ConRelay, 7);
    EXPECT_EQ(list.GetItems(1).ConInput1, 9);
    EXPECT_EQ(list.GetItems(1).ConCCID, 5);
}

TEST(ConnectorRecords, MalformedReadListIsRefusedWholeAndChangesNothing) {
    const ReadFixture good = newStation();
    // item indexes newStation's list: 0 is the list block, 1 and 2 the settings blocks, 3 the RF
    // table. Then 4-5 are box 1, 6-7 box 3, 8-9 box 4, and 10 box 5's configuration.
    struct Case {
        const char* what;
        int item;  // -1: remove the last item, -2: add one
        std::function<QString(QString)> spoil;
        const char* named;
    } cases[] = {
        {"list block short", 0, [](QString s) { return s.left(s.size() - 2); }, "connector list block"},
        {"list block long", 0, [](QString s) { return s + "00"; }, "connector list block"},
        {"list block not hex", 0, [](QString s) { return s.replace(600, 1, u'g'); }, "connector list block"},
        {"settings A short", 1, [](QString s) { return s.left(56); }, "station settings block A"},
        {"settings B not hex", 2, [](QString s) { return s.replace(0, 1, u' '); },
         "station settings block B"},
        {"RF table short", 3, [](QString s) { return s.left(318); }, "RF table"},
        {"configuration 84", 4, [](QString s) { return s.left(84); }, "configuration record of charge box 1"},
        {"configuration 74", 4, [](QString s) { return s.left(74); }, "configuration record of charge box 1"},
        {"configuration not hex", 6, [](QString s) { return s.replace(85, 1, u'-'); },
         "configuration record of charge box 3"},
        {"CCID 11", 7, [](QString s) { return s.left(11); }, "CCID record of charge box 3"},
        {"CCID not hex", 5, [](QString s) { return s.replace(0, 1, u'Q'); }, "CCID record of charge box 1"},
        {"last record missing", -1, nullptr, "configuration record of charge box 5"},
        {"one record too many", -2, nullptr, "records where"},
    };
    // 84 and 74 digits fit neither the 86-digit reply form nor the 72-digit EEPROM form. A
    // twelve-zero item past the last box leaves more records than the boxes take.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList data = good.data;
        if (c.item == -1)
            data.removeLast();
        else if (c.item == -2)
            data << zeros(12);
        else
            data[c.item] = c.spoil(data[c.item]);
        IniDocument store;
        // A store value and a list counter set beforehand show that a refused read leaves both as
        // they were.
        store.WriteString(QStringLiteral("Connector1"), QStringLiteral("Relay32A"), QStringLiteral("20A"));
        const QString before = store.toText();
        TConList list;
        list.GetItems(1).ConTeller = 42;
        QString error;
        // The error text names the refused item. The store's whole text and the list entry stay
        // unchanged.
        EXPECT_FALSE(fromStation(data, good.sw, store, list, &error));
        EXPECT_TRUE(error.contains(QLatin1String(c.named))) << error.toStdString();
        EXPECT_EQ(store.toText(), before);
        EXPECT_EQ(list.GetItems(1).ConTeller, 42);
    }
    // The 72-digit record a box's EEPROM gives is whole.
    QStringList data = good.data;
    // Box 4's configuration cut to 72 digits is still accepted as a whole record.
    data[8] = data[8].left(72);
    IniDocument store;
    TConList list;
    EXPECT_TRUE(fromStation(data, good.sw, store, list, nullptr));
    EXPECT_EQ(read(store, 3, "PulsenkWh"), QLatin1String("<absent>"));
    EXPECT_EQ(read(store, 4, "PulsenkWh"), QLatin1String("1000")) << "digits 69-72 are still there";
}

// ---- store -> records, and the whole cycle ----

TEST(ConnectorRecords, RecordsRoundTripThroughStoreAndListInEveryFirmwareRange) {
    // Firmware on both sides of each bound: 255/256 and 1023/1024.
    const unsigned versions[] = {100, 255, 256, 1023, 1024, 1061};
    for (unsigned sw : versions) {
        SCOPED_TRACE(sw);
        const bool rf = sw >= 1024;
        // Box 7 has no RF; boxes 2 and 9 are the RF table's entries 0 and 1 (in position order).
        const QString block = listBlock(sw, {{0, {0x20230017, 0, 99}},
                                             {2, {0x20230042, 1030, 1375, rf ? 3 : 0}},
                                             {7, {0x1234567, 282, 0xFFFFFFFE}},
                                             {9, {0x20221004, 1024, 12, rf ? 1 : 0}}});
        // Counter 0xFFFFFFFE must survive the trip through the signed list entry. RF types are set
        // only from 1024, where byte 128 exists.
        QStringList data{block};
        if (sw >= 256)
            data << settingsA(0, 0, 0, 0, 0, 0, 0) << settingsB(0, 0, 0, 0, 0);
        const QString table = (rfEntry(0x20230042, 3) + rfEntry(0x20221004, 1)).leftJustified(320, u'0');
        if (rf)
            data << table;
        // Boxes 2, 7 and 9 are at versions 1030, 282 and 1024, so each gives a configuration and a
        // CCID record.
        for (int box = 0; box < 3; ++box)
            data << conData({}) << QStringLiteral("0103A17C3E52");

        IniDocument store;
        TConList list;
        QString error;
        ASSERT_TRUE(fromStation(data, sw, store, list, &error)) << error.toStdString();
        // Through the list and back, as a read followed by Program does.
        toList(store, list);
        // Light 50 and auto-start off for the station-wide values, no file load, and a question
        // that answers yes.
        ASSERT_TRUE(fromList(list, store, {50, false}, false, [] { return true; }));
        QStringList program;
        // toStation returns the list block and the RF table, which must equal what was read. Below
        // 1024 the table is 320 zero digits.
        ASSERT_TRUE(toStation(store, sw, &program, &error)) << error.toStdString();
        ASSERT_EQ(program.size(), 2);
        EXPECT_EQ(program[0], block);
        EXPECT_EQ(program[1], rf ? table : zeros(320));
    }
}

TEST(ConnectorRecords, RfTableTakesEntriesByRunningNumberAndHoldsTen) {
    // Marks positions 1 to n with an RF type. It writes rfConnector0 to rfConnector2 with serials
    // 0x20000000 + k and the names at indexes 1 to 3.
    const auto storeWith = [](int rfPositions) {
        IniDocument store;
        for (int n = 1; n <= rfPositions; ++n)
            store.WriteString(QStringLiteral("Connector%1").arg(n), QStringLiteral("RFCommunicatie"),
                              QStringLiteral("Trellis"));
        for (int k = 0; k < 3; ++k) {
            store.WriteString(QStringLiteral("rfConnector%1").arg(k), QStringLiteral("rfSerial"),
                              hex(0x20000000 + k, 8));
            store.WriteString(QStringLiteral("rfConnector%1").arg(k), QStringLiteral("rfType"),
                              QLatin1String(kRfTypeNames[std::size_t(k + 1)]));
        }
        return store;
    };
    QStringList program;
    QString error;
    ASSERT_TRUE(toStation(storeWith(3), 1024, &program, &error)) << error.toStdString();
    ASSERT_EQ(program.size(), 2);
    // The table takes the rfConnector sections in running order with types 1 to 3, padded to ten
    // entries. Position 1's record, at byte 256, gets the Trellis code 02 at byte 128.
    EXPECT_EQ(
        program[1],
        (rfEntry(0x20000000, 1) + rfEntry(0x20000001, 2) + rfEntry(0x20000002, 3)).leftJustified(320, u'0'));
    // The position's own record carries its RF type code from 1024 on.
    EXPECT_EQ(program[0].mid(2 * (256 + 128), 2), QLatin1String("02"));

    // Ten RF positions fill the table exactly. Eleven pass at 1023, which has no table.
    ASSERT_TRUE(toStation(storeWith(10), 1024, &program, &error));
    EXPECT_EQ(program[1].size(), 320);
    ASSERT_TRUE(toStation(storeWith(11), 1023, &program, &error)) << "no RF table below 1024";
    EXPECT_EQ(program[1], zeros(320));

    // A refusal leaves the caller's list untouched, here the single kept item.
    program = QStringList{QStringLiteral("kept")};
    EXPECT_FALSE(toStation(storeWith(11), 1024, &program, &error));
    EXPECT_TRUE(error.contains(QLatin1String("11 connectors have an RF type"))) << error.toStdString();
    EXPECT_EQ(program, QStringList{QStringLiteral("kept")});
}

// ---- the connector list's writes ----

TEST(ConnectorRecords, PlaceholderSerialKeepsTheStationsFirstBytesInEachRecordSize) {
    // address is the list block's address and kept the leading bytes the placeholder write skips,
    // per firmware range.
    struct Case {
        unsigned sw;
        qint64 address;
        int size, kept;
    } cases[] = {
        {255, 140, 14, 7}, {256, 1024, 48, 7}, {300, 1024, 48, 7}, {1023, 1024, 48, 7}, {1024, 3328, 256, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sw);
        // 3 holds the placeholder; neither serial 0x100 (4) nor version 1 (6) passes for it.
        const QString block = listBlock(c.sw, {{0, {0x20230017, 0, 1}},
                                               {3, {1, 0, 55}},
                                               {4, {0x100, 0, 66}},
                                               {5, {0x20230042, 282, 77}},
                                               {6, {0, 1, 88}}});
        // One write per record, 21 in all, each at the block address plus n record sizes.
        const auto writes = connectorListWrites(block, c.sw, c.address);
        ASSERT_TRUE(writes);
        ASSERT_EQ(writes->size(), 21u);
        // Cuts record n out of the block text, two digits per byte.
        const auto record = [&](int n) { return block.mid(2 * n * c.size, 2 * c.size); };
        for (int n = 0; n <= 20; ++n) {
            SCOPED_TRACE(n);
            const EepromWrite& w = (*writes)[std::size_t(n)];
            // Only record 3, the placeholder, skips its first kept bytes. At 256 it is written at
            // 1024 + 3×48 + 7 = 1175, with the record's last 41 bytes.
            if (n == 3) {
                EXPECT_EQ(w.address, c.address + 3 * c.size + c.kept);
                EXPECT_EQ(w.data, record(3).mid(2 * c.kept));
            } else {
                EXPECT_EQ(w.address, c.address + n * c.size);
                EXPECT_EQ(w.data, record(n));
            }
        }
    }
    // Record 0 is written whole even with serial 1.
    const auto first = connectorListWrites(listBlock(300, {{0, {1, 0}}}), 300, 1024);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->front(), (EepromWrite{1024, listRecordText(300, {1, 0})}));
    // 2014 digits is one byte short of the 1008-byte block at 300. That, and a non-hex digit, each
    // give no writes.
    EXPECT_FALSE(connectorListWrites(listBlock(300, {}).left(2014), 300, 1024));
    EXPECT_FALSE(connectorListWrites(listBlock(300, {}).replace(5, 1, u'x'), 300, 1024));
}

// ---- list <-> store ----

TEST(ConnectorRecords, ListIntoStoreWritesSerialsStationWideValuesAndNames) {
    TConList list;
    // serial as the list holds it, the Serial text expected in the store, and Available, which is
    // absent where the serial is 0.
    struct Entry {
        int n;
        quint32 serial;
        const char* stored;
        const char* available;
    } entries[] = {
        {1, 0, "0000000", "<absent>"},
        {2, 1, "0000001", "1"},
        {3, 0x9999999, "9999999", "1"},
        // Above 0x9999999 the serial takes 8 digits, though these have 7 of their own.
        {4, 0x999999A, "0999999A", "1"},
        {5, 0xA000000, "0A000000", "1"},
        {6, 0x20230042, "20230042", "1"},
    };
    for (const auto& e : entries)
        list.GetItems(e.n).ConSerial = e.serial;
    TConItem& six = list.GetItems(6);
    // Version 282 is 011A in the store, phase code 2 is L3 and relay 4 is 64A. Inputs 3 and 5 are
    // Fuse Monitoring and Temperature Sensor. Light 10 and auto-start off give way to the
    // station-wide values.
    six.ConVersion = 282, six.ConTeller = 4410, six.ConPhase = 2, six.ConMeterAddress = 0, six.ConRelay = 4,
    six.ConCableLock = false, six.ConInput1 = 3, six.ConInput2 = 5, six.ConLightIntensity = 10;
    six.ConAutoStart = false;
    IniDocument store;
    // {65, true} are the station-wide light intensity and auto-start, taken into every position,
    // including empty ones.
    ASSERT_TRUE(fromList(list, store, {65, true}, false, [] { return true; }));
    for (const auto& e : entries) {
        SCOPED_TRACE(e.n);
        EXPECT_EQ(read(store, e.n, "Serial"), QLatin1String(e.stored));
        EXPECT_EQ(read(store, e.n, "Available"), QLatin1String(e.available));
    }
    EXPECT_EQ(read(store, 0, "Version"), QLatin1String("0000"));
    EXPECT_EQ(read(store, 6, "Version"), QLatin1String("011A"));
    EXPECT_EQ(read(store, 6, "Counter"), QLatin1String("4410"));
    EXPECT_EQ(read(store, 6, "PhaseConnected"), QLatin1String("L3"));
    EXPECT_EQ(read(store, 6, "kWhMeterAddress"), QLatin1String("0"));
    EXPECT_EQ(read(store, 6, "Relay32A"), QLatin1String("64A"));
    EXPECT_EQ(read(store, 6, "CableLock"), QLatin1String("0"));
    EXPECT_EQ(read(store, 6, "Input1"), QLatin1String("Fuse Monitoring"));
    EXPECT_EQ(read(store, 6, "Input2"), QLatin1String("Temperature Sensor"));
    // Every position carries the Configuration keys page's light intensity and auto-start.
    for (int n : {0, 1, 6}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(read(store, n, "LightIntensity"), QLatin1String("65"));
        EXPECT_EQ(read(store, n, "AutoStart"), QLatin1String("1"));
        EXPECT_EQ(list.GetItems(n).ConLightIntensity, 65);
        EXPECT_TRUE(list.GetItems(n).ConAutoStart);
    }
    // Removing a position elsewhere clears Available; writing the list never sets it back to false.
    store.WriteBool(QStringLiteral("Connector2"), QStringLiteral("Available"), false);
    list.GetItems(2).ConSerial = 0;
    // No position here needs the relay question, so an empty function is passed.
    ASSERT_TRUE(fromList(list, store, {65, true}, false, {}));
    EXPECT_EQ(read(store, 2, "Available"), QLatin1String("0"));
}

TEST(ConnectorRecords, RelayAboveSixteenThirtyTwoOnAnOldBoxAsksFirst) {
    // In these cases the question comes for relay codes 2 and 3 on versions 1 to 280. It does not
    // come at 281, for codes 0 and 1, for version 0, for the ChargePoint, or when loading a file.
    struct Case {
        int n, version, relay;
        bool loadfile;
        std::optional<bool> answer;  // nothing: no question
        const char* stored;          // Relay32A of the position; "<absent>": not written
    } cases[] = {
        {1, 0, 3, false, std::nullopt, "32A"},  // no version known (placeholder)
        {1, 1, 3, false, true, "16/32A"},           {1, 280, 2, false, true, "16/32A"},
        {1, 280, 2, false, false, "<absent>"},      {1, 281, 3, false, std::nullopt, "32A"},
        {1, 280, 1, false, std::nullopt, "16/32A"}, {1, 280, 0, false, std::nullopt, "16A"},
        {1, 280, 4, true, std::nullopt, "64A"},  // loading a file never asks
        {0, 280, 4, false, std::nullopt, "64A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "n " << c.n << " V " << c.version << " relay " << c.relay);
        TConList list;
        TConItem& item = list.GetItems(c.n);
        item.ConSerial = 0x20230042, item.ConVersion = c.version, item.ConRelay = c.relay;
        IniDocument store;
        int asked = 0;
        // Counts the calls and gives the case's answer, or yes where no question is expected.
        const bool ok = fromList(list, store, {50, false}, c.loadfile, [&] {
            ++asked;
            return c.answer.value_or(true);
        });
        EXPECT_EQ(asked, c.answer ? 1 : 0);
        EXPECT_EQ(ok, c.answer.value_or(true));
        EXPECT_EQ(read(store, c.n, "Relay32A"), QLatin1String(c.stored));
        EXPECT_EQ(item.ConRelay, c.relay) << "the entry keeps its own code";
        // Declining stops at once: later positions are not written.
        EXPECT_EQ(read(store, 20, "Serial"), QLatin1String(ok ? "0000000" : "<absent>"));
    }
}

TEST(ConnectorRecords, StoreIntoListTakesDefaultsAndLeavesUnknownNames) {
    // Relay32A=20A, PhaseConnected=L4 and the CCID and input names check the name tables.
    // Connector2's version 03FF (1023) checks the RF bound.
    IniDocument store = IniDocument::fromText(
        QStringLiteral("[Connector0]\r\nVersion=0400\r\nSettingsReadPoint=1\r\n\r\n"
                       "[Connector1]\r\nSerial=20230042\r\nVersion=0400\r\nCounter=12\r\nRelay32A="
                       "20A\r\nPhaseConnected=L4\r\n"
                       "CCID=CCID V2\r\nInput1=Tilt Sensor\r\nCCID_version=0103\r\nCCID_checksum=A17C3E52\r\n"
                       "RFCommunicatie=PALU\r\nAuthorizeRemoteStart=3\r\nPulsenkWh=500\r\n\r\n"
                       "[Connector2]\r\nSerial=0999999A\r\nVersion=03FF\r\nRFCommunicatie=PALU\r\n\r\n"));
    TConList list;
    // Values set before toList show which fields the store replaces and which stay.
    list.GetItems(0).ConVersion = 1061;
    list.GetItems(1).ConPhase = 2;
    list.GetItems(2).ConRFCommunicatie = 1;
    list.GetItems(3).ConRelay = 3;
    toList(store, list);
    const TConItem& cp = list.GetItems(0);
    EXPECT_EQ(cp.ConVersion, 1061) << "the ChargePoint's version is the page's";
    EXPECT_TRUE(cp.ConSettingsReadPoint);
    const TConItem& one = list.GetItems(1);
    EXPECT_EQ(one.ConSerial, 0x20230042u);
    EXPECT_EQ(one.ConVersion, 0x400);
    EXPECT_EQ(one.ConTeller, 12);
    // 20A maps to relay code 2, CCID V2 to 2 and Tilt Sensor to input code 2.
    EXPECT_EQ(one.ConRelay, 2);
    EXPECT_EQ(one.ConPhase, 2) << "L4 is no phase: the entry keeps its code";
    EXPECT_EQ(one.ConCCID, 2);
    EXPECT_EQ(one.ConInput1, 2);
    EXPECT_EQ(one.ConCCIDversion, 0x103);
    // The checksum A17C3E52 does not fit a signed int and is held as its bit pattern.
    EXPECT_EQ(one.ConCCIDchecksum, int(0xA17C3E52u));
    EXPECT_EQ(one.ConRFCommunicatie, 3) << "version 1024 reads its RF type";
    EXPECT_TRUE(one.ConAuthorizeRemoteStart);
    EXPECT_EQ(one.ConPulsenKWH, 500);
    EXPECT_EQ(list.GetItems(2).ConRFCommunicatie, 1) << "version 1023 does not";
    // A missing section gives the store table's defaults.
    const TConItem& three = list.GetItems(3);
    EXPECT_EQ(three.ConSerial, 0u);
    EXPECT_EQ(three.ConRelay, 0);
    EXPECT_EQ(three.ConMeterAddress, 1);
    EXPECT_FALSE(three.ConCableLock);
    EXPECT_EQ(three.ConPulsenKWH, 1000);
}

// ---- the configuration file ----

TEST(ConnectorRecords, ConfigurationFileSectionsIntoListAndStore) {
    // Connector1 has no box, Connector3 has a box with numeric codes, Connector4 is not available
    // and has no box, and Connector5 is not available but has a box.
    const IniDocument file =
        IniDocument::fromText(QStringLiteral("[Settings]\r\nLightIntensity=70\r\nAutoStart=1\r\n\r\n"
                                             "[Connector1]\r\nAvailable=1\r\nPhaseConnected="
                                             "L2\r\nkWhMeterAddress=0\r\nRelay32A=32A\r\nCableLock=0\r\n"
                                             "Input1=Start Button\r\nInput2=Schuko Socket\r\n\r\n"
                                             "[Connector3]\r\nAvailable=1\r\nRelay32A=4\r\nInput1=0\r\n\r\n"
                                             "[Connector4]\r\nAvailable=0\r\nPhaseConnected=L9\r\n\r\n"
                                             "[Connector5]\r\nAvailable=0\r\n\r\n"));
    TConList list;
    // Position 3 has a known box and input code 5. Position 4 has no box and non-default values.
    // Position 5 has a box and phase 1.
    list.GetItems(3).ConSerial = 0x20230042;
    list.GetItems(3).ConInput1 = 5;
    list.GetItems(4).ConPhase = 2, list.GetItems(4).ConPulsenKWH = 10, list.GetItems(4).ConRFCommunicatie = 2;
    list.GetItems(5).ConSerial = 0x20230043, list.GetItems(5).ConPhase = 1;
    IniDocument store;
    // Light 70 and auto-start yes as the station-wide values. false selects the current file
    // layout.
    ConFileToConnectors(file, false, list, store, {70, true});

    const TConItem& one = list.GetItems(1);
    // Available with no box gives the placeholder serial, stored below as 0000001.
    EXPECT_EQ(one.ConSerial, kPlaceholderSerial);
    EXPECT_EQ(one.ConPhase, 1);
    EXPECT_EQ(one.ConMeterAddress, 0);
    EXPECT_EQ(one.ConRelay, 3);
    EXPECT_FALSE(one.ConCableLock);
    EXPECT_EQ(one.ConInput1, 1);
    EXPECT_EQ(one.ConInput2, 6);
    const TConItem& three = list.GetItems(3);
    EXPECT_EQ(three.ConSerial, 0x20230042u) << "a known box keeps its serial";
    EXPECT_EQ(three.ConRelay, 4);
    EXPECT_EQ(three.ConInput1, 0);
    EXPECT_TRUE(three.ConCableLock);
    const TConItem& four = list.GetItems(4);  // not available, no box: reset
    EXPECT_EQ(four.ConPhase, 0);
    EXPECT_EQ(four.ConPulsenKWH, 1000);
    EXPECT_EQ(four.ConRFCommunicatie, 0);
    EXPECT_EQ(list.GetItems(5).ConPhase, 1) << "not available but a box is there: unchanged";
    EXPECT_TRUE(list.GetItems(0).ConSettingsReadPoint);

    EXPECT_EQ(read(store, 1, "Serial"), QLatin1String("0000001"));
    EXPECT_EQ(read(store, 1, "Available"), QLatin1String("1"));
    EXPECT_EQ(read(store, 1, "Relay32A"), QLatin1String("32A"));
    EXPECT_EQ(read(store, 1, "PhaseConnected"), QLatin1String("L2"));
    EXPECT_EQ(read(store, 1, "Input2"), QLatin1String("Schuko Socket"));
    EXPECT_EQ(read(store, 1, "LightIntensity"), QLatin1String("70"));
    EXPECT_EQ(read(store, 1, "AutoStart"), QLatin1String("1"));
    // Position 4 is not available and gets no Available key in the store.
    EXPECT_EQ(read(store, 4, "Available"), QLatin1String("<absent>"));
    EXPECT_EQ(read(store, 0, "SettingsReadPoint"), QLatin1String("1"));
}

TEST(ConnectorRecords, OlderConfigurationFileTakesNumbers) {
    const IniDocument file = IniDocument::fromText(
        QStringLiteral("[ConfigurationFile]\r\nName=old.kvr\r\n\r\n[LEDS]\r\nLightIntensity=30\r\n\r\n["
                       "Kelvra]\r\nAutoStart=1\r\n\r\n"
                       "[Connector2]\r\nAvailable=1\r\nRelais32A=3\r\nRelay32A=64A\r\nInput1=7\r\nInput2="
                       "6\r\nPhaseConnected=L3\r\n"
                       "\r\n[Connector3]\r\nAvailable=1\r\nInput1=-1\r\nInput2=x\r\n\r\n"));
    TConList list;
    IniDocument store;
    // true reads the older layout. There Relais32A=3 wins over Relay32A=64A, and numbers outside a
    // table give 0.
    ConFileToConnectors(file, true, list, store, {30, true});
    const TConItem& two = list.GetItems(2);
    EXPECT_EQ(two.ConRelay, 3) << "the older layout's key";
    EXPECT_EQ(two.ConInput1, 0) << "7 is outside the table";
    EXPECT_EQ(two.ConInput2, 6);
    EXPECT_EQ(two.ConPhase, 2);
    // Input values -1 and x and a missing relay all give 0.
    EXPECT_EQ(list.GetItems(3).ConRelay, 0);
    EXPECT_EQ(list.GetItems(3).ConInput1, 0);
    EXPECT_EQ(list.GetItems(3).ConInput2, 0);
}

TEST(ConnectorRecords, AConfigurationFileValueNoTableHasKeepsTheEntrysCode) {
    // Connector 7's entry before the file: phase 2, relay 5, meter 0, inputs 3 and 4.
    struct Case {
        // In the current layout a number up to 255 is taken as the code, and 256, -1 or an unknown
        // name keep the entry's code. In the older layout a text keeps the entry's code and a
        // number outside the table gives 0.
        bool oldTool;
        const char* line;
        // The entry field the line sets, read back through the member pointer.
        int TConItem::*member;
        int code;
    } cases[] = {
        {false, "PhaseConnected=L3", &TConItem::ConPhase, 2},
        {false, "PhaseConnected=L4", &TConItem::ConPhase, 2},  // no such name: the entry's code
        {false, "PhaseConnected=9", &TConItem::ConPhase, 9},  // a code without a name, as the store keeps one
        {false, "kWhMeterAddress=1", &TConItem::ConMeterAddress, 1},
        {false, "kWhMeterAddress=2", &TConItem::ConMeterAddress, 2},
        {false, "kWhMeterAddress=DIG", &TConItem::ConMeterAddress, 0},
        {false, "Relay32A=255", &TConItem::ConRelay, 255},
        {false, "Relay32A=256", &TConItem::ConRelay, 5},
        {false, "Relay32A=80A", &TConItem::ConRelay, 5},
        {false, "Relay32A=-1", &TConItem::ConRelay, 5},
        {false, "Input1=6", &TConItem::ConInput1, 6},
        {false, "Input2=Doorbell", &TConItem::ConInput2, 4},
        {true, "Relais32A=255", &TConItem::ConRelay, 255},
        {true, "Relais32A=16A", &TConItem::ConRelay, 5},
        {true, "Input1=99", &TConItem::ConInput1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Connector2 is available with no box in every case, to show the other positions still
        // load.
        const IniDocument file = IniDocument::fromText(
            QStringLiteral("[Connector2]\r\nAvailable=1\r\n\r\n[Connector7]\r\nAvailable=1\r\n") +
            QLatin1String(c.line) + "\r\n");
        TConList list;
        TConItem& seven = list.GetItems(7);
        seven.ConSerial = 0x20230042;
        seven.ConPhase = 2, seven.ConRelay = 5, seven.ConMeterAddress = 0;
        seven.ConInput1 = 3, seven.ConInput2 = 4;
        IniDocument store;
        ConFileToConnectors(file, c.oldTool, list, store, {50, false});
        EXPECT_EQ(list.GetItems(7).*c.member, c.code);
        EXPECT_EQ(list.GetItems(2).ConSerial, kPlaceholderSerial) << "the other positions load as well";
    }
    // A code without a name is shown as its number.
    TConList list;
    IniDocument store;
    ConFileToConnectors(
        IniDocument::fromText(QStringLiteral("[Connector1]\r\nAvailable=1\r\nPhaseConnected=9\r\n")), false,
        list, store, {50, false});
    EXPECT_EQ(read(store, 1, "PhaseConnected"), QLatin1String("9"));
}

// ---- verify of a box's configuration ----

TEST(ConnectorRecords, VerifyComparesTheGroupsRangesByVersion) {
    const QString programmed = conData({});
    ASSERT_EQ(programmed.size(), 86);
    // Sets the digit at a 1-based position to F, or to E where it already is F, so exactly one
    // digit differs.
    const auto differingAt = [&programmed](int firstChar) {
        QString s = programmed;
        s[firstChar - 1] = s[firstChar - 1] == u'F' ? u'E' : u'F';
        return s;
    };
    struct Case {
        unsigned V;
        int differs;  // 1-based character that differs in the read-back; 0: none
        bool match;
    } cases[] = {
        {282, 0, true},    {282, 1, false},   {282, 32, false}, {282, 3, true},   {310, 81, true},
        {311, 81, false},  {1023, 82, false}, {1023, 85, true}, {1024, 81, true}, {1057, 81, true},
        {1058, 81, false}, {1058, 86, false}, {1058, 84, true}, {1058, 60, true},
    };
    // With group 4, digit 3 is skipped at 282 while digits 1 and 32 are compared. Digits 81-82 are
    // compared at 311-1023 and from 1058, but not at 310 or 1024-1057. At 1058, digit 86 is
    // compared while 60 and 84 are not.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "V " << c.V << " differs at " << c.differs);
        const QString readBack = c.differs ? differingAt(c.differs) : programmed;
        // 4 selects the group compared. Group 5 has nothing to compare and fails even for equal
        // records.
        EXPECT_EQ(VerifyConConfig(readBack, programmed, 4, c.V), c.match);
    }
    EXPECT_FALSE(VerifyConConfig(QString(), programmed, 4, 282)) << "no reply";
    EXPECT_FALSE(VerifyConConfig(noConData(), noConData(), 4, 282)) << "the failure text is no configuration";
    // A 72-digit read-back passes where digits 81-82 are not compared (282) and fails where they
    // are (311).
    EXPECT_FALSE(VerifyConConfig(programmed.left(72), programmed, 4, 311)) << "an EEPROM record lacks 81-82";
    EXPECT_TRUE(VerifyConConfig(programmed.left(72), programmed, 4, 282));
    EXPECT_FALSE(VerifyConConfig(programmed, programmed, 5, 282)) << "a group with nothing to compare";
}

}  // namespace
}  // namespace sd::connectors
