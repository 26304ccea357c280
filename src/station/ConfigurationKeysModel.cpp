/*
 * Models the Configuration Keys page: one editor value and one mark per key of kKeys, plus an
 * IniDocument store (memData_) that settings:: converts to and from the ChargePoint's EEPROM
 * records. A read fills the store (MemDataFromStation) and then the editors (MemDataToUI). Edits
 * go through setValue, setAt and edited, which renew marks and call changed(); Batch folds these
 * into one valuesChanged per operation. Program checks the editors (MemDataFromUI), converts the
 * store to records, writes them to the ChargePoint and to the boxes of the connector list, and
 * reads them back. Files and default.dat load through ConFileToSettings and
 * Set_Default_Button_OnClick and save through SettingsToConFile.
 */
#include "station/ConfigurationKeysModel.h"

#include "link/Communicatie.h"
#include "link/ConnectorForms.h"
#include "link/Conversie.h"
#include "platform/Prompter.h"
#include "station/Changes.h"
#include "station/ConfigurationFile.h"
#include "station/ConnectorRecords.h"
#include "station/ConnectorsModel.h"
#include "station/SettingsRecords.h"
#include "station/StationContext.h"
#include "station/StationImage.h"

#include <QRegularExpression>
#include <QTime>

#include <algorithm>
#include <array>
#include <limits>

