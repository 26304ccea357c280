/*
 * Decodes the station bus's frames (STX, a six-digit hex header of destination, source and
 * command, the parameters, a four-digit checksum, ETX) into Frame records, using a table of each
 * command's parameter fields. Memory frames that may carry the APN block have the digits of secret
 * bytes masked, by a layout that depends on the firmware version, which is learned from versions
 * replies. LogDecoder takes log lines in order, joins each direction's frames across reports,
 * decodes them, pairs replies with pending requests and marks retries. finish() flushes what is
 * left. The rest renders entries as table cells, decoded text or JSON lines.
 */
#include "link/ProtocolDecoder.h"

#include "link/Communicatie.h"
#include "link/Conversie.h"
#include "link/StationCommands.h"
#include "platform/AnsiText.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace sd::protocol {

namespace {

// How fieldValue shows a field's digits: Address as "0x" plus uppercase digits, Length and Number
// as decimal, Unit as a unit's name, Hex as uppercase digits.
enum class Kind { Hex, Address, Length, Number, Unit };
// A null name ends a field list, so the default entries of a std::array<Field, 3> stop readFields
// and digitsOf.
struct Field {
    const char* name = nullptr;
    // For example, change address's serial has -4: with 14 parameter digits and pos 0 it takes 10,
    // which leaves the 2 address and 2 form digits.
    int digits = 0;  // below 0: what is left but that many digits
    Kind kind = Kind::Hex;
};
// Text and Raw data are shown as characters. None, Hex and MemoryHex data are read as hex pairs,
// so leftover digits still appear even for None.
enum class Data { None, MemoryHex, Hex, Text, Raw };

struct CommandRow {
    int command;
    const char* name;
    std::array<Field, 3> request;  // a frame that is no reply
    Data requestData;
    std::array<Field, 3> reply;  // a reply, after the request's parameters it repeats
    Data replyData;
};

// One row per command and message of the station bus, with the parameters each carries.
constexpr CommandRow kCommands[] = {
    {cmdChangeAddress,
     "change address",
     {{{"serial", -4, Kind::Hex}, {"address", 2, Kind::Unit}, {"form", 2, Kind::Number}}},
     Data::None,
     {},
     Data::None},
    {cmdAddressAnnounce, "address announce", {}, Data::None, {}, Data::None},
    {cmdReadConConfig, "read connector configuration", {}, Data::None, {}, Data::Hex},
    {cmdWriteConConfig,
     "write connector configuration",
     {{{"mask", 8, Kind::Hex}}},
     Data::Hex,
     {},
     Data::None},
    {cmdResetConnectors, "reset connectors", {{{"status", 2, Kind::Number}}}, Data::None, {}, Data::None},
    {cmdBuildNumber, "build number", {}, Data::None, {}, Data::Text},
    {cmdReadCcid, "read CCID", {}, Data::None, {{{"CCID", 18, Kind::Hex}}}, Data::None},
    {cmdFirmwareStart, "firmware start", {{{"unit", 2, Kind::Unit}}}, Data::None, {}, Data::None},
    {cmdFirmwareBoxReady, "firmware box ready", {}, Data::None, {}, Data::None},
    {cmdFirmwareData, "firmware data", {{{"block", 4, Kind::Number}}}, Data::None, {}, Data::None},
    {cmdFirmwareBoxReceived, "firmware box received", {}, Data::None, {}, Data::None},
    {cmdFirmwareBoxProgrammed,
     "firmware box programmed",
     {{{"code", 4, Kind::Hex}}},
     Data::None,
     {},
     Data::None},
    {cmdFirmwareFinished, "firmware finished", {}, Data::None, {}, Data::None},
    {cmdVersions,
     "versions",
     {},
     Data::None,
     {{{"firmware", 4, Kind::Number}, {"connector", 4, Kind::Number}, {"build", 2, Kind::Number}}},
     Data::None},
    {cmdWriteFirmwareInfo,
     "firmware information",
     {{{"module", 2, Kind::Number}, {"address", 8, Kind::Address}}},
     Data::None,
     {{{"status", 2, Kind::Hex}}},
     Data::None},
    {cmdFirmwareStatus,
     "firmware status",
     {{{"status", 2, Kind::Hex}}},
     Data::None,
     {{{"status", 2, Kind::Hex}}},
     Data::None},
    {cmdReadEeprom16,
     "read EEPROM (16-bit)",
     {{{"address", 4, Kind::Address}, {"length", 2, Kind::Length}}},
     Data::None,
     {},
     Data::MemoryHex},
    {cmdWriteEeprom16,
     "write EEPROM (16-bit)",
     {{{"address", 4, Kind::Address}, {"length", 2, Kind::Length}}},
     Data::MemoryHex,
     {},
     Data::None},
    {cmdEraseEeprom16,
     "erase EEPROM (16-bit)",
     {{{"address", 4, Kind::Address}, {"end", 4, Kind::Address}}},
     Data::None,
     {},
     Data::None},
    {cmdReadFlash,
     "read flash",
     {{{"address", 8, Kind::Address}, {"length", 2, Kind::Length}}},
     Data::None,
     {},
     Data::MemoryHex},
    {cmdEraseLocFlash,
     "erase flash",
     {{{"address", 8, Kind::Address}, {"block", 2, Kind::Number}}},
     Data::None,
     {},
     Data::None},
    {cmdWriteLocFlashRaw, "write flash", {{{"address", 6, Kind::Address}}}, Data::Raw, {}, Data::None},
    {cmdReadEeprom32,
     "read EEPROM (32-bit)",
     {{{"address", 8, Kind::Address}, {"length", 2, Kind::Length}}},
     Data::None,
     {},
     Data::MemoryHex},
    {cmdWriteEeprom32,
     "write EEPROM (32-bit)",
     {{{"address", 8, Kind::Address}, {"length", 2, Kind::Length}}},
     Data::MemoryHex,
     {},
     Data::None},
    {cmdEraseEeprom32,
     "erase EEPROM (32-bit)",
     {{{"address", 8, Kind::Address}, {"end", 8, Kind::Address}}},
     Data::None,
     {},
     Data::None},
    {cmdResetAll, "reset all", {{{"status", 2, Kind::Number}}}, Data::None, {}, Data::None},
};

// A linear search that returns the first matching row, or nullptr for an unknown command, which
// decodeFrame reports as a problem; constexpr so the static_assert below can use it.
constexpr const CommandRow* rowFor(int command) {
    for (const CommandRow& r : kCommands) {
        if (r.command == command)
            return &r;
    }
    return nullptr;
}

// Every command the link sends has its row here: a new command cannot be logged undecoded by oversight.
constexpr bool everyCommandHasARow() {
    // Checked at compile time over every command in kReplyShapes.
    for (const ReplyShape& s : kReplyShapes) {
        if (!rowFor(s.command))
            return false;
    }
    return true;
}
static_assert(everyCommandHasARow(), "a station command without a row in the decoder's table");

// nullptr when a command has no shape. Callers then take the echo as no digits.
constexpr const ReplyShape* shapeFor(int command) {
    for (const ReplyShape& s : kReplyShapes) {
        if (s.command == command)
            return &s;
    }
    return nullptr;
}

// The header is three two-digit hex fields: destination, source and command.
constexpr int kHeaderDigits = 6;
constexpr int kChecksumDigits = 4;
// Longer than any frame the station or the tool sends: the log decoder gives up on a frame without end.
constexpr qsizetype kLongestFrame = 4096;

// Returns -1 for empty or non-hex text, which callers compare against addresses and commands. For
// example, "1A" gives 26.
int hexValue(QStringView digits) {
    if (digits.isEmpty() || !isHexText(digits))
        return -1;
    int v = 0;
    for (QChar c : digits)
        v = v * 16 + hexDigitValue(c);
    return v;
}

// Does no checking: a character that hexDigitValue rejects with a negative value counts as 0, and
// empty text gives 0. Callers pass digits already found to be hex.
qint64 hexValue64(QStringView digits) {
    qint64 v = 0;
    for (QChar c : digits)
        v = v * 16 + std::max(0, hexDigitValue(c));
    return v;
}

// The named addresses are tried first, then 1 to 20 as ChargeBoxes. Anything else is shown as two
// uppercase hex digits, e.g. 11 gives "unit 0x0B".
QString unitName(int address) {
    if (address == kChargePointAddress)
        return QStringLiteral("ChargePoint");
    if (address == kBroadcastAddress)
        return QStringLiteral("all boxes");
    if (address == kUpdateModeBoxAddress)
        return QStringLiteral("box in update mode");
    if (address == kToolAddress)
        return QStringLiteral("tool");
    if (address >= 1 && address <= 20)
        return QStringLiteral("ChargeBox %1").arg(address);
    return QStringLiteral("unit 0x") +
           QString::number(address, 16).toUpper().rightJustified(2, QLatin1Char('0'));
}

// The memory commands whose data may hold the APN block: writes to the ChargePoint (or every unit) and the
// ChargePoint's replies to reads. The digits of their address field, or 0.
int apnAddressDigits(int destination, int source, int command) {
    // A write reaches the station when it goes to the ChargePoint or is broadcast. A read's data
    // only comes back in the ChargePoint's reply to the tool.
    const bool toStation = destination == kChargePointAddress || destination == kBroadcastAddress;
    const bool fromChargePoint = destination == kToolAddress && source == kChargePointAddress;
    // The digit counts match the address widths of these commands' rows: 4 for the 16-bit
    // commands, 8 for the 32-bit ones.
    switch (command) {
        case cmdWriteEeprom16:
            return toStation ? 4 : 0;
        case cmdWriteEeprom32:
            return toStation ? 8 : 0;
        case cmdReadEeprom16:
            return fromChargePoint ? 4 : 0;
        case cmdReadEeprom32:
            return fromChargePoint ? 8 : 0;
        default:
            return 0;
    }
}

// Whether any byte of [address, address + length) is secret.
bool holdsSecret(qint64 address, int length, Firmware firmware) {
    // Checks each byte in turn; a length of 0 holds nothing secret.
    for (qint64 a = address; a < address + length; ++a) {
        if (isSecretAddress(a, firmware))
            return true;
    }
    return false;
}

// Where a memory frame's data starts and how many bytes it carries, from its header on (the frame from its
// STX, as far as it has arrived); none for a frame that cannot carry the APN block.
struct MemoryData {
    // The first byte's address in the station's memory.
    qint64 address;
    // Count of data bytes, from the frame's two-digit length field.
    int length;
    // Index in the frame, counting the STX as 0, of the data's first digit.
    qsizetype dataStart;
};
std::optional<MemoryData> memoryData(QStringView frame) {
    // Until the whole header has arrived, nothing can be said about the frame.
    if (frame.isEmpty() || frame[0] != kSTX || frame.size() < 1 + kHeaderDigits)
        return std::nullopt;
    const int destination = hexValue(frame.mid(1, 2));
    const int source = hexValue(frame.mid(3, 2));
    const int command = hexValue(frame.mid(5, 2));
    const int addressDigits = apnAddressDigits(destination, source, command);
    if (addressDigits == 0)
        return std::nullopt;
    // STX, header, address digits and two length digits. For example, a 16-bit write gives 1 + 6 +
    // 4 + 2 = 13.
    const qsizetype dataStart = 1 + kHeaderDigits + addressDigits + 2;
    // A frame that has arrived only partway, before its length field, counts as no memory frame
    // yet, so none of its digits are masked so far.
    if (frame.size() < dataStart)
        return std::nullopt;
    const QStringView addressText = frame.mid(1 + kHeaderDigits, addressDigits);
    const int length = hexValue(frame.mid(1 + kHeaderDigits + addressDigits, 2));
    // The address is checked here because hexValue64 itself accepts anything.
    if (length < 0 || !isHexText(addressText))
        return std::nullopt;
    return MemoryData{hexValue64(addressText), length, dataStart};
}

// Whether the character at `pos` of a frame (from its STX, as far as it has arrived) is a digit of a secret
// byte, or of the checksum of a frame that carries one. The header comes before any data, so what is known up
// to `pos` decides.
bool secretDigit(QStringView frame, qsizetype pos, Firmware firmware) {
    // Digits of the STX or header are never secret.
    if (pos < 1 + kHeaderDigits)
        return false;
    const std::optional<MemoryData> m = memoryData(frame);
    if (!m || pos < m->dataStart)
        return false;
    // Each byte takes two digits. For example, dataStart 13 and length 4 give a checksum at 21 to
    // 24. Characters after it, such as the ETX, are not masked.
    const qsizetype checksumStart = m->dataStart + 2 * qsizetype{m->length};
    if (pos >= checksumStart)
        return pos < checksumStart + kChecksumDigits && holdsSecret(m->address, m->length, firmware);
    // Both digits of a byte map to that byte's address. For example, pos 16 with dataStart 13
    // gives byte 1, at address + 1.
    return isSecretAddress(m->address + (pos - m->dataStart) / 2, firmware);
}

// Makes control characters readable. Those below 0x20 become their names, e.g. STX becomes
// "<STX>". DEL, 0x80 to 0x9F and 0xFF become two uppercase hex digits in angle brackets. Any other
// character is kept.
QString visible(QStringView text) {
    static const char* const kNames[] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                         "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                         "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                         "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c.unicode() < 0x20)
            out += QLatin1Char('<') + QLatin1String(kNames[c.unicode()]) + QLatin1Char('>');
        else if (c.unicode() == 0x7F || (c.unicode() >= 0x80 && c.unicode() < 0xA0) || c.unicode() == 0xFF)
            out += QStringLiteral("<%1>").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

// digits has already passed isHexText in readFields.
QString fieldValue(Kind kind, QStringView digits) {
    switch (kind) {
        case Kind::Address:
            return QStringLiteral("0x") + digits.toString().toUpper();
        case Kind::Length:
        case Kind::Number:
            return QString::number(hexValue64(digits));
        case Kind::Unit:
            return unitName(hexValue(digits));
        case Kind::Hex:
            break;
    }
    return digits.toString().toUpper();
}

// Reads the fields from `params` at *pos; false when one is there but is not hex.
bool readFields(const std::array<Field, 3>& fields, QStringView params, qsizetype* pos, qsizetype upTo,
                Frame* f) {
    // Stops without a problem at the first unnamed field, or at one that does not fit before upTo,
    // so a short frame gives fewer parameters. *pos ends after the last field read, which is where
    // the caller's data starts.
    for (const Field& field : fields) {
        if (!field.name)
            break;
        // A negative width is measured from the end of all the parameters, not from upTo.
        const qsizetype width = field.digits > 0 ? field.digits : params.size() - *pos + field.digits;
        if (width <= 0 || *pos + width > upTo)
            break;
        const QStringView digits = params.mid(*pos, width);
        if (!isHexText(digits)) {
            f->problem = QStringLiteral("%1 is not hex").arg(QLatin1String(field.name));
            return false;
        }
        f->params.append({QLatin1String(field.name), fieldValue(field.kind, digits)});
        *pos += width;
    }
    return true;
}

// Adds the fixed widths of the leading fields while the sum stays within upTo, and stops at a
// variable-width field. For example, fields of 4 and 2 digits with upTo 4 give 4.
qsizetype digitsOf(const std::array<Field, 3>& fields, int upTo) {
    qsizetype n = 0;
    for (const Field& field : fields) {
        if (!field.name || field.digits <= 0 || n + field.digits > upTo)
            break;
        n += field.digits;
    }
    return n;
}

}  // namespace

// Without a firmware version, an address counts as secret in any row's range, so every layout is
// masked. With one, rows newer than that firmware are skipped, and the first row left alone
// decides. A firmware older than every row has no secret addresses.
bool isSecretAddress(qint64 address, Firmware firmware) {
    for (const SecretRange& r : kApnSecretRanges) {
        // Newest first: the first row the firmware reaches is its layout.
        if (firmware && *firmware < r.fromVersion)
            continue;
        if (address >= r.from && address < r.to)
            return true;
        if (firmware)
            return false;
    }
    return false;
}

// Gives the firmware parameter of a versions reply from the ChargePoint to the tool, or nothing.
// It is decoded as a decimal Number field, so toUInt reads it.
Firmware firmwareOf(QStringView frame) {
    // Most frames are something else: told by their header alone.
    if (frame.size() < 1 + kHeaderDigits || frame[0] != kSTX || hexValue(frame.mid(1, 2)) != kToolAddress ||
        hexValue(frame.mid(3, 2)) != kChargePointAddress || hexValue(frame.mid(5, 2)) != cmdVersions)
        return std::nullopt;
    // Received and addressed to the tool, such a frame decodes as a reply, so its first parameter
    // is the reply's firmware field.
    const Frame f = decodeFrame(frame, Direction::Received);
    if (!f.decoded || !f.reply || f.command != cmdVersions || f.source != kChargePointAddress ||
        f.params.isEmpty())
        return std::nullopt;
    bool ok = false;
    const unsigned version = f.params.front().value.toUInt(&ok);
    return ok ? Firmware(version) : std::nullopt;
}

// Builds a Frame in steps, and each failing step returns it early with a problem and decoded still
// false. raw is filled before any check, so even an undecoded frame can be shown.
Frame decodeFrame(QStringView text, Direction direction, Firmware firmware) {
    Frame f;
    f.direction = direction;
    // Only the first STX up to the first ETX after it is decoded. Text around it is dropped. With
    // no STX, the whole text stands as the frame.
    const qsizetype stx = text.indexOf(kSTX);
    const qsizetype etx = stx < 0 ? -1 : text.indexOf(kETX, stx);
    const QStringView frame = stx < 0 ? text : text.mid(stx, etx < 0 ? -1 : etx - stx + 1);
    QString raw = frame.toString();
    // The ETX is never replaced, so the frame's end stays recognisable in the masked text.
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (secretDigit(frame, i, firmware) && raw[i] != kETX)
            raw[i] = kMaskedDigit;
    }
    f.masked = raw.contains(kMaskedDigit);
    const std::optional<MemoryData> memory = memoryData(frame);
    // Taken from the memory layout before any check, so it holds even for a frame that fails to
    // decode.
    f.checksumHidden = memory && holdsSecret(memory->address, memory->length, firmware);
    f.raw = visible(raw);
    if (stx < 0 || etx < 0) {
        f.problem = stx < 0 ? QStringLiteral("no STX") : QStringLiteral("no ETX");
        return f;
    }
    // STX, header, checksum and ETX: 12 characters at least.
    if (frame.size() < 2 + kChecksumDigits + kHeaderDigits) {
        f.problem = QStringLiteral("too short");
        return f;
    }
    // The header and parameters: all between STX and the checksum.
    const QStringView payload = frame.mid(1, frame.size() - 2 - kChecksumDigits);
    const QStringView header = payload.left(kHeaderDigits);
    if (!isHexText(header)) {
        f.problem = QStringLiteral("header is not hex");
        return f;
    }
    f.destination = hexValue(header.mid(0, 2));
    f.source = hexValue(header.mid(2, 2));
    f.command = hexValue(header.mid(4, 2));
    // The four digits just before the ETX.
    const QStringView checksum = frame.mid(frame.size() - 1 - kChecksumDigits, kChecksumDigits);
    // A masked checksum (a saved log's) is hidden whatever the firmware this decoder assumes.
    f.checksumHidden = f.checksumHidden || checksum.contains(kMaskedDigit);
    // A hidden checksum is never reported as correct. The sum is taken over the header and the
    // parameters.
    f.checksumOk =
        !f.checksumHidden && isHexText(checksum) && hexValue(checksum) == FrameChecksum(payload.toString());
    // The tool's side of a frame is not named. A frame between two other units names both.
    if (f.source == kToolAddress)
        f.unit = unitName(f.destination);
    else if (f.destination == kToolAddress)
        f.unit = unitName(f.source);
    else
        f.unit = unitName(f.source) + QStringLiteral(" \u2192 ") + unitName(f.destination);

