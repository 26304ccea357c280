/*
 * Builds the firmware update window and turns the FirmwareUpdate flow's observer calls into
 * changes to its labels, ChargeBox rows and bars. The constructor makes one line for each update
 * step, plus a pool of hidden rows owned by the dialog that boxRow moves into rowsLayout_ as the
 * boxes report. UpdateStation() shows the dialog and runs the flow to its end. It then swaps
 * Cancel for close and waits in the runtime's loop until close, cancel or kill. The page's bar and
 * label are held as QPointer, so if those widgets are gone the callbacks skip them.
 */
#include "app/UpdateDialog.h"

#include "link/Communicatie.h"
#include "link/Runtime.h"
#include "pages/Page.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace sd {

namespace {

// The ReadFile caption shown before the file is checked. Because ReadFile has no status label,
// stepStatus later replaces this caption text.
const QString kReadingFileCaption = QStringLiteral("Reading file : ");

// The caption's minimum width and the status's fixed width, in pixels. kRowHeight is a floor under
// each ChargeBox label's own height.
constexpr int kNameWidth = 242;
constexpr int kStatusWidth = 84;
constexpr int kRowHeight = 16;
constexpr int kRowPointSize = 10;
const QColor kMessageRed(Qt::red);

QLabel* makeLabel(const QString& name, const QString& text = QString()) {
    auto* label = new QLabel(text);
    label->setObjectName(name);
    return label;
}

// A step line or a ChargeBox row: its name at the left, its status right-aligned beside it.
QWidget* makeLine(QLabel* caption, QLabel* status) {
    auto* line = new QWidget;
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    caption->setMinimumWidth(kNameWidth);
    status->setFixedWidth(kStatusWidth);
    status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(caption, 1);
    layout->addWidget(status);
    return line;
}

// Both tables are indexed by UpdateStep and must have kUpdateStepCount entries. Only ReadFile has
// a null status name, which makes it a bare caption line; stepEnabled and stepStatus check for
// that null label.
const char* const kCaptionNames[] = {"Label_ReadFile", "Label_Prepare",   "Label_SendFile",
                                     "Label_Check",    "Label_ProgramCB", "Label_ProgramCP"};
const char* const kStatusNames[] = {nullptr,
                                    "Label_PrepareStatus",
                                    "Label_SendFileStatus",
                                    "Label_CheckStatus",
                                    "Label_ProgramCBStatus",
                                    "Label_ProgramCPStatus"};

}  // namespace

