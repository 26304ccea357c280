/*
 * Builds and drives the main window: a painted logo, a green header with the homepage and version,
 * one tab per station page, and a green footer with the action buttons, a progress bar and two
 * status labels. The constructor creates the HID control, the station link and a shared
 * StationContext before building the pages from StationModels, so the pages and the communication
 * window all work through one link, prompter and file chooser. StartAction and StopAction, which
 * may nest, lock and unlock the controls around each operation. A close during an operation first
 * asks it to stop, and a second close ends the process at once. An application-wide event filter
 * sends wheel turns to the current page.
 */
#include "app/Main.h"

#include "app/CommunicationWindow.h"
#include "app/GuiDialogs.h"
#include "link/Runtime.h"
#include "pages/ConfigurationKeys.h"
#include "pages/Connectors.h"
#include "pages/Network.h"
#include "pages/ProgramCards.h"
#include "pages/Station.h"
#include "platform/FileChooser.h"
#include "platform/IniDocument.h"
#include "platform/Prompter.h"
#include "platform/ToolSettings.h"
#include "station/Operations.h"
#include "station/Snapshots.h"
#include "station/SupportBundle.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cstdlib>

namespace sd {

namespace {

// Shown in the footer's info label when a close is asked for during an operation.
const QString kStoppingText = QStringLiteral(
    "Stopping once the write under way is finished; the window then closes. Close again to end at once.");

const QString kTitle = QStringLiteral("Kelvra Stationdesk");
const QColor kBrandGreen(0, 200, 0);
const QString kDefaultHomepage = QStringLiteral("www.kelvra.com");
constexpr int kLogoHeight = 95;
constexpr int kHeaderHeight = 21;
// Holds the margins, the button row, the gap and the progress bar: 8 + 40 + 12 + 18 + 8 = 86 of
// the 90 pixels.
constexpr int kFooterHeight = 90;
constexpr int kFooterButtonWidth = 80;
constexpr int kFooterButtonHeight = 40;
// The caption keeps this far from a footer button's sides.
constexpr int kCaptionInset = 3;
constexpr int kFooterMargin = 8;
constexpr int kFooterBarGap = 12;
constexpr int kFooterBarHeight = 18;
// Placed 96 pixels from the left: beside Read ChargeStation.
constexpr int kInfoLabelWidth = 220;

// Our own logo: a charging plug on a green band with the product name.
class LogoWidget : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    // The white disc is centred 60 pixels from the left with a radius of 30, so it spans x 30 to
    // 90. The title starts at x 110, clear of the disc, and stops 10 pixels before the right edge.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient band(0, 0, width(), 0);
        band.setColorAt(0, QColor(0, 120, 40));
        band.setColorAt(1, QColor(0, 200, 0));
        p.fillRect(rect(), band);
        const int cx = 60;
        const int cy = height() / 2;
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPoint(cx, cy), 30, 30);
        // The bolt's corners lie within about 23 pixels of the centre, inside the 30-pixel disc.
        QPainterPath bolt;
        bolt.moveTo(cx + 4, cy - 22);
        bolt.lineTo(cx - 12, cy + 4);
        bolt.lineTo(cx - 1, cy + 4);
        bolt.lineTo(cx - 5, cy + 22);
        bolt.lineTo(cx + 12, cy - 4);
        bolt.lineTo(cx + 1, cy - 4);
        bolt.closeSubpath();
        p.setBrush(QColor(0, 150, 30));
        p.drawPath(bolt);
        QFont f(QStringLiteral("Tahoma"));
        f.setPixelSize(34);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRect(110, 0, width() - 120, height()), Qt::AlignVCenter | Qt::AlignLeft, kTitle);
    }
};

// autoFillBackground makes a plain QWidget paint its palette's Window colour. WindowText white
// turns labels on the panel white unless they set their own colour.
QWidget* greenPanel(QWidget* parent, int height) {
    auto* panel = new QWidget(parent);
    panel->setFixedHeight(height);
    panel->setAutoFillBackground(true);
    QPalette p = panel->palette();
    p.setColor(QPalette::Window, kBrandGreen);
    p.setColor(QPalette::WindowText, Qt::white);
    panel->setPalette(p);
    return panel;
}

}  // namespace

WrapButton::WrapButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    // Outside a dialog a push button answers only Space; a desktop user expects Enter to work as well.
    setAutoDefault(true);
    // Every footer button is 80 by 40 pixels, which is the width captionFont fits words into.
    setFixedSize(kFooterButtonWidth, kFooterButtonHeight);
}