    const CommandRow* row = rowFor(f.command);
    if (!row) {
        f.problem = QStringLiteral("unknown command 0x%1").arg(header.mid(4, 2).toString().toUpper());
        return f;
    }
    f.name = QLatin1String(row->name);
    // The address announce and CCID replies count as replies whatever their destination.
    // LogDecoder::place can also mark a frame as a reply later, when it answers a pending request.
    f.reply = direction == Direction::Received &&
              (f.destination == kToolAddress || f.command == cmdAddressAnnounce || f.command == cmdReadCcid);
    const QStringView params = payload.mid(kHeaderDigits);
    qsizetype pos = 0;
    Data data = row->requestData;
    if (f.reply) {
        const ReplyShape* shape = shapeFor(f.command);
        // A reply first repeats the request's leading parameters up to the shape's echo digits.
        // Those are read as request fields, and the reply's own fields follow from there.
        const qsizetype echo = shape ? digitsOf(row->request, shape->echoDigits) : 0;
        if (!readFields(row->request, params, &pos, echo, &f) ||
            !readFields(row->reply, params, &pos, params.size(), &f))
            return f;
        data = row->replyData;
    } else if (!readFields(row->request, params, &pos, params.size(), &f)) {
        return f;
    }

    // Whatever follows the fields read is the frame's data.
    const QStringView rest = params.mid(pos);
    // Where rest starts in the frame: after the STX, the header and the fields read.
    const qsizetype restInFrame = 1 + kHeaderDigits + pos;
    switch (data) {
        case Data::Text:
        case Data::Raw:
            f.dataLength = static_cast<int>(rest.size());
            f.data = visible(rest);
            break;
        case Data::None:
        case Data::Hex:
        case Data::MemoryHex:
            // An odd last digit is still shown as a pair of one character, but it is not counted
            // as a byte.
            f.dataLength = static_cast<int>(rest.size() / 2);
            for (qsizetype i = 0; i < rest.size(); i += 2) {
                const QStringView pair = rest.mid(i, 2);
                const bool secret =
                    secretDigit(frame, restInFrame + i, firmware) || pair.contains(kMaskedDigit);
                if (secret) {
                    // A run of secret bytes collapses into a single kMask. For example, 4 secret
                    // bytes then 2 plain ones show as one mask and 4 digits, while dataLength
                    // stays 6.
                    if (!f.data.endsWith(kMask))
                        f.data += kMask;
                } else {
                    f.data += visible(pair);
                }
            }
            break;
    }
    if (f.data.contains(kMask))
        f.masked = true;
    f.decoded = true;
    return f;
}

