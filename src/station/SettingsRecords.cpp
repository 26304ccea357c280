/*
 * Translates the station's configuration-key records, hex text with two digits per byte, to and
 * from keys in the store. Tables give each record's address for two firmware ranges, the order in
 * which records are programmed, and each key's record, offset, width, decoding and the firmware
 * versions that hold it. fromStation checks the four read records, decodes every field into edits
 * and applies them only when all succeed; erasedKeys names fields still all FF. toStation reads
 * and checks the written keys through StoreValues and encodes them as records indexed by
 * programming record number, which verifyRecords compares with what was read back.
 */
#include "station/SettingsRecords.h"

#include "platform/HexDigit.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

namespace sd::settings {

namespace {

// Upper end of the open version ranges.
constexpr unsigned kNewest = std::numeric_limits<unsigned>::max();

// An inclusive range of firmware versions.
struct Versions {
    unsigned from, to;
};
// At most two ranges of firmware versions; an empty one has from above to.
using VersionSet = std::array<Versions, 2>;
// With from 1 above to 0, no version falls in it; it fills the unused slot of a set.
constexpr Versions kNoVersions{1, 0};
constexpr VersionSet kEveryVersion{{{0, kNewest}, kNoVersions}};
// Example: version 1030 lies in the second range of kKvrFunctionVersions and in neither range of
// kSerialAsConnIdVersions; version 300 lies in neither set.
constexpr VersionSet kKvrFunctionVersions{{{0, 296}, {1024, 1039}}};
constexpr VersionSet kSerialAsConnIdVersions{{{304, 1023}, {1040, kNewest}}};
// ClockAllignMeterValues and the auto-start tag.
constexpr VersionSet kFrom290{{{290, kNewest}, kNoVersions}};

constexpr bool contains(const VersionSet& set, unsigned SwVer) {
    return std::any_of(set.begin(), set.end(),
                       [SwVer](Versions r) { return SwVer >= r.from && SwVer <= r.to; });
}

// ---- where the records lie ----

enum Record { FlagWord, Block1, Block2, TagBlock, kReadRecords };

// Firmware at or above this uses address1024, below it address256.
constexpr unsigned kUpperAddressesFrom = 1024;
// One transfer: the record number it fills, its address for each firmware range, and its length in
// bytes.
struct Area {
    int record;
    qint64 address256;   // SwVer 256-1023
    qint64 address1024;  // SwVer 1024 and above
    int length;
};
// Record numbers equal their index here: a field's record picks both its hex text and, through
// this table, its length.
constexpr std::array<Area, kReadRecords> kReadAreas{{
    {FlagWord, 0x02F0, 0x0470, 4},
    {Block1, 0x0900, 0x2600, 64},
    {Block2, 0x0940, 0x2640, 36},
    {TagBlock, 0x0970, 0x2670, 24},
}};
// In the order ProgramSettings writes them. All but record 7 lie inside the read blocks.
constexpr std::array<Area, 9> kProgramAreas{{
    {0, 0x02F0, 0x0470, 4},    // flag word
    {1, 0x0900, 0x2600, 9},    // block 1 offsets 0-8: LED times and state
    {2, 0x0914, 0x2614, 9},    // block 1 offsets 20-28: currents, AutoStart
    {8, 0x0934, 0x2634, 1},    // block 1 offset 52: kvrSerialAsConnId
    {9, 0x093E, 0x263E, 1},    // block 1 offset 62: SmartChargeRampUp
    {4, 0x0923, 0x2623, 2},    // block 1 offsets 35-36: SmartChargePause, UseBackend
    {5, 0x094C, 0x264C, 4},    // block 2 offset 12: LightIntensity
    {10, 0x0970, 0x2670, 24},  // auto-start tag block
    {7, 0x0804, 0x2404, 4},    // UseBackend as a 32-bit number
}};

// Turns a table into transfers for one firmware; a firmware for which transfersKeys is false gets
// an empty list, which verifyRecords treats as not equal.
template <std::size_t N>
std::vector<Transfer> transfersOf(const std::array<Area, N>& areas, unsigned SwVer) {
    std::vector<Transfer> transfers;
    if (!transfersKeys(SwVer))
        return transfers;
    for (const Area& a : areas)
        transfers.push_back(
            {a.record, SwVer >= kUpperAddressesFrom ? a.address1024 : a.address256, a.length});
    return transfers;
}

// Indexed by read record number; used in every error about a record.
constexpr std::array<const char*, kReadRecords> kRecordNames{
    "configuration keys flag word",
    "configuration keys block 1",
    "configuration keys block 2",
    "auto-start tag block",
};

// ---- what the records mean ----

enum class Decode {
    AllOnes,       // true exactly when the word is FFFFFFFF
    Time,          // hour, minute, second; stored "hh:nn", erased bytes as an empty time
    LedIdleState,  // 0 Off, 1 On, 2 Time; above 2 is Time
    CurrentLoss,   // 0 Maximum, 1 Minimum, 2 Pause; above 2 is Maximum
    TrueWhen1,
    TrueWhen0,
    TrueUnless1,  // the station byte 0 means continue charging
    Tenths,       // 32-bit tenths of an ampere; stored "35.0", an erased field empty
    Connectors,   // 0 is 8, above 20 is 20
    Number,       // 32-bit, stored as a signed integer: an erased field reads -1
    Tag,          // length byte n, then n characters; 0 and 255 mean none
};
// What a field's key gets from a firmware outside the field's versions.
enum class Otherwise { Keep, Remove, Zero, Empty };

// Where a key lies in a read record and how it is decoded; `versions` defaults to every firmware,
// and outside them `otherwise` says what the store gets instead of a decoded value.
struct Field {
    int record;
    int offset;
    int width;
    const char* key;
    Decode how;
    VersionSet versions = kEveryVersion;
    Otherwise otherwise = Otherwise::Keep;
};
// In the order the read decodes them.
constexpr std::array<Field, 48> kFields{{
    {FlagWord, 0, 4, "kvrFunction", Decode::AllOnes, kKvrFunctionVersions},
    {Block1, 0, 3, "LedIdleTimeOn", Decode::Time},
    {Block1, 4, 3, "LedIdleTimeOff", Decode::Time},
    {Block1, 8, 1, "LedIdleState", Decode::LedIdleState},
    {Block1, 9, 1, "ExternCurrentLoss", Decode::CurrentLoss},
    {Block1, 11, 1, "VirtualCardId", Decode::TrueWhen1},
    {Block1, 12, 1, "SkipAuthorize", Decode::TrueWhen1},
    {Block1, 13, 1, "CarReconnectCharge", Decode::TrueUnless1},
    {Block1, 14, 1, "DebugValues", Decode::TrueWhen1},
    {Block1, 15, 1, "eLaadFunction", Decode::TrueWhen1},
    {Block1, 20, 4, "PhaseCurrentMaximum", Decode::Tenths},
    {Block1, 24, 4, "PhaseCurrentMinimum", Decode::Tenths},
    {Block1, 28, 1, "AutoStart", Decode::TrueWhen1},
    {Block1, 29, 1, "CablePlugIn", Decode::TrueWhen1},
    {Block1, 30, 1, "ConnectorList", Decode::TrueWhen1},
    {Block1, 31, 1, "ExtraMeterValues", Decode::TrueWhen1},
    {Block1, 32, 1, "GPSValues", Decode::TrueWhen1},
    {Block1, 33, 1, "OfflineOnlyListed", Decode::TrueWhen1},
    {Block1, 34, 1, "AutoStop", Decode::TrueWhen1},
    {Block1, 35, 1, "SmartChargePause", Decode::TrueWhen1},
    {Block1, 36, 1, "UseBackend", Decode::TrueWhen1},
    {Block1, 37, 1, "AmountOfConnectors", Decode::Connectors},
    {Block1, 38, 1, "AutoStopOffline", Decode::TrueWhen1},
    {Block1, 39, 1, "AuthorizeRemoteStart", Decode::TrueWhen1},
    {Block1, 40, 1, "DebugPort", Decode::TrueWhen1},
    {Block1, 41, 1, "SecurityLayer", Decode::TrueWhen1},
    {Block1, 42, 1, "MinimizeServerLoad", Decode::TrueWhen0},
    {Block1, 43, 1, "StopOnInvalidId", Decode::TrueWhen0},
    {Block1, 44, 1, "WebSocketPong", Decode::TrueWhen0},
    {Block1, 48, 1, "LocalAuthOffline", Decode::TrueWhen0},
    {Block1, 49, 1, "LocalPreAuthorize", Decode::TrueWhen0},
    {Block1, 50, 1, "ServicePort", Decode::TrueWhen1},
    {Block1, 51, 1, "kvrResumeAfterReset", Decode::TrueWhen1},
    {Block1, 52, 1, "kvrSerialAsConnId", Decode::TrueWhen1, kSerialAsConnIdVersions, Otherwise::Remove},
    {Block1, 56, 1, "AuthorizeCacheEnable", Decode::TrueWhen1},
    {Block1, 57, 1, "LocalAuthorizeListEnable", Decode::TrueWhen1},
    {Block1, 58, 1, "UnlockEVDisconnect", Decode::TrueWhen0},
    {Block1, 59, 1, "ConnectionInfo", Decode::TrueWhen0},
    {Block1, 60, 1, "MaxUnbalanceCurrent", Decode::TrueWhen0},
    {Block1, 62, 1, "SmartChargeRampUp", Decode::TrueWhen1},
    {Block1, 63, 1, "UseModem", Decode::TrueWhen1},
    {Block2, 0, 4, "HeartBeatInterval", Decode::Number},
    {Block2, 4, 4, "MeterValueSampleInterval", Decode::Number},
    {Block2, 8, 4, "ConnectionTimeOut", Decode::Number},
    {Block2, 12, 4, "LightIntensity", Decode::Number},
    {Block2, 16, 4, "DefaultChargingDelay", Decode::Number},
    {Block2, 32, 4, "ClockAllignMeterValues", Decode::Number, kFrom290, Otherwise::Zero},
    {TagBlock, 0, 24, "TagIdAutoStart", Decode::Tag, kFrom290, Otherwise::Empty},
}};
// Checked at compile time: every field has a key and ends inside its record's read length, so
// decodeField never reads past hex text that checkRecords accepted.
constexpr bool everyFieldInsideItsRecord() {
    for (const Field& f : kFields) {
        if (!f.key || f.offset + f.width > kReadAreas[std::size_t(f.record)].length)
            return false;
    }
    return true;
}
static_assert(everyFieldInsideItsRecord());
// Not interpreted: block 1 offsets 10, 16-19, 45-47, 53-55 and 61; block 2 offsets 20-31.
// Firmware below 256 has only the first 34 bytes of block 1.
constexpr int kLateBlock1Offset = 34;
constexpr unsigned kLateBlock1From = 256;

constexpr quint32 kErasedByte = 0xFF;
constexpr quint32 kErasedWord = 0xFFFFFFFF;
constexpr int kLedStateTime = 2;
constexpr int kCurrentLossPause = 2;
constexpr int kDefaultConnectors = 8;
constexpr int kMostConnectors = 20;
constexpr int kNoTag = 255;
constexpr int kTagBlockBytes = 24;
// A read tag may fill every byte after the length byte, 23 of the 24.
constexpr int kLongestReadTag = kTagBlockBytes - 1;
constexpr int kLongestWrittenTag = kTagBlockBytes - 2;  // the terminator follows it

const QString kConnector0 = QStringLiteral("Connector0");
const QString kSettingsReadPoint = QStringLiteral("SettingsReadPoint");

// ---- hex text ----

bool isHex(QStringView text) {
    // An empty view passes.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return hexDigitValue(c) >= 0; });
}
// Two hex digits starting at character 2*offset; callers check the text with checkRecords first,
// as hexDigitValue gives a negative value for a non-digit.
quint32 byteAt(const QString& record, int offset) {
    return quint32(hexDigitValue(record[2 * offset]) << 4 | hexDigitValue(record[2 * offset + 1]));
}
// Station memory holds numbers least significant byte first.
quint32 littleEndianAt(const QString& record, int offset, int bytes) {
    // Example: digits 10270000 at offset 0 over 4 bytes give 0x00002710, 10000; the last byte is
    // shifted in first.
    quint32 value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | byteAt(record, offset + i);
    return value;
}
// Two uppercase hex digits of the low byte only.
QString byteText(quint32 value) {
    return QString::number(value & 0xFF, 16).toUpper().rightJustified(2, QLatin1Char('0'));
}
// The inverse of littleEndianAt: 10000 over 4 bytes gives 10270000.
QString littleEndianText(quint32 value, int bytes) {
    QString text;
    for (int i = 0; i < bytes; ++i, value >>= 8)
        text += byteText(value);
    return text;
}
QString zeros(int bytes) {
    return QString(2 * bytes, QLatin1Char('0'));
}

QString twoDigits(quint32 value) {
    return QString::number(value).rightJustified(2, QLatin1Char('0'));
}
// Tenths are exact: every 32-bit value keeps all its digits, whatever the user's locale.
QString tenthsText(quint32 tenths) {
    // Example: 350 gives "35.0"; 4294967295 gives "429496729.5".
    return QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10);
}

// ---- decoding ----

struct Edit {
    // One store change, applied only after every field has decoded.
    QString key;
    std::optional<QString> value;  // none: remove the key
};

QString stationFault(int record, const QString& what) {
    return QStringLiteral("The %1 read from the station %2").arg(QLatin1String(kRecordNames[record]), what);
}

// Requires exactly the four read records, each holding only hex digits, two per byte of its area
// (8, 128, 72 and 48 characters); returns the first problem found, or empty text.
QString checkRecords(const QStringList& records) {
    for (const Area& a : kReadAreas) {
        if (a.record >= records.size())
            return QStringLiteral("The %1 is missing from what was read from the station.")
                .arg(QLatin1String(kRecordNames[a.record]));
        const QString& r = records[a.record];
        if (r.size() != 2 * a.length)
            return stationFault(a.record, QStringLiteral("has %1 characters where %2 hex digits belong.")
                                              .arg(r.size())
                                              .arg(2 * a.length));
        if (!isHex(r))
            return stationFault(a.record, QStringLiteral("holds characters that are not hex digits."));
    }
    // Extra records are reported only after the expected four have passed.
    if (records.size() > kReadRecords)
        return QStringLiteral("What was read of the configuration keys holds %1 records where %2 belong.")
            .arg(records.size())
            .arg(int(kReadRecords));
    return {};
}

// The value of a decoded field, or an error naming it.
std::optional<QString> decodeField(const Field& f, const QString& r, QString* error) {
    const QString key = QLatin1String(f.key);
    // Flags are stored as "1" or "0".
    const auto yes = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); };
    switch (f.how) {
        case Decode::AllOnes:
            return yes(littleEndianAt(r, f.offset, f.width) == 0xFFFFFFFF);
        case Decode::Time: {
            const quint32 hour = byteAt(r, f.offset), minute = byteAt(r, f.offset + 1),
                          second = byteAt(r, f.offset + 2);
            // A fresh station's erased bytes: not programmed, kept as an empty time.
            if (hour == kErasedByte && minute == kErasedByte && second == kErasedByte)
                return QString();
            // Seconds are checked but not kept: the store holds hh:nn only. Example: bytes 07 1E
            // 00 give "07:30".
            if (hour > 23 || minute > 59 || second > 59) {
                *error = stationFault(f.record,
                                      QStringLiteral("holds %1:%2:%3 for %4, which is not a time of day.")
                                          .arg(twoDigits(hour), twoDigits(minute), twoDigits(second), key));
                return std::nullopt;
            }
            return twoDigits(hour) + QLatin1Char(':') + twoDigits(minute);
        }
        case Decode::LedIdleState:
            // Values above 2 are stored as 2.
            return QString::number(std::min(byteAt(r, f.offset), quint32(kLedStateTime)));
        case Decode::CurrentLoss: {
            const quint32 loss = byteAt(r, f.offset);
            // Values above 2 are stored as 0.
            return QString::number(loss > kCurrentLossPause ? 0 : loss);
        }
        case Decode::TrueWhen1:
            return yes(byteAt(r, f.offset) == 1);
        case Decode::TrueWhen0:
            return yes(byteAt(r, f.offset) == 0);
        case Decode::TrueUnless1:
            return yes(byteAt(r, f.offset) != 1);
        case Decode::Tenths: {
            const quint32 tenths = littleEndianAt(r, f.offset, f.width);
            // All four bytes erased gives an empty value; any other value, however large, is
            // written as tenths.
            return tenths == kErasedWord ? QString() : tenthsText(tenths);
        }
        case Decode::Connectors: {
            const quint32 n = byteAt(r, f.offset);
            // Example: 0 gives 8 and 0x19 (25) gives 20.
            return QString::number(n == 0 ? kDefaultConnectors : std::min(n, quint32(kMostConnectors)));
        }
        case Decode::Number:
            // The cast makes an erased word 0xFFFFFFFF read as -1.
            return QString::number(static_cast<qint32>(littleEndianAt(r, f.offset, f.width)));
        case Decode::Tag: {
            const quint32 n = byteAt(r, f.offset);
            QString tag;
            if (n == 0 || n == kNoTag)
                return tag;
            // At most 23 characters are taken, even when the length byte says more; each byte
            // becomes the character of that code.
            for (int i = 1; i <= std::min(int(n), kLongestReadTag); ++i) {
                const quint32 c = byteAt(r, f.offset + i);
                // A line break or another control character would break the store's and the files' lines.
                if (c < 0x20 || c == 0x7F) {
                    *error = stationFault(
                        f.record,
                        QStringLiteral("holds a control character (byte %1) in %2.").arg(byteText(c), key));
                    return std::nullopt;
                }
                tag += QChar(char16_t(c));
            }
            return tag;
        }
    }
    return std::nullopt;
}

