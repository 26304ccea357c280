// The diagnostics log: records cut from the flash image, the newest-record search, every column and event
// part, and the saved file written and read back.
#include "station/DiagnosticsLog.h"

#include "support/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>

#include <initializer_list>

#include <gtest/gtest.h>

namespace sd::diagnostics {
namespace {

// ---- records written out from the reference layout, independently of the code under test ----

// 2024-03-05 10:11:12, cellular code 31, byte 7 = 0 (online type code, not extended), ChargeBox 2.
constexpr std::initializer_list<int> kHead{0x18, 0x03, 0x05, 0x0A, 0x0B, 0x0C, 0x1F, 0x00, 0x02};
// kHead traced through the columns: byte 0 0x18 gives 2024, cellular code 31 gives 96, byte 7 = 0
// gives Wi-Fi 0 and online type None, and byte 8 0x02 gives ChargeBox 2.
const QString kCommon = QStringLiteral("2024-03-05T10:11:12Z\t96\t0\tNone.\t2\t");

// Each int is cut to one byte, so values from 0 to 255 go in as they are.
QByteArray bytesOf(std::initializer_list<int> bytes) {
    QByteArray out;
    for (int b : bytes)
        out.append(char(b));
    return out;
}
// The common bytes, the event code, its data from byte 10; 0x00 up to the record size.
QByteArray record(int code, std::initializer_list<int> data = {}, int size = 32) {
    // The record is padded with zeros, or cut, to exactly size bytes. A 16-byte record therefore
    // drops any data from byte 16 on.
    QByteArray out = bytesOf(kHead);
    out.append(char(code));
    out += bytesOf(data);
    return out.leftJustified(size, '\0', true);
}
// A record told apart by its second (byte 5).
QByteArray written(int second) {
    // A "Hard reset." record whose seconds byte tells it apart in the export.
    QByteArray r = record(241);
    r[5] = char(second);
    return r;
}
// An all-0xFF record: erased flash, which produces no row.
QByteArray erased(int size = 32) {
    return QByteArray(size, '\xFF');
}
// Characters 17 and 18 of "2024-03-05T10:11:12Z" are "12". This holds only while every date field
// before them prints with two digits.
QStringList secondsOf(const QList<Row>& rows) {
    QStringList out;
    for (const Row& row : rows)
        out.append(row.dateTime.mid(17, 2));
    return out;
}

// 22 data bytes after the 10-byte head fill a 32-byte record exactly.
constexpr std::initializer_list<int> kDebugData{
    0x78, 0x56, 0x34, 0x12,  // 10-13
    72,   10,                // 14, 15 status names
    0,                       // 16 error
    0xAA, 0xBB, 0xCC, 0xDD,  // 17-20
    0xC3,                    // 21: bit 7, bit 6, LED 3
    200,  1,    2,    7,     // 22, 23-24, 25
    10,   20,   30,   40,    // 26-29
    0,    255,               // 30-31
};
// Bytes 16 and 17 are set only when the record reaches them, so a 16-byte debug record keeps
// neither.
QByteArray debugRecord(int error, int byte17 = 0xAA, int size = 32) {
    QByteArray r = record(225, kDebugData, size);
    if (size > 17) {
        r[16] = char(error);
        r[17] = char(byte17);
    }
    return r;
}
// 12345678 is bytes 10 to 13 read lowest first. Status 72 gives Charging and status 10 gives
// Faulted.
const QString kDebugHead = QStringLiteral("Debug information.\t12345678\tCharging\tFaulted\t");
// 0xC3 gives 1, Yellow, 1 for bit 7, LED 3 and bit 6. Next come byte 22 (200), bytes 23 and 24
// joined (12), byte 25 (7), bytes 26 to 29 joined in decimal (10203040), and bytes 30 and 31 as 0
// and 255.
const QString kDebugTail = QStringLiteral("1\tYellow\t1\t200\t12\t7\t10203040\t0255\t");

// Twelve bytes, shown as three groups of four hex bytes joined by underscores.
constexpr std::initializer_list<int> kRegisters{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

TEST(DiagnosticsLog, EventPartOfEveryKind) {
    // Codes past a name table's end, or on an unnamed entry, leave the name empty. Codes 0 to 97
    // are status words, and 98 or the codes between the named kinds give an empty event.
    struct Case {
        const char* name;
        QByteArray record;
        QString event;
    } cases[] = {
        {"255", record(255, kRegisters), "General Exeption 01020304_05060708_090A0B0C"},
        {"254", record(254, {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19,
                             0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23}),
         "Default Interrupt 10111213141516171819_1A1B1C1D1E1F20212223"},
        {"253", record(253, {0x01, 0x00, 0xFF, 0xFF, 0x00, 0x07}), "SmartGrid module timeout _256_65535_7"},
        {"252", record(252, kRegisters), "Simple TLB Refill Exeption 01020304_05060708_090A0B0C"},
        {"251", record(251, kRegisters), "Cache Err Exeption 01020304_05060708_090A0B0C"},
        {"250", record(250, kRegisters), "Bootstrap Exeption 01020304_05060708_090A0B0C"},
        {"249", record(249), "U-Blox ODIN-W2 reset."},
        {"248", record(248), "U-Blox ODIN-W2 powered up."},
        {"247", record(247), "Simcom module reset."},
        {"246", record(246), "Simcom module powered up."},
        {"245", record(245), "U-Blox ODIN-W2 timeout."},
        {"244", record(244), "Simcom module timeout."},
        {"243", record(243), "ChargeBox timeout."},
        {"242", record(242), "Soft reset."},
        {"241", record(241), "Hard reset."},
        {"240 first key", record(240, {0}), "Change configuration AllowOfflineTxForUnknownId"},
        {"240 last key", record(240, {102}), "Change configuration Wi-Fi set"},
        {"240 unnamed key", record(240, {95}), "Change configuration "},
        {"240 beyond the table", record(240, {103}), "Change configuration "},
        {"239", record(239), "ChargeBox removed."},
        {"238", record(238), "ChargeBox announced."},
        {"237", record(237), "ChargePoint power up."},
        {"236", record(236, {7}), "Wi-Fi connection changed.Connected"},
        {"236 beyond the table", record(236, {8}), "Wi-Fi connection changed."},
        {"235", record(235), "Cellular connection changed."},
        {"234", record(234, {17}), "Data connection changed.Bluetooth closed."},
        {"234 close", record(234, {13}), "Data connection changed.Cellular FTP command close."},
        {"234 beyond the table", record(234, {18}), "Data connection changed."},
        {"225 plain error", debugRecord(0), kDebugHead + "No error." + kDebugTail},
        {"225 error 9", debugRecord(9),
         kDebugHead + "Connector 0000000 asks for an update.AABBCCDD" + kDebugTail},
        {"225 error 30", debugRecord(30),
         kDebugHead + "G4 Connector 00000000 asks for an update.AABBCCDD" + kDebugTail},
        {"225 OCPP message", debugRecord(20, 1), kDebugHead + "HTTP 500 for /Authorize\t" + kDebugTail},
        {"225 last OCPP message", debugRecord(20, 56),
         kDebugHead + "HTTP 500 for /UpdateFirmwareResponse\t" + kDebugTail},
        {"225 OCPP beyond the table", debugRecord(20, 57), kDebugHead + "HTTP 500 for \t" + kDebugTail},
        {"225 vendor message", debugRecord(20, 128 + 1),
         kDebugHead + "HTTP 500 for kvrAPNGet\t" + kDebugTail},
        {"225 last vendor message", debugRecord(20, 128 + 45),
         kDebugHead + "HTTP 500 for TransactionDMC\t" + kDebugTail},
        {"225 vendor beyond the table", debugRecord(20, 128 + 46),
         kDebugHead + "HTTP 500 for \t" + kDebugTail},
        {"225 error beyond the table", debugRecord(44), kDebugHead + kDebugTail},
        {"226", record(226, {97, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0x80, 0x00, 1, 2, 3, 4, 99, 11, 12, 13, 14}),
         "InoperativeReset\t12\t34\t56\t78\t910\t-32768\t1234\t0\t1112\t1314\t"},
        {"226 other bounds",
         record(226, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x7F, 0xFF, 0, 0, 0, 0, 100, 0, 0, 0, 0}),
         "\t00\t00\t00\t00\t00\t32767\t0000\t99\t00\t00\t"},
        {"227", record(227, {2,    30,   0x80, 0x00, 0xFF, 0xFF, 0x09, 0x0F, 0x7F, 0xFF, 0x80,
                             0x00, 0xFF, 0xFF, 0xFF, 0xF6, 4,    5,    0xFF, 0xF5, 16,   0x93}),
         "230\t3276\t6553\t231\t3276\t-3276\t0\t-1\t45\t-1\t16\t16 ms DC\t1\t"},
        {"227 trip beyond the table", record(227, {0,    0, 0x7F, 0xFF, 0, 9, 0, 10, 0x80, 0x01, 0xFF,
                                                   0xF7, 0, 0,    0,    0, 0, 0, 0,  0,    0,    0x14}),
         "00\t3276\t0\t1\t-3276\t0\t0\t0\t00\t0\t0\t\t0\t"},
        {"228", record(228, {0x00, 0xFB, 1, 0, 0, 1, 1, 2, 3, 4}), "25\t10\t01\t1234\t"},
        {"228 negative", record(228, {0xFF, 0x06, 0, 0, 0, 0, 0, 0, 0, 0}), "-25\t00\t00\t0000\t"},
        {"status 0", record(0), ""},
        {"status 1", record(1), "Accepted"},
        {"status 39", record(39), "Soft"},
        {"status 47", record(47), "Soft"},
        {"status 97", record(97), "InoperativeReset"},
        {"98", record(98), ""},
        {"224", record(224), ""},
        {"229", record(229), ""},
        {"233", record(233), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Row row = decodeRecord(c.record);
        EXPECT_EQ(row.event, c.event);
        // line() is the five common columns of kHead, each followed by a tab, then the event.
        EXPECT_EQ(row.line(), kCommon + c.event);
    }
}

TEST(DiagnosticsLog, SixteenByteRecordsLeaveTheFieldsBeyondTheirEndEmpty) {
    // A field whose bytes run past byte 15 comes out empty but keeps its tab. Code 253 fits
    // entirely in bytes 10 to 15, so it reads as it does in a 32-byte record.
    struct Case {
        const char* name;
        QByteArray record;
        QString event;
    } cases[] = {
        {"225", debugRecord(0, 0, 16), kDebugHead + "\t\t\t\t\t\t\t\t"},
        {"255", record(255, {1, 2, 3, 4, 5, 6}, 16), "General Exeption 01020304__"},
        {"253", record(253, {0x01, 0x00, 0xFF, 0xFF, 0x00, 0x07}, 16),
         "SmartGrid module timeout _256_65535_7"},
        {"228", record(228, {0x00, 0xFB, 1, 0, 0, 1}, 16), "25\t10\t01\t\t"},
        {"227", record(227, {2, 30, 0x80, 0x00, 0xFF, 0xFF}, 16), "230\t3276\t6553\t\t\t\t\t\t\t\t\t\t\t"},
        {"240", record(240, {102}, 16), "Change configuration Wi-Fi set"},
        {"status", record(72, {}, 16), "Charging"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The helpers must actually have produced 16 bytes. Otherwise the fields would not fall
        // past the end.
        ASSERT_EQ(c.record.size(), 16);
        EXPECT_EQ(decodeRecord(c.record).line(), kCommon + c.event);
    }
}

TEST(DiagnosticsLog, CommonColumns) {
    // Traced from the table: below 0x80, byte 8's low five bits give the ChargeBox and byte 7
    // gives the online type (0 None, 1 Wi-Fi, 2 Cellular, 3 both). With bit 7 set, bits 5 and 6
    // give the online type and byte 7 is shown negated as the Wi-Fi rssi.
    struct Case {
        int cellular, byte7, byte8;
        const char* columns;  // rssi cellular .. ChargeBox
        std::optional<int> rssiCellular, rssiWifi, box;
    } cases[] = {
        {99, 0, 0x00, "0\t0\tNone.\t0", 0, 0, 0},
        {100, 1, 0x01, "99\t0\tWi-Fi.\t1", 99, 0, 1},
        {31, 2, 0x14, "96\t0\tCellular.\t20", 96, 0, 20},
        {0, 3, 0x1F, "3\t0\tWi-Fi & Cellular.\t31", 3, 0, 31},
        {98, 4, 0x60, "297\t0\tNone.\t0", 297, 0, 0},  // bits 5-6 count only in the extended format
        {255, 0, 0x80, "-56\t-0\tNone.\t0", -56, 0, 0},
        {101, 0x32, 0x85, "98\t-50\tNone.\t5", 98, -50, 5},
        {1, 0xFF, 0xA1, "6\t-255\tWi-Fi.\t1", 6, -255, 1},
        {1, 0x02, 0xC1, "6\t-2\tCellular.\t1", 6, -2, 1},
        {1, 0x01, 0xE1, "6\t-1\tWi-Fi & Cellular.\t1", 6, -1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.columns);
        // Code 237 has no data, so only the common columns change between cases.
        QByteArray r = record(237);
        r[6] = char(c.cellular);
        r[7] = char(c.byte7);
        r[8] = char(c.byte8);
        const Row row = decodeRecord(r);
        EXPECT_EQ(row.line(),
                  "2024-03-05T10:11:12Z\t" + QLatin1String(c.columns) + "\tChargePoint power up.");
        EXPECT_EQ(row.cellular, c.rssiCellular);
        EXPECT_EQ(row.wifi, c.rssiWifi);
        EXPECT_EQ(row.box, c.box);
    }
}

TEST(DiagnosticsLog, ImpossibleDatesAreShownAsLoggedWithoutATime) {
    struct Case {
        // Byte 0 counts years from 2000, so 0xFE is 2254. Impossible dates still print their
        // fields as logged, with no valid time.
        std::initializer_list<int> date;
        const char* text;
        bool real;
    } cases[] = {
        {{0x18, 3, 5, 10, 11, 12}, "2024-03-05T10:11:12Z", true},
        {{0, 1, 1, 0, 0, 0}, "2000-01-01T00:00:00Z", true},
        {{0xFE, 12, 31, 23, 59, 59}, "2254-12-31T23:59:59Z", true},
        {{0x18, 2, 30, 0, 0, 0}, "2024-02-30T00:00:00Z", false},
        {{0x18, 13, 1, 0, 0, 0}, "2024-13-01T00:00:00Z", false},
        {{0x18, 0, 0, 0, 0, 0}, "2024-00-00T00:00:00Z", false},
        {{0x18, 12, 31, 24, 0, 0}, "2024-12-31T24:00:00Z", false},
        {{0x18, 12, 31, 23, 59, 60}, "2024-12-31T23:59:60Z", false},
        {{0x18, 255, 255, 255, 255, 255}, "2024-255-255T255:255:255Z", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QByteArray r = record(241);
        // Only the six date bytes are replaced. The other columns stay as in kHead.
        r.replace(0, 6, bytesOf(c.date));
        const Row row = decodeRecord(r);
        EXPECT_EQ(row.dateTime, QLatin1String(c.text));
        EXPECT_EQ(row.time.isValid(), c.real);
        // The ISO text of the time is compared only when the date is a real one.
        if (c.real) {
            EXPECT_EQ(row.time.toString(Qt::ISODate), QLatin1String(c.text));
        }
        EXPECT_EQ(row.event, "Hard reset.");
    }
}

TEST(DiagnosticsLog, ARecordTooShortForItsColumnsShowsThemEmpty) {
    // Seven bytes: the date and the cellular code. Byte 7, the byte 8 field and the event are
    // missing.
    const Row row = decodeRecord(bytesOf({0x18, 3, 5, 10, 11, 12, 31}));
    // Wi-Fi, online type, ChargeBox and event come out empty, each still preceded by its tab.
    EXPECT_EQ(row.line(), "2024-03-05T10:11:12Z\t96\t\t\t\t");
    EXPECT_TRUE(row.time.isValid());
    EXPECT_EQ(row.cellular, 96);
    EXPECT_EQ(row.wifi, std::nullopt);
    EXPECT_EQ(row.box, std::nullopt);
}

TEST(DiagnosticsLog, NewestRecordSearch) {
    const QByteArray e = erased();
    struct Case {
        const char* name;
        QList<QByteArray> records;
        // Traced from the cases: the newest record is the last written one before an erased run,
        // or the last index when no run follows. All erased gives the last index, and an empty
        // list gives -1.
        int newest;
        QStringList exported;  // seconds of the rows, in file order
    } cases[] = {
        {"no erased record", {written(1), written(2), written(3)}, 2, {"03", "02", "01"}},
        {"unwrapped", {written(1), written(2), written(3), e, e}, 2, {"03", "02", "01"}},
        // The records from before the wrap come last, newest first.
        {"wrapped", {written(4), written(5), e, e, written(2), written(3)}, 1, {"05", "04", "03", "02"}},
        {"wrapped with one erased record", {written(4), e, written(2), written(3)}, 0, {"04", "03", "02"}},
        {"erased run at the start", {e, e, written(1), written(2)}, 3, {"02", "01"}},
        {"all erased", {e, e, e}, 2, {}},
        {"one written record", {written(7)}, 0, {"07"}},
        {"nothing", {}, -1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(newestRecord(c.records), c.newest);
        // The export runs backwards from the newest record, wraps to the end, and skips erased
        // records.
        EXPECT_EQ(secondsOf(decodeLog(c.records)), c.exported);
    }
}

TEST(DiagnosticsLog, LogAreaByFirmwareRange) {
    struct Case {
        unsigned sw;
        qint64 address;
        int recordBytes;
    } cases[] = {
        {0, 0x40000, 16},    {255, 0x40000, 16},   {256, 0x40000, 32},
        {1023, 0x40000, 32}, {1024, 0x7F0000, 32}, {0xFFFFFFFF, 0x7F0000, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sw);
        EXPECT_EQ(logAreaFor(c.sw).address, c.address);
        EXPECT_EQ(logAreaFor(c.sw).recordBytes, c.recordBytes);
    }
}

// Uppercase hex, two digits per byte, as the station's read is handed in.
QString hexOf(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex().toUpper());
}

TEST(DiagnosticsLog, CutsTheWholeImageIntoWholeRecords) {
    // A wrapped log of 32-byte records: two new ones, an erased run, old ones to the end.
    QByteArray image;
    image += written(10) + written(11);
    // 2048 - 6 erased records, so with the six written ones the image holds 2048 * 32 = 65536
    // bytes.
    image += QByteArray(2048 * 32 - 6 * 32, '\xFF');
    // record(98) has no event name but carries kHead's second, 12.
    image += written(1) + written(2) + written(3) + record(98, {}, 32);
    ASSERT_EQ(image.size(), kLogBytes);

    QString error;
    // At firmware 256 the image is cut into 32-byte records.
    const auto records = cutRecords(hexOf(image), 256, &error);
    ASSERT_TRUE(records) << error.toStdString();
    ASSERT_EQ(records->size(), 2048);
    EXPECT_EQ(records->first(), written(10));
    EXPECT_EQ(records->last(), record(98, {}, 32));
    // Newest first: 11 and 10, then from the end backwards 12, 03, 02 and 01. The erased run gives
    // no rows.
    EXPECT_EQ(secondsOf(decodeLog(*records)), (QStringList{"11", "10", "12", "03", "02", "01"}));

    // Lowercase hex is accepted too. At firmware 255 the same image becomes 4096 records of 16
    // bytes.
    const auto small = cutRecords(hexOf(image).toLower(), 255, &error);
    ASSERT_TRUE(small) << error.toStdString();
    ASSERT_EQ(small->size(), 4096);
    // Record 1 is the second half of the first 32-byte record.
    EXPECT_EQ(small->at(1), written(10).mid(16));
}

TEST(DiagnosticsLog, RefusesAReadThatIsNotTheWholeLogInHex) {
    // 2 * kLogBytes hex digits, 131072 by the error texts below, the only length accepted.
    const QString whole = QString(2 * kLogBytes, u'F');
    QString odd = whole;
    // Index 77 counts as character 78 in the error, which counts from 1.
    odd[77] = u'G';
    struct Case {
        const char* name;
        QString hex;
        QString error;
    } cases[] = {
        {"empty", QString(), "Diagnostics log: 0 hex digits read, 131072 expected"},
        {"a record short", whole.left(whole.size() - 64),
         "Diagnostics log: 131008 hex digits read, 131072 expected"},
        {"half a byte short", whole.left(whole.size() - 1),
         "Diagnostics log: 131071 hex digits read, 131072 expected"},
        {"a byte too many", whole + "00", "Diagnostics log: 131074 hex digits read, 131072 expected"},
        {"not hex", odd, "Diagnostics log: character 78 of the read is not a hex digit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        // At firmware 1024 each case fails on length or on a digit before any record is cut.
        EXPECT_FALSE(cutRecords(c.hex, 1024, &error));
        EXPECT_EQ(error, c.error);
    }
}

// ---- the saved file ----

QList<Row> sampleRows() {
    QByteArray odd = record(237);
    // February 30 at hour 25 is no real time. 0xFF gives cellular -56, and 0x80 with byte 7 = 0
    // gives Wi-Fi "-0".
    odd.replace(0, 9, bytesOf({0x18, 2, 30, 25, 0, 0, 0xFF, 0x00, 0x80}));
    // Five records with no erased one, so decodeLog lists them from the last to the first.
    return decodeLog({debugRecord(20, 1), odd, debugRecord(0, 0, 16), record(98), record(226, {0x80})});
}

TEST(DiagnosticsLog, SavesTheHeaderAndOneLineEachWithCrLf) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("log.xls");
    QString error;
    // The newest record comes first, so the record 236 line, whose data 6 reads "Connecting",
    // precedes "Hard reset.".
    ASSERT_TRUE(saveLog(path, decodeLog({record(241), record(236, {6})}), &error)) << error.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A header line, then one tab-separated line per row, each ending in CR LF.
    EXPECT_EQ(file.readAll(),
              QByteArray("Date/Time\trssi cellular\trssi Wi-Fi\tOnline Type\tChargeBox\tError\r\n"
                         "2024-03-05T10:11:12Z\t96\t0\tNone.\t2\tWi-Fi connection changed.Connecting\r\n"
                         "2024-03-05T10:11:12Z\t96\t0\tNone.\t2\tHard reset.\r\n"));
}

TEST(DiagnosticsLog, AnEmptyLogSavesOnlyTheHeader) {
    // Erased records give no rows, so only the header line is left.
    EXPECT_EQ(exportLines(decodeLog({erased(), erased()})), QStringList{kHeader});
}

TEST(DiagnosticsLog, ASavedFileReadsBackIntoTheSameRows) {
    const QList<Row> rows = sampleRows();
    ASSERT_EQ(rows.size(), 5);
    // Reversed, the odd record from sampleRows sits at index 3.
    EXPECT_FALSE(rows.at(3).time.isValid());
    EXPECT_EQ(rows.at(3).wifi, 0);  // "-0"
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("log.xls");
    QString error;
    ASSERT_TRUE(saveLog(path, rows, &error)) << error.toStdString();
    const auto back = loadLog(path, &error);
    ASSERT_TRUE(back) << error.toStdString();
    ASSERT_EQ(back->size(), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back->at(i).line(), rows.at(i).line());
        // The rows must be equal as values, not only as text, so the optional columns and the time
        // survive the round trip.
        EXPECT_EQ(back->at(i), rows.at(i));
    }
}

TEST(DiagnosticsLog, ReadsFilesWithLfAndTrailingEmptyLines) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("log.xls");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // LF line ends and trailing empty lines, which the reader drops.
    file.write(
        "Date/Time\trssi cellular\trssi Wi-Fi\tOnline Type\tChargeBox\tError\n"
        "2024-03-05T10:11:12Z\t96\t-50\tWi-Fi.\t2\tHard reset.\n\n\n");
    file.close();
    QString error;
    const auto rows = loadLog(path, &error);
    ASSERT_TRUE(rows) << error.toStdString();
    ASSERT_EQ(rows->size(), 1);
    // 50 in byte 7 with 0xA2 in byte 8 decodes to Wi-Fi -50, Wi-Fi. and ChargeBox 2, the columns
    // of the line above.
    EXPECT_EQ(rows->at(0), decodeRecord(bytesOf({0x18, 3, 5, 10, 11, 12, 31, 50, 0xA2, 241})));
}

TEST(DiagnosticsLog, RefusesLinesTheExportCannotHaveWritten) {
    const QString good = QStringLiteral("2024-03-05T10:11:12Z\t96\t-50\tWi-Fi.\t2\tHard reset.");
    struct Case {
        // Line numbers count from 1 and include the header. An empty line between rows is refused,
        // unlike a trailing one.
        const char* name;
        QStringList lines;
        QString error;
    } cases[] = {
        {"no header", {good}, "Not a diagnostics file: the first line is not the diagnostics header"},
        {"empty file", {}, "Not a diagnostics file: the first line is not the diagnostics header"},
        {"too few columns",
         {kHeader, good, "2024-03-05T10:11:12Z\t96\t0\tNone.\t2"},
         "Diagnostics file, line 3: 5 columns, at least 6 expected"},
        {"empty line between",
         {kHeader, "", good},
         "Diagnostics file, line 2: 1 columns, at least 6 expected"},
        {"date digits",
         {kHeader, "2024-3-05T10:11:12Z\t96\t0\tNone.\t2\t"},
         "Diagnostics file, line 2: Date/Time \"2024-3-05T10:11:12Z\" is not a value the log holds"},
        {"year before 2000",
         {kHeader, "1999-03-05T10:11:12Z\t96\t0\tNone.\t2\t"},
         "Diagnostics file, line 2: Date/Time \"1999-03-05T10:11:12Z\" is not a value the log holds"},
        {"erased year",
         {kHeader, "2255-03-05T10:11:12Z\t96\t0\tNone.\t2\t"},
         "Diagnostics file, line 2: Date/Time \"2255-03-05T10:11:12Z\" is not a value the log holds"},
        {"field beyond a byte",
         {kHeader, "2024-256-05T10:11:12Z\t96\t0\tNone.\t2\t"},
         "Diagnostics file, line 2: Date/Time \"2024-256-05T10:11:12Z\" is not a value the log holds"},
        {"padded field",
         {kHeader, "2024-012-05T10:11:12Z\t96\t0\tNone.\t2\t"},
         "Diagnostics file, line 2: Date/Time \"2024-012-05T10:11:12Z\" is not a value the log holds"},
        {"cellular text",
         {kHeader, "2024-03-05T10:11:12Z\tx\t0\tNone.\t2\t"},
         "Diagnostics file, line 2: rssi cellular \"x\" is not a value the log holds"},
        {"cellular above 297",
         {kHeader, "2024-03-05T10:11:12Z\t298\t0\tNone.\t2\t"},
         "Diagnostics file, line 2: rssi cellular \"298\" is not a value the log holds"},
        {"cellular below -56",
         {kHeader, "2024-03-05T10:11:12Z\t-57\t0\tNone.\t2\t"},
         "Diagnostics file, line 2: rssi cellular \"-57\" is not a value the log holds"},
        {"cellular leading zero",
         {kHeader, "2024-03-05T10:11:12Z\t096\t0\tNone.\t2\t"},
         "Diagnostics file, line 2: rssi cellular \"096\" is not a value the log holds"},
        {"Wi-Fi without sign",
         {kHeader, "2024-03-05T10:11:12Z\t96\t50\tNone.\t2\t"},
         "Diagnostics file, line 2: rssi Wi-Fi \"50\" is not a value the log holds"},
        {"Wi-Fi beyond a byte",
         {kHeader, "2024-03-05T10:11:12Z\t96\t-256\tNone.\t2\t"},
         "Diagnostics file, line 2: rssi Wi-Fi \"-256\" is not a value the log holds"},
        {"online type",
         {kHeader, "2024-03-05T10:11:12Z\t96\t0\tNone\t2\t"},
         "Diagnostics file, line 2: Online Type \"None\" is not a value the log holds"},
        {"ChargeBox 32",
         {kHeader, "2024-03-05T10:11:12Z\t96\t0\tNone.\t32\t"},
         "Diagnostics file, line 2: ChargeBox \"32\" is not a value the log holds"},
        {"ChargeBox negative",
         {kHeader, "2024-03-05T10:11:12Z\t96\t0\tNone.\t-1\t"},
         "Diagnostics file, line 2: ChargeBox \"-1\" is not a value the log holds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        // Every bad line makes the whole parse fail and names the first problem it finds.
        EXPECT_FALSE(parseLines(c.lines, &error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(DiagnosticsLog, ReadsTheBoundsOfEachColumn) {
    // The widest values each column accepts, the narrowest, and a line of empty fields.
    const auto rows =
        parseLines({kHeader, "2254-255-255T255:255:255Z\t297\t-255\tWi-Fi & Cellular.\t31\tx\ty",
                    "2000-00-00T00:00:00Z\t-56\t-0\tNone.\t0\t", "\t\t\t\t\t"},
                   nullptr);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 3);
    EXPECT_EQ(rows->at(0).cellular, 297);
    EXPECT_EQ(rows->at(0).wifi, -255);
    EXPECT_EQ(rows->at(0).box, 31);
    // The event takes the rest of the line, tabs included.
    EXPECT_EQ(rows->at(0).event, "x\ty");
    EXPECT_EQ(rows->at(1).cellular, -56);
    // "-0" reads back as Wi-Fi 0.
    EXPECT_EQ(rows->at(1).wifi, 0);
    EXPECT_EQ(rows->at(1).box, 0);
    EXPECT_FALSE(rows->at(1).time.isValid());
    // Empty fields read as no value, not as zero.
    EXPECT_EQ(rows->at(2).cellular, std::nullopt);
    EXPECT_EQ(rows->at(2).wifi, std::nullopt);
    EXPECT_EQ(rows->at(2).box, std::nullopt);
}

TEST(DiagnosticsLog, StatusNamesFollowTheStatusWords) {
    // 98 names cover status words 0 to 97.
    EXPECT_EQ(kStatusNames.size(), 98u);
    EXPECT_EQ(nameOf(kStatusNames, 12), "Hard");
    // An index outside a table gives an empty name instead of failing.
    EXPECT_EQ(nameOf(kStatusNames, 98), "");
    EXPECT_EQ(nameOf(kStatusNames, -1), "");
    EXPECT_EQ(nameOf(kConfigurationKeys, 94), "kvr_WebSocketPongTimeOut");
    EXPECT_EQ(nameOf(kConfigurationKeys, 101), "Wi-Fi cleared");
    EXPECT_EQ(nameOf(kConnectorErrors, 43), "RF interface not supported by hardware.");
    EXPECT_EQ(nameOf(kTripTimes, 0), "No trip");
    EXPECT_EQ(nameOf(kLedColours, 7), "White");
}

}  // namespace
}  // namespace sd::diagnostics