// Masks a stream of reports in a copy of each, keeping frame_ and inFrame_ across calls, so a
// frame split over two reports is still masked right. Text outside frames is left as it is. Each
// character is judged by the frame as far as it has arrived. A versions reply updates the shared
// *firmware_, which applies to the frames after it.
QString FrameMasker::maskReport(const QString& report) {
    QString out = report;
    for (qsizetype i = 0; i < report.size(); ++i) {
        const QChar c = report[i];
        if (c == kSTX) {
            frame_ = c;
            inFrame_ = true;
            continue;
        }
        if (!inFrame_)
            continue;
        frame_ += c;
        // A frame longer than kLongestFrame is given up, and the characters after it are not
        // masked until the next STX.
        if (c == kETX || frame_.size() > kLongestFrame) {
            inFrame_ = false;
            if (firmware_ && c == kETX) {
                if (const Firmware learned = firmwareOf(frame_))
                    *firmware_ = learned;
            }
            continue;
        }
        if (secretDigit(frame_, frame_.size() - 1, firmware_ ? *firmware_ : std::nullopt))
            out[i] = kMaskedDigit;
    }
    return out;
}

// ---------------------------------------------------------------- the log

namespace {

// "dd-MM-yy hh:mm:ss.zzz  " as HidLog stamps its lines, then "<product>  WR 00  <report>".
const QRegularExpression kLineForm(
    QStringLiteral(
        "^(\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d)  (?:(.*?)  (WR|RD) ([0-9a-fA-F]{2})  )?"),
    QRegularExpression::DotMatchesEverythingOption);
// How many unanswered requests place keeps; the oldest is dropped first.
constexpr std::size_t kPendingKept = 32;

}  // namespace