// Goes through the fields in table order and stops at the first that does not decode, so a record
// with one bad field yields no edits at all.
std::optional<std::vector<Edit>> decode(const QStringList& records, unsigned SwVer, QString* error) {
    std::vector<Edit> edits;
    for (const Field& f : kFields) {
        // These keys get no edit, so the store keeps what it held.
        if (f.record == Block1 && f.offset >= kLateBlock1Offset && SwVer < kLateBlock1From)
            continue;
        const QString key = QLatin1String(f.key);
        // Outside a field's versions no byte is read; its key is kept, removed, set to 0 or set to
        // empty text, as the field says.
        if (!contains(f.versions, SwVer)) {
            switch (f.otherwise) {
                case Otherwise::Keep:
                    break;
                case Otherwise::Remove:
                    edits.push_back({key, std::nullopt});
                    break;
                case Otherwise::Zero:
                    edits.push_back({key, QStringLiteral("0")});
                    break;
                case Otherwise::Empty:
                    edits.push_back({key, QString()});
                    break;
            }
            continue;
        }
        const std::optional<QString> value = decodeField(f, records[f.record], error);
        if (!value)
            return std::nullopt;
        edits.push_back({key, *value});
    }
    return edits;
}

// ---- encoding ----

// Reads the written keys from the store and collects what the station's fields cannot hold.
class StoreValues {
  public:
    explicit StoreValues(const IniDocument& store) : store_(store) {}
    const QStringList& problems() const { return problems_; }