namespace sd {

namespace {

using settings::kSection;

// MemDataFromUI shows this text followed by one line per broken rule.
const QString kInvalidText = QStringLiteral(
    "Not all submitted values in the configuration keys are valid.\r\n\r\nCheck the values and retry.");
const QString kKeysNotRead = QStringLiteral("This firmware's configuration keys are not read.");
const QString kReadError = QStringLiteral(
    "Could not read the configuration keys from the ChargePoint.\r\n\r\nCheck the connection.");
const QString kProgramError =
    QStringLiteral("Could not program the ChargePoint.\r\n\r\nCheck the connection.");
const QString kBoxVerifyError = QStringLiteral(
    "The configuration keys of the box are different from the station.\r\n\r\nCheck connection and program "
    "again.");
const QString kVerifyError =
    QStringLiteral("The configuration keys are different from the station.\r\n\r\nPlease program again.");
const QString kLowCurrentQuestion =
    QStringLiteral("Minimum charge current is below 12.5A.\r\n\r\nDo you want to continue?");
const QString kDefaultMissing =
    QStringLiteral("The Default file does not exist.\r\n\r\nDefault not available.");
const QString kDefaultNotLegal =
    QStringLiteral("The default file does not contain a legal configuration.\r\n\r\nDefault not available.");
const QString kConnector0 = QStringLiteral("Connector0");
const QString kSettingsReadPoint = QStringLiteral("SettingsReadPoint");

const QString kLightIntensity = QStringLiteral("LightIntensity");
const QString kLedIdleState = QStringLiteral("LedIdleState");
const QString kLedIdleTimeOn = QStringLiteral("LedIdleTimeOn");
const QString kLedIdleTimeOff = QStringLiteral("LedIdleTimeOff");
const QString kMinimumCurrent = QStringLiteral("PhaseCurrentMinimum");
const QString kMaximumCurrent = QStringLiteral("PhaseCurrentMaximum");
const QString kAutoStart = QStringLiteral("AutoStart");
const QString kTag = QStringLiteral("TagIdAutoStart");
const QString kUseBackend = QStringLiteral("UseBackend");
const QString kConnectorList = QStringLiteral("ConnectorList");
const QString kSerialAsConnId = QStringLiteral("kvrSerialAsConnId");
const QString kHeartBeat = QStringLiteral("HeartBeatInterval");
const QString kConnectors = QStringLiteral("AmountOfConnectors");
const QString kClockAligned = QStringLiteral("ClockAllignMeterValues");

// Firmware below this asks before programming a minimum current below 12.5 A.
constexpr unsigned kLowCurrentQuestionBelow = 293;
// Minimum currents below this many amperes trigger kLowCurrentQuestion on firmware below
// kLowCurrentQuestionBelow.
constexpr double kLowCurrentLimit = 12.5;
constexpr int kBoxConfigKind = settings::kBoxConfigKind;

// An inclusive range of firmware versions.
struct Versions {
    unsigned from, to;
};
constexpr unsigned kNewest = std::numeric_limits<unsigned>::max();
// from > to, so no version falls in kNone; it fills the unused second range of a VersionSet.
constexpr Versions kNone{1, 0};
using VersionSet = std::array<Versions, 2>;
// A set no version belongs to: used for keys that every firmware has.
constexpr VersionSet kNoMarker{{kNone, kNone}};
// True when v lies in either range. With kShortTagRefused (306..1023 and 1042 up), 300 is outside
// and 1050 is inside.
bool inSet(const VersionSet& set, unsigned v) {
    return std::any_of(set.begin(), set.end(), [v](Versions r) { return v >= r.from && v <= r.to; });
}

// LedIdleState values are indexes into Off, On, Time, so 0 is Off and 2 is Time.
constexpr int kLedStateOff = 0;
constexpr int kLedStateTime = 2;

// Limits of the editors (the station's fields are wider; the page takes no more than its editors).
constexpr double kMinimumCurrentLowest = 6.0, kMinimumCurrentHighest = 32.0;
constexpr double kMaximumCurrentLowest = 6.0, kMaximumCurrentHighest = 640.0;
constexpr int kLightLowest = 1, kLightHighest = 100, kLightDigits = 3;
constexpr int kConnectorsLowest = 1, kConnectorsHighest = 20;
constexpr int kClockAlignedLowest = 300, kClockAlignedHighest = 86400;
constexpr int kLongestTag = 20;
constexpr int kShortestTag = 8;
// A heartbeat read as a negative number (an erased field reads -1) is shown and saved as this
// value.
constexpr int kErasedHeartbeatShownAs = 900;
// On these firmware versions a tag shorter than kShortestTag with Auto Start is a program problem.
// On the other versions MemDataFromUI empties such a tag instead.
constexpr VersionSet kShortTagRefused{{{306, 1023}, {1042, kNewest}}};
// Versions whose serial row is set to its kvrFunction form after SetVersion or MemDataToStation.
constexpr VersionSet kFlagWordLabelVersions{{{256, 296}, {1024, 1039}}};

// How a key's text is edited, parsed and stored.
enum class Spec { Number, Current, Tag, YesNo, Choice, Time };

// marker lists the firmware that lacks the key (markerShown). olderFirmwareDisables makes
// enabled() false while olderFirmware_ is set.
struct KeySpec {
    const char* key;
    Spec kind;
    const char* defaultValue;
    VersionSet marker = kNoMarker;  // firmware that lacks the key
    bool olderFirmwareDisables = false;
};

// Firmware versions 0 through 69.
constexpr VersionSet kBelow70{{{0, 69}, kNone}};

// Every key with an editor, in the order of the page's rows; the hidden panels' SecurityLayer and
// eLaadFunction last.
const std::array<KeySpec, 35> kKeys{{
    {"LightIntensity", Spec::Number, "50"},
    {"LedIdleState", Spec::Choice, "2"},
    {"LedIdleTimeOn", Spec::Time, "05:00"},
    {"LedIdleTimeOff", Spec::Time, "19:00"},
    {"PhaseCurrentMinimum", Spec::Current, "6.0"},
    {"PhaseCurrentMaximum", Spec::Current, "35.0"},
    {"SmartChargeRampUp", Spec::YesNo, "1"},
    {"SmartChargePause", Spec::YesNo, "1", kNoMarker, true},
    {"ExternCurrentLoss", Spec::Choice, "1", {{{0, 56}, kNone}}},
    {"HeartBeatInterval", Spec::Number, "14400"},
    {"MeterValueSampleInterval", Spec::Number, "900"},
    {"ConnectionTimeOut", Spec::Number, "60"},
    {"DefaultChargingDelay", Spec::Number, "0"},
    {"AmountOfConnectors", Spec::Number, "8", kNoMarker, true},
    {"ClockAllignMeterValues", Spec::Number, "0", {{{256, 289}, kNone}}, true},
    {"AutoStart", Spec::YesNo, "0", kBelow70},
    {"TagIdAutoStart", Spec::Tag, "", {{{256, 305}, {1024, 1041}}}},
    {"AuthorizeRemoteStart", Spec::YesNo, "0", {{{256, 294}, {1024, 1025}}}, true},
    {"AutoStop", Spec::YesNo, "0", kBelow70},
    {"AutoStopOffline", Spec::YesNo, "0", {{{256, 294}, {1024, 1025}}}},
    {"CarReconnectCharge", Spec::YesNo, "1"},
    {"OfflineOnlyListed", Spec::YesNo, "1", kBelow70},
    {"SkipAuthorize", Spec::YesNo, "0"},
    {"VirtualCardId", Spec::YesNo, "0"},
    {"kvrResumeAfterReset", Spec::YesNo, "1", {{{256, 296}, {1024, 1039}}}, true},
    {"UseBackend", Spec::YesNo, "1"},
    {"ConnectorList", Spec::YesNo, "1", kBelow70},
    {"kvrSerialAsConnId", Spec::YesNo, "1"},
    {"CablePlugIn", Spec::YesNo, "0", kBelow70},
    {"DebugValues", Spec::YesNo, "0"},
    {"DebugPort", Spec::YesNo, "0", {{{256, 295}, {1024, 1028}}}, true},
    {"GPSValues", Spec::YesNo, "1", kBelow70},
    {"ExtraMeterValues", Spec::YesNo, "0", kBelow70},
    {"SecurityLayer", Spec::YesNo, "0", {{{256, 295}, {1024, 1028}}}, true},
    {"eLaadFunction", Spec::YesNo, "0", kNoMarker, true},
}};

// Finds a key without regard to case; null when kKeys does not list it. Every key of kSaved is
// listed, so callers passing those keys dereference the result.
const KeySpec* specOf(const QString& key) {
    for (const KeySpec& s : kKeys) {
        if (key.compare(QLatin1String(s.key), Qt::CaseInsensitive) == 0)
            return &s;
    }
    return nullptr;
}

// The index of an item is the value stored. YesNo keys get No=0 and Yes=1. The only Choice keys
// are LedIdleState and ExternCurrentLoss, and the latter gets Maximum, Minimum and Pause.
QStringList choicesOf(const KeySpec& s) {
    if (s.kind == Spec::YesNo)
        return {QStringLiteral("No"), QStringLiteral("Yes")};
    if (s.kind != Spec::Choice)
        return {};
    if (QLatin1String(s.key) == kLedIdleState)
        return {QStringLiteral("Off"), QStringLiteral("On"), QStringLiteral("Time")};
    return {QStringLiteral("Maximum"), QStringLiteral("Minimum"), QStringLiteral("Pause")};
}

// Save's keys in its order; the file spells SecurityLayer "SecurityLabel".
struct SavedKey {
    const char* fileKey;
    const char* key;
};
// The order Save writes the lines in and ConFileToSettings reads them in. fileKey is the spelling
// in the file and key is the spelling in kKeys.
constexpr std::array<SavedKey, 35> kSaved{{
    {"PhaseCurrentMaximum", "PhaseCurrentMaximum"},
    {"PhaseCurrentMinimum", "PhaseCurrentMinimum"},
    {"ExternCurrentLoss", "ExternCurrentLoss"},
    {"SmartChargePause", "SmartChargePause"},
    {"SmartChargeRampUp", "SmartChargeRampUp"},
    {"LightIntensity", "LightIntensity"},
    {"LedIdleState", "LedIdleState"},
    {"LedIdleTimeOn", "LedIdleTimeOn"},
    {"LedIdleTimeOff", "LedIdleTimeOff"},
    {"ConnectorList", "ConnectorList"},
    {"HeartBeatInterval", "HeartBeatInterval"},
    {"MeterValueSampleInterval", "MeterValueSampleInterval"},
    {"ConnectionTimeOut", "ConnectionTimeOut"},
    {"DefaultChargingDelay", "DefaultChargingDelay"},
    {"CarReconnectCharge", "CarReconnectCharge"},
    {"VirtualCardId", "VirtualCardId"},
    {"eLaadFunction", "eLaadFunction"},
    {"kvrResumeAfterReset", "kvrResumeAfterReset"},
    {"kvrSerialAsConnId", "kvrSerialAsConnId"},
    {"SkipAuthorize", "SkipAuthorize"},
    {"DebugValues", "DebugValues"},
    {"AuthorizeRemoteStart", "AuthorizeRemoteStart"},
    {"AutoStop", "AutoStop"},
    {"AutoStopOffline", "AutoStopOffline"},
    {"CablePlugIn", "CablePlugIn"},
    {"ExtraMeterValues", "ExtraMeterValues"},
    {"GPSValues", "GPSValues"},
    {"OfflineOnlyListed", "OfflineOnlyListed"},
    {"AmountOfConnectors", "AmountOfConnectors"},
    {"ClockAllignMeterValues", "ClockAllignMeterValues"},
    {"DebugPort", "DebugPort"},
    {"SecurityLabel", "SecurityLayer"},
    {"AutoStart", "AutoStart"},
    {"TagIdAutoStart", "TagIdAutoStart"},
    {"UseBackend", "UseBackend"},
}};

// The file spells SecurityLayer "SecurityLabel".
QString keyOfFileKey(const QString& fileKey) {
    return fileKey.compare(QLatin1String("SecurityLabel"), Qt::CaseInsensitive) == 0
               ? QStringLiteral("SecurityLayer")
               : fileKey;
}

// The polarity Save has always written: "1" when the page shows No. Every reader of a file takes it so.
const QString kCarReconnectCharge = QStringLiteral("CarReconnectCharge");
// CarReconnectCharge is the only key whose file value is the inverse of its editor value.
bool fileKeyIsInverted(const QString& key) {
    return key.compare(kCarReconnectCharge, Qt::CaseInsensitive) == 0;
}

// Amperes as the current editors hold them: digits with at most one point.
std::optional<double> amperes(const QString& text) {
    // Accepts "16", "16.", "16.5" and ".5"; refuses "", "-1", "1,5" and "1.2.3". No range is
    // checked here.
    static const QRegularExpression kAmperes(QStringLiteral("^(\\d+\\.?\\d*|\\.\\d+)$"));
    if (!kAmperes.match(text).hasMatch())
        return std::nullopt;
    return text.toDouble();
}
// At most one decimal: the station holds tenths, so a finer value would be cut.
bool inTenths(const QString& text) {
    // e.g. "16.25" has two digits after the point and fails; "16" and "16." pass.
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    return point < 0 || text.size() - point - 1 <= 1;
}

std::optional<qint64> integer(const QString& text) {
    // At most 10 digits with an optional minus, so toLongLong cannot overflow; callers check the
    // range, e.g. against qint32.
    static const QRegularExpression kInteger(QStringLiteral("^-?\\d{1,10}$"));
    if (!kInteger.match(text).hasMatch())
        return std::nullopt;
    return text.toLongLong();
}

std::optional<QTime> hourMinute(const QString& text) {
    // Seconds are accepted and dropped, and "7:05" passes. An hour of 24 or more or a minute of 60
    // or more fails through QTime::isValid.
    static const QRegularExpression kTime(QStringLiteral("^(\\d{1,2}):(\\d{2})(?::(\\d{2}))?$"));
    const auto m = kTime.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QTime t(m.captured(1).toInt(), m.captured(2).toInt());
    if (!t.isValid())
        return std::nullopt;
    return t;
}

bool isTagText(const QString& text) {
    // Upper-case hex digits only; the empty text passes. editorText upper-cases a typed tag before
    // this test.
    static const QRegularExpression kTag(QStringLiteral("^[0-9A-F]*$"));
    return kTag.match(text).hasMatch();
}

// The value a key's editor holds for `text`: a choice out of its list and a time that is not one show the
// key's default, as the editors do.
QString editorHeld(const KeySpec& s, const QString& text) {
    // e.g. LedIdleState "5" lies outside 0..2 and becomes the default "2"; a Time of "25:00"
    // becomes its key's default. Each Time default parses, so dereferencing the default's parse is
    // sound.
    switch (s.kind) {
        case Spec::YesNo:
        case Spec::Choice: {
            bool ok = false;
            const int index = text.toInt(&ok);
            const int count = int(choicesOf(s).size());
            return ok && index >= 0 && index < count ? QString::number(index) : QLatin1String(s.defaultValue);
        }
        case Spec::Time:
            return hourMinute(text)
                .value_or(*hourMinute(QLatin1String(s.defaultValue)))
                .toString(QStringLiteral("HH:mm"));
        default:
            return text;
    }
}

// The rule a number or tag editor checks when it is left.
bool leftInvalid(const KeySpec& s, const QString& text) {
    // A tag only has to be hex of at most 20 digits, so the empty tag passes. LightIntensity must
    // be 1..100, AmountOfConnectors 1..20 and ClockAllignMeterValues 0 or 300..86400; any other
    // number must be 0..qint32 max. Text that is not an integer is invalid.
    const QString key = QLatin1String(s.key);
    if (s.kind == Spec::Tag)
        return text.size() > kLongestTag || !isTagText(text);
    const auto n = integer(text);
    if (key == kLightIntensity)
        return !n || *n < kLightLowest || *n > kLightHighest;
    if (key == kConnectors)
        return !n || *n < kConnectorsLowest || *n > kConnectorsHighest;
    if (key == kClockAligned)
        return !n || (*n != 0 && (*n < kClockAlignedLowest || *n > kClockAlignedHighest));
    return !n || *n < 0 || *n > std::numeric_limits<qint32>::max();
}

// How an erased field (all bytes FF) reads into the store: an empty time or current, -1 for a 32-bit
// number. The heartbeat is the exception given: an erased one shows and saves 900.
bool erasedText(const KeySpec& s, const QString& text) {
    // YesNo, Choice and Tag fields never count as erased.
    switch (s.kind) {
        case Spec::Time:
        case Spec::Current:
            return text.trimmed().isEmpty();
        case Spec::Number:
            return QLatin1String(s.key) != kHeartBeat && text.trimmed() == QLatin1String("-1");
        default:
            return false;
    }
}
// The inverse of erasedText: what settingsSection saves for a key that is not programmed.
QString erasedValue(const KeySpec& s) {
    return s.kind == Spec::Number ? QStringLiteral("-1") : QString();
}

struct BoxTable {
    qint64 address;
    qint64 length;
};
// The ChargePoint's connector table, from which the box loop takes each box's identity and version.
BoxTable boxTableFor(unsigned SwVer) {
    // Only the connector list's address and length are taken; program reads that range to find the
    // boxes and counts it in the progress bar.
    const connectors::Layout l = connectors::layoutFor(SwVer);
    return {l.list.address, l.list.length};
}

// A file value for a key: what its editor holds, or nothing (and the reason) when no editor can hold it.
std::optional<QString> fileValue(const KeySpec& s, const QString& fileKey, const QString& text,
                                 QString* reason) {
    // e.g. a file's CarReconnectCharge=1 reads as yes, is inverted, and becomes "0" for the
    // editor. Any other yes/no integer such as 5 becomes "1". Choice accepts 0..2 for both Choice
    // keys. Numbers, currents and tags pass unchecked.
    switch (s.kind) {
        case Spec::YesNo: {
            // Booleans read as an integer other than 0.
            const auto n = integer(text.trimmed());
            if (!n) {
                *reason = QStringLiteral("not 0 or 1");
                return std::nullopt;
            }
            const bool yes = *n != 0;
            return QString::number((fileKeyIsInverted(fileKey) ? !yes : yes) ? 1 : 0);
        }
        case Spec::Choice: {
            const auto n = integer(text.trimmed());
            if (!n || *n < 0 || *n > 2) {
                *reason = QStringLiteral("not 0, 1 or 2");
                return std::nullopt;
            }
            return QString::number(*n);
        }
        case Spec::Time: {
            const auto t = hourMinute(text);
            if (!t) {
                *reason = QStringLiteral("not a time from 00:00 to 23:59");
                return std::nullopt;
            }
            return t->toString(QStringLiteral("HH:mm"));
        }
        default:
            // Texts go into their editors as they stand; the editors' validation judges them.
            return text;
    }
}

// e.g. "[section] LedIdleState=7 is not 0, 1 or 2."
QString refusal(const QString& section, const QString& key, const QString& text, const QString& reason) {
    return QStringLiteral("[%1] %2=%3 is %4.").arg(section, key, text, reason);
}

// One row per kKeys entry, in the same order, so keyTable()[i] belongs to values_[i]. The number
// ranges match leftInvalid. For the tag, highest is the longest length, not a value.
std::vector<ConfigurationKeysModel::KeyRow> makeKeyTable() {
    using Row = ConfigurationKeysModel::KeyRow;
    using Kind = ConfigurationKeysModel::Kind;
    std::vector<Row> rows;
    for (const KeySpec& s : kKeys) {
        Row r;
        r.key = QLatin1String(s.key);
        r.defaultValue = QLatin1String(s.defaultValue);
        switch (s.kind) {
            case Spec::Number:
                r.kind = Kind::Text;
                if (r.key == kLightIntensity) {
                    r.editorDigits = kLightDigits;
                    r.lowest = kLightLowest;
                    r.highest = kLightHighest;
                } else if (r.key == kConnectors) {
                    r.lowest = kConnectorsLowest;
                    r.highest = kConnectorsHighest;
                } else if (r.key == kClockAligned) {
                    r.zeroAllowed = true;
                    r.lowest = kClockAlignedLowest;
                    r.highest = kClockAlignedHighest;
                } else {
                    r.highest = std::numeric_limits<qint32>::max();
                }
                break;
            case Spec::Tag:
                r.kind = Kind::Text;
                r.hex = true;
                r.highest = kLongestTag;
                break;
            case Spec::Current:
                r.kind = Kind::Current;
                r.lowest = r.key == kMinimumCurrent ? kMinimumCurrentLowest : kMaximumCurrentLowest;
                r.highest = r.key == kMinimumCurrent ? kMinimumCurrentHighest : kMaximumCurrentHighest;
                break;
            case Spec::YesNo:
            case Spec::Choice:
                r.kind = Kind::Choice;
                r.yesNo = s.kind == Spec::YesNo;
                r.choices = choicesOf(s);
                break;
            case Spec::Time:
                r.kind = Kind::Time;
                break;
        }
        rows.push_back(r);
    }
    return rows;
}

}  // namespace

// Gathers the changes of one operation into one valuesChanged.
class ConfigurationKeysModel::Batch {
  public:
    // batchDepth_ counts open batches. Only the outermost one emits on destruction, and only when
    // changed() was called while it was open.
    explicit Batch(ConfigurationKeysModel& model) : model_(model) { ++model_.batchDepth_; }
    ~Batch() {
        if (--model_.batchDepth_ == 0 && model_.dirty_) {
            model_.dirty_ = false;
            Q_EMIT model_.valuesChanged();
        }
    }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

