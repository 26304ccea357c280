#include "pages/ConfigurationKeys.h"

#include "link/Communicatie.h"
#include "link/Conversie.h"
#include "platform/IniDocument.h"
#include "platform/Prompter.h"
#include "station/ConfigurationFile.h"
#include "station/ConnectorRecords.h"
#include "station/ConnectorsModel.h"
#include "station/SettingsRecords.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStyle>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <array>
#include <limits>
#include <optional>

namespace sd {

namespace {

using settings::kSection;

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
const QString kNotSupported =
    QStringLiteral("This configuration is not supported by the current version of the ChargeStation.");
const QString kKvrFunctionCaption = QStringLiteral("kvr Function:");
const QString kSerialAsConnIdCaption = QStringLiteral("Serial as connectorId:");
const QString kConnector0 = QStringLiteral("Connector0");
const QString kSettingsReadPoint = QStringLiteral("SettingsReadPoint");

// Firmware below this asks before programming a minimum current below 12.5 A.
constexpr unsigned kLowCurrentQuestionBelow = 293;
constexpr double kLowCurrentLimit = 12.5;
constexpr int kBoxConfigKind = 4;

constexpr int kColumnWidth = 270;
constexpr int kNumberEditWidth = 70;
constexpr int kComboWidth = 92;
constexpr int kTagEditWidth = 150;
constexpr int kMarkerSize = 16;
constexpr int kInfoLabelGap = 6;
constexpr int kButtonWidth = 75;

enum class Panel { Led, Grid, Lite, Time, Opt, Comm };
enum class Kind { Number, Current, Tag, YesNo, Choice, Time };

struct Versions {
    unsigned from, to;
};
constexpr unsigned kNewest = std::numeric_limits<unsigned>::max();
constexpr Versions kNone{1, 0};
using VersionSet = std::array<Versions, 2>;
constexpr VersionSet kNoMarker{{kNone, kNone}};
bool inSet(const VersionSet& set, unsigned v) {
    return std::any_of(set.begin(), set.end(), [v](Versions r) { return v >= r.from && v <= r.to; });
}

constexpr std::array<const char*, 2> kYesNo{"No", "Yes"};
constexpr std::array<const char*, 3> kLedStates{"Off", "On", "Time"};
constexpr std::array<const char*, 3> kCurrentLoss{"Maximum", "Minimum", "Pause"};
constexpr int kLedStateOff = 0;
constexpr int kLedStateTime = 2;

struct KeySpec {
    const char* key;
    const char* editor;  // objectName
    Panel panel;
    const char* caption;
    Kind kind;
    const char* defaultValue;
    const char* hint;
    const char* unit = nullptr;
    // The same key in the station-options panel (shown, or in its hidden Connector List row).
    const char* liteEditor = nullptr;
    const char* liteCaption = nullptr;
    VersionSet marker = kNoMarker;  // firmware that lacks the key
    bool olderFirmwareDisables = false;
};

constexpr VersionSet kBelow70{{{0, 69}, kNone}};

// Every key with an editor, panel by panel in the order of their rows.
const std::array<KeySpec, 33> kKeys{{
    {"LightIntensity", "Set_LightIntenity_Edit", Panel::Led, "Light Intensity:", Kind::Number, "50",
     "Percentage of maximum intensity at which to illuminate Charge Point lighting", "%"},
    {"LedIdleState", "Set_LedIdleState_ComboBox", Panel::Led, "LED Idle State:", Kind::Choice, "2",
     "The state for the ChargePoint lighting"},
    {"LedIdleTimeOn", "Set_LedIdleTimeOn_DTPicker", Panel::Led, "Idle Time On:", Kind::Time, "05:00",
     "Time when the lightning ofr ChargePoint is on"},
    {"LedIdleTimeOff", "Set_LedIdleTimeOff_DTPicker", Panel::Led, "Idle Time Off:", Kind::Time, "19:00",
     "Time when the lightning ofr ChargePoint is off"},

    {"PhaseCurrentMinimum", "Set_PhaseCurMin_Edit", Panel::Grid, "Phase Current Minimum:", Kind::Current,
     "6.0", "The minimum allowed current per phase", "A"},
    {"PhaseCurrentMaximum", "Set_PhaseCurMax_Edit", Panel::Grid, "Phase Current Maximum:", Kind::Current,
     "35.0", "The maximum allowed current per phase", "A"},
    {"SmartChargeRampUp", "set_smart_charge_rampup_ComboBox", Panel::Grid,
     "Smart Charge Ramp Up:", Kind::YesNo, "1", ""},
    {"SmartChargePause", "set_smart_charge_pause_ComboBox", Panel::Grid, "Smart Charge Pause:", Kind::YesNo,
     "1", "Circulate the pause while smart charging", nullptr, nullptr, nullptr, kNoMarker, true},
    {"ExternCurrentLoss",
     "Set_ExtCurrLoss_ComboBox",
     Panel::Grid,
     "Extern Current Loss:",
     Kind::Choice,
     "1",
     "Current to set when current changes through RS485 times out",
     nullptr,
     nullptr,
     nullptr,
     {{{0, 56}, kNone}}},

    {"HeartBeatInterval", "Set_HBInterval_Edit", Panel::Time, "Heartbeat Interval:", Kind::Number, "14400",
     "Interval of inactivity (no OCPP exchanges) with central system after which the Charge Point should "
     "send a Heartbeat.",
     "s"},
    {"MeterValueSampleInterval", "Set_MVSInterval_Edit", Panel::Time,
     "Meter Value Sample Interval:", Kind::Number, "900",
     "Interval between sampling of metering (or other) data, intended to be transmitted by "
     "MeterValues.\r\nFor charging session data, samples are acquired and transmitted periodically at this "
     "interval from the start of the charging transaction.",
     "s"},
    {"ConnectionTimeOut", "Set_ConnectTO_Edit", Panel::Time, "Connection Time-out:", Kind::Number, "60",
     "Interval *from beginning of status: 'Preparing' until incipient Transaction is automatically "
     "canceled,\r\ndue to failure of EV driver to (correctly) insert the charging cable connector(s) into "
     "the appropriate socket(s).",
     "s"},
    {"DefaultChargingDelay", "Set_DefChargDelay_Edit", Panel::Time, "Default Charging Delay:", Kind::Number,
     "0", "Delay between a transaction start and charging", "s"},
    {"AmountOfConnectors", "Set_AmountConnectors_Edit", Panel::Time, "Number of Connectors:", Kind::Number,
     "8", "The number of physical charging connectors of this Charge Point.", nullptr, nullptr, nullptr,
     kNoMarker, true},
    {"ClockAllignMeterValues",
     "Set_ClockAllignDataInterval_Edit",
     Panel::Time,
     "Clock Allign Data Interval:",
     Kind::Number,
     "0",
     "Size (in seconds) of the clock-aligned data interval. This is the size (in seconds)\r\nof the set of "
     "evenly spaced aggregation intervals per day, starting at 00:00:00 (midnight).",
     "s",
     nullptr,
     nullptr,
     {{{256, 289}, kNone}},
     true},

    {"AutoStart", "Set_AutoStart_ComboBox", Panel::Opt, "Auto Start:", Kind::YesNo, "0",
     "Automatically start a transaction on cable plug in", nullptr, "set_autostart_lite_combobox",
     "Auto Start:", kBelow70},
    {"TagIdAutoStart",
     "Set_AutoStartTagId_edit",
     Panel::Opt,
     "Tag ID Auto Start:",
     Kind::Tag,
     "",
     "When automatically start when cable is plugged in, use this card ID.",
     nullptr,
     "Set_AutoStartTagId_Lite_Edit",
     "Tag ID Auto Start:",
     {{{256, 305}, {1024, 1041}}}},
    {"AuthorizeRemoteStart",
     "Set_AuthorizeRemoteStart_ComboBox",
     Panel::Opt,
     "Authorize Remote Start:",
     Kind::YesNo,
     "0",
     "Authorize for a remote start",
     nullptr,
     nullptr,
     nullptr,
     {{{256, 294}, {1024, 1025}}},
     true},
    {"AutoStop", "Set_AutoStop_ComboBox", Panel::Opt, "Auto Stop:", Kind::YesNo, "0",
     "Automatically stop a transaction on cable plug out", nullptr, nullptr, nullptr, kBelow70},
    {"AutoStopOffline",
     "Set_AutoStopOffline_ComboBox",
     Panel::Opt,
     "Auto Stop Offline:",
     Kind::YesNo,
     "0",
     "Automatically stop a transaction on cable plug out when offline",
     nullptr,
     nullptr,
     nullptr,
     {{{256, 294}, {1024, 1025}}}},
    {"CarReconnectCharge", "Set_CarRecCharge_ComboBox", Panel::Opt, "Car Reconnect Charge:", Kind::YesNo, "1",
     "Continue charging after reconnecting the car during transaction"},
    {"OfflineOnlyListed", "Set_OffOnlyList_ComboBox", Panel::Opt, "Offline Only Listed:", Kind::YesNo, "1",
     "Allow only users on the whitelist when offline", nullptr, nullptr, nullptr, kBelow70},
    {"SkipAuthorize", "Set_SkipAuthorize_ComboBox", Panel::Opt, "Skip Authorize:", Kind::YesNo, "0",
     "Skip the authorization. Every card will be accepted"},
    {"VirtualCardId", "Set_VirtualCardId_ComboBox", Panel::Opt, "Virtual Card Id:", Kind::YesNo, "0",
     "Use alternative card id\u2019s"},
    {"kvrResumeAfterReset",
     "Set_kvrResumeAfterReset_ComboBox",
     Panel::Opt,
     "Resume After Reset:",
     Kind::YesNo,
     "1",
     "If true the station will continue the transaction after a soft reset",
     nullptr,
     nullptr,
     nullptr,
     {{{256, 296}, {1024, 1039}}},
     true},

    {"UseBackend", "Set_UseBackend_ComboBox", Panel::Comm, "Use Backend:", Kind::YesNo, "1",
     "Report back to the backoffice", nullptr, "Set_UseBackend_Lite_ComboBox", "Online station:"},
    {"ConnectorList", "Set_Connectorlist_ComboBox", Panel::Comm, "Connector List:", Kind::YesNo, "1",
     "Send a notification of mounted connectors when listing changes", nullptr,
     "set_connectorlist_lite_combobox", "Connector List:", kBelow70},
    {"kvrSerialAsConnId", "Set_kvrSerialAsConnId_ComboBox", Panel::Comm,
     "Serial as connectorId:", Kind::YesNo, "1",
     "To use connector serial numbers instead of ocpp numbering. This also enabled autoremoval if the "
     "connect is not seen for more then 60 minutes",
     nullptr, "Set_kvrSerialAsConnId_Lite_ComboBox", "Serial as connectorId:"},
    {"CablePlugIn", "Set_CablePlugIn_ComboBox", Panel::Comm, "Cable Plug In:", Kind::YesNo, "0",
     "Notify the backoffice after a cable is plugged in", nullptr, nullptr, nullptr, kBelow70},
    {"DebugValues", "Set_DebugValues_ComboBox", Panel::Comm, "Debug Values:", Kind::YesNo, "0",
     "Send kvrStatusNotification instead of OCPP metervalues"},
    {"DebugPort",
     "Set_DebugPort_ComboBox",
     Panel::Comm,
     "Debug Port:",
     Kind::YesNo,
     "0",
     "Set the external port to listen the simcom communication",
     nullptr,
     nullptr,
     nullptr,
     {{{256, 295}, {1024, 1028}}},
     true},
    {"GPSValues", "Set_GpsValue_ComboBox", Panel::Comm, "GPS Values:", Kind::YesNo, "1",
     "Send a GPS notification", nullptr, nullptr, nullptr, kBelow70},
    {"ExtraMeterValues", "Set_XtrMeterVal_ComboBox", Panel::Comm, "Extra Meter Values:", Kind::YesNo, "0",
     "Send kvrMeterValues instead of OCPP metervalues", nullptr, nullptr, nullptr, kBelow70},
}};
// Keys of the hidden panels beyond those above.
const KeySpec kSecurityLayer{"SecurityLayer",
                             "Set_SecurityLayer_ComboBox",
                             Panel::Comm,
                             "Security Layer:",
                             Kind::YesNo,
                             "0",
                             "Security layer",
                             nullptr,
                             nullptr,
                             nullptr,
                             {{{256, 295}, {1024, 1028}}},
                             true};
const KeySpec kELaad{"eLaadFunction",
                     "Set_eLaadFunction_ComboBox",
                     Panel::Opt,
                     "e-Laad Function:",
                     Kind::YesNo,
                     "0",
                     "Use LED functionality according to e-Laad specifications",
                     nullptr,
                     nullptr,
                     nullptr,
                     kNoMarker,
                     true};

const KeySpec* specOf(const QString& key) {
    if (key.compare(QLatin1String(kSecurityLayer.key), Qt::CaseInsensitive) == 0)
        return &kSecurityLayer;
    if (key.compare(QLatin1String(kELaad.key), Qt::CaseInsensitive) == 0)
        return &kELaad;
    for (const KeySpec& s : kKeys) {
        if (key.compare(QLatin1String(s.key), Qt::CaseInsensitive) == 0)
            return &s;
    }
    return nullptr;
}

// Save's keys in its order; the file spells SecurityLayer "SecurityLabel".
struct SavedKey {
    const char* fileKey;
    const char* key;
};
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

// The polarity Save has always written: "1" when the page shows No. Every reader of a file takes it so.
const QString kCarReconnectCharge = QStringLiteral("CarReconnectCharge");
bool fileKeyIsInverted(const QString& key) {
    return key.compare(kCarReconnectCharge, Qt::CaseInsensitive) == 0;
}

// Limits of the editors (the station's fields are wider; the page takes no more than its editors).
constexpr double kMinimumCurrentLowest = 6.0, kMinimumCurrentHighest = 32.0;
constexpr double kMaximumCurrentLowest = 6.0, kMaximumCurrentHighest = 640.0;
constexpr int kLightLowest = 1, kLightHighest = 100;
constexpr int kConnectorsLowest = 1, kConnectorsHighest = 20;
constexpr int kClockAlignedLowest = 300, kClockAlignedHighest = 86400;
constexpr int kLongestTag = 20;
constexpr int kShortestTag = 8;
constexpr int kErasedHeartbeatShownAs = 900;
constexpr VersionSet kShortTagRefused{{{306, 1023}, {1042, kNewest}}};
constexpr VersionSet kFlagWordLabelVersions{{{256, 296}, {1024, 1039}}};

// Amperes as the current editors hold them: digits with at most one point.
std::optional<double> amperes(const QString& text) {
    static const QRegularExpression kAmperes(QStringLiteral("^(\\d+\\.?\\d*|\\.\\d+)$"));
    if (!kAmperes.match(text).hasMatch())
        return std::nullopt;
    return text.toDouble();
}
// At most one decimal: the station holds tenths, so a finer value would be cut.
bool inTenths(const QString& text) {
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    return point < 0 || text.size() - point - 1 <= 1;
}

std::optional<qint64> integer(const QString& text) {
    static const QRegularExpression kInteger(QStringLiteral("^-?\\d{1,10}$"));
    if (!kInteger.match(text).hasMatch())
        return std::nullopt;
    return text.toLongLong();
}

std::optional<QTime> hourMinute(const QString& text) {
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
    static const QRegularExpression kTag(QStringLiteral("^[0-9A-F]*$"));
    return kTag.match(text).hasMatch();
}

void stepBar(QProgressBar* bar) {
    bar->setValue(std::min(bar->value() + 1, bar->maximum()));
}

struct BoxTable {
    qint64 address;
    qint64 length;
};
// The ChargePoint's connector table, from which the box loop takes each box's identity and version.
BoxTable boxTableFor(unsigned SwVer) {
    const connectors::Layout l = connectors::layoutFor(SwVer);
    return {l.list.address, l.list.length};
}

}  // namespace

// One key's editors (two for the keys the station-options panel shows as well), their markers and labels.
struct TFormConfigurationKeys::Row {
    const KeySpec* spec;
    std::vector<QWidget*> editors;
    std::vector<QLabel*> markers;
    std::vector<QLabel*> labels;
};

TFormConfigurationKeys::TFormConfigurationKeys(StationContext& ctx, QWidget* parent)
    : TFormPage(ctx, QStringLiteral("Configuration Keys"), QStringLiteral("Set"), parent) {
    setMinimumSize(736, 218);
    buildPanels();
    QWidget* c = content();
    Set_Program_Button = makeButton(c, QStringLiteral("Set_Program_Button"), QStringLiteral("&Program"));
    Set_Program_Button->setMinimumWidth(kButtonWidth);
    Set_Info_Label = makeInfoLabel(c, QStringLiteral("Set_Info_Label"));
    QSizePolicy keep = Set_Info_Label->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    Set_Info_Label->setSizePolicy(keep);
    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(kPanelMargin, 0, 0, 0);
    actions->setSpacing(0);
    actions->addWidget(Set_Program_Button);
    actions->addSpacing(kInfoLabelGap);
    actions->addWidget(Set_Info_Label);
    actions->addStretch(1);
    addToColumn(actions);
    Set_ProgressBar = makeStatusBar(c, QStringLiteral("Set_ProgressBar"));
    auto* bar = new QVBoxLayout;
    bar->setContentsMargins(kPanelMargin, 0, kPanelMargin, 0);
    bar->addWidget(Set_ProgressBar);
    addToColumn(bar);
    Set_Spacer_Panel = new QFrame(c);
    Set_Spacer_Panel->setObjectName(QStringLiteral("Set_Spacer_Panel"));
    Set_Spacer_Panel->setFixedHeight(4);
    addToColumn(Set_Spacer_Panel);
    connect(Set_Program_Button, &QPushButton::clicked, this, [this] { Program(); });
    c->installEventFilter(this);
    scrollBox()->viewport()->installEventFilter(this);

    MemDataToUI();
    Set_LedIdleState_ComboBox_OnChange();
    Set_AutoStart_ComboBoxChange();
}

TFormConfigurationKeys::~TFormConfigurationKeys() = default;

void TFormConfigurationKeys::buildPanels() {
    QWidget* c = content();
    auto panel = [c](const char* name) {
        auto* p = new QFrame(c);
        p->setObjectName(QLatin1String(name));
        auto* form = makeForm();
        form->setContentsMargins(kPanelMargin, kPanelMargin, kPanelMargin, kPanelMargin);
        p->setLayout(form);
        return p;
    };
    Set_Led_Panel = panel("Set_Led_Panel");
    Set_Grid_Panel = panel("Set_Grid_Panel");
    Set_lite_panel = panel("Set_lite_panel");
    Set_Time_Panel = panel("Set_Time_Panel");
    Set_Opt_Panel = panel("Set_Opt_Panel");
    Set_Comm_Panel = panel("Set_Comm_Panel");
    const auto panelOf = [this](Panel p) {
        switch (p) {
            case Panel::Led:
                return Set_Led_Panel;
            case Panel::Grid:
                return Set_Grid_Panel;
            case Panel::Lite:
                return Set_lite_panel;
            case Panel::Time:
                return Set_Time_Panel;
            case Panel::Opt:
                return Set_Opt_Panel;
            case Panel::Comm:
                break;
        }
        return Set_Comm_Panel;
    };
    const QPixmap markerImage =
        style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(kMarkerSize, kMarkerSize);

    const auto makeEditor = [this](const KeySpec& s, const QString& name) -> QWidget* {
        QWidget* w = nullptr;
        switch (s.kind) {
            case Kind::Number:
            case Kind::Current:
            case Kind::Tag: {
                // No maximum length: it would cut a value put into the editor; its length is validated.
                auto* e = new QLineEdit;
                if (s.kind == Kind::Number) {
                    const bool light = QLatin1String(s.key) == QLatin1String("LightIntensity");
                    e->setValidator(new QRegularExpressionValidator(
                        QRegularExpression(light ? QStringLiteral("\\d{0,3}") : QStringLiteral("\\d*")), e));
                    e->setFixedWidth(kNumberEditWidth);
                } else if (s.kind == Kind::Current) {
                    e->setFixedWidth(kNumberEditWidth);
                } else {
                    e->setAlignment(Qt::AlignRight);
                    e->setFixedWidth(kTagEditWidth);
                }
                connect(e, &QLineEdit::textChanged, this, [this, e] { onEdited(e); });
                e->installEventFilter(this);
                w = e;
                break;
            }
            case Kind::YesNo:
            case Kind::Choice: {
                auto* box = new QComboBox;
                if (s.kind == Kind::YesNo) {
                    for (const char* item : kYesNo)
                        box->addItem(QLatin1String(item));
                } else {
                    const bool led = QLatin1String(s.key) == QLatin1String("LedIdleState");
                    for (const char* item : led ? kLedStates : kCurrentLoss)
                        box->addItem(QLatin1String(item));
                }
                box->setFixedWidth(kComboWidth);
                connect(box, &QComboBox::currentIndexChanged, this, [this, box] { onEdited(box); });
                box->installEventFilter(this);
                w = box;
                break;
            }
            case Kind::Time: {
                auto* t = new QTimeEdit;
                t->setDisplayFormat(QStringLiteral("HH:mm"));
                t->setFixedWidth(kNumberEditWidth);
                connect(t, &QTimeEdit::timeChanged, this, [this, t] { onEdited(t); });
                w = t;
                break;
            }
        }
        w->setObjectName(name);
        return w;
    };

    const auto addRow = [&](Row& row, const KeySpec& s, QFrame* panel, const char* editorName,
                            const char* caption) {
        QWidget* editor = makeEditor(s, QLatin1String(editorName));
        auto* marker = new QLabel;
        marker->setObjectName(QLatin1String(editorName) + QStringLiteral("_Marker"));
        marker->setPixmap(markerImage);
        marker->setToolTip(kNotSupported);
        marker->hide();
        QSizePolicy keepRoom = marker->sizePolicy();
        keepRoom.setRetainSizeWhenHidden(true);
        marker->setSizePolicy(keepRoom);
        auto* form = static_cast<QFormLayout*>(panel->layout());
        QLabel* unit = nullptr;
        if (s.unit) {
            unit = new QLabel(QLatin1String(s.unit));
            unit->setToolTip(QLatin1String(s.hint));
        }
        QLabel* label = unit ? addFormRow(form, QString(), QLatin1String(caption), editor,
                                          QLatin1String(s.hint), {unit, marker})
                             : addFormRow(form, QString(), QLatin1String(caption), editor,
                                          QLatin1String(s.hint), {marker});
        if (QLatin1String(s.hint).isEmpty()) {
            label->setToolTip(QString());
            editor->setToolTip(QString());
        }
        row.editors.push_back(editor);
        row.markers.push_back(marker);
        row.labels.push_back(label);
    };

    const auto build = [&](const KeySpec& s) {
        Row row{&s, {}, {}, {}};
        addRow(row, s, panelOf(s.panel), s.editor, s.caption);
        rows_.push_back(std::move(row));
    };
    for (const KeySpec& s : kKeys)
        build(s);
    build(kSecurityLayer);
    build(kELaad);
    // The station-options panel, in its order: Auto Start, its tag, Online station, the hidden Connector
    // List row, and Serial as connectorId in that row's place.
    for (const char* key :
         {"AutoStart", "TagIdAutoStart", "UseBackend", "ConnectorList", "kvrSerialAsConnId"}) {
        const KeySpec& s = *specOf(QLatin1String(key));
        for (Row& row : rows_) {
            if (row.spec == &s)
                addRow(row, s, Set_lite_panel, s.liteEditor, s.liteCaption);
        }
    }
    // Hidden rows take no room: Serial as connectorId moves up into the Connector List row's place, and the
    // current panel is shortened by its Extern Current Loss row.
    for (const Row& row : rows_) {
        const QString key = QLatin1String(row.spec->key);
        if (key == QLatin1String("ConnectorList"))
            static_cast<QFormLayout*>(Set_lite_panel->layout())->setRowVisible(row.labels[1], false);
        else if (key == QLatin1String("ExternCurrentLoss"))
            static_cast<QFormLayout*>(Set_Grid_Panel->layout())->setRowVisible(row.labels[0], false);
    }

    Set_LightIntenity_Edit = findChild<QLineEdit*>(QStringLiteral("Set_LightIntenity_Edit"));
    Set_LedIdleState_ComboBox = findChild<QComboBox*>(QStringLiteral("Set_LedIdleState_ComboBox"));
    Set_LedIdleTimeOn_DTPicker = findChild<QTimeEdit*>(QStringLiteral("Set_LedIdleTimeOn_DTPicker"));
    Set_LedIdleTimeOff_DTPicker = findChild<QTimeEdit*>(QStringLiteral("Set_LedIdleTimeOff_DTPicker"));
    Set_PhaseCurMin_Edit = findChild<QLineEdit*>(QStringLiteral("Set_PhaseCurMin_Edit"));
    Set_PhaseCurMax_Edit = findChild<QLineEdit*>(QStringLiteral("Set_PhaseCurMax_Edit"));
    Set_PhaseCurMin_Edit->setProperty("tag", 0);
    Set_PhaseCurMax_Edit->setProperty("tag", 1);
    for (const Row& row : rows_) {
        if (QLatin1String(row.spec->key) == QLatin1String("kvrSerialAsConnId")) {
            serialLabel_ = row.labels[0];
            serialLiteLabel_ = row.labels[1];
        }
    }

    // The three shown panels take columns of the page's width; the other three hold their keys unseen.
    panelArea_ = new QWidget(c);
    panelArea_->setObjectName(QStringLiteral("Set_Panels"));
    new QGridLayout(panelArea_);
    panelArea_->layout()->setContentsMargins(0, 0, 0, 0);
    for (QFrame* p : {Set_Led_Panel, Set_Grid_Panel, Set_lite_panel}) {
        p->setMinimumWidth(kColumnWidth);
        p->setParent(panelArea_);
    }
    for (int i = 0; i < 2; ++i) {
        auto* line = new QFrame(panelArea_);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        separators_.push_back(line);
    }
    addToColumn(panelArea_);
    for (QFrame* p : {Set_Time_Panel, Set_Opt_Panel, Set_Comm_Panel}) {
        p->hide();
        addToColumn(p);
    }
    arrangeColumns();
}

void TFormConfigurationKeys::arrangeColumns() {
    int need = kColumnWidth;
    for (QFrame* p : {Set_Led_Panel, Set_Grid_Panel, Set_lite_panel})
        need = std::max(need, p->sizeHint().width());
    const int room = scrollBox()->viewport()->width() - 2 * kPageMargin;
    const int columns = std::clamp(room / need, 1, 3);
    if (columns == columns_)
        return;
    columns_ = columns;
    auto* grid = static_cast<QGridLayout*>(panelArea_->layout());
    for (QWidget* w : {static_cast<QWidget*>(Set_Led_Panel), static_cast<QWidget*>(Set_Grid_Panel),
                       static_cast<QWidget*>(Set_lite_panel), static_cast<QWidget*>(separators_[0]),
                       static_cast<QWidget*>(separators_[1])})
        grid->removeWidget(w);
    // One column: the panels stacked; two: the station options beside the other two; three: one each.
    const struct Place {
        QWidget* panel;
        int row, column;
    } places[3][3] = {
        {{Set_Led_Panel, 0, 0}, {Set_Grid_Panel, 1, 0}, {Set_lite_panel, 2, 0}},
        {{Set_Led_Panel, 0, 0}, {Set_Grid_Panel, 1, 0}, {Set_lite_panel, 0, 2}},
        {{Set_Led_Panel, 0, 0}, {Set_Grid_Panel, 0, 2}, {Set_lite_panel, 0, 4}},
    };
    for (const Place& p : places[columns - 1])
        grid->addWidget(p.panel, p.row, p.column, Qt::AlignTop | Qt::AlignLeft);
    for (int i = 0; i < 2; ++i) {
        const bool used = i < columns - 1;
        separators_[std::size_t(i)]->setVisible(used);
        if (used)
            grid->addWidget(separators_[std::size_t(i)], 0, 2 * i + 1, columns == 2 ? 2 : 1, 1);
    }
    for (int col = 0; col < 6; ++col)
        grid->setColumnStretch(col, 0);
    grid->setColumnStretch(5, 1);
}

void TFormConfigurationKeys::resizeEvent(QResizeEvent* event) {
    TFormPage::resizeEvent(event);
    arrangeColumns();
}

void TFormConfigurationKeys::showEvent(QShowEvent* event) {
    TFormPage::showEvent(event);
    arrangeColumns();
}

void TFormConfigurationKeys::setConnectors(ConnectorsModel* connectors) {
    connectors_ = connectors;
    connectors->setKeysView({[this] { return connectorListYes(); },
                             [this] {
                                 return connectors::StationWide{lightIntensity(), autoStartYes()};
                             }});
}

// ---------------------------------------------------------------- editors and their values

QWidget* TFormConfigurationKeys::editorOf(const QString& key) const {
    for (const Row& row : rows_) {
        if (key.compare(QLatin1String(row.spec->key), Qt::CaseInsensitive) == 0)
            return row.editors.front();
    }
    return nullptr;
}

QString TFormConfigurationKeys::editorValue(const QString& key) const {
    QWidget* w = editorOf(key);
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* box = qobject_cast<QComboBox*>(w))
        return QString::number(box->currentIndex());
    if (auto* t = qobject_cast<QTimeEdit*>(w))
        return t->time().toString(QStringLiteral("HH:mm"));
    return {};
}

