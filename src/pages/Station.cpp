#include "pages/Station.h"

#include "link/Communicatie.h"
#include "link/Conversie.h"
#include "link/Runtime.h"
#include "platform/Prompter.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace sd {

namespace {

const QString kSection = QStringLiteral("Station");
const QString kSerial = QStringLiteral("Serial");
const QString kModel = QStringLiteral("Model");
const QString kIdentity = QStringLiteral("Identity");
const QString kBuildNr = QStringLiteral("BuildNr");

struct Block {
    qint64 address;
    qint64 length;
};
constexpr Block kSerialBlock{0, 32};
constexpr Block kModelBlock{64, 32};
Block identityBlock(unsigned sw) {
    return sw >= 256 ? Block{128, 64} : Block{2336, 32};
}

constexpr int kRestartPauseMs = 100;
const QString kRestartQuestion =
    QStringLiteral("The station will restart.\r\n") + QStringLiteral("\r\n\r\nAre you sure?");

// Text before the first NUL; a block without a NUL holds no valid text.
QString textBeforeNul(const QString& record) {
    const QString text = HexToText(record, false);
    const qsizetype nul = text.indexOf(QChar(0));
    return nul < 0 ? QString() : text.left(nul);
}

QLabel* addLabel(QWidget* parent, const QString& name, const QString& text, const QString& hint,
                 bool bold = false) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setToolTip(hint);
    if (bold) {
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
    }
    return label;
}

QPushButton* addButton(QWidget* parent, const QString& name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setGeometry(10, 10, 110, 28);
    return button;
}

QFrame* addPanel(QWidget* parent, const QString& name) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    return panel;
}

}  // namespace

TFormStation::TFormStation(PageContext& ctx, QWidget* parent)
    : TFormPage(ctx, QStringLiteral("Station"), QStringLiteral("Stn"), parent) {
    setMinimumSize(736, 218);
    QWidget* c = content();
    const QString serialHint = QStringLiteral("Serial number of the ChargePoint");
    const QString versionHint = QStringLiteral("Version of the ChargePoint");
    const QString identityHint = QStringLiteral("Identification of the ChargeStation");
    const QString modelHint = QStringLiteral("Model of the ChargeStation");
    addLabel(c, QStringLiteral("Stn_Serial_Label"), QStringLiteral("Serial Number:"), serialHint)
        ->setGeometry(20, 16, 130, 22);
    Stn_SerialValue_Label = addLabel(c, QStringLiteral("Stn_SerialValue_Label"), QString(), serialHint, true);
    Stn_SerialValue_Label->setGeometry(160, 16, 300, 22);
    addLabel(c, QStringLiteral("Stn_Version_Label"), QStringLiteral("Version Number:"), versionHint)
        ->setGeometry(20, 44, 130, 22);
    Stn_VersionValue_Label =
        addLabel(c, QStringLiteral("Stn_VersionValue_Label"), QString(), versionHint, true);
    Stn_VersionValue_Label->setGeometry(160, 44, 300, 22);
    addLabel(c, QStringLiteral("Stn_Identity_Label"), QStringLiteral("Identity:"), identityHint)
        ->setGeometry(20, 72, 130, 22);
    Stn_Identity_Edit = new QLineEdit(c);
    Stn_Identity_Edit->setObjectName(QStringLiteral("Stn_Identity_Edit"));
    Stn_Identity_Edit->setMaxLength(64);
    Stn_Identity_Edit->setToolTip(identityHint);
    Stn_Identity_Edit->setGeometry(160, 72, 420, 22);
    addLabel(c, QStringLiteral("Stn_Model_Label"), QStringLiteral("Model:"), modelHint)
        ->setGeometry(20, 100, 130, 22);
    Stn_Model_Edit = new QLineEdit(c);
    Stn_Model_Edit->setObjectName(QStringLiteral("Stn_Model_Edit"));
    Stn_Model_Edit->setMaxLength(20);
    Stn_Model_Edit->setToolTip(modelHint);
    Stn_Model_Edit->setGeometry(160, 100, 200, 22);
    for (QLineEdit* edit : {Stn_Identity_Edit, Stn_Model_Edit}) {
        QFont f = edit->font();
        f.setBold(true);
        edit->setFont(f);
        edit->setEnabled(false);
        // Shown, not edited here: keep the text readable.
        QPalette p = edit->palette();
        p.setColor(QPalette::Disabled, QPalette::Text, p.color(QPalette::Active, QPalette::Text));
        edit->setPalette(p);
    }
    connect(Stn_Identity_Edit, &QLineEdit::textChanged, this,
            [this] { onEditChanged(Stn_Identity_Edit, kIdentity); });
    connect(Stn_Model_Edit, &QLineEdit::textChanged, this, [this] { onEditChanged(Stn_Model_Edit, kModel); });

    Stn_ChargePoint_Panel = addPanel(c, QStringLiteral("Stn_ChargePoint_Panel"));
    Stn_restart_button =
        addButton(Stn_ChargePoint_Panel, QStringLiteral("Stn_restart_button"), QStringLiteral("Restart"));
    Stn_ProgressBar = makeProgressBar(Stn_ChargePoint_Panel, QStringLiteral("Stn_ProgressBar"));
    connect(Stn_restart_button, &QPushButton::clicked, this, [this] { onRestart(); });

    Stn_Firmware_Panel = addPanel(c, QStringLiteral("Stn_Firmware_Panel"));
    Stn_Firmware_Button = addButton(Stn_Firmware_Panel, QStringLiteral("Stn_Firmware_Button"),
                                    QStringLiteral("Upload Firmware"));
    Stn_Fw_label = new QLabel(Stn_Firmware_Panel);
    Stn_Fw_label->setObjectName(QStringLiteral("Stn_Fw_label"));
    Stn_Fw_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Stn_Fw_label->hide();
    Stn_Fw_ProgressBar = makeProgressBar(Stn_Firmware_Panel, QStringLiteral("Stn_Fw_ProgressBar"));

    Stn_Diagnostics_Panel = addPanel(c, QStringLiteral("Stn_Diagnostics_Panel"));
    Stn_Diagnostics_Button = addButton(Stn_Diagnostics_Panel, QStringLiteral("Stn_Diagnostics_Button"),
                                       QStringLiteral("Get Diagnostic"));
    Stn_cancelDiagnostics_Button = addButton(
        Stn_Diagnostics_Panel, QStringLiteral("Stn_cancelDiagnostics_Button"), QStringLiteral("Cancel"));
    Stn_cancelDiagnostics_Button->hide();
    connect(Stn_cancelDiagnostics_Button, &QPushButton::clicked, this, [] { CancelRequested = true; });
    Stn_Diag_Label = new QLabel(QStringLiteral("no diagnostics saved..."), Stn_Diagnostics_Panel);
    Stn_Diag_Label->setObjectName(QStringLiteral("Stn_Diag_Label"));
    Stn_Diag_Label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Stn_Diag_ProgressBar = makeProgressBar(Stn_Diagnostics_Panel, QStringLiteral("Stn_Diag_ProgressBar"));

    Stn_Panel = addPanel(c, QStringLiteral("Stn_Panel"));
    for (int i = 0; i < 3; ++i) {
        auto* line = new QFrame(c);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        separators_ << line;
    }
    layoutPanels();
}