// Every entry, note or frame, takes the next number, so numbers count up across both directions.
Entry LogDecoder::make(const QString& time, qint64 msecs) {
    Entry e;
    e.number = next_++;
    e.time = time;
    e.msecs = msecs;
    return e;
}

// a holds a frame that is still open from earlier reports in direction d. Frames completed here
// are decoded with the firmware learned so far and matched by place. Broken ones are decoded but
// left unmatched.
std::vector<Entry> LogDecoder::takeFrames(Assembly& a, Direction d, const QString& time, qint64 msecs,
                                          const QString& report) {
    std::vector<Entry> out;
    QString stray;
    const auto unplaced = [&](const QString& text) {
        Entry e = make(time, msecs);
        e.frame = decodeFrame(text, d, firmware_);
        out.push_back(std::move(e));
    };
    for (QChar c : report) {
        if (c == kSTX) {
            // A new STX ends the open frame without an ETX, which decodes with a "no ETX" problem.
            if (!a.frame.isEmpty())
                unplaced(a.frame);
            a.frame = c;
            continue;
        }
        // A report's zero padding is no part of a frame (no frame holds a NUL).
        if (c.unicode() == 0)
            continue;
        // Text between frames is gathered into one entry after the report, without the kFrameEnd
        // characters.
        if (a.frame.isEmpty()) {
            if (c != kFrameEnd)
                stray += c;
            continue;
        }
        a.frame += c;
        if (c == kETX) {
            Entry e = make(time, msecs);
            e.frame = decodeFrame(a.frame, d, firmware_);
            // Learned after this frame is decoded, so the firmware applies from the next frame on.
            if (const Firmware learned = firmwareOf(a.frame))
                firmware_ = learned;
            a.frame.clear();
            // Runs before the move, since it sets answers, retryOf and reply on the entry.
            place(e);
            out.push_back(std::move(e));
        } else if (a.frame.size() > kLongestFrame) {
            unplaced(a.frame);
            a.frame.clear();
        }
    }
    if (!stray.isEmpty())
        unplaced(stray);
    return out;
}