  private:
    ConfigurationKeysModel& model_;
};

// Built on the first call and shared afterwards.
const std::vector<ConfigurationKeysModel::KeyRow>& ConfigurationKeysModel::keyTable() {
    static const std::vector<KeyRow> table = makeKeyTable();
    return table;
}

const ConfigurationKeysModel::KeyRow* ConfigurationKeysModel::rowOf(const QString& key) {
    for (const KeyRow& r : keyTable()) {
        if (key.compare(r.key, Qt::CaseInsensitive) == 0)
            return &r;
    }
    return nullptr;
}

// Each editor starts blank: "0" for choices, "00:00" for times, empty otherwise. MemDataToUI then
// sets each stored value, or the default where the store lacks the key, through setAt, so every
// real value arrives as an edit and sets its mark.
ConfigurationKeysModel::ConfigurationKeysModel(StationContext& ctx, QObject* parent)
    : QObject(parent),
      ctx_(ctx),
      values_(kKeys.size()),
      marks_(kKeys.size(), Mark::Unmarked),
      userEdited_(kKeys.size(), false),
      notProgrammed_(kKeys.size(), false) {
    // The editors start empty, at their first item and at 00:00; the defaults then come in as edits.
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        const Spec kind = kKeys[i].kind;
        values_[i] = kind == Spec::YesNo || kind == Spec::Choice ? QStringLiteral("0")
                     : kind == Spec::Time                        ? QStringLiteral("00:00")
                                                                 : QString();
    }
    MemDataToUI();
    Set_LedIdleState_ComboBox_OnChange();
    Set_AutoStart_ComboBoxChange();
}

ConfigurationKeysModel::~ConfigurationKeysModel() = default;

void ConfigurationKeysModel::setConnectors(ConnectorsModel* connectors) {
    connectors_ = connectors;
}

// Inside a Batch this only records that something changed; outside one it emits at once.
void ConfigurationKeysModel::changed() {
    if (batchDepth_ > 0) {
        dirty_ = true;
        return;
    }
    Q_EMIT valuesChanged();
}

// ---------------------------------------------------------------- values, marks and enabling

