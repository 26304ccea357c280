/*
 * Converts a ChargePoint's connector data between three forms: the hex records read from or
 * written to the station, the store (an IniDocument with a Connector<n> section per position, 0
 * being the ChargePoint, and rfConnector<k> sections for the RF table), and the TConList entries
 * the Connectors page edits. fromStation checks every record's length and digits before it writes
 * anything, then decodes the list block, the optional settings blocks, the RF table and each
 * present box's configuration and CCID records. toStation encodes the list block and RF table back
 * from the store. toList and fromList copy between store and list, and ConFileToConnectors merges
 * a configuration file's available positions into the list before calling fromList. Byte offsets
 * come from layoutFor by firmware version, while box-version thresholds decide which configuration
 * fields are decoded, zeroed or left alone.
 */
#include "station/ConnectorRecords.h"

#include "link/Conversie.h"
#include "platform/HexDigit.h"

#include <algorithm>
#include <limits>

namespace sd::connectors {

namespace {

// The open upper bound of a verify range: no version is above it, so a range with it applies from
// its first version on.
constexpr unsigned kNoLimit = std::numeric_limits<unsigned>::max();

// The store's serial digits from this firmware on.
constexpr unsigned kEightDigitSerialsFrom = 1024;
// fromList writes serials up to this value with 7 digits and any larger serial with 8.
constexpr quint32 kLargestSevenDigitSerial = 0x9999999;
// An RF table entry is 32 hex digits (16 bytes), so entry k starts at digit 32*k.
constexpr int kRfEntryDigits = 32;
// toStation pads the RF table text with zeros to at least this many digits, even when the layout
// has no RF table.
constexpr int kRfTableMinDigits = 320;
constexpr char kRfEntryMarker[] = "02";  // byte 7 of an RF entry; written, never read
// 1-based character positions inside an RF entry: the type byte spans characters 13-14 and the
// marker 15-16.
constexpr int kRfTypeChar = 13;
constexpr int kRfMarkerChar = 15;
// A CCID record is 12 digits, cut from an 18-digit ReadCCID result starting at its 7th character.
constexpr int kCcidDigits = 12;
constexpr int kCcidResultDigits = 18;
constexpr int kCcidRecordFrom = 7;  // of ReadCCID's result
// The configuration record decodes a box's RF type from the RF table from this box version on (see below).
constexpr unsigned kRfFromBoxVersion = 1024;

// Filled with the position or entry number: position 0 is the ChargePoint, 1 to kPositions the
// boxes.
const QString kConnectorSection = QStringLiteral("Connector%1");
const QString kRfSection = QStringLiteral("rfConnector%1");
const QString kSerial = QStringLiteral("Serial");
const QString kVersion = QStringLiteral("Version");
const QString kCounter = QStringLiteral("Counter");
const QString kAvailable = QStringLiteral("Available");
const QString kSettingsReadPoint = QStringLiteral("SettingsReadPoint");
const QString kLightIntensity = QStringLiteral("LightIntensity");
const QString kAutoStart = QStringLiteral("AutoStart");
const QString kRelay = QStringLiteral("Relay32A");
const QString kOldRelay = QStringLiteral("Relais32A");
const QString kPhase = QStringLiteral("PhaseConnected");
const QString kMeter = QStringLiteral("kWhMeterAddress");
const QString kCableLock = QStringLiteral("CableLock");
const QString kInput1 = QStringLiteral("Input1");
const QString kInput2 = QStringLiteral("Input2");
const QString kCcidVersion = QStringLiteral("CCID_version");
const QString kCcidChecksum = QStringLiteral("CCID_checksum");
const QString kRfCommunicatie = QStringLiteral("RFCommunicatie");
const QString kRfSerial = QStringLiteral("rfSerial");
const QString kRfType = QStringLiteral("rfType");

QString connectorSection(int n) {
    return kConnectorSection.arg(n);
}
QString rfSection(int k) {
    return kRfSection.arg(k);
}

// True for empty text as well, since all_of over nothing holds; each caller here checks the length
// first.
bool isHex(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return hexDigitValue(c) >= 0; });
}

// Writes `bytes` bytes of `value`, least significant first, as two hex characters per byte from
// character 2*byte on. For example 0x1234 in two bytes at byte 3 replaces characters 6-9 (0-based)
// with "3412". Callers first build the record as zeros of its full length.
void putLittleEndian(QString& record, int byte, int bytes, quint32 value) {
    for (int i = 0; i < bytes; ++i, value >>= 8)
        record.replace(2 * (byte + i), 2, hexText(value & 0xFF, 2));
}

// 1-based character positions, as the record tables count; positions past the end read as 0.
quint32 digitsAt(const QString& record, int firstChar, int digits) {
    // For example firstChar 21 with 8 digits reads characters 21-28, the DefaultChargingDelay
    // field, most significant digit first.
    return quint32(HexToInt(record.mid(firstChar - 1, digits)));
}

// Store numbers are ints; a 32-bit station value keeps its bits.
int asStoreInt(quint32 value) {
    // For example 0xFFFFFFFF is stored as -1, and toStation's quint32 cast turns -1 back into
    // 0xFFFFFFFF.
    return static_cast<int>(value);
}

// A name from the store: an exact name, or the decimal code kept for a station code without a name.
std::optional<int> storeCode(NameTable names, const QString& text) {
    // An exact, case-sensitive name wins; otherwise only a decimal 0..255 is taken, so "300" or
    // "abc" gives nothing and the caller keeps or defaults the code.
    if (const auto code = codeOf(names, text))
        return code;
    bool ok = false;
    const int code = text.toInt(&ok);
    return ok && code >= 0 && code <= 0xFF ? std::optional<int>(code) : std::nullopt;
}