void TFormConfigurationKeys::setEditorValue(const QString& key, const QString& value) {
    for (const Row& row : rows_) {
        if (key.compare(QLatin1String(row.spec->key), Qt::CaseInsensitive) != 0)
            continue;
        for (QWidget* w : row.editors) {
            if (auto* e = qobject_cast<QLineEdit*>(w)) {
                e->setText(value);
            } else if (auto* box = qobject_cast<QComboBox*>(w)) {
                const int index = value.toInt();
                box->setCurrentIndex(index >= 0 && index < box->count()
                                         ? index
                                         : QString::fromLatin1(row.spec->defaultValue).toInt());
            } else if (auto* t = qobject_cast<QTimeEdit*>(w)) {
                t->setTime(hourMinute(value).value_or(*hourMinute(QLatin1String(row.spec->defaultValue))));
            }
        }
    }
}

QString TFormConfigurationKeys::storedValue(const QString& key) const {
    const KeySpec* s = specOf(key);
    const QString k = QLatin1String(s->key);
    // Without kvrSerialAsConnId the row shows the older kvrFunction flag.
    if (k == QLatin1String("kvrSerialAsConnId") && !memData_.ValueExists(kSection, k))
        return QString::number(memData_.ReadInteger(kSection, QStringLiteral("kvrFunction"), 1) != 0);
    const QString fallback = QLatin1String(s->defaultValue);
    switch (s->kind) {
        case Kind::YesNo:
            return QString::number(memData_.ReadBool(kSection, k, fallback == QLatin1String("1")) ? 1 : 0);
        case Kind::Choice:
            return QString::number(memData_.ReadInteger(kSection, k, fallback.toInt()));
        case Kind::Time: {
            const auto t = hourMinute(memData_.ReadString(kSection, k, fallback));
            return t ? t->toString(QStringLiteral("HH:mm")) : fallback;
        }
        default:
            return memData_.ReadString(kSection, k, fallback);
    }
}

