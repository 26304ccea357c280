#include "pages/Network.h"

#include "link/Communicatie.h"
#include "platform/FileChooser.h"
#include "platform/IniDocument.h"
#include "platform/Prompter.h"
#include "platform/ToolSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace sd {

using network::NetworkLine;

namespace {

const QString kSection = QStringLiteral("Network");
const QString kName = QStringLiteral("Name");
const QString kApnName = QStringLiteral("apnName");
const QString kUser = QStringLiteral("User");
const QString kPass = QStringLiteral("Pass");
const QString kPortModem = QStringLiteral("PortModem");
const QString kOcpp = QStringLiteral("OCPP");
const QString kUrl = QStringLiteral("URL");
const QString kSettingsSection = QStringLiteral("network_file_dir");
const QString kAddANetwork = QStringLiteral("add a network");
const QString kSelectANetwork = QStringLiteral("select a network");

const QString kInvalidText =
    QStringLiteral("Not all submitted values in network are valid.\r\n\r\nCheck the values and retry.");
const QString kProgramError = QStringLiteral(
    "Could not program the network configuration for the ChargePoint.\r\n\r\nCheck the connection.");
const QString kVerifyError =
    QStringLiteral("The network configuration is different from the station.\r\n\r\nPlease program again.");
const QString kReadError = QStringLiteral(
    "Could not read the network configuration from the ChargePoint.\r\n\r\nCheck the connection.");
const QString kNotSavedText =
    QStringLiteral("The network was not saved: not all of its values are valid.\r\n\r\n%1");
const QString kUnusableText =
    QStringLiteral("The network \"%1\" cannot be used as the network file holds it.\r\n\r\n%2");
const QString kNameTakenText = QStringLiteral(
    "A network with the name: \"%1\" has been saved meanwhile by another program.\r\nIt was not "
    "overwritten.");

// The deployment's default network; the tool settings file may set other values in section [Tool].
const QString kDefaultNetworkName = QStringLiteral("Kelvra Backoffice");
const QString kDefaultApn = QStringLiteral("kelvra.m2m");
const QString kDefaultHost = QStringLiteral("backoffice.kelvra.com");

// Widths of the controls that do not stretch with the page.
constexpr int kBrowseButtonWidth = 28;
constexpr int kChooserRightInset = 6;
constexpr int kLoginEditWidth = 240;
constexpr int kPortEditWidth = 80;
constexpr int kOcppComboWidth = 120;
constexpr int kButtonWidth = 64;
constexpr int kRowButtonSpacing = 6;
constexpr int kDefaultButtonGap = 10;
constexpr int kInfoLabelGap = 6;

bool hasCharAbove(const QString& text, char16_t limit) {
    return std::any_of(text.begin(), text.end(), [limit](QChar c) { return c.unicode() > limit; });
}

}  // namespace