    // A yes/no key: any integer, not 0 is yes.
    bool flag(const char* key, bool fallback) {
        return integer(key, fallback ? 1 : 0, std::numeric_limits<int>::min(),
                       std::numeric_limits<int>::max(),
                       QStringLiteral("not a number (0 for No, 1 for Yes)")) != 0;
    }

    // An absent key gives the fallback without complaint. A present one is read with fallbacks 0
    // and 1; when those reads disagree the fallback was returned, so the text is refused, as is
    // any value outside lowest..highest.
    int integer(const char* key, int fallback, int lowest, int highest, const QString& reason) {
        const QString k = QLatin1String(key);
        if (!store_.ValueExists(kSection, k))
            return fallback;
        const int a = store_.ReadInteger(kSection, k, 0);
        const int b = store_.ReadInteger(kSection, k, 1);
        if (a != b || a < lowest || a > highest) {
            refuse(k, reason);
            return fallback;
        }
        return a;
    }

    struct HourMinute {
        quint32 hour = 0, minute = 0;
    };
    // "hh:nn"; a single-digit hour and seconds (dropped) are taken as well.
    HourMinute time(const char* key) {
        // Example: "7:30" and "07:30:15" give 7 and 30; "24:00" and "7:3" are refused.
        static const QRegularExpression kTime(QStringLiteral("^(\\d{1,2}):(\\d{2})(?::(\\d{2}))?$"));
        const QString k = QLatin1String(key);
        if (!store_.ValueExists(kSection, k))
            return {};
        const auto m = kTime.match(store_.ReadString(kSection, k, QString()).trimmed());
        const bool ok = m.hasMatch() && m.captured(1).toUInt() <= 23 && m.captured(2).toUInt() <= 59 &&
                        (m.captured(3).isEmpty() || m.captured(3).toUInt() <= 59);
        if (!ok) {
            refuse(k, QStringLiteral("not a time of day from 00:00 to 23:59"));
            return {};
        }
        return {m.captured(1).toUInt(), m.captured(2).toUInt()};
    }

