/*
 * Turns the flash image of the ChargePoint's log into tab-separated rows, and reads such rows back
 * from a saved file. cutRecords checks the hex and cuts it into records of the size the firmware's
 * area gives. newestRecord finds the last write before the erased run, and decodeLog walks back
 * from it, then takes the older records kept above that run. decodeRecord builds each column's
 * text, the event from the kEvents tables of Field parts, and readValues parses the texts back
 * into values. A loaded file goes through the same readValues, so a line fails at the first common
 * column whose text is not a number, date or name in the range the log's bytes allow.
 */
#include "station/DiagnosticsLog.h"

#include "link/CSData.h"
#include "link/VersionTable.h"
#include "platform/AnsiText.h"
#include "platform/HexDigit.h"

#include <QRegularExpression>

#include <algorithm>

namespace sd::diagnostics {

namespace {

// One row of kAreas: the log area that firmware from fromVersion on uses, as logAreaFor looks it
// up through rowForVersion.
struct VersionArea {
    unsigned fromVersion;
    LogArea area;
};
// Newest firmware first.
constexpr std::array<VersionArea, 3> kAreas{{
    {1024, {0x7F0000, 32}},
    {256, {0x40000, 32}},
    {0, {0x40000, 16}},
}};

static_assert(kStatusNames.size() == csstNUMB_OF_STATUS_TYPES, "one name per station status word");

// A never-written flash byte; a record whose year byte holds it counts as erased, which is why a
// year byte of 255 is never read as a year.
constexpr quint8 kErased = 0xFF;
// The year byte counts from here, so a byte of 24 gives 2024.
constexpr int kYearBase = 2000;

// Byte offsets of the common columns.
constexpr int kYearByte = 0;
constexpr int kSecondByte = 5;  // month, day, hour, minute, second from byte 1
constexpr int kCellularByte = 6;
// Holds the Wi-Fi strength in the extended format, and otherwise the online type itself.
constexpr int kWifiOrOnlineByte = 7;
// Bit 7 marks the extended format, bits 5..6 then hold the online type, and bits 0..4 are the
// ChargeBox in either format.
constexpr int kFlagsByte = 8;
constexpr int kEventByte = 9;
constexpr quint8 kExtendedFormat = 0x80;
constexpr int kOnlineTypeShift = 5;
constexpr quint8 kOnlineTypeMask = 0x03;
constexpr quint8 kChargeBoxMask = 0x1F;

// Cellular signal codes.
constexpr int kCellularUnknown = 99;
constexpr int kCellularHighCodes = 100;
constexpr int kCellularHighBase = 199;
constexpr int kCellularStep = 3;

// Error texts of a debug record that a detail follows.
constexpr std::array<int, 4> kErrorsWithConnectorSerial{9, 25, 26, 30};
// Error 20 takes the message number from byte 17: below 128 an OCPP message, from 128 on a vendor
// message counted from 128.
constexpr int kErrorWithMessageName = 20;
constexpr int kDetailByte = 17;  // the message name, or the first of the serial's bytes
constexpr int kSerialLastByte = 20;
constexpr int kFirstVendorMessage = 128;

// How one field of an event part is shown; `first`..`last` are its bytes.
enum class Show {
    Hex,           // each byte as 2 upper-case hex digits
    HexBackwards,  // the same, last byte first
    Dec,           // each byte in decimal, one after another
    U16,           // first × 256 + last, unsigned
    S16,           // the same, signed
    S16Tenths,     // the same divided by 10, truncated
    U16Tenths,
    Status,    // status name
    Cellular,  // converted as the rssi cellular column
    Led,       // LED colour of bits 0..2
    Trip,      // trip time of bits 0..6
    Bit7,
    Bit6,
    ConfigurationKey,
    WifiLinkState,
    SocketEvent,
    ConnectorError,  // the error text and its detail; a tab follows only the message name (error 20)
};

struct Field {
    Show show;
    int first;
    int last;
    const char* after;  // what follows the field
};

constexpr const char* kTab = "\t";
constexpr const char* kUnderscore = "_";
constexpr const char* kNothing = "";

constexpr std::array<Field, 1> kConfigurationChange{{{Show::ConfigurationKey, 10, 10, kNothing}}};
constexpr std::array<Field, 1> kWifiChange{{{Show::WifiLinkState, 10, 10, kNothing}}};
constexpr std::array<Field, 1> kDataChange{{{Show::SocketEvent, 10, 10, kNothing}}};
constexpr std::array<Field, 3> kExceptionRegisters{{
    {Show::Hex, 10, 13, kUnderscore},
    {Show::Hex, 14, 17, kUnderscore},
    {Show::Hex, 18, 21, kNothing},
}};
constexpr std::array<Field, 2> kInterruptRegisters{{
    {Show::Hex, 10, 19, kUnderscore},
    {Show::Hex, 20, 29, kNothing},
}};
// The text ends in the first underscore.
constexpr std::array<Field, 3> kSmartGridTimeout{{
    {Show::U16, 10, 11, kUnderscore},
    {Show::U16, 12, 13, kUnderscore},
    {Show::U16, 14, 15, kNothing},
}};
// The LED bit follows the error text (or its detail) without a tab, as the station's files always had it.
constexpr std::array<Field, 12> kDebugInformation{{
    {Show::HexBackwards, 10, 13, kTab},
    {Show::Status, 14, 14, kTab},
    {Show::Status, 15, 15, kTab},
    {Show::ConnectorError, 16, 16, kNothing},
    {Show::Bit7, 21, 21, kTab},
    {Show::Led, 21, 21, kTab},
    {Show::Bit6, 21, 21, kTab},
    {Show::Dec, 22, 22, kTab},
    {Show::Dec, 23, 24, kTab},
    {Show::Dec, 25, 25, kTab},
    {Show::Dec, 26, 29, kTab},
    {Show::Dec, 30, 31, kTab},
}};
// Events 226 to 228 have no text, so their line starts with the first field; every field, the last
// one too, ends in a tab.
constexpr std::array<Field, 11> kEvent226{{
    {Show::Status, 10, 10, kTab},
    {Show::Dec, 11, 12, kTab},
    {Show::Dec, 13, 14, kTab},
    {Show::Dec, 15, 16, kTab},
    {Show::Dec, 17, 18, kTab},
    {Show::Dec, 19, 20, kTab},
    {Show::S16, 21, 22, kTab},
    {Show::Dec, 23, 26, kTab},
    {Show::Cellular, 27, 27, kTab},
    {Show::Dec, 28, 29, kTab},
    {Show::Dec, 30, 31, kTab},
}};
// Byte 31 is read twice: the trip time from bits 0..6, and bit 7 on its own.
constexpr std::array<Field, 13> kEvent227{{
    {Show::Dec, 10, 11, kTab},
    {Show::U16Tenths, 12, 13, kTab},
    {Show::U16Tenths, 14, 15, kTab},
    {Show::U16Tenths, 16, 17, kTab},
    {Show::S16Tenths, 18, 19, kTab},
    {Show::S16Tenths, 20, 21, kTab},
    {Show::S16Tenths, 22, 23, kTab},
    {Show::S16Tenths, 24, 25, kTab},
    {Show::Dec, 26, 27, kTab},
    {Show::S16Tenths, 28, 29, kTab},
    {Show::Dec, 30, 30, kTab},
    {Show::Trip, 31, 31, kTab},
    {Show::Bit7, 31, 31, kTab},
}};
constexpr std::array<Field, 4> kEvent228{{
    {Show::S16Tenths, 10, 11, kTab},
    {Show::Dec, 12, 13, kTab},
    {Show::Dec, 14, 15, kTab},
    {Show::Dec, 16, 19, kTab},
}};

struct EventKind {
    int code;
    const char* text;
    std::span<const Field> fields;  // after the text
};
// Event parts by event code; codes 0..97 are status names, any other code has none. "Exeption" is the
// station's spelling, kept so files compare with those of the earlier tool.
constexpr std::array<EventKind, 26> kEvents{{
    {255, "General Exeption ", kExceptionRegisters},
    {254, "Default Interrupt ", kInterruptRegisters},
    {253, "SmartGrid module timeout _", kSmartGridTimeout},
    {252, "Simple TLB Refill Exeption ", kExceptionRegisters},
    {251, "Cache Err Exeption ", kExceptionRegisters},
    {250, "Bootstrap Exeption ", kExceptionRegisters},
    {249, "U-Blox ODIN-W2 reset.", {}},
    {248, "U-Blox ODIN-W2 powered up.", {}},
    {247, "Simcom module reset.", {}},
    {246, "Simcom module powered up.", {}},
    {245, "U-Blox ODIN-W2 timeout.", {}},
    {244, "Simcom module timeout.", {}},
    {243, "ChargeBox timeout.", {}},
    {242, "Soft reset.", {}},
    {241, "Hard reset.", {}},
    {240, "Change configuration ", kConfigurationChange},
    {239, "ChargeBox removed.", {}},
    {238, "ChargeBox announced.", {}},
    {237, "ChargePoint power up.", {}},
    {236, "Wi-Fi connection changed.", kWifiChange},
    {235, "Cellular connection changed.", {}},
    {234, "Data connection changed.", kDataChange},
    {228, "", kEvent228},
    {227, "", kEvent227},
    {226, "", kEvent226},
    {225, "Debug information.\t", kDebugInformation},
}};

// The bytes of a record; a byte beyond its end has no value.
class Bytes {
  public:
    explicit Bytes(const QByteArray& record) : record_(record) {}
    // Callers test the last index a field uses before reading it with at(), because a record may
    // be shorter than the field positions.
    bool has(int last) const { return last < record_.size(); }
    int at(int i) const { return static_cast<quint8>(record_.at(i)); }
    // Big-endian: the bytes 0x01 0x2C give 300.
    int u16(int first) const { return at(first) << 8 | at(first + 1); }
    // The same 16 bits read as two's complement: 0xFF 0xF6 give -10.
    int s16(int first) const { return static_cast<qint16>(static_cast<quint16>(u16(first))); }