TForm_UpdCS::TForm_UpdCS(TComChargeStation& com, QString fileName, unsigned swVersion, int module,
                         QProgressBar* pageBar, QLabel* pageLabel, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      com_(com),
      flow_(std::make_unique<FirmwareUpdate>(com, *this, std::move(fileName), swVersion, module)),
      pUpd_ProgressBar(pageBar),
      StnFwLabel(pageLabel) {
    setObjectName(QStringLiteral("Form_UpdCS"));
    setWindowTitle(QStringLiteral("Updating ChargeStation"));
    setModal(false);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    auto* column = new QVBoxLayout(this);
    column->setSizeConstraint(QLayout::SetFixedSize);  // a fixed window that grows by the rows it shows
    column->setSpacing(6);
    for (int i = 0; i < kUpdateStepCount; ++i) {
        const auto step = static_cast<UpdateStep>(i);
        // Until the file is checked its line says that it is being read.
        captions_[std::size_t(i)] =
            makeLabel(QLatin1String(kCaptionNames[i]),
                      step == UpdateStep::ReadFile ? kReadingFileCaption : updateStepCaption(step));
        captions_[std::size_t(i)]->setEnabled(false);
        // statuses_ stays null for this step, and its caption is added straight to the column.
        if (!kStatusNames[i]) {
            column->addWidget(captions_[std::size_t(i)]);
            continue;
        }
        statuses_[std::size_t(i)] = makeLabel(QLatin1String(kStatusNames[i]));
        statuses_[std::size_t(i)]->setEnabled(false);
        QWidget* line = makeLine(captions_[std::size_t(i)], statuses_[std::size_t(i)]);
        if (step == UpdateStep::ProgramChargePoint) {
            // The ChargeBox rows come between the ChargeBox and the ChargePoint lines, in the order the boxes
            // report.
            rowsLayout_ = new QVBoxLayout;
            rowsLayout_->setContentsMargins(0, 0, 0, 0);
            rowsLayout_->setSpacing(6);
            column->addLayout(rowsLayout_);
        }
        // Remembered so that the first ChargeBox row can take this line's place.
        if (step == UpdateStep::ProgramChargeBox)
            chargeBoxLine_ = line;
        column->addWidget(line);
    }
    // 21 rows are made in advance, and boxRow ignores any index outside them. Each row is hidden
    // and sits outside every layout until it first reports.
    for (std::size_t b = 0; b < rows_.size(); ++b) {
        upd_Labels[b] = makeLabel(QStringLiteral("upd_Labels_%1").arg(b));
        upd_LabelStatus[b] = makeLabel(QStringLiteral("upd_LabelStatus_%1").arg(b));
        for (QLabel* l : {upd_Labels[b], upd_LabelStatus[b]}) {
            QFont f = l->font();
            f.setBold(true);
            f.setPointSize(kRowPointSize);
            l->setFont(f);
            // At least 16 pixels high, or the bold 10-point font's own height if that is taller.
            l->setFixedHeight(std::max(kRowHeight, l->sizeHint().height()));
        }
        rows_[b] = makeLine(upd_Labels[b], upd_LabelStatus[b]);
        // Parenting the row to the dialog makes the dialog own it while it is in no layout.
        rows_[b]->setParent(this);
        rows_[b]->hide();
    }

    Label_Message = makeLabel(QStringLiteral("Label_Message"));
    Label_Message->setAlignment(Qt::AlignCenter);
    // Two text lines high, so a two-line message does not resize the fixed-size window.
    Label_Message->setMinimumHeight(2 * Label_Message->fontMetrics().height());
    column->addSpacing(8);
    column->addWidget(Label_Message);
    ProgressBar = makeProgressBar(this, QStringLiteral("ProgressBar"));
    column->addWidget(ProgressBar);
    Button_Close = makeButton(this, QStringLiteral("Button_Close"), QStringLiteral("close"));
    Button_Cancel = makeButton(this, QStringLiteral("Button_Cancel"), QStringLiteral("Cancel"));
    // Close stays hidden until the flow has finished.
    Button_Close->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button_Close);
    buttons->addWidget(Button_Cancel);
    column->addLayout(buttons);
    connect(Button_Close, &QPushButton::clicked, this, [this] { onClose(); });
    connect(Button_Cancel, &QPushButton::clicked, this, [this] { onCancel(); });
}

TForm_UpdCS::~TForm_UpdCS() = default;

FirmwareUpdate::Outcome TForm_UpdCS::UpdateStation() {
    // adjustSize() runs first so that rect() has the final size before centring on the primary
    // screen. With no screen, the dialog stays where it is.
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    // reject() reads running_ to choose between Cancel and close.
    running_ = true;
    const FirmwareUpdate::Outcome outcome = flow_->run();
    running_ = false;
    // A killed update skips the wait and hides at once. Otherwise the dialog stays up until close
    // is clicked, or until the flow reports cancelled or killed.
    if (outcome != FirmwareUpdate::Outcome::Killed) {
        Button_Cancel->hide();
        Button_Close->show();
        Button_Close->setFocus();
        com_.runtime().waitWhile(
            [this] { return !upd_CloseClicked && !flow_->cancelled() && !flow_->killed(); });
    }
    hide();
    return outcome;
}

void TForm_UpdCS::kill() {
    flow_->kill();
}

void TForm_UpdCS::onClose() {
    upd_CloseClicked = true;
    // The page bar is reset only when the last message is the data-transfer one. The raw text is
    // compared, which is why messageText_ keeps the line breaks unchanged.
    if (messageText_ == kDataTransferMessage && pUpd_ProgressBar)
        pUpd_ProgressBar->setValue(0);
}