    // Amperes with a point as decimal separator, truncated to tenths; counted in whole digits, so "16.5"
    // is 165 and never 164.99.
    quint32 tenths(const char* key, const char* fallback) {
        static const QRegularExpression kAmperes(QStringLiteral("^(\\d*)(?:\\.(\\d*))?$"));
        const QString k = QLatin1String(key);
        // An absent key reads as the fallback text and is parsed like a stored one.
        const QString text = store_.ReadString(kSection, k, QLatin1String(fallback)).trimmed();
        const auto m = kAmperes.match(text);
        const QString whole = m.captured(1), fraction = m.captured(2);
        quint64 value = 0;
        // Accepted: "16", "16.", ".5" and "16.57", which gives 165 since only the first fraction
        // digit counts; "." and empty text are refused.
        bool ok = m.hasMatch() && !(whole.isEmpty() && fraction.isEmpty());
        for (QChar c : whole) {
            value = value * 10 + quint64(c.digitValue());
            // Stops once the whole part passes the 32-bit range, so a long string of digits cannot
            // overflow the 64-bit sum.
            if (value > std::numeric_limits<quint32>::max()) {
                ok = false;
                break;
            }
        }
        value = value * 10 + quint64(fraction.isEmpty() ? 0 : fraction.front().digitValue());
        if (!ok || value > std::numeric_limits<quint32>::max()) {
            refuse(k, QStringLiteral("not a current from 0.0 to %1 amperes")
                          .arg(tenthsText(std::numeric_limits<quint32>::max())));
            // A refused current gives 0 here, but toStation writes nothing once any key is
            // refused.
            return 0;
        }
        return quint32(value);
    }

