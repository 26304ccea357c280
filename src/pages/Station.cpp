/*
 * Builds the Station page as a column of panels: the station's identity values, restart and
 * snapshots, firmware upload, and diagnostics, each panel with its own progress bar.
 * StationModel's valuesChanged and problemsFound drive showValues and markProblems, which colour
 * the identity and model edits through paint; the Model edit also writes its text back to the
 * model. Long actions run inside a BusyScope and report through a WidgetObserver on their panel's
 * bar. The diagnostics label acts as a link to the last saved file, styled and opened from
 * eventFilter.
 */
#include "pages/Station.h"

#include "app/SnapshotsDialog.h"
#include "app/UpdateDialog.h"
#include "link/Communicatie.h"
#include "platform/Prompter.h"
#include "station/Diagnostics.h"

#include <QDesktopServices>
#include <QEvent>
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

// TColor 3254839 (0x31AA37): a TColor keeps red in its lowest byte, so this is RGB(55, 170, 49).
const QColor kLinkHoverColor(0x37, 0xAA, 0x31);

// Values are shown in bold; the user can select and copy them but not change them.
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
    // The width comes from the font. For example, an average character of 7 px and 64 characters
    // give 7*64 + 12 = 460 px.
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
    // Only the button row gets the right margin of kPanelLabelInset - kPanelMargin; the progress
    // bar below spans the panel's full width.
    buttons->setContentsMargins(0, 0, kPanelLabelInset - kPanelMargin, 0);
    layout->addLayout(buttons);
    layout->addWidget(bar);
    return layout;
}

}  // namespace

TFormStation::TFormStation(StationContext& ctx, StationModel& model, QWidget* parent)
    : TFormPage(ctx, QStringLiteral("Station"), QStringLiteral("Stn"), parent), model_(model) {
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
    // Any change clears the identity's invalid mark; unlike the model edit, its text is not sent
    // to the model here.
    connect(Stn_Identity_Edit, &QLineEdit::textChanged, this, [this] {
        invalid_.removeAll(Stn_Identity_Edit);
        paint(Stn_Identity_Edit, StationModel::kIdentity);
    });
    // Each change, including one made by setText in showValues, clears the invalid mark and goes
    // to setModelText before the repaint, so paint sees the model's changed() state for the new
    // text.
    connect(Stn_Model_Edit, &QLineEdit::textChanged, this, [this](const QString& text) {
        invalid_.removeAll(Stn_Model_Edit);
        model_.setModelText(text);
        paint(Stn_Model_Edit, StationModel::kModel);
    });
    connect(&model_, &StationModel::valuesChanged, this, [this] { showValues(); });
    connect(&model_, &StationModel::problemsFound, this, [this](const Problems& p) { markProblems(p); });

    Stn_restart_button = makeButton(c, QStringLiteral("Stn_restart_button"), QStringLiteral("Res&tart"));
    Stn_Snapshots_Button =
        makeButton(c, QStringLiteral("Stn_Snapshots_Button"), QStringLiteral("S&napshots\u2026"));
    Stn_Snapshots_Button->setToolTip(QStringLiteral(
        "What the station held before each write of this tool: its changes, and putting it back"));
    Stn_ProgressBar = makeStatusBar(c, QStringLiteral("Stn_ProgressBar"));
    addToColumn(makeSeparator(c));
    Stn_ChargePoint_Panel =
        addPanel(QStringLiteral("Stn_ChargePoint_Panel"),
                 panelLayout(makeRow({Stn_restart_button, Stn_Snapshots_Button, nullptr}), Stn_ProgressBar));
    connect(Stn_restart_button, &QPushButton::clicked, this, [this] { onRestart(); });
    connect(Stn_Snapshots_Button, &QPushButton::clicked, this, [this] { onSnapshots(); });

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
    // Cancel only sets the link's CancelRequested flag; the running export decides when it stops.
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
    for (QPushButton* b : {Stn_restart_button, Stn_Snapshots_Button, Stn_Firmware_Button,
                           Stn_Diagnostics_Button, Stn_cancelDiagnostics_Button, Stn_OpenDiagnostics_Button})
        b->setMinimumWidth(110);
    // Opens a file with the desktop's default program. eventFilter calls it and shows an error
    // when it returns false.
    openFile_ = [](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };

    // The scroll range ends just below the diagnostics panel.
    Stn_Panel = new QFrame(c);
    Stn_Panel->setObjectName(QStringLiteral("Stn_Panel"));
    Stn_Panel->setFixedHeight(4);
    addToColumn(Stn_Panel);
    // A model may hold values before its page is built.
    showValues();
}

// The restart, firmware and diagnostics panels' bars, in that order.
QList<QProgressBar*> TFormStation::progressBars() const {
    return {Stn_ProgressBar, Stn_Fw_ProgressBar, Stn_Diag_ProgressBar};
}

// The labels are always reset, but the edits only when their text differs. setText emits
// textChanged, which would drop an invalid mark and, for the model edit, write the same text back
// to the model.
void TFormStation::showValues() {
    Stn_VersionValue_Label->setText(model_.version());
    Stn_SerialValue_Label->setText(model_.serial());
    if (Stn_Identity_Edit->text() != model_.identity())
        Stn_Identity_Edit->setText(model_.identity());
    if (Stn_Model_Edit->text() != model_.modelText())
        Stn_Model_Edit->setText(model_.modelText());
    paint(Stn_Identity_Edit, StationModel::kIdentity);
    paint(Stn_Model_Edit, StationModel::kModel);
}

