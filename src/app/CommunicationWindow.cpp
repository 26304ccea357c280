/*
 * Shows the HID communication log in two views, raw and decoded, beside the device list and a pair
 * of clocks. Lines from the HidLog reach addLine and wait in pending_. flushPendingLines then
 * moves a whole batch at once: into the raw list as visible text, with the kept text stored as
 * item data, and through the decoder into DecodedLogModel, which the table reads through
 * DecodedLogFilter. The clear button clears the log itself, and the log's cleared signal resets
 * the view, the decoder and the filter lists. Saving, exporting and the support bundle each ask
 * for a path, flush pending lines first and report failures through the Prompter.
 */
#include "app/CommunicationWindow.h"

#include "link/USBHIDCtrl.h"
#include "platform/AnsiText.h"
#include "platform/FileChooser.h"
#include "platform/Prompter.h"
#include "platform/SafeFile.h"
#include "station/SupportBundle.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace sd {

namespace {

constexpr int kMargin = 8;
constexpr int kGap = 4;
constexpr QSize kDevListSize{720, 90};
constexpr QSize kClockPanelSize{90, 90};
constexpr int kAnalogClockHeight = 60;
constexpr QSize kButtonSize{100, 25};
constexpr int kCheckBoxHeight = 20;
constexpr int kHistoryFontPixels = 12;
// Room beyond the widest line, so its last character is not under the item's text margin.
constexpr int kScrollMargin = 16;

constexpr auto kSaveTitle = "Save USB HID History";
constexpr auto kSaveFilter = "Tekst (*.txt)|*.txt";
constexpr QSize kBundleButtonSize{150, 25};
// Starting widths of the decoded columns, in characters of the log's font (#, time, dir, unit, command,
// parameters, bytes, data, answers; ms takes the rest).
constexpr int kDecodedColumnChars[] = {5, 23, 3, 18, 30, 36, 6, 40, 14};
const QString kAllUnits = QStringLiteral("All units");
const QString kAllCommands = QStringLiteral("All commands");

// The part of a log line a list box shows: up to the first NUL, which starts a report's zero padding.
QString keptText(const QString& line) {
    // indexOf gives -1 when there is no NUL, and left(-1) returns the whole string. So "ABC" stays
    // "ABC", and "AB" followed by a NUL and padding becomes "AB".
    return line.left(line.indexOf(QChar(0)));
}

constexpr const char* kControlNames[] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                         "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                         "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                         "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
constexpr char16_t kControlPictures = 0x2400;  // U+2400 SYMBOL FOR NULL; STX is U+2402

// Whether the font draws the control pictures of STX and ETX itself; most fixed-pitch fonts do not, and
// then they come out as empty boxes.
bool hasControlPictures(const QFont& font) {
    const QFontMetrics metrics(font);
    // Offsets 2 and 3 from U+2400 are the pictures for STX and ETX. Only these two are checked,
    // and the answer decides how every control character is drawn.
    return metrics.inFontUcs4(kControlPictures + 2) && metrics.inFontUcs4(kControlPictures + 3);
}

// Every frame ends in this byte after its ETX; in Latin-1 it would show as a stray "ÿ" on every line.
constexpr char16_t kFrameTrailer = 0xFF;

// The remaining control characters (STX, ETX, line breaks of a garbled report) drawn as their control
// pictures, or as <STX> where the font has none, so every log line stays one visible line. The frame
// trailer is not shown; the saved history keeps it.
QString visibleText(const QString& kept, bool pictures) {
    QString out;
    out.reserve(kept.size() + 8);
    for (QChar c : kept) {
        // Dropped only from the displayed text. The item's kept text still carries it, and
        // shownLines and copySelectedLine use that kept text.
        if (c.unicode() == kFrameTrailer)
            continue;
        if (c.unicode() >= 0x20)
            out += c;
        else if (pictures)
            out += QChar(static_cast<char16_t>(kControlPictures + c.unicode()));
        else
            out += QLatin1Char('<') + QLatin1String(kControlNames[c.unicode()]) + QLatin1Char('>');
    }
    return out;
}

}  // namespace

