// The whitelist codecs: entries and header as literal bytes in both firmware orders, the cell rules at their
// bounds, the position walk over the slots, Program's row order, the grid's sort and the CSV form.
#include "station/WhitelistRecords.h"

#include <gtest/gtest.h>

namespace sd {
namespace {

using namespace whitelist;

// Joins the hex parts and decodes them, so an entry can be written field by field.
QByteArray bytes(std::initializer_list<const char*> hexParts) {
    QByteArray hex;
    for (const char* p : hexParts)
        hex += p;
    return QByteArray::fromHex(hex);
}

// Builds a UTC time, so decoded expiries compare without any local time zone.
QDateTime at(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// Card id (length, 21 characters), expiry, group id (length, 21 characters), the two numbers, the filler.
const char* const kFiller = "FFFFFFFFFFFFFFFF";
// Its length byte 08 is followed by 21 NUL-padded character bytes, 22 bytes in all. Adding 6
// expiry bytes, 22 group bytes, 6 number bytes and the 8 filler bytes gives 64, the slot size the
// decode test asserts as kEntryBytes.
const char* const kCard8 = "08303441314232433300000000000000000000000000";  // "04A1B2C3"

struct EntryCase {
    const char* name;
    unsigned sw;
    QByteArray bytes;
    Entry entry;       // as decoded
    bool encodesBack;  // encodeEntry(entry) gives the same bytes
};

// The numbers are little-endian: pause 300 is "2C01", current 160 tenths of an ampere (16.0 A) is
// "A0000000", and FFFFFFFF is kNoLimitation. Below 256 the current comes first; from 256 the pause
// comes first. A group length of 255 or 0 decodes as the card id, and month 0 decodes as
// 2099-12-31 23:59:59, so those two cases do not encode back to the same bytes.
std::vector<EntryCase> entryCases() {
    return {
        {"current before pause below 256, 16.0 A is 160",
         255,
         bytes({kCard8, "1A030F0C1E2D", "05535441464600000000000000000000000000000000", "A00000002C01",
                kFiller}),
         {QStringLiteral("04A1B2C3"), at(2026, 3, 15, 12, 30, 45), QStringLiteral("STAFF"), 300, 160},
         true},
        {"pause before current from 256, no limitation, empty group (255), month 0",
         256,
         bytes({kCard8, "1A000F0C1E2D", "FF000000000000000000000000000000000000000000", "5802FFFFFFFF",
                kFiller}),
         {QStringLiteral("04A1B2C3"), at(2099, 12, 31, 23, 59, 59), QStringLiteral("04A1B2C3"), 600,
          kNoLimitation},
         false},
        {"21-character card id, group length 0",
         1024,
         bytes({"154142434445464748494A4B4C4D4E4F505152535455", "630C1F173B3B",
                "00000000000000000000000000000000000000000000", "000045010000", kFiller}),
         {QStringLiteral("ABCDEFGHIJKLMNOPQRSTU"), at(2099, 12, 31, 23, 59, 59),
          QStringLiteral("ABCDEFGHIJKLMNOPQRSTU"), 0, 325},
         false},
    };
}

// Every literal must be exactly one slot long before it is decoded; only the cases marked
// encodesBack are checked byte for byte in reverse.
TEST(WhitelistEntry, DecodesLiteralEntriesInBothOrders) {
    for (const EntryCase& c : entryCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.bytes.size(), kEntryBytes);
        const auto e = decodeEntry(c.bytes, c.sw);
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(*e, c.entry);
        if (c.encodesBack) {
            EXPECT_EQ(encodeEntry(*e, c.sw).toHex().toUpper(), c.bytes.toHex().toUpper());
        }
    }
}

// An empty group is written as length 255 with zero bytes after it, and no limitation as FFFFFFFF;
// below 256 that current precedes the pause.
TEST(WhitelistEntry, EncodesAnEmptyGroupAsEmptyAndTheTwoNumbersByFirmware) {
    const Entry e{QStringLiteral("04A1B2C3"), at(2026, 3, 15, 12, 30, 45), QString(), 300, kNoLimitation};
    const QByteArray below = encodeEntry(e, 255);
    EXPECT_EQ(below.toHex().toUpper(),
              bytes({kCard8, "1A030F0C1E2D", "FF000000000000000000000000000000000000000000", "FFFFFFFF2C01",
                     kFiller})
                  .toHex()
                  .toUpper());
    // Byte 50 is where the numbers start (22 + 6 + 22); from 256 the pause 2C01 comes first.
    EXPECT_EQ(encodeEntry(e, 256).mid(50, 6).toHex().toUpper(), QByteArray("2C01FFFFFFFF"));
    // Read back, the empty group shows the card id; no limitation stays no limitation.
    const auto back = decodeEntry(below, 255);
    ASSERT_TRUE(back.has_value());
    // Decoding gives an empty group back as the card id, so the Entry does not round-trip equal.
    EXPECT_EQ(back->groupId, e.cardId);
    EXPECT_EQ(currentText(back->current), QStringLiteral("no limitation"));
    const Entry sixteen{e.cardId, e.expiry, e.groupId, 0, 160};
    // From 1024 the current takes bytes 52 to 55, after the two pause bytes: 160 as little-endian
    // A0000000.
    EXPECT_EQ(encodeEntry(sixteen, 1024).mid(52, 4).toHex(), QByteArray("a0000000"));
}

TEST(WhitelistEntry, ACardLengthBeyondTheFieldIsReadWholeAndRefusedByTheGrid) {
    // A 21-character card fills its field, so forcing the length byte to 22 makes decodeEntry read
    // one byte past it. The decoder keeps all 22 characters, and it is checkCell that rejects the
    // id.
    QByteArray slot = encodeEntry({QString(21, QLatin1Char('A')), at(2030, 1, 1, 0, 0, 0), {}, 0, 0}, 300);
    slot[0] = 22;  // takes the expiry's year byte (30, a record separator) as its 22nd character
    const auto e = decodeEntry(slot, 300);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->cardId.size(), 22);
    EXPECT_FALSE(checkCell(CardColumn, e->cardId).isEmpty());
}

TEST(WhitelistEntry, ALengthByteOf0Or255IsAnEmptySlot) {
    // A length byte of 0 or 255 marks an empty slot, and so does a slot of all FF bytes.
    for (char length : {'\x00', '\xFF'}) {
        QByteArray slot = encodeEntry({QStringLiteral("X"), at(2030, 1, 1, 0, 0, 0), {}, 0, 0}, 300);
        slot[0] = length;
        EXPECT_FALSE(decodeEntry(slot, 300).has_value()) << int(quint8(length));
    }
    EXPECT_FALSE(decodeEntry(QByteArray(kEntryBytes, '\xFF'), 300).has_value());
}

TEST(WhitelistHeader, SixBytesVersionThenPositionLittleEndian) {
    // Both fields are little-endian: version 0x01020304 as 04030201, and position 0x0A0B as 0B0A.
    // The decoded input here is eight bytes long; the version comes from the first four bytes and
    // the position 7 from the next two.
    EXPECT_EQ(encodeHeader({0x01020304, 0x0A0B}).toHex(), QByteArray("040302010b0a"));
    const Header h = decodeHeader(QByteArray::fromHex("FFFFFFFF0700FFFF"));
    EXPECT_EQ(h.version, 0xFFFFFFFFu);
    EXPECT_EQ(h.position, 7);
}

// There are three firmware ranges: below 256, 256 to 1023, and 1024 up. The read size is the
// capacity times the 64-byte entry: 100 × 64 = 6400 and 250 × 64 = 16000.
TEST(WhitelistLayout, AddressesAndLimitsByFirmwareRange) {
    const struct {
        unsigned sw;
        qint64 header, area, read, erase;
        int capacity;
    } cases[] = {
        {255, 0x1FF8, 0x2000, 6400, 16000, 100},
        {256, 0x8FF8, 0x4800, 16000, 18368, 250},
        {1023, 0x8FF8, 0x4800, 16000, 18368, 250},
        {1024, 0x13FF8, 0x10000, 16000, 16320, 250},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sw);
        const Layout& l = layoutFor(c.sw);
        EXPECT_EQ(l.header, c.header);
        EXPECT_EQ(l.area, c.area);
        EXPECT_EQ(l.readBytes, c.read);
        EXPECT_EQ(l.eraseBytes, c.erase);
        EXPECT_EQ(l.capacity, c.capacity);
    }
}

