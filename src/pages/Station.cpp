#include "pages/Station.h"

#include "app/UpdateDialog.h"
#include "link/Communicatie.h"
#include "link/Conversie.h"
#include "link/Runtime.h"
#include "platform/AnsiText.h"
#include "platform/FileChooser.h"
#include "platform/Prompter.h"
#include "platform/ToolSettings.h"
#include "station/FirmwareFile.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QUrl>
#include <QVBoxLayout>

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

// Version query, file chosen and read; the dialog takes the bar over from there.
constexpr int kFirmwareBarMaximum = 8;
const QString kFirmwareExtension = QStringLiteral("kvr");
const QString kFirmwareFilter = QStringLiteral("Kelvra Firmware (*.kvr)|*.kvr");
const QString kControllerFirmwareFilter = QStringLiteral(
    "Kelvra G2 ChargePoint (*.kvr)|chargepoint_v????.kvr|Kelvra G2 ChargeBox (*.kvr)|chargebox_v????.kvr|"
    "Kelvra G3 ChargeBox (*.kvr)|chargeboxG3_v????.kvr");

const QString kRestartQuestion =
    QStringLiteral("The station will restart.\r\n") + QStringLiteral("\r\n\r\nAre you sure?");

// Version query, flash read, decode and save.
constexpr int kDiagnosticsSteps = 3;
// TColor 3254839, the hovered link.
const QColor kLinkHoverColor(0x31, 0xAA, 0x37);
const QString kDiagnosticsFilter = QStringLiteral("Diagnostics (*.xls)|*.xls");
const QString kDiagnosticsExtension = QStringLiteral("xls");

// A name typed without an extension gets the default one, as the save dialog adds it.
QString withDefaultExtension(const QString& path) {
    return QFileInfo(path).suffix().isEmpty() ? path + QLatin1Char('.') + kDiagnosticsExtension : path;
}

// Text before the first NUL; a block without a NUL holds no valid text.
QString textBeforeNul(const QString& record) {
    const QString text = HexToText(record, false);
    const qsizetype nul = text.indexOf(QChar(0));
    return nul < 0 ? QString() : text.left(nul);
}