// The decoded log as rows of the decoder's columns.
class DecodedLogModel : public QAbstractTableModel {
  public:
    explicit DecodedLogModel(QObject* parent) : QAbstractTableModel(parent) {}
    int rowCount(const QModelIndex& parent = {}) const override {
        // A flat table: only the invisible root has rows, one per decoded entry.
        return parent.isValid() ? 0 : static_cast<int>(entries_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        // The column count comes from the decoder's titles, so the model and the header always
        // agree.
        return parent.isValid() ? 0 : static_cast<int>(protocol::columnTitles().size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        // The cells are built anew from the entry on each call; nothing per cell is cached.
        return protocol::cells(entries_[static_cast<std::size_t>(index.row())]).value(index.column());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
            return {};
        return protocol::columnTitles().value(section);
    }
    void append(std::vector<protocol::Entry> more) {
        if (more.empty())
            return;
        const int first = static_cast<int>(entries_.size());
        // The new rows follow the existing ones. With 10 entries and 3 more, rows 10 to 12 are
        // announced before the entries are moved in.
        beginInsertRows({}, first, first + static_cast<int>(more.size()) - 1);
        for (protocol::Entry& e : more)
            entries_.push_back(std::move(e));
        endInsertRows();
    }
    void clear() {
        // A reset rather than a row removal, since every row goes at once.
        beginResetModel();
        entries_.clear();
        endResetModel();
    }
    // No bounds check: row must be a valid source-model row, not a row of the filter.
    const protocol::Entry& entry(int row) const { return entries_[static_cast<std::size_t>(row)]; }

  private:
    std::vector<protocol::Entry> entries_;
};

// The rows of a unit, a command and a text, as the filter controls choose.
class DecodedLogFilter : public QSortFilterProxyModel {
  public:
    DecodedLogFilter(DecodedLogModel* model, QObject* parent) : QSortFilterProxyModel(parent), model_(model) {
        // The typed pointer is kept as model_ because filterAcceptsRow needs entry(), which the
        // generic source model does not offer.
        setSourceModel(model);
    }
    void set(const QString& unit, const QString& command, const QString& text) {
        unit_ = unit;
        command_ = command;
        text_ = text;
        // Re-runs filterAcceptsRow over every source row with the new criteria.
        invalidateFilter();
    }

  protected:
    bool filterAcceptsRow(int row, const QModelIndex&) const override {
        // The row here is a source row, so it indexes the model directly.
        return protocol::matches(model_->entry(row), unit_, command_, text_);
    }

  private:
    DecodedLogModel* model_;
    QString unit_, command_, text_;
};

ClockWidget::ClockWidget(QString dateFormat, QWidget* parent)
    : QWidget(parent), dateFormat_(std::move(dateFormat)), timer_(new QTimer(this)) {
    timer_->setInterval(kTickMs);
    connect(timer_, &QTimer::timeout, this, &ClockWidget::refresh);
    // An empty source installs the current-time default and reads it at once, so time_ is set
    // before the first paint. During this base constructor the virtual timeChanged still runs
    // ClockWidget's empty version. A subclass's override, such as the analog clock's tool tip,
    // first runs at the next refresh, which showing the clock triggers.
    setTimeSource({});
}

void ClockWidget::setTimeSource(TimeSource source) {
    // Any empty function, including the constructor's {}, falls back to the system clock.
    source_ = source ? std::move(source) : TimeSource([] { return QDateTime::currentDateTime(); });
    refresh();
}

void ClockWidget::refresh() {
    time_ = source_();
    timeChanged();
    update();
}

// Ticking only while shown: the window spends most of its life hidden.
void ClockWidget::showEvent(QShowEvent* event) {
    refresh();
    // The timer starts after the refresh above, so a newly shown clock is right at once instead of
    // one tick late.
    timer_->start();
    QWidget::showEvent(event);
}

void ClockWidget::hideEvent(QHideEvent* event) {
    timer_->stop();
    QWidget::hideEvent(event);
}

AnalogClock::AnalogClock(QWidget* parent) : ClockWidget(QStringLiteral("d-M-yyyy"), parent) {}

void AnalogClock::timeChanged() {
    setToolTip(dateText());
}

// The panel gives the analog clock a height of 60 and a width of about 90, so side is 60. The
// scale is then 60/200 = 0.3, and the face radius of 95 draws as about 28 pixels.
void AnalogClock::paintEvent(QPaintEvent*) {
    // Drawn on a 200 × 200 face centred in the widget.
    constexpr double kFace = 200.0;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(width() / 2.0, height() / 2.0);
    const double side = std::min(width(), height());
    p.scale(side / kFace, side / kFace);

    const QColor ink = palette().color(QPalette::WindowText);
    p.setPen(QPen(ink, 6));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(0, 0), 95, 95);
    // Sixty marks, each rotated 6 degrees from the last. Every fifth is an hour mark: wider and
    // longer, reaching from -86 to -70 instead of -80.
    for (int minute = 0; minute < 60; ++minute) {
        const bool hour = minute % 5 == 0;
        p.save();
        p.rotate(6.0 * minute);
        p.setPen(QPen(ink, hour ? 6 : 2));
        p.drawLine(QPointF(0, -86), QPointF(0, hour ? -70 : -80));
        p.restore();
    }

    const QTime t = shownTime().time();
    const auto hand = [&](double degrees, double length, double thickness, const QColor& colour) {
        p.save();
        p.rotate(degrees);
        p.setPen(QPen(colour, thickness, Qt::SolidLine, Qt::RoundCap));
        // Each hand starts 12 units past the centre as a short tail and points up (negative y)
        // before rotation. Qt's positive rotation then turns it clockwise on screen.
        p.drawLine(QPointF(0, 12), QPointF(0, -length));
        p.restore();
    };
    // The hour hand advances with the minutes. At 3:30, 30 × (3 + 30/60) = 105 degrees. The minute
    // hand moves with the seconds, while the second hand jumps a whole 6 degrees each tick.
    hand(30.0 * (t.hour() % 12 + t.minute() / 60.0), 48, 10, ink);
    hand(6.0 * (t.minute() + t.second() / 60.0), 72, 7, ink);
    hand(6.0 * t.second(), 80, 3, Qt::red);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::red);
    p.drawEllipse(QPointF(0, 0), 6, 6);
}