// Gathers the words of every WrapButton under the same parent, or of this button alone when there
// is none, so all footer captions share one size. Starting at the font's pixel size, or 12 when
// the size is set in points, it shrinks by one pixel until every word fits 80 − 2×3 = 74 pixels.
// The smallest size tried is 8, and it is returned even if words still overflow.
QFont WrapButton::captionFont() const {
    // The longest word must fit the button's width, whatever font the system substitutes.
    QStringList words;
    const QList<WrapButton*> footer =
        parentWidget() ? parentWidget()->findChildren<WrapButton*>() : QList<WrapButton*>();
    for (const WrapButton* b : footer.isEmpty() ? QList<const WrapButton*>{this}
                                                : QList<const WrapButton*>(footer.begin(), footer.end())) {
        QString plain = b->text();
        // The '&' only marks the mnemonic and is not drawn, so it must not count in the width.
        plain.remove(QLatin1Char('&'));
        words += plain.split(QLatin1Char(' '));
    }
    const int room = width() - 2 * kCaptionInset;
    QFont f = font();
    for (int size = f.pixelSize() > 0 ? f.pixelSize() : 12; size > 7; --size) {
        f.setPixelSize(size);
        const QFontMetrics metrics(f);
        bool fits = true;
        for (const QString& word : std::as_const(words))
            fits = fits && metrics.horizontalAdvance(word) <= room;
        if (fits)
            break;
    }
    return f;
}

void setUpApplication() {
    QApplication::setApplicationName(QStringLiteral("stationdesk"));
    QApplication::setApplicationVersion(QStringLiteral(SD_VERSION));
    // Wayland shells find the installed desktop entry, and with it the icon, by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.kelvra.Stationdesk"));
}