TFormNetwork::TFormNetwork(StationContext& ctx, QWidget* parent, bool loadFile)
    : TFormPage(ctx, QStringLiteral("Network"), QStringLiteral("Nwk"), parent) {
    setMinimumSize(736, 218);
    QWidget* c = content();
    auto* select = new QLabel(QStringLiteral("Select a network"), c);
    Nwk_Network_ComboBox = new QComboBox(c);
    Nwk_Network_ComboBox->setObjectName(QStringLiteral("Nwk_Network_ComboBox"));
    Nwk_Network_ComboBox->setPlaceholderText(kSelectANetwork);
    Nwk_Network_ComboBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    Nwk_browse_button = makeButton(c, QStringLiteral("Nwk_browse_button"), QStringLiteral("..."));
    Nwk_browse_button->setFixedWidth(kBrowseButtonWidth);
    select->setBuddy(Nwk_Network_ComboBox);
    auto* chooser = new QVBoxLayout;
    chooser->setContentsMargins(kPanelMargin, 0, kChooserRightInset, 0);
    chooser->addWidget(select);
    chooser->addLayout(makeRow({Nwk_Network_ComboBox, Nwk_browse_button}, kChooserRightInset));
    addToColumn(chooser);

    auto* settings = new QVBoxLayout;
    Nwk_panel_networksettings = addPanel(QStringLiteral("Nwk_panel_networksettings"), settings);
    Nwk_panel_networksettings->setFrameShape(QFrame::StyledPanel);
    QWidget* panel = Nwk_panel_networksettings;
    QFormLayout* form = makeForm();
    settings->addLayout(form);
    auto addRow = [&](const QString& caption, QWidget* editor, const QString& hint,
                      std::initializer_list<QWidget*> beside = {}) {
        return addFormRow(form, QString(), caption, editor, hint, beside);
    };
    // No maximum length: it would cut a value put into the editor, so its length is validated instead.
    auto edit = [](const QString& name) {
        auto* e = new QLineEdit;
        e->setObjectName(name);
        return e;
    };
    const QString loginHint = QStringLiteral("Optional, if a login is required for the network");
    Nwk_Name_Edit = edit(QStringLiteral("Nwk_Name_Edit"));
    addRow(QStringLiteral("Name:"), Nwk_Name_Edit, QStringLiteral("Name of the network"));
    Nwk_APNName_Edit = edit(QStringLiteral("Nwk_APNName_Edit"));
    addRow(QStringLiteral("APN Name:"), Nwk_APNName_Edit,
           QStringLiteral("Gateway between the ChargePoint and the backoffice"));
    Nwk_APNUser_Edit = edit(QStringLiteral("Nwk_APNUser_Edit"));
    Nwk_APNUser_CheckBox = new QCheckBox(QStringLiteral("Adjustable"), panel);
    Nwk_APNUser_CheckBox->setObjectName(QStringLiteral("Nwk_APNUser_CheckBox"));
    Nwk_APNUser_CheckBox->hide();
    Nwk_APNUser_Edit->setFixedWidth(kLoginEditWidth);
    addRow(QStringLiteral("APN User:"), Nwk_APNUser_Edit, loginHint, {Nwk_APNUser_CheckBox});
    Nwk_APNPass_Edit = edit(QStringLiteral("Nwk_APNPass_Edit"));
    // The password is a secret: masked unless the user asks to see it.
    Nwk_APNPass_Edit->setEchoMode(QLineEdit::Password);
    Nwk_APNPass_Edit->setFixedWidth(kLoginEditWidth);
    Nwk_APNPass_Reveal = new QToolButton(panel);
    Nwk_APNPass_Reveal->setObjectName(QStringLiteral("Nwk_APNPass_Reveal"));
    Nwk_APNPass_Reveal->setText(QStringLiteral("S&how"));
    Nwk_APNPass_Reveal->setCheckable(true);
    Nwk_APNPass_Reveal->setToolTip(QStringLiteral("Show the password"));
    connect(Nwk_APNPass_Reveal, &QToolButton::toggled, this, [this](bool shown) {
        Nwk_APNPass_Edit->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
        Nwk_APNPass_Reveal->setText(shown ? QStringLiteral("&Hide") : QStringLiteral("S&how"));
    });
    Nwk_APNPass_CheckBox = new QCheckBox(QStringLiteral("Adjustable"), panel);
    Nwk_APNPass_CheckBox->setObjectName(QStringLiteral("Nwk_APNPass_CheckBox"));
    Nwk_APNPass_CheckBox->hide();
    addRow(QStringLiteral("APN Password:"), Nwk_APNPass_Edit, loginHint,
           {Nwk_APNPass_Reveal, Nwk_APNPass_CheckBox});
    Nwk_ServerPortModem_Edit = edit(QStringLiteral("Nwk_ServerPortModem_Edit"));
    Nwk_ServerPortModem_Edit->setValidator(new QIntValidator(0, 99999, Nwk_ServerPortModem_Edit));
    Nwk_ServerPortModem_Edit->setFixedWidth(kPortEditWidth);
    addRow(QStringLiteral("Port On Modem:"), Nwk_ServerPortModem_Edit,
           QStringLiteral("Port to acces the network"));
    Nwk_ServerOCPP_ComboBox = new QComboBox;
    Nwk_ServerOCPP_ComboBox->setObjectName(QStringLiteral("Nwk_ServerOCPP_ComboBox"));
    for (const auto& v : network::kOcppVersions)
        Nwk_ServerOCPP_ComboBox->addItem(QString::fromLatin1(v.name));
    Nwk_ServerOCPP_ComboBox->setFixedWidth(kOcppComboWidth);
    addRow(QStringLiteral("OCPP Version:"), Nwk_ServerOCPP_ComboBox,
           QStringLiteral("OCPP version of the ChargeStation"));
    // Hidden rows take no room: the URL row moves up into the place of the port row.
    form->setRowVisible(Nwk_ServerPortModem_Edit, false);
    form->setRowVisible(Nwk_ServerOCPP_ComboBox, false);
    addRow(QStringLiteral("Server URL:"), Nwk_ServerURL_Edit = edit(QStringLiteral("Nwk_ServerURL_Edit")),
           QStringLiteral("URL of the backoffice"));
    auto button = [](QWidget* parent, const QString& name, const QString& text) {
        QPushButton* b = makeButton(parent, name, text);
        b->setMinimumWidth(kButtonWidth);
        return b;
    };
    Nwk_New_Button = button(panel, QStringLiteral("Nwk_New_Button"), QStringLiteral("&New"));
    Nwk_Add_Button = button(panel, QStringLiteral("Nwk_Add_Button"), QStringLiteral("&Add"));
    Nwk_Adjust_Button = button(panel, QStringLiteral("Nwk_Adjust_Button"), QStringLiteral("Ad&just"));
    Nwk_Remove_Button = button(panel, QStringLiteral("Nwk_Remove_Button"), QStringLiteral("Re&move"));
    Nwk_Clear_Button = button(panel, QStringLiteral("Nwk_Clear_Button"), QStringLiteral("C&lear"));
    settings->addLayout(makeRow(
        {nullptr, Nwk_New_Button, Nwk_Add_Button, Nwk_Adjust_Button, Nwk_Remove_Button, Nwk_Clear_Button},
        kRowButtonSpacing));

    Nwk_Program_Button = button(c, QStringLiteral("Nwk_Program_Button"), QStringLiteral("&Program"));
    Nwk_Default_Button = button(c, QStringLiteral("Nwk_Default_Button"), QStringLiteral("D&efault"));
    nwk_Info_Label = makeInfoLabel(c, QStringLiteral("nwk_Info_Label"));
    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(kPanelMargin, 0, 0, 0);
    actions->setSpacing(0);
    actions->addWidget(Nwk_Program_Button);
    actions->addSpacing(kDefaultButtonGap);
    actions->addWidget(Nwk_Default_Button);
    actions->addSpacing(kInfoLabelGap);
    actions->addWidget(nwk_Info_Label);
    actions->addStretch(1);
    addToColumn(actions);
    Nwk_ProgressBar = makeStatusBar(c, QStringLiteral("Nwk_ProgressBar"));
    auto* bar = new QVBoxLayout;
    bar->setContentsMargins(kPanelMargin, 0, kPanelMargin, 0);
    bar->addWidget(Nwk_ProgressBar);
    addToColumn(bar);
    Nwk_Spacer_Panel = new QFrame(c);
    Nwk_Spacer_Panel->setObjectName(QStringLiteral("Nwk_Spacer_Panel"));
    Nwk_Spacer_Panel->setFixedHeight(4);
    addToColumn(Nwk_Spacer_Panel);

    connect(Nwk_Network_ComboBox, &QComboBox::activated, this, [this](int index) { LoadNetworkInfo(index); });
    connect(Nwk_browse_button, &QPushButton::clicked, this, [this] { Browse(); });
    connect(Nwk_New_Button, &QPushButton::clicked, this, [this] { New(); });
    connect(Nwk_Add_Button, &QPushButton::clicked, this, [this] { Add(); });
    connect(Nwk_Adjust_Button, &QPushButton::clicked, this, [this] { Adjust(); });
    connect(Nwk_Remove_Button, &QPushButton::clicked, this, [this] { Remove(); });
    connect(Nwk_Clear_Button, &QPushButton::clicked, this, [this] { Clear(); });
    connect(Nwk_Program_Button, &QPushButton::clicked, this, [this] { Program(); });
    connect(Nwk_Default_Button, &QPushButton::clicked, this, [this] { Nwk_Default_Button_OnClick(); });
    for (QLineEdit* e :
         {Nwk_APNName_Edit, Nwk_APNUser_Edit, Nwk_APNPass_Edit, Nwk_ServerPortModem_Edit, Nwk_ServerURL_Edit})
        connect(e, &QLineEdit::textChanged, this, [this] { onChanged(); });
    connect(Nwk_ServerOCPP_ComboBox, &QComboBox::currentIndexChanged, this, [this] { onChanged(); });
    // Typed characters from 128 on are discarded: the station's APN is plain ASCII.
    connect(Nwk_APNName_Edit, &QLineEdit::textEdited, this, [this](const QString& text) {
        QString kept;
        for (QChar ch : text) {
            if (ch.unicode() < 128)
                kept += ch;
        }
        if (kept != text) {
            const int cursor =
                Nwk_APNName_Edit->cursorPosition() - static_cast<int>(text.size() - kept.size());
            Nwk_APNName_Edit->setText(kept);
            Nwk_APNName_Edit->setCursorPosition(std::max(0, cursor));
        }
    });
    for (QWidget* w :
         {static_cast<QWidget*>(Nwk_Name_Edit), static_cast<QWidget*>(Nwk_APNName_Edit),
          static_cast<QWidget*>(Nwk_ServerPortModem_Edit), static_cast<QWidget*>(Nwk_ServerURL_Edit),
          static_cast<QWidget*>(Nwk_Network_ComboBox), static_cast<QWidget*>(Nwk_ServerOCPP_ComboBox)})
        w->installEventFilter(this);
    if (loadFile)
        loadNetworkFile();
    else
        refresh();
}