void TFormConfigurationKeys::onEdited(QWidget* editor) {
    copyPair(editor);
    const Row* row = nullptr;
    for (const Row& r : rows_) {
        if (std::find(r.editors.begin(), r.editors.end(), editor) != r.editors.end())
            row = &r;
    }
    if (!row)
        return;
    const QString key = QLatin1String(row->spec->key);
    if (key == QLatin1String("LedIdleState"))
        Set_LedIdleState_ComboBox_OnChange();
    else if (key == QLatin1String("AutoStart"))
        Set_AutoStart_ComboBoxChange();
    else if (key == QLatin1String("ConnectorList") && connectors_)
        connectors_->connectorListChoiceChanged();
    // The minimum current is re-coloured only when either current editor is left.
    if (editor == Set_PhaseCurMin_Edit)
        return;
    const QString value = editorValue(key);
    for (QWidget* w : row->editors)
        trackChange(w, value, storedValue(key));
}

void TFormConfigurationKeys::copyPair(QWidget* from) {
    for (const Row& row : rows_) {
        if (row.editors.size() < 2 ||
            std::find(row.editors.begin(), row.editors.end(), from) == row.editors.end())
            continue;
        for (QWidget* to : row.editors) {
            if (to == from)
                continue;
            if (auto* box = qobject_cast<QComboBox*>(to))
                box->setCurrentIndex(static_cast<QComboBox*>(from)->currentIndex());
            else if (auto* e = qobject_cast<QLineEdit*>(to))
                e->setText(static_cast<QLineEdit*>(from)->text());
        }
    }
}