  private:
    // Only a reference is kept, so a Bytes must not outlive the record it was made from;
    // decodeRecord's lives only for that call.
    const QByteArray& record_;
};

QString number(int value) {
    return QString::number(value);
}

// Codes from 100 up count down from 199, so 150 shows 49 and 255 shows -56. Code 99 shows 0, and
// codes 0..98 show (code + 1) × 3, so 0 shows 3 and 98 shows 297.
QString cellularText(int code) {
    if (code >= kCellularHighCodes)
        return number(kCellularHighBase - code);
    if (code == kCellularUnknown)
        return number(0);
    return number((code + 1) * kCellularStep);
}

// Hex gives two digits per byte, so 0x0A 0xFF is "0AFF" and backwards "FF0A"; decimal puts the
// numbers side by side without a separator, so 1 and 23 give "123".
QString bytesText(const Bytes& r, int first, int last, bool hex, bool backwards) {
    QString text;
    for (int k = 0; k <= last - first; ++k) {
        const int b = r.at(backwards ? last - k : first + k);
        text += hex ? QString::number(b, 16).toUpper().rightJustified(2, u'0') : number(b);
    }
    return text;
}

// Errors 9, 25, 26 and 30 get bytes 17..20 in hex, only when the record reaches byte 20. Error 20
// gets the message name, and its tab even when byte 17 is missing. Any other code is the bare
// name, which is empty for a code past the table.
QString connectorErrorText(const Bytes& r, int code) {
    QString text = nameOf(kConnectorErrors, code);
    if (std::find(kErrorsWithConnectorSerial.begin(), kErrorsWithConnectorSerial.end(), code) !=
        kErrorsWithConnectorSerial.end()) {
        if (r.has(kSerialLastByte))
            text += bytesText(r, kDetailByte, kSerialLastByte, true, false);
    } else if (code == kErrorWithMessageName) {
        if (r.has(kDetailByte)) {
            // For example, 130 names entry 2 of kVendorMessages.
            const int message = r.at(kDetailByte);
            text += message < kFirstVendorMessage ? nameOf(kOcppMessages, message)
                                                  : nameOf(kVendorMessages, message - kFirstVendorMessage);
        }
        text += u'\t';
    }
    return text;
}

QString fieldText(const Bytes& r, const Field& f) {
    // A field whose last byte lies beyond the record shows nothing.
    if (!r.has(f.last))
        return {};
    const int b = r.at(f.first);
    switch (f.show) {
        case Show::Hex:
            return bytesText(r, f.first, f.last, true, false);
        case Show::HexBackwards:
            return bytesText(r, f.first, f.last, true, true);
        case Show::Dec:
            return bytesText(r, f.first, f.last, false, false);
        case Show::U16:
            return number(r.u16(f.first));
        case Show::S16:
            return number(r.s16(f.first));
        case Show::S16Tenths:
            // Integer division truncates toward zero: -15 gives -1, and 299 gives 29.
            return number(r.s16(f.first) / 10);
        case Show::U16Tenths:
            return number(r.u16(f.first) / 10);
        case Show::Status:
            return nameOf(kStatusNames, b);
        case Show::Cellular:
            return cellularText(b);
        // Only bits 0..2 pick the colour and only bits 0..6 the trip time, so the remaining bits
        // of the same byte are left to Bit7 and Bit6.
        case Show::Led:
            return nameOf(kLedColours, b & 0x07);
        case Show::Trip:
            return nameOf(kTripTimes, b & 0x7F);
        case Show::Bit7:
            return number(b >> 7 & 1);
        case Show::Bit6:
            return number(b >> 6 & 1);
        case Show::ConfigurationKey:
            return nameOf(kConfigurationKeys, b);
        case Show::WifiLinkState:
            return nameOf(kWifiLinkStates, b);
        case Show::SocketEvent:
            return nameOf(kSocketEvents, b);
        case Show::ConnectorError:
            return connectorErrorText(r, b);
    }
    return {};
}

QString eventText(const Bytes& r) {
    // A record too short to reach byte 9 has no event text.
    if (!r.has(kEventByte))
        return {};
    const int code = r.at(kEventByte);
    const auto* kind =
        std::find_if(kEvents.begin(), kEvents.end(), [code](const EventKind& k) { return k.code == code; });
    // Codes with no event part are shown as status names, which are empty past the status table.
    if (kind == kEvents.end())
        return nameOf(kStatusNames, code);
    QString text = QLatin1String(kind->text);
    // The after text is written even for a field that showed nothing, so a short record still
    // keeps its tab columns.
    for (const Field& f : kind->fields)
        text += fieldText(r, f) + QLatin1String(f.after);
    return text;
}

// An empty record counts as erased too, so it also ends the walks in newestRecord and decodeLog.
bool isErased(const QByteArray& record) {
    return record.isEmpty() || static_cast<quint8>(record.at(kYearByte)) == kErased;
}

// ---- the texts read back into values ----

QString dateTimeText(int year, const std::array<int, 5>& fields) {
    // The year is zero-padded to 4 digits and the rest to 2, so 2024 with 3, 5, 14, 7, 9 gives
    // "2024-03-05T14:07:09Z"; a byte over 99 keeps its 3 digits.
    QString text = QString::number(year).rightJustified(4, u'0');
    const char* separators = "--T::";
    for (std::size_t i = 0; i < fields.size(); ++i)
        text += QLatin1Char(separators[i]) + number(fields[i]).rightJustified(2, u'0');
    return text + u'Z';
}

std::optional<int> exactNumber(const QString& text, int lowest, int highest) {
    bool ok = false;
    const int value = text.toInt(&ok);
    // The round trip through number() rejects any text it would not write back, such as "07" or
    // "+5"; both bounds are inclusive.
    if (!ok || value < lowest || value > highest || number(value) != text)
        return std::nullopt;
    return value;
}

constexpr int kCommonColumns = 5;
// Same order as the columns of Row::line, so parseLines can use a column's index to take its title
// from kHeader.
enum Column { kDateTimeColumn, kCellularColumn, kWifiColumn, kOnlineColumn, kChargeBoxColumn };
// Signal codes 0..98 are multiplied; from 100 on they count down from 199.
constexpr int kHighestCellular = kCellularUnknown * kCellularStep;  // code 98
// Code 255 gives 199 - 255 = -56, the lowest value the column can show.
constexpr int kLowestCellular = kCellularHighBase - 0xFF;

QDateTime timeOf(const QString& text, bool* ok) {
    *ok = true;
    // A record too short for its date bytes leaves this text empty, which is accepted with a null
    // time.
    if (text.isEmpty())
        return {};
    // Month, day, hour, minute and second are a logged byte each, so up to 3 digits.
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4})-(\\d{2,3})-(\\d{2,3})T(\\d{2,3}):(\\d{2,3}):(\\d{2,3})Z$"));
    const auto m = pattern.match(text);
    *ok = m.hasMatch();
    if (!*ok)
        return {};
    const int year = m.captured(1).toInt();
    std::array<int, 5> f{};
    for (std::size_t i = 0; i < f.size(); ++i)
        f[i] = m.captured(int(i) + 2).toInt();
    const bool bytes = std::all_of(f.begin(), f.end(), [](int v) { return v <= 0xFF; });
    *ok = year >= kYearBase && year < kYearBase + kErased && bytes && dateTimeText(year, f) == text;
    const QDate date(year, f[0], f[1]);
    const QTime time(f[2], f[3], f[4]);
    // A text the decoder can write from odd bytes, month 13 for example, is still accepted, but
    // its time stays null.
    return *ok && date.isValid() && time.isValid() ? QDateTime(date, time, Qt::UTC) : QDateTime();
}