// A sent frame is either a retry of a pending request or becomes pending itself. A received frame
// is matched against the pending requests, newest first, and the matched one is removed. Frames
// that failed to decode take no part.
void LogDecoder::place(Entry& e) {
    const Frame& f = *e.frame;
    if (!f.decoded)
        return;
    const QString raw = f.raw;
    const ReplyShape* shape = shapeFor(f.command);
    if (f.direction == Direction::Sent) {
        // Nobody answers a reset of the connectors, and a restart sends it twice on purpose: no retry.
        if (f.command == cmdResetConnectors)
            return;
        // The payload between STX and the checksum names a sending again: the retries of one request.
        const QString payload = raw.mid(5, raw.size() - 5 - 5 - kChecksumDigits);
        for (const Pending& p : pending_) {
            if (p.payload == payload) {
                e.retryOf = p.number;
                return;
            }
        }
        // The parameters start after "<STX>" and the six header digits.
        const qsizetype paramsFrom = 5 + kHeaderDigits;
        const QString echo = shape ? raw.mid(paramsFrom, shape->echoDigits) : QString();
        pending_.push_back({e.number, f.destination, f.command, echo, payload, e.msecs});
        if (pending_.size() > kPendingKept)
            pending_.erase(pending_.begin());
        return;
    }
    // The reply's parameters, to compare with a request's echo.
    const QString params = raw.mid(5 + kHeaderDigits);
    for (auto it = pending_.rbegin(); it != pending_.rend(); ++it) {
        bool answers = false;
        if (f.command == cmdAddressAnnounce)
            // The new address is the second last parameter of the change.
            answers = it->command == cmdChangeAddress &&
                      hexValue(QStringView(it->payload).mid(it->payload.size() - 4, 2)) == f.destination;
        else
            answers = it->command == f.command && params.startsWith(it->echo) &&
                      (it->unit == f.source || it->unit == kBroadcastAddress || f.command == cmdReadCcid);
        if (answers) {
            e.frame->reply = true;
            e.answers = it->number;
            e.tookMs = e.msecs - it->msecs;
            // Turns the reverse iterator into the forward iterator of the same element.
            pending_.erase(std::next(it).base());
            return;
        }
    }
}