void TFormConfigurationKeys::Set_LedIdleState_ComboBox_OnChange() {
    const bool time = Set_LedIdleState_ComboBox->currentIndex() == kLedStateTime;
    Set_LedIdleTimeOn_DTPicker->setEnabled(time);
    Set_LedIdleTimeOff_DTPicker->setEnabled(time);
}

void TFormConfigurationKeys::Set_AutoStart_ComboBoxChange() {
    const bool yes = autoStartYes();
    for (const Row& row : rows_) {
        if (QLatin1String(row.spec->key) == QLatin1String("TagIdAutoStart")) {
            for (QWidget* w : row.editors)
                w->setEnabled(yes);
        }
    }
}

void TFormConfigurationKeys::Set_UseBackend_ComboBoxChange() {
    auto* lite = findChild<QComboBox*>(QStringLiteral("Set_UseBackend_Lite_ComboBox"));
    copyPair(lite);
    onEdited(lite);
}

void TFormConfigurationKeys::selectUseBackend(bool yes) {
    auto* lite = findChild<QComboBox*>(QStringLiteral("Set_UseBackend_Lite_ComboBox"));
    lite->setCurrentIndex(yes ? 1 : 0);
    Set_UseBackend_ComboBoxChange();
}

bool TFormConfigurationKeys::connectorListYes() const {
    return editorValue(QStringLiteral("ConnectorList")) == QLatin1String("1");
}