// An empty text is a field the record did not hold.
std::optional<int> valueOf(const QString& text, int lowest, int highest, bool* ok) {
    *ok = true;
    if (text.isEmpty())
        return std::nullopt;
    const auto value = exactNumber(text, lowest, highest);
    *ok = value.has_value();
    return value;
}

std::optional<int> wifiOf(const QString& text, bool* ok) {
    *ok = true;
    if (text.isEmpty())
        return std::nullopt;
    // The short format writes "0" for Wi-Fi; the extended one writes a minus sign and the byte, so
    // "-0" is also read as 0.
    if (text == QLatin1String("0"))
        return 0;
    const auto strength = text.startsWith(u'-') ? exactNumber(text.mid(1), 0, 0xFF) : std::nullopt;
    *ok = strength.has_value();
    return strength ? std::optional<int>(-*strength) : std::nullopt;
}

bool isOnlineType(const QString& text) {
    // Only the exact names in kOnlineTypes, or an empty column, are accepted.
    return text.isEmpty() || std::any_of(kOnlineTypes.begin(), kOnlineTypes.end(),
                                         [&text](const char* t) { return text == QLatin1String(t); });
}

// Fills the values from the texts; the first column the export cannot have written, or nothing.
std::optional<int> readValues(Row& row) {
    std::array<bool, kCommonColumns> ok{};
    row.time = timeOf(row.dateTime, &ok[kDateTimeColumn]);
    row.cellular = valueOf(row.rssiCellular, kLowestCellular, kHighestCellular, &ok[kCellularColumn]);
    row.wifi = wifiOf(row.rssiWifi, &ok[kWifiColumn]);
    ok[kOnlineColumn] = isOnlineType(row.onlineType);
    row.box = valueOf(row.chargeBox, 0, kChargeBoxMask, &ok[kChargeBoxColumn]);
    // The result is the index of the first failing column, 0 for the date.
    const auto* bad = std::find(ok.begin(), ok.end(), false);
    return bad == ok.end() ? std::nullopt : std::optional<int>(int(bad - ok.begin()));
}

}  // namespace