void TForm_UpdCS::onCancel() {
    flow_->cancel();
}

// QDialog::reject is never called, so Escape does not hide the window. UpdateStation() is what
// hides it.
void TForm_UpdCS::reject() {
    if (running_)
        onCancel();
    else
        onClose();
}

void TForm_UpdCS::stepEnabled(UpdateStep step, bool enabled) {
    const auto i = static_cast<std::size_t>(step);
    captions_[i]->setEnabled(enabled);
    if (statuses_[i])
        statuses_[i]->setEnabled(enabled);
}

void TForm_UpdCS::stepStatus(UpdateStep step, const QString& text) {
    const auto i = static_cast<std::size_t>(step);
    if (statuses_[i])
        statuses_[i]->setText(text);
    else
        captions_[i]->setText(text);
}

// The step argument is not used. For example, 125 seconds left gives the text "02:05 left".
void TForm_UpdCS::progress(UpdateStep, int position, int maximum, std::optional<int> secondsLeft) {
    ProgressBar->setMaximum(maximum);
    ProgressBar->setValue(position);
    // A wait with a limit says how long it may still take; the others show the bar alone.
    ProgressBar->setTextVisible(secondsLeft.has_value());
    if (secondsLeft)
        ProgressBar->setFormat(QStringLiteral("%1:%2 left")
                                   .arg(*secondsLeft / 60, 2, 10, QLatin1Char('0'))
                                   .arg(*secondsLeft % 60, 2, 10, QLatin1Char('0')));
}

void TForm_UpdCS::phasePassed(UpdateStep) {
    // The page's bar counts phases (the page set it to 8 and stepped it twice before the dialog).
    if (pUpd_ProgressBar)
        pUpd_ProgressBar->setValue(std::min(pUpd_ProgressBar->value() + 1, pUpd_ProgressBar->maximum()));
}

void TForm_UpdCS::boxRow(int index, const QString& caption, const QString& status) {
    if (index < 0 || index >= static_cast<int>(rows_.size()))
        return;
    const auto b = static_cast<std::size_t>(index);
    upd_Labels[b]->setText(caption);
    upd_LabelStatus[b]->setText(status);
    // For a row that is already visible, only its texts change.
    if (rows_[b]->isVisible())
        return;
    // The first row takes the ChargeBox line's place; every further one makes the window taller, and the
    // window grows by half upwards so that it stays centred.
    chargeBoxLine_->hide();
    const int before = height();
    // Removing and re-adding moves the row to the end of rowsLayout_, so rows appear in the order
    // of their first report rather than by index.
    rowsLayout_->removeWidget(rows_[b]);
    rowsLayout_->addWidget(rows_[b]);
    rows_[b]->show();
    ++shownRows_;
    adjustSize();
    // For example, a row that adds 22 pixels moves the window up 11 pixels.
    const int grown = height() - before;
    if (grown > 0)
        move(x(), y() - grown / 2);
}

void TForm_UpdCS::boxStatus(int index, const QString& status) {
    if (index >= 0 && index < static_cast<int>(rows_.size()))
        upd_LabelStatus[static_cast<std::size_t>(index)]->setText(status);
}

void TForm_UpdCS::message(const QString& text, bool failed) {
    QPalette p = Label_Message->palette();
    // Red for a failure. Otherwise the dialog's own text colour, which clears an earlier red.
    p.setColor(QPalette::WindowText, failed ? kMessageRed : palette().color(QPalette::WindowText));
    Label_Message->setPalette(p);
    messageText_ = text;
    // The label turns "\r\n" into "\n", while messageText_ keeps the text as the flow gave it.
    Label_Message->setText(QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")));
}

void TForm_UpdCS::pageLabel(const QString& text) {
    // Skipped when no page label was given or it has since been deleted.
    if (!StnFwLabel)
        return;
    StnFwLabel->setText(text);
    StnFwLabel->show();
}

}  // namespace sd