DigitalClock::DigitalClock(QWidget* parent) : ClockWidget(QStringLiteral("dd-MM-yyyy"), parent) {}

void DigitalClock::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    // The panel leaves this clock 90 − 60 = 30 pixels of height. The time gets the top 3/5, that
    // is 18 pixels, and the date the remaining 12.
    const QRect timeRect(0, 0, width(), height() * 3 / 5);
    const QRect dateRect(0, timeRect.bottom() + 1, width(), height() - timeRect.height());
    QFont f = font();
    f.setBold(true);
    f.setPixelSize(13);
    p.setFont(f);
    p.drawText(timeRect, Qt::AlignCenter, timeText());
    f.setBold(false);
    f.setPixelSize(10);
    p.setFont(f);
    p.drawText(dateRect, Qt::AlignHCenter | Qt::AlignTop, dateText());
}

CommunicationWindow::CommunicationWindow(TUSB_HID_Control& hid, HidLog& log, Prompter& prompter,
                                         FileChooser& files, QWidget* parent)
    : QWidget(parent, Qt::Window),
      hid_(hid),
      log_(log),
      prompter_(prompter),
      files_(files),
      devList_(new QListWidget(this)),
      clockPanel_(new QFrame(this)),
      analogClock_(new AnalogClock(clockPanel_)),
      digitalClock_(new DigitalClock(clockPanel_)),
      saveButton_(new QPushButton(QStringLiteral("Save History"), this)),
      clearButton_(new QPushButton(QStringLiteral("Clear History"), this)),
      autoScroll_(new QCheckBox(QStringLiteral("AutoScroll"), this)),
      history_(new QListWidget(this)),
      viewTabs_(new QTabBar(this)),
      bundleButton_(new QPushButton(QStringLiteral("Save Support Bundle\u2026"), this)),
      decodedView_(new QWidget(this)),
      unitFilter_(new QComboBox(decodedView_)),
      commandFilter_(new QComboBox(decodedView_)),
      textFilter_(new QLineEdit(decodedView_)),
      exportButton_(new QPushButton(QStringLiteral("Export JSON Lines\u2026"), decodedView_)),
      decodedTable_(new QTableView(decodedView_)),
      decodedModel_(new DecodedLogModel(this)),
      decodedFilter_(new DecodedLogFilter(decodedModel_, this)),
      flushTimer_(new QTimer(this)) {
    setWindowTitle(QStringLiteral("USB HID Control"));
    // A white window background, painted by the widget itself because autoFillBackground is on.
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    devList_->setObjectName(QStringLiteral("DevListBox"));
    devList_->setFixedSize(kDevListSize);

    clockPanel_->setObjectName(QStringLiteral("Panel_Clock"));
    clockPanel_->setFixedSize(kClockPanelSize);
    analogClock_->setObjectName(QStringLiteral("JvClock_Analoog"));
    analogClock_->setFixedHeight(kAnalogClockHeight);
    digitalClock_->setObjectName(QStringLiteral("JvClock_Digitaal"));
    auto* clocks = new QVBoxLayout(clockPanel_);
    clocks->setContentsMargins(0, 0, 0, 0);
    clocks->setSpacing(0);
    clocks->addWidget(analogClock_);
    clocks->addWidget(digitalClock_);

    saveButton_->setObjectName(QStringLiteral("Button_Save"));
    clearButton_->setObjectName(QStringLiteral("Button_Clear"));
    for (QPushButton* b : {saveButton_, clearButton_}) {
        b->setFixedSize(kButtonSize);
        b->setAutoDefault(true);  // Enter presses the focused button, as Space does
    }
    autoScroll_->setObjectName(QStringLiteral("AutoScroll_CheckBox"));
    autoScroll_->setFixedSize(kButtonSize.width(), kCheckBoxHeight);
    // On by default, so new lines scroll into view until the user turns this off.
    autoScroll_->setChecked(true);

    history_->setObjectName(QStringLiteral("HistoryListBox"));
    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::TypeWriter);
    mono.setPixelSize(kHistoryFontPixels);
    history_->setFont(mono);
    history_->setSelectionMode(QAbstractItemView::SingleSelection);
    history_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    history_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    history_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Mouse events of a list arrive at its viewport, not at the list, so the right-click handling
    // in eventFilter watches the viewport.
    history_->viewport()->installEventFilter(this);
    // One row height for both the raw list's size hints and the table's rows, so the two views
    // line up row for row.
    rowHeight_ = history_->fontMetrics().height() + 2;
    controlPictures_ = hasControlPictures(history_->font());

    flushTimer_->setObjectName(QStringLiteral("HistoryFlushTimer"));
    // Single-shot, and addLine starts it only when it is idle, so a burst of lines gets one flush
    // at most kBatchMs after its first line.
    flushTimer_->setSingleShot(true);
    flushTimer_->setInterval(kBatchMs);
    connect(flushTimer_, &QTimer::timeout, this, &CommunicationWindow::flushPendingLines);

    // The log raw (as given) or decoded: one frame a row, filtered by unit, command and text.
    viewTabs_->setObjectName(QStringLiteral("HistoryViewTabs"));
    viewTabs_->addTab(QStringLiteral("Raw"));
    viewTabs_->addTab(QStringLiteral("Decoded"));
    viewTabs_->setFixedHeight(kButtonSize.height());
    viewTabs_->setDrawBase(false);
    bundleButton_->setObjectName(QStringLiteral("Button_SupportBundle"));
    bundleButton_->setFixedSize(kBundleButtonSize);
    bundleButton_->setAutoDefault(true);
    decodedView_->setObjectName(QStringLiteral("DecodedView"));
    unitFilter_->setObjectName(QStringLiteral("DecodedUnitFilter"));
    unitFilter_->addItem(kAllUnits);
    unitFilter_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    commandFilter_->setObjectName(QStringLiteral("DecodedCommandFilter"));
    commandFilter_->addItem(kAllCommands);
    commandFilter_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    textFilter_->setObjectName(QStringLiteral("DecodedTextFilter"));
    textFilter_->setPlaceholderText(QStringLiteral("Filter"));
    textFilter_->setClearButtonEnabled(true);
    exportButton_->setObjectName(QStringLiteral("Button_ExportJsonl"));
    exportButton_->setAutoDefault(true);
    decodedTable_->setObjectName(QStringLiteral("DecodedTable"));
    // The table shows the filter proxy, not the model, so every filter change reaches it without
    // touching the entries.
    decodedTable_->setModel(decodedFilter_);
    decodedTable_->setFont(mono);
    decodedTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
    decodedTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    decodedTable_->setWordWrap(false);
    decodedTable_->verticalHeader()->hide();
    decodedTable_->verticalHeader()->setDefaultSectionSize(rowHeight_);
    decodedTable_->horizontalHeader()->setStretchLastSection(true);
    // Width of a digit in the log's font. At 7 pixels, the time column's 23 characters make 161
    // pixels.
    const int charWidth = QFontMetrics(mono).horizontalAdvance(QLatin1Char('0'));
    // Only the columns listed in kDecodedColumnChars get a width; the stretched last section takes
    // what remains.
    for (int c = 0; c < static_cast<int>(std::size(kDecodedColumnChars)); ++c)
        decodedTable_->setColumnWidth(c, kDecodedColumnChars[c] * charWidth);
    auto* filters = new QHBoxLayout;
    filters->setContentsMargins(0, 0, 0, 0);
    filters->setSpacing(kGap);
    filters->addWidget(unitFilter_);
    filters->addWidget(commandFilter_);
    filters->addWidget(textFilter_, 1);
    filters->addWidget(exportButton_);
    auto* decoded = new QVBoxLayout(decodedView_);
    decoded->setContentsMargins(0, 0, 0, 0);
    decoded->setSpacing(kGap);
    decoded->addLayout(filters);
    decoded->addWidget(decodedTable_, 1);
    // The tab bar starts on "Raw", so only the raw list is shown. showView switches between the
    // two views, which share the same stretch slot.
    decodedView_->hide();

    // The device list and the clock keep their place; the buttons follow the right edge, the log all four.
    auto* top = new QHBoxLayout;
    top->setSpacing(kGap);
    top->addWidget(devList_);
    top->addWidget(clockPanel_);
    top->addStretch(1);
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(kGap);
    buttons->addWidget(saveButton_);
    buttons->addWidget(clearButton_);
    buttons->addWidget(autoScroll_);
    buttons->addStretch(1);
    top->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->setSpacing(kMargin);
    layout->addLayout(top);
    auto* views = new QHBoxLayout;
    views->setSpacing(kGap);
    views->addWidget(viewTabs_);
    views->addStretch(1);
    views->addWidget(bundleButton_);
    layout->addLayout(views);
    layout->addWidget(history_, 1);
    layout->addWidget(decodedView_, 1);
    resize(kClientWidth, kClientHeight);

    connect(&log_, &HidLog::lineAdded, this, &CommunicationWindow::addLine);
    connect(&log_, &HidLog::cleared, this, &CommunicationWindow::clearView);
    connect(&hid_, &TUSB_HID_Control::deviceListChanged, this, &CommunicationWindow::rebuildDeviceList);
    connect(saveButton_, &QPushButton::clicked, this, &CommunicationWindow::saveHistory);
    // The button clears the log, not the view. The view empties only through the log's cleared
    // signal, connected above.
    connect(clearButton_, &QPushButton::clicked, &log_, &HidLog::clear);
    connect(viewTabs_, &QTabBar::currentChanged, this, &CommunicationWindow::showView);
    connect(unitFilter_, &QComboBox::currentIndexChanged, this, &CommunicationWindow::applyFilter);
    connect(commandFilter_, &QComboBox::currentIndexChanged, this, &CommunicationWindow::applyFilter);
    connect(textFilter_, &QLineEdit::textChanged, this, &CommunicationWindow::applyFilter);
    connect(exportButton_, &QPushButton::clicked, this, &CommunicationWindow::exportJsonLines);
    connect(bundleButton_, &QPushButton::clicked, this, &CommunicationWindow::saveSupportBundle);

    // Lines logged before this window existed wait like any others. No timer is started for them,
    // so they appear at the first show, or earlier if a save or export flushes.
    pending_ = log_.lines();
    // Filled now rather than waiting for the first deviceListChanged signal.
    rebuildDeviceList();
}