bool TFormStation::hasBuildNumber(unsigned swVersion) {
    return (swVersion >= 312 && swVersion <= 1023) || swVersion >= 1058;
}

QList<QProgressBar*> TFormStation::progressBars() const {
    return {Stn_ProgressBar, Stn_Fw_ProgressBar, Stn_Diag_ProgressBar};
}

void TFormStation::MemDataFromStation(const QStringList& StationData) {
    memData_.WriteString(kSection, kSerial, textBeforeNul(StationData.value(0)));
    memData_.WriteString(kSection, kModel, textBeforeNul(StationData.value(1)));
    // An identity that starts with a NUL is kept whole.
    const QString identity = HexToText(StationData.value(2), false);
    const qsizetype nul = identity.indexOf(QChar(0));
    memData_.WriteString(kSection, kIdentity, nul > 0 ? identity.left(nul) : identity);
    memData_.WriteString(kSection, kBuildNr, StationData.value(3));
    read_ = true;
}

void TFormStation::MemDataToUI(unsigned swVersion) {
    QString version = FormatHex(3, 8, swVersion);
    if (hasBuildNumber(swVersion))
        version += QLatin1Char('.') + memData_.ReadString(kSection, kBuildNr, QString());
    Stn_VersionValue_Label->setText(version);
    Stn_SerialValue_Label->setText(memData_.ReadString(kSection, kSerial, QString()));
    Stn_Identity_Edit->setText(
        memData_.ReadString(kSection, kIdentity, QStringLiteral("KVR-P") + FormatHex(6, 8, swVersion)));
    Stn_Model_Edit->setText(memData_.ReadString(kSection, kModel, QStringLiteral("QRT")));
}