QString nameOf(NameTable names, int code) {
    // A negative code, or one past the end of the table, gives an empty text.
    return code >= 0 && std::size_t(code) < names.size() ? QLatin1String(names[std::size_t(code)])
                                                         : QString();
}

LogArea logAreaFor(unsigned swVersion) {
    return rowForVersion(kAreas, swVersion).area;
}

std::optional<QList<QByteArray>> cutRecords(const QString& flashHex, unsigned swVersion, QString* error) {
    const auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return std::nullopt;
    };
    // The read must cover the whole log: kLogBytes bytes, as two hex digits each.
    if (flashHex.size() != 2 * kLogBytes)
        return fail(QStringLiteral("Diagnostics log: %1 hex digits read, %2 expected")
                        .arg(flashHex.size())
                        .arg(2 * kLogBytes));
    // Checking each character first matters because QByteArray::fromHex skips characters that are
    // not hex digits and would return a shorter image.
    const auto bad =
        std::find_if(flashHex.begin(), flashHex.end(), [](QChar c) { return hexDigitValue(c) < 0; });
    if (bad != flashHex.end())
        return fail(QStringLiteral("Diagnostics log: character %1 of the read is not a hex digit")
                        .arg(bad - flashHex.begin() + 1));
    const QByteArray image = QByteArray::fromHex(flashHex.toLatin1());
    const int size = logAreaFor(swVersion).recordBytes;
    QList<QByteArray> records;
    records.reserve(image.size() / size);
    // The slices are recordBytes long; if the image does not divide evenly, the last record is
    // shorter and its missing fields show nothing.
    for (qsizetype at = 0; at < image.size(); at += size)
        records.append(image.mid(at, size));
    return records;
}