QLabel* valueLabel(const QString& name) {
    auto* label = new QLabel;
    label->setObjectName(name);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Wide enough for `characters` average characters of its font: the longest value the station holds.
QLineEdit* valueEdit(const QString& name, int characters) {
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    QFont f = edit->font();
    f.setBold(true);
    edit->setFont(f);
    const QFontMetrics metrics(f);
    edit->setFixedWidth(metrics.averageCharWidth() * characters + 12);
    setReadOnlyLook(edit);
    return edit;
}

// A panel's right-hand status text ends this far from the panel's edge.
constexpr int kPanelLabelInset = 20;

QLabel* panelLabel(const QString& name, const QString& text = QString()) {
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// A panel: its buttons and status text in a row, its progress bar below.
QVBoxLayout* panelLayout(QBoxLayout* buttons, QProgressBar* bar) {
    auto* layout = new QVBoxLayout;
    buttons->setContentsMargins(0, 0, kPanelLabelInset - kPanelMargin, 0);
    layout->addLayout(buttons);
    layout->addWidget(bar);
    return layout;
}

}  // namespace

TFormStation::TFormStation(StationContext& ctx, QWidget* parent)
    : TFormPage(ctx, QStringLiteral("Station"), QStringLiteral("Stn"), parent) {
    setMinimumSize(736, 218);
    QWidget* c = content();
    const QString serialHint = QStringLiteral("Serial number of the ChargePoint");
    const QString versionHint = QStringLiteral("Version of the ChargePoint");
    const QString identityHint = QStringLiteral("Identification of the ChargeStation");
    const QString modelHint = QStringLiteral("Model of the ChargeStation");
    Stn_SerialValue_Label = valueLabel(QStringLiteral("Stn_SerialValue_Label"));
    Stn_VersionValue_Label = valueLabel(QStringLiteral("Stn_VersionValue_Label"));
    // Shown, not edited here; no length limit either: a longer value from a file must not be cut unseen.
    Stn_Identity_Edit = valueEdit(QStringLiteral("Stn_Identity_Edit"), 64);
    Stn_Model_Edit = valueEdit(QStringLiteral("Stn_Model_Edit"), 32);
    QFormLayout* identity = makeForm();
    identity->setContentsMargins(kPanelMargin, 0, 0, 0);
    addFormRow(identity, QStringLiteral("Stn_Serial_Label"), QStringLiteral("Serial Number:"),
               Stn_SerialValue_Label, serialHint);
    addFormRow(identity, QStringLiteral("Stn_Version_Label"), QStringLiteral("Version Number:"),
               Stn_VersionValue_Label, versionHint);
    addFormRow(identity, QStringLiteral("Stn_Identity_Label"), QStringLiteral("Identity:"), Stn_Identity_Edit,
               identityHint);
    addFormRow(identity, QStringLiteral("Stn_Model_Label"), QStringLiteral("Model:"), Stn_Model_Edit,
               modelHint);
    addToColumn(identity);
    connect(Stn_Identity_Edit, &QLineEdit::textChanged, this,
            [this] { onEditChanged(Stn_Identity_Edit, kIdentity); });
    connect(Stn_Model_Edit, &QLineEdit::textChanged, this, [this] { onEditChanged(Stn_Model_Edit, kModel); });

    Stn_restart_button = makeButton(c, QStringLiteral("Stn_restart_button"), QStringLiteral("Res&tart"));
    Stn_ProgressBar = makeStatusBar(c, QStringLiteral("Stn_ProgressBar"));
    addToColumn(makeSeparator(c));
    Stn_ChargePoint_Panel = addPanel(QStringLiteral("Stn_ChargePoint_Panel"),
                                     panelLayout(makeRow({Stn_restart_button, nullptr}), Stn_ProgressBar));
    connect(Stn_restart_button, &QPushButton::clicked, this, [this] { onRestart(); });

    Stn_Firmware_Button =
        makeButton(c, QStringLiteral("Stn_Firmware_Button"), QStringLiteral("&Upload Firmware"));
    Stn_Fw_label = panelLabel(QStringLiteral("Stn_Fw_label"));
    Stn_Fw_label->hide();
    Stn_Fw_ProgressBar = makeStatusBar(c, QStringLiteral("Stn_Fw_ProgressBar"));
    addToColumn(makeSeparator(c));
    Stn_Firmware_Panel =
        addPanel(QStringLiteral("Stn_Firmware_Panel"),
                 panelLayout(makeRow({Stn_Firmware_Button, nullptr, Stn_Fw_label}), Stn_Fw_ProgressBar));
    connect(Stn_Firmware_Button, &QPushButton::clicked, this, [this] { onUploadFirmware(); });

    Stn_Diagnostics_Button =
        makeButton(c, QStringLiteral("Stn_Diagnostics_Button"), QStringLiteral("&Get Diagnostic"));
    Stn_cancelDiagnostics_Button =
        makeButton(c, QStringLiteral("Stn_cancelDiagnostics_Button"), QStringLiteral("Cance&l"));
    Stn_cancelDiagnostics_Button->hide();
    // Any saved log, not only the last export; beside the export so a user finds it where the files come
    // from.
    Stn_OpenDiagnostics_Button = makeButton(c, QStringLiteral("Stn_OpenDiagnostics_Button"),
                                            QStringLiteral("Open Diagnost&ics\u2026"));
    Stn_OpenDiagnostics_Button->setToolTip(
        QStringLiteral("Show a saved diagnostics file with its signal plot"));
    connect(Stn_cancelDiagnostics_Button, &QPushButton::clicked, this,
            [this] { ctx_.com.CancelRequested = true; });
    connect(Stn_Diagnostics_Button, &QPushButton::clicked, this, [this] { onGetDiagnostic(); });
    connect(Stn_OpenDiagnostics_Button, &QPushButton::clicked, this, [this] { onOpenDiagnostics(); });
    Stn_Diag_Label = panelLabel(QStringLiteral("Stn_Diag_Label"), kNoDiagnosticsSaved);
    // A long path must not widen the page; the whole path stays in the text and the tooltip.
    Stn_Diag_Label->setMinimumWidth(Stn_Diag_Label->fontMetrics().horizontalAdvance(kNoDiagnosticsSaved));
    Stn_Diag_Label->installEventFilter(this);
    Stn_Diag_ProgressBar = makeStatusBar(c, QStringLiteral("Stn_Diag_ProgressBar"));
    addToColumn(makeSeparator(c));
    Stn_Diagnostics_Panel =
        addPanel(QStringLiteral("Stn_Diagnostics_Panel"),
                 panelLayout(makeRow({Stn_Diagnostics_Button, Stn_OpenDiagnostics_Button,
                                      Stn_cancelDiagnostics_Button, nullptr, Stn_Diag_Label}),
                             Stn_Diag_ProgressBar));
    for (QPushButton* b : {Stn_restart_button, Stn_Firmware_Button, Stn_Diagnostics_Button,
                           Stn_cancelDiagnostics_Button, Stn_OpenDiagnostics_Button})
        b->setMinimumWidth(110);
    openFile_ = [](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };

    // The scroll range ends just below the diagnostics panel.
    Stn_Panel = new QFrame(c);
    Stn_Panel->setObjectName(QStringLiteral("Stn_Panel"));
    Stn_Panel->setFixedHeight(4);
    addToColumn(Stn_Panel);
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

// ---------------------------------------------------------------- diagnostics

std::optional<QList<diagnostics::Row>> readDiagnostics(TComChargeStation& com, Prompter& prompter,
                                                       unsigned swVersion) {
    const diagnostics::LogArea area = diagnostics::logAreaFor(swVersion);
    com.ProgressFlashLength(swVersion, area.address, diagnostics::kLogBytes, true);
    const QString hex = com.ReadFlash(kChargePointAddress, swVersion, area.address, diagnostics::kLogBytes);
    if (hex.isEmpty())
        return std::nullopt;
    QString error;
    const auto records = diagnostics::cutRecords(hex, swVersion, &error);
    if (!records) {
        prompter.error(error);
        return std::nullopt;
    }
    return diagnostics::decodeLog(*records);
}

void TFormStation::onUploadFirmware() {
    BusyScope busy(ctx_);
    Stn_Fw_label->hide();
    Stn_Fw_ProgressBar->setRange(0, kFirmwareBarMaximum);
    Stn_Fw_ProgressBar->setValue(0);
    const auto step = [this] { Stn_Fw_ProgressBar->setValue(Stn_Fw_ProgressBar->value() + 1); };

    const unsigned sw = ctx_.com.GetFirmwareVersions(true);
    if (sw == 0)
        return;
    step();

    FileChooser::Request request;
    request.title = QStringLiteral("Open firmware file");
    request.initialDir = ctx_.settings.get_path(QLatin1String(ToolSettings::kUpdateDir));
    request.defaultExtension = kFirmwareExtension;
    request.filterIndex = 1;
    request.filter = sw >= 256 ? kFirmwareFilter : kControllerFirmwareFilter;
    const auto chosen = ctx_.files.openFile(request);
    if (!chosen)
        return;
    QString error;
    if (!ctx_.settings.set_path(QLatin1String(ToolSettings::kUpdateDir), *chosen, &error))
        ctx_.prompter.error(error);

    // The dialog reads the file again and says what is wrong with it; here only its kind matters.
    QStringList lines;
    loadLines(*chosen, &lines, &error);
    step();
    const int module = firmwareModuleFor(sw, lines.value(0));
    if (module == 0)
        return;

    TForm_UpdCS dialog(ctx_.com, *chosen, sw, module, Stn_Fw_ProgressBar, Stn_Fw_label, window());
    Form_ChargeStation = &dialog;
    const auto forget = qScopeGuard([this] { Form_ChargeStation = nullptr; });
    dialog.UpdateStation();
}

void TFormStation::onGetDiagnostic() {
    BusyScope busy(ctx_);
    setDiagLabel(kNoDiagnosticsSaved, false);
    Stn_Diag_ProgressBar->setRange(0, kDiagnosticsSteps);
    Stn_Diag_ProgressBar->setValue(0);
    Stn_cancelDiagnostics_Button->show();
    Stn_cancelDiagnostics_Button->setEnabled(true);
    WidgetProgress progress(Stn_Diag_ProgressBar);
    const auto end = qScopeGuard([this] {
        Stn_cancelDiagnostics_Button->hide();
        ctx_.com.CancelRequested = false;
        ctx_.com.setComProgressBar(nullptr);
    });

    const unsigned sw = ctx_.com.GetFirmwareVersions(true);
    if (sw == 0)
        return;
    ctx_.com.setComProgressBar(&progress);
    progress.step();

    FileChooser::Request request;
    request.title = QStringLiteral("Save Diagnostics");
    request.overwritePrompt = true;
    request.initialDir = ctx_.settings.get_path(QLatin1String(ToolSettings::kDiagnosticDir));
    request.filter = kDiagnosticsFilter;
    request.defaultExtension = kDiagnosticsExtension;
    const auto chosen = ctx_.files.saveFile(request);
    if (!chosen) {
        setDiagLabel(QString(), true);
        return;
    }
    const QString path = withDefaultExtension(*chosen);
    QString error;
    // The export goes on: only the next dialog starts in another folder.
    if (!ctx_.settings.set_path(QLatin1String(ToolSettings::kDiagnosticDir), path, &error))
        ctx_.prompter.error(error);
    const auto rows = readDiagnostics(ctx_.com, ctx_.prompter, sw);
    if (!rows)
        return;
    progress.step();
    if (!diagnostics::saveLog(path, *rows, &error)) {
        ctx_.prompter.error(
            QStringLiteral("The diagnostics could not be saved as %1.\r\n\r\n%2").arg(path, error));
        return;
    }
    progress.step();
    setDiagLabel(path, true);
    showDiagnostics(path, *rows);
}

void TFormStation::onOpenDiagnostics() {
    FileChooser::Request request;
    request.title = QStringLiteral("Open Diagnostics");
    request.initialDir = ctx_.settings.get_path(QLatin1String(ToolSettings::kDiagnosticDir));
    request.filter = kDiagnosticsFilter;
    request.defaultExtension = kDiagnosticsExtension;
    const auto chosen = ctx_.files.openFile(request);
    if (!chosen)
        return;
    QString error;
    const auto rows = diagnostics::loadLog(*chosen, &error);
    if (!rows) {
        ctx_.prompter.error(
            QStringLiteral("The diagnostics file %1 could not be opened.\r\n\r\n%2").arg(*chosen, error));
        return;
    }
    if (!ctx_.settings.set_path(QLatin1String(ToolSettings::kDiagnosticDir), *chosen, &error))
        ctx_.prompter.error(error);
    showDiagnostics(*chosen, *rows);
}

void TFormStation::showDiagnostics(const QString& path, const QList<diagnostics::Row>& rows) {
    if (!viewer_)
        viewer_ = new DiagnosticsViewer(this);
    viewer_->setLog(path, rows);
    viewer_->show();
    viewer_->raise();
    viewer_->activateWindow();
}

void TFormStation::setDiagLabel(const QString& text, bool link) {
    Stn_Diag_Label->setText(text);
    Stn_Diag_Label->setToolTip(link ? text : QString());
    Stn_Diag_Label->setCursor(link && !text.isEmpty() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QFont f = Stn_Diag_Label->font();
    f.setUnderline(link);
    f.setBold(false);
    Stn_Diag_Label->setFont(f);
    Stn_Diag_Label->setPalette(QPalette());
}

void TFormStation::setDiagLabelHover(bool hovered) {
    QPalette palette;
    if (hovered)
        palette.setColor(QPalette::WindowText, kLinkHoverColor);
    Stn_Diag_Label->setPalette(palette);
    QFont f = Stn_Diag_Label->font();
    f.setBold(hovered);
    f.setUnderline(true);
    Stn_Diag_Label->setFont(f);
}

bool TFormStation::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Stn_Diag_Label && Stn_Diag_Label->text() != kNoDiagnosticsSaved) {
        switch (event->type()) {
            case QEvent::Enter:
                setDiagLabelHover(true);
                break;
            case QEvent::Leave:
                setDiagLabelHover(false);
                break;
            case QEvent::MouseButtonRelease:
                // A cancelled dialog leaves an empty link: nothing to open.
                if (!Stn_Diag_Label->text().isEmpty() && !openFile_(Stn_Diag_Label->text()))
                    ctx_.prompter.error(
                        QStringLiteral("No program could open %1.").arg(Stn_Diag_Label->text()));
                return true;
            default:
                break;
        }
    }
    return TFormPage::eventFilter(watched, event);
}

}  // namespace sd
