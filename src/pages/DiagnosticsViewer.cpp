/*
 * Shows a diagnostics log as a filter bar over a plot of cellular and Wi-Fi signal against time
 * and a table of the records. setLog fills a QStandardItemModel whose items carry each record's
 * index in rows_ (kRowRole) and a sort value (kSortRole), hands the rows to the plot and resets
 * the filters. Each change to a filter control runs applyFilter, which stores a DiagnosticsFilter
 * in the FilterProxy, re-filters the table, and passes the surviving record indices to the plot as
 * event marks and the time bounds as its window. The table's current row is highlighted on the
 * plot, and a click on the plot selects that record in the table.
 */
#include "pages/DiagnosticsViewer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <limits>

namespace sd {

using diagnostics::Row;

namespace {

// Value the proxy sorts by, so a column orders by time or number instead of by its shown text.
constexpr int kSortRole = Qt::UserRole + 1;
// Index of the record in rows_; it stays with the item through the proxy's sorting and filtering.
constexpr int kRowRole = Qt::UserRole + 2;

// The plot's frame: axis texts left and right, time texts and the event strip below.
constexpr int kMarginLeft = 46;
constexpr int kMarginRight = 46;
constexpr int kMarginTop = 24;
constexpr int kMarginBottom = 44;
constexpr int kEventStrip = 10;
// rowAt picks the nearest shown record whose x lies within this reach of the pointer.
constexpr int kHoverReach = 6;  // pixels
// The cellular column runs 0..99 for the codes a modem reports; Wi-Fi is dBm, at most 0.
constexpr int kCellularTop = 100;
// Wi-Fi axis bottom unless a record lies lower; its top is always 0.
constexpr int kWifiBottom = -100;
// Five bands give six value labels per axis, for k = 0..5.
constexpr int kHorizontalLines = 5;
// Largest tick count a chosen time step may give; past the longest step the count can go above it.
constexpr int kMaxTimeTicks = 8;

const QColor kCellularColor(0x1F, 0x6F, 0xC5);
const QColor kWifiColor(0x31, 0xAA, 0x37);
const QColor kFaultColor(0xD0, 0x30, 0x30);
const QColor kLinkColor(0xE0, 0x8A, 0x00);
const QColor kEventColor(0x80, 0x80, 0x80);

// What kind of event a mark shows: faults red, link changes orange, the rest grey.
QColor eventColor(const QString& event) {
    // Fault words match anywhere in any case and are tested first, so a link event that mentions a
    // timeout is red; link phrases must begin the text and match case.
    static const std::array<const char*, 5> faults{"Exeption", "Interrupt", "timeout", "reset", "Faulted"};
    static const std::array<const char*, 3> links{"Wi-Fi connection", "Cellular connection",
                                                  "Data connection"};
    for (const char* f : faults) {
        if (event.contains(QLatin1String(f), Qt::CaseInsensitive))
            return kFaultColor;
    }
    for (const char* l : links) {
        if (event.startsWith(QLatin1String(l)))
            return kLinkColor;
    }
    return kEventColor;
}

// A real signal: cellular 0 is the modem's "unknown", Wi-Fi 0 a record without a strength.
std::optional<int> signalOf(const std::optional<int>& value) {
    return value && *value != 0 ? value : std::nullopt;
}

// Trailing tabs go before the inner ones become separators, so "a\tb\t\t" shows as "a | b".
QString shownEvent(const QString& event) {
    QString text = event;
    while (text.endsWith(u'\t'))
        text.chop(1);
    return text.replace(u'\t', QStringLiteral(" | "));
}

// The multi-argument arg fills %1..%6 in one pass, so a percent sign inside a field is not
// replaced again.
QString tipOf(const Row& row) {
    return QStringLiteral("%1\nrssi cellular %2, rssi Wi-Fi %3, %4\nChargeBox %5\n%6")
        .arg(row.dateTime, row.rssiCellular, row.rssiWifi, row.onlineType, row.chargeBox,
             shownEvent(row.event));
}

// Tick steps for the time axis, in seconds.
constexpr std::array<qint64, 9> kTimeSteps{600,       1800,  3600,      3 * 3600, 6 * 3600,
                                           12 * 3600, 86400, 2 * 86400, 7 * 86400};

// Filters by the record in rows_ at the source row index, since the items hold only display text;
// sorting stays with the base class by its sort role.
class FilterProxy : public QSortFilterProxyModel {
  public:
    // Holds the list by reference: it must outlive the proxy and be the list the source model was
    // filled from.
    FilterProxy(const QList<Row>& rows, QObject* parent) : QSortFilterProxyModel(parent), rows_(rows) {}
    // invalidateFilter is protected; this lets applyFilter re-run filterAcceptsRow after writing
    // filter_.
    void refresh() { invalidateFilter(); }

  protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex&) const override {
        // A source row with no matching record is rejected instead of read out of range.
        return sourceRow < rows_.size() && filter_.accepts(rows_.at(sourceRow));
    }

  public:
    DiagnosticsFilter filter_;

  private:
    const QList<Row>& rows_;
};

}  // namespace

// Every set criterion must hold and unset ones pass all records. A record without a ChargeBox
// fails once one is chosen; with either time bound set a record without a valid time fails, and
// both bounds are inclusive.
bool DiagnosticsFilter::accepts(const Row& row) const {
    if (chargeBox && row.box != chargeBox)
        return false;
    if (!text.isEmpty() && !row.event.contains(text, Qt::CaseInsensitive))
        return false;
    if (from.isValid() || to.isValid()) {
        if (!row.time.isValid())
            return false;
        if ((from.isValid() && row.time < from) || (to.isValid() && row.time > to))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------- plot

DiagnosticsPlot::DiagnosticsPlot(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Diag_Plot"));
    // Tracking delivers mouseMoveEvent with no button held, for the hover line and tooltip.
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

void DiagnosticsPlot::setRows(const QList<Row>& rows) {
    rows_ = rows;
    // Every record carries an event mark until setMarked says otherwise; highlight and hover reset
    // because old indices may not fit the new rows.
    marked_.assign(std::size_t(rows.size()), true);
    highlighted_ = hovered_ = -1;
    update();
}

void DiagnosticsPlot::setMarked(const std::vector<bool>& marked) {
    marked_ = marked;
    // Padded or cut to the row count, so paintEvent's marked_[i] stays in range; missing entries
    // are unmarked.
    marked_.resize(std::size_t(rows_.size()), false);
    update();
}

void DiagnosticsPlot::setWindow(const QDateTime& from, const QDateTime& to) {
    // An invalid bound leaves that end open, taken from the records' own times.
    from_ = from;
    to_ = to;
    update();
}

void DiagnosticsPlot::setHighlighted(int row) {
    highlighted_ = row;
    update();
}

QRect DiagnosticsPlot::plotArea() const {
    return rect().adjusted(kMarginLeft, kMarginTop, -kMarginRight, -kMarginBottom);
}

bool DiagnosticsPlot::shown(int row) const {
    // Records without a valid time are never plotted; window bounds are inclusive.
    const QDateTime& t = rows_.at(row).time;
    return t.isValid() && (!from_.isValid() || t >= from_) && (!to_.isValid() || t <= to_);
}

// The window start if set, else the earliest valid record time.
qint64 DiagnosticsPlot::firstMs() const {
    if (from_.isValid())
        return from_.toMSecsSinceEpoch();
    qint64 first = std::numeric_limits<qint64>::max();
    for (const Row& r : rows_) {
        if (r.time.isValid())
            first = std::min(first, r.time.toMSecsSinceEpoch());
    }
    return first;
}

qint64 DiagnosticsPlot::lastMs() const {
    if (to_.isValid())
        return to_.toMSecsSinceEpoch();
    qint64 last = std::numeric_limits<qint64>::min();
    for (const Row& r : rows_) {
        if (r.time.isValid())
            last = std::max(last, r.time.toMSecsSinceEpoch());
    }
    return last;
}

double DiagnosticsPlot::xOf(qint64 ms) const {
    const QRect area = plotArea();
    const qint64 first = firstMs();
    // The span is at least 1 ms, so equal first and last times do not divide by zero. Example:
    // first 0, last 10000, width 900, ms 5000 gives left + 450.
    const qint64 span = std::max<qint64>(lastMs() - first, 1);
    return area.left() + double(ms - first) * area.width() / double(span);
}

int DiagnosticsPlot::rowAt(const QPoint& pos) const {
    // Starting at 6.5 accepts records up to that far in x only; on a tie the earlier record in
    // rows_ wins because the test is strict.
    int best = -1;
    double bestDistance = kHoverReach + 0.5;
    for (int i = 0; i < rows_.size(); ++i) {
        if (!shown(i))
            continue;
        const double d = std::abs(xOf(rows_.at(i).time.toMSecsSinceEpoch()) - pos.x());
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

void DiagnosticsPlot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect area = plotArea();
    const QFontMetrics fm = p.fontMetrics();
    p.setPen(QColor(0xC8, 0xC8, 0xC8));
    p.drawRect(area);

    bool any = false;
    // The cellular range starts at 0..100 and only widens, e.g. a value of 120 lifts the top to
    // 120; the Wi-Fi range starts at -100..0 and only extends down.
    int cellularLow = 0, cellularHigh = kCellularTop, wifiLow = kWifiBottom;
    for (int i = 0; i < rows_.size(); ++i) {
        if (!shown(i))
            continue;
        any = true;
        if (const auto c = signalOf(rows_.at(i).cellular)) {
            cellularLow = std::min(cellularLow, *c);
            cellularHigh = std::max(cellularHigh, *c);
        }
        if (const auto w = signalOf(rows_.at(i).wifi))
            wifiLow = std::min(wifiLow, *w);
    }
    // With nothing to show, firstMs and lastMs are never used for drawing.
    if (!any) {
        p.setPen(palette().color(QPalette::PlaceholderText));
        p.drawText(area, Qt::AlignCenter, QStringLiteral("No records with a time to plot"));
        return;
    }
    const auto yOf = [&area](int value, int low, int high) {
        // low maps to the bottom edge and high to the top; a span of at least 1 avoids division by
        // zero.
        return area.bottom() - double(value - low) * area.height() / double(std::max(high - low, 1));
    };

    // Grid and both value axes.
    for (int k = 0; k <= kHorizontalLines; ++k) {
        const double y = area.bottom() - double(k) * area.height() / kHorizontalLines;
        p.setPen(QColor(0xEE, 0xEE, 0xEE));
        p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        // Integer steps: cellular 0..100 at k = 2 labels 40; Wi-Fi -100..0 at k = 2 labels -60.
        const int cellular = cellularLow + (cellularHigh - cellularLow) * k / kHorizontalLines;
        const int wifi = wifiLow + (0 - wifiLow) * k / kHorizontalLines;
        p.setPen(kCellularColor);
        p.drawText(QRectF(0, y - fm.height() / 2.0, kMarginLeft - 4, fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, QString::number(cellular));
        p.setPen(kWifiColor);
        p.drawText(QRectF(area.right() + 4, y - fm.height() / 2.0, kMarginRight - 4, fm.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, QString::number(wifi));
    }

    // Time ticks at a step that leaves room for their texts.
    const qint64 first = firstMs();
    const qint64 last = lastMs();
    const qint64 spanSeconds = std::max<qint64>((last - first) / 1000, 1);
    qint64 step = kTimeSteps.back();
    // The first step giving at most eight ticks wins. For a two-day span of 172800 s: 600 gives
    // 288, 1800 gives 96, 3600 gives 48, 10800 gives 16, 21600 gives 8, so six hours.
    for (qint64 s : kTimeSteps) {
        if (spanSeconds / s <= kMaxTimeTicks) {
            step = s;
            break;
        }
    }
    const qint64 stepMs = step * 1000;
    // Hour steps or spans over a day add the date, since hh:mm alone would repeat.
    const bool withDate = step >= 3600 || spanSeconds > 86400;
    // Ticks fall on whole multiples of the step since the epoch, in UTC; a first time lying
    // exactly on a multiple gets no tick of its own.
    for (qint64 t = (first / stepMs + 1) * stepMs; t <= last; t += stepMs) {
        const double x = xOf(t);
        p.setPen(QColor(0xEE, 0xEE, 0xEE));
        p.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(t, Qt::UTC);
        const QString label =
            when.toString(withDate ? QStringLiteral("MM-dd hh:mm") : QStringLiteral("hh:mm"));
        p.setPen(palette().color(QPalette::WindowText));
        const double w = fm.horizontalAdvance(label);
        // Time labels sit below the event strip.
        p.drawText(QRectF(x - w / 2, area.bottom() + kEventStrip + 4, w + 2, fm.height()), Qt::AlignCenter,
                   label);
    }

    // The two signals; a record without one breaks its line.
    const auto series = [&](auto value, int low, int high, const QColor& color) {
        QPainterPath path;
        bool open = false;
        std::vector<std::pair<qint64, std::optional<int>>> points;
        for (int i = 0; i < rows_.size(); ++i) {
            if (shown(i))
                points.emplace_back(rows_.at(i).time.toMSecsSinceEpoch(), value(rows_.at(i)));
        }
        std::stable_sort(points.begin(), points.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [t, v] : points) {
            if (!v) {
                open = false;
                continue;
            }
            const QPointF at(xOf(t), yOf(*v, low, high));
            if (open)
                path.lineTo(at);
            else
                path.moveTo(at);
            open = true;
        }
        p.setPen(QPen(color, 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    };
    // Signal lines use every record in the time window, not only those passing the ChargeBox or
    // text filter; each series is scaled to the range its own axis labels show.
    series([](const Row& r) { return signalOf(r.cellular); }, cellularLow, cellularHigh, kCellularColor);
    series([](const Row& r) { return signalOf(r.wifi); }, wifiLow, 0, kWifiColor);

    // Events below the time axis.
    for (int i = 0; i < rows_.size(); ++i) {
        // Only records the table filter passes get an event mark.
        if (!shown(i) || !marked_[std::size_t(i)])
            continue;
        const double x = xOf(rows_.at(i).time.toMSecsSinceEpoch());
        p.setPen(QPen(eventColor(rows_.at(i).event), 1));
        p.drawLine(QPointF(x, area.bottom() + 2), QPointF(x, area.bottom() + kEventStrip));
    }
    // The table's current record and the hovered one each get a dashed line; both can show at
    // once.
    for (int row : {highlighted_, hovered_}) {
        if (row >= 0 && row < rows_.size() && shown(row)) {
            const double x = xOf(rows_.at(row).time.toMSecsSinceEpoch());
            p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1, Qt::DashLine));
            p.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom() + kEventStrip));
        }
    }

    // Legend.
    int x = area.left();
    // Legend entries run along the top margin, each starting after the previous text.
    for (const auto& [text, color] : {std::pair{QStringLiteral("rssi cellular (left)"), kCellularColor},
                                      std::pair{QStringLiteral("rssi Wi-Fi, dBm (right)"), kWifiColor}}) {
        p.setPen(QPen(color, 2));
        const int y = kMarginTop / 2;
        p.drawLine(x, y, x + 16, y);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(QPoint(x + 20, y + fm.ascent() / 2 - 1), text);
        x += 28 + fm.horizontalAdvance(text);
    }
}

void DiagnosticsPlot::mouseMoveEvent(QMouseEvent* event) {
    const int row = rowAt(event->position().toPoint());
    // hovered is emitted only when the nearest record changes, while the tooltip follows every
    // move.
    if (row != hovered_) {
        hovered_ = row;
        update();
        Q_EMIT hovered(row);
    }
    if (row >= 0)
        QToolTip::showText(event->globalPosition().toPoint(), tipOf(rows_.at(row)), this);
    else
        QToolTip::hideText();
}

void DiagnosticsPlot::mouseReleaseEvent(QMouseEvent* event) {
    // Acts on release, and a click away from any record does nothing.
    const int row = rowAt(event->position().toPoint());
    if (row >= 0)
        Q_EMIT clicked(row);
}

void DiagnosticsPlot::leaveEvent(QEvent*) {
    // Clears the hover line and tells listeners, since no move event follows the pointer out.
    if (hovered_ >= 0) {
        hovered_ = -1;
        update();
        Q_EMIT hovered(-1);
    }
}

// ---------------------------------------------------------------- window

DiagnosticsViewer::DiagnosticsViewer(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("DiagnosticsViewer"));
    resize(1000, 700);

    // Created without a parent; the splitter adopts it below.
    plot_ = new DiagnosticsPlot;

    box_ = new QComboBox;
    box_->setObjectName(QStringLiteral("Diag_ChargeBox_ComboBox"));
    text_ = new QLineEdit;
    text_->setObjectName(QStringLiteral("Diag_Event_Edit"));
    text_->setPlaceholderText(QStringLiteral("part of the event text"));
    text_->setClearButtonEnabled(true);
    // The check enables both editors, and filter() reads their times only while it is checked.
    range_ = new QCheckBox(QStringLiteral("&Time from"));
    range_->setObjectName(QStringLiteral("Diag_TimeRange_CheckBox"));
    const QString timeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    from_ = new QDateTimeEdit;
    from_->setObjectName(QStringLiteral("Diag_From_Edit"));
    to_ = new QDateTimeEdit;
    to_->setObjectName(QStringLiteral("Diag_To_Edit"));
    for (QDateTimeEdit* e : {from_, to_}) {
        // UTC, matching the plot's tick labels and the records' times it is compared with.
        e->setTimeSpec(Qt::UTC);
        e->setDisplayFormat(timeFormat);
        e->setCalendarPopup(true);
        e->setEnabled(false);
    }
    count_ = new QLabel;
    count_->setObjectName(QStringLiteral("Diag_Count_Label"));

    auto* filters = new QHBoxLayout;
    auto* boxLabel = new QLabel(QStringLiteral("&ChargeBox:"));
    boxLabel->setBuddy(box_);
    auto* textLabel = new QLabel(QStringLiteral("&Event:"));
    textLabel->setBuddy(text_);
    filters->addWidget(boxLabel);
    filters->addWidget(box_);
    filters->addSpacing(12);
    filters->addWidget(textLabel);
    filters->addWidget(text_, 1);
    filters->addSpacing(12);
    filters->addWidget(range_);
    filters->addWidget(from_);
    filters->addWidget(new QLabel(QStringLiteral("to")));
    filters->addWidget(to_);
    filters->addSpacing(12);
    filters->addWidget(count_);

    model_ = new QStandardItemModel(this);
    model_->setHorizontalHeaderLabels(diagnostics::kHeader.split(u'\t'));
    // The proxy reads rows_ by reference, so setLog must assign rows_ before it refills the model.
    auto* proxy = new FilterProxy(rows_, this);
    proxy_ = proxy;
    proxy_->setSourceModel(model_);
    // Sorting uses the per-item sort values set in setLog.
    proxy_->setSortRole(kSortRole);
    table_ = new QTableView;
    table_->setObjectName(QStringLiteral("Diag_Table"));
    table_->setModel(proxy_);
    table_->setSortingEnabled(true);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setAlternatingRowColors(true);
    table_->verticalHeader()->hide();
    // One line per record, so a long debug record does not hide its neighbours; its tooltip holds it all.
    table_->setWordWrap(false);
    // Font height plus 6 px keeps every row one line tall.
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    table_->horizontalHeader()->setStretchLastSection(true);

    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->addWidget(plot_);
    splitter->addWidget(table_);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);
    splitter->setChildrenCollapsible(false);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(splitter, 1);

    connect(box_, &QComboBox::currentIndexChanged, this, [this] { applyFilter(); });
    connect(text_, &QLineEdit::textChanged, this, [this] { applyFilter(); });
    connect(range_, &QCheckBox::toggled, this, [this](bool on) {
        from_->setEnabled(on);
        to_->setEnabled(on);
        applyFilter();
    });
    connect(from_, &QDateTimeEdit::dateTimeChanged, this, [this] { applyFilter(); });
    connect(to_, &QDateTimeEdit::dateTimeChanged, this, [this] { applyFilter(); });
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // kRowRole maps the proxy row back to the record index the plot uses.
                plot_->setHighlighted(current.isValid() ? current.data(kRowRole).toInt() : -1);
            });
    const auto selectRow = [this](int row) {
        // Model rows are appended in record order, so the record index is the source row; a record
        // filtered out maps to an invalid index and nothing is selected.
        const QModelIndex at = proxy_->mapFromSource(model_->index(row, 0));
        if (at.isValid()) {
            table_->selectRow(at.row());
            table_->scrollTo(at);
        }
    };
    connect(plot_, &DiagnosticsPlot::clicked, this, selectRow);
}