// With records A B C E E D (E erased), the first loop skips D from the end, the second skips both
// E, and C is the newest. If no record is erased, or all are, the index falls below 0 and the last
// record is returned.
int newestRecord(const QList<QByteArray>& records) {
    const int last = int(records.size()) - 1;
    int i = last;
    while (i >= 0 && !isErased(records.at(i)))
        --i;
    while (i >= 0 && isErased(records.at(i)))
        --i;
    return i < 0 ? last : i;
}

Row decodeRecord(const QByteArray& record) {
    const Bytes r(record);
    Row row;
    if (r.has(kSecondByte)) {
        std::array<int, 5> f{};
        for (std::size_t i = 0; i < f.size(); ++i)
            f[i] = r.at(int(i) + 1);
        row.dateTime = dateTimeText(kYearBase + r.at(kYearByte), f);
    }
    if (r.has(kCellularByte))
        row.rssiCellular = cellularText(r.at(kCellularByte));
    // Wi-Fi, online type and ChargeBox all need the flags byte, so a record too short for it
    // leaves all three empty.
    if (r.has(kFlagsByte)) {
        const int flags = r.at(kFlagsByte);
        const bool extended = flags & kExtendedFormat;
        const int value = r.at(kWifiOrOnlineByte);
        row.rssiWifi = extended ? QLatin1Char('-') + number(value) : number(0);
        // For example, flags 0xA3 are extended, with online type (0xA3 >> 5) & 3 = 1 and ChargeBox
        // 0xA3 & 0x1F = 3.
        const int online = extended ? flags >> kOnlineTypeShift & kOnlineTypeMask : value;
        // Online values other than 1..3 show entry 0 of kOnlineTypes.
        row.onlineType = QLatin1String(kOnlineTypes[online >= 1 && online <= 3 ? std::size_t(online) : 0]);
        row.chargeBox = number(flags & kChargeBoxMask);
    }
    row.event = eventText(r);
    // The failing column it returns is not needed here; the call only fills the row's values as a
    // loaded file would have them.
    readValues(row);
    return row;
}

