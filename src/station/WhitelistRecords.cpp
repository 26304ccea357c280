/*
 * Converts whitelist entries between the station's 64-byte EEPROM form, the grid's cell texts and
 * CSV. decodeArea runs decodeEntry over each slot of a read area, and encodeEntry and encodeHeader
 * give the bytes to write, in the row order from programOrder. The firmware version passed in
 * picks where pause and current lie, switching at kPauseFirstFromVersion. Cell edits are checked
 * by checkCell and tidied by canonicalCell, and entryOf builds an Entry from a row. fromCsv passes
 * each line through entryOf, so a CSV value meets the same rules as a cell.
 */
#include "station/WhitelistRecords.h"

#include "link/VersionTable.h"
#include "platform/Csv.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace sd::whitelist {

namespace {

// Entry layout: byte offsets.
constexpr int kCardLengthAt = 0;
// With kIdField 21, card characters fill bytes 1 to 21 and group characters 29 to 49. The six
// expiry bytes 22 to 27 are year − 2000, month, day, hour, minute and second.
constexpr int kCardAt = 1;
constexpr int kExpiryAt = 22;
constexpr int kGroupLengthAt = 28;
constexpr int kGroupAt = 29;
constexpr int kNumbersAt = 50;
constexpr int kFillerAt = 56;
constexpr quint8 kEmptyLength = 255;
constexpr int kYearBase = 2000;
// The year is one byte added to kYearBase, so only 2000 to 2255 can be stored.
constexpr int kLastYear = kYearBase + 255;
// A cell that is no number sorts as this, so "no limitation" comes last.
constexpr double kNotANumberKey = 4294967295.0;

// Reads width bytes from at, the lowest first: bytes 0x34 0x12 give 0x1234.
quint32 littleEndian(const QByteArray& bytes, int at, int width) {
    quint32 v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = v << 8 | static_cast<quint8>(bytes.at(at + i));
    return v;
}

// Writes the low width bytes of value, the lowest first; higher bits are dropped.
void putLittleEndian(QByteArray& bytes, int at, quint32 value, int width) {
    for (int i = 0; i < width; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

// A length-counted id: nothing when the length byte marks it empty. A length beyond the field takes the
// bytes after it as they are (up to the entry's end), so the grid shows the id as too long instead of quietly
// holding a shorter one.
std::optional<QString> countedId(const QByteArray& bytes, int lengthAt, int at) {
    const auto n = static_cast<quint8>(bytes.at(lengthAt));
    if (n == 0 || n == kEmptyLength)
        return std::nullopt;
    return QString::fromLatin1(bytes.mid(at, n));
}

// Writes 255 as the length of an empty id, which decodeEntry reads as absent, so an empty group id
// comes back as the card id. Longer ids are cut to 21 bytes.
void putId(QByteArray& bytes, int lengthAt, int at, const QString& id) {
    const QByteArray chars = id.toLatin1().left(kIdField);
    bytes[lengthAt] = static_cast<char>(chars.isEmpty() ? kEmptyLength : chars.size());
    std::copy(chars.begin(), chars.end(), bytes.begin() + at);
}

bool storableChar(QChar c) {
    // One byte each in the station's field, and no control characters.
    const char16_t u = c.unicode();
    // Printable ASCII, then Latin-1 from U+00A0; C0 and C1 controls, DEL and anything above U+00FF
    // fail.
    return (u >= 0x20 && u < 0x7F) || (u >= 0xA0 && u <= 0xFF);
}

// Checks emptiness, then length, then characters, and reports only the first problem; a tab shows
// as U+0009.
QString checkId(const QString& title, const QString& text, bool required) {
    if (text.isEmpty())
        return required ? QStringLiteral("%1 is empty.").arg(title) : QString();
    if (text.size() > kIdField) {
        return QStringLiteral("%1 \"%2\" has %3 characters; the station holds at most %4.")
            .arg(title, text)
            .arg(text.size())
            .arg(kIdField);
    }
    const auto bad = std::find_if_not(text.begin(), text.end(), storableChar);
    if (bad != text.end()) {
        return QStringLiteral("%1 \"%2\" holds the character U+%3, which the station cannot store.")
            .arg(title, text)
            .arg(QString::number(bad->unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0')));
    }
    return {};
}

// The trimmed text gets a UTC spec with the same date and time, without conversion; 1999 and 2256
// fail the year range.
std::optional<QDateTime> parseExpiry(const QString& text) {
    const QDateTime t = QDateTime::fromString(text.trimmed(), kDateTimeFormat);
    if (!t.isValid() || t.date().year() < kYearBase || t.date().year() > kLastYear)
        return std::nullopt;
    return QDateTime(t.date(), t.time(), Qt::UTC);
}

std::optional<quint16> parsePause(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    const QString t = text.trimmed();
    // At most five digits keeps toUInt within range; 65536 to 99999 still fail the bound. A sign,
    // a decimal point or an empty text fail the pattern.
    if (!digits.match(t).hasMatch() || t.toUInt() > std::numeric_limits<quint16>::max())
        return std::nullopt;
    return static_cast<quint16>(t.toUInt());
}

std::optional<quint32> parseCurrent(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty() || t.compare(kNoLimitationText, Qt::CaseInsensitive) == 0)
        return kNoLimitation;
    static const QRegularExpression amperes(QStringLiteral("^([0-9]{1,9})(?:\\.([0-9]))?$"));
    const auto m = amperes.match(t);
    if (!m.hasMatch())
        return std::nullopt;
    // Counted in tenths: "16" gives 160 and "16.5" gives 165. Nine digits and a decimal reach
    // 9999999999, beyond quint32, hence qint64; 429496729.4 gives 4294967294, the largest
    // accepted.
    const qint64 tenths =
        m.captured(1).toLongLong() * 10 + (m.captured(2).isEmpty() ? 0 : m.captured(2).toInt());
    // The largest value is the mark of "no limitation".
    if (tenths >= kNoLimitation)
        return std::nullopt;
    return static_cast<quint32>(tenths);
}

double numberKey(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? v : kNotANumberKey;
}

double dateKey(const QString& text) {
    const QDateTime t = QDateTime::fromString(text.trimmed(), kDateTimeFormat);
    // Text that is no date sorts as 0, ahead of every valid date.
    return t.isValid() ? static_cast<double>(QDateTime(t.date(), t.time(), Qt::UTC).toSecsSinceEpoch()) : 0;
}

}  // namespace

const Layout& layoutFor(unsigned swVersion) {
    return rowForVersion(kLayouts, swVersion);
}

QDateTime invalidDateExpiry() {
    return QDateTime(QDate(2099, 12, 31), QTime(23, 59, 59), Qt::UTC);
}

std::optional<Entry> decodeEntry(const QByteArray& bytes, unsigned swVersion) {
    if (bytes.size() < kEntryBytes)
        return std::nullopt;
    const auto card = countedId(bytes, kCardLengthAt, kCardAt);
    if (!card)
        return std::nullopt;
    Entry e;
    e.cardId = *card;
    auto byte = [&bytes](int at) { return static_cast<int>(static_cast<quint8>(bytes.at(at))); };
    const QDate date(kYearBase + byte(kExpiryAt), byte(kExpiryAt + 1), byte(kExpiryAt + 2));
    const QTime time(byte(kExpiryAt + 3), byte(kExpiryAt + 4), byte(kExpiryAt + 5));
    // Bytes that form no date, such as a month of 0 or 255, give invalidDateExpiry instead of an
    // invalid QDateTime.
    e.expiry = date.isValid() && time.isValid() ? QDateTime(date, time, Qt::UTC) : invalidDateExpiry();
    e.groupId = countedId(bytes, kGroupLengthAt, kGroupAt).value_or(e.cardId);
    // From kPauseFirstFromVersion on, pause lies in bytes 50 to 51 and current in 52 to 55; before
    // it, current in 50 to 53 and pause in 54 to 55.
    if (swVersion >= kPauseFirstFromVersion) {
        e.pause = static_cast<quint16>(littleEndian(bytes, kNumbersAt, 2));
        e.current = littleEndian(bytes, kNumbersAt + 2, 4);
    } else {
        e.current = littleEndian(bytes, kNumbersAt, 4);
        e.pause = static_cast<quint16>(littleEndian(bytes, kNumbersAt + 4, 2));
    }
    return e;
}

QByteArray encodeEntry(const Entry& entry, unsigned swVersion) {
    QByteArray bytes(kEntryBytes, '\0');
    putId(bytes, kCardLengthAt, kCardAt, entry.cardId);
    const QDate d = entry.expiry.date();
    const QTime t = entry.expiry.time();
    // The year is stored as an offset: 2031 is written as 31.
    const int expiry[] = {d.year() - kYearBase, d.month(), d.day(), t.hour(), t.minute(), t.second()};
    for (int i = 0; i < 6; ++i)
        bytes[kExpiryAt + i] = static_cast<char>(expiry[i]);
    putId(bytes, kGroupLengthAt, kGroupAt, entry.groupId);
    if (swVersion >= kPauseFirstFromVersion) {
        putLittleEndian(bytes, kNumbersAt, entry.pause, 2);
        putLittleEndian(bytes, kNumbersAt + 2, entry.current, 4);
    } else {
        putLittleEndian(bytes, kNumbersAt, entry.current, 4);
        putLittleEndian(bytes, kNumbersAt + 4, entry.pause, 2);
    }
    // Bytes 56 to 63 are 0xFF; unwritten bytes before them stay zero.
    std::fill(bytes.begin() + kFillerAt, bytes.end(), static_cast<char>(0xFF));
    return bytes;
}

Header decodeHeader(const QByteArray& bytes) {
    // Fewer than six bytes give a zero version and position; bytes 6 and 7 of an eight-byte read
    // are ignored.
    if (bytes.size() < kHeaderWriteBytes)
        return {};
    return {littleEndian(bytes, 0, 4), static_cast<quint16>(littleEndian(bytes, 4, 2))};
}

QByteArray encodeHeader(const Header& header) {
    QByteArray bytes(kHeaderWriteBytes, '\0');
    putLittleEndian(bytes, 0, header.version, 4);
    putLittleEndian(bytes, 4, header.position, 2);
    return bytes;
}

AreaContents decodeArea(const QByteArray& area, unsigned swVersion, int headerPosition) {
    AreaContents out;
    // A header position that matches no slot, such as a negative one, comes back unchanged. A
    // match can chain: position 0 with slots 0 to 2 filled and slot 3 empty sets last to 1 at slot
    // 0, which then matches slot 1, and so on, ending at 3.
    out.last = headerPosition;
    // Only whole 64-byte slots are read; trailing bytes are ignored.
    const int slots = static_cast<int>(area.size() / kEntryBytes);
    for (int k = 0; k < slots; ++k) {
        if (auto e = decodeEntry(area.mid(k * kEntryBytes, kEntryBytes), swVersion))
            out.entries.push_back(*e);
        // Empty slots take part too: the position ends on the row of the last entry before a gap.
        if (out.last == k)
            out.last = static_cast<int>(out.entries.size());
    }
    return out;
}

ProgramOrder programOrder(int count, int last) {
    ProgramOrder order;
    // With count 5 and last 3 the rows are 4, 5, 1, 2, 3 and p ends at 4, so position is 2, the
    // 0-based index of row 3, the last written. A last of 0, or of count or more, starts at row 1.
    int p = last + 1;
    for (int n = 0; n < count; ++n) {
        if (p > count)
            p = 1;
        order.rows.push_back(p);
        ++p;
    }
    order.position = static_cast<quint16>(p - 2);
    return order;
}

QString checkCount(int count, unsigned swVersion) {
    const int capacity = layoutFor(swVersion).capacity;
    if (count <= capacity)
        return {};
    return QStringLiteral(
               "The whitelist has %1 cards; a station with firmware %2 holds at most %3.\r\n\r\nNothing "
               "was programmed.")
        .arg(count)
        .arg(swVersion)
        .arg(capacity);
}

QString columnTitle(int column) {
    static const char* const kTitles[kColumns] = {"#",        "Card Id",        "Expire Date",
                                                  "Group Id", "Pause Time (s)", "Max Current (A)"};
    return column >= 0 && column < kColumns ? QString::fromLatin1(kTitles[column]) : QString();
}

QString expiryText(const QDateTime& expiry) {
    return expiry.toString(kDateTimeFormat);
}

// Tenths as amperes with one decimal: 165 gives "16.5", and 160 gives "16.0".
QString currentText(quint32 tenths) {
    if (tenths == kNoLimitation)
        return kNoLimitationText;
    return QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10);
}

QStringList cellsOf(const Entry& entry) {
    return {entry.cardId, expiryText(entry.expiry), entry.groupId, QString::number(entry.pause),
            currentText(entry.current)};
}

// Column 0 and columns out of range have no rule and always pass.
QString checkCell(int column, const QString& text) {
    switch (column) {
        case CardColumn:
            return checkId(columnTitle(column), text, true);
        case GroupColumn:
            return checkId(columnTitle(column), text, false);
        case ExpiryColumn:
            return parseExpiry(text) ? QString()
                                     : QStringLiteral(
                                           "Expire Date \"%1\" is not a date and time from 2000 to "
                                           "2255 written as YYYY-MM-DD HH:MM:SS.")
                                           .arg(text);
        case PauseColumn:
            return parsePause(text)
                       ? QString()
                       : QStringLiteral("Pause Time \"%1\" is not a whole number of seconds from 0 to 65535.")
                             .arg(text);
        case CurrentColumn:
            return parseCurrent(text) ? QString()
                                      : QStringLiteral(
                                            "Max Current \"%1\" is not a current in amperes with at "
                                            "most one decimal (up to 429496729.4), nor \"%2\".")
                                            .arg(text, kNoLimitationText);
        default:
            return {};
    }
}

// Parses and prints the text again: " 7" as a pause gives "7", and "16" as a current gives "16.0".
// Ids and invalid text are returned unchanged.
QString canonicalCell(int column, const QString& text) {
    switch (column) {
        case ExpiryColumn:
            if (const auto t = parseExpiry(text))
                return expiryText(*t);
            break;
        case PauseColumn:
            if (const auto p = parsePause(text))
                return QString::number(*p);
            break;
        case CurrentColumn:
            if (const auto c = parseCurrent(text))
                return currentText(*c);
            break;
        default:
            break;
    }
    return text;
}

std::optional<Entry> entryOf(const QStringList& cells, int* badColumn, QString* problem) {
    for (int column = CardColumn; column <= CurrentColumn; ++column) {
        // Cell i holds column i + 1; a missing cell reads as empty, so a short row fails on its
        // first required column.
        const QString why = checkCell(column, cells.value(column - 1));
        if (!why.isEmpty()) {
            if (badColumn)
                *badColumn = column;
            if (problem)
                *problem = why;
            return std::nullopt;
        }
    }
    // Each cell already passed the same parser in checkCell, so every optional below holds a
    // value; the ids stay as written, including an empty group id.
    Entry e;
    e.cardId = cells.value(0);
    e.expiry = *parseExpiry(cells.value(1));
    e.groupId = cells.value(2);
    e.pause = *parsePause(cells.value(3));
    e.current = *parseCurrent(cells.value(4));
    return e;
}

void sortRows(std::vector<QStringList>& rows, int column) {
    if (column < 0 || column >= kColumns)
        return;
    auto text = [column](const QStringList& row) { return row.value(column); };
    auto less = [&](const QStringList& a, const QStringList& b) {
        switch (column) {
            case CardColumn:
            case GroupColumn:
                return QString::compare(text(a), text(b), Qt::CaseInsensitive) < 0;
            case ExpiryColumn:
                return dateKey(text(a)) < dateKey(text(b));
            default:
                return numberKey(text(a)) < numberKey(text(b));
        }
    };
    // A stable sort, so rows with equal keys, such as every "no limitation" current, keep their
    // order.
    std::stable_sort(rows.begin(), rows.end(), less);
}

// ---------------------------------------------------------------- CSV

QByteArray toCsv(const std::vector<Entry>& entries) {
    QString text = kCsvHeader + QStringLiteral("\r\n");
    for (const Entry& e : entries) {
        // No limitation is written as an empty field, which parseCurrent reads back as
        // kNoLimitation; expiry and numbers never hold a comma or quote, so only the ids pass
        // through csv::field.
        const QString current = e.current == kNoLimitation ? QString() : currentText(e.current);
        text += QStringList{csv::field(e.cardId), expiryText(e.expiry), csv::field(e.groupId),
                            QString::number(e.pause), current}
                    .join(QLatin1Char(',')) +
                QStringLiteral("\r\n");
    }
    return text.toUtf8();
}

std::optional<std::vector<Entry>> fromCsv(const QByteArray& csv, QString* error) {
    // Returns std::nullopt so that each failure can be returned directly; line numbers count from
    // 1.
    auto fail = [error](int line, const QString& why) {
        if (error)
            *error = QStringLiteral("line %1: %2").arg(line).arg(why);
        return std::nullopt;
    };
    QStringList lines;
    if (!csv::lines(csv, &lines))
        return fail(1, QStringLiteral("the file is not UTF-8 text."));
    if (lines.isEmpty() || lines.first().trimmed() != kCsvHeader)
        return fail(1, QStringLiteral("the first line must be \"%1\".").arg(kCsvHeader));
    const QStringList names = kCsvHeader.split(QLatin1Char(','));
    std::vector<Entry> entries;
    for (qsizetype n = 1; n < lines.size(); ++n) {
        const int line = static_cast<int>(n + 1);
        QStringList fields;
        if (!csv::splitLine(lines[n], &fields))
            return fail(line, QStringLiteral("a quoted field is not closed as it should be."));
        // Every line needs exactly the header's five fields, so a missing or extra comma fails
        // before any value is checked.
        if (fields.size() != names.size()) {
            return fail(
                line,
                QStringLiteral("%1 fields where there must be %2.").arg(fields.size()).arg(names.size()));
        }
        int badColumn = 0;
        QString problem;
        const auto entry = entryOf(fields, &badColumn, &problem);
        if (!entry) {
            return fail(
                line,
                QStringLiteral("column %1 (%2): %3").arg(badColumn).arg(names.value(badColumn - 1), problem));
        }
        entries.push_back(*entry);
    }
    return entries;
}

}  // namespace sd::whitelist