int TFormConfigurationKeys::lightIntensity() const {
    return Set_LightIntenity_Edit->text().toInt();
}

bool TFormConfigurationKeys::autoStartYes() const {
    return editorValue(QStringLiteral("AutoStart")) == QLatin1String("1");
}

void TFormConfigurationKeys::applySerialRowLabel(bool serialAsConnId) {
    serialLabel_->setText(serialAsConnId ? kSerialAsConnIdCaption : kKvrFunctionCaption);
    serialLiteLabel_->setText(serialLabel_->text());
}

// ---------------------------------------------------------------- leaving an editor

bool TFormConfigurationKeys::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scrollBox()->viewport()) {
        // The viewport narrows when the vertical scroll bar shows: the columns follow it.
        if (event->type() == QEvent::Resize)
            arrangeColumns();
        return TFormPage::eventFilter(watched, event);
    }
    if (watched == content()) {
        if (event->type() == QEvent::MouseButtonPress)
            scrollBox()->setFocus(Qt::MouseFocusReason);
        return TFormPage::eventFilter(watched, event);
    }
    if (qobject_cast<QComboBox*>(watched)) {
        // While a combo box has the focus the mouse wheel is its own.
        if (event->type() == QEvent::FocusIn)
            disableScroll_ = true;
        else if (event->type() == QEvent::FocusOut)
            disableScroll_ = false;
        return TFormPage::eventFilter(watched, event);
    }
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (!edit)
        return TFormPage::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        if (text.isEmpty() || text.at(0) < QLatin1Char(' ') || key->key() == Qt::Key_Backspace)
            return false;
        if (edit == Set_PhaseCurMin_Edit || edit == Set_PhaseCurMax_Edit) {
            QChar ch = text.at(0);
            if (ch == QLatin1Char(','))
                ch = QLatin1Char('.');
            const bool point = ch == QLatin1Char('.');
            if (ch.isDigit() || (point && !edit->text().contains(QLatin1Char('.')))) {
                if (ch != text.at(0)) {
                    edit->insert(QString(ch));
                    return true;
                }
                return false;
            }
            return true;
        }
        if (edit->objectName().startsWith(QLatin1String("Set_AutoStartTagId"))) {
            const QChar ch = text.at(0).toUpper();
            if (ch.isDigit() || (ch >= QLatin1Char('A') && ch <= QLatin1Char('F'))) {
                if (ch != text.at(0)) {
                    edit->insert(QString(ch));
                    return true;
                }
                return false;
            }
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::FocusOut)
        editorLeft(edit);
    return TFormPage::eventFilter(watched, event);
}

void TFormConfigurationKeys::editorLeft(QLineEdit* edit) {
    if (edit == Set_PhaseCurMin_Edit || edit == Set_PhaseCurMax_Edit) {
        currentsLeft(edit);
        return;
    }
    if (editColor(edit) != kChangedColor)
        setEditColor(edit, QColor());
    const QString name = edit->objectName();
    const QString text = edit->text();
    const auto n = integer(text);
    bool invalid = false;
    if (edit == Set_LightIntenity_Edit)
        invalid = !n || *n < kLightLowest || *n > kLightHighest;
    else if (name == QLatin1String("Set_AmountConnectors_Edit"))
        invalid = !n || *n < kConnectorsLowest || *n > kConnectorsHighest;
    else if (name == QLatin1String("Set_ClockAllignDataInterval_Edit"))
        invalid = !n || (*n != 0 && (*n < kClockAlignedLowest || *n > kClockAlignedHighest));
    else if (name.startsWith(QLatin1String("Set_AutoStartTagId")))
        invalid = text.size() > kLongestTag || !isTagText(text);
    else
        invalid = !n || *n < 0 || *n > std::numeric_limits<qint32>::max();
    if (invalid)
        setEditColor(edit, kInvalidColor);
}

void TFormConfigurationKeys::currentsLeft(QLineEdit* left) {
    const auto value = amperes(left->text());
    if (!value) {
        setEditColor(Set_PhaseCurMin_Edit, kInvalidColor);
        setEditColor(Set_PhaseCurMax_Edit, kInvalidColor);
        return;
    }
    // Rewritten with one decimal; a value outside the editor's range stays as it is and is marked.
    left->setText(QString::number(*value, 'f', 1));
    const auto minimum = amperes(Set_PhaseCurMin_Edit->text());
    const auto maximum = amperes(Set_PhaseCurMax_Edit->text());
    for (QLineEdit* e : {Set_PhaseCurMin_Edit, Set_PhaseCurMax_Edit}) {
        const QString key = e == Set_PhaseCurMin_Edit ? QStringLiteral("PhaseCurrentMinimum")
                                                      : QStringLiteral("PhaseCurrentMaximum");
        trackChange(e, e->text(), storedValue(key));
    }
    if (!minimum || *minimum < kMinimumCurrentLowest || *minimum > kMinimumCurrentHighest)
        setEditColor(Set_PhaseCurMin_Edit, kInvalidColor);
    if (!maximum || *maximum < kMaximumCurrentLowest || *maximum > kMaximumCurrentHighest)
        setEditColor(Set_PhaseCurMax_Edit, kInvalidColor);
    if (minimum && maximum && !(*minimum < *maximum)) {
        setEditColor(Set_PhaseCurMin_Edit, kInvalidColor);
        setEditColor(Set_PhaseCurMax_Edit, kInvalidColor);
    }
}