// ---------------------------------------------------------------- station side

bool TFormNetwork::ReadNetwork(QStringList& NetworkData, unsigned SwVer) {
    const network::Layout l = network::layoutFor(SwVer);
    const std::pair<qint64, qint64> blocks[] = {
        {l.apnAddress, l.apnLength}, {l.portAddress, l.portLength}, {l.urlAddress, l.urlLength}};
    for (const auto& [address, length] : blocks) {
        const QString record = ctx_.com.ReadEEPROM(kChargePointAddress, SwVer, address, length);
        if (record.isEmpty())
            return false;
        NetworkData << record;
    }
    return true;
}

void TFormNetwork::MemDataFromStation(const QStringList& StationData, unsigned SwVer) {
    const network::NetworkValues v = network::fromStation(StationData, SwVer);
    memData_.WriteString(kSection, kName, QString());
    memData_.WriteString(kSection, kApnName, v.apnName);
    memData_.WriteString(kSection, kUser, v.user);
    memData_.WriteString(kSection, kPass, v.pass);
    memData_.WriteString(kSection, kOcpp, v.ocpp);
    memData_.WriteString(kSection, kPortModem, v.portModem);
    memData_.WriteString(kSection, kUrl, v.url);
    read_ = true;
}

network::NetworkValues TFormNetwork::storedValues() const {
    network::NetworkValues v;
    v.name = memData_.ReadString(kSection, kName, QString());
    v.apnName = memData_.ReadString(kSection, kApnName, QString());
    v.user = memData_.ReadString(kSection, kUser, QString());
    v.pass = memData_.ReadString(kSection, kPass, QString());
    v.portModem = memData_.ReadString(kSection, kPortModem, QString());
    v.ocpp = memData_.ReadString(kSection, kOcpp, network::kDefaultOcpp);
    v.url = memData_.ReadString(kSection, kUrl, QString());
    return v;
}