    // A tag that is too long, or holds a character above 0xFF, is refused, with only one reason
    // recorded per key; the text is returned either way, and toStation stops before using it.
    QString tag(const char* key) {
        const QString k = QLatin1String(key);
        const QString tag = store_.ReadString(kSection, k, QString());
        if (tag.size() > kLongestWrittenTag)
            refuse(k,
                   QStringLiteral("longer than the %1 characters its block holds").arg(kLongestWrittenTag));
        else if (std::any_of(tag.begin(), tag.end(), [](QChar c) { return c.unicode() > 0xFF; }))
            refuse(k, QStringLiteral("holding a character the station cannot store"));
        return tag;
    }

  private:
    // Quotes the text as it stands in the store.
    void refuse(const QString& key, const QString& reason) {
        problems_ << QStringLiteral("The configuration key %1 holds \"%2\", which is %3.")
                         .arg(key, store_.ReadString(kSection, key, QString()), reason);
    }

    const IniDocument& store_;
    QStringList problems_;
};

// Offsets of the four shared keys in the ChargeBox configuration record.
constexpr int kBoxLightIntensity = kBoxKeys[0].offset;
constexpr int kBoxAutoStart = kBoxKeys[1].offset;
constexpr int kBoxSmartChargeRampUp = kBoxKeys[2].offset;
constexpr int kBoxSerialAsConnId = kBoxKeys[3].offset;