QList<Row> decodeLog(const QList<QByteArray>& records) {
    QList<Row> rows;
    const int newest = newestRecord(records);
    // For A B C E E D this gives C, B, A, and the loop below adds D; each walk stops at the first
    // erased record.
    for (int i = newest; i >= 0 && !isErased(records.at(i)); --i)
        rows.append(decodeRecord(records.at(i)));
    // A log that wrapped keeps its records from before the wrap above the erased run, to the area's end: they
    // are the oldest, exported last, newest first.
    for (int i = int(records.size()) - 1; i > newest && !isErased(records.at(i)); --i)
        rows.append(decodeRecord(records.at(i)));
    return rows;
}

QString Row::line() const {
    // The event may hold tabs of its own; parseLines joins everything from column 5 on back into
    // it.
    return QStringList{dateTime, rssiCellular, rssiWifi, onlineType, chargeBox, event}.join(u'\t');
}

QStringList exportLines(const QList<Row>& rows) {
    QStringList lines{kHeader};
    lines.reserve(rows.size() + 1);
    for (const Row& row : rows)
        lines.append(row.line());
    return lines;
}

QByteArray exportFile(const QList<Row>& rows) {
    return textFile(exportLines(rows));
}

bool saveLog(const QString& path, const QList<Row>& rows, QString* error) {
    return saveLines(path, exportLines(rows), error);
}