// checkCount returns empty text when the count fits the capacity of the version's layout, and
// otherwise a message naming the limit as "at most N". The cases sit on each bound: 100/101 below
// 256 and 250/251 from 256.
TEST(WhitelistLayout, MoreEntriesThanTheStationHoldsAreRefusedNamingTheLimit) {
    const struct {
        int count;
        unsigned sw;
        bool fits;
    } cases[] = {{100, 255, true}, {101, 255, false}, {101, 256, true},
                 {250, 256, true}, {251, 256, false}, {251, 1024, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " at " << c.sw);
        const QString message = checkCount(c.count, c.sw);
        EXPECT_EQ(message.isEmpty(), c.fits);
        if (!c.fits) {
            EXPECT_TRUE(message.contains(QStringLiteral("at most %1").arg(layoutFor(c.sw).capacity)))
                << message.toStdString();
        }
    }
}

// The bounds follow the byte fields. Card and group ids hold up to 21 one-byte characters, so é
// passes while € and a tab do not. Expiry years run from 2000 to 2255, pause is an integer from 0
// to 65535, and current takes at most one decimal after a dot. FFFFFFFF tenths is 429496729.5 A,
// so the largest current allowed is 429496729.4, and an empty cell and "no limitation" both mean
// no limit.
TEST(WhitelistCells, RulesAtTheirBounds) {
    const QString id21(21, QLatin1Char('A'));
    const struct {
        int column;
        QString text;
        bool valid;
    } cases[] = {
        {CardColumn, id21, true},
        {CardColumn, id21 + QLatin1Char('A'), false},
        {CardColumn, QString(), false},
        {CardColumn, QStringLiteral("caf\u00E9"), true},
        {CardColumn, QStringLiteral("card\u20AC"), false},  // no one-byte character
        {CardColumn, QStringLiteral("ab\tc"), false},
        {GroupColumn, QString(), true},
        {GroupColumn, id21, true},
        {GroupColumn, id21 + QLatin1Char('A'), false},
        {ExpiryColumn, QStringLiteral("2000-01-01 00:00:00"), true},
        {ExpiryColumn, QStringLiteral("2255-12-31 23:59:59"), true},
        {ExpiryColumn, QStringLiteral("1999-12-31 23:59:59"), false},
        {ExpiryColumn, QStringLiteral("2256-01-01 00:00:00"), false},
        {ExpiryColumn, QStringLiteral("2026-02-30 12:00:00"), false},
        {ExpiryColumn, QStringLiteral("2026-02-03"), false},
        {PauseColumn, QStringLiteral("0"), true},
        {PauseColumn, QStringLiteral("65535"), true},
        {PauseColumn, QStringLiteral("65536"), false},
        {PauseColumn, QStringLiteral("-1"), false},
        {PauseColumn, QStringLiteral("1.5"), false},
        {CurrentColumn, QStringLiteral("16"), true},
        {CurrentColumn, QStringLiteral("16.5"), true},
        {CurrentColumn, QStringLiteral("16.05"), false},
        {CurrentColumn, QStringLiteral("16,5"), false},
        {CurrentColumn, QStringLiteral("no limitation"), true},
        {CurrentColumn, QString(), true},
        {CurrentColumn, QStringLiteral("429496729.4"), true},
        {CurrentColumn, QStringLiteral("429496729.5"), false},  // that is the no-limitation mark
        {CurrentColumn, QStringLiteral("-6"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << columnTitle(c.column).toStdString() << " \"" << c.text.toStdString() << "\"");
        const QString why = checkCell(c.column, c.text);
        EXPECT_EQ(why.isEmpty(), c.valid) << why.toStdString();
        if (!c.valid) {
            // A refused cell's reason names its column by the first two words of the column title.
            EXPECT_TRUE(why.contains(columnTitle(c.column).section(QLatin1Char(' '), 0, 1)))
                << why.toStdString();
        }
    }
    // canonicalCell gives a current one decimal place, turns an empty current into "no limitation"
    // and drops a pause's leading zeros.
    EXPECT_EQ(canonicalCell(CurrentColumn, QStringLiteral("16")), QStringLiteral("16.0"));
    EXPECT_EQ(canonicalCell(CurrentColumn, QString()), QStringLiteral("no limitation"));
    EXPECT_EQ(canonicalCell(PauseColumn, QStringLiteral("0300")), QStringLiteral("300"));
}

TEST(WhitelistArea, TheWalkFollowsThePositionToTheFirstGap) {
    const Entry card{QStringLiteral("C"), at(2030, 1, 1, 0, 0, 0), {}, 0, 0};
    // Builds a 16-slot area of FF bytes in which the listed slots each hold one entry.
    auto area = [&](std::initializer_list<int> occupied) {
        QByteArray a(16 * kEntryBytes, '\xFF');
        for (int k : occupied)
            a.replace(k * kEntryBytes, kEntryBytes, encodeEntry(card, 300));
        return a;
    };
    const struct {
        const char* name;
        QByteArray area;
        int header;
        int entries;
        int last;
    } cases[] = {
        {"slots 0-9, position 4", area({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), 4, 10, 10},
        {"slot 5 empty", area({0, 1, 2, 3, 4, 6, 7, 8, 9}), 4, 9, 5},
        {"position 0", area({0, 1, 2}), 0, 3, 3},
        {"position past every slot", area({0, 1}), 40, 2, 40},
        {"first slot empty, position 0", area({1, 2}), 0, 2, 0},
    };
    // Every occupied slot counts as an entry, wherever it lies. last is the first empty slot met
    // walking forward from the header position: from 4 with slot 5 empty it is 5, and with slots 0
    // to 9 filled it is 10. A position past all 16 slots, such as 40, is returned unchanged.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AreaContents read = decodeArea(c.area, 300, c.header);
        EXPECT_EQ(static_cast<int>(read.entries.size()), c.entries);
        EXPECT_EQ(read.last, c.last);
    }
}

// programOrder starts after the last written row and wraps around: with 3 rows the start is last
// mod 3 plus one, so last 12 gives 1, 2, 3. The header position is (last + count − 1) mod count,
// the slot of the final row written; for example, 3 rows after last 1 give (1 + 2) mod 3 = 0.
TEST(WhitelistProgram, RowsFromThePositionRoundAndTheHeaderPositionAfterThem) {
    const struct {
        int count, last;
        std::vector<int> rows;
        quint16 position;
    } cases[] = {
        {3, 0, {1, 2, 3}, 2},  {3, 1, {2, 3, 1}, 0}, {3, 2, {3, 1, 2}, 1},
        {3, 12, {1, 2, 3}, 2}, {1, 0, {1}, 0},       {0, 5, {}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " rows, last " << c.last);
        const ProgramOrder o = programOrder(c.count, c.last);
        EXPECT_EQ(o.rows, c.rows);
        // With no rows, the position is not checked.
        if (c.count > 0) {
            EXPECT_EQ(o.position, c.position);
        }
    }
}

std::vector<QStringList> rows(std::initializer_list<QStringList> list) {
    return std::vector<QStringList>(list);
}

// Collects each row's first cell, the row number, to show the order.
QStringList numbers(const std::vector<QStringList>& r) {
    QStringList out;
    for (const QStringList& row : r)
        out << row.value(0);
    return out;
}

TEST(WhitelistSort, StableAscendingByTheColumnsKey) {
    // These are rows as the grid holds them; column 0 is the row number.
    const std::vector<QStringList> grid = rows({
        {"1", "b-card", "2027-01-01 00:00:00", "STAFF", "300", "no limitation"},
        {"2", "A-card", "2026-06-01 00:00:00", "fleet", "0", "16.0"},
        {"3", "c-card", "not a date", "Staff", "1200", "6.5"},
        {"4", "0-card", "2026-06-01 00:00:00", "FLEET", "45", "32.0"},
    });
    const struct {
        int column;
        QStringList order;
    } cases[] = {
        {1, {"4", "2", "1", "3"}},  // without regard to case
        {2, {"3", "2", "4", "1"}},  // not a date sorts as 0
        {3, {"2", "4", "1", "3"}},  {4, {"2", "4", "1", "3"}},
        {5, {"3", "2", "4", "1"}},  // no limitation last
        {0, {"1", "2", "3", "4"}},  {6, {"1", "2", "3", "4"}},
        {-1, {"1", "2", "3", "4"}},
    };
    // Each column sorts by its own key. Card and group ids sort as text without regard to case,
    // and expiry as a date with an unreadable one counted as 0. Pause sorts as a number, so 45
    // comes before 300 and 1200, and current as a number with no limitation last. Columns 0, 6 and
    // −1 leave the rows as they are, and equal keys keep their order, as rows 2 and 4 do on the
    // expiry.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        std::vector<QStringList> r = grid;
        sortRows(r, c.column);
        EXPECT_EQ(numbers(r), c.order);
    }
    // Card id, then group id: groups in order (fleet and FLEET are one), each group's cards in card id order.
    std::vector<QStringList> r = grid;
    // Because the sort is stable, sorting by card id and then by group leaves each group's cards
    // in card id order: fleet gives 4, 2 and STAFF gives 1, 3.
    sortRows(r, 1);
    sortRows(r, 3);
    EXPECT_EQ(numbers(r), (QStringList{"4", "2", "1", "3"}));
}