constexpr int kLightLowest = 0;
constexpr int kLightHighest = 100;

}  // namespace

bool transfersKeys(unsigned SwVer) {
    return SwVer >= kTransferFromVersion;
}

bool flagWordIsKvrFunction(unsigned SwVer) {
    return contains(kKvrFunctionVersions, SwVer);
}

bool carriesSerialAsConnId(unsigned SwVer) {
    return contains(kSerialAsConnIdVersions, SwVer);
}

std::vector<Transfer> readTransfers(unsigned SwVer) {
    return transfersOf(kReadAreas, SwVer);
}

std::vector<Transfer> programTransfers(unsigned SwVer) {
    return transfersOf(kProgramAreas, SwVer);
}

// Nothing is written to either store unless every record checks and every field decodes; on
// failure the first problem goes to `error` when one is given.
bool fromStation(const QStringList& StationData, unsigned SwVer, IniDocument& store,
                 IniDocument& connectorStore, QString* error) {
    QString fault = checkRecords(StationData);
    std::optional<std::vector<Edit>> edits;
    if (fault.isEmpty())
        edits = decode(StationData, SwVer, &fault);
    if (!edits) {
        if (error)
            *error = fault;
        return false;
    }
    // Sets SettingsReadPoint under Connector0, only on a successful decode.
    connectorStore.WriteBool(kConnector0, kSettingsReadPoint, true);
    // An edit without a value removes the key; an empty value stores empty text.
    for (const Edit& e : *edits) {
        if (e.value)
            store.WriteString(kSection, e.key, *e.value);
        else
            store.DeleteKey(kSection, e.key);
    }
    return true;
}