// An invalid mark wins over the changed colour; otherwise a changed value gets kChangedColor and
// an unchanged one the default that an empty QColor stands for.
void TFormStation::paint(QLineEdit* edit, const QString& key) {
    if (invalid_.contains(edit))
        setEditColor(edit, kInvalidColor);
    else
        setEditColor(edit, model_.changed(key) ? kChangedColor : QColor());
}

void TFormStation::markProblems(const Problems& problems) {
    for (const Problem& p : problems) {
        // Only the model and identity keys have an edit here; other problems are skipped. An edit
        // enters invalid_ at most once and stays marked until its text changes.
        QLineEdit* edit = p.key == StationModel::kModel      ? Stn_Model_Edit
                          : p.key == StationModel::kIdentity ? Stn_Identity_Edit
                                                             : nullptr;
        if (!edit)
            continue;
        if (!invalid_.contains(edit))
            invalid_ << edit;
        paint(edit, p.key);
    }
}

void TFormStation::onRestart() {
    // Restart reports on its bar only, with no status label.
    WidgetObserver observer(Stn_ProgressBar, nullptr);
    model_.Restart(observer);
}

void TFormStation::onSnapshots() {
    // Snapshots are kept only where the front end guards its writes.
    if (!ctx_.writes)
        return;
    SnapshotsDialog dialog(ctx_, ctx_.writes->snapshots(), window());
    dialog.refresh();
    dialog.exec();
}

void TFormStation::onUploadFirmware() {
    // The BusyScope lasts for the whole upload, including the update dialog.
    BusyScope busy(ctx_);
    Stn_Fw_label->hide();
    WidgetObserver observer(Stn_Fw_ProgressBar, nullptr);
    const StationModel::FirmwareChoice choice = model_.chooseFirmware(observer);
    // Any outcome other than Complete returns before a dialog opens.
    if (choice.outcome != Outcome::Complete)
        return;
    TForm_UpdCS dialog(ctx_.com, choice.path, choice.swVersion, choice.module, Stn_Fw_ProgressBar,
                       Stn_Fw_label, window());
    // Form_ChargeStation points at this stack dialog only while the dialog exists; the scope guard
    // clears it on every way out of this method.
    Form_ChargeStation = &dialog;
    const auto forget = qScopeGuard([this] { Form_ChargeStation = nullptr; });
    // The version is read again only after a successful update.
    if (dialog.UpdateStation() == FirmwareUpdate::Outcome::Succeeded)
        model_.readVersionAgain();
}

void TFormStation::onGetDiagnostic() {
    BusyScope busy(ctx_);
    // Starts from the non-link text, so a path from an earlier export is not shown while a new
    // export runs.
    setDiagLabel(kNoDiagnosticsSaved, false);
    // The one button a running export leaves enabled.
    Stn_cancelDiagnostics_Button->show();
    Stn_cancelDiagnostics_Button->setEnabled(true);
    // The guard hides Cancel again on every return.
    const auto end = qScopeGuard([this] { Stn_cancelDiagnostics_Button->hide(); });
    WidgetObserver observer(Stn_Diag_ProgressBar, nullptr);
    const DiagnosticsExport result = exportDiagnostics(ctx_, observer);
    // Complete shows the path as a link and opens the viewer. A declined outcome with an empty
    // path becomes an empty link, and every other outcome keeps the not-saved text.
    if (result.outcome == Outcome::Complete) {
        setDiagLabel(result.path, true);
        showDiagnostics(result.path, result.rows);
    } else if (result.outcome == Outcome::Declined && result.path.isEmpty()) {
        // The save dialog was cancelled: an empty link.
        setDiagLabel(QString(), true);
    }
}

void TFormStation::onOpenDiagnostics() {
    if (const auto file = openDiagnostics(ctx_))
        showDiagnostics(file->path, file->rows);
}

void TFormStation::showDiagnostics(const QString& path, const QList<diagnostics::Row>& rows) {
    // One viewer, made on first use with this page as parent, is reused and brought to the front
    // for each log.
    if (!viewer_)
        viewer_ = new DiagnosticsViewer(this);
    viewer_->setLog(path, rows);
    viewer_->show();
    viewer_->raise();
    viewer_->activateWindow();
}

void TFormStation::setDiagLabel(const QString& text, bool link) {
    Stn_Diag_Label->setText(text);
    // The tooltip is set only on a link, so a path the label cuts short can still be read in full;
    // the pointing cursor appears only when there is text to click. Resetting palette and bold
    // ends any hover look.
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
    // Hovering gives the link colour and bold, always underlined; leaving gives the default
    // palette without bold.
    if (hovered)
        palette.setColor(QPalette::WindowText, kLinkHoverColor);
    Stn_Diag_Label->setPalette(palette);
    QFont f = Stn_Diag_Label->font();
    f.setBold(hovered);
    f.setUnderline(true);
    Stn_Diag_Label->setFont(f);
}

bool TFormStation::eventFilter(QObject* watched, QEvent* event) {
    // While the label shows kNoDiagnosticsSaved it is no link, and its events pass on unchanged.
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
                // The release is consumed whether or not a file was opened.
                return true;
            default:
                break;
        }
    }
    return TFormPage::eventFilter(watched, event);
}

}  // namespace sd