bool TFormStation::ReadStation(QStringList& StationData, unsigned SwVer) {
    for (const Block& b : {kSerialBlock, kModelBlock, identityBlock(SwVer)}) {
        const QString record = ctx_.com.ReadEEPROM(kChargePointAddress, SwVer, b.address, b.length);
        if (record.isEmpty())
            return false;
        StationData << record;
    }
    if (!hasBuildNumber(SwVer)) {
        StationData << QString();
        return true;
    }
    const QString build = ctx_.com.GetFirmwareVersionBuildnr(static_cast<int>(SwVer));
    if (build.isEmpty())
        return false;
    StationData << build;
    return true;
}

void TFormStation::ProgressbarStation(bool read, bool readSettings, unsigned SwVer) {
    if (readSettings)
        ctx_.com.ProgressEEPROMLength(SwVer, kSerialBlock.address, kSerialBlock.length, read);
    ctx_.com.ProgressEEPROMLength(SwVer, kModelBlock.address, kModelBlock.length, read);
    const Block identity = identityBlock(SwVer);
    ctx_.com.ProgressEEPROMLength(SwVer, identity.address, identity.length, read);
}

PageRead TFormStation::reader() {
    PageRead r;
    r.name = QStringLiteral("Station");
    r.errorText = QStringLiteral(
        "Could not read the station information from the ChargePoint.\r\n\r\nCheck the connection.");
    r.progress = [this](unsigned sw) { ProgressbarStation(true, true, sw); };
    r.read = [this](PageRead& self, unsigned sw) { return ReadStation(self.StationData, sw); };
    r.fromStation = [this](PageRead& self, unsigned) { MemDataFromStation(self.StationData); };
    r.toUI = [this](unsigned sw) { MemDataToUI(sw); };
    return r;
}

void TFormStation::onEditChanged(QLineEdit* edit, const QString& key) {
    trackChange(edit, edit->text(), memData_.ReadString(kSection, key, QString()));
}

void TFormStation::onRestart() {
    BusyScope busy(ctx_);
    Stn_ProgressBar->setRange(0, 5);
    Stn_ProgressBar->setValue(1);
    if (!ctx_.prompter.confirm(kRestartQuestion)) {
        Stn_ProgressBar->setValue(0);
        return;
    }
    auto step = [this] { Stn_ProgressBar->setValue(Stn_ProgressBar->value() + 1); };
    auto waitReply = [this] { ctx_.runtime.waitWhile([this] { return ctx_.com.WaitForReply(); }); };
    step();
    ctx_.runtime.sleep(kRestartPauseMs);
    ctx_.com.ResetConnectors(csstHard);
    waitReply();
    step();
    ctx_.runtime.sleep(kRestartPauseMs);
    ctx_.com.ResetConnectors(csstHard);
    waitReply();
    step();
    ctx_.runtime.sleep(kRestartPauseMs);
    ctx_.com.ResetAll(csstHard);
    step();
}

void TFormStation::resizeEvent(QResizeEvent* event) {
    TFormPage::resizeEvent(event);
    layoutPanels();
}

void TFormStation::layoutPanels() {
    constexpr int kTop = 136;
    constexpr int kPanelHeight = 74;
    constexpr int kSeparator = 2;
    const QScrollBar* vbar = scrollBox()->verticalScrollBar();
    const int width = std::max(scrollBox()->viewport()->width(), minimumWidth()) - 20 -
                      (vbar->isVisible() ? vbar->width() : 0);
    int y = kTop;
    const QList<QFrame*> panels{Stn_ChargePoint_Panel, Stn_Firmware_Panel, Stn_Diagnostics_Panel};
    for (int i = 0; i < panels.size(); ++i) {
        separators_[i]->setGeometry(10, y, width, kSeparator);
        y += kSeparator + 4;
        panels[i]->setGeometry(10, y, width, kPanelHeight - 6);
        y += kPanelHeight;
    }
    for (QProgressBar* bar : {Stn_ProgressBar, Stn_Fw_ProgressBar, Stn_Diag_ProgressBar})
        bar->setGeometry(10, 44, width - 20, 16);
    Stn_cancelDiagnostics_Button->move(130, 10);
    Stn_Fw_label->setGeometry(width - 20 - 300, 10, 300, 28);
    Stn_Diag_Label->setGeometry(width - 20 - 300, 10, 300, 28);
    // The scroll range ends below the diagnostics panel.
    Stn_Panel->setGeometry(10, Stn_Diagnostics_Panel->y() + kPanelHeight, width, 4);
    content()->resize(width + 20, Stn_Panel->geometry().bottom() + 1);
}

}  // namespace sd
