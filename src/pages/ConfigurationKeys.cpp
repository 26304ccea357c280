/*
 * Builds the Configuration Keys page from kViews matched against the model's key table. Each key
 * gets a row of one or two editors (line edit, combo box or time edit), a hidden warning marker
 * and a caption. Edits go from the editors' signals through onEdited into the model. The model's
 * valuesChanged signal drives refresh, which writes values, enabling, colours, marker visibility
 * and the serial row's caption back; refreshing_ keeps those writes from echoing into the model.
 * arrangeColumns lays three panels out in one to three columns whenever the page or its scroll
 * viewport resizes or shows, while the other three panels stay hidden but still hold their
 * editors.
 */
#include "pages/ConfigurationKeys.h"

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

namespace sd {

namespace {

using Kind = ConfigurationKeysModel::Kind;
using Mark = ConfigurationKeysModel::Mark;

// Tooltip of every marker; refresh shows a key's markers when the model's markerShown holds for
// that key.
const QString kNotSupported =
    QStringLiteral("This configuration is not supported by the current version of the ChargeStation.");
// One of the two captions the serial row switches between in refresh, chosen by the model's
// serialRowIsKvrFunction separately for each panel.
const QString kKvrFunctionCaption = QStringLiteral("kvr Function:");
const QString kSerialAsConnIdCaption = QStringLiteral("Serial as connectorId:");

// Minimum width of each of the three shown panels, and the smallest width arrangeColumns counts
// per column.
constexpr int kColumnWidth = 270;
// Width of current and digit edits and of the time editor.
constexpr int kNumberEditWidth = 70;
constexpr int kComboWidth = 92;
// Width of a hex tag edit, which is right-aligned.
constexpr int kTagEditWidth = 150;
// Side of the square warning pixmap every marker shows.
constexpr int kMarkerSize = 16;
constexpr int kInfoLabelGap = 6;
constexpr int kButtonWidth = 75;

// Panel of a key's first editor. No kViews entry names Lite: the station-options panel gets its
// editors only through liteEditor.
enum class Panel { Led, Grid, Lite, Time, Opt, Comm };

// How a key shows: its editor, where and with which caption and hint; the keys the station-options panel
// shows as well have a second editor there.
struct KeyView {
    // Matched against the model's key names by viewOf. Every key of the model's table needs an
    // entry here, because buildPanels dereferences viewOf's result directly.
    const char* key;
    // Also the base of the marker's object name, which is this name plus "_Marker".
    const char* editor;  // objectName
    Panel panel;
    const char* caption;
    // Tooltip for the caption, the editor and the unit label. An empty hint clears the caption's
    // and the editor's tooltips in buildPanels.
    const char* hint;
    // Text of a label after the editor, such as "%", "A" or "s". Null gives no unit label.
    const char* unit = nullptr;
    // Object name of the second editor in the station-options panel. It is read only for the five
    // keys buildPanels lists for that panel, and their entries set it.
    const char* liteEditor = nullptr;
    const char* liteCaption = nullptr;
};

// Panel by panel in the order of their rows; the model's key table has the same order.
const std::array<KeyView, 35> kViews{{
    {"LightIntensity", "Set_LightIntenity_Edit", Panel::Led,
     "Light Intensity:", "Percentage of maximum intensity at which to illuminate Charge Point lighting", "%"},
    {"LedIdleState", "Set_LedIdleState_ComboBox", Panel::Led,
     "LED Idle State:", "The state for the ChargePoint lighting"},
    {"LedIdleTimeOn", "Set_LedIdleTimeOn_DTPicker", Panel::Led,
     "Idle Time On:", "Time when the lightning ofr ChargePoint is on"},
    {"LedIdleTimeOff", "Set_LedIdleTimeOff_DTPicker", Panel::Led,
     "Idle Time Off:", "Time when the lightning ofr ChargePoint is off"},

    {"PhaseCurrentMinimum", "Set_PhaseCurMin_Edit", Panel::Grid,
     "Phase Current Minimum:", "The minimum allowed current per phase", "A"},
    {"PhaseCurrentMaximum", "Set_PhaseCurMax_Edit", Panel::Grid,
     "Phase Current Maximum:", "The maximum allowed current per phase", "A"},
    {"SmartChargeRampUp", "set_smart_charge_rampup_ComboBox", Panel::Grid, "Smart Charge Ramp Up:", ""},
    {"SmartChargePause", "set_smart_charge_pause_ComboBox", Panel::Grid,
     "Smart Charge Pause:", "Circulate the pause while smart charging"},
    {"ExternCurrentLoss", "Set_ExtCurrLoss_ComboBox", Panel::Grid,
     "Extern Current Loss:", "Current to set when current changes through RS485 times out"},

    {"HeartBeatInterval", "Set_HBInterval_Edit", Panel::Time, "Heartbeat Interval:",
     "Interval of inactivity (no OCPP exchanges) with central system after which the Charge Point should "
     "send a Heartbeat.",
     "s"},
    {"MeterValueSampleInterval", "Set_MVSInterval_Edit", Panel::Time, "Meter Value Sample Interval:",
     "Interval between sampling of metering (or other) data, intended to be transmitted by "
     "MeterValues.\r\nFor charging session data, samples are acquired and transmitted periodically at this "
     "interval from the start of the charging transaction.",
     "s"},
    {"ConnectionTimeOut", "Set_ConnectTO_Edit", Panel::Time, "Connection Time-out:",
     "Interval *from beginning of status: 'Preparing' until incipient Transaction is automatically "
     "canceled,\r\ndue to failure of EV driver to (correctly) insert the charging cable connector(s) into "
     "the appropriate socket(s).",
     "s"},
    {"DefaultChargingDelay", "Set_DefChargDelay_Edit", Panel::Time,
     "Default Charging Delay:", "Delay between a transaction start and charging", "s"},
    {"AmountOfConnectors", "Set_AmountConnectors_Edit", Panel::Time,
     "Number of Connectors:", "The number of physical charging connectors of this Charge Point."},
    {"ClockAllignMeterValues", "Set_ClockAllignDataInterval_Edit", Panel::Time, "Clock Allign Data Interval:",
     "Size (in seconds) of the clock-aligned data interval. This is the size (in seconds)\r\nof the set of "
     "evenly spaced aggregation intervals per day, starting at 00:00:00 (midnight).",
     "s"},

    {"AutoStart", "Set_AutoStart_ComboBox", Panel::Opt,
     "Auto Start:", "Automatically start a transaction on cable plug in", nullptr,
     "set_autostart_lite_combobox", "Auto Start:"},
    {"TagIdAutoStart", "Set_AutoStartTagId_edit", Panel::Opt,
     "Tag ID Auto Start:", "When automatically start when cable is plugged in, use this card ID.", nullptr,
     "Set_AutoStartTagId_Lite_Edit", "Tag ID Auto Start:"},
    {"AuthorizeRemoteStart", "Set_AuthorizeRemoteStart_ComboBox", Panel::Opt,
     "Authorize Remote Start:", "Authorize for a remote start"},
    {"AutoStop", "Set_AutoStop_ComboBox", Panel::Opt,
     "Auto Stop:", "Automatically stop a transaction on cable plug out"},
    {"AutoStopOffline", "Set_AutoStopOffline_ComboBox", Panel::Opt,
     "Auto Stop Offline:", "Automatically stop a transaction on cable plug out when offline"},
    {"CarReconnectCharge", "Set_CarRecCharge_ComboBox", Panel::Opt,
     "Car Reconnect Charge:", "Continue charging after reconnecting the car during transaction"},
    {"OfflineOnlyListed", "Set_OffOnlyList_ComboBox", Panel::Opt,
     "Offline Only Listed:", "Allow only users on the whitelist when offline"},
    {"SkipAuthorize", "Set_SkipAuthorize_ComboBox", Panel::Opt,
     "Skip Authorize:", "Skip the authorization. Every card will be accepted"},
    {"VirtualCardId", "Set_VirtualCardId_ComboBox", Panel::Opt,
     "Virtual Card Id:", "Use alternative card id\u2019s"},
    {"kvrResumeAfterReset", "Set_kvrResumeAfterReset_ComboBox", Panel::Opt,
     "Resume After Reset:", "If true the station will continue the transaction after a soft reset"},

    {"UseBackend", "Set_UseBackend_ComboBox", Panel::Comm, "Use Backend:", "Report back to the backoffice",
     nullptr, "Set_UseBackend_Lite_ComboBox", "Online station:"},
    {"ConnectorList", "Set_Connectorlist_ComboBox", Panel::Comm,
     "Connector List:", "Send a notification of mounted connectors when listing changes", nullptr,
     "set_connectorlist_lite_combobox", "Connector List:"},
    {"kvrSerialAsConnId", "Set_kvrSerialAsConnId_ComboBox", Panel::Comm, "Serial as connectorId:",
     "To use connector serial numbers instead of ocpp numbering. This also enabled autoremoval if the "
     "connect is not seen for more then 60 minutes",
     nullptr, "Set_kvrSerialAsConnId_Lite_ComboBox", "Serial as connectorId:"},
    {"CablePlugIn", "Set_CablePlugIn_ComboBox", Panel::Comm,
     "Cable Plug In:", "Notify the backoffice after a cable is plugged in"},
    {"DebugValues", "Set_DebugValues_ComboBox", Panel::Comm,
     "Debug Values:", "Send kvrStatusNotification instead of OCPP metervalues"},
    {"DebugPort", "Set_DebugPort_ComboBox", Panel::Comm,
     "Debug Port:", "Set the external port to listen the simcom communication"},
    {"GPSValues", "Set_GpsValue_ComboBox", Panel::Comm, "GPS Values:", "Send a GPS notification"},
    {"ExtraMeterValues", "Set_XtrMeterVal_ComboBox", Panel::Comm,
     "Extra Meter Values:", "Send kvrMeterValues instead of OCPP metervalues"},
    // Keys of the hidden panels beyond those above.
    {"SecurityLayer", "Set_SecurityLayer_ComboBox", Panel::Comm, "Security Layer:", "Security layer"},
    {"eLaadFunction", "Set_eLaadFunction_ComboBox", Panel::Opt,
     "e-Laad Function:", "Use LED functionality according to e-Laad specifications"},
}};

// Linear search by key name; nullptr when kViews has no entry for it.
const KeyView* viewOf(const QString& key) {
    for (const KeyView& v : kViews) {
        if (key == QLatin1String(v.key))
            return &v;
    }
    return nullptr;
}

// Editor background for a mark. Unmarked and Normal both fall through to an invalid QColor;
// refresh calls this only for marks other than Unmarked.
QColor colourOf(Mark mark) {
    switch (mark) {
        case Mark::Changed:
            return kChangedColor;
        case Mark::Invalid:
            return kInvalidColor;
        case Mark::NotProgrammed:
            return kNotProgrammedColor;
        case Mark::Unmarked:
        case Mark::Normal:
            break;
    }
    // Reached only for Unmarked and Normal.
    return {};
}

}  // namespace

// One key's editors (two for the keys the station-options panel shows as well), their markers and labels.
struct TFormConfigurationKeys::Row {
    // Points at an entry of ConfigurationKeysModel::keyTable(). It is read for the key name, kind,
    // hex flag, editor digits and choices.
    const ConfigurationKeysModel::KeyRow* key;
    // Index 0 is the editor in the key's own panel; index 1, when present, is the one in the
    // station-options panel. markers and labels use the same indices, which buildPanels relies on
    // when it hides labels[1] of ConnectorList.
    std::vector<QWidget*> editors;
    std::vector<QLabel*> markers;
    std::vector<QLabel*> labels;
};

// buildPanels runs first, so panelArea_ and the hidden panels sit in the column above the Program
// row, the progress bar and the spacer. The final refresh gives the editors the model's values
// before the page is first shown.
TFormConfigurationKeys::TFormConfigurationKeys(StationContext& ctx, ConfigurationKeysModel& model,
                                               QWidget* parent)
    : TFormPage(ctx, QStringLiteral("Configuration Keys"), QStringLiteral("Set"), parent), model_(model) {
    // Minimum size, the same as the Connectors page.
    setMinimumSize(736, 218);
    buildPanels();
    QWidget* c = content();
    Set_Program_Button = makeButton(c, QStringLiteral("Set_Program_Button"), QStringLiteral("&Program"));
    Set_Program_Button->setMinimumWidth(kButtonWidth);
    Set_Info_Label = makeInfoLabel(c, QStringLiteral("Set_Info_Label"));
    // The info label keeps its room while hidden, so the Program button does not shift when the
    // model hides or shows it.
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
    // Viewport resizes reach eventFilter, which rearranges the columns when a vertical scroll bar
    // narrows the viewport.
    scrollBox()->viewport()->installEventFilter(this);

    // Any change in the model rewrites every row, including its colours and markers.
    connect(&model_, &ConfigurationKeysModel::valuesChanged, this, [this] { refresh(); });
    connect(&model_, &ConfigurationKeysModel::infoShown, this,
            [this](const QString& text) { showInfo(text); });
    // infoHidden hides the label directly, without going through the page.
    connect(&model_, &ConfigurationKeysModel::infoHidden, Set_Info_Label, &QWidget::hide);
    refresh();
}

TFormConfigurationKeys::~TFormConfigurationKeys() = default;

// Creates the six panels, makes a Row for each model key in key-table order, adds second editors
// to the station-options panel, hides two rows, and places the panels. It must run before refresh,
// which dereferences serialLabel_ and serialLiteLabel_ set here.
void TFormConfigurationKeys::buildPanels() {
    QWidget* c = content();
    // Each panel is a frame with a form layout from makeForm and kPanelMargin on all four sides.
    // addRow later casts that layout back to QFormLayout.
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
    // Panel::Comm, and any value not listed, gives the comm panel.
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
    // One warning pixmap from the current style, shared by every marker.
    const QPixmap markerImage =
        style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(kMarkerSize, kMarkerSize);

    // Choice keys get a combo box filled with k.choices, so their model value is an item index.
    // Time keys get an HH:mm time edit, and Text and Current keys get a line edit. Every editor
    // reports changes through onEdited. Line edits and combo boxes also go through the page's
    // event filter; time edits do not.
    const auto makeEditor = [this](const ConfigurationKeysModel::KeyRow& k, const QString& name) -> QWidget* {
        QWidget* w = nullptr;
        switch (k.kind) {
            case Kind::Text:
            case Kind::Current: {
                // No maximum length: it would cut a value put into the editor; its length is validated.
                auto* e = new QLineEdit;
                // Current edits have no validator: eventFilter lets only digits and one point
                // through.
                if (k.kind == Kind::Current) {
                    e->setFixedWidth(kNumberEditWidth);
                } else if (k.hex) {
                    e->setAlignment(Qt::AlignRight);
                    e->setFixedWidth(kTagEditWidth);
                } else {
                    // Digits only, at most editorDigits of them. For example, editorDigits 5 gives
                    // \d{0,5}, which accepts "" up to "99999". A value of 0 or less allows any
                    // number of digits.
                    const QString digits = k.editorDigits > 0
                                               ? QStringLiteral("\\d{0,%1}").arg(k.editorDigits)
                                               : QStringLiteral("\\d*");
                    e->setValidator(new QRegularExpressionValidator(QRegularExpression(digits), e));
                    e->setFixedWidth(kNumberEditWidth);
                }
                // textChanged also fires when refresh calls setText; onEdited ignores it while
                // refreshing_ is set.
                connect(e, &QLineEdit::textChanged, this, [this, e] { onEdited(e); });
                e->installEventFilter(this);
                w = e;
                break;
            }
            case Kind::Choice: {
                auto* box = new QComboBox;
                box->addItems(k.choices);
                box->setFixedWidth(kComboWidth);
                // currentIndexChanged also fires when refresh sets the index, which refreshing_
                // likewise filters out.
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
        // The object name is the KeyView's editor or liteEditor name.
        w->setObjectName(name);
        return w;
    };

    // Builds an editor, a marker and an optional unit label, adds them as one form row of the
    // panel, and appends editor, marker and caption label to the row. The n-th call for a row
    // therefore fills index n of its three vectors.
    const auto addRow = [&](Row& row, const KeyView& v, QFrame* panel, const char* editorName,
                            const char* caption) {
        QWidget* editor = makeEditor(*row.key, QLatin1String(editorName));
        auto* marker = new QLabel;
        marker->setObjectName(QLatin1String(editorName) + QStringLiteral("_Marker"));
        marker->setPixmap(markerImage);
        marker->setToolTip(kNotSupported);
        // Hidden at start but keeping its room, so showing it later does not move the row's other
        // widgets.
        marker->hide();
        QSizePolicy keepRoom = marker->sizePolicy();
        keepRoom.setRetainSizeWhenHidden(true);
        marker->setSizePolicy(keepRoom);
        // Each panel's layout is the QFormLayout set by the panel lambda, so the cast holds.
        auto* form = static_cast<QFormLayout*>(panel->layout());
        QLabel* unit = nullptr;
        if (v.unit) {
            unit = new QLabel(QLatin1String(v.unit));
            unit->setToolTip(QLatin1String(v.hint));
        }
        // The marker always follows the editor, after the unit label when there is one. The
        // returned caption label is kept: buildPanels hides rows through it, and refresh rewrites
        // the serial row's caption.
        QLabel* label = unit ? addFormRow(form, QString(), QLatin1String(caption), editor,
                                          QLatin1String(v.hint), {unit, marker})
                             : addFormRow(form, QString(), QLatin1String(caption), editor,
                                          QLatin1String(v.hint), {marker});
        // Clears the tooltips addFormRow was given the hint for, for keys with an empty hint, such
        // as Smart Charge Ramp Up.
        if (QLatin1String(v.hint).isEmpty()) {
            label->setToolTip(QString());
            editor->setToolTip(QString());
        }
        row.editors.push_back(editor);
        row.markers.push_back(marker);
        row.labels.push_back(label);
    };

    // One Row per model key, in key-table order, which kViews follows panel by panel.
    for (const ConfigurationKeysModel::KeyRow& k : ConfigurationKeysModel::keyTable()) {
        const KeyView& v = *viewOf(k.key);
        // The row is filled by addRow before it is moved into rows_, so the widget pointers move
        // with it.
        Row row{&k, {}, {}, {}};
        addRow(row, v, panelOf(v.panel), v.editor, v.caption);
        rows_.push_back(std::move(row));
    }
    // The station-options panel, in its order: Auto Start, its tag, Online station, the hidden Connector
    // List row, and Serial as connectorId in that row's place.
    for (const char* key :
         {"AutoStart", "TagIdAutoStart", "UseBackend", "ConnectorList", "kvrSerialAsConnId"}) {
        // A matching row gets its second editor here. Rows are added to the station-options panel
        // in this list's order.
        const KeyView& v = *viewOf(QLatin1String(key));
        for (Row& row : rows_) {
            if (row.key->key == QLatin1String(key))
                addRow(row, v, Set_lite_panel, v.liteEditor, v.liteCaption);
        }
    }
    // Hidden rows take no room: Serial as connectorId moves up into the Connector List row's place, and the
    // current panel is shortened by its Extern Current Loss row.
    for (const Row& row : rows_) {
        // ConnectorList is hidden only in the station-options panel (labels[1]); its Comm row
        // stays. Extern Current Loss is hidden in the grid panel through its only caption.
        if (row.key->key == QLatin1String("ConnectorList"))
            static_cast<QFormLayout*>(Set_lite_panel->layout())->setRowVisible(row.labels[1], false);
        else if (row.key->key == QLatin1String("ExternCurrentLoss"))
            static_cast<QFormLayout*>(Set_Grid_Panel->layout())->setRowVisible(row.labels[0], false);
        else if (row.key->key == QLatin1String("kvrSerialAsConnId")) {
            // refresh rewrites the text of these two captions each time it runs.
            serialLabel_ = row.labels[0];
            serialLiteLabel_ = row.labels[1];
        }
    }

    // The three shown panels take columns of the page's width; the other three hold their keys unseen.
    panelArea_ = new QWidget(c);
    // panelArea_ holds the LED, grid and station-options panels and the two vertical separators in
    // a grid layout that arrangeColumns fills.
    panelArea_->setObjectName(QStringLiteral("Set_Panels"));
    // panelArea_ takes this layout as its own; arrangeColumns reaches it through layout().
    new QGridLayout(panelArea_);
    panelArea_->layout()->setContentsMargins(0, 0, 0, 0);
    for (QFrame* p : {Set_Led_Panel, Set_Grid_Panel, Set_lite_panel}) {
        p->setMinimumWidth(kColumnWidth);
        p->setParent(panelArea_);
    }
    // Two separators, one between each pair of columns when all three columns show.
    for (int i = 0; i < 2; ++i) {
        auto* line = new QFrame(panelArea_);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        separators_.push_back(line);
    }
    addToColumn(panelArea_);
    // Added below panelArea_ but hidden, so they take no room while their editors still exist and
    // refresh keeps them current.
    for (QFrame* p : {Set_Time_Panel, Set_Opt_Panel, Set_Comm_Panel}) {
        p->hide();
        addToColumn(p);
    }
    // columns_ starts at 0, so this first call always places the panels.
    arrangeColumns();
}

// The column count is how many times the widest of the three panels fits into the viewport width
// less the page margins, kept between 1 and 3. With need 300: room 700 gives 2, room 250 gives 0
// and is raised to 1, and room 1000 gives 3. When the count is unchanged the method returns at
// once, so calling it on every resize costs little.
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
    // Every panel and separator is taken out first, so none stays in its old cell.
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
    // Row columns - 1 of places holds the layout for this count.
    for (const Place& p : places[columns - 1])
        grid->addWidget(p.panel, p.row, p.column, Qt::AlignTop | Qt::AlignLeft);
    for (int i = 0; i < 2; ++i) {
        // Separator i shows when i < columns - 1: none for one column, the first for two, both for
        // three. With two columns the separator spans rows 0 and 1, beside the LED and grid panels
        // stacked in column 0.
        const bool used = i < columns - 1;
        separators_[std::size_t(i)]->setVisible(used);
        if (used)
            grid->addWidget(separators_[std::size_t(i)], 0, 2 * i + 1, columns == 2 ? 2 : 1, 1);
    }
    // Column 5, right of the last panel column, takes all the spare width, which keeps the panels
    // packed to the left.
    for (int col = 0; col < 6; ++col)
        grid->setColumnStretch(col, 0);
    grid->setColumnStretch(5, 1);
}

// The viewport width, and so the column count, can change with any resize.
void TFormConfigurationKeys::resizeEvent(QResizeEvent* event) {
    TFormPage::resizeEvent(event);
    arrangeColumns();
}

// The page may have been resized while it was hidden.
void TFormConfigurationKeys::showEvent(QShowEvent* event) {
    TFormPage::showEvent(event);
    arrangeColumns();
}

// ---------------------------------------------------------------- editors and the model

QString TFormConfigurationKeys::editorValue(const QWidget* editor) {
    // Line edits give their text as typed, combo boxes their index in decimal (the second item
    // gives "1"), and time edits HH:mm. Any other widget gives an empty string.
    if (const auto* e = qobject_cast<const QLineEdit*>(editor))
        return e->text();
    if (const auto* box = qobject_cast<const QComboBox*>(editor))
        return QString::number(box->currentIndex());
    if (const auto* t = qobject_cast<const QTimeEdit*>(editor))
        return t->time().toString(QStringLiteral("HH:mm"));
    return {};
}

// Either editor of a two-editor row maps to the same row. Returns nullptr for widgets that are not
// editors, such as the viewport.
const TFormConfigurationKeys::Row* TFormConfigurationKeys::rowOf(const QObject* editor) const {
    for (const Row& r : rows_) {
        if (std::find(r.editors.begin(), r.editors.end(), editor) != r.editors.end())
            return &r;
    }
    return nullptr;
}

void TFormConfigurationKeys::onEdited(QWidget* editor) {
    // Set while refresh writes the model's own values into the editors.
    if (refreshing_)
        return;
    // Both editors of a row send to the same key, so after the next refresh the row's other editor
    // shows the same value.
    if (const Row* row = rowOf(editor))
        model_.setValue(row->key->key, editorValue(editor));
}

// refreshing_ stays set for the whole run, so the editor signals it triggers are not sent back to
// the model.
void TFormConfigurationKeys::refresh() {
    refreshing_ = true;
    for (const Row& row : rows_) {
        const QString& key = row.key->key;
        const QString value = model_.value(key);
        const Mark mark = model_.mark(key);
        const bool enabled = model_.enabled(key);
        for (QWidget* w : row.editors) {
            if (auto* e = qobject_cast<QLineEdit*>(w)) {
                // Setting identical text would still reset the edit's cursor and emit textChanged,
                // so it is skipped.
                if (e->text() != value)
                    e->setText(value);
            } else if (auto* box = qobject_cast<QComboBox*>(w)) {
                // The value is read as an index: a value that is not a number gives 0.
                box->setCurrentIndex(value.toInt());
            } else if (auto* t = qobject_cast<QTimeEdit*>(w)) {
                t->setTime(QTime::fromString(value, QStringLiteral("HH:mm")));
            }
            w->setEnabled(enabled);
            // An editor no rule has marked keeps the style's own look.
            if (mark != Mark::Unmarked)
                setEditColor(w, colourOf(mark));
        }
        // A row's markers all follow the same model answer, in both panels.
        for (QLabel* m : row.markers)
            m->setVisible(model_.markerShown(key));
    }
    // The argument false is for the key's own panel; true is for the station-options panel.
    serialLabel_->setText(model_.serialRowIsKvrFunction(false) ? kKvrFunctionCaption
                                                               : kSerialAsConnIdCaption);
    serialLiteLabel_->setText(model_.serialRowIsKvrFunction(true) ? kKvrFunctionCaption
                                                                  : kSerialAsConnIdCaption);
    refreshing_ = false;
}

// ---------------------------------------------------------------- typing and leaving an editor

bool TFormConfigurationKeys::eventFilter(QObject* watched, QEvent* event) {
    // Three kinds of watched object come here: the scroll viewport, combo boxes, and the line
    // edits of rows.
    if (watched == scrollBox()->viewport()) {
        // The viewport narrows when the vertical scroll bar shows: the columns follow it.
        if (event->type() == QEvent::Resize)
            arrangeColumns();
        return TFormPage::eventFilter(watched, event);
    }
    // disableScroll_ is read through the page's disableScroll(), which the Connectors grid's wheel
    // handler also checks.
    if (qobject_cast<QComboBox*>(watched)) {
        // While a combo box has the focus the mouse wheel is its own.
        if (event->type() == QEvent::FocusIn)
            disableScroll_ = true;
        else if (event->type() == QEvent::FocusOut)
            disableScroll_ = false;
        return TFormPage::eventFilter(watched, event);
    }
    auto* edit = qobject_cast<QLineEdit*>(watched);
    const Row* row = rowOf(watched);
    // Line edits that belong to no row get only the base handling.
    if (!edit || !row)
        return TFormPage::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Empty text (arrow keys, for example), control characters and Backspace go to the edit
        // unchanged. Returning false lets the line edit handle them.
        if (text.isEmpty() || text.at(0) < QLatin1Char(' ') || key->key() == Qt::Key_Backspace)
            return false;
        if (row->key->kind == Kind::Current) {
            // A comma is typed as a point; digits and one point only.
            QChar ch = text.at(0);
            if (ch == QLatin1Char(','))
                ch = QLatin1Char('.');
            const bool point = ch == QLatin1Char('.');
            if (ch.isDigit() || (point && !edit->text().contains(QLatin1Char('.')))) {
                // The event still carries the original character, so the changed one is inserted
                // by hand and the event is consumed.
                if (ch != text.at(0)) {
                    edit->insert(QString(ch));
                    return true;
                }
                return false;
            }
            return true;
        }
        if (row->key->hex) {
            // Typing "a" inserts "A"; a digit passes unchanged; any other character is dropped.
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
        // Other text edits rely on their validator.
        return false;
    }
    // Leaving a line edit tells the model that editing of this key has ended.
    if (event->type() == QEvent::FocusOut)
        model_.leaveEditor(row->key->key);
    return TFormPage::eventFilter(watched, event);
}

bool TFormConfigurationKeys::Program() {
    // The observer reports progress and messages in this page's progress bar and info label.
    WidgetObserver observer(Set_ProgressBar, Set_Info_Label);
    // Any outcome other than Complete gives false.
    return model_.program(observer) == Outcome::Complete;
}

}  // namespace sd