void TFormNetwork::MemDataToUI() {
    const network::NetworkValues v = storedValues();
    NetworkLine built;
    built.name = v.name;
    built.apnName = v.apnName;
    built.user = v.user;
    built.pass = v.pass;
    built.portModem = v.portModem;
    built.ocpp = v.ocpp;
    built.url = v.url;
    Nwk_APNName_Edit->setText(built.apnName);
    Nwk_APNUser_Edit->setText(built.user);
    Nwk_APNPass_Edit->setText(built.pass);
    Nwk_ServerPortModem_Edit->setText(built.portModem);
    Nwk_ServerURL_Edit->setText(built.url);
    selectOcpp(built.ocpp);

    Nwk_Network_ComboBox->setCurrentIndex(Nwk_Network_ComboBox->count() - 1);
    NetworkLine shown = built;
    // A known network with the same settings (its name aside) is the one the station holds.
    const QString builtLine = network::toLine(built);
    for (int i = 0; i + 1 < fnNetworkData.size(); ++i) {
        if (network::withoutName(fnNetworkData[i]).compare(builtLine, Qt::CaseInsensitive) == 0) {
            Nwk_Network_ComboBox->setCurrentIndex(i);
            shown = network::fromLine(fnNetworkData[i]);
            break;
        }
    }
    Nwk_Name_Edit->setText(shown.name);
    Nwk_APNUser_CheckBox->setChecked(shown.userAdjustable);
    Nwk_APNPass_CheckBox->setChecked(shown.passAdjustable);
}

bool TFormNetwork::MemDataFromUI(unsigned SwVer) {
    // Beyond the given checks, values that do not fit their station field, or carry characters the station or
    // the files cannot store, are refused: nothing is written past a field and nothing is cut.
    const auto problems = network::checkValues(network::valuesOf(shownNetwork()), network::layoutFor(SwVer));
    if (!problems.empty()) {
        markInvalid(problems);
        // A hidden editor shows no colour: its name and the reason go into the message.
        std::vector<network::FieldProblem> hidden;
        std::copy_if(
            problems.begin(), problems.end(), std::back_inserter(hidden),
            [this](const network::FieldProblem& p) { return !editorOf(p.field)->isVisibleTo(this); });
        ctx_.prompter.error(hidden.empty()
                                ? kInvalidText
                                : kInvalidText + QStringLiteral("\r\n\r\n") + network::describe(hidden));
        return false;
    }
    const QString url = Nwk_ServerURL_Edit->text();
    memData_.WriteString(kSection, kName, Nwk_Name_Edit->text());
    memData_.WriteString(kSection, kApnName, Nwk_APNName_Edit->text());
    memData_.WriteString(kSection, kUser, Nwk_APNUser_Edit->text());
    memData_.WriteString(kSection, kPass, Nwk_APNPass_Edit->text());
    memData_.WriteString(kSection, kOcpp, Nwk_ServerOCPP_ComboBox->currentText());
    memData_.WriteString(kSection, kPortModem, Nwk_ServerPortModem_Edit->text());
    memData_.WriteString(kSection, kUrl, url);
    return true;
}

void TFormNetwork::MemDataToStation(QStringList& StationData, unsigned SwVer) {
    StationData = network::toStation(storedValues(), SwVer);
}

bool TFormNetwork::ProgramNetwork(const QStringList& NetworkData, unsigned SwVer) {
    const network::Layout l = network::layoutFor(SwVer);
    const std::pair<qint64, qint64> blocks[] = {
        {l.apnAddress, l.apnLength}, {l.portAddress, l.portLength}, {l.serverAddress, l.serverLength}};
    for (int i = 0; i < 3; ++i) {
        if (!ctx_.com.WriteEEPROM(kChargePointAddress, SwVer, blocks[i].first, blocks[i].second,
                                  NetworkData.value(i)))
            return false;
    }
    return true;
}

bool TFormNetwork::VerifyStation(const QStringList& NetworkData, unsigned SwVer) {
    const network::Layout l = network::layoutFor(SwVer);
    const std::pair<qint64, qint64> blocks[] = {
        {l.apnAddress, l.apnLength}, {l.portAddress, l.portLength}, {l.serverAddress, l.serverLength}};
    for (int i = 0; i < 3; ++i) {
        const QString read =
            ctx_.com.ReadEEPROM(kChargePointAddress, SwVer, blocks[i].first, blocks[i].second);
        if (read.isEmpty() || read != NetworkData.value(i))
            return false;
    }
    ResetColor();
    return true;
}