void CommunicationWindow::setTimeSource(const TimeSource& source) {
    analogClock_->setTimeSource(source);
    digitalClock_->setTimeSource(source);
}

void CommunicationWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A hidden window only collects lines, so showing it flushes them. The scroll below still runs
    // when nothing was pending, so the newest line is in view again.
    flushPendingLines();
    if (autoScroll_->isChecked())
        history_->scrollToBottom();
}

void CommunicationWindow::closeEvent(QCloseEvent* event) {
    hide();
    // The close is refused after hiding, so the window, its log view and its filters survive and
    // show the same state when reopened.
    event->ignore();
}

// A right click copies the selected line; like a list box, it does not select the line under the mouse.
bool CommunicationWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == history_->viewport()) {
        const auto type = event->type();
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
            type == QEvent::MouseButtonDblClick) {
            // Press, release and double click of the right button are all consumed, so the list
            // never moves its selection. The copy happens once, on release.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
                if (type == QEvent::MouseButtonRelease)
                    copySelectedLine();
                return true;
            }
        }
    }
    // Every other event, and every other watched object, goes to the base class.
    return QWidget::eventFilter(watched, event);
}

// A hidden window gathers its lines until it is shown: nothing to lay out or paint before then.
void CommunicationWindow::addLine(const QString& line) {
    pending_ << line;
    // No timer while hidden: lines then wait in pending_ until showEvent. With one report a
    // millisecond, a visible window takes in about 40 lines a flush.
    if (isVisible() && !flushTimer_->isActive())
        flushTimer_->start();
}