// Names the fields whose hex digits are all F, in either case; records that fail checkRecords give
// an empty list, and fields outside the firmware's versions are skipped.
QStringList erasedKeys(const QStringList& StationData, unsigned SwVer) {
    QStringList keys;
    if (!checkRecords(StationData).isEmpty())
        return keys;
    for (const Field& f : kFields) {
        const QString& record = StationData[f.record];
        if (!contains(f.versions, SwVer) || 2 * (f.offset + f.width) > record.size())
            continue;
        const QStringView digits = QStringView(record).mid(2 * f.offset, 2 * f.width);
        if (std::all_of(digits.begin(), digits.end(), [](QChar c) { return c == u'F' || c == u'f'; }))
            keys << QLatin1String(f.key);
    }
    return keys;
}

// Reads every key first, so all problems are reported together, and writes StationData only when
// there are none. StationData is indexed by the record numbers in kProgramAreas; 3 stays empty and
// 6 is the ChargeBox configuration record, neither of them a program transfer.
bool toStation(const IniDocument& store, QStringList* StationData, QString* error) {
    StoreValues v(store);
    const auto on = v.time("LedIdleTimeOn");
    const auto off = v.time("LedIdleTimeOff");
    const int ledState =
        v.integer("LedIdleState", 0, 0, kLedStateTime, QStringLiteral("not 0 (Off), 1 (On) or 2 (Time)"));
    // Absent currents are taken as 35.0 and 6.0 amperes, 350 and 60 tenths.
    const quint32 maximum = v.tenths("PhaseCurrentMaximum", "35.0");
    const quint32 minimum = v.tenths("PhaseCurrentMinimum", "6.0");
    const bool autoStart = v.flag("AutoStart", false);
    const bool pause = v.flag("SmartChargePause", true);
    const bool backend = v.flag("UseBackend", true);
    const int light = v.integer(
        "LightIntensity", 50, kLightLowest, kLightHighest,
        QStringLiteral("not a whole percentage from %1 to %2").arg(kLightLowest).arg(kLightHighest));
    const bool serialAsConnId = v.flag("kvrSerialAsConnId", true);
    const bool rampUp = v.flag("SmartChargeRampUp", true);
    const QString tag = v.tag("TagIdAutoStart");
    if (!v.problems().isEmpty()) {
        if (error)
            *error = v.problems().join(QStringLiteral("\r\n"));
        return false;
    }

    // The ChargeBox record is all zeros except the four shared keys, one byte each; example: a
    // light intensity of 50 puts 32 at its offset.
    QString box = zeros(kBoxRecordBytes);
    box.replace(2 * kBoxLightIntensity, 2, byteText(quint32(light)));
    box.replace(2 * kBoxAutoStart, 2, byteText(autoStart));
    box.replace(2 * kBoxSmartChargeRampUp, 2, byteText(rampUp));
    box.replace(2 * kBoxSerialAsConnId, 2, byteText(serialAsConnId));

    // Length byte, characters, a 0 terminator, then zero padding to 24 bytes: a tag of 3
    // characters takes 5 bytes and 19 of padding. An empty tag gives 24 zero bytes.
    QString tagBlock;
    if (!tag.isEmpty()) {
        tagBlock = byteText(quint32(tag.size()));
        for (QChar c : tag)
            tagBlock += byteText(c.unicode());
        tagBlock += byteText(0);
    }
    tagBlock = tagBlock.leftJustified(2 * kTagBlockBytes, QLatin1Char('0'));

    // Record 0, the flag word, is FFFFFFFF when kvrSerialAsConnId is on and zero otherwise. Record
    // 1 is the nine bytes from block 1 offset 0: each time as hour, minute and two zero bytes,
    // then the LED state. Record 2 is the two currents, least significant byte first, and
    // AutoStart. Record 7 repeats UseBackend as a 32-bit number.
    StationData->clear();
    *StationData << (serialAsConnId ? QStringLiteral("FFFFFFFF") : zeros(4))
                 << byteText(on.hour) + byteText(on.minute) + zeros(2) + byteText(off.hour) +
                        byteText(off.minute) + zeros(2) + byteText(quint32(ledState))
                 << littleEndianText(maximum, 4) + littleEndianText(minimum, 4) + byteText(autoStart)
                 << QString() << byteText(pause) + byteText(backend) << littleEndianText(quint32(light), 4)
                 << box << littleEndianText(backend, 4) << byteText(serialAsConnId) << byteText(rampUp)
                 << tagBlock;
    return true;
}

// readBack is ordered as programTransfers, while StationData is indexed by record number, so
// read-back entry i is compared with StationData[record of transfer i]. Any empty or differing
// entry, a wrong count or no transfers at all gives false; `differing` collects the record
// numbers.
bool verifyRecords(const QStringList& StationData, const QStringList& readBack, unsigned SwVer,
                   QList<int>* differing) {
    const std::vector<Transfer> areas = programTransfers(SwVer);
    bool equal = !areas.empty() && readBack.size() == qsizetype(areas.size());
    for (std::size_t i = 0; i < areas.size(); ++i) {
        const QString read = readBack.value(qsizetype(i));
        if (read.isEmpty() || read != StationData.value(areas[i].record)) {
            equal = false;
            if (differing)
                *differing << areas[i].record;
        }
    }
    return equal;
}

}  // namespace sd::settings