void TFormNetwork::ProgressbarNetwork(bool readwrite, bool readsettings, unsigned SwVer) {
    const network::Layout l = network::layoutFor(SwVer);
    const qint64 lastAddress = readsettings ? l.urlAddress : l.serverAddress;
    const qint64 lastLength = readsettings ? l.urlLength : l.serverLength;
    ctx_.com.ProgressEEPROMLength(SwVer, l.apnAddress, l.apnLength, readwrite);
    ctx_.com.ProgressEEPROMLength(SwVer, l.portAddress, l.portLength, readwrite);
    ctx_.com.ProgressEEPROMLength(SwVer, lastAddress, lastLength, readwrite);
}

bool TFormNetwork::Program() {
    WidgetObserver observer(Nwk_ProgressBar, nwk_Info_Label);
    return Program(observer) == Outcome::Complete;
}

Outcome TFormNetwork::Program(FlowObserver& observer) {
    ProgramPlan plan;
    plan.progress = [this](bool read, bool settings, unsigned sw) { ProgressbarNetwork(read, settings, sw); };
    plan.fromUI = [this](unsigned sw) { return MemDataFromUI(sw); };
    plan.toStation = [this](QStringList& data, unsigned sw) { MemDataToStation(data, sw); };
    plan.program = [this](QStringList& data, unsigned sw) { return ProgramNetwork(data, sw); };
    plan.verify = [this](QStringList& data, unsigned sw) { return VerifyStation(data, sw); };
    plan.programError = kProgramError;
    plan.verifyError = kVerifyError;
    return runProgram(ctx_, plan, observer);
}

PageRead TFormNetwork::reader() {
    PageRead r;
    r.name = QStringLiteral("Network");
    r.errorText = kReadError;
    r.progress = [this](unsigned sw) { ProgressbarNetwork(true, true, sw); };
    r.read = [this](PageRead& self, unsigned sw) { return ReadNetwork(self.StationData, sw); };
    r.fromStation = [this](PageRead& self, unsigned sw) { MemDataFromStation(self.StationData, sw); };
    r.toUI = [this](unsigned) { MemDataToUI(); };
    return r;
}

void TFormNetwork::Nwk_Default_Button_OnClick() {
    hideInfoLabels();
    const QString tool = QStringLiteral("Tool");
    memData_.WriteString(
        kSection, kName,
        ctx_.settings.value(tool, QStringLiteral("default_network_name"), kDefaultNetworkName));
    memData_.WriteString(kSection, kApnName,
                         ctx_.settings.value(tool, QStringLiteral("default_apn"), kDefaultApn));
    memData_.WriteString(kSection, kUser, QString());
    memData_.WriteString(kSection, kPass, QString());
    memData_.WriteString(kSection, kOcpp, network::kNewNetworkOcpp);
    memData_.WriteString(kSection, kPortModem, network::kNewNetworkPort);
    memData_.WriteString(
        kSection, kUrl,
        QStringLiteral("ws://") +
            ctx_.settings.value(tool, QStringLiteral("default_backoffice_host"), kDefaultHost) +
            QStringLiteral("/ocpp/"));
    read_ = true;
    MemDataToUI();
}

void TFormNetwork::ConFileToNetwork(const IniDocument& ConfigFile, bool old_tool) {
    QString ocpp;
    if (!old_tool) {
        const QString name = ConfigFile.ReadString(kSection, kName, QString());
        Nwk_Name_Edit->setText(name);
        Nwk_APNName_Edit->setText(ConfigFile.ReadString(kSection, kApnName, QString()));
        const int index = Nwk_Network_ComboBox->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0 && index + 1 < Nwk_Network_ComboBox->count())
            Nwk_Network_ComboBox->setCurrentIndex(index);
        Nwk_APNUser_Edit->setText(ConfigFile.ReadString(kSection, kUser, QString()));
        Nwk_APNPass_Edit->setText(ConfigFile.ReadString(kSection, kPass, QString()));
        Nwk_ServerPortModem_Edit->setText(ConfigFile.ReadString(kSection, kPortModem, QString()));
        Nwk_ServerURL_Edit->setText(ConfigFile.ReadString(kSection, kUrl, QString()));
        ocpp = ConfigFile.ReadString(kSection, kOcpp, network::kDefaultOcpp);
    } else {
        const QString apn = QStringLiteral("APN");
        const QString server = QStringLiteral("Server");
        Nwk_APNName_Edit->setText(ConfigFile.ReadString(apn, kName, QString()));
        Nwk_APNUser_Edit->setText(ConfigFile.ReadString(apn, kUser, QString()));
        Nwk_APNPass_Edit->setText(ConfigFile.ReadString(apn, kPass, QString()));
        Nwk_ServerPortModem_Edit->setText(ConfigFile.ReadString(server, kPortModem, QString()));
        Nwk_ServerURL_Edit->setText(ConfigFile.ReadString(server, kUrl, QString()));
        const QString old = ConfigFile.ReadString(server, kOcpp, QString());
        ocpp = old == QLatin1String("1.6s") ? QStringLiteral("1.6 SOAP") : old + QStringLiteral(" SOAP");
    }
    const int index =
        Nwk_ServerOCPP_ComboBox->findText(ocpp, Qt::MatchFixedString);  // without regard to case
    Nwk_ServerOCPP_ComboBox->setCurrentIndex(std::max(0, index));
}