TEST(WhitelistCsv, RoundTripsEntriesWithQuotesCommasAndNoLimitation) {
    const std::vector<Entry> list{
        {QStringLiteral("04A1,B2\"C3"), at(2026, 3, 15, 12, 30, 45), QStringLiteral("STAFF"), 300, 160},
        {QStringLiteral("caf\u00E9"), at(2099, 12, 31, 23, 59, 59), QString(), 0, kNoLimitation},
    };
    // A field holding a comma or quote is quoted, with the quote doubled, and a current of 160 is
    // written 16.0. No limitation and an empty group become empty fields, and é is written as its
    // UTF-8 bytes.
    QByteArray csv = toCsv(list);
    EXPECT_EQ(csv, QByteArray("card_id,expiry,group_id,pause_s,max_current_a\r\n"
                              "\"04A1,B2\"\"C3\",2026-03-15 12:30:45,STAFF,300,16.0\r\n"
                              "caf\xC3\xA9,2099-12-31 23:59:59,,0,\r\n"));
    QString error;
    const auto back = fromCsv(csv, &error);
    ASSERT_TRUE(back.has_value()) << error.toStdString();
    // The empty current field reads back as kNoLimitation, and the empty group stays empty.
    EXPECT_EQ(*back, list);
    // LF line ends, a byte-order mark and a trailing empty line are read too.
    const auto lf = fromCsv("\xEF\xBB\xBF" + csv.replace("\r\n", "\n") + "\n", &error);
    ASSERT_TRUE(lf.has_value()) << error.toStdString();
    EXPECT_EQ(*lf, list);
}