void CommunicationWindow::flushPendingLines() {
    // The flush may also come from showing, saving or exporting. Stopping the timer here cancels
    // the queued flush, whose lines this call takes now.
    flushTimer_->stop();
    if (pending_.isEmpty())
        return;
    const QFontMetrics metrics = history_->fontMetrics();
    std::vector<protocol::Entry> decoded;
    for (const QString& line : std::as_const(pending_)) {
        // The decoder is only replaced in clearView, so every line goes through it exactly once,
        // in log order. One line may yield no entries or several.
        for (protocol::Entry& e : decoder_.feed(line)) {
            // The filters offer what the log holds.
            if (e.frame && !e.frame->unit.isEmpty() && unitFilter_->findText(e.frame->unit) < 0)
                unitFilter_->addItem(e.frame->unit);
            if (e.frame && !e.frame->name.isEmpty() && commandFilter_->findText(e.frame->name) < 0)
                commandFilter_->addItem(e.frame->name);
            decoded.push_back(std::move(e));
        }
    }
    // One insertion for the whole batch, so the table and its filter handle a single row range.
    decodedModel_->append(std::move(decoded));
    QList<QListWidgetItem*> items;
    items.reserve(pending_.size());
    for (const QString& line : std::as_const(pending_)) {
        const QString kept = keptText(line);
        auto* item = new QListWidgetItem(visibleText(kept, controlPictures_));
        // The displayed text hides control characters and the trailer. Saving and copying read
        // this kept text from UserRole instead.
        item->setData(Qt::UserRole, kept);
        // Widest line so far plus the margin. A line measured at 500 pixels makes it at least 516.
        scrollWidth_ = std::max(scrollWidth_, metrics.horizontalAdvance(item->text()) + kScrollMargin);
        items << item;
    }
    pending_.clear();

    // Updates are off while items go in, so the list repaints once for the batch and not once per
    // line.
    history_->setUpdatesEnabled(false);
    for (QListWidgetItem* item : std::as_const(items)) {
        // The widest hint sets the horizontal scroll range; a hint also spares the view measuring every line.
        item->setSizeHint(QSize(scrollWidth_, rowHeight_));
        history_->addItem(item);
    }
    history_->setUpdatesEnabled(true);
    // Scrolling a hidden list would lay it out for nothing; showing the window flushes and scrolls.
    if (autoScroll_->isChecked() && isVisible()) {
        // items is not empty here: pending_ held at least one line past the early return.
        QListWidgetItem* newest = items.last();
        history_->setCurrentItem(newest);
        history_->scrollToItem(newest);
        // The newest line becomes current, so keyboard navigation starts there, but no line stays
        // highlighted. A right click then copies nothing until the user selects a line.
        history_->clearSelection();
    }
}