bool TFormNetwork::NetworkToConFile(IniDocument& ConfigFile, QString* hidden) {
    const NetworkLine shown = shownNetwork();
    const auto problems = network::checkValues(network::valuesOf(shown), network::widestLayout());
    if (!problems.empty()) {
        markInvalid(problems);
        std::vector<network::FieldProblem> unseen;
        std::copy_if(
            problems.begin(), problems.end(), std::back_inserter(unseen),
            [this](const network::FieldProblem& p) { return !editorOf(p.field)->isVisibleTo(this); });
        if (hidden)
            *hidden = network::describe(unseen);
        return false;
    }
    // An adjustable user or password is the station's own business: the file leaves it empty.
    ConfigFile.WriteString(kSection, kName, shown.name);
    ConfigFile.WriteString(kSection, kApnName, shown.apnName);
    ConfigFile.WriteString(kSection, kUser, shown.userAdjustable ? QString() : shown.user);
    ConfigFile.WriteString(kSection, kPass, shown.passAdjustable ? QString() : shown.pass);
    ConfigFile.WriteString(kSection, kOcpp, shown.ocpp);
    ConfigFile.WriteString(kSection, kPortModem, shown.portModem);
    ConfigFile.WriteString(kSection, kUrl, shown.url);
    return true;
}

// ---------------------------------------------------------------- network file and chooser

bool TFormNetwork::loadNetworkFile() {
    return loadNetworkFile(
        QDir(ctx_.settings.get_path(kSettingsSection)).filePath(ctx_.settings.get_name(kSettingsSection)));
}

bool TFormNetwork::loadNetworkFile(const QString& path) {
    fnNetworkFile = path;
    network::LoadResult result;
    fileError_.clear();
    const bool loaded = network::loadNetworkFile(fnNetworkFile, &result, &fileError_);
    if (!loaded)
        ctx_.prompter.error(fileError_);
    fileRejected_ = result.rejected;
    fnNetworkData = result.lines;
    refresh();
    return loaded;
}

QStringList TFormNetwork::networks() const {
    QStringList lines = fnNetworkData;
    lines.removeAll(network::kSentinelLine);
    return lines;
}

void TFormNetwork::StopAction() {
    TFormPage::StopAction();
    Nwk_Remove_Button->setEnabled(!networks().isEmpty());
}

void TFormNetwork::refresh() {
    fnNetworkData.removeAll(network::kSentinelLine);
    network::sortLines(fnNetworkData);
    Nwk_Network_ComboBox->clear();
    for (const QString& line : fnNetworkData)
        Nwk_Network_ComboBox->addItem(network::fromLine(line).name);
    Nwk_Remove_Button->setEnabled(!fnNetworkData.isEmpty());
    fnNetworkData << network::kSentinelLine;
    Nwk_Network_ComboBox->addItem(kAddANetwork);
    Nwk_Network_ComboBox->setCurrentIndex(-1);
}

bool TFormNetwork::commit(const network::ListChange& change, const QString& select) {
    network::UpdateResult result;
    fileError_.clear();
    const bool saved = network::updateNetworkFile(fnNetworkFile, change, &result, &fileError_);
    if (!result.keptAs.isEmpty())
        ctx_.prompter.warning(network::keptText(fnNetworkFile, result.keptAs));
    if (!saved && result.refusal.isEmpty()) {
        ctx_.prompter.error(fileError_);
        return false;
    }
    // What the file holds now, with what others saved meanwhile.
    fnNetworkData = result.lines;
    refresh();
    if (!saved) {
        ctx_.prompter.error(result.refusal);
        return false;
    }
    fileRejected_ = false;
    if (!select.isNull())
        Nwk_Network_ComboBox->setCurrentIndex(
            Nwk_Network_ComboBox->findText(select, Qt::MatchExactly | Qt::MatchCaseSensitive));
    return true;
}

bool TFormNetwork::selectNetwork(const QString& name) {
    const int index = Nwk_Network_ComboBox->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0 || index + 1 >= Nwk_Network_ComboBox->count())
        return false;
    Nwk_Network_ComboBox->setCurrentIndex(index);
    showNetworkAt(index);
    return true;
}

TFormNetwork::Choice TFormNetwork::chooseNetwork(const QString& name) {
    const int index = Nwk_Network_ComboBox->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0 || index + 1 >= Nwk_Network_ComboBox->count())
        return Choice::Missing;
    Nwk_Network_ComboBox->setCurrentIndex(index);
    return LoadNetworkInfo(index) ? Choice::Usable : Choice::Refused;
}

bool TFormNetwork::LoadNetworkInfo(int index) {
    if (index < 0 || index >= fnNetworkData.size())
        return false;
    showNetworkAt(index);
    if (index + 1 == fnNetworkData.size())
        return true;
    // A file made by hand or by another tool may hold what no editor or station field takes; shown whole and
    // refused here, never cut to fit.
    const NetworkLine line = network::fromLine(fnNetworkData[index]);
    const auto problems = network::checkValues(network::valuesOf(line), network::widestLayout());
    if (problems.empty())
        return true;
    markInvalid(problems);
    ctx_.prompter.error(kUnusableText.arg(line.name, network::describe(problems)));
    return false;
}