// ---------------------------------------------------------------- store and controls

void TFormConfigurationKeys::MemDataToUI() {
    if (connectors_) {
        connectors_->entry(0).ConSettingsReadPoint =
            connectors_->memData().ReadBool(kConnector0, kSettingsReadPoint, false);
    }
    for (const Row& row : rows_) {
        const QString key = QLatin1String(row.spec->key);
        QString value = storedValue(key);
        if (key == QLatin1String("HeartBeatInterval") && value.toLongLong() < 0)
            value = QString::number(kErasedHeartbeatShownAs);
        setEditorValue(key, value);
    }
    setEditColor(Set_PhaseCurMin_Edit, QColor());
    setEditColor(Set_PhaseCurMax_Edit, QColor());
    applySerialRowLabel(memData_.ValueExists(kSection, QStringLiteral("kvrSerialAsConnId")));
}

bool TFormConfigurationKeys::MemDataFromUI(unsigned SwVer) {
    std::vector<QWidget*> invalid;
    const auto minimum = amperes(Set_PhaseCurMin_Edit->text());
    const auto maximum = amperes(Set_PhaseCurMax_Edit->text());
    const double min = minimum.value_or(0), max = maximum.value_or(0);
    if (min == 0 || !(min < max) || min < kMinimumCurrentLowest || min > kMinimumCurrentHighest ||
        !inTenths(Set_PhaseCurMin_Edit->text()))
        invalid.push_back(Set_PhaseCurMin_Edit);
    if (max == 0 || !(max > min) || max < kMaximumCurrentLowest || max > kMaximumCurrentHighest ||
        !inTenths(Set_PhaseCurMax_Edit->text()))
        invalid.push_back(Set_PhaseCurMax_Edit);

    if (Set_LedIdleTimeOn_DTPicker->time() == Set_LedIdleTimeOff_DTPicker->time() &&
        Set_LedIdleState_ComboBox->currentIndex() == kLedStateTime)
        Set_LedIdleState_ComboBox->setCurrentIndex(kLedStateOff);

    const auto light = integer(Set_LightIntenity_Edit->text());
    if (!light || *light < kLightLowest || *light > kLightHighest)
        invalid.push_back(Set_LightIntenity_Edit);

    std::vector<QWidget*> tagEditors;
    for (const Row& row : rows_) {
        if (QLatin1String(row.spec->key) == QLatin1String("TagIdAutoStart"))
            tagEditors = row.editors;
    }
    auto* tag = static_cast<QLineEdit*>(tagEditors.front());
    if (tag->text().size() > kLongestTag || !isTagText(tag->text())) {
        invalid.insert(invalid.end(), tagEditors.begin(), tagEditors.end());
    } else if (autoStartYes() && tag->text().size() < kShortestTag) {
        if (inSet(kShortTagRefused, SwVer))
            invalid.insert(invalid.end(), tagEditors.begin(), tagEditors.end());
        else
            tag->clear();
    }

    if (!invalid.empty()) {
        for (QWidget* w : invalid)
            setEditColor(w, kInvalidColor);
        ctx_.prompter.error(kInvalidText);
        return false;
    }
    memData_.WriteInteger(kSection, QStringLiteral("LightIntensity"), int(*light));
    for (const char* key : {"LedIdleState", "LedIdleTimeOn", "LedIdleTimeOff", "PhaseCurrentMinimum",
                            "PhaseCurrentMaximum", "SmartChargePause", "AutoStart", "TagIdAutoStart",
                            "UseBackend", "kvrSerialAsConnId", "SmartChargeRampUp"})
        memData_.WriteString(kSection, QLatin1String(key), editorValue(QLatin1String(key)));
    return true;
}

void TFormConfigurationKeys::MemDataFromStation(const QStringList& StationData, unsigned SwVer) {
    IniDocument unused;
    QString error;
    if (!settings::fromStation(StationData, SwVer, memData_, connectors_ ? connectors_->memData() : unused,
                               &error))
        throw ConversionError(error.toStdString());
    read_ = true;
}

void TFormConfigurationKeys::MemDataToStation(QStringList& StationData, unsigned SwVer) {
    QString error;
    // The editors' validation keeps the store within the fields; a store that is not is refused whole.
    if (!settings::toStation(memData_, &StationData, &error))
        throw ConversionError(error.toStdString());
    serialLabel_->setText(inSet(kFlagWordLabelVersions, SwVer) || SwVer < 256 ? kKvrFunctionCaption
                                                                              : kSerialAsConnIdCaption);
}

void TFormConfigurationKeys::SetVersion(unsigned SwVer) {
    const bool older = !settings::transfersKeys(SwVer);
    for (const Row& row : rows_) {
        for (QWidget* w : row.editors)
            w->setEnabled(!(older && row.spec->olderFirmwareDisables));
        for (QLabel* m : row.markers)
            m->setVisible(inSet(row.spec->marker, SwVer));
    }
    serialLabel_->setText(inSet(kFlagWordLabelVersions, SwVer) ? kKvrFunctionCaption
                                                               : kSerialAsConnIdCaption);
    // The tag and the LED times follow their choices whatever the firmware.
    Set_LedIdleState_ComboBox_OnChange();
    Set_AutoStart_ComboBoxChange();
}

void TFormConfigurationKeys::hideInfoLabels() {
    ctx_.main.hideInfoLabel();
    Set_Info_Label->hide();
}

// ---------------------------------------------------------------- station side