void DiagnosticsViewer::setLog(const QString& path, const QList<Row>& rows) {
    setWindowTitle(QStringLiteral("Diagnostics - %1").arg(QFileInfo(path).fileName()));
    // Assigned before the model is refilled, because the proxy filters the appended rows against
    // it.
    rows_ = rows;
    model_->removeRows(0, model_->rowCount());
    for (int i = 0; i < rows.size(); ++i) {
        const Row& r = rows.at(i);
        const auto item = [i](const QString& text, const QVariant& sortValue) {
            auto* it = new QStandardItem(text);
            it->setData(sortValue, kSortRole);
            it->setData(i, kRowRole);
            return it;
        };
        // A missing number sorts as INT_MIN, so it comes before every value in ascending order.
        const auto number = [](const std::optional<int>& v) { return v ? QVariant(*v) : QVariant(INT_MIN); };
        // The event column shows the cleaned text but sorts by the raw one.
        QStandardItem* event = item(shownEvent(r.event), r.event);
        event->setToolTip(tipOf(r));
        // The time column sorts by QDateTime when the time parses, else by its text.
        model_->appendRow({item(r.dateTime, r.time.isValid() ? QVariant(r.time) : QVariant(r.dateTime)),
                           item(r.rssiCellular, number(r.cellular)), item(r.rssiWifi, number(r.wifi)),
                           item(r.onlineType, r.onlineType), item(r.chargeBox, number(r.box)), event});
    }

    // ChargeBoxes that occur, and the time range of the log as the range editors' start.
    const QSignalBlocker blockBox(box_), blockFrom(from_), blockTo(to_), blockRange(range_);
    // The blockers keep filling the controls from running applyFilter; it runs once directly at
    // the end.
    box_->clear();
    // "All" carries an invalid QVariant, which filter() reads as no ChargeBox chosen.
    box_->addItem(QStringLiteral("All"), QVariant());
    QList<int> boxes;
    QDateTime first, last;
    for (const Row& r : rows) {
        if (r.box && !boxes.contains(*r.box))
            boxes.append(*r.box);
        if (r.time.isValid()) {
            first = !first.isValid() || r.time < first ? r.time : first;
            last = !last.isValid() || r.time > last ? r.time : last;
        }
    }
    std::sort(boxes.begin(), boxes.end());
    for (int b : boxes)
        box_->addItem(b == 0 ? QStringLiteral("0 (ChargePoint)") : QString::number(b), b);
    range_->setChecked(false);
    from_->setEnabled(false);
    to_->setEnabled(false);
    // The editors start at the log's first and last times; with no timed record both fall back to
    // the same fixed date.
    from_->setDateTime(first.isValid() ? first : QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC));
    to_->setDateTime(last.isValid() ? last : QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC));

    plot_->setRows(rows);
    // Column -1 clears sorting on the header and the proxy, returning the table to log order.
    table_->sortByColumn(-1, Qt::AscendingOrder);
    proxy_->sort(-1);
    applyFilter();
    // Columns are sized after filtering, so they fit the rows that show.
    table_->resizeColumnsToContents();
}