TEST(WhitelistCsv, TheFirstBadValueIsNamedByLineAndColumn) {
    const QByteArray header = "card_id,expiry,group_id,pause_s,max_current_a\n";
    const QByteArray good = "04A1,2026-03-15 12:30:45,STAFF,300,16\n";
    const struct {
        QByteArray csv;
        const char* error;
    } cases[] = {
        {"card,expiry\n" + good, "line 1: the first line must be"},
        {header + good + "04A2,2026-13-01 00:00:00,STAFF,300,16\n", "line 3: column 2 (expiry): Expire Date"},
        {header + good + good + "0123456789ABCDEF012345,2026-03-15 12:30:45,,0,\n",
         "line 4: column 1 (card_id): Card Id \"0123456789ABCDEF012345\" has 22 characters"},
        {header + "04A1,2026-03-15 12:30:45,STAFF,65536,16\n", "line 2: column 4 (pause_s)"},
        {header + "04A1,2026-03-15 12:30:45,STAFF,300,16.25\n", "line 2: column 5 (max_current_a)"},
        {header + "04A1,2026-03-15 12:30:45,STAFF,300\n", "line 2: 4 fields where there must be 5"},
        {header + "\"04A1,2026-03-15 12:30:45,STAFF,300,16\n", "line 2: a quoted field"},
        {header + ",2026-03-15 12:30:45,STAFF,300,16\n", "line 2: column 1 (card_id): Card Id is empty"},
        {header + "\xFF\xFE,2026-03-15 12:30:45,STAFF,300,16\n", "line 1: the file is not UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        QString error;
        EXPECT_FALSE(fromCsv(c.csv, &error).has_value());
        EXPECT_TRUE(error.startsWith(QString::fromLatin1(c.error))) << error.toStdString();
    }
}

}  // namespace
}  // namespace sd