bool TFormConfigurationKeys::ReadSettings(QStringList& SettingsData, unsigned SwVer) {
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

bool TFormConfigurationKeys::ProgramSettings(const QStringList& SettingsData, unsigned SwVer) {
    const auto transfers = settings::programTransfers(SwVer);
    if (transfers.empty())
        return false;
    for (const settings::Transfer& t : transfers) {
        if (!ctx_.com.WriteEEPROM(kChargePointAddress, SwVer, t.address, t.length,
                                  SettingsData.value(t.record)))
            return false;
    }
    return true;
}

bool TFormConfigurationKeys::VerifySettings(const QStringList& SettingsData, unsigned SwVer) {
    QStringList readBack;
    for (const settings::Transfer& t : settings::programTransfers(SwVer))
        readBack << ctx_.com.ReadEEPROM(kChargePointAddress, SwVer, t.address, t.length);
    const bool equal = settings::verifyRecords(SettingsData, readBack, SwVer);
    ResetColor();
    return equal;
}

void TFormConfigurationKeys::progressbarSettings(bool readwrite, bool readsettings, unsigned SwVer) {
    for (const settings::Transfer& t :
         readsettings ? settings::readTransfers(SwVer) : settings::programTransfers(SwVer))
        ctx_.com.ProgressEEPROMLength(SwVer, t.address, t.length, readwrite);
}

PageRead TFormConfigurationKeys::reader() {
    PageRead r;
    r.name = QStringLiteral("Configuration Keys");
    r.errorText = kReadError;
    r.progress = [this](unsigned sw) { progressbarSettings(true, true, sw); };
    // Older firmware keeps no keys the tool can transfer: the rest of the station is read all the same and
    // the page keeps its store.
    r.read = [this](PageRead& self, unsigned sw) {
        return !settings::transfersKeys(sw) || ReadSettings(self.StationData, sw);
    };
    r.fromStation = [this](PageRead& self, unsigned sw) {
        if (settings::transfersKeys(sw))
            MemDataFromStation(self.StationData, sw);
    };
    r.toUI = [this](unsigned sw) {
        MemDataToUI();
        if (!settings::transfersKeys(sw))
            showInfo(kKeysNotRead);
    };
    return r;
}

void TFormConfigurationKeys::afterRead(unsigned SwVer) {
    Set_UseBackend_ComboBoxChange();
    Set_AutoStart_ComboBoxChange();
    Set_LedIdleState_ComboBox_OnChange();
    SetVersion(SwVer);
}

Outcome TFormConfigurationKeys::Program(FlowObserver& observer) {
    const int boxes = connectors_ ? connectors_->ConListCount() - 1 : 0;
    QString verifyError;
    struct Box {
        int q;
        unsigned version;
    };
    std::vector<Box> inUse;

    ProgramPlan plan;
    plan.maximum = 2 * boxes + 3;
    plan.progress = [this](bool read, bool, unsigned sw) {
        progressbarSettings(read, false, sw);
        if (read) {
            const BoxTable t = boxTableFor(sw);
            ctx_.com.ProgressEEPROMLength(sw, t.address, t.length, true);
        }
    };
    plan.fromUI = [&, this](unsigned sw) {
        if (sw < kLowCurrentQuestionBelow &&
            amperes(Set_PhaseCurMin_Edit->text()).value_or(0) < kLowCurrentLimit &&
            !ctx_.prompter.confirm(kLowCurrentQuestion))
            return false;
        const BoxTable t = boxTableFor(sw);
        boxTable_ = ctx_.com.ReadEEPROM(kChargePointAddress, sw, t.address, t.length);
        if (boxTable_.isEmpty())
            return false;
        inUse.clear();
        for (int q = 1; q <= boxes; ++q) {
            const auto record = connectors::listRecord(boxTable_, sw, q);
            if (!record)
                throw ConversionError(
                    "The connector table read from the station is not whole; nothing was programmed.");
            if (record->serial != 0)
                inUse.push_back({q, record->version});
        }
        if (!MemDataFromUI(sw))
            return false;
        stepBar(Set_ProgressBar);
        return true;
    };
    plan.toStation = [this](QStringList& data, unsigned sw) { MemDataToStation(data, sw); };
    plan.program = [&, this](QStringList& data, unsigned sw) {
        if (!ProgramSettings(data, sw))
            return false;
        heldProgress_ = ctx_.com.comProgressBar();
        ctx_.com.setComProgressBar(nullptr);
        const QString box = data.value(settings::kBoxRecord);
        for (int q = 1; q <= boxes; ++q) {
            for (const Box& b : inUse) {
                // A box that takes no write ends the programming. The link says nothing of an unanswered
                // configuration write, so the page names the box.
                if (b.q == q && !ctx_.com.WriteConConfig(q, box, kBoxConfigKind, b.version)) {
                    ctx_.prompter.error(BoxFailedText(q));
                    throw SilentAbort();
                }
            }
            stepBar(Set_ProgressBar);
        }
        return true;
    };
    plan.verify = [&, this](QStringList& data, unsigned sw) {
        verifyError.clear();
        const QString box = data.value(settings::kBoxRecord);
        for (int q = 1; q <= boxes; ++q) {
            for (const Box& b : inUse) {
                if (b.q != q)
                    continue;
                Set_Info_Label->setText(kVerifying);
                if (!connectors_->VerifyConConfig(q, box, kBoxConfigKind, b.version))
                    verifyError = kBoxVerifyError;
            }
            stepBar(Set_ProgressBar);
        }
        ctx_.com.setComProgressBar(heldProgress_);
        if (!VerifySettings(data, sw))
            verifyError = kVerifyError;
        return verifyError.isEmpty();
    };
    plan.verifyErrorOf = [&verifyError] { return verifyError; };
    plan.programError = kProgramError;
    // The keys were written: the station restarts with them even when a read-back differs.
    plan.restartAfterFailedVerify = true;
    const Outcome done = runProgram(ctx_, plan, observer);
    heldProgress_ = nullptr;
    boxTable_.clear();
    return done;
}

bool TFormConfigurationKeys::Program() {
    WidgetObserver observer(Set_ProgressBar, Set_Info_Label);
    return Program(observer) == Outcome::Complete;
}

// ---------------------------------------------------------------- default and configuration files

namespace {

// A file value for an editor: what the editor shows, or nothing (and the reason) when no editor can hold it.
std::optional<QString> fileValue(const KeySpec& s, const QString& fileKey, const QString& text,
                                 QString* reason) {
    switch (s.kind) {
        case Kind::YesNo: {
            // Booleans read as an integer other than 0.
            const auto n = integer(text.trimmed());
            if (!n) {
                *reason = QStringLiteral("not 0 or 1");
                return std::nullopt;
            }
            const bool yes = *n != 0;
            return QString::number((fileKeyIsInverted(fileKey) ? !yes : yes) ? 1 : 0);
        }
        case Kind::Choice: {
            const auto n = integer(text.trimmed());
            if (!n || *n < 0 || *n > 2) {
                *reason = QStringLiteral("not 0, 1 or 2");
                return std::nullopt;
            }
            return QString::number(*n);
        }
        case Kind::Time: {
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

QString refusal(const QString& section, const QString& key, const QString& text, const QString& reason) {
    return QStringLiteral("[%1] %2=%3 is %4.").arg(section, key, text, reason);
}

}  // namespace

bool TFormConfigurationKeys::ConFileToSettings(const IniDocument& file, bool old_tool, QString* error) {
    struct Read {
        QString key;
        QString value;
    };
    std::vector<Read> reads;
    const QString kelvra = QStringLiteral("Kelvra");
    const auto sectionOf = [&](const QString& key) {
        if (!old_tool)
            return kSection;
        if (key.startsWith(QLatin1String("PhaseCurrent")))
            return QStringLiteral("Phase");
        if (key.startsWith(QLatin1String("Led")) || key == QLatin1String("LightIntensity"))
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
        if (!file.ValueExists(section, fileKey)) {
            if (key == QLatin1String("kvrSerialAsConnId")) {
                // Files carry no kvrFunction of their own: the row shows the one the page holds.
                const QString function = QStringLiteral("kvrFunction");
                const bool held = memData_.ReadBool(kSection, function, true);
                reads.push_back({key, QString::number(file.ReadBool(section, function, held) ? 1 : 0)});
                continue;
            }
            // Keys Save writes besides these keep what the editors show when a file lacks them.
            for (const auto& [absentKey, value] : kAbsent) {
                if (key == QLatin1String(absentKey))
                    reads.push_back({key, QLatin1String(value)});
            }
            continue;
        }
        if (key == QLatin1String("kvrSerialAsConnId"))
            serialAsConnId = true;
        const QString text = file.ReadString(section, fileKey, QString());
        QString reason;
        const auto value = fileValue(s, fileKey, text, &reason);
        if (!value) {
            if (error)
                *error = refusal(section, fileKey, text, reason);
            return false;
        }
        reads.push_back({key, *value});
    }
    for (const Read& r : reads)
        setEditorValue(r.key, r.value);
    applySerialRowLabel(serialAsConnId);
    Set_AutoStart_ComboBoxChange();
    return true;
}

std::vector<QPair<QString, QString>> TFormConfigurationKeys::settingsSection() const {
    std::vector<QPair<QString, QString>> out;
    for (const SavedKey& saved : kSaved) {
        const QString key = QLatin1String(saved.key);
        QString value = editorValue(key);
        if (fileKeyIsInverted(key))
            value = value == QLatin1String("1") ? QStringLiteral("0") : QStringLiteral("1");
        out.push_back({QLatin1String(saved.fileKey), value});
    }
    return out;
}

QStringList TFormConfigurationKeys::saveProblems(bool colour) {
    QStringList problems;
    const auto refuse = [&](QWidget* editor, const QString& key, const QString& what) {
        if (colour)
            setEditColor(editor, kInvalidColor);
        problems << QStringLiteral("%1 \"%2\" is %3.").arg(key, editorValue(key), what);
    };
    for (const char* key :
         {"HeartBeatInterval", "MeterValueSampleInterval", "ConnectionTimeOut", "DefaultChargingDelay"}) {
        const QString k = QLatin1String(key);
        const auto n = integer(editorValue(k));
        if (!n || *n < 0 || *n > std::numeric_limits<qint32>::max())
            refuse(editorOf(k), k, QStringLiteral("not a whole number of seconds"));
    }
    const auto light = integer(Set_LightIntenity_Edit->text());
    if (!light || *light < kLightLowest || *light > kLightHighest)
        refuse(Set_LightIntenity_Edit, QStringLiteral("LightIntensity"),
               QStringLiteral("not a percentage from %1 to %2").arg(kLightLowest).arg(kLightHighest));
    const auto connectors = integer(editorValue(QStringLiteral("AmountOfConnectors")));
    if (!connectors || *connectors < kConnectorsLowest || *connectors > kConnectorsHighest)
        refuse(editorOf(QStringLiteral("AmountOfConnectors")), QStringLiteral("AmountOfConnectors"),
               QStringLiteral("not a number from %1 to %2").arg(kConnectorsLowest).arg(kConnectorsHighest));
    const auto clock = integer(editorValue(QStringLiteral("ClockAllignMeterValues")));
    if (!clock || (*clock != 0 && (*clock < kClockAlignedLowest || *clock > kClockAlignedHighest)))
        refuse(editorOf(QStringLiteral("ClockAllignMeterValues")), QStringLiteral("ClockAllignMeterValues"),
               QStringLiteral("not 0 or from %1 to %2").arg(kClockAlignedLowest).arg(kClockAlignedHighest));
    const auto minimum = amperes(Set_PhaseCurMin_Edit->text());
    const auto maximum = amperes(Set_PhaseCurMax_Edit->text());
    if (!minimum || !inTenths(Set_PhaseCurMin_Edit->text()))
        refuse(Set_PhaseCurMin_Edit, QStringLiteral("PhaseCurrentMinimum"), QStringLiteral("not a current"));
    if (!maximum || !inTenths(Set_PhaseCurMax_Edit->text()))
        refuse(Set_PhaseCurMax_Edit, QStringLiteral("PhaseCurrentMaximum"), QStringLiteral("not a current"));
    const QString tag = editorValue(QStringLiteral("TagIdAutoStart"));
    if (tag.size() > kLongestTag || !isTagText(tag))
        refuse(editorOf(QStringLiteral("TagIdAutoStart")), QStringLiteral("TagIdAutoStart"),
               QStringLiteral("not up to %1 hex digits").arg(kLongestTag));
    return problems;
}

bool TFormConfigurationKeys::SettingsToConFile(IniDocument& file, QStringList* problems) {
    const QStringList found = saveProblems(true);
    if (problems)
        *problems = found;
    if (!found.isEmpty())
        return false;
    if (Set_LedIdleTimeOn_DTPicker->time() == Set_LedIdleTimeOff_DTPicker->time() &&
        Set_LedIdleState_ComboBox->currentIndex() == kLedStateTime)
        Set_LedIdleState_ComboBox->setCurrentIndex(kLedStateOff);
    for (const auto& [key, value] : settingsSection())
        file.WriteString(kSection, key, value);
    return true;
}

bool TFormConfigurationKeys::Set_Default_Button_OnClick() {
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
            const KeySpec* s =
                specOf(fileKey == QLatin1String("SecurityLabel") ? kSecurityLayer.key : fileKey);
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
                // The file spells SecurityLayer "SecurityLabel".
                const QString key = fileKey.compare(QLatin1String("SecurityLabel"), Qt::CaseInsensitive) == 0
                                        ? QString::fromLatin1(kSecurityLayer.key)
                                        : fileKey;
                if (fileKeyIsInverted(fileKey))
                    memData_.WriteBool(kSection, key, !file.ReadBool(kSection, fileKey, false));
                else
                    memData_.WriteString(kSection, key, text);
            }
            loaded = true;
        }
    }
    MemDataToUI();
    Set_LedIdleState_ComboBox_OnChange();
    Set_AutoStart_ComboBoxChange();
    return loaded;
}

}  // namespace sd