// ---- the ChargeBox configuration record ----

enum class Decode {
    Byte,        // the byte's value
    Value,       // a 16- or 32-bit number, most significant byte first
    Relay,       // relay name; above 16/32A only for boxes above version 280
    Input,       // input function name
    MeterKind,   // 0 pulse, 1 digital; anything above counts as digital
    Phase,       // the byte is twice the phase's row
    YesWhen1,    // boolean
    YesUnless1,  // boolean, inverted
    Ccid,        // CCID name; the box sends 6 and 22 for the two trip rows
};

// presentAbove kAlways decodes the field for every box version, because V is unsigned and never at
// most -1; zeroUpTo kNever then has no effect.
constexpr qint64 kAlways = -1;
constexpr qint64 kNever = -1;
// One field of the box configuration record: its 1-based first character and hex digit count, the
// store key, how the digits become the key's value, and two box-version thresholds. For example
// TripCurrentAC (280, 278): versions up to 278 store 0, versions 279 and 280 leave the key as it
// was, and above 280 characters 63-64 are decoded.
struct ConField {
    int firstChar;
    int digits;
    const char* key;
    Decode how;
    qint64 presentAbove;  // decoded when the box version V is above this
    qint64 zeroUpTo;  // otherwise stored as zero / no when V is at most this; else the key keeps its value
};
// The configuration record as the Connectors page decodes it. Characters 35-38 are unused; 73-86 are only
// compared by VerifyConConfig.
constexpr std::array<ConField, 23> kConFields{{
    {1, 2, "LightIntensity", Decode::Byte, kAlways, kNever},
    {3, 2, "Relay32A", Decode::Relay, kAlways, kNever},
    {5, 2, "Input1", Decode::Input, kAlways, kNever},
    {7, 2, "Input2", Decode::Input, kAlways, kNever},
    {9, 2, "kWhMeterAddress", Decode::MeterKind, kAlways, kNever},
    {11, 2, "PhaseConnected", Decode::Phase, kAlways, kNever},
    {13, 2, "CableLock", Decode::YesWhen1, kAlways, kNever},
    {15, 2, "CarReconnectCharge", Decode::YesUnless1, kAlways, kNever},
    {17, 2, "eLaadFunction", Decode::YesWhen1, 256, 256},
    {19, 2, "VirtualCardId", Decode::YesWhen1, kAlways, kNever},
    {21, 8, "DefaultChargingDelay", Decode::Value, kAlways, kNever},
    {29, 2, "ProtectionRelay", Decode::YesWhen1, 256, 256},
    {31, 2, "AutoStart", Decode::YesWhen1, kAlways, kNever},
    {33, 2, "CablePlugIn", Decode::YesWhen1, kAlways, kNever},
    {39, 4, "ConnectionTimeOut", Decode::Value, kAlways, kNever},
    {43, 8, "StatusBInterval", Decode::Value, kAlways, kNever},
    {51, 8, "MeterValueSampleInterval", Decode::Value, kAlways, kNever},
    {59, 2, "AutoStop", Decode::YesWhen1, kAlways, kNever},
    {61, 2, "CCID", Decode::Ccid, 278, 278},
    {63, 2, "TripCurrentAC", Decode::Byte, 280, 278},
    {65, 2, "TripCurrentDC", Decode::Byte, 280, 278},
    {67, 2, "AuthorizeRemoteStart", Decode::Byte, 280, kNever},
    {69, 4, "PulsenkWh", Decode::Value, 280, 278},
}};

// Relay code 1 is the 16/32A name. decodeField stores code 1 for any higher code a box up to
// version 280 reports, and fromList asks before it writes one for such a box.
constexpr unsigned kRelayBeyondSixteenThirtyTwoAbove = 280;
constexpr int kRelaySixteenThirtyTwo = 1;

struct CcidCode {
    int code;
    int row;
};
// Box codes mapped to rows of kCcidNames: 0-4 are their own rows, while 6 shares row 3 and 22
// shares row 4, so a box reporting 22 stores row 4's name.
constexpr std::array<CcidCode, 7> kCcidCodes{{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {6, 3}, {22, 4}}};

// A code missing from kCcidCodes is stored as its decimal number, which storeCode accepts back in
// toList when it lies in 0..255.
QString ccidName(int code) {
    for (const auto& c : kCcidCodes) {
        if (c.code == code)
            return QString::fromLatin1(kCcidNames[std::size_t(c.row)]);
    }
    return QString::number(code);
}