void CommunicationWindow::clearView() {
    flushTimer_->stop();
    // Pending lines are dropped with the view, so lines logged before the clear never appear after
    // it.
    pending_.clear();
    history_->clear();
    // The only place the scroll width shrinks. The next flush measures from zero again.
    scrollWidth_ = 0;
    // A fresh decoder, so no state from the cleared log carries into the decoding of new lines.
    decoder_ = protocol::LogDecoder();
    decodedModel_->clear();
    for (QComboBox* box : {unitFilter_, commandFilter_}) {
        // Back to the "All" entry before the names are removed. Removing the current item would
        // otherwise move the selection, and with it the filter, once per removal.
        box->setCurrentIndex(0);
        // Item 0 is the "All" entry and stays; only names gathered from the log go.
        while (box->count() > 1)
            box->removeItem(1);
    }
}

void CommunicationWindow::showView(int index) {
    // Tab 0 is the raw list and tab 1 the decoded view; exactly one of them is visible.
    history_->setVisible(index == 0);
    decodedView_->setVisible(index == 1);
}

void CommunicationWindow::applyFilter() {
    // Index 0 is the "All" entry and passes an empty string instead of its caption. The text
    // filter is passed as typed.
    decodedFilter_->set(unitFilter_->currentIndex() > 0 ? unitFilter_->currentText() : QString(),
                        commandFilter_->currentIndex() > 0 ? commandFilter_->currentText() : QString(),
                        textFilter_->text());
}