// The style draws the face with an empty text and no focus state. The caption is then drawn here,
// word-wrapped over the button's height in the shared caption font, which a style-drawn push
// button label does not do.
void WrapButton::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    option.text.clear();
    // The style's own focus mark is hard to see against the green footer; the frame below replaces it.
    const bool focused = option.state & QStyle::State_HasFocus;
    option.state &= ~QStyle::State_HasFocus;
    p.drawControl(QStyle::CE_PushButton, option);
    // With the Disabled colour group the caption greys out with the button.
    const QColor ink =
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
    p.setPen(ink);
    const QRect area = rect().adjusted(kCaptionInset, 2, -kCaptionInset, -2);
    p.setFont(captionFont());
    // TextShowMnemonic hides the '&' and underlines the letter after it.
    p.drawText(area, Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic, caption);
    if (focused) {
        p.setPen(QPen(ink, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        // The right and bottom insets are one larger because a 1-pixel pen is drawn one pixel past
        // the rectangle's right and bottom edges.
        p.drawRect(rect().adjusted(3, 3, -4, -4));
    }
}

// Builds the snapshot store under root and a review that prompts through prompter_ and reports a
// pending stop. The WriteGuard is then built from these two, so they are created first. It is
// published in ctx_, where writes reach it. The support bundle reads snapshot names from this
// store once it exists.
void TFormMain::enableWriteGuard(const QString& root) {
    snapshots_ = std::make_unique<SnapshotStore>(root);
    review_ = std::make_unique<PromptingReview>(prompter_);
    review_->setStopRequest([this] { return stopAsked_; });
    guard_ = std::make_unique<WriteGuard>(*snapshots_, *review_);
    ctx_->writes = guard_.get();
}

// With a null prompter or files the window makes and owns a desktop implementation parented to
// itself. prompter_ and files_ bind to ownPrompter_ and ownFiles_, which must therefore be
// declared, and so initialised, before them.
TFormMain::TFormMain(Runtime& runtime, HidBackend& backend, ToolSettings& settings, Prompter* prompter,
                     FileChooser* files, QWidget* parent)
    : QWidget(parent),
      runtime_(runtime),
      settings_(settings),
      ownPrompter_(prompter ? nullptr : std::make_unique<GuiPrompter>(this)),
      ownFiles_(files ? nullptr : std::make_unique<GuiFileChooser>(this)),
      prompter_(prompter ? *prompter : *ownPrompter_),
      files_(files ? *files : *ownFiles_) {
    // 1. size limits
    setMinimumSize(768, 512);
    // The starting size sits above the 768×512 minimum.
    resize(854, 684);
    setWindowTitle(kTitle);
    QFont windowFont(QStringLiteral("Tahoma"));
    windowFont.setPixelSize(12);
    setFont(windowFont);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    // 2-3. the HID manager with its communication window, and the station link, which registers the adaptor
    USB_HID_Control_ = std::make_unique<TUSB_HID_Control>(backend, prompter_, log_);
    // The station link is built on the HID control, so the control comes first. StationContext
    // then bundles the link, runtime, prompter, file chooser, settings and this window for the
    // models and pages.
    com_ = std::make_unique<TComChargeStation>(*USB_HID_Control_, runtime_, prompter_);
    ctx_ = std::make_unique<StationContext>(
        StationContext{*com_, runtime_, prompter_, files_, settings_, *this});
    // The desktop dialogs of the communication window open over it, not over the main window.
    if (!prompter)
        commPrompter_ = std::make_unique<GuiPrompter>();
    if (!files)
        commFiles_ = std::make_unique<GuiFileChooser>();
    commWindow_ = new CommunicationWindow(*USB_HID_Control_, log_, commPrompter_ ? *commPrompter_ : prompter_,
                                          commFiles_ ? *commFiles_ : files_, this);
    if (commPrompter_)
        commPrompter_->setParent(commWindow_);
    if (commFiles_)
        commFiles_->setParent(commWindow_);
    // Starts hidden; ShowCommunication shows it and raises it.
    commWindow_->hide();

    // 4-6. header
    directory = QDir::currentPath();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* logo = new LogoWidget(this);
    logo->setObjectName(QStringLiteral("Main_Logo"));
    logo->setFixedHeight(kLogoHeight);
    layout->addWidget(logo);
    QWidget* header = greenPanel(this, kHeaderHeight);
    header->setObjectName(QStringLiteral("Main_Header_Panel"));
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(6, 0, 6, 0);
    // Text comes from the "homepage" key of the "Tool" section, with a default. eventFilter bolds
    // it on hover and opens it on click.
    Main_Homepage_Label = new QLabel(
        settings_.value(QStringLiteral("Tool"), QStringLiteral("homepage"), kDefaultHomepage), header);
    Main_Homepage_Label->setObjectName(QStringLiteral("Main_Homepage_Label"));
    Main_Homepage_Label->setCursor(Qt::PointingHandCursor);
    // Without this filter the label would get none of the hover and click handling in eventFilter.
    Main_Homepage_Label->installEventFilter(this);
    Main_Version_Label = new QLabel(QStringLiteral("version ") + QStringLiteral(SD_VERSION), header);
    Main_Version_Label->setObjectName(QStringLiteral("Main_Version_Label"));
    headerLayout->addWidget(Main_Homepage_Label);
    headerLayout->addStretch();
    headerLayout->addWidget(Main_Version_Label);
    layout->addWidget(header);

    // 7. the pages, docked as tabs in their order
    Main_PageControl = new QTabWidget(this);
    Main_PageControl->setObjectName(QStringLiteral("Main_PageControl"));
    QFont tabFont = windowFont;
    tabFont.setPixelSize(13);
    tabFont.setBold(true);
    Main_PageControl->tabBar()->setFont(tabFont);
    layout->addWidget(Main_PageControl, 1);
    // Stores each page's tab index in the given field, so indices follow docking order: Station 0,
    // Configuration Keys 1, Connectors 2, Network 3, Program Cards 4.
    auto dock = [this](TFormPage* page, int& index) {
        Main_PageControl->addTab(page, page->windowTitle());
        index = Main_PageControl->count() - 1;
    };
    models_ = std::make_unique<StationModels>(*ctx_);
    models_->join();
    // The card model checks the same stop flag that closeEvent sets, so a close during an
    // operation also reaches card work.
    models_->cards.setStopRequest([this] { return stopAsked_; });
    // The support bundle takes the last whole-station read while the pages hold it (Open and Default forget
    // it), and the snapshots of the store the write guard keeps (the platform's folder until it is on).
    commWindow_->setBundleSource([this](bundle::Input& in) {
        in.settingsFile = settings_.filePath();
        // Until enableWriteGuard runs, a default-constructed store supplies the names.
        in.snapshots = bundle::snapshotNames(snapshots_ ? *snapshots_ : SnapshotStore());
        in.secrets << bundle::secretsOf(*models_);
        if (models_->readFirmware) {
            in.configuration = bundle::configurationFor(*models_);
            // Cleared only when a firmware read is held; otherwise the bundle keeps whatever
            // noConfiguration already holds.
            in.noConfiguration.clear();
        }
    });
    models_->network.loadNetworkFile();
    FormStation_ = new TFormStation(*ctx_, models_->station);
    dock(FormStation_, fmPageStation);
    FormConfigurationKeys_ = new TFormConfigurationKeys(*ctx_, models_->keys);
    dock(FormConfigurationKeys_, fmPageConfigurationKeys);
    FormConnectors_ = new TFormConnectors(*ctx_, models_->connectors);
    dock(FormConnectors_, fmPageConnectors);
    FormNetwork_ = new TFormNetwork(*ctx_, models_->network);
    dock(FormNetwork_, fmPageNetwork);
    FormProgramCards_ = new TFormProgramCards(*ctx_, models_->cards);
    dock(FormProgramCards_, fmPageProgramCards);
    // Starts as an empty document; freshConfigFile replaces it for every open, save and default.
    ConfigFile = std::make_unique<IniDocument>();

    // footer
    footer_ = greenPanel(this, kFooterHeight);
    footer_->setObjectName(QStringLiteral("Main_Footer_Panel"));
    auto button = [this](const QString& name, const QString& text) {
        auto* b = new WrapButton(text, footer_);
        b->setObjectName(name);
        return b;
    };
    Main_ReadAll_Button =
        button(QStringLiteral("Main_ReadAll_Button"), QStringLiteral("&Read ChargeStation"));
    Main_DefaultConfig_Button =
        button(QStringLiteral("Main_DefaultConfig_Button"), QStringLiteral("&Default Configuration"));
    Main_OpenConfig_button =
        button(QStringLiteral("Main_OpenConfig_button"), QStringLiteral("&Open Configuration"));
    Main_SaveConfig_button =
        button(QStringLiteral("Main_SaveConfig_button"), QStringLiteral("&Save Configuration"));
    Main_ShowComm_Button =
        button(QStringLiteral("Main_ShowComm_Button"), QStringLiteral("Show &Communication"));
    Main_ProgressBar = makeProgressBar(footer_, QStringLiteral("Main_ProgressBar"));
    main_Info_Label = new QLabel(footer_);
    main_Info_Label->setObjectName(QStringLiteral("main_Info_Label"));
    QFont infoFont = windowFont;
    infoFont.setBold(true);
    infoFont.setPixelSize(14);
    main_Info_Label->setFont(infoFont);
    main_Info_Label->hide();
    Main_Path_Label = new QLabel(footer_);
    Main_Path_Label->setObjectName(QStringLiteral("Main_Path_Label"));
    Main_Path_Label->setLayoutDirection(Qt::RightToLeft);
    Main_Path_Label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Main_Path_Label->hide();
    // Read ChargeStation at the left, the status texts beside it, the other buttons at the right edge; the
    // texts keep their room while hidden so the buttons never move.
    for (QLabel* label : {main_Info_Label, Main_Path_Label}) {
        QSizePolicy keep = label->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        // The Ignored policy lets a long path be squeezed instead of pushing the buttons.
        keep.setHorizontalPolicy(QSizePolicy::Ignored);
        label->setSizePolicy(keep);
    }
    // Fixed width, so changing its text never shifts the path label or the buttons.
    main_Info_Label->setFixedWidth(kInfoLabelWidth);
    auto* footerLayout = new QVBoxLayout(footer_);
    footerLayout->setContentsMargins(kFooterMargin, kFooterMargin, kFooterMargin, kFooterMargin);
    footerLayout->setSpacing(kFooterBarGap);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(kFooterMargin);
    buttons->addWidget(Main_ReadAll_Button);
    buttons->addWidget(main_Info_Label);
    buttons->addWidget(Main_Path_Label, 1);
    for (QPushButton* b :
         {Main_DefaultConfig_Button, Main_OpenConfig_button, Main_SaveConfig_button, Main_ShowComm_Button})
        buttons->addWidget(b);
    footerLayout->addLayout(buttons);
    Main_ProgressBar->setFixedHeight(kFooterBarHeight);
    footerLayout->addWidget(Main_ProgressBar);
    // Extra footer height goes below the progress bar, keeping the buttons and bar at the top.
    footerLayout->addStretch(1);
    layout->addWidget(footer_);

    connect(Main_ReadAll_Button, &QPushButton::clicked, this, [this] { ReadChargeStation(); });
    connect(Main_ShowComm_Button, &QPushButton::clicked, this, [this] { ShowCommunication(); });
    connect(Main_OpenConfig_button, &QPushButton::clicked, this, [this] { OpenConfiguration(); });
    connect(Main_SaveConfig_button, &QPushButton::clicked, this, [this] { SaveConfiguration(); });
    connect(Main_DefaultConfig_Button, &QPushButton::clicked, this, [this] { DefaultConfiguration(); });
    // The wheel goes to the page under the mouse, wherever in the window it turns.
    qApp->installEventFilter(this);
}

// The filter is removed first so that wheel events during teardown no longer reach this window.
TFormMain::~TFormMain() {
    qApp->removeEventFilter(this);
    // The pages use the link; they go before it.
    delete Main_PageControl;
}

QList<TFormPage*> TFormMain::pages() const {
    // The fixed order in which StartAction, StopAction and ResetAll visit the pages.
    return {FormStation_, FormConfigurationKeys_, FormConnectors_, FormNetwork_, FormProgramCards_};
}

// Only the outermost StartAction records the focus, so a nested call never replaces it with a
// control that is already disabled. Every footer button except Show Communication is disabled, so
// the log stays reachable during an operation.
void TFormMain::StartAction() {
    // Disabling the button that started the operation moves the focus away; StopAction brings it back.
    if (busyDepth_ == 0) {
        QWidget* focus = QApplication::focusWidget();
        focusBeforeBusy_ = focus && focus->window() == this ? focus : nullptr;
    }
    ++busyDepth_;
    for (TFormPage* page : pages())
        page->StartAction();
    for (auto* b : footer_->findChildren<QPushButton*>())
        b->setEnabled(b == Main_ShowComm_Button);
}

void TFormMain::StopAction() {
    // An extra StopAction leaves the depth at 0. Footer buttons are re-enabled on every call,
    // nested ones included.
    busyDepth_ = std::max(0, busyDepth_ - 1);
    for (TFormPage* page : pages())
        page->StopAction();
    for (auto* b : footer_->findChildren<QPushButton*>())
        b->setEnabled(true);
    if (busyDepth_ == 0 && focusBeforeBusy_ && focusBeforeBusy_->isEnabled() && focusBeforeBusy_->isVisible())
        focusBeforeBusy_->setFocus(Qt::OtherFocusReason);
    // The close asked for during the operation, now that it has stopped.
    if (busyDepth_ == 0 && stopAsked_)
        QTimer::singleShot(0, this, [this] {
            stopAsked_ = false;
            close();
        });
}

void TFormMain::hideInfoLabel() {
    main_Info_Label->hide();
}

// Clears the status texts and progress bars of every page and the footer, then enters busy state,
// so every call must be matched by a StopAction.
void TFormMain::ResetAll() {
    main_Info_Label->hide();
    for (TFormPage* page : pages()) {
        if (QLabel* info = page->infoLabel())
            info->hide();
        for (QProgressBar* bar : page->progressBars())
            bar->setValue(0);
    }
    FormStation_->firmwareLabel()->hide();
    Main_ProgressBar->setValue(0);
    StartAction();
}

// Scales X by the screen DPI over the widget DPI, rounded to nearest. For X = 100, a screen at 120
// and a window at 96: (12000 + 48) / 96 = 125. The 64-bit product avoids overflow, and windowDpi
// is at least 1.
int TFormMain::ScaleDimension(int X) const {
    const qint64 screenDpi = qRound(screen() ? screen()->logicalDotsPerInch() : logicalDpiY());
    const qint64 windowDpi = std::max(1, logicalDpiY());
    return static_cast<int>((qint64{X} * screenDpi + windowDpi / 2) / windowDpi);
}

// Returns true when it consumed the turn. It moves the page's vertical bar by wheelScrollLines
// single steps, downward for a negative or zero delta. It does so only while the pointer is over
// the page's visible viewport.
bool TFormMain::routeWheel(const QPoint& globalPos, int delta) {
    TFormPage* page = qobject_cast<TFormPage*>(Main_PageControl->currentWidget());
    // The Connectors page scrolls its grid itself.
    if (!page || page == FormConnectors_ || page->disableScroll())
        return false;
    QWidget* viewport = page->scrollBox()->viewport();
    if (!viewport->isVisible() || !viewport->rect().contains(viewport->mapFromGlobal(globalPos)))
        return false;
    const int lines = QApplication::wheelScrollLines();
    QScrollBar* bar = page->scrollBox()->verticalScrollBar();
    for (int i = 0; i < lines; ++i)
        bar->triggerAction(delta <= 0 ? QAbstractSlider::SliderSingleStepAdd
                                      : QAbstractSlider::SliderSingleStepSub);
    return true;
}

bool TFormMain::scrollsItself(const QWidget* widget) const {
    const auto* page = qobject_cast<const TFormPage*>(Main_PageControl->currentWidget());
    // A list or grid of the page that has rows to scroll takes the wheel over it (the whitelist grid).
    for (const QWidget* w = widget; w && page && w != page->scrollBox(); w = w->parentWidget()) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(w);
        if (area && area->verticalScrollBar()->maximum() > 0)
            return true;
    }
    return false;
}