// Decodes one field into the section. A version at or below presentAbove stores zero or No when it
// is also at most zeroUpTo, and otherwise leaves the key untouched. Only versions above
// presentAbove read the record's digits.
void decodeField(const ConField& f, const QString& record, unsigned V, IniDocument& store,
                 const QString& section) {
    const QString key = QLatin1String(f.key);
    if (qint64(V) <= f.presentAbove) {
        if (qint64(V) > f.zeroUpTo)
            return;
        // The zero takes the key's own form: the text "0" for CCID, No for a YesWhen1 flag, the
        // integer 0 for anything else.
        if (f.how == Decode::Ccid)
            store.WriteString(section, key, QStringLiteral("0"));
        else if (f.how == Decode::YesWhen1)
            store.WriteBool(section, key, false);
        else
            store.WriteInteger(section, key, 0);
        return;
    }
    const quint32 value = digitsAt(record, f.firstChar, f.digits);
    switch (f.how) {
        case Decode::Byte:
        case Decode::Value:
            store.WriteInteger(section, key, asStoreInt(value));
            break;
        case Decode::Relay: {
            // For example a version-280 box reporting 2 stores code 1's name, while a version-281
            // box stores the name of code 2, or "2" when the table has no such row.
            const bool limited = V <= kRelayBeyondSixteenThirtyTwoAbove && value > kRelaySixteenThirtyTwo;
            store.WriteString(section, key,
                              nameOf(kRelayNames, limited ? kRelaySixteenThirtyTwo : int(value)));
            break;
        }
        case Decode::Input:
            store.WriteString(section, key, nameOf(kInputNames, int(value)));
            break;
        case Decode::MeterKind:
            // Any value above 1 counts as digital: 5 is stored as 1.
            store.WriteInteger(section, key, value > 1 ? 1 : int(value));
            break;
        case Decode::Phase:
            // The byte is twice the row: 4 gives row 2's name, and an odd 5 also gives row 2
            // through integer division.
            store.WriteString(section, key, nameOf(kPhaseNames, int(value / 2)));
            break;
        case Decode::YesWhen1:
            store.WriteBool(section, key, value == 1);
            break;
        case Decode::YesUnless1:
            // Only the byte 1 stores No; 0 or any other value stores Yes.
            store.WriteBool(section, key, value != 1);
            break;
        case Decode::Ccid:
            store.WriteString(section, key, ccidName(int(value)));
            break;
    }
}

// ---- the ChargePoint's station settings blocks ----

struct SettingsFlag {
    // Byte offset within block A, read as one byte.
    int byte;
    const char* key;
    // True for CarReconnectCharge, stored as Yes when its byte is not 1, as Decode::YesUnless1
    // does for a box.
    bool inverted;
};
// Block A: bytes 11..39 of the ChargePoint's settings block 1. A flag is yes when its byte is 1.
constexpr std::array<SettingsFlag, 7> kSettingsA{{
    {0, "VirtualCardId", false},
    {2, "CarReconnectCharge", true},
    {4, "eLaadFunction", false},
    {17, "AutoStart", false},
    {18, "CablePlugIn", false},
    {23, "AutoStop", false},
    {28, "AuthorizeRemoteStart", false},
}};
struct SettingsNumber {
    // Byte offset within block B of a little-endian 32-bit number.
    int byte;
    const char* key;
};
// Block B: bytes 0..19 of its settings block 2, 32-bit numbers.
constexpr std::array<SettingsNumber, 5> kSettingsB{{
    {0, "StatusBInterval"},
    {4, "MeterValueSampleInterval"},
    {8, "ConnectionTimeOut"},
    {12, "LightIntensity"},
    {16, "DefaultChargingDelay"},
}};

// The RF table's type byte is read as the decimal number its two digits spell.
int rfTypeCode(const QString& digits) {
    // For example "12" is read as 12, not 0x12; only digits with a letter, such as "0A", fall back
    // to hex and give 10.
    bool ok = false;
    const int decimal = digits.toInt(&ok, 10);
    return ok ? decimal : int(HexToInt(digits));
}

// ---- store <-> list ----

struct IntKey {
    // An integer key copied from the store into a TConItem member; `fallback` is used when the
    // store lacks the key (1 for the meter address, 1000 for the pulses per kWh, 0 otherwise).
    const char* key;
    int TConItem::*member;
    int fallback;
};
constexpr std::array<IntKey, 10> kIntKeys{{
    {"Counter", &TConItem::ConTeller, 0},
    {"ConnectionTimeOut", &TConItem::ConConnectTimeOut, 0},
    {"StatusBInterval", &TConItem::ConStatusBInterval, 0},
    {"MeterValueSampleInterval", &TConItem::ConMeterValueSamp, 0},
    {"DefaultChargingDelay", &TConItem::ConDefChargeDelay, 0},
    {"LightIntensity", &TConItem::ConLightIntensity, 0},
    {"kWhMeterAddress", &TConItem::ConMeterAddress, 1},
    {"TripCurrentAC", &TConItem::ConCurrentAC, 0},
    {"TripCurrentDC", &TConItem::ConCurrentDC, 0},
    {"PulsenkWh", &TConItem::ConPulsenKWH, 1000},
}};
struct BoolKey {
    const char* key;
    bool TConItem::*member;
};
// All of them default to no when the store lacks them.
constexpr std::array<BoolKey, 10> kBoolKeys{{
    {"CableLock", &TConItem::ConCableLock},
    {"CarReconnectCharge", &TConItem::ConCarReconnect},
    {"eLaadFunction", &TConItem::ConELaadFunction},
    {"VirtualCardId", &TConItem::ConVirtualCardID},
    {"ProtectionRelay", &TConItem::ConProtectRelay},
    {"AuthorizeRemoteStart", &TConItem::ConAuthorizeRemoteStart},
    {"AutoStart", &TConItem::ConAutoStart},
    {"CablePlugIn", &TConItem::ConCablePlugIn},
    {"AutoStop", &TConItem::ConAutoStop},
    {"SettingsReadPoint", &TConItem::ConSettingsReadPoint},
}};
// A key stored as a name whose member holds the name's row in `names`; storeCode also accepts a
// decimal 0..255 in its place.
struct NameKey {
    const char* key;
    int TConItem::*member;
    NameTable names;
};
// A missing key reads as the table's first name.
constexpr std::array<NameKey, 5> kNameKeys{{
    {"Relay32A", &TConItem::ConRelay, kRelayNames},
    {"CCID", &TConItem::ConCCID, kCcidNames},
    {"PhaseConnected", &TConItem::ConPhase, kPhaseNames},
    {"Input1", &TConItem::ConInput1, kInputNames},
    {"Input2", &TConItem::ConInput2, kInputNames},
}};