// A line without a time stamp becomes a note with no time. A stamped line without WR or RD becomes
// a note. Otherwise its report goes to that direction's frames.
std::vector<Entry> LogDecoder::feed(const QString& line) {
    const QRegularExpressionMatch m = kLineForm.match(line);
    if (!m.hasMatch()) {
        Entry e = make(QString(), 0);
        e.note = visible(line);
        return {e};
    }
    const QString time = m.captured(1);
    const qint64 msecs =
        QDateTime::fromString(time, QStringLiteral("dd-MM-yy hh:mm:ss.zzz")).toMSecsSinceEpoch();
    const QString rest = line.mid(m.capturedEnd(0));
    if (m.captured(3).isEmpty()) {
        Entry e = make(time, msecs);
        e.note = visible(rest);
        return {e};
    }
    const bool sent = m.captured(3) == QLatin1String("WR");
    return takeFrames(sent ? sent_ : received_, sent ? Direction::Sent : Direction::Received, time, msecs,
                      rest);
}

// Flushes frames that never reached an ETX, once the last line has been fed. They are decoded
// without a firmware version, so every secret layout is masked, and they carry no time.
std::vector<Entry> LogDecoder::finish() {
    std::vector<Entry> out;
    for (auto [a, d] : {std::pair{&sent_, Direction::Sent}, std::pair{&received_, Direction::Received}}) {
        if (a->frame.isEmpty())
            continue;
        Entry e = make(QString(), 0);
        e.frame = decodeFrame(a->frame, d);
        a->frame.clear();
        out.push_back(std::move(e));
    }
    return out;
}