void TFormNetwork::showNetworkAt(int index) {
    if (index < 0 || index >= fnNetworkData.size())
        return;
    NetworkLine line = network::fromLine(fnNetworkData[index]);
    if (index + 1 == fnNetworkData.size()) {
        // "add a network": the hidden port and OCPP editors start where the Default button puts them, or no
        // new network could ever be programmed.
        line.portModem = network::kNewNetworkPort;
        line.ocpp = network::kNewNetworkOcpp;
    }
    showLine(line);
}

QWidget* TFormNetwork::editorOf(network::Field field) const {
    switch (field) {
        case network::Field::Name:
            return Nwk_Name_Edit;
        case network::Field::ApnName:
            return Nwk_APNName_Edit;
        case network::Field::User:
            return Nwk_APNUser_Edit;
        case network::Field::Pass:
            return Nwk_APNPass_Edit;
        case network::Field::PortModem:
            return Nwk_ServerPortModem_Edit;
        case network::Field::Ocpp:
            return Nwk_ServerOCPP_ComboBox;
        case network::Field::Url:
            break;
    }
    return Nwk_ServerURL_Edit;
}

void TFormNetwork::markInvalid(const std::vector<network::FieldProblem>& problems) {
    for (const auto& p : problems)
        setEditColor(editorOf(p.field), kInvalidColor);
}

bool TFormNetwork::checkForFile() {
    const auto problems = network::checkValues(network::valuesOf(shownNetwork()), network::widestLayout());
    if (problems.empty())
        return true;
    markInvalid(problems);
    ctx_.prompter.error(kNotSavedText.arg(network::describe(problems)));
    return false;
}

void TFormNetwork::showLine(const NetworkLine& line) {
    Nwk_Name_Edit->setText(line.name);
    Nwk_APNName_Edit->setText(line.apnName);
    Nwk_APNUser_Edit->setText(line.user);
    Nwk_APNUser_CheckBox->setChecked(line.userAdjustable);
    Nwk_APNPass_Edit->setText(line.pass);
    Nwk_APNPass_CheckBox->setChecked(line.passAdjustable);
    Nwk_ServerPortModem_Edit->setText(line.portModem);
    Nwk_ServerOCPP_ComboBox->setCurrentIndex(0);
    selectOcpp(line.ocpp);
    Nwk_ServerURL_Edit->setText(line.url);
}

void TFormNetwork::selectOcpp(const QString& name) {
    const int index = Nwk_ServerOCPP_ComboBox->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        Nwk_ServerOCPP_ComboBox->setCurrentIndex(index);
}

QString TFormNetwork::lineFromEditors() const {
    return network::toLine(shownNetwork());
}

NetworkLine TFormNetwork::shownNetwork() const {
    NetworkLine line;
    line.name = Nwk_Name_Edit->text();
    line.apnName = Nwk_APNName_Edit->text();
    line.user = Nwk_APNUser_Edit->text();
    line.userAdjustable = Nwk_APNUser_CheckBox->isChecked();
    line.pass = Nwk_APNPass_Edit->text();
    line.passAdjustable = Nwk_APNPass_CheckBox->isChecked();
    line.portModem = Nwk_ServerPortModem_Edit->text();
    line.ocpp = Nwk_ServerOCPP_ComboBox->currentText();
    line.url = Nwk_ServerURL_Edit->text();
    return line;
}

void TFormNetwork::hideInfoLabels() {
    ctx_.main.hideInfoLabel();
    nwk_Info_Label->hide();
}

void TFormNetwork::New() {
    Nwk_Network_ComboBox->setCurrentIndex(Nwk_Network_ComboBox->count() - 1);
}

bool TFormNetwork::Add() {
    hideInfoLabels();
    if (!checkForFile())
        return false;
    // The questions are about the networks shown; the answers are then applied to what the file holds.
    const QString name = Nwk_Name_Edit->text();
    QStringList shown = networks();
    bool overwrite = false;
    const int existing = Nwk_Network_ComboBox->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (existing >= 0 && existing + 1 < Nwk_Network_ComboBox->count()) {
        if (!ctx_.prompter.confirm(
                QStringLiteral("A network with the name: \"%1\" already exists.\r\nOverwrite the "
                               "existing network?")
                    .arg(name)))
            return false;
        overwrite = true;
        shown.removeAt(existing);
    }
    const QString line = lineFromEditors();
    const QString settings = network::withoutName(line);
    QString renamed;
    for (const QString& other : shown) {
        if (network::withoutName(other).compare(settings, Qt::CaseInsensitive) == 0) {
            const QString oldName = network::nameOf(other);
            if (ctx_.prompter.confirm(
                    QStringLiteral("\"%1\" has the same network configuration.\r\nRename \"%1\" to "
                                   "\"%2\"?")
                        .arg(oldName, name)))
                renamed = other;
            break;
        }
    }
    return commit(
        [&](QStringList& lines, QString* refusal) {
            const auto named = [&name](const QString& l) { return network::nameOf(l) == name; };
            if (!overwrite && std::any_of(lines.cbegin(), lines.cend(), named)) {
                *refusal = kNameTakenText.arg(name);
                return false;
            }
            lines.removeIf(named);
            if (!renamed.isEmpty())
                lines.removeOne(renamed);
            lines << line;
            return true;
        },
        name);
}