// Row 0 of the table, used as the none or default name; `front()` needs a table with at least one
// name.
QString firstName(NameTable names) {
    return QString::fromLatin1(names.front());
}

// ---- validation of what the station delivered ----

struct Expected {
    // Names the record in the message.
    QString what;
    // Record lengths in hex digits, not bytes.
    QList<int> digits;  // accepted lengths
};

// Returns an empty text when the record has an accepted length and only hex digits, otherwise the
// message for the first failing check; the length is checked before the digits. Accepted lengths
// {24, 40} would be listed as "24 or 40".
QString checkRecord(const QString& record, const Expected& e) {
    if (!e.digits.contains(int(record.size()))) {
        QStringList lengths;
        for (int d : e.digits)
            lengths << QString::number(d);
        return QStringLiteral("The %1 read from the station has %2 characters where %3 hex digits belong.")
            .arg(e.what)
            .arg(record.size())
            .arg(lengths.join(QStringLiteral(" or ")));
    }
    if (!isHex(record))
        return QStringLiteral("The %1 read from the station holds characters that are not hex digits.")
            .arg(e.what);
    return {};
}

// ---- the configuration file ----

// An integer from the file, or nothing when the value is not one.
std::optional<int> fileInteger(const IniDocument& file, const QString& section, const QString& key) {
    // The same key is read with two different defaults: a value that parses gives the same number
    // both times, while one that falls back to its default gives 0 and 1, which differ and so give
    // nothing.
    const int a = file.ReadInteger(section, key, 0);
    const int b = file.ReadInteger(section, key, 1);
    return a == b ? std::optional<int>(a) : std::nullopt;
}

// A station code is one byte. A file may hold one without a name: the store keeps such a code as its number
// and the file is written from the store.
std::optional<int> fileByteCode(const IniDocument& file, const QString& section, const QString& key) {
    // A byte-sized integer only: -1 or 256 give nothing.
    const auto number = fileInteger(file, section, key);
    return number && *number >= 0 && *number <= 0xFF ? number : std::nullopt;
}

// A table value of a file section: its name or its code. Absent: the given default.
std::optional<int> fileCode(const IniDocument& file, const QString& section, const QString& key,
                            NameTable names, int fallback) {
    // An absent key gives the fallback, a known name its row, and otherwise a byte-sized integer;
    // an unknown name or a number over 255 gives nothing, so the entry keeps its code.
    if (!file.ValueExists(section, key))
        return fallback;
    if (const auto code = codeOf(names, file.ReadString(section, key, QString())))
        return code;
    return fileByteCode(file, section, key);
}

// What one available position of the file holds. These values are shown, not written to the station by this
// tool: a name or code no table has leaves the entry's code as it was (none here), and a code without a name
// is kept and shown as its number.
struct FileConnector {
    // Each code is nothing when the file's text matched no name and was no byte-sized number;
    // ConFileToConnectors then keeps the entry's code.
    std::optional<int> phase, meter, relay, input1, input2;
    bool cableLock = true;
};

FileConnector readFileConnector(const IniDocument& file, const QString& section, bool oldTool) {
    FileConnector c;
    c.phase = fileCode(file, section, kPhase, kPhaseNames, 0);
    // An absent meter key means 1.
    c.meter = file.ValueExists(section, kMeter) ? fileByteCode(file, section, kMeter) : 1;
    // The older tool's files use the key "Relais32A" and hold the code as a number; an absent key
    // means 0.
    if (oldTool)
        c.relay = file.ValueExists(section, kOldRelay) ? fileByteCode(file, section, kOldRelay) : 0;
    else
        c.relay = fileCode(file, section, kRelay, kRelayNames, 0);
    c.cableLock = file.ReadBool(section, kCableLock, true);
    const auto input = [&](const QString& key) -> std::optional<int> {
        if (oldTool) {
            // The older tool wrote the row number; one outside the table means not connected.
            const int code = file.ReadInteger(section, key, 0);
            return code >= 0 && code < int(kInputNames.size()) ? code : 0;
        }
        return fileCode(file, section, key, kInputNames, 0);
    };
    c.input1 = input(kInput1);
    c.input2 = input(kInput2);
    return c;
}

// `group` is the send_request value the range belongs to; `firstChar` and `digits` give the
// 1-based span compared; the range applies to versions fromVersion through toVersion inclusive.
struct VerifyRange {
    int group;  // send_request
    int firstChar;
    int digits;
    unsigned fromVersion, toVersion;
};
// Group 4 is what the Configuration keys page writes: light intensity and auto-start, and the bytes the newer
// boxes added.
constexpr std::array<VerifyRange, 5> kVerifyRanges{{
    {4, 1, 2, 0, kNoLimit},
    {4, 31, 2, 0, kNoLimit},
    {4, 81, 2, 311, 1023},
    {4, 81, 2, 1058, kNoLimit},
    {4, 85, 2, 1058, kNoLimit},
}};

}  // namespace

// Codes outside the table, negative ones included, come back as their decimal number, which
// storeCode and fileCode accept again when it lies in 0..255.
QString nameOf(NameTable names, int code) {
    return code >= 0 && code < int(names.size()) ? QString::fromLatin1(names[std::size_t(code)])
                                                 : QString::number(code);
}

// The first row whose name equals the text exactly, case included; nothing when no row does.
std::optional<int> codeOf(NameTable names, const QString& name) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (name == QLatin1String(names[i]))
            return int(i);
    }
    return std::nullopt;
}

QString serialText(quint32 serial, int minDigits) {
    return hexText(serial, minDigits);
}