// A fresh decoder for each log, so pairing and firmware start over.
std::vector<Entry> decodeLog(const QStringList& lines) {
    LogDecoder decoder;
    std::vector<Entry> all;
    for (const QString& line : lines) {
        for (Entry& e : decoder.feed(line))
            all.push_back(std::move(e));
    }
    for (Entry& e : decoder.finish())
        all.push_back(std::move(e));
    return all;
}

// ---------------------------------------------------------------- forms

namespace {

QString directionText(const Frame& f) {
    return f.direction == Direction::Sent ? QStringLiteral("\u2192") : QStringLiteral("\u2190");
}

QString paramsText(const Frame& f) {
    QStringList parts;
    for (const Param& p : f.params)
        parts << p.name + QLatin1Char('=') + p.value;
    return parts.join(QLatin1Char(' '));
}

QString commandText(const Frame& f) {
    if (!f.decoded)
        return QStringLiteral("(not decoded: %1)").arg(f.problem);
    return f.reply ? f.name + QStringLiteral(" reply") : f.name;
}

QString answersText(const Entry& e) {
    if (e.retryOf)
        return QStringLiteral("retry of #%1").arg(e.retryOf);
    if (e.answers)
        return QStringLiteral("#%1").arg(e.answers);
    return {};
}

}  // namespace

// Ten titles, in the order that cells fills its columns.
QStringList columnTitles() {
    return {QStringLiteral("#"),     QStringLiteral("Time"),    QStringLiteral("Dir"),
            QStringLiteral("Unit"),  QStringLiteral("Command"), QStringLiteral("Parameters"),
            QStringLiteral("Bytes"), QStringLiteral("Data"),    QStringLiteral("Answers"),
            QStringLiteral("ms")};
}

// A note fills only the number, time and Command columns.
QStringList cells(const Entry& e) {
    const QString n = QString::number(e.number);
    if (!e.frame)
        return {n,         e.time,    QString(), QString(), e.note,
                QString(), QString(), QString(), QString(), QString()};
    const Frame& f = *e.frame;
    return {n,
            e.time,
            directionText(f),
            f.unit,
            commandText(f),
            paramsText(f),
            f.decoded ? QString::number(f.dataLength) : QString(),
            f.decoded ? f.data : f.raw,
            answersText(e),
            e.tookMs >= 0 ? QString::number(e.tookMs) : QString()};
}

QString decodedHeader() {
    return QStringLiteral("# time dir unit command parameters [bytes] data (answers, ms) - masked: ") + kMask;
}