std::optional<QList<Row>> parseLines(const QStringList& lines, QString* error) {
    const auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return std::nullopt;
    };
    // The header must match exactly, with no trimming.
    if (lines.isEmpty() || lines.first() != kHeader)
        return fail(QStringLiteral("Not a diagnostics file: the first line is not the diagnostics header"));
    qsizetype end = lines.size();
    // Trailing empty lines are dropped, but never the header, so a file with only the header gives
    // no rows.
    while (end > 1 && lines.at(end - 1).isEmpty())
        --end;
    QList<Row> rows;
    rows.reserve(end - 1);
    for (qsizetype n = 1; n < end; ++n) {
        const QStringList columns = lines.at(n).split(u'\t');
        // At least six columns are needed: the five common ones and the event, which may be empty.
        if (columns.size() <= kCommonColumns)
            return fail(QStringLiteral("Diagnostics file, line %1: %2 columns, at least %3 expected")
                            .arg(n + 1)
                            .arg(columns.size())
                            .arg(kCommonColumns + 1));
        Row row;
        row.dateTime = columns.at(0);
        row.rssiCellular = columns.at(1);
        row.rssiWifi = columns.at(2);
        row.onlineType = columns.at(3);
        row.chargeBox = columns.at(4);
        row.event = columns.mid(kCommonColumns).join(u'\t');
        // n counts from the header, so n + 1 is the line's number in the file.
        if (const auto column = readValues(row))
            return fail(QStringLiteral("Diagnostics file, line %1: %2 \"%3\" is not a value the log holds")
                            .arg(n + 1)
                            .arg(kHeader.section(u'\t', *column, *column), columns.at(*column)));
        rows.append(row);
    }
    return rows;
}

std::optional<QList<Row>> loadLog(const QString& path, QString* error) {
    QStringList lines;
    if (!loadLines(path, &lines, error, files::kDiagnosticsLimit))
        return std::nullopt;
    return parseLines(lines, error);
}

}  // namespace sd::diagnostics