// Cuts record n (0 for the ChargePoint, up to kPositions) out of the list block, which must be
// exactly the layout's length in hex digits. Each record is 2*recordBytes digits starting at
// 2*n*recordBytes; serial (4 bytes), version (2) and counter (4) are little-endian at the layout's
// byte offsets, and the serial passes through presentSerial.
std::optional<ListRecord> listRecord(const QString& block, unsigned swVersion, int n) {
    const Layout l = layoutFor(swVersion);
    if (n < 0 || n > kPositions || block.size() != 2 * l.list.length || !isHex(block))
        return std::nullopt;
    const QString record = block.mid(2 * n * l.recordBytes, 2 * l.recordBytes);
    return ListRecord{presentSerial(littleEndianAt(record, l.serialByte, 4)),
                      quint16(littleEndianAt(record, l.versionByte, 2)),
                      littleEndianAt(record, l.counterByte, 4)};
}

// Returns 12 zeros when the box sent no configuration data or no CCID result. It returns nothing
// when the result is shorter than 18 digits or its first 18 are not all hex, and otherwise
// characters 7-18 of the result.
std::optional<QString> ccidRecord(const QString& conData, const QString& ccidResult) {
    const QString none(kCcidDigits, QLatin1Char('0'));
    if (conData == noConData() || ccidResult.isEmpty())
        return none;
    if (ccidResult.size() < kCcidResultDigits || !isHex(QStringView(ccidResult).left(kCcidResultDigits)))
        return std::nullopt;
    return ccidResult.mid(kCcidRecordFrom - 1, kCcidDigits);
}

// StationData must hold, in order: the list block, settings block A, settings block B and the RF
// table (each only when the layout has one), then for every present box its configuration record
// followed, above the CCID version, by its CCID record. On failure *error (when given) gets the
// message and false is returned.
bool fromStation(const QStringList& StationData, unsigned SwVer, IniDocument& store, TConList& list,
                 QString* error) {
    const Layout l = layoutFor(SwVer);
    std::vector<Expected> fixed{{QStringLiteral("connector list block"), {2 * l.list.length}}};
    if (l.settingsA.length > 0)
        fixed.push_back({QStringLiteral("station settings block A"), {2 * l.settingsA.length}});
    if (l.settingsB.length > 0)
        fixed.push_back({QStringLiteral("station settings block B"), {2 * l.settingsB.length}});
    if (l.rfTable.length > 0)
        fixed.push_back({QStringLiteral("RF table"), {2 * l.rfTable.length}});

    const auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    // Validation writes nothing: store and list change only after every record has passed, so a
    // failing list leaves both as they were.
    for (std::size_t i = 0; i < fixed.size(); ++i) {
        if (qsizetype(i) >= StationData.size())
            return fail(
                QStringLiteral("The %1 is missing from what was read from the station.").arg(fixed[i].what));
        if (const QString bad = checkRecord(StationData[qsizetype(i)], fixed[i]); !bad.isEmpty())
            return fail(bad);
    }
    const QString& block = StationData[0];
    // The list block has passed the length and hex check that listRecord requires, and n stays
    // within 0..kPositions, so each call here has a value.
    std::array<ListRecord, kPositions + 1> records{};
    for (int n = 0; n <= kPositions; ++n)
        records[std::size_t(n)] = *listRecord(block, SwVer, n);

    // Each present position brings its configuration record and, above 278, its CCID record.
    std::vector<Expected> boxes;
    // Position 0, the ChargePoint, brings no configuration record, and a box with serial 0 is
    // absent and brings none.
    for (int n = 1; n <= kPositions; ++n) {
        const ListRecord& r = records[std::size_t(n)];
        if (r.serial == 0)
            continue;
        boxes.push_back({QStringLiteral("configuration record of charge box %1").arg(n),
                         {kConDataDigits, kConDataEepromDigits}});
        if (r.version > kCcidAboveVersion)
            boxes.push_back({QStringLiteral("CCID record of charge box %1").arg(n), {kCcidDigits}});
    }
    const qsizetype first = qsizetype(fixed.size());
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const qsizetype at = first + qsizetype(i);
        if (at >= StationData.size())
            return fail(
                QStringLiteral("The %1 is missing from what was read from the station.").arg(boxes[i].what));
        if (const QString bad = checkRecord(StationData[at], boxes[i]); !bad.isEmpty())
            return fail(bad);
    }
    // Extra records are refused too: a list block alone plus two present boxes above the CCID
    // version must be exactly 5 records.
    if (StationData.size() != first + qsizetype(boxes.size()))
        return fail(QStringLiteral("The station's connector data holds %1 records where %2 belong.")
                        .arg(StationData.size())
                        .arg(first + qsizetype(boxes.size())));

    // Everything is whole: decode.
    const int serialDigits = SwVer < kEightDigitSerialsFrom ? 7 : 8;
    for (int n = 0; n <= kPositions; ++n) {
        const ListRecord& r = records[std::size_t(n)];
        const QString section = connectorSection(n);
        store.WriteString(section, kSerial, serialText(r.serial, serialDigits));
        // Position 0 always stores version 0000.
        store.WriteString(section, kVersion, hexText(n == 0 ? 0 : r.version, 4));
        store.WriteInteger(section, kCounter, asStoreInt(r.counter));
        // The counter also goes into the list entry; the other decoded values reach the list only
        // through toList.
        list.GetItems(n).ConTeller = asStoreInt(r.counter);
    }
    // `next` walks StationData in the order validated above, starting after the list block.
    qsizetype next = 1;
    const QString chargePoint = connectorSection(0);
    if (l.settingsA.length > 0) {
        const QString& a = StationData[next++];
        for (const auto& f : kSettingsA) {
            // One byte at the flag's offset: Yes only for exactly 1, then flipped for the inverted
            // flag.
            const bool one = littleEndianAt(a, f.byte, 1) == 1;
            store.WriteBool(chargePoint, QLatin1String(f.key), f.inverted ? !one : one);
        }
    }
    if (l.settingsB.length > 0) {
        const QString& b = StationData[next++];
        for (const auto& f : kSettingsB)
            store.WriteInteger(chargePoint, QLatin1String(f.key), asStoreInt(littleEndianAt(b, f.byte, 4)));
        // SettingsReadPoint is set Yes only when the layout has block B.
        store.WriteBool(chargePoint, kSettingsReadPoint, true);
    }
    if (l.rfTable.length > 0) {
        const QString& rf = StationData[next++];
        // Writes rfConnector0 to rfConnector<kPositions>; sections at or past kRfTableEntries get
        // serial 0 and code 0's name.
        for (int k = 0; k <= kPositions; ++k) {
            const QString entry = rf.mid(k * kRfEntryDigits, kRfEntryDigits);
            const bool inTable = k < kRfTableEntries;
            const quint32 serial = inTable ? presentSerial(littleEndianAt(entry, 0, 4)) : 0;
            const int type = inTable ? rfTypeCode(entry.mid(kRfTypeChar - 1, 2)) : 0;
            store.WriteString(rfSection(k), kRfSerial, serialText(serial, 8));
            store.WriteString(rfSection(k), kRfType, nameOf(kRfTypeNames, type));
        }
    }
    for (int n = 1; n <= kPositions; ++n) {
        const ListRecord& r = records[std::size_t(n)];
        const QString section = connectorSection(n);
        // The station has no box here: a configuration file saved from this read leaves the position out.
        store.WriteBool(section, kAvailable, r.serial != 0);
        if (r.serial == 0)
            continue;
        // The fields and CCID follow the box's own version, not the firmware's.
        const unsigned V = r.version;
        const QString& conData = StationData[next++];
        for (const auto& f : kConFields)
            decodeField(f, conData, V, store, section);
        if (V > kCcidAboveVersion) {
            const QString& ccid = StationData[next++];
            // CCID version is characters 1-4 of the record, the checksum characters 5-12.
            store.WriteString(section, kCcidVersion, ccid.left(4));
            store.WriteString(section, kCcidChecksum, ccid.mid(4, 8));
        } else {
            store.WriteString(section, kCcidVersion, QStringLiteral("0000"));
            store.WriteString(section, kCcidChecksum, QStringLiteral("00000000"));
        }
        // From box version 1024 the box's RF type is the one the RF sections list against its
        // serial, else the first name; without an RF table in the layout it is always the first
        // name.
        if (V >= kRfFromBoxVersion) {
            QString rfType = firstName(kRfTypeNames);
            for (int k = 0; l.rfTable.length > 0 && k < kRfTableEntries; ++k) {
                if (HexToInt(store.ReadString(rfSection(k), kRfSerial, QString())) == r.serial) {
                    rfType = store.ReadString(rfSection(k), kRfType, rfType);
                    break;
                }
            }
            store.WriteString(section, kRfCommunicatie, rfType);
        }
    }
    return true;
}