// Parts are joined by two spaces. Absent time, unit, parameters and data are left out rather than
// left empty.
QString decodedLine(const Entry& e) {
    QStringList parts{QString::number(e.number)};
    if (!e.time.isEmpty())
        parts << e.time;
    if (!e.frame)
        return (parts << e.note).join(QStringLiteral("  "));
    const Frame& f = *e.frame;
    parts << directionText(f);
    if (!f.unit.isEmpty())
        parts << f.unit;
    parts << commandText(f);
    if (!f.decoded)
        return (parts << QStringLiteral("raw ") + f.raw).join(QStringLiteral("  "));
    if (!f.params.isEmpty())
        parts << paramsText(f);
    if (f.dataLength > 0)
        parts << QStringLiteral("[%1] %2").arg(f.dataLength).arg(f.data);
    // A masked frame's checksum cannot match, so a mismatch is shown only for unmasked frames.
    if (f.checksumHidden)
        parts << QStringLiteral("checksum hidden");
    else if (!f.checksumOk && !f.masked)
        parts << QStringLiteral("checksum wrong");
    if (e.retryOf)
        parts << QStringLiteral("(retry of #%1)").arg(e.retryOf);
    if (e.answers)
        parts << QStringLiteral("(answers #%1 after %2 ms)").arg(e.answers).arg(e.tookMs);
    return parts.join(QStringLiteral("  "));
}

// Fields that do not apply are left out: a note has no frame fields, and an undecoded frame has
// its problem and raw text only.
QJsonObject toJson(const Entry& e) {
    QJsonObject o{{QStringLiteral("n"), e.number}};
    if (!e.time.isEmpty())
        o[QStringLiteral("time")] = e.time;
    if (!e.frame) {
        o[QStringLiteral("note")] = e.note;
        return o;
    }
    const Frame& f = *e.frame;
    o[QStringLiteral("dir")] =
        f.direction == Direction::Sent ? QStringLiteral("sent") : QStringLiteral("received");
    o[QStringLiteral("decoded")] = f.decoded;
    o[QStringLiteral("raw")] = f.raw;
    if (!f.decoded) {
        o[QStringLiteral("problem")] = f.problem;
        return o;
    }
    o[QStringLiteral("unit")] = f.unit;
    // The command code as two uppercase hex digits.
    o[QStringLiteral("code")] = QStringLiteral("%1").arg(f.command, 2, 16, QLatin1Char('0')).toUpper();
    o[QStringLiteral("command")] = f.name;
    o[QStringLiteral("reply")] = f.reply;
    QJsonObject params;
    for (const Param& p : f.params)
        params[p.name] = p.value;
    o[QStringLiteral("params")] = params;
    o[QStringLiteral("dataLength")] = f.dataLength;
    o[QStringLiteral("data")] = f.data;
    o[QStringLiteral("masked")] = f.masked;
    o[QStringLiteral("checksumOk")] = f.checksumOk;
    if (f.checksumHidden)
        o[QStringLiteral("checksumHidden")] = true;
    if (e.answers) {
        o[QStringLiteral("answers")] = e.answers;
        o[QStringLiteral("tookMs")] = e.tookMs;
    }
    if (e.retryOf)
        o[QStringLiteral("retryOf")] = e.retryOf;
    return o;
}

QString jsonLine(const Entry& e) {
    return QString::fromUtf8(QJsonDocument(toJson(e)).toJson(QJsonDocument::Compact));
}

// A name's position in kLogFormatNames picks the format, so both lists keep the same order.
std::optional<LogFormat> logFormatNamed(const QString& name) {
    constexpr LogFormat kFormats[] = {LogFormat::Raw, LogFormat::Decoded, LogFormat::JsonLines};
    const qsizetype i = kLogFormatNames.indexOf(name);
    if (i < 0)
        return std::nullopt;
    return kFormats[i];
}

// A report's zero padding and whatever follows it are cut off.
QString keptLine(const QString& line) {
    const qsizetype nul = line.indexOf(QChar(0));
    return nul < 0 ? line : line.left(nul);
}

// Raw keeps the lines cut at the first NUL, in Windows-1252 with CRLF. Decoded writes a header and
// UTF-8 lines with CRLF. JSON lines end in LF alone.
QByteArray decodedFile(const QStringList& lines, LogFormat format) {
    QByteArray out;
    if (format == LogFormat::Raw) {
        for (const QString& line : lines)
            out += toWindows1252(keptLine(line)) + "\r\n";
        return out;
    }
    if (format == LogFormat::Decoded)
        out += decodedHeader().toUtf8() + "\r\n";
    for (const Entry& e : decodeLog(lines)) {
        if (format == LogFormat::Decoded)
            out += decodedLine(e).toUtf8() + "\r\n";
        else
            out += jsonLine(e).toUtf8() + '\n';
    }
    return out;
}

// An empty filter lets anything through. Unit and command must match exactly, so notes fail them.
// Text is searched case-insensitively in every cell.
bool matches(const Entry& e, const QString& unit, const QString& command, const QString& text) {
    if (!unit.isEmpty() && (!e.frame || e.frame->unit != unit))
        return false;
    if (!command.isEmpty() && (!e.frame || e.frame->name != command))
        return false;
    if (text.isEmpty())
        return true;
    const QStringList all = cells(e);
    return std::any_of(all.begin(), all.end(),
                       [&text](const QString& c) { return c.contains(text, Qt::CaseInsensitive); });
}

}  // namespace sd::protocol