namespace sd {

QString TFormConfigurationKeys::readError() {
    return kReadError;
}

QStringList TFormConfigurationKeys::programmedKeys() {
    return {QStringLiteral("LightIntensity"),      QStringLiteral("LedIdleState"),
            QStringLiteral("LedIdleTimeOn"),       QStringLiteral("LedIdleTimeOff"),
            QStringLiteral("PhaseCurrentMinimum"), QStringLiteral("PhaseCurrentMaximum"),
            QStringLiteral("SmartChargeRampUp"),   QStringLiteral("SmartChargePause"),
            QStringLiteral("AutoStart"),           QStringLiteral("TagIdAutoStart"),
            QStringLiteral("UseBackend"),          QStringLiteral("kvrSerialAsConnId")};
}

std::optional<QString> TFormConfigurationKeys::editorText(const QString& key, const QString& value,
                                                          QString* allowed) {
    const KeySpec* s = specOf(key);
    if (!s)
        return std::nullopt;
    switch (s->kind) {
        case Kind::YesNo:
        case Kind::Choice: {
            QStringList items;
            if (s->kind == Kind::YesNo)
                items = {QStringLiteral("No"), QStringLiteral("Yes")};
            else if (QLatin1String(s->key) == QLatin1String("LedIdleState"))
                items = {QStringLiteral("Off"), QStringLiteral("On"), QStringLiteral("Time")};
            else
                items = {QStringLiteral("Maximum"), QStringLiteral("Minimum"), QStringLiteral("Pause")};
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
        case Kind::Time: {
            static const QRegularExpression kHhMm(QStringLiteral("^\\d{2}:\\d{2}$"));
            const auto t = hourMinute(value);
            if (kHhMm.match(value).hasMatch() && t)
                return t->toString(QStringLiteral("HH:mm"));
            *allowed = QStringLiteral("a time HH:MM from 00:00 to 23:59");
            return std::nullopt;
        }
        case Kind::Current: {
            // As the editor's key filter takes it: a comma is a point, digits and one point.
            QString text = value;
            text.replace(QLatin1Char(','), QLatin1Char('.'));
            if (amperes(text))
                return text;
            *allowed = QStringLiteral("amperes such as 16.0");
            return std::nullopt;
        }
        case Kind::Tag: {
            const QString text = value.toUpper();
            if (text.size() <= kLongestTag && isTagText(text))
                return text;
            *allowed = QStringLiteral("up to %1 hex digits (0-9, A-F)").arg(kLongestTag);
            return std::nullopt;
        }
        case Kind::Number: {
            const bool light = QLatin1String(s->key) == QLatin1String("LightIntensity");
            static const QRegularExpression kDigits(QStringLiteral("^\\d{1,10}$"));
            if (kDigits.match(value).hasMatch() && (!light || value.size() <= 3))
                return value;
            *allowed = light ? QStringLiteral("a whole percentage of up to 3 digits")
                             : QStringLiteral("a whole number");
            return std::nullopt;
        }
    }
    return std::nullopt;
}

void TFormConfigurationKeys::enterValue(const QString& key, const QString& text) {
    QWidget* w = editorOf(key);
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setText(text);
        editorLeft(e);
    } else if (auto* box = qobject_cast<QComboBox*>(w)) {
        box->setCurrentIndex(text.toInt());
    } else if (auto* t = qobject_cast<QTimeEdit*>(w)) {
        if (const auto time = hourMinute(text))
            t->setTime(*time);
    }
}

}  // namespace sd
