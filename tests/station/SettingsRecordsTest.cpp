// The configuration keys records: where they lie by firmware range, every field of the read blocks with its
// version rules, the eleven written records with the ChargeBox record, the refusals on the way in from the
// station and from the store, round trips, and the comparison of the verify.
#include "station/SettingsRecords.h"

#include "support/QtPrinters.h"

#include <map>
#include <ostream>

#include <gtest/gtest.h>

namespace sd::settings {

// GoogleTest finds this overload by argument-dependent lookup, so a failed EXPECT_EQ on Transfer
// vectors prints each element readably; {2, 0x0940, 36} prints as "{record 2, 0x940, 36}", and
// std::dec switches the stream back so the length is decimal.
void PrintTo(const Transfer& t, std::ostream* os) {
    *os << "{record " << t.record << ", 0x" << std::hex << t.address << std::dec << ", " << t.length << "}";
}

namespace {

// ---- what the station holds, written out by hand from the reference layout ----

QString zeros(int bytes) {
    // Each byte is two hex digits, so zeros(14) gives 28 '0' characters.
    return QString(2 * bytes, QLatin1Char('0'));
}

// All ones: on versions where the flag word is the kvrFunction row, this decodes as kvrFunction 1,
// as FlagWordIsKvrFunctionOnlyWhenAllOnes shows.
const QString kFlagWord = QStringLiteral("FFFFFFFF");
// 64 bytes.
const QString kBlock1 = QStringLiteral(
    "081E0000"      // 0-3    LedIdleTimeOn 08:30:00, -
    "17000000"      // 4-7    LedIdleTimeOff 23:00:00, -
    "02"            // 8      LedIdleState Time
    "01"            // 9      ExternCurrentLoss Minimum
    "00"            // 10
    "0100000100"    // 11-15  VirtualCardId, SkipAuthorize, CarReconnectCharge (0: yes), DebugValues, eLaad
    "00000000"      // 16-19
    "A5000000"      // 20-23  PhaseCurrentMaximum 16.5
    "3C000000"      // 24-27  PhaseCurrentMinimum 6.0
    "010001000100"  // 28-33  AutoStart, CablePlugIn, ConnectorList, ExtraMeterValues, GPS, OfflineOnlyListed
    "0100010C"      // 34-37  AutoStop, SmartChargePause, UseBackend, AmountOfConnectors 12
    "01000100"      // 38-41  AutoStopOffline, AuthorizeRemoteStart, DebugPort, SecurityLayer
    "000100"        // 42-44  MinimizeServerLoad (0: yes), StopOnInvalidId, WebSocketPong (0: yes)
    "000000"        // 45-47
    "01000100"      // 48-51  LocalAuthOffline (0: yes), LocalPreAuthorize, ServicePort, kvrResumeAfterReset
    "01000000"      // 52-55  kvrSerialAsConnId
    "0100010002"    // 56-60  AuthorizeCacheEnable, LocalAuthorizeListEnable, UnlockEVDisconnect (0: yes),
                    //        ConnectionInfo (0: yes), MaxUnbalanceCurrent (0: yes)
    "000100");      // 61-63  -, SmartChargeRampUp, UseModem
// 36 bytes.
const QString kBlock2 = QStringLiteral(
    "100E0000"                  // 0-3    HeartBeatInterval 3600
    "84030000"                  // 4-7    MeterValueSampleInterval 900
    "3C000000"                  // 8-11   ConnectionTimeOut 60
    "4B000000"                  // 12-15  LightIntensity 75
    "FFFFFFFF"                  // 16-19  DefaultChargingDelay, erased
    "000000000000000000000000"  // 20-31
    "08070000");                // 32-35  ClockAllignMeterValues 1800
// 24 bytes: the tag "0A1B2C3D".
const QString kTagBlock = QStringLiteral(
                              "08"
                              "3041314232433344"
                              "00") +
                          zeros(14);

// The four read records in the order readTransfers lists them: record 0 flag word, 1 block 1, 2
// block 2, 3 the tag block. Tests take a copy and replace one entry.
QStringList readRecords() {
    return {kFlagWord, kBlock1, kBlock2, kTagBlock};
}

// Byte `offset` of a record replaced.
QString withByte(QString record, int offset, int value) {
    // The byte offset is doubled to a character index, and the value becomes two upper-case
    // digits: withByte(kBlock1, 8, 3) replaces characters 16-17 with "03". The record is taken by
    // value, so kBlock1 itself stays as written.
    record.replace(2 * offset, 2, QString::number(value, 16).toUpper().rightJustified(2, QLatin1Char('0')));
    return record;
}
// Replaces as many characters as `digits` holds, starting at the byte offset, so the record keeps
// its length; "G0" at byte 3 of block 2 is how the test plants a non-hex character.
QString withBytes(QString record, int offset, const QString& digits) {
    record.replace(2 * offset, digits.size(), digits);
    return record;
}

// Default for ReadString, so a key that is missing reads differently from a key stored empty (an
// erased time or current). The case tables spell it as "<absent>".
const QString kAbsent = QStringLiteral("<absent>");
QString value(const IniDocument& store, const QString& key) {
    return store.ReadString(kSection, key, kAbsent);
}

// What one fromStation call gives: its result, its message and both stores it writes.
struct Decoded {
    bool ok = false;
    QString error;
    IniDocument store, connectors;
};
// The store starts as a copy of `before`, so a test can see that a refused read leaves it
// untouched and that a field not decoded at that version keeps its earlier value; the connectors
// store always starts empty.
Decoded decodeInto(const QStringList& records, unsigned sw, const IniDocument& before = {}) {
    Decoded d;
    d.store = before;
    d.ok = fromStation(records, sw, d.store, d.connectors, &d.error);
    return d;
}

// ---- where the records lie ----

TEST(SettingsRecords, AreasByFirmwareRange) {
    // Each firmware range reads four areas; from 1024 the same layout sits at other addresses,
    // with block 1 at 0x2600 instead of 0x0900.
    const std::vector<Transfer> read256{{0, 0x02F0, 4}, {1, 0x0900, 64}, {2, 0x0940, 36}, {3, 0x0970, 24}};
    const std::vector<Transfer> read1024{{0, 0x0470, 4}, {1, 0x2600, 64}, {2, 0x2640, 36}, {3, 0x2670, 24}};
    // Nine written areas, not in record order; records 3 and 6 are never transferred. Each lies
    // inside a read area: 0x0914 is block 1 byte 20, 0x0923 byte 35, 0x0934 byte 52, 0x093E byte
    // 62, 0x094C is block 2 (0x0940) byte 12, and 0x0970 is the tag block. Record 7 at 0x0804 lies
    // outside every read area.
    const std::vector<Transfer> program256{{0, 0x02F0, 4}, {1, 0x0900, 9},   {2, 0x0914, 9},
                                           {8, 0x0934, 1}, {9, 0x093E, 1},   {4, 0x0923, 2},
                                           {5, 0x094C, 4}, {10, 0x0970, 24}, {7, 0x0804, 4}};
    const std::vector<Transfer> program1024{{0, 0x0470, 4}, {1, 0x2600, 9},   {2, 0x2614, 9},
                                            {8, 0x2634, 1}, {9, 0x263E, 1},   {4, 0x2623, 2},
                                            {5, 0x264C, 4}, {10, 0x2670, 24}, {7, 0x2404, 4}};
    // `transfers` is whether keys are transferred at all; below 256 both lists are empty.
    const struct Case {
        unsigned sw;
        bool transfers;
        std::vector<Transfer> read, program;
    } cases[] = {
        {0, false, {}, {}},
        {255, false, {}, {}},
        {256, true, read256, program256},
        {1023, true, read256, program256},
        {1024, true, read1024, program1024},
        {0xFFFFFFFF, true, read1024, program1024},
    };
    // The cases sit on each bound of each range, 255/256 and 1023/1024, plus the largest unsigned
    // value.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sw);
        EXPECT_EQ(transfersKeys(c.sw), c.transfers);
        EXPECT_EQ(readTransfers(c.sw), c.read);
        EXPECT_EQ(programTransfers(c.sw), c.program);
    }
}

// Nothing is written past a field: each record is exactly as long as the area it goes to.
TEST(SettingsRecords, EveryWrittenRecordFillsItsAreaExactly) {
    // A 22-character tag is the longest toStation accepts (see
    // StoreValuesAtTheEdgesOfTheirFields), so the tag record is checked at its fullest as well as
    // empty.
    IniDocument full;
    full.WriteString(kSection, QStringLiteral("TagIdAutoStart"), QString(22, QLatin1Char('F')));
    for (const IniDocument& store : {IniDocument(), full}) {
        QStringList records;
        ASSERT_TRUE(toStation(store, &records, nullptr));
        ASSERT_EQ(records.size(), kWrittenRecords);
        // Record 3 is always empty, matching its absence from the program transfers.
        EXPECT_EQ(records[3], QString());
        EXPECT_EQ(records[kBoxRecord].size(), 2 * kBoxRecordBytes);
        // The lengths at 256 are the same as those listed at 1024, so checking one range covers
        // both.
        for (const Transfer& t : programTransfers(256)) {
            SCOPED_TRACE(t.record);
            EXPECT_EQ(records[t.record].size(), 2 * t.length);
        }
    }
}

// ---- reading ----

TEST(SettingsRecords, DecodesEveryFieldOfTheReadBlocks) {
    // Every key block 1, block 2 and the tag block yield at 1040. kvrFunction is left out because
    // at 1040 the flag word is not the kvrFunction row.
    const std::map<QString, QString> expected{
        {"LedIdleTimeOn", "08:30"},
        {"LedIdleTimeOff", "23:00"},
        {"LedIdleState", "2"},
        {"ExternCurrentLoss", "1"},
        {"VirtualCardId", "1"},
        {"SkipAuthorize", "0"},
        {"CarReconnectCharge", "1"},
        {"DebugValues", "1"},
        {"eLaadFunction", "0"},
        {"PhaseCurrentMaximum", "16.5"},
        {"PhaseCurrentMinimum", "6.0"},
        {"AutoStart", "1"},
        {"CablePlugIn", "0"},
        {"ConnectorList", "1"},
        {"ExtraMeterValues", "0"},
        {"GPSValues", "1"},
        {"OfflineOnlyListed", "0"},
        {"AutoStop", "1"},
        {"SmartChargePause", "0"},
        {"UseBackend", "1"},
        {"AmountOfConnectors", "12"},
        {"AutoStopOffline", "1"},
        {"AuthorizeRemoteStart", "0"},
        {"DebugPort", "1"},
        {"SecurityLayer", "0"},
        {"MinimizeServerLoad", "1"},
        {"StopOnInvalidId", "0"},
        {"WebSocketPong", "1"},
        {"LocalAuthOffline", "0"},
        {"LocalPreAuthorize", "1"},
        {"ServicePort", "1"},
        {"kvrResumeAfterReset", "0"},
        {"kvrSerialAsConnId", "1"},
        {"AuthorizeCacheEnable", "1"},
        {"LocalAuthorizeListEnable", "0"},
        {"UnlockEVDisconnect", "0"},
        {"ConnectionInfo", "1"},
        {"MaxUnbalanceCurrent", "0"},
        {"SmartChargeRampUp", "1"},
        {"UseModem", "0"},
        {"HeartBeatInterval", "3600"},
        {"MeterValueSampleInterval", "900"},
        {"ConnectionTimeOut", "60"},
        {"LightIntensity", "75"},
        {"DefaultChargingDelay", "-1"},
        {"ClockAllignMeterValues", "1800"},
        {"TagIdAutoStart", "0A1B2C3D"},
    };
    // 1040 decodes every field of the blocks and leaves the flag word alone.
    const Decoded d = decodeInto(readRecords(), 1040);
    ASSERT_TRUE(d.ok) << d.error.toStdString();
    // Structured binding over the map; `text` is the exact string the store must hold.
    for (const auto& [key, text] : expected)
        EXPECT_EQ(value(d.store, key), text) << key.toStdString();
    // With the count equal, the decode also wrote no key outside the map.
    EXPECT_EQ(d.store.ReadSection(kSection).size(), qsizetype(expected.size()));
    // Nothing is written outside kSection in the keys store.
    EXPECT_EQ(d.store.ReadSections(), QStringList{kSection});
    // A successful read also marks Connector0 with SettingsReadPoint=1 in the connectors store;
    // the refusal tests check that this mark is absent when a read fails.
    EXPECT_EQ(d.connectors.toText(), QStringLiteral("[Connector0]\r\nSettingsReadPoint=1\r\n\r\n"));
}

// Each version rule at its bound. The store starts with values a field that is not decoded keeps.
TEST(SettingsRecords, VersionRulesAtTheirBounds) {
    // The four keys some versions leave alone. After a decode, "kept" means the field was skipped,
    // "<absent>" means the decoder removed the key, and any other value means it was decoded.
    IniDocument before;
    for (const char* key : {"kvrFunction", "kvrSerialAsConnId", "AutoStop", "UseModem"})
        before.WriteString(kSection, QLatin1String(key), QStringLiteral("kept"));
    const QString tag = QStringLiteral("0A1B2C3D");
    // Columns as the decode must leave them: kvrFunction from the flag word, kvrSerialAsConnId
    // from block 1 byte 52, whether bytes 34-63 are decoded (seen at AutoStop and UseModem), the
    // clock-aligned interval (0 below 290, read from 290 on), and the tag (empty below 290).
    const struct Case {
        unsigned sw;
        const char *kvrFunction, *serialAsConnId;
        bool lateBlock1;  // offsets 34-63
        const char* clockAlligned;
        QString tag;
        bool functionRow;
    } cases[] = {
        {0, "1", "kept", false, "0", "", true},
        {255, "1", "kept", false, "0", "", true},
        {256, "1", "<absent>", true, "0", "", true},
        {289, "1", "<absent>", true, "0", "", true},
        {290, "1", "<absent>", true, "1800", tag, true},
        {296, "1", "<absent>", true, "1800", tag, true},
        {297, "kept", "<absent>", true, "1800", tag, false},
        {303, "kept", "<absent>", true, "1800", tag, false},
        {304, "kept", "1", true, "1800", tag, false},
        {1023, "kept", "1", true, "1800", tag, false},
        {1024, "1", "<absent>", true, "1800", tag, true},
        {1039, "1", "<absent>", true, "1800", tag, true},
        {1040, "kept", "1", true, "1800", tag, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sw);
        // Decoded again for each version, always starting from the same `before`.
        const Decoded d = decodeInto(readRecords(), c.sw, before);
        ASSERT_TRUE(d.ok) << d.error.toStdString();
        EXPECT_EQ(value(d.store, "kvrFunction"), QLatin1String(c.kvrFunction));
        EXPECT_EQ(value(d.store, "kvrSerialAsConnId"), QLatin1String(c.serialAsConnId));
        EXPECT_EQ(value(d.store, "AutoStop"), c.lateBlock1 ? QStringLiteral("1") : QStringLiteral("kept"));
        EXPECT_EQ(value(d.store, "UseModem"), c.lateBlock1 ? QStringLiteral("0") : QStringLiteral("kept"));
        // Byte 33 is decoded in every range, even below 256, unlike bytes 34-63.
        EXPECT_EQ(value(d.store, "OfflineOnlyListed"), QStringLiteral("0"));  // offset 33: every version
        EXPECT_EQ(value(d.store, "ClockAllignMeterValues"), QLatin1String(c.clockAlligned));
        EXPECT_EQ(value(d.store, "TagIdAutoStart"), c.tag);
        // The two predicates must agree with the decode: kvrSerialAsConnId is carried exactly
        // where the decode stored "1".
        EXPECT_EQ(flagWordIsKvrFunction(c.sw), c.functionRow);
        EXPECT_EQ(carriesSerialAsConnId(c.sw), QLatin1String(c.serialAsConnId) == QLatin1String("1"));
    }
}

// Any other word gives kvrFunction 0, including one bit short at either end (FFFFFFFE, 7FFFFFFF).
TEST(SettingsRecords, FlagWordIsKvrFunctionOnlyWhenAllOnes) {
    const struct Case {
        const char* word;
        const char* kvrFunction;
    } cases[] = {
        {"FFFFFFFF", "1"}, {"00000000", "0"}, {"FFFFFFFE", "0"}, {"7FFFFFFF", "0"}, {"01000000", "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        QStringList records = readRecords();
        records[0] = QLatin1String(c.word);
        // 1030 lies in 1024-1039, where the flag word is the kvrFunction row.
        const Decoded d = decodeInto(records, 1030);
        ASSERT_TRUE(d.ok) << d.error.toStdString();
        EXPECT_EQ(value(d.store, "kvrFunction"), QLatin1String(c.kvrFunction));
    }
}

// The byte kinds of block 1: true when 1, true when 0, the inverted CarReconnectCharge and the clamped
// numbers.
TEST(SettingsRecords, ByteKindsOfBlock1) {
    // One byte at `offset` is set and one key checked. Read from the table: VirtualCardId and
    // UseModem are 1 only for byte 1; MinimizeServerLoad and MaxUnbalanceCurrent are 1 only for
    // byte 0; CarReconnectCharge is 0 only for byte 1; LedIdleState above 2 reads 2;
    // ExternCurrentLoss 3 reads 0; AmountOfConnectors 0 reads 8 and above 20 reads 20.
    const struct Case {
        int offset, byte;
        const char* key;
        const char* stored;
    } cases[] = {
        {11, 0, "VirtualCardId", "0"},        {11, 1, "VirtualCardId", "1"},
        {11, 2, "VirtualCardId", "0"},        {63, 1, "UseModem", "1"},
        {63, 0xFF, "UseModem", "0"},          {42, 0, "MinimizeServerLoad", "1"},
        {42, 1, "MinimizeServerLoad", "0"},   {42, 2, "MinimizeServerLoad", "0"},
        {60, 0, "MaxUnbalanceCurrent", "1"},  {60, 0xFF, "MaxUnbalanceCurrent", "0"},
        {13, 0, "CarReconnectCharge", "1"},   {13, 1, "CarReconnectCharge", "0"},
        {13, 2, "CarReconnectCharge", "1"},   {8, 0, "LedIdleState", "0"},
        {8, 1, "LedIdleState", "1"},          {8, 2, "LedIdleState", "2"},
        {8, 3, "LedIdleState", "2"},          {8, 0xFF, "LedIdleState", "2"},
        {9, 0, "ExternCurrentLoss", "0"},     {9, 2, "ExternCurrentLoss", "2"},
        {9, 3, "ExternCurrentLoss", "0"},     {37, 0, "AmountOfConnectors", "8"},
        {37, 1, "AmountOfConnectors", "1"},   {37, 20, "AmountOfConnectors", "20"},
        {37, 21, "AmountOfConnectors", "20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((QStringLiteral("%1 byte %2").arg(QLatin1String(c.key)).arg(c.byte)).toStdString());
        QStringList records = readRecords();
        // Each case starts from the literal block 1, so only the byte under test differs.
        records[1] = withByte(kBlock1, c.offset, c.byte);
        const Decoded d = decodeInto(records, 1040);
        ASSERT_TRUE(d.ok) << d.error.toStdString();
        EXPECT_EQ(value(d.store, QLatin1String(c.key)), QLatin1String(c.stored));
    }
}

// Hour, minute and second bytes; the seconds are dropped, and a value that is no time of day refuses the read
// whole, naming the record and the key.
TEST(SettingsRecords, TimeFields) {
    // Three bytes per time: hour, minute, second. "05091E" stores 05:09 and drops the 30 seconds;
    // hour 0x18 (24), minute 0x3C (60) or second 0x3C each refuse.
    const struct Case {
        int offset;
        QString bytes;
        const char* stored;  // nullptr: refused
        const char* key;
    } cases[] = {
        {0, "000000", "00:00", "LedIdleTimeOn"},  {0, "173B3B", "23:59", "LedIdleTimeOn"},
        {0, "180000", nullptr, "LedIdleTimeOn"},  {0, "003C00", nullptr, "LedIdleTimeOn"},
        {0, "00003C", nullptr, "LedIdleTimeOn"},  {4, "05091E", "05:09", "LedIdleTimeOff"},
        {4, "173B3B", "23:59", "LedIdleTimeOff"}, {4, "180000", nullptr, "LedIdleTimeOff"},
        {4, "003C00", nullptr, "LedIdleTimeOff"}, {4, "00003C", nullptr, "LedIdleTimeOff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.key + QStringLiteral(" ") + c.bytes).toStdString());
        QStringList records = readRecords();
        records[1] = withBytes(kBlock1, c.offset, c.bytes);
        IniDocument before;
        // A value already stored, so a refused read can be seen not to overwrite it.
        before.WriteString(kSection, QLatin1String(c.key), QStringLiteral("12:00"));
        const Decoded d = decodeInto(records, 1040, before);
        // A decoded time gives ok; a refused one gives a message that names the key and block 1,
        // leaves the store as before and adds no Connector0 mark.
        EXPECT_EQ(d.ok, c.stored != nullptr);
        if (c.stored) {
            EXPECT_EQ(value(d.store, QLatin1String(c.key)), QLatin1String(c.stored));
        } else {
            EXPECT_TRUE(d.error.contains(QLatin1String(c.key))) << d.error.toStdString();
            EXPECT_TRUE(d.error.contains(QStringLiteral("block 1"))) << d.error.toStdString();
            EXPECT_EQ(d.store.toText(), before.toText());
            EXPECT_EQ(d.connectors.toText(), QString());
        }
    }
}

// An erased block 1 fails at its first time field. Unlike a decode that stops there, nothing is stored, so a
// failed read leaves both stores as they were.
TEST(SettingsRecords, ATimeOutOfTheDayRefusesTheReadWhole) {
    QStringList records = readRecords();
    // The first four bytes become hour 0x18, which is 24 and no time of day, while the rest of
    // block 1 stays valid.
    records[1] = QStringLiteral("18000000") + records[1].mid(8);
    IniDocument before;
    before.WriteString(kSection, QStringLiteral("LightIntensity"), QStringLiteral("40"));
    // At 290 the decode also reaches the tag block and the clock-aligned interval, yet the error
    // at block 1 keeps all of it out of the store.
    const Decoded d = decodeInto(records, 290, before);
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(d.error, QStringLiteral("The configuration keys block 1 read from the station holds "
                                      "24:00:00 for LedIdleTimeOn, which is not a time of day."));
    EXPECT_EQ(d.store.toText(), before.toText());
    EXPECT_EQ(d.connectors.toText(), QString());
}

// A fresh station: erased times and currents read as not programmed (empty), erased numbers as -1.
TEST(SettingsRecords, ErasedFieldsReadAsNotProgrammed) {
    QStringList records = readRecords();
    // 128 characters of F is all 64 bytes of block 1 erased; the 72 F characters are the 36 bytes
    // of block 2.
    records[1] = QString(128, QLatin1Char('F'));
    records[2] = QString(72, QLatin1Char('F'));
    const Decoded d = decodeInto(records, 1040);
    ASSERT_TRUE(d.ok) << d.error.toStdString();
    // Erased times and currents are stored as an empty value, not left absent, so ReadString's
    // "absent" default never shows through.
    for (const char* key : {"LedIdleTimeOn", "LedIdleTimeOff", "PhaseCurrentMaximum", "PhaseCurrentMinimum"})
        EXPECT_EQ(d.store.ReadString(kSection, QLatin1String(key), QStringLiteral("absent")), QString())
            << key;
    // Erased 32-bit numbers read as -1, not as 4294967295.
    for (const char* key : {"HeartBeatInterval", "LightIntensity", "ClockAllignMeterValues"})
        EXPECT_EQ(value(d.store, key), QStringLiteral("-1")) << key;
    // One byte short of erased is a time, and refused.
    records[1] = QStringLiteral("FFFF") + QString(124, QLatin1Char('0'));
    EXPECT_FALSE(decodeInto(records, 1040).ok);
}

TEST(SettingsRecords, ErasedBlock1WithValidTimes) {
    QStringList records = readRecords();
    // Valid times fill bytes 0-7 (16 characters); the remaining 56 bytes are all FF.
    records[1] = QStringLiteral("0800000017000000") + QString(128 - 16, QLatin1Char('F'));
    const Decoded d = decodeInto(records, 1040);
    ASSERT_TRUE(d.ok) << d.error.toStdString();
    // With byte FF, both kinds of yes/no byte read 0: FF is neither the 1 of one kind nor the 0 of
    // the other.
    for (const char* key : {"VirtualCardId",
                            "SkipAuthorize",
                            "DebugValues",
                            "eLaadFunction",
                            "AutoStart",
                            "CablePlugIn",
                            "ConnectorList",
                            "ExtraMeterValues",
                            "GPSValues",
                            "OfflineOnlyListed",
                            "AutoStop",
                            "SmartChargePause",
                            "UseBackend",
                            "AutoStopOffline",
                            "AuthorizeRemoteStart",
                            "DebugPort",
                            "SecurityLayer",
                            "MinimizeServerLoad",
                            "StopOnInvalidId",
                            "WebSocketPong",
                            "LocalAuthOffline",
                            "LocalPreAuthorize",
                            "ServicePort",
                            "kvrResumeAfterReset",
                            "kvrSerialAsConnId",
                            "AuthorizeCacheEnable",
                            "LocalAuthorizeListEnable",
                            "UnlockEVDisconnect",
                            "ConnectionInfo",
                            "MaxUnbalanceCurrent",
                            "SmartChargeRampUp",
                            "UseModem"})
        EXPECT_EQ(value(d.store, QLatin1String(key)), QStringLiteral("0")) << key;
    // The remaining FF bytes follow the kinds in ByteKindsOfBlock1: CarReconnectCharge is 1 for
    // anything but byte 1, LedIdleState is clamped to 2, ExternCurrentLoss falls back to 0 and
    // AmountOfConnectors is clamped to 20.
    EXPECT_EQ(value(d.store, "CarReconnectCharge"), QStringLiteral("1"));
    EXPECT_EQ(value(d.store, "LedIdleState"), QStringLiteral("2"));
    EXPECT_EQ(value(d.store, "ExternCurrentLoss"), QStringLiteral("0"));
    EXPECT_EQ(value(d.store, "AmountOfConnectors"), QStringLiteral("20"));
    EXPECT_EQ(value(d.store, "PhaseCurrentMaximum"), QString());  // erased: not programmed
    EXPECT_EQ(value(d.store, "LedIdleTimeOn"), QStringLiteral("08:00"));
    EXPECT_EQ(value(d.store, "LedIdleTimeOff"), QStringLiteral("23:00"));
}

// Tenths of an ampere, with one decimal and a point; every 32-bit value keeps all its digits.
TEST(SettingsRecords, CurrentsReadInTenths) {
    // Little-endian 32-bit counts of tenths: A5000000 is 165, or 16.5; 5E010000 is 0x015E = 350,
    // or 35.0; FEFFFFFF is 4294967294, or 429496729.4. All ones alone is erased and reads empty.
    const struct Case {
        QString bytes;
        const char* text;
    } cases[] = {
        {"00000000", "0.0"},     {"05000000", "0.5"},         {"3C000000", "6.0"},
        {"A5000000", "16.5"},    {"5E010000", "35.0"},        {"9F860100", "9999.9"},
        {"A0860100", "10000.0"}, {"FEFFFFFF", "429496729.4"}, {"FFFFFFFF", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.bytes).toStdString());
        QStringList records = readRecords();
        // The same bytes go at offset 20 (maximum) and offset 24 (minimum), so both currents are
        // checked with one decode.
        records[1] = withBytes(withBytes(kBlock1, 20, c.bytes), 24, c.bytes);
        const Decoded d = decodeInto(records, 1040);
        ASSERT_TRUE(d.ok) << d.error.toStdString();
        EXPECT_EQ(value(d.store, "PhaseCurrentMaximum"), QLatin1String(c.text));
        EXPECT_EQ(value(d.store, "PhaseCurrentMinimum"), QLatin1String(c.text));
    }
}

// digits23 holds the hex codes of 23 consecutive letters starting at 'A', and chars23 those
// letters, to fill the 23 bytes after the length byte.
TEST(SettingsRecords, AutoStartTagRead) {
    QString digits23, chars23;
    for (int i = 0; i < 23; ++i) {
        digits23 += QString::number(0x41 + i, 16).toUpper();
        chars23 += QChar(char16_t(0x41 + i));
    }
    // The tag block is a length byte, then characters. A length of 0, an erased FF length, or an
    // all-FF block reads as no tag; a length over 23 that is not FF, such as 0x18 or 0xFE, takes
    // the 23 bytes present. Control characters 0x0A and 0x1F refuse the read.
    const struct Case {
        QString block;
        bool refused;
        QString tag;
    } cases[] = {
        {zeros(24), false, ""},
        {QString(48, QLatin1Char('F')), false, ""},
        {"FF"
         "41" +
             zeros(22),
         false, ""},
        {"01"
         "41"
         "00" +
             zeros(21),
         false, "A"},
        {"04"
         "30413142"
         "41" +
             zeros(18),
         false, "0A1B"},                    // the byte after the tag is not part of it
        {"17" + digits23, false, chars23},  // 23 characters and no terminator
        {"18" + digits23, false, chars23},  // longer than the block: the 23 bytes it holds
        {"FE" + digits23, false, chars23},
        {"02"
         "410A" +
             zeros(21),
         true,
         {}},  // a line break in the tag
        {"02"
         "1F41" +
             zeros(21),
         true,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.block).toStdString());
        QStringList records = readRecords();
        records[3] = c.block;
        // 290 is the first version whose tag is decoded.
        const Decoded d = decodeInto(records, 290);
        EXPECT_EQ(d.ok, !c.refused) << d.error.toStdString();
        if (c.refused) {
            EXPECT_TRUE(
                d.error.startsWith(QStringLiteral("The auto-start tag block read from the station holds a "
                                                  "control character")))
                << d.error.toStdString();
            EXPECT_TRUE(d.error.contains(QStringLiteral("TagIdAutoStart"))) << d.error.toStdString();
            // With no `before` given, a refusal leaves the store empty.
            EXPECT_EQ(d.store.toText(), QString());
        } else {
            EXPECT_EQ(value(d.store, "TagIdAutoStart"), c.tag);
        }
    }
    // Below 290 the tag block is not looked at beyond its form.
    QStringList records = readRecords();
    // A line break that refuses the read at 290 passes at 289, where the tag block is only checked
    // for its length and hex digits.
    records[3] = QStringLiteral("02410A") + zeros(21);
    const Decoded old = decodeInto(records, 289);
    ASSERT_TRUE(old.ok) << old.error.toStdString();
    EXPECT_EQ(value(old.store, "TagIdAutoStart"), QString());
}

// A record list that is not whole is refused before anything is stored, naming the record.
TEST(SettingsRecords, IncompleteOrMalformedRecordsAreRefusedWhole) {
    // When records are missing, the message names the first one missing: no records names the flag
    // word, and three records names the tag block. Length errors count characters, so a block 1
    // short by one byte reports 126 of 128.
    const struct Case {
        const char* name;
        QStringList records;
        const char* error;
    } cases[] = {
        {"no records",
         {},
         "The configuration keys flag word is missing from what was read from the station."},
        {"tag block missing",
         {kFlagWord, kBlock1, kBlock2},
         "The auto-start tag block is missing from what was read from the station."},
        {"short flag word",
         {"FFFFFFF", kBlock1, kBlock2, kTagBlock},
         "The configuration keys flag word read from the station has 7 characters where 8 hex digits "
         "belong."},
        {"short block 1",
         {kFlagWord, kBlock1.left(126), kBlock2, kTagBlock},
         "The configuration keys block 1 read from the station has 126 characters where 128 hex digits "
         "belong."},
        {"long block 2",
         {kFlagWord, kBlock1, kBlock2 + "00", kTagBlock},
         "The configuration keys block 2 read from the station has 74 characters where 72 hex digits "
         "belong."},
        {"not hex",
         {kFlagWord, kBlock1, withBytes(kBlock2, 3, "G0"), kTagBlock},
         "The configuration keys block 2 read from the station holds characters that are not hex "
         "digits."},
        {"tag block not hex",
         {kFlagWord, kBlock1, kBlock2, withBytes(kTagBlock, 23, "0 ")},
         "The auto-start tag block read from the station holds characters that are not hex digits."},
        {"a fifth record",
         {kFlagWord, kBlock1, kBlock2, kTagBlock, kTagBlock},
         "What was read of the configuration keys holds 5 records where 4 belong."},
    };
    IniDocument before;
    before.WriteString(kSection, QStringLiteral("LightIntensity"), QStringLiteral("40"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same refusal at 256 and 1040, with the stores unchanged either way.
        for (unsigned sw : {256u, 1040u}) {
            const Decoded d = decodeInto(c.records, sw, before);
            EXPECT_FALSE(d.ok);
            EXPECT_EQ(d.error, QLatin1String(c.error));
            EXPECT_EQ(d.store.toText(), before.toText());
            EXPECT_EQ(d.connectors.toText(), QString());
        }
    }
}

// ---- writing ----

IniDocument knownStore() {
    // A store with only the written keys set, so every written record has known bytes; the
    // expected records in WrittenRecordsOfAKnownStore follow from these values.
    IniDocument store;
    const std::pair<const char*, const char*> values[] = {
        {"LedIdleTimeOn", "08:00"},     {"LedIdleTimeOff", "23:00"},
        {"LedIdleState", "2"},          {"PhaseCurrentMaximum", "16.5"},
        {"PhaseCurrentMinimum", "6.0"}, {"AutoStart", "1"},
        {"SmartChargePause", "0"},      {"UseBackend", "1"},
        {"LightIntensity", "75"},       {"kvrSerialAsConnId", "0"},
        {"SmartChargeRampUp", "1"},     {"TagIdAutoStart", "0A1B2C3D"},
        {"HeartBeatInterval", "3600"},  {"CarReconnectCharge", "0"},  // not written to the station
    };
    for (const auto& [key, text] : values)
        store.WriteString(kSection, QLatin1String(key), QLatin1String(text));
    return store;
}

TEST(SettingsRecords, WrittenRecordsOfAKnownStore) {
    // A list that is not empty shows that toStation replaces it whole rather than appending.
    QStringList records{QStringLiteral("left over")};
    QString error;
    ASSERT_TRUE(toStation(knownStore(), &records, &error)) << error.toStdString();
    // LightIntensity 75 is 0x4B in record 5 and again as the first byte of the ChargeBox record;
    // UseBackend 1 appears both in record 4 and as the 32-bit word of record 7. kvrSerialAsConnId
    // 0 makes the flag word all zeros, where the empty store gives all ones.
    const QStringList expected{
        "00000000",  // 0  flag word: kvrSerialAsConnId 0
        "08000000"
        "17000000"
        "02",  // 1  08:00, 23:00, Time
        "A5000000"
        "3C000000"
        "01",  // 2  16.5 A, 6.0 A, AutoStart
        "",    // 3
        "00"
        "01",        // 4  SmartChargePause, UseBackend
        "4B000000",  // 5  LightIntensity 75
        "4B" + zeros(14) + "01" + zeros(24) +
            "01"
            "00"
            "00",    // 6  the ChargeBox record
        "01000000",  // 7  UseBackend
        "00",        // 8  kvrSerialAsConnId
        "01",        // 9  SmartChargeRampUp
        "08"
        "3041314232433344"
        "00" +
            zeros(14),  // 10 the tag, its terminator, padding
    };
    EXPECT_EQ(records, expected);
}

// Keys not in the store fall back to fixed bytes: currents 35.0 (0x015E tenths) and 6.0 A,
// LightIntensity 0x32 (50), both bytes of record 4 set to 1, and a tag block of zeros, which is
// length 0.
TEST(SettingsRecords, WrittenRecordsOfAnEmptyStoreHoldTheStationDefaults) {
    QStringList records;
    ASSERT_TRUE(toStation(IniDocument(), &records, nullptr));
    const QStringList expected{
        "FFFFFFFF",
        "000000000000000000",
        "5E010000"
        "3C000000"
        "00",
        "",
        "0101",
        "32000000",
        "32" + zeros(14) + "00" + zeros(24) +
            "01"
            "00"
            "01",
        "01000000",
        "01",
        "01",
        zeros(24),
    };
    EXPECT_EQ(records, expected);
}

// Tenths are truncated, not rounded: 16.59 gives 165, "16." gives 160, ".5" gives 5, 640.0 gives
// 6400 = 0x1900, and 429496729.5 gives 4294967295, the largest value a 32-bit field holds.
TEST(SettingsRecords, CurrentsWrittenInTenthsTruncated) {
    const struct Case {
        const char* text;
        const char* bytes;
    } cases[] = {
        {"16.5", "A5000000"}, {"6.0", "3C000000"},   {"16.59", "A5000000"},
        {"16", "A0000000"},   {"16.", "A0000000"},   {".5", "05000000"},
        {"0", "00000000"},    {"640.0", "00190000"}, {"429496729.5", "FFFFFFFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        IniDocument store;
        store.WriteString(kSection, QStringLiteral("PhaseCurrentMaximum"), QLatin1String(c.text));
        store.WriteString(kSection, QStringLiteral("PhaseCurrentMinimum"), QLatin1String(c.text));
        QStringList records;
        QString error;
        ASSERT_TRUE(toStation(store, &records, &error)) << error.toStdString();
        ASSERT_EQ(records.size(), kWrittenRecords);
        // Record 2 is the maximum, the minimum and then the AutoStart byte, which is 00 because
        // AutoStart is not in this store.
        EXPECT_EQ(records[2], QLatin1String(c.bytes) + QLatin1String(c.bytes) + "00");
    }
}

// Values at the edges of what the fields hold are written; a key's value that its field cannot hold refuses
// the whole list with a message naming the key, and the list stays as it was.
TEST(SettingsRecords, StoreValuesAtTheEdgesOfTheirFields) {
    // 22 characters is the longest tag written: length byte 0x16, 22 characters, terminator 00,
    // which is the block's 24 bytes; one character more is refused.
    const QString tag22 = QStringLiteral("0123456789ABCDEF012345");
    const struct Case {
        const char* key;
        QString text;
        int record;
        // The bytes expected in `record` when the key alone is set; empty marks a refused value.
        QString written;  // empty: refused
    } cases[] = {
        {"LedIdleTimeOn", "23:59", 1,
         "173B0000"
         "00000000"
         "00"},
        {"LedIdleTimeOn", "7:05", 1,
         "07050000"
         "00000000"
         "00"},
        {"LedIdleTimeOn", "07:05:59", 1,
         "07050000"
         "00000000"
         "00"},
        {"LedIdleTimeOn", "24:00", 1, {}},
        {"LedIdleTimeOff", "12:60", 1, {}},
        {"LedIdleTimeOff", "08h00", 1, {}},
        {"LedIdleTimeOff", "", 1, {}},
        {"LedIdleState", "2", 1,
         "00000000"
         "00000000"
         "02"},
        {"LedIdleState", "3", 1, {}},
        {"LedIdleState", "-1", 1, {}},
        {"LedIdleState", "Time", 1, {}},
        {"PhaseCurrentMaximum", "429496729.6", 2, {}},
        {"PhaseCurrentMaximum", "99999999999", 2, {}},
        {"PhaseCurrentMaximum", "-16.0", 2, {}},
        {"PhaseCurrentMinimum", "6,0", 2, {}},
        {"PhaseCurrentMinimum", "abc", 2, {}},
        {"PhaseCurrentMinimum", "", 2, {}},
        {"PhaseCurrentMinimum", ".", 2, {}},
        {"LightIntensity", "0", 5, "00000000"},
        {"LightIntensity", "100", 5, "64000000"},
        {"LightIntensity", "101", 5, {}},
        {"LightIntensity", "-1", 5, {}},
        {"LightIntensity", "50%", 5, {}},
        {"UseBackend", "2", 7, "01000000"},  // a yes/no key is yes for any number but 0
        {"UseBackend", "Yes", 7, {}},
        {"kvrSerialAsConnId", "x", 8, {}},
        {"TagIdAutoStart", tag22, 10,
         "16"
         "303132333435363738394142434445463031323334"
         "35"
         "00"},
        {"TagIdAutoStart", tag22 + "6", 10, {}},
        {"TagIdAutoStart", QString::fromUtf8("0A1B\u20AC"), 10, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.key + QStringLiteral("=") + c.text).toStdString());
        IniDocument store;
        store.WriteString(kSection, QLatin1String(c.key), c.text);
        // Refusal must leave the caller's list as it was, here the single "left over" entry.
        const QStringList before{QStringLiteral("left over")};
        QStringList records = before;
        QString error;
        const bool ok = toStation(store, &records, &error);
        EXPECT_EQ(ok, !c.written.isEmpty()) << error.toStdString();
        if (ok) {
            ASSERT_EQ(records.size(), kWrittenRecords);
            EXPECT_EQ(records[c.record], c.written);
        } else {
            EXPECT_EQ(records, before);
            // Each refusal message starts with the key and its quoted value; the reason that
            // follows differs by kind of field.
            EXPECT_TRUE(error.startsWith(QStringLiteral("The configuration key %1 holds \"%2\", which is ")
                                             .arg(QLatin1String(c.key), c.text)))
                << error.toStdString();
        }
    }
}

// Two failing keys give one message each, joined by CR LF, in this order.
TEST(SettingsRecords, EveryRefusedKeyIsNamed) {
    IniDocument store;
    store.WriteString(kSection, QStringLiteral("LedIdleTimeOn"), QStringLiteral("25:00"));
    store.WriteString(kSection, QStringLiteral("LightIntensity"), QStringLiteral("150"));
    QStringList records;
    QString error;
    ASSERT_FALSE(toStation(store, &records, &error));
    EXPECT_EQ(error, QStringLiteral(
                         "The configuration key LedIdleTimeOn holds \"25:00\", which is not a time of day "
                         "from 00:00 to 23:59.\r\n"
                         "The configuration key LightIntensity holds \"150\", which is not a whole "
                         "percentage from 0 to 100."));
    // The list came in empty and stays empty on refusal.
    EXPECT_TRUE(records.isEmpty());
}

// ---- round trips ----

// What the station holds after the written records landed in blocks that held the literal blocks.
QStringList readAfterWriting(const QStringList& written) {
    // Each written record is laid over the literal block at the byte offset its program address
    // gives (block 1 bytes 0, 20, 35, 52 and 62; block 2 byte 12 for record 5). The flag word and
    // the tag block are replaced whole. Records 3, 6 and 7 are not read back.
    QString block1 = kBlock1;
    const std::pair<int, int> inBlock1[] = {{1, 0}, {2, 20}, {4, 35}, {8, 52}, {9, 62}};
    for (const auto& [record, offset] : inBlock1)
        block1 = withBytes(block1, offset, written[record]);
    return {written[0], block1, withBytes(kBlock2, 12, written[5]), written[10]};
}

TEST(SettingsRecords, StoreToRecordsToStoreInEveryRange) {
    // A store whose values all differ from the literal blocks, so a value that came back unchanged
    // from the literal blocks cannot pass for a round-tripped one.
    IniDocument original;
    const std::pair<const char*, const char*> values[] = {
        {"LedIdleTimeOn", "06:45"},     {"LedIdleTimeOff", "21:15"},
        {"LedIdleState", "1"},          {"PhaseCurrentMaximum", "12.3"},
        {"PhaseCurrentMinimum", "6.5"}, {"AutoStart", "1"},
        {"SmartChargePause", "0"},      {"UseBackend", "0"},
        {"LightIntensity", "33"},       {"kvrSerialAsConnId", "0"},
        {"SmartChargeRampUp", "0"},     {"TagIdAutoStart", "DEADBEEF01"},
    };
    for (const auto& [key, text] : values)
        original.WriteString(kSection, QLatin1String(key), QLatin1String(text));
    QStringList written;
    QString error;
    ASSERT_TRUE(toStation(original, &written, &error)) << error.toStdString();
    ASSERT_EQ(written.size(), kWrittenRecords);

    // Below 290 the tag is not read back; the flag word and block 1 carry kvrSerialAsConnId by version.
    const struct Case {
        unsigned sw;
        const char* serialAsConnId;
        const char* kvrFunction;
        const char* tag;
    } cases[] = {
        {256, "<absent>", "0", ""},
        {290, "<absent>", "0", "DEADBEEF01"},
        {300, "<absent>", "<absent>", "DEADBEEF01"},
        {304, "0", "<absent>", "DEADBEEF01"},
        {1023, "0", "<absent>", "DEADBEEF01"},
        {1024, "<absent>", "0", "DEADBEEF01"},
        {1040, "0", "<absent>", "DEADBEEF01"},
    };
    // At 256, 290 and 1024 the flag word is the kvrFunction row, so the written all-zeros word
    // reads back as kvrFunction 0. From 304 (below 1024) and at 1040, byte 52 gives
    // kvrSerialAsConnId 0. At 300 neither key is read.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sw);
        const Decoded d = decodeInto(readAfterWriting(written), c.sw);
        ASSERT_TRUE(d.ok) << d.error.toStdString();
        for (const auto& [key, text] : values) {
            const QLatin1String k(key);
            // The two keys that depend on the version are checked against the case table instead.
            if (k != QLatin1String("kvrSerialAsConnId") && k != QLatin1String("TagIdAutoStart")) {
                EXPECT_EQ(value(d.store, k), QLatin1String(text)) << key;
            }
        }
        EXPECT_EQ(value(d.store, "kvrSerialAsConnId"), QLatin1String(c.serialAsConnId));
        EXPECT_EQ(value(d.store, "kvrFunction"), QLatin1String(c.kvrFunction));
        EXPECT_EQ(value(d.store, "TagIdAutoStart"), QLatin1String(c.tag));
        // The keys that are only read come through from the blocks the writes left alone.
        EXPECT_EQ(value(d.store, "HeartBeatInterval"), QStringLiteral("3600"));
        EXPECT_EQ(value(d.store, "AmountOfConnectors"), QStringLiteral("12"));
    }
}

// The literal blocks read, then written: each written record is the bytes the station held at its place.
TEST(SettingsRecords, RecordsToStoreToRecords) {
    // Both versions decode kvrSerialAsConnId as 1 from byte 52, and written[0] comes back as the
    // all-ones flag word.
    for (unsigned sw : {304u, 1040u}) {
        SCOPED_TRACE(sw);
        const Decoded d = decodeInto(readRecords(), sw);
        ASSERT_TRUE(d.ok) << d.error.toStdString();
        QStringList written;
        QString error;
        ASSERT_TRUE(toStation(d.store, &written, &error)) << error.toStdString();
        ASSERT_EQ(written.size(), kWrittenRecords);
        EXPECT_EQ(written[0], kFlagWord);
        // Offsets are in characters, twice the bytes: mid(0, 18) is bytes 0-8, mid(40, 18) bytes
        // 20-28, mid(70, 4) bytes 35-36, mid(104, 2) byte 52, mid(124, 2) byte 62, and
        // kBlock2.mid(24, 8) bytes 12-15.
        EXPECT_EQ(written[1], kBlock1.mid(0, 18));
        EXPECT_EQ(written[2], kBlock1.mid(40, 18));
        EXPECT_EQ(written[4], kBlock1.mid(70, 4));
        EXPECT_EQ(written[8], kBlock1.mid(104, 2));
        EXPECT_EQ(written[9], kBlock1.mid(124, 2));
        EXPECT_EQ(written[5], kBlock2.mid(24, 8));
        // Record 7 is rebuilt from UseBackend 1 (block 1 byte 36); the literal blocks do not cover
        // the area it is written to.
        EXPECT_EQ(written[7], QStringLiteral("01000000"));
        EXPECT_EQ(written[10], kTagBlock);
    }
}

// ---- verifying ----

TEST(SettingsRecords, VerifyComparesEveryAreaAndNeverStopsEarly) {
    QStringList written;
    ASSERT_TRUE(toStation(knownStore(), &written, nullptr));
    ASSERT_EQ(written.size(), kWrittenRecords);
    // What each area gives back, in the order ProgramSettings writes them.
    const QStringList same{written[0], written[1], written[2],  written[8], written[9],
                           written[4], written[5], written[10], written[7]};
    // A copy of `same` with the given positions replaced; positions index the read-back order, not
    // record numbers.
    const auto changed = [&same](std::initializer_list<std::pair<int, QString>> reads) {
        QStringList list = same;
        for (const auto& [i, text] : reads)
            list[i] = text;
        return list;
    };
    // `differing` holds record numbers, not positions: position 6 is record 5, and positions 0 and
    // 8 are records 0 and 7. The comparison is exact text, so lower-case digits count as
    // different. A missing area is reported by its record, while an extra area or a version below
    // 256 gives false with nothing listed.
    const struct Case {
        const char* name;
        unsigned sw;
        QStringList readBack;
        bool equal;
        QList<int> differing;
    } cases[] = {
        {"all equal", 256, same, true, {}},
        {"all equal at 1024", 1024, same, true, {}},
        {"below 256", 255, same, false, {}},
        {"LightIntensity differs", 256, changed({{6, "4C000000"}}), false, {5}},
        {"first and last differ", 256, changed({{0, "FFFFFFFF"}, {8, "00000000"}}), false, {0, 7}},
        {"a read failed", 1024, changed({{7, ""}}), false, {10}},
        {"lower-case digits",
         256,
         changed({{1,
                   "08000000"
                   "17000000"
                   "02"},
                  {2,
                   "a5000000"
                   "3C000000"
                   "01"}}),
         false,
         {2}},
        {"an area missing", 256, same.mid(0, 8), false, {7}},
        {"an area too many", 256, same + QStringList{"00"}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<int> differing;
        // Every area is compared even after a mismatch, which is why two differing records are
        // both listed.
        EXPECT_EQ(verifyRecords(written, c.readBack, c.sw, &differing), c.equal);
        EXPECT_EQ(differing, c.differing);
    }
}

}  // namespace
}  // namespace sd::settings