// Encodes the store as two texts, the list block and the RF table; false, with *error set when
// given, when more positions have an RF type than the table holds, and StationData is then left
// unchanged.
bool toStation(const IniDocument& store, unsigned swVersion, QStringList* StationData, QString* error) {
    const Layout l = layoutFor(swVersion);
    // An RF name the table lacks and that is no byte-sized decimal encodes as 0.
    const auto rfCode = [&store](const QString& section, const QString& key) {
        return storeCode(kRfTypeNames, store.ReadString(section, key, firstName(kRfTypeNames))).value_or(0);
    };

    QString block;
    block.reserve(2 * l.list.length);
    int rfPositions = 0;
    for (int n = 0; n <= kPositions; ++n) {
        const QString section = connectorSection(n);
        // Each record starts as zeros, so every byte the layout does not set is written as 0.
        QString record(2 * l.recordBytes, QLatin1Char('0'));
        putLittleEndian(record, l.serialByte, 4, quint32(HexToInt(store.ReadString(section, kSerial, {}))));
        putLittleEndian(record, l.versionByte, 2, quint32(HexToInt(store.ReadString(section, kVersion, {}))));
        putLittleEndian(record, l.counterByte, 4, quint32(store.ReadInteger(section, kCounter, 0)));
        if (l.rfTypeByte >= 0)
            putLittleEndian(record, l.rfTypeByte, 1, quint32(rfCode(section, kRfCommunicatie)));
        // Every position whose RF type is other than code 0 counts, position 0 included, even when
        // the layout has no type byte.
        if (rfCode(section, kRfCommunicatie) > 0)
            ++rfPositions;
        block += record;
    }

    QString rfTable;
    if (l.rfTable.length > 0) {
        // For example with a table of 8 entries, nine positions with an RF type refuse the whole
        // write.
        if (rfPositions > kRfTableEntries) {
            if (error)
                *error =
                    QStringLiteral(
                        "%1 connectors have an RF type, but the RF table of the ChargePoint holds %2.\r\n"
                        "\r\nSet the RF type of the others to None.")
                        .arg(rfPositions)
                        .arg(kRfTableEntries);
            return false;
        }
        // Entry K comes from section rfConnector<K> by running number, not by the position's serial.
        for (int k = 0; k < rfPositions; ++k) {
            // Each entry: the serial little-endian in bytes 0-3, the type code at characters
            // 13-14, the fixed marker at 15-16, zeros elsewhere.
            QString entry(kRfEntryDigits, QLatin1Char('0'));
            putLittleEndian(entry, 0, 4, quint32(HexToInt(store.ReadString(rfSection(k), kRfSerial, {}))));
            entry.replace(kRfTypeChar - 1, 2, hexText(quint32(rfCode(rfSection(k), kRfType)), 2));
            entry.replace(kRfMarkerChar - 1, 2, QLatin1String(kRfEntryMarker));
            rfTable += entry;
        }
    }
    // Always exactly two texts: the list block, and the RF table padded with zeros to at least 320
    // digits, all zeros when the layout has none or no position has an RF type.
    StationData->clear();
    *StationData << block << rfTable.leftJustified(kRfTableMinDigits, QLatin1Char('0'));
    return true;
}