std::vector<protocol::Entry> CommunicationWindow::shownEntries() const {
    std::vector<protocol::Entry> out;
    // Proxy rows are mapped back to source rows. The proxy is not sorted, so the rows keep log
    // order.
    for (int row = 0; row < decodedFilter_->rowCount(); ++row)
        out.push_back(decodedModel_->entry(decodedFilter_->mapToSource(decodedFilter_->index(row, 0)).row()));
    return out;
}

std::optional<QString> CommunicationWindow::askSavePath(const QString& title, const QString& filter,
                                                        const QString& extension) {
    FileChooser::Request request;
    request.title = title;
    request.filter = filter;
    request.defaultExtension = extension;
    request.initialDir = QDir::currentPath();
    // Overwrite prompt on. A cancelled dialog leaves the optional empty, and each caller then
    // returns without saving.
    request.overwritePrompt = true;
    return files_.saveFile(request);
}

// What the decoded view shows, filtered as it is, one JSON object a line.
void CommunicationWindow::exportJsonLines() {
    const auto path = askSavePath(QStringLiteral("Export JSON Lines"),
                                  QStringLiteral("JSON Lines (*.jsonl)|*.jsonl"), QStringLiteral("jsonl"));
    if (!path)
        return;
    // Flushed after the dialog, so lines logged while it was open are exported too.
    flushPendingLines();
    QByteArray out;
    for (const protocol::Entry& e : shownEntries())
        out += protocol::jsonLine(e).toUtf8() + '\n';
    // Only a failure is reported; a successful export shows nothing.
    if (QString error; !files::writeOutput(*path, out, &error))
        prompter_.error(QStringLiteral("The JSON Lines could not be saved to %1:\r\n%2").arg(*path, error));
}

void CommunicationWindow::saveSupportBundle() {
    const auto path = askSavePath(QStringLiteral("Save Support Bundle"), QStringLiteral("Zip (*.zip)|*.zip"),
                                  QStringLiteral("zip"));
    if (!path)
        return;
    flushPendingLines();
    bundle::Input in;
    in.program = QStringLiteral("stationdesk");
    // The device list as it is now, not as the list box last showed it.
    in.devices = hid_.deviceList();
    // The log's own lines, unfiltered and untouched by the view. An empty log adds no log file to
    // the bundle.
    if (!log_.lines().isEmpty())
        in.logs.push_back({QStringLiteral("communication-window"), log_.lines()});
    in.noConfiguration = QStringLiteral("the station was not read as a whole in this session.");
    // Optional: without a source, the bundle holds only what this window knows.
    if (bundleSource_)
        bundleSource_(in);
    QString error;
    if (!bundle::writeZip(*path, bundle::files(in), &error))
        prompter_.error(
            QStringLiteral("The support bundle could not be saved to %1:\r\n%2").arg(*path, error));
}

void CommunicationWindow::rebuildDeviceList() {
    devList_->clear();
    devList_->addItems(hid_.deviceList());
}

QStringList CommunicationWindow::shownLines() const {
    QStringList lines;
    lines.reserve(history_->count());
    for (int row = 0; row < history_->count(); ++row)
        lines << history_->item(row)->data(Qt::UserRole).toString();
    return lines;
}

void CommunicationWindow::saveHistory() {
    const auto path =
        askSavePath(QString::fromLatin1(kSaveTitle), QString::fromLatin1(kSaveFilter), QStringLiteral("txt"));
    if (!path)
        return;
    // Flushed first, so the file holds every line logged up to now, not just those already shown.
    flushPendingLines();
    QString reason;
    if (!saveLines(*path, shownLines(), &reason))
        prompter_.error(QStringLiteral("The history could not be saved to %1:\r\n%2").arg(*path, reason));
}

void CommunicationWindow::copySelectedLine() {
    const auto selected = history_->selectedItems();
    if (selected.isEmpty())
        return;
    // The kept text of the single selected line, ending in CRLF.
    QGuiApplication::clipboard()->setText(selected.first()->data(Qt::UserRole).toString() +
                                          QStringLiteral("\r\n"));
    // Shown only after a copy; with no selection the method returns silently.
    prompter_.information(QStringLiteral("Copied :)"));
}

}  // namespace sd