int ConfigurationKeysModel::indexOf(const QString& key) const {
    // Index into kKeys, values_, marks_, userEdited_ and notProgrammed_, which all have one slot
    // per key; -1 for an unknown key, for which the accessors give empty, Unmarked or false.
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        if (key.compare(QLatin1String(kKeys[i].key), Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

QString ConfigurationKeysModel::value(const QString& key) const {
    const int i = indexOf(key);
    return i < 0 ? QString() : values_[std::size_t(i)];
}

ConfigurationKeysModel::Mark ConfigurationKeysModel::mark(const QString& key) const {
    const int i = indexOf(key);
    return i < 0 ? Mark::Unmarked : marks_[std::size_t(i)];
}

// The LED times follow LedIdleState being Time, and the tag follows Auto Start. Every other key is
// disabled only when older firmware meets a spec with olderFirmwareDisables.
bool ConfigurationKeysModel::enabled(const QString& key) const {
    const int i = indexOf(key);
    if (i < 0)
        return false;
    const QString k = QLatin1String(kKeys[std::size_t(i)].key);
    if (k == kLedIdleTimeOn || k == kLedIdleTimeOff)
        return timesEnabled_;
    if (k == kTag)
        return tagEnabled_;
    return !(olderFirmware_ && kKeys[std::size_t(i)].olderFirmwareDisables);
}

bool ConfigurationKeysModel::markerShown(const QString& key) const {
    const int i = indexOf(key);
    // False until SetVersion has given a version.
    return i >= 0 && version_ && inSet(kKeys[std::size_t(i)].marker, *version_);
}

bool ConfigurationKeysModel::notProgrammed(const QString& key) const {
    const int i = indexOf(key);
    return i >= 0 && notProgrammed_[std::size_t(i)];
}

QStringList ConfigurationKeysModel::notProgrammedKeys() const {
    QStringList keys;
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        if (notProgrammed_[i])
            keys << QLatin1String(kKeys[i].key);
    }
    return keys;
}

bool ConfigurationKeysModel::serialRowIsKvrFunction(bool stationOptionsRow) const {
    return stationOptionsRow ? serialLiteRowKvr_ : serialRowKvr_;
}

// The value an editor should show for the store. An absent key gives the default through the Read
// fallback, and an existing key whose text reads as erased also gives the default. A stored time
// such as "07:30:00" shows as "07:30"; a time that does not parse shows the default.
QString ConfigurationKeysModel::storedValue(int index) const {
    const KeySpec& s = kKeys[std::size_t(index)];
    const QString k = QLatin1String(s.key);
    // Without kvrSerialAsConnId the row shows the older kvrFunction flag.
    if (k == kSerialAsConnId && !memData_.ValueExists(kSection, k))
        return QString::number(memData_.ReadInteger(kSection, QStringLiteral("kvrFunction"), 1) != 0);
    const QString fallback = QLatin1String(s.defaultValue);
    if (memData_.ValueExists(kSection, k) && erasedText(s, memData_.ReadString(kSection, k, QString())))
        return fallback;
    switch (s.kind) {
        case Spec::YesNo:
            return QString::number(memData_.ReadBool(kSection, k, fallback == QLatin1String("1")) ? 1 : 0);
        case Spec::Choice:
            return QString::number(memData_.ReadInteger(kSection, k, fallback.toInt()));
        case Spec::Time: {
            const auto t = hourMinute(memData_.ReadString(kSection, k, fallback));
            return t ? t->toString(QStringLiteral("HH:mm")) : fallback;
        }
        default:
            return memData_.ReadString(kSection, k, fallback);
    }
}

bool ConfigurationKeysModel::differsFromStore(const QString& key) const {
    const int i = indexOf(key);
    return i >= 0 && changeMark(i) == Mark::Changed;
}

ConfigurationKeysModel::Mark ConfigurationKeysModel::changeMark(int index) const {
    // Before the first read from a station (read_ false) no key counts as Changed. After it, a key
    // is Changed when its editor differs from storedValue.
    return read_ && values_[std::size_t(index)] != storedValue(index) ? Mark::Changed : Mark::Normal;
}

void ConfigurationKeysModel::setAt(int index, const QString& text) {
    // The text is first normalised as its editor would hold it. e.g. LedIdleState "7" is held as
    // "2", and setting it while it is already "2" triggers nothing.
    const QString held = editorHeld(kKeys[std::size_t(index)], text);
    // An editor that already holds the value reports no edit.
    if (held == values_[std::size_t(index)])
        return;
    values_[std::size_t(index)] = held;
    edited(index);
}

// The LED state and Auto Start renew the enabling of their dependent editors. ConnectorList tells
// the joined ConnectorsModel through connectorListChanged. The Batch makes the whole step emit
// once.
void ConfigurationKeysModel::edited(int index) {
    Batch batch(*this);
    const QString key = QLatin1String(kKeys[std::size_t(index)].key);
    if (key == kLedIdleState)
        Set_LedIdleState_ComboBox_OnChange();
    else if (key == kAutoStart)
        Set_AutoStart_ComboBoxChange();
    else if (key == kConnectorList)
        Q_EMIT connectorListChanged();
    // The minimum current is marked again only when either current is left.
    if (key != kMinimumCurrent)
        marks_[std::size_t(index)] = changeMark(index);
    changed();
}

// userEdited_ records the edit, so a re-read in program can lay it over fresh station values. The
// not-programmed flag is cleared even when setAt found the text unchanged, which makes the key
// programmed from the user's value.
void ConfigurationKeysModel::setValue(const QString& key, const QString& text) {
    const int i = indexOf(key);
    if (i < 0)
        return;
    setAt(i, text);
    userEdited_[std::size_t(i)] = true;
    if (notProgrammed_[std::size_t(i)]) {
        notProgrammed_[std::size_t(i)] = false;
        marks_[std::size_t(i)] = changeMark(i);
        changed();
    }
}

// For numbers and tags, Changed is kept and any other mark returns to Normal, then an invalid
// value overrides both. Choices and times get no mark here. Currents go to currentsLeft, which
// judges both currents together.
void ConfigurationKeysModel::leaveValue(const QString& key) {
    const int i = indexOf(key);
    if (i < 0)
        return;
    const KeySpec& s = kKeys[std::size_t(i)];
    if (s.kind == Spec::Current) {
        currentsLeft(i);
        return;
    }
    if (s.kind != Spec::Number && s.kind != Spec::Tag)
        return;
    Mark& m = marks_[std::size_t(i)];
    if (m != Mark::Changed)
        m = Mark::Normal;
    if (leftInvalid(s, values_[std::size_t(i)]))
        m = Mark::Invalid;
    changed();
}

void ConfigurationKeysModel::leaveEditor(const QString& key) {
    const int i = indexOf(key);
    if (i < 0)
        return;
    // Leaving a current clamps an out-of-range value with one decimal, e.g. a minimum of 40
    // becomes "32.0" and a maximum of 3 becomes "6.0". Text that does not parse is left for
    // currentsLeft to mark.
    Batch batch(*this);
    if (kKeys[std::size_t(i)].kind == Spec::Current) {
        const bool minimum = QLatin1String(kKeys[std::size_t(i)].key) == kMinimumCurrent;
        if (const auto amps = amperes(values_[std::size_t(i)])) {
            const double lowest = minimum ? kMinimumCurrentLowest : kMaximumCurrentLowest;
            const double highest = minimum ? kMinimumCurrentHighest : kMaximumCurrentHighest;
            if (*amps < lowest || *amps > highest)
                setAt(i, QString::number(std::clamp(*amps, lowest, highest), 'f', 1));
        }
    }
    leaveValue(key);
}

// Text that does not parse marks both currents Invalid. Otherwise the left value is rewritten with
// one decimal ("16" becomes "16.0"), and both get their change marks. Each one outside its range
// is marked Invalid, and both are marked when the minimum is not below the maximum, e.g. 16.0 and
// 16.0.
void ConfigurationKeysModel::currentsLeft(int left) {
    Batch batch(*this);
    const int min = indexOf(kMinimumCurrent), max = indexOf(kMaximumCurrent);
    const auto value = amperes(values_[std::size_t(left)]);
    if (!value) {
        marks_[std::size_t(min)] = marks_[std::size_t(max)] = Mark::Invalid;
        changed();
        return;
    }
    // Rewritten with one decimal; a value outside its range stays as it is and is marked.
    setAt(left, QString::number(*value, 'f', 1));
    const auto minimum = amperes(values_[std::size_t(min)]);
    const auto maximum = amperes(values_[std::size_t(max)]);
    marks_[std::size_t(min)] = changeMark(min);
    marks_[std::size_t(max)] = changeMark(max);
    if (!minimum || *minimum < kMinimumCurrentLowest || *minimum > kMinimumCurrentHighest)
        marks_[std::size_t(min)] = Mark::Invalid;
    if (!maximum || *maximum < kMaximumCurrentLowest || *maximum > kMaximumCurrentHighest)
        marks_[std::size_t(max)] = Mark::Invalid;
    if (minimum && maximum && !(*minimum < *maximum))
        marks_[std::size_t(min)] = marks_[std::size_t(max)] = Mark::Invalid;
    changed();
}

// The same as typing the text and leaving the editor, with one valuesChanged.
void ConfigurationKeysModel::enterValue(const QString& key, const QString& text) {
    Batch batch(*this);
    setValue(key, text);
    leaveValue(key);
}

// Used after a write: only keys that are still not programmed keep a mark.
void ConfigurationKeysModel::ResetColor() {
    // The time pickers too: once written they equal the station, whatever they were marked.
    for (std::size_t i = 0; i < kKeys.size(); ++i)
        marks_[i] = notProgrammed_[i] ? Mark::NotProgrammed : Mark::Normal;
    changed();
}

bool ConfigurationKeysModel::connectorListYes() const {
    return value(kConnectorList) == QLatin1String("1");
}

int ConfigurationKeysModel::lightIntensity() const {
    return value(kLightIntensity).toInt();
}

bool ConfigurationKeysModel::autoStartYes() const {
    return value(kAutoStart) == QLatin1String("1");
}

void ConfigurationKeysModel::Set_LedIdleState_ComboBox_OnChange() {
    // The LED times can be edited only when the state is 2 (Time).
    timesEnabled_ = value(kLedIdleState).toInt() == kLedStateTime;
    changed();
}

void ConfigurationKeysModel::Set_AutoStart_ComboBoxChange() {
    tagEnabled_ = autoStartYes();
    // A tag refused for being short with Auto Start is no longer wrong without it: the disabled editor
    // drops the mark (a tag no editor can hold stays marked).
    const int tag = indexOf(kTag);
    // e.g. a 4-digit tag marked for Auto Start passes leftInvalid, so switching Auto Start off
    // renews its mark to Changed or Normal. A tag of non-hex text stays Invalid.
    if (!tagEnabled_ && marks_[std::size_t(tag)] == Mark::Invalid &&
        !leftInvalid(kKeys[std::size_t(tag)], values_[std::size_t(tag)]))
        marks_[std::size_t(tag)] = changeMark(tag);
    changed();
}

void ConfigurationKeysModel::Set_UseBackend_ComboBoxChange() {
    // UseBackend is a choice, which edited() already marks; this renews the mark after reads and
    // selections.
    const int i = indexOf(kUseBackend);
    marks_[std::size_t(i)] = changeMark(i);
    changed();
}

void ConfigurationKeysModel::selectUseBackend(bool yes) {
    // Both steps run inside one Batch, so selecting emits once.
    Batch batch(*this);
    setValue(kUseBackend, yes ? QStringLiteral("1") : QStringLiteral("0"));
    Set_UseBackend_ComboBoxChange();
}

void ConfigurationKeysModel::hideInfoLabels() {
    ctx_.main.hideInfoLabel();
    Q_EMIT infoHidden();
}

// ---------------------------------------------------------------- what a user types

QStringList ConfigurationKeysModel::programmedKeys() {
    // The keys MemDataFromUI writes into the store; the same twelve as its write list. After a
    // successful check they lose their not-programmed state.
    return {kLightIntensity,
            kLedIdleState,
            kLedIdleTimeOn,
            kLedIdleTimeOff,
            kMinimumCurrent,
            kMaximumCurrent,
            QStringLiteral("SmartChargeRampUp"),
            QStringLiteral("SmartChargePause"),
            kAutoStart,
            kTag,
            kUseBackend,
            kSerialAsConnId};
}

// Turns a typed value into the editor's text, or nullopt with *allowed describing what is
// accepted. A choice accepts its item in any case or its index, e.g. "yes" or "1"; a refusal lists
// "Off (0), On (1), Time (2)". A time must have two digits on each side. A current takes "16,5" as
// "16.5". A tag is upper-cased. A number takes digits only, with at most three for the light.
std::optional<QString> ConfigurationKeysModel::editorText(const QString& key, const QString& value,
                                                          QString* allowed) {
    const KeySpec* s = specOf(key);
    if (!s)
        return std::nullopt;
    switch (s->kind) {
        case Spec::YesNo:
        case Spec::Choice: {
            const QStringList items = choicesOf(*s);
            for (int i = 0; i < items.size(); ++i) {
                if (value.compare(items[i], Qt::CaseInsensitive) == 0 || value == QString::number(i))
                    return QString::number(i);
            }
            QStringList choices;
            for (int i = 0; i < items.size(); ++i)
                choices << QStringLiteral("%1 (%2)").arg(items[i]).arg(i);
            *allowed = choices.join(QStringLiteral(", "));
            return std::nullopt;
        }
        case Spec::Time: {
            static const QRegularExpression kHhMm(QStringLiteral("^\\d{2}:\\d{2}$"));
            const auto t = hourMinute(value);
            if (kHhMm.match(value).hasMatch() && t)
                return t->toString(QStringLiteral("HH:mm"));
            *allowed = QStringLiteral("a time HH:MM from 00:00 to 23:59");
            return std::nullopt;
        }
        case Spec::Current: {
            // As the editor's key filter takes it: a comma is a point, digits and one point.
            QString text = value;
            text.replace(QLatin1Char(','), QLatin1Char('.'));
            if (amperes(text))
                return text;
            *allowed = QStringLiteral("amperes such as 16.0");
            return std::nullopt;
        }
        case Spec::Tag: {
            const QString text = value.toUpper();
            if (text.size() <= kLongestTag && isTagText(text))
                return text;
            *allowed = QStringLiteral("up to %1 hex digits (0-9, A-F)").arg(kLongestTag);
            return std::nullopt;
        }
        case Spec::Number: {
            const bool light = QLatin1String(s->key) == kLightIntensity;
            static const QRegularExpression kDigits(QStringLiteral("^\\d{1,10}$"));
            if (kDigits.match(value).hasMatch() && (!light || value.size() <= kLightDigits))
                return value;
            *allowed = light ? QStringLiteral("a whole percentage of up to 3 digits")
                             : QStringLiteral("a whole number");
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- rules

Problems ConfigurationKeysModel::saveProblems() const {
    // Save checks only format: the integer keys must parse and fit qint32, and the currents must
    // parse as amperes. Ranges are left to Program. Keys that are not programmed are skipped
    // because they save as erased.
    Problems problems;
    const auto refuse = [&](const QString& key, const QString& why) {
        if (!notProgrammed(key))
            problems.push_back({key, value(key), why});
    };
    for (const char* key :
         {"HeartBeatInterval", "MeterValueSampleInterval", "ConnectionTimeOut", "DefaultChargingDelay",
          "LightIntensity", "AmountOfConnectors", "ClockAllignMeterValues"}) {
        const QString k = QLatin1String(key);
        const auto n = integer(value(k));
        if (!n || *n < std::numeric_limits<qint32>::min() || *n > std::numeric_limits<qint32>::max())
            refuse(k, QStringLiteral("not a whole number"));
    }
    for (const QString& key : {kMinimumCurrent, kMaximumCurrent}) {
        if (!amperes(value(key)))
            refuse(key, QStringLiteral("not a decimal number of amperes with a point, such as 16.0"));
    }
    return problems;
}

Problems ConfigurationKeysModel::programProblems(unsigned SwVer) const {
    Problems problems;
    const QString minText = value(kMinimumCurrent), maxText = value(kMaximumCurrent);
    // A current that does not parse counts as 0, so it fails the minimum. e.g. minimum 16.0 with
    // maximum 16.0 reports both, each because it is not strictly below or above the other.
    const double min = amperes(minText).value_or(0), max = amperes(maxText).value_or(0);
    if (min == 0 || !(min < max) || min < kMinimumCurrentLowest || min > kMinimumCurrentHighest ||
        !inTenths(minText))
        problems.push_back({kMinimumCurrent, minText,
                            QStringLiteral("not a current in tenths from 6.0 to 32.0 A below the maximum")});
    if (max == 0 || !(max > min) || max < kMaximumCurrentLowest || max > kMaximumCurrentHighest ||
        !inTenths(maxText))
        problems.push_back({kMaximumCurrent, maxText,
                            QStringLiteral("not a current in tenths from 6.0 to 640.0 A above the minimum")});
    const auto light = integer(value(kLightIntensity));
    if (!light || *light < kLightLowest || *light > kLightHighest)
        problems.push_back(
            {kLightIntensity, value(kLightIntensity),
             QStringLiteral("not a percentage from %1 to %2").arg(kLightLowest).arg(kLightHighest)});
    const QString tag = value(kTag);
    // A non-hex or over-long tag is one problem. Otherwise, with Auto Start, a tag shorter than 8
    // digits is a problem only on firmware in kShortTagRefused.
    if (tag.size() > kLongestTag || !isTagText(tag))
        problems.push_back({kTag, tag, QStringLiteral("not up to %1 hex digits").arg(kLongestTag)});
    else if (autoStartYes() && tag.size() < kShortestTag && inSet(kShortTagRefused, SwVer))
        problems.push_back(
            {kTag, tag,
             QStringLiteral("shorter than %1 digits with Auto Start, which this firmware refuses")
                 .arg(kShortestTag)});
    return problems;
}

// ---------------------------------------------------------------- store and values

void ConfigurationKeysModel::MemDataToUI() {
    // Reloads every editor from the store inside one Batch. It then settles the marks and
    // recomputes the not-programmed flags from the store's erased fields.
    Batch batch(*this);
    if (connectors_) {
        // The connectors' entry 0 takes SettingsReadPoint from the connectors store, so both pages
        // read the same document.
        connectors_->entry(0).ConSettingsReadPoint =
            connectors_->memData().ReadBool(kConnector0, kSettingsReadPoint, false);
    }
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        QString value = storedValue(int(i));
        // An erased heartbeat reads -1 and shows as 900, so it counts as a value rather than as
        // not programmed.
        if (QLatin1String(kKeys[i].key) == kHeartBeat && value.toLongLong() < 0)
            value = QString::number(kErasedHeartbeatShownAs);
        setAt(int(i), value);
    }
    // edited() does not mark the minimum current, and the values just came from the store, so both
    // currents restart as Normal.
    marks_[std::size_t(indexOf(kMinimumCurrent))] = Mark::Normal;
    marks_[std::size_t(indexOf(kMaximumCurrent))] = Mark::Normal;
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        // An editor that already held the new store's value was not edited above: its change mark is renewed.
        if (marks_[i] == Mark::Changed)
            marks_[i] = changeMark(int(i));
        const QString k = QLatin1String(kKeys[i].key);
        // notProgrammed_ follows the store's erased fields; its mark overrides any change mark.
        notProgrammed_[i] =
            memData_.ValueExists(kSection, k) && erasedText(kKeys[i], memData_.ReadString(kSection, k, {}));
        if (notProgrammed_[i])
            marks_[i] = Mark::NotProgrammed;
    }
    // Without kvrSerialAsConnId in the store, both serial rows show the kvrFunction form, matching
    // storedValue's fallback.
    serialRowKvr_ = serialLiteRowKvr_ = !memData_.ValueExists(kSection, kSerialAsConnId);
    // A fresh store leaves no user edits to reapply.
    std::fill(userEdited_.begin(), userEdited_.end(), false);
    changed();
}

// The fix of the LED state comes first so the check and the store see it: e.g. on and off both at
// 05:00 with state Time (2) is programmed as Off (0). On failure the editors are marked Invalid
// and the user sees each broken rule; the store is not touched.
bool ConfigurationKeysModel::MemDataFromUI(unsigned SwVer) {
    Batch batch(*this);
    if (value(kLedIdleTimeOn) == value(kLedIdleTimeOff) && value(kLedIdleState).toInt() == kLedStateTime)
        setValue(kLedIdleState, QString::number(kLedStateOff));
    const Problems problems = programProblems(SwVer);
    // A short tag the firmware does not refuse is emptied, whatever else is refused.
    const QString tag = value(kTag);
    // e.g. Auto Start yes with tag "ABC" on firmware 300 (outside kShortTagRefused) empties the
    // tag; on firmware 310 programProblems reports it instead.
    if (tag.size() <= kLongestTag && isTagText(tag) && autoStartYes() && tag.size() < kShortestTag &&
        !inSet(kShortTagRefused, SwVer))
        setValue(kTag, QString());
    if (!problems.empty()) {
        for (const Problem& p : problems)
            marks_[std::size_t(indexOf(p.key))] = Mark::Invalid;
        changed();
        // The given text, then which value broke which rule.
        ctx_.prompter.error(kInvalidText + QStringLiteral("\r\n\r\n") +
                            describe(problems).join(QStringLiteral("\r\n")));
        return false;
    }
    // programProblems has accepted the light, so it parses here.
    memData_.WriteInteger(kSection, kLightIntensity, int(*integer(value(kLightIntensity))));
    for (const char* key : {"LedIdleState", "LedIdleTimeOn", "LedIdleTimeOff", "PhaseCurrentMinimum",
                            "PhaseCurrentMaximum", "SmartChargePause", "AutoStart", "TagIdAutoStart",
                            "UseBackend", "kvrSerialAsConnId", "SmartChargeRampUp"})
        memData_.WriteString(kSection, QLatin1String(key), value(QLatin1String(key)));
    // What Program writes is programmed from now on.
    for (const QString& key : programmedKeys()) {
        const std::size_t i = std::size_t(indexOf(key));
        if (notProgrammed_[i]) {
            notProgrammed_[i] = false;
            marks_[i] = Mark::Normal;
        }
    }
    changed();
    return true;
}

void ConfigurationKeysModel::MemDataFromStation(const QStringList& StationData, unsigned SwVer) {
    // Without a joined connectors model, the connector side of the conversion goes into this
    // throwaway document.
    IniDocument unused;
    QString error;
    // A conversion failure throws ConversionError and leaves read_ as it was. Success turns on
    // Changed marks.
    if (!settings::fromStation(StationData, SwVer, memData_, connectors_ ? connectors_->memData() : unused,
                               &error))
        throw ConversionError(error.toStdString());
    read_ = true;
}

void ConfigurationKeysModel::MemDataToStation(QStringList& StationData, unsigned SwVer) {
    QString error;
    // The editors' validation keeps the store within the fields; a store that is not is refused whole.
    if (!settings::toStation(memData_, &StationData, &error))
        throw ConversionError(error.toStdString());
    // After conversion, the serial row takes its kvrFunction form on flag-word versions and on
    // firmware below settings::kTransferFromVersion.
    serialRowKvr_ = inSet(kFlagWordLabelVersions, SwVer) || SwVer < settings::kTransferFromVersion;
    changed();
}

void ConfigurationKeysModel::SetVersion(unsigned SwVer) {
    Batch batch(*this);
    // Firmware that transfers no keys disables the keys whose spec has olderFirmwareDisables.
    olderFirmware_ = !settings::transfersKeys(SwVer);
    version_ = SwVer;
    serialRowKvr_ = inSet(kFlagWordLabelVersions, SwVer);
    // The tag and the LED times follow their choices whatever the firmware.
    Set_LedIdleState_ComboBox_OnChange();
    Set_AutoStart_ComboBoxChange();
}

// ---------------------------------------------------------------- station side

bool ConfigurationKeysModel::ReadSettings(QStringList& SettingsData, unsigned SwVer) {
    // One EEPROM read per transfer, appended in order. An empty transfer list, or any record read
    // back empty, makes the whole read fail, though records already read stay in SettingsData.
    const auto transfers = settings::readTransfers(SwVer);
    if (transfers.empty())
        return false;
    for (const settings::Transfer& t : transfers) {
        const QString record = ctx_.com.ReadEEPROM(kChargePointAddress, SwVer, t.address, t.length);
        if (record.isEmpty())
            return false;
        SettingsData << record;
    }
    return true;
}

bool ConfigurationKeysModel::ProgramSettings(const QStringList& SettingsData, unsigned SwVer) {
    const auto transfers = settings::programTransfers(SwVer);
    if (transfers.empty())
        return false;
    for (const settings::Transfer& t : transfers) {
        // Each transfer writes its own record index. A missing index gives an empty record through
        // QStringList::value.
        if (!ctx_.com.WriteEEPROM(kChargePointAddress, SwVer, t.address, t.length,
                                  SettingsData.value(t.record)))
            return false;
    }
    return true;
}

bool ConfigurationKeysModel::VerifySettings(const QStringList& SettingsData, unsigned SwVer) {
    QStringList readBack;
    // Reads back every programmed transfer and lets settings:: compare the records. The marks are
    // reset whether or not they match, since the write was made.
    for (const settings::Transfer& t : settings::programTransfers(SwVer))
        readBack << ctx_.com.ReadEEPROM(kChargePointAddress, SwVer, t.address, t.length);
    const bool equal = settings::verifyRecords(SettingsData, readBack, SwVer);
    ResetColor();
    return equal;
}

void ConfigurationKeysModel::progressbarSettings(bool readwrite, bool readsettings, unsigned SwVer) {
    // Adds each transfer's length to the link's progress; readsettings picks the read list,
    // otherwise the program list.
    for (const settings::Transfer& t :
         readsettings ? settings::readTransfers(SwVer) : settings::programTransfers(SwVer))
        ctx_.com.ProgressEEPROMLength(SwVer, t.address, t.length, readwrite);
}

// The callbacks through which Read ChargeStation handles this page.
PageRead ConfigurationKeysModel::reader() {
    PageRead r;
    r.name = QStringLiteral("Configuration Keys");
    r.errorText = kReadError;
    r.progress = [this](unsigned sw) { progressbarSettings(true, true, sw); };
    // Older firmware keeps no keys the tool can transfer: the rest of the station is read all the same and
    // the model keeps its store.
    r.read = [this](PageRead& self, unsigned sw) {
        // Firmware without transferable keys counts as a successful read, so the rest of the
        // station is still read.
        return !settings::transfersKeys(sw) || ReadSettings(self.StationData, sw);
    };
    r.tracksSource = true;
    r.fromStation = [this](PageRead& self, unsigned sw) {
        if (!settings::transfersKeys(sw))
            return;
        MemDataFromStation(self.StationData, sw);
        source_ = StoreSource::station(self.serial);
    };
    r.toUI = [this](unsigned sw) {
        MemDataToUI();
        if (!settings::transfersKeys(sw))
            Q_EMIT infoShown(kKeysNotRead);
    };
    return r;
}

// Renews the UseBackend mark and the tag and LED enabling, then applies the version's enabling and
// serial row form.
void ConfigurationKeysModel::afterRead(unsigned SwVer) {
    Batch batch(*this);
    Set_UseBackend_ComboBoxChange();
    Set_AutoStart_ComboBoxChange();
    Set_LedIdleState_ComboBox_OnChange();
    SetVersion(SwVer);
}

QString ConfigurationKeysModel::readError() {
    return kReadError;
}

// Fills a ProgramPlan with callbacks and hands it to runProgram. The callbacks capture inUse,
// heldProgress, verifyError and observer by reference, so they are valid only during this call.
Outcome ConfigurationKeysModel::program(FlowObserver& observer) {
    // Entries of the connector list after the first are treated as boxes numbered 1..boxes.
    const int boxes = connectors_ ? connectors_->ConListCount() - 1 : 0;
    QString verifyError;
    ProgressBar* heldProgress = nullptr;
    struct Box {
        int q;
        unsigned version;
        quint32 serial;
        bool takesWrites;
    };
    std::vector<Box> inUse;

    ProgramPlan plan;
    plan.page = QStringLiteral("keys");
    plan.proposed = [this](IniDocument& out) { addComparable(out, *this); };
    plan.store = &memData_;
    // One step per box while programming and one while verifying, plus three more; e.g. 3 boxes
    // give 9.
    plan.maximum = 2 * boxes + 3;
    // The station's keys into the store; the values being edited stay as they are.
    plan.source = &source_;
    // Re-reads the keys, and the connector list when it was never loaded. The user's own edits are
    // collected first and laid over the fresh values, so typed values survive the re-read.
    plan.readStore = [this](unsigned sw, const QString& serial, QString* errorText) {
        QStringList data;
        if (!settings::transfersKeys(sw) || !ReadSettings(data, sw)) {
            *errorText = kReadError;
            return false;
        }
        // The keys go into the boxes the connector list names and share its store: a list never read is
        // read with them, as Read ChargeStation does, and converted first.
        QStringList list;
        // The list is read only when its store has no source yet and the firmware keeps connector
        // data.
        const bool withList = connectors_ && connectors_->source().kind == StoreSource::Kind::None &&
                              ConnectorsModel::hasConnectorData(sw);
        if (withList && !connectors_->ReadAll(list, sw, errorText))
            return false;
        if (withList) {
            connectors_->MemDataFromStation(list, sw);
            connectors_->setSource(StoreSource::station(serial));
            connectors_->MemDataToUI();
        }
        // Collected before MemDataToUI clears userEdited_.
        std::vector<QPair<QString, QString>> edits;
        for (std::size_t i = 0; i < kKeys.size(); ++i) {
            if (userEdited_[i])
                edits.push_back({QLatin1String(kKeys[i].key), values_[i]});
        }
        Batch batch(*this);
        MemDataFromStation(data, sw);
        MemDataToUI();
        afterRead(sw);
        for (const auto& [key, text] : edits)
            setValue(key, text);
        return true;
    };
    plan.progress = [this](bool read, bool, unsigned sw) {
        progressbarSettings(read, false, sw);
        if (read) {
            const BoxTable t = boxTableFor(sw);
            ctx_.com.ProgressEEPROMLength(sw, t.address, t.length, true);
        }
    };
    plan.fromUI = [&, this](unsigned sw) {
        // e.g. firmware 280 with a minimum of 10.0 asks, and declining writes nothing. A minimum
        // that does not parse counts as 0 and also asks.
        if (sw < kLowCurrentQuestionBelow && amperes(value(kMinimumCurrent)).value_or(0) < kLowCurrentLimit &&
            !ctx_.prompter.confirmRisk(kLowCurrentQuestion))
            return false;
        const BoxTable t = boxTableFor(sw);
        // The box table is read again at each program, so the boxes are the station's current
        // ones; an empty read stops the program.
        const QString boxTable = ctx_.com.ReadEEPROM(kChargePointAddress, sw, t.address, t.length);
        if (boxTable.isEmpty())
            return false;
        inUse.clear();
        for (int q = 1; q <= boxes; ++q) {
            // A record missing from the table aborts before anything is written.
            const auto record = connectors::listRecord(boxTable, sw, q);
            if (!record)
                throw ConversionError(
                    "The connector table read from the station is not whole; nothing was programmed.");
            // Boxes before the configuration command, and every box behind the basic adaptor, keep what they
            // have: not a failed write, but named in the result.
            if (record->serial != 0)
                inUse.push_back(
                    {q, record->version, record->serial,
                     ctx_.com.isLmAdaptor() && record->version >= connectors::kConConfigCommandFromVersion});
        }
        // Checked after the table read, so a refused value is reported only when the station
        // answers.
        if (!MemDataFromUI(sw))
            return false;
        observer.step();
        return true;
    };
    plan.toStation = [this](QStringList& data, unsigned sw) { MemDataToStation(data, sw); };
    // Lays the programmed records over the station image at their EEPROM addresses, and the box
    // record through overlayBoxKeys.
    plan.written = [](const QStringList& data, unsigned sw, StationImage& image) {
        for (const settings::Transfer& t : settings::programTransfers(sw))
            image::overlay(image, t.address, QByteArray::fromHex(data.value(t.record).toLatin1()));
        image::overlayBoxKeys(image, QByteArray::fromHex(data.value(settings::kBoxRecord).toLatin1()));
    };
    plan.program = [&, this](QStringList& data, unsigned sw) {
        if (!ProgramSettings(data, sw))
            return false;
        // The boxes' writes and checks step the bar by box, not by the link's transfers.
        heldProgress = ctx_.com.comProgressBar();
        ctx_.com.setComProgressBar(nullptr);
        const QString box = data.value(settings::kBoxRecord);
        // Every box number steps once, with or without a box there, which keeps the count in step
        // with plan.maximum.
        for (int q = 1; q <= boxes; ++q) {
            for (const Box& b : inUse) {
                // A box that takes no write ends the programming. The link says nothing of an unanswered
                // configuration write, so the model names the box.
                if (b.q == q && b.takesWrites &&
                    !ctx_.com.WriteConConfig(q, box, kBoxConfigKind, b.version)) {
                    // The failing box is named to the user, and SilentAbort ends the flow without
                    // another message.
                    ctx_.prompter.error(BoxFailedText(q));
                    throw SilentAbort();
                }
            }
            observer.step();
        }
        return true;
    };
    plan.verify = [&, this](QStringList& data, unsigned sw) {
        verifyError.clear();
        const QString box = data.value(settings::kBoxRecord);
        for (int q = 1; q <= boxes; ++q) {
            for (const Box& b : inUse) {
                // Every box that took the write is checked; one mismatch sets the box error,
                // though the loop still steps through the rest.
                if (b.q == q && b.takesWrites &&
                    !connectors_->VerifyConConfig(q, box, kBoxConfigKind, b.version))
                    verifyError = kBoxVerifyError;
            }
            observer.step();
        }
        // The bar is attached again before the ChargePoint's read-back, which does step it. A
        // ChargePoint mismatch overrides the box error text.
        ctx_.com.setComProgressBar(heldProgress);
        if (!VerifySettings(data, sw))
            verifyError = kVerifyError;
        return verifyError.isEmpty();
    };
    plan.verifyErrorOf = [&verifyError] { return verifyError; };
    plan.programError = kProgramError;
    // The keys were written: the station restarts with them even when a read-back differs.
    plan.restartAfterFailedVerify = true;
    const Outcome outcome = runProgram(ctx_, plan, observer);
    QStringList kept;
    // Boxes that took no write are named by their serial in upper-case hex and their version. The
    // warning appears only when the outcome counts as written.
    for (const Box& b : inUse) {
        if (!b.takesWrites)
            kept << QStringLiteral(
                        "ChargeBox %1 (version %2) takes no configuration writes%3; its light "
                        "intensity and auto-start stay as they were.")
                        .arg(QString::number(b.serial, 16).toUpper())
                        .arg(b.version)
                        .arg(ctx_.com.isLmAdaptor() ? QString()
                                                    : QStringLiteral(" through the basic adaptor"));
    }
    if (written(outcome) && !kept.isEmpty())
        ctx_.prompter.warning(kept.join(QStringLiteral("\r\n")));
    return outcome;
}

// ---------------------------------------------------------------- default and configuration files

bool ConfigurationKeysModel::ConFileToSettings(const IniDocument& file, bool old_tool, QString* error) {
    // Works in two passes: every key is read and checked into `reads`, then applied in one Batch.
    // Any refused value returns before the editors change, with its reason in *error.
    struct Read {
        QString key;
        QString value;
        bool erased = false;
    };
    std::vector<Read> reads;
    const QString kelvra = QStringLiteral("Kelvra");
    // Files of the old tool spread the keys over the Phase, LEDS and Kelvra sections.
    const auto sectionOf = [&](const QString& key) {
        if (!old_tool)
            return kSection;
        if (key.startsWith(QLatin1String("PhaseCurrent")))
            return QStringLiteral("Phase");
        if (key.startsWith(QLatin1String("Led")) || key == kLightIntensity)
            return QStringLiteral("LEDS");
        return kelvra;
    };
    // Keys the file must set, with the value an absent key gives.
    const std::pair<const char*, const char*> kAbsent[] = {
        {"PhaseCurrentMinimum", "6.0"}, {"PhaseCurrentMaximum", "35.0"},
        {"LightIntensity", "50"},       {"LedIdleState", "2"},
        {"LedIdleTimeOn", "00:00"},     {"LedIdleTimeOff", "00:00"},
        {"ExternCurrentLoss", "0"},     {"AutoStart", "0"},
        {"ConnectorList", "0"},         {"SmartChargePause", "1"},
        {"SmartChargeRampUp", "1"},     {"UseBackend", "1"},
        {"TagIdAutoStart", ""},
    };
    bool serialAsConnId = false;
    for (const SavedKey& saved : kSaved) {
        const QString fileKey = QLatin1String(saved.fileKey);
        const QString key = QLatin1String(saved.key);
        const QString section = sectionOf(key);
        const KeySpec& s = *specOf(key);
        // An absent kvrSerialAsConnId takes kvrFunction from the file, falling back to the
        // store's, with true as the final default. Absent keys in kAbsent take its fixed value.
        // Any other absent key keeps what the editor holds.
        if (!file.ValueExists(section, fileKey)) {
            if (key == kSerialAsConnId) {
                // Files carry no kvrFunction of their own: the row shows the one the model holds.
                const QString function = QStringLiteral("kvrFunction");
                const bool held = memData_.ReadBool(kSection, function, true);
                reads.push_back({key, QString::number(file.ReadBool(section, function, held) ? 1 : 0)});
                continue;
            }
            // Keys Save writes besides these keep their values when a file lacks them.
            for (const auto& [absentKey, value] : kAbsent) {
                if (key == QLatin1String(absentKey))
                    reads.push_back({key, QLatin1String(value)});
            }
            continue;
        }
        if (key == kSerialAsConnId)
            serialAsConnId = true;
        const QString text = file.ReadString(section, fileKey, QString());
        // Saved from a station where it was not programmed: shown as the default, saved as it was.
        if (erasedText(s, text)) {
            reads.push_back({key, QLatin1String(s.defaultValue), true});
            continue;
        }
        QString reason;
        const auto value = fileValue(s, fileKey, text, &reason);
        if (!value) {
            if (error)
                *error = refusal(section, fileKey, text, reason);
            return false;
        }
        reads.push_back({key, *value});
    }
    Batch batch(*this);
    for (const Read& r : reads) {
        setValue(r.key, r.value);
        if (r.erased) {
            const std::size_t i = std::size_t(indexOf(r.key));
            notProgrammed_[i] = true;
            marks_[i] = Mark::NotProgrammed;
        }
    }
    // A file without kvrSerialAsConnId shows both serial rows in their kvrFunction form.
    serialRowKvr_ = serialLiteRowKvr_ = !serialAsConnId;
    Set_AutoStart_ComboBoxChange();
    return true;
}

// Lines in kSaved order and file spelling. CarReconnectCharge is inverted ("1" becomes "0",
// anything else "1"). A key that is not programmed is saved erased: "-1" for numbers, empty
// otherwise.
std::vector<QPair<QString, QString>> ConfigurationKeysModel::settingsSection() const {
    std::vector<QPair<QString, QString>> out;
    for (const SavedKey& saved : kSaved) {
        const QString key = QLatin1String(saved.key);
        QString text = value(key);
        if (fileKeyIsInverted(key))
            text = text == QLatin1String("1") ? QStringLiteral("0") : QStringLiteral("1");
        if (notProgrammed(key))
            text = erasedValue(*specOf(key));
        out.push_back({QLatin1String(saved.fileKey), text});
    }
    return out;
}

// The editors' values under the file spelling, without inversion; nullopt for keys that are not
// programmed.
std::vector<QPair<QString, std::optional<QString>>> ConfigurationKeysModel::shownSection() const {
    std::vector<QPair<QString, std::optional<QString>>> out;
    for (const SavedKey& saved : kSaved) {
        const QString key = QLatin1String(saved.key);
        out.push_back({QLatin1String(saved.fileKey),
                       notProgrammed(key) ? std::nullopt : std::optional<QString>(value(key))});
    }
    return out;
}

// *problems receives the list, empty on success. On problems the keys are marked Invalid and
// nothing is written to the file; the LED state change made just before stays.
bool ConfigurationKeysModel::SettingsToConFile(IniDocument& file, Problems* problems) {
    Batch batch(*this);
    // Equal times with state Time save as Off, whether or not the checks then pass.
    if (value(kLedIdleTimeOn) == value(kLedIdleTimeOff) && value(kLedIdleState).toInt() == kLedStateTime)
        setValue(kLedIdleState, QString::number(kLedStateOff));
    const Problems found = saveProblems();
    if (problems)
        *problems = found;
    if (!found.empty()) {
        for (const Problem& p : found)
            marks_[std::size_t(indexOf(p.key))] = Mark::Invalid;
        changed();
        return false;
    }
    for (const auto& [key, text] : settingsSection())
        file.WriteString(kSection, key, text);
    return true;
}

// The file's Settings lines are checked first, and only the first problem is kept. Lines for keys
// kKeys does not list are skipped in the check but still copied into the store. When the check
// passes, the store is cleared and refilled.
bool ConfigurationKeysModel::Set_Default_Button_OnClick() {
    Batch batch(*this);
    hideInfoLabels();
    IniDocument file;
    const config::DefaultFile found = config::openDefaultFile(&file);
    bool loaded = false;
    if (found == config::DefaultFile::Missing) {
        ctx_.prompter.error(kDefaultMissing);
    } else if (found == config::DefaultFile::NotLegal) {
        ctx_.prompter.error(kDefaultNotLegal);
    } else {
        // Every value is checked before the store is replaced: a value no editor holds refuses the file.
        QString problem;
        for (const QString& fileKey : file.ReadSection(kSection)) {
            // keyOfFileKey turns SecurityLabel into SecurityLayer before the lookup.
            const KeySpec* s = specOf(keyOfFileKey(fileKey));
            if (!s || !problem.isEmpty())
                continue;
            QString reason;
            const QString text = file.ReadString(kSection, fileKey, QString());
            if (!fileValue(*s, fileKey, text, &reason))
                problem = refusal(kSection, fileKey, text, reason);
        }
        if (!problem.isEmpty()) {
            ctx_.prompter.error(kDefaultNotLegal + QStringLiteral("\r\n\r\n") + problem);
        } else {
            // The store holds exactly the file's section, in the store's polarity.
            memData_.Clear();
            for (const QString& fileKey : file.ReadSection(kSection)) {
                const QString text = file.ReadString(kSection, fileKey, QString());
                const QString key = keyOfFileKey(fileKey);
                // The inverted key is stored in the store's own polarity, so storedValue shows it
                // as the page does.
                if (fileKeyIsInverted(fileKey))
                    memData_.WriteBool(kSection, key, !file.ReadBool(kSection, fileKey, false));
                else
                    memData_.WriteString(kSection, key, text);
            }
            loaded = true;
        }
    }
    // Runs whatever the outcome: after a refusal the editors reload from the unchanged store,
    // which drops values typed since the last load.
    MemDataToUI();
    Set_LedIdleState_ComboBox_OnChange();
    Set_AutoStart_ComboBoxChange();
    return loaded;
}

// ---------------------------------------------------------------- the join

void joinKeysAndConnectors(ConfigurationKeysModel& keys, ConnectorsModel& connectors) {
    // Each model keeps a reference to the other: keys holds a pointer, and connectors reads keys
    // through lambdas that capture it by reference.
    keys.setConnectors(&connectors);
    connectors.setKeysView({[&keys] { return keys.connectorListYes(); },
                            [&keys] {
                                return connectors::StationWide{keys.lightIntensity(), keys.autoStartYes()};
                            }});
    QObject::connect(&keys, &ConfigurationKeysModel::connectorListChanged, &connectors,
                     &ConnectorsModel::connectorListChoiceChanged);
}

// ---------------------------------------------------------------- what a write would change

void addComparable(IniDocument& out, const ConfigurationKeysModel& model) {
    // The values as Save writes them, in file spelling and polarity, under "Settings", which
    // pageOfSection maps to the keys page.
    for (const auto& [key, value] : model.settingsSection())
        out.WriteString(QStringLiteral("Settings"), key, value);
}

}  // namespace sd