// Fills every list entry from the store, overwriting each member the key tables name with the
// store's value or its fallback; name keys the store cannot resolve keep their codes.
void toList(const IniDocument& store, TConList& list) {
    for (int n = 0; n <= kPositions; ++n) {
        TConItem& item = list.GetItems(n);
        const QString section = connectorSection(n);
        item.ConSerial = quint32(HexToInt(store.ReadString(section, kSerial, QStringLiteral("0000000"))));
        // Position 0 keeps its version.
        if (n > 0)
            item.ConVersion = int(HexToInt(store.ReadString(section, kVersion, QStringLiteral("0000"))));
        for (const auto& k : kIntKeys)
            item.*k.member = store.ReadInteger(section, QLatin1String(k.key), k.fallback);
        for (const auto& k : kBoolKeys)
            item.*k.member = store.ReadBool(section, QLatin1String(k.key), false);
        for (const auto& k : kNameKeys) {
            // A name the table does not know leaves the entry's code as it was.
            const QString text = store.ReadString(section, QLatin1String(k.key), firstName(k.names));
            if (const auto code = storeCode(k.names, text))
                item.*k.member = *code;
        }
        // Missing CCID keys read as 0 through the empty default.
        item.ConCCIDversion = asStoreInt(quint32(HexToInt(store.ReadString(section, kCcidVersion, {}))));
        item.ConCCIDchecksum = asStoreInt(quint32(HexToInt(store.ReadString(section, kCcidChecksum, {}))));
        // The RF type is read only for box versions from 1024; older boxes keep their code.
        if (item.ConVersion >= int(kRfFromBoxVersion)) {
            const QString text = store.ReadString(section, kRfCommunicatie, firstName(kRfTypeNames));
            if (const auto code = storeCode(kRfTypeNames, text))
                item.ConRFCommunicatie = *code;
        }
    }
}

// Writes every position's list values into the store, the station-wide light intensity and
// auto-start into the entries too. Returns false when a relay is refused; the positions before
// that one have already been written then. With loadfile no question is asked.
bool fromList(TConList& list, IniDocument& store, const StationWide& keys, bool loadfile,
              const std::function<bool()>& relayToSixteenThirtyTwo) {
    for (int n = 0; n <= kPositions; ++n) {
        TConItem& item = list.GetItems(n);
        const QString section = connectorSection(n);
        // 7 digits up to 0x9999999, 8 above.
        store.WriteString(section, kSerial,
                          serialText(item.ConSerial, item.ConSerial <= kLargestSevenDigitSerial ? 7 : 8));
        // A nonzero serial sets Available; a zero serial leaves the store's Available as it was.
        if (HexToInt(store.ReadString(section, kSerial, {})) != 0)
            store.WriteBool(section, kAvailable, true);
        store.WriteString(section, kVersion, hexText(n == 0 ? 0 : quint16(item.ConVersion), 4));
        store.WriteInteger(section, kCounter, item.ConTeller);
        // The keys page's light intensity and auto-start overwrite every position's, entry and
        // store alike, position 0 included.
        item.ConLightIntensity = keys.lightIntensity;
        store.WriteInteger(section, kLightIntensity, item.ConLightIntensity);
        store.WriteBool(section, kAutoStart, keys.autoStart);
        item.ConAutoStart = keys.autoStart;
        store.WriteInteger(section, kMeter, item.ConMeterAddress);

        int relay = item.ConRelay;
        const bool relayTooLarge = relay != 0 && relay != kRelaySixteenThirtyTwo;
        const bool oldBox = item.ConVersion >= 1 && item.ConVersion <= int(kRelayBeyondSixteenThirtyTwoAbove);
        // Only on a live write, for a box of version 1 to 280 whose relay code is neither 0 nor 1:
        // a missing callback, or one answering no, stops the whole write.
        if (!loadfile && n >= 1 && oldBox && relayTooLarge) {
            if (!relayToSixteenThirtyTwo || !relayToSixteenThirtyTwo())
                return false;
            relay = kRelaySixteenThirtyTwo;  // the entry keeps its own code
        }
        store.WriteString(section, kRelay, nameOf(kRelayNames, relay));
        store.WriteBool(section, kCableLock, item.ConCableLock);
        store.WriteString(section, kPhase, nameOf(kPhaseNames, item.ConPhase));
        store.WriteString(section, kInput1, nameOf(kInputNames, item.ConInput1));
        store.WriteString(section, kInput2, nameOf(kInputNames, item.ConInput2));
        store.WriteBool(section, kSettingsReadPoint, item.ConSettingsReadPoint);
    }
    return true;
}