// Sees every object's events, because the filter is installed on the application as well as the
// homepage label.
bool TFormMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Main_Homepage_Label) {
        QFont f = Main_Homepage_Label->font();
        switch (event->type()) {
            case QEvent::Enter:
            case QEvent::Leave:
                f.setBold(event->type() == QEvent::Enter);
                Main_Homepage_Label->setFont(f);
                break;
            case QEvent::MouseButtonRelease:
                // fromUserInput adds a scheme to a bare host name, so the label's plain text can
                // be opened. Returning true consumes the release.
                QDesktopServices::openUrl(QUrl::fromUserInput(Main_Homepage_Label->text()));
                return true;
            default:
                break;
        }
        return false;
    }
    if (event->type() == QEvent::Wheel) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Only widgets of this window are routed. When routeWheel declines, the event goes on to
        // its target as usual.
        if (widget && widget->window() == this && !scrollsItself(widget)) {
            auto* wheel = static_cast<QWheelEvent*>(event);
            return routeWheel(wheel->globalPosition().toPoint(), wheel->angleDelta().y());
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFormMain::ShowCommunication() {
    commWindow_->show();
    commWindow_->raise();
}

void TFormMain::closeEvent(QCloseEvent* event) {
    // First close during an operation: the event is refused and only the stop flag is set.
    if (busy() && !stopAsked_) {
        // A write cut off mid-way leaves a half-written station: the operation finishes what it is writing,
        // begins nothing more, and the window closes when it is done.
        stopAsked_ = true;
        event->ignore();
        main_Info_Label->setText(kStoppingText);
        main_Info_Label->show();
        return;
    }
    if (busy()) {
        // std::_Exit ends the process without running destructors or atexit handlers.
        com_->CancelRequested = true;
        // Asked twice: the stack holds the waiting operation, so this process ends at once. Files are saved
        // atomically, so one being written is either complete or untouched.
        std::_Exit(0);
    }
    // When not busy, unsaved edits on any page can still cancel the close.
    if (!models_->mayDiscardEdits(prompter_)) {
        event->ignore();
        return;
    }
    // Tells any wait on the link to give up, then closes the communication window and ends the
    // event loop.
    com_->CancelRequested = true;
    event->accept();
    commWindow_->close();
    QApplication::quit();
}

bool TFormMain::ReadChargeStation() {
    // Only edits on the pages that a read replaces are checked.
    if (!models_->mayDiscardEdits(prompter_, StationModels::kReadPages))
        return false;
    ReadPlan plan = config::readPlan(*models_);
    // A loaded configuration document is dropped as the read begins.
    plan.beforeStart = [this] { ConfigFile.reset(); };
    // The pages' own finish is copied into the capture before plan.atFinish is replaced; reading
    // it later would make the lambda call itself.
    plan.atFinish = [this, pagesFinish = plan.atFinish](unsigned sw) {
        Main_Path_Label->hide();
        if (pagesFinish)
            pagesFinish(sw);
    };
    WidgetObserver observer(Main_ProgressBar, main_Info_Label);
    // True only for Outcome::Complete.
    return runRead(*ctx_, plan, observer) == Outcome::Complete;
}

// The document returned earlier is destroyed on the next call, so callers finish with it first;
// SaveConfiguration renews it only after writing.
IniDocument& TFormMain::freshConfigFile() {
    ConfigFile = std::make_unique<IniDocument>();
    return *ConfigFile;
}

void TFormMain::showPathLabel(const QString& path) {
    // Shows only the file name followed by "\..."; the tooltip holds the full path with native
    // separators.
    Main_Path_Label->setText(QFileInfo(path).fileName() + QStringLiteral("\\..."));
    Main_Path_Label->setToolTip(QDir::toNativeSeparators(path));
    Main_Path_Label->show();
}

namespace {
// Selects the first filter and the configuration extension. overwritePrompt keeps its Request
// default, which SaveConfiguration overrides.
FileChooser::Request configurationRequest(const QString& title, const QString& folder) {
    FileChooser::Request request;
    request.title = title;
    request.filter = config::kFileFilter;
    request.filterIndex = 1;
    request.defaultExtension = config::kExtension;
    request.initialDir = folder;
    return request;
}
}  // namespace

bool TFormMain::OpenConfiguration() {
    if (!models_->mayDiscardEdits(prompter_, StationModels::kConfigurationPages))
        return false;
    main_Info_Label->hide();
    // The bar counts three steps; each progress callback from openConfiguration adds one, capped
    // at the maximum.
    Main_ProgressBar->setRange(0, 3);
    Main_ProgressBar->setValue(0);
    const QString lastUsed = QString::fromLatin1(ToolSettings::kLastUsedDir);
    const auto chosen = files_.openFile(
        configurationRequest(QStringLiteral("Open configuration file"), settings_.get_path(lastUsed)));
    if (!chosen)
        return false;
    // The chosen name is given the configuration extension before it is recorded and opened, so
    // both use the same path.
    const QString path = config::withConfigurationExtension(*chosen);
    settings_.set_path(lastUsed, path);
    const config::OpenResult r =
        config::openConfiguration(*models_, prompter_, path, &freshConfigFile(), [this] {
            Main_ProgressBar->setValue(std::min(Main_ProgressBar->value() + 1, Main_ProgressBar->maximum()));
        });
    // A declined open also runs StopAction before the reset below.
    if (r.result == config::Opened::Declined) {
        StopAction();
        Main_ProgressBar->setValue(0);
    }
    if (r.result != config::Opened::Loaded) {
        // No file is open any more: the footer names none and its bar is empty.
        Main_Path_Label->hide();
        Main_ProgressBar->setValue(0);
        return false;
    }
    showPathLabel(path);
    return true;
}

bool TFormMain::SaveConfiguration() {
    main_Info_Label->hide();
    // Assembled into a new document, so values from an earlier open or save never carry over.
    IniDocument& assembled = freshConfigFile();
    QString why;
    // Values are checked before anything is asked: a refused configuration shows no file dialog.
    if (!config::assemble(*models_, &assembled, &why)) {
        prompter_.error(why.isEmpty() ? config::kNotSavedText
                                      : config::kNotSavedText + QStringLiteral("\r\n") + why);
        return false;
    }
    const QString lastUsed = QString::fromLatin1(ToolSettings::kLastUsedDir);
    FileChooser::Request request =
        configurationRequest(QStringLiteral("Save configuration file"), settings_.get_path(lastUsed));
    request.overwritePrompt = true;
    const auto chosen = files_.saveFile(request);
    if (!chosen)
        return false;
    const QString path = config::withConfigurationExtension(*chosen);
    settings_.set_path(lastUsed, path);
    QString error;
    // Written whole or not at all: the file that was there stays until the new one is complete.
    const bool written = config::writeConfiguration(*models_, &assembled, path, &error);
    // The assembled document is dropped whether or not the write succeeded.
    freshConfigFile();
    if (!written) {
        prompter_.error(QStringLiteral("The configuration could not be saved.\r\n\r\n%1").arg(error));
        return false;
    }
    showPathLabel(path);
    // The warning comes only after a successful save, once the path label is shown.
    if (const QString unprogrammed = config::notProgrammedWarning(*models_); !unprogrammed.isEmpty())
        prompter_.warning(unprogrammed);
    return true;
}

bool TFormMain::DefaultConfiguration() {
    if (!models_->mayDiscardEdits(prompter_, StationModels::kConfigurationPages))
        return false;
    Main_Path_Label->hide();
    main_Info_Label->hide();
    // The footer bar reports the default's progress while this call runs.
    WidgetProgress progress(Main_ProgressBar);
    return config::applyDefault(*models_, prompter_, &freshConfigFile(), &progress);
}

}  // namespace sd