DiagnosticsFilter DiagnosticsViewer::filter() const {
    DiagnosticsFilter f;
    const QVariant box = box_->currentData();
    if (box.isValid())
        f.chargeBox = box.toInt();
    f.text = text_->text();
    // Time bounds are set only while the range box is checked; otherwise they stay invalid and
    // open.
    if (range_->isChecked()) {
        f.from = from_->dateTime();
        f.to = to_->dateTime();
    }
    return f;
}

// Record indices of the rows the proxy passes, in the table's present order.
QList<int> DiagnosticsViewer::shownRows() const {
    QList<int> out;
    for (int r = 0; r < proxy_->rowCount(); ++r)
        out << proxy_->index(r, 0).data(kRowRole).toInt();
    return out;
}

void DiagnosticsViewer::applyFilter() {
    auto* proxy = static_cast<FilterProxy*>(proxy_);
    proxy->filter_ = filter();
    proxy->refresh();
    // A record is marked only if the table shows it; every other entry stays false.
    std::vector<bool> marked(std::size_t(rows_.size()), false);
    for (int row : shownRows())
        marked[std::size_t(row)] = true;
    plot_->setMarked(marked);
    // With the range unchecked both bounds are invalid, so the plot spans all timed records.
    plot_->setWindow(proxy->filter_.from, proxy->filter_.to);
    count_->setText(QStringLiteral("%1 of %2 records").arg(proxy_->rowCount()).arg(rows_.size()));
}

}  // namespace sd