// Finds the first pair of boxes holding the same serial, scanning positions in order and comparing
// each with the earlier ones; serial 0 and an unresolved placeholder are skipped.
std::optional<DuplicateBox> duplicateBox(const TConList& list, const IniDocument& store) {
    std::array<quint32, kPositions + 1> held{};
    std::array<bool, kPositions + 1> kept{};
    for (int n = 1; n <= kPositions; ++n) {
        quint32 serial = list.GetItems(n).ConSerial;
        // A placeholder serial is looked up in the store instead, and the position is remembered
        // as taken from the store.
        if (serial == kPlaceholderSerial) {
            serial = quint32(HexToInt(store.ReadString(connectorSection(n), kSerial, {})));
            kept[std::size_t(n)] = true;
        }
        if (serial == 0 || serial == kPlaceholderSerial)
            continue;
        held[std::size_t(n)] = serial;
        for (int m = 1; m < n; ++m) {
            if (held[std::size_t(m)] == serial)
                return DuplicateBox{serial, m, n, kept[std::size_t(n)] ? n : kept[std::size_t(m)] ? m : 0};
        }
    }
    return std::nullopt;
}

// Merges a configuration file into the list and store: only positions the file marks Available are
// read from it, and codes the file cannot give keep the entry's own.
void ConFileToConnectors(const IniDocument& ConTable, bool old_tool, TConList& list, IniDocument& store,
                         const StationWide& keys) {
    std::array<std::optional<FileConnector>, kPositions + 1> fromFile{};
    for (int n = 1; n <= kPositions; ++n) {
        const QString section = connectorSection(n);
        if (ConTable.ReadBool(section, kAvailable, false))
            fromFile[std::size_t(n)] = readFileConnector(ConTable, section, old_tool);
    }
    // The light intensity and auto-start are the keys page's (fromList): the file gave them to that page.
    list.GetItems(0).ConSettingsReadPoint = true;

    for (int n = 1; n <= kPositions; ++n) {
        TConItem& item = list.GetItems(n);
        if (const auto& c = fromFile[std::size_t(n)]) {
            // A position the file lists but the list has no serial for gets the placeholder
            // serial.
            if (item.ConSerial == 0)
                item.ConSerial = kPlaceholderSerial;
            item.ConPhase = c->phase.value_or(item.ConPhase);
            item.ConMeterAddress = c->meter.value_or(item.ConMeterAddress);
            item.ConRelay = c->relay.value_or(item.ConRelay);
            item.ConCableLock = c->cableLock;
            item.ConInput1 = c->input1.value_or(item.ConInput1);
            item.ConInput2 = c->input2.value_or(item.ConInput2);
        } else if (item.ConSerial == 0) {
            item.ConPhase = 0;
            item.ConMeterAddress = 1;
            item.ConRelay = 0;
            item.ConCableLock = true;
            item.ConProtectRelay = false;
            item.ConInput1 = 0;
            item.ConInput2 = 0;
            item.ConCCID = 0;
            item.ConCurrentAC = 0;
            item.ConCurrentDC = 0;
            item.ConPulsenKWH = 1000;
            item.ConRFCommunicatie = 0;
            item.ConrfSerial = 0;
            item.ConrfType = 0;
        }
    }
    // A file never asks about relays: it holds what the engineer saved.
    fromList(list, store, keys, true, {});
}

// Sets the position's RF type to none and, for a nonzero serial, takes the box out of the RF
// sections.
void removeRf(IniDocument& store, int position, quint32 serial) {
    store.WriteString(connectorSection(position), kRfCommunicatie, firstName(kRfTypeNames));
    if (serial == 0)
        return;
    // The table is written by running number: the entries after the box's move up, the last becomes empty.
    for (int k = 0; k <= kPositions; ++k) {
        // Only the first section holding the serial is removed; when no section holds it, only the
        // position's RF type changes.
        if (HexToInt(store.ReadString(rfSection(k), kRfSerial, {})) != serial)
            continue;
        for (int j = k; j < kPositions; ++j) {
            store.WriteString(rfSection(j), kRfSerial, store.ReadString(rfSection(j + 1), kRfSerial, {}));
            store.WriteString(rfSection(j), kRfType, store.ReadString(rfSection(j + 1), kRfType, {}));
        }
        store.WriteString(rfSection(kPositions), kRfSerial, serialText(0, 8));
        store.WriteString(rfSection(kPositions), kRfType, firstName(kRfTypeNames));
        return;
    }
}

// Swaps the RF types of positions a and b; a missing one reads as the first name, so both sections
// end up holding a value.
void exchangeRf(IniDocument& store, int a, int b) {
    const QString none = firstName(kRfTypeNames);
    const QString atA = store.ReadString(connectorSection(a), kRfCommunicatie, none);
    store.WriteString(connectorSection(a), kRfCommunicatie,
                      store.ReadString(connectorSection(b), kRfCommunicatie, none));
    store.WriteString(connectorSection(b), kRfCommunicatie, atA);
}

// Compares the read-back configuration record with the written one over the ranges for this
// send_request and version. It returns false on any difference, on an empty or no-data read-back,
// and when no range applies; true only when at least one range was compared and all matched. For
// group 4, version 1058 compares characters 1-2, 31-32, 81-82 and 85-86, version 500 the first
// three, and version 1030 only 1-2 and 31-32.
bool VerifyConConfig(const QString& readBack, const QString& connectorData, int send_request,
                     unsigned swVersion) {
    if (readBack.isEmpty() || readBack == noConData())
        return false;
    bool compared = false;
    for (const auto& r : kVerifyRanges) {
        if (r.group != send_request || swVersion < r.fromVersion || swVersion > r.toVersion)
            continue;
        if (readBack.mid(r.firstChar - 1, r.digits) != connectorData.mid(r.firstChar - 1, r.digits))
            return false;
        compared = true;
    }
    return compared;
}

}  // namespace sd::connectors