bool TFormNetwork::Adjust() {
    const int selected = Nwk_Network_ComboBox->currentIndex();
    if (selected < 0)
        return false;
    if (selected + 1 == Nwk_Network_ComboBox->count())
        return Add();
    hideInfoLabels();
    if (!checkForFile())
        return false;
    const QString old = fnNetworkData.value(selected);
    const QString line = lineFromEditors();
    return commit(
        [&](QStringList& lines, QString*) {
            lines.removeOne(old);
            lines << line;
            return true;
        },
        Nwk_Name_Edit->text());
}

bool TFormNetwork::Remove() {
    const int selected = Nwk_Network_ComboBox->currentIndex();
    hideInfoLabels();
    if (selected < 0 || selected + 1 >= Nwk_Network_ComboBox->count())
        return false;
    const QString old = fnNetworkData.value(selected);
    return commit(
        [&](QStringList& lines, QString*) {
            lines.removeOne(old);
            return true;
        },
        QString());
}

void TFormNetwork::Clear() {
    hideInfoLabels();
    Nwk_Network_ComboBox->setCurrentIndex(-1);
    for (QLineEdit* e :
         {Nwk_Name_Edit, Nwk_APNName_Edit, Nwk_APNUser_Edit, Nwk_APNPass_Edit, Nwk_ServerURL_Edit})
        e->clear();
    Nwk_APNUser_CheckBox->setChecked(false);
    Nwk_APNPass_CheckBox->setChecked(false);
    // The port and OCPP editors are hidden, so nobody could fill them again: they take the new network's
    // values.
    Nwk_ServerPortModem_Edit->setText(network::kNewNetworkPort);
    selectOcpp(network::kNewNetworkOcpp);
}

void TFormNetwork::Browse() {
    FileChooser::Request request;
    request.title = QStringLiteral("Load network file");
    request.initialDir = ctx_.settings.get_path(kSettingsSection);
    request.filter = QStringLiteral("Kelvra Network file (*.dat)|*.dat");
    request.defaultExtension = QStringLiteral("dat");
    const auto chosen = ctx_.files.openFile(request);
    if (!chosen)
        return;
    QString path = *chosen;
    if (QFileInfo(path).suffix().compare(QLatin1String("dat"), Qt::CaseInsensitive) != 0)
        path += QStringLiteral(".dat");
    QString error;
    if (!ctx_.settings.set_path(kSettingsSection, path, &error) ||
        !ctx_.settings.set_name(kSettingsSection, path, &error))
        ctx_.prompter.error(error);  // the chosen file is used all the same; the next start uses the old one
    loadNetworkFile(path);
}

// ---------------------------------------------------------------- editing rules

void TFormNetwork::onChanged() {
    const struct {
        QWidget* editor;
        QString text;
        QString key;
    } tracked[] = {
        {Nwk_APNName_Edit, Nwk_APNName_Edit->text(), kApnName},
        {Nwk_APNUser_Edit, Nwk_APNUser_Edit->text(), kUser},
        {Nwk_APNPass_Edit, Nwk_APNPass_Edit->text(), kPass},
        {Nwk_ServerPortModem_Edit, Nwk_ServerPortModem_Edit->text(), kPortModem},
        {Nwk_ServerURL_Edit, Nwk_ServerURL_Edit->text(), kUrl},
    };
    for (const auto& t : tracked)
        trackChange(t.editor, t.text, memData_.ReadString(kSection, t.key, QString()));
    if (Nwk_ServerOCPP_ComboBox->currentIndex() >= 0) {
        trackChange(Nwk_ServerOCPP_ComboBox, Nwk_ServerOCPP_ComboBox->currentText(),
                    memData_.ReadString(kSection, kOcpp, network::kDefaultOcpp));
    }
}

bool TFormNetwork::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Nwk_Network_ComboBox || watched == Nwk_ServerOCPP_ComboBox) {
        // While a combo box has the focus the mouse wheel is its own.
        if (event->type() == QEvent::FocusIn)
            disableScroll_ = true;
        else if (event->type() == QEvent::FocusOut)
            disableScroll_ = false;
    } else if (event->type() == QEvent::FocusOut) {
        auto* edit = static_cast<QLineEdit*>(watched);
        if (editColor(edit) != kChangedColor)
            setEditColor(edit, QColor());
        const network::Field field = edit == Nwk_Name_Edit        ? network::Field::Name
                                     : edit == Nwk_APNName_Edit   ? network::Field::ApnName
                                     : edit == Nwk_ServerURL_Edit ? network::Field::Url
                                                                  : network::Field::PortModem;
        if (hasCharAbove(edit->text(), 127) || !network::checkText(field, edit->text()).isEmpty())
            setEditColor(edit, kInvalidColor);
    }
    return TFormPage::eventFilter(watched, event);
}

}  // namespace sd
