#include "pages/Connectors.h"

#include "link/Communicatie.h"
#include "link/Conversie.h"
#include "link/Runtime.h"
#include "platform/Prompter.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <array>

namespace sd {

using connectors::kPlaceholderSerial;
using connectors::kPositions;

namespace {

const QString kReadError =
    QStringLiteral("Could not read the configuration from connector %1.\r\n\r\nCheck the connection.");
const QString kProgramError =
    QStringLiteral("Could not program the configuration of connector %1.\r\n\r\nCheck the connection.");
const QString kVerifyError = QStringLiteral(
    "The connector configurations are different from the station.\r\n\r\nPlease program again.");

// Connector data exists from this firmware on; older stations cannot be read or verified here.
constexpr unsigned kConnectorsFromVersion = 256;
// The RF table is written from this firmware on, as it is read and verified.
constexpr unsigned kRfTableFromVersion = 1024;
// A box's own EEPROM form of its configuration, announced when the basic adaptor reads it.
constexpr qint64 kBoxConfigAddress = 0x50;
constexpr qint64 kBoxConfigLength = 36;
constexpr int kBetweenConnectorsMs = 50;
constexpr int kAfterAddressChangeMs = 10;
// Blue marks positions changed since the store was written, for boxes from this version on.
constexpr int kChangeMarkAboveVersion = 280;
constexpr int kSerialDigitsFromVersion = 1024;
constexpr quint32 kLargestSevenDigitSerial = 0x9999999;

constexpr int kHeaderHeight = 36;
constexpr int kRowHeight = 28;
constexpr int kButtonWidth = 75;
constexpr int kButtonPadding = 16;
constexpr int kListButtonSpacing = 10;
constexpr int kInfoLabelGap = 6;
constexpr int kBottomPanelHeight = 4;
const QColor kHeaderColor(140, 140, 140);

enum class CellKind { Number, Combo, Check };
struct GridColumn {
    const char* header;  // a line break puts the second word below the middle
    int width;
    CellKind kind;
    QSize box;  // the combo-box frame, centred in the cell
};
constexpr int kCableLockColumn = 6;
const std::array<GridColumn, ConnectorGrid::kColumns> kGridColumns{{
    {"#", 34, CellKind::Number, {}},
    {"Serial", 88, CellKind::Combo, {80, 21}},
    {"Version", 74, CellKind::Combo, {66, 21}},
    {"Phase", 50, CellKind::Combo, {42, 22}},
    {"Meter\nAddress", 50, CellKind::Combo, {42, 22}},
    {"Relay", 80, CellKind::Combo, {69, 22}},
    {"Cable\nLock", 40, CellKind::Check, {}},
    {"Input 1", 154, CellKind::Combo, {146, 22}},
    {"Input 2", 154, CellKind::Combo, {146, 22}},
}};
// The two input columns give up width when the grid is narrower than the columns need, down to this; their
// long names are then shortened with an ellipsis. Beyond that the grid scrolls.
constexpr std::array<int, 2> kInputColumns{7, 8};
constexpr int kInputColumnFloor = 100;

// The widest texts a column can show, for its width in the font at hand.
QStringList widestTexts(int column) {
    const auto names = [](connectors::NameTable table) {
        QStringList out;
        for (const char* n : table)
            out << QString::fromLatin1(n);
        return out;
    };
    switch (column) {
        case 0:
            return {QStringLiteral("20")};
        case 1:
            return {QStringLiteral("88888888"), QStringLiteral("99999999")};
        case 2:
            return {QStringLiteral("8888"), QStringLiteral("FFFF")};
        case 3:
            return names(connectors::kPhaseNames);
        case 4:
            return {QStringLiteral("PULS"), QStringLiteral("DIG")};
        case 5:
            return names(connectors::kRelayNames);
        case 7:
        case 8:
            return names(connectors::kInputNames);
        default:
            return {};
    }
}

// Inside a combo-box frame: the style's frame and a pixel each side.
int textInset(const QStyle* style) {
    return style->pixelMetric(QStyle::PM_ComboBoxFrameWidth) + 1;
}

QString serial8(quint32 serial) {
    return connectors::serialText(serial, 8);
}

QString hex4(int value) {
    return QString::number(quint16(value), 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

QString section(int n) {
    return QStringLiteral("Connector%1").arg(n);
}

QFont gridFont(const QFont& base) {
    QFont f = base;
    f.setBold(true);
    return f;
}

// ---------------------------------------------------------------- the grid's model, delegate and header

class GridModel : public QAbstractTableModel {
  public:
    GridModel(TFormConnectors& page, QObject* parent) : QAbstractTableModel(parent), page_(page) {}
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : kPositions; }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : ConnectorGrid::kColumns;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid())
            return {};
        const int row = index.row() + 1;
        switch (role) {
            case Qt::DisplayRole:
                return page_.cellText(row, index.column());
            case Qt::CheckStateRole:
                if (index.column() == kCableLockColumn)
                    return page_.cableLockShown(row) ? Qt::Checked : Qt::Unchecked;
                return {};
            case Qt::ToolTipRole:
                // The input names are shortened in a narrow grid.
                return page_.cellText(row, index.column());
            case Qt::BackgroundRole: {
                const QColor c = page_.rowColor(row);
                return c.isValid() ? QVariant(c) : QVariant();
            }
            default:
                return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return TFormConnectors::headerText(section);
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }
    void refresh() { Q_EMIT dataChanged(index(0, 0), index(kPositions - 1, ConnectorGrid::kColumns - 1)); }

  private:
    TFormConnectors& page_;
};

// Draws every data cell as the grid of the station tool does: the row colour, then a combo-box frame with
// the text, a check box or the plain position number, all by the current style.
class GridDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        const bool highlighted = option.state & QStyle::State_Selected;
        const QVariant background = index.data(Qt::BackgroundRole);
        QColor fill = background.canConvert<QColor>() ? background.value<QColor>() : QColor();
        if (!fill.isValid())
            fill = option.palette.color(highlighted ? QPalette::Highlight : QPalette::Base);
        painter->save();
        painter->fillRect(option.rect, fill);
        painter->setFont(gridFont(option.font));
        const GridColumn& column = kGridColumns[std::size_t(index.column())];
        const QString text = index.data(Qt::DisplayRole).toString();
        switch (column.kind) {
            case CellKind::Number: {
                const bool onHighlight = highlighted && !background.isValid();
                style->drawItemText(painter, option.rect, Qt::AlignCenter, option.palette, true, text,
                                    onHighlight ? QPalette::HighlightedText : QPalette::Text);
                break;
            }
            case CellKind::Combo: {
                QStyleOptionComboBox box;
                box.initFrom(widget);
                box.state = QStyle::State_Enabled;
                // The frame keeps the cell's given margin as the column grows.
                const int margin = column.width - column.box.width();
                box.rect = centred(option.rect, {option.rect.width() - margin, column.box.height()});
                box.editable = false;
                box.frame = true;
                box.subControls = QStyle::SC_ComboBoxFrame | QStyle::SC_ComboBoxEditField;
                style->drawComplexControl(QStyle::CC_ComboBox, &box, painter, widget);
                const int inset = textInset(style);
                const QRect field = box.rect.adjusted(inset, 0, -inset, 0);
                const QString shown = painter->fontMetrics().elidedText(QStringLiteral("  ") + text,
                                                                        Qt::ElideRight, field.width());
                style->drawItemText(painter, field, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                                    box.palette, true, shown, QPalette::ButtonText);
                break;
            }
            case CellKind::Check: {
                QStyleOptionButton check;
                check.initFrom(widget);
                const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
                check.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
                const QSize size(style->pixelMetric(QStyle::PM_IndicatorWidth, &check, widget),
                                 style->pixelMetric(QStyle::PM_IndicatorHeight, &check, widget));
                check.rect = centred(option.rect, size);
                style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &check, painter, widget);
                break;
            }
        }
        painter->restore();
    }

  private:
    // A box of the given size centred in the cell, never larger than the cell less a pixel each side.
    static QRect centred(const QRect& cell, QSize size) {
        size = size.boundedTo(cell.size() - QSize(2, 2));
        QRect r(QPoint(0, 0), size);
        r.moveCenter(cell.center());
        return r;
    }
};

// The header row: grey with white bold text, centred.
class GridHeader : public QHeaderView {
  public:
    explicit GridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
        setSectionResizeMode(QHeaderView::Fixed);
        setSectionsClickable(false);
        setHighlightSections(false);
    }
    QSize sizeHint() const override { return {QHeaderView::sizeHint().width(), kHeaderHeight}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        painter->save();
        painter->fillRect(rect, kHeaderColor);
        painter->setPen(kHeaderColor.darker(130));
        painter->drawLine(rect.topRight(), rect.bottomRight());
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
        painter->setPen(Qt::white);
        painter->setFont(gridFont(font()));
        painter->drawText(rect, Qt::AlignCenter, TFormConnectors::headerText(logicalIndex));
        painter->restore();
    }
};

// The Connectors page's blue rule: the entry differs from its section in the store.
bool differsFromSection(const TConItem& e, const IniDocument& store, const QString& s) {
    using namespace connectors;
    const auto name = [&](NameTable names, int code, const char* key) {
        return nameOf(names, code) != store.ReadString(s, QLatin1String(key), QString::fromLatin1(names[0]));
    };
    const auto number = [&](int value, const char* key, int fallback) {
        return value != store.ReadInteger(s, QLatin1String(key), fallback);
    };
    const auto flag = [&](bool value, const char* key, bool fallback) {
        return value != store.ReadBool(s, QLatin1String(key), fallback);
    };
    return e.ConSerial != quint32(HexToInt(store.ReadString(s, QStringLiteral("Serial"), QString()))) ||
           name(kPhaseNames, e.ConPhase, "PhaseConnected") ||
           number(e.ConMeterAddress, "kWhMeterAddress", 1) || name(kRelayNames, e.ConRelay, "Relay32A") ||
           flag(e.ConCableLock, "CableLock", true) || flag(e.ConProtectRelay, "ProtectionRelay", false) ||
           name(kRfTypeNames, e.ConRFCommunicatie, "RFCommunicatie") || name(kCcidNames, e.ConCCID, "CCID") ||
           name(kInputNames, e.ConInput1, "Input1") || name(kInputNames, e.ConInput2, "Input2") ||
           number(e.ConCurrentAC, "TripCurrentAC", 0) || number(e.ConCurrentDC, "TripCurrentDC", 0) ||
           number(e.ConPulsenKWH, "PulsenkWh", 0);
}

}  // namespace

// ---------------------------------------------------------------- ConnectorGrid

ConnectorGrid::ConnectorGrid(TFormConnectors& page, QWidget* parent) : QTableView(parent), page_(page) {
    setObjectName(QStringLiteral("Con_JvStringGrid"));
    setHorizontalHeader(new GridHeader(this));
    setModel(new GridModel(page, this));
    setItemDelegate(new GridDelegate(this));
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Room for the header and two positions; below that the page scrolls.
    setMinimumHeight(kHeaderHeight + 2 * kRowHeight + 2 * frameWidth());
    measureColumns();
    for (int c = 0; c < kColumns; ++c)
        setColumnWidth(c, columnNeeds_[std::size_t(c)]);
    for (int r = 0; r < kPositions; ++r)
        setRowHeight(r, kRowHeight);
}

void ConnectorGrid::measureColumns() {
    const QFontMetrics metrics(gridFont(font()));
    for (int c = 0; c < kColumns; ++c) {
        const GridColumn& column = kGridColumns[std::size_t(c)];
        int text = 0;
        for (const QString& t : widestTexts(c))
            text = std::max(text, metrics.horizontalAdvance(QStringLiteral("  ") + t));
        const int frame = column.kind == CellKind::Combo ? 2 * textInset(style()) : 0;
        const int margin = column.kind == CellKind::Combo ? column.width - column.box.width() : 4;
        // The given width, or what the widest text needs in this font (and the grid line, and a pixel for
        // the text's fractional width).
        columnNeeds_[std::size_t(c)] = std::max(column.width, text + frame + margin + 2);
    }
}

void ConnectorGrid::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        measureColumns();
        fit();
    }
}

void ConnectorGrid::fit() {
    // Sized against the viewport without scroll bars: a vertical one is reserved only when the rows overflow.
    const QSize room = maximumViewportSize();
    const int rowsNeed = kPositions * kRowHeight;
    const bool rowsOverflow = room.height() < rowsNeed;
    const int extraHeight = rowsOverflow ? 0 : room.height() - rowsNeed;
    for (int r = 0; r < kPositions; ++r)
        setRowHeight(r, kRowHeight + extraHeight / kPositions + (r < extraHeight % kPositions ? 1 : 0));

    const int width = room.width() - (rowsOverflow ? verticalScrollBar()->sizeHint().width() : 0);
    std::array<int, kColumns> widths = columnNeeds_;
    int need = 0;
    for (int w : widths)
        need += w;
    if (width >= need) {
        // Columns 1 to 8 share what is left, a pixel at a time from the left.
        const int extra = width - need;
        for (int c = 1; c < kColumns; ++c)
            widths[std::size_t(c)] += extra / (kColumns - 1) + (c - 1 < extra % (kColumns - 1) ? 1 : 0);
    } else {
        // The wider input column gives up a pixel at a time.
        for (int missing = need - width; missing > 0; --missing) {
            int& a = widths[std::size_t(kInputColumns[0])];
            int& b = widths[std::size_t(kInputColumns[1])];
            int& wider = a > b ? a : b;
            if (wider <= kInputColumnFloor)
                break;
            --wider;
        }
    }
    for (int c = 0; c < kColumns; ++c)
        setColumnWidth(c, widths[std::size_t(c)]);
}

void ConnectorGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    fit();
}

void ConnectorGrid::wheelEvent(QWheelEvent* event) {
    event->accept();
    if (page_.disableScroll())
        return;
    const int delta = event->angleDelta().y();
    if (delta != 0)
        page_.setRowPosition(page_.RowPosition() + (delta < 0 ? 1 : -1));
}

void ConnectorGrid::keyPressEvent(QKeyEvent* event) {
    // The keys do what the wheel does; nothing else moves the highlighted row.
    switch (event->key()) {
        case Qt::Key_Down:
            page_.setRowPosition(page_.RowPosition() + 1);
            break;
        case Qt::Key_Up:
            page_.setRowPosition(page_.RowPosition() - 1);
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    event->accept();
}

void ConnectorGrid::mousePressEvent(QMouseEvent* event) {
    // A click gives the grid the focus (for the wheel) but does not move the highlighted row.
    setFocus(Qt::MouseFocusReason);
    event->accept();
}

void ConnectorGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}

void ConnectorGrid::enterEvent(QEnterEvent* event) {
    QTableView::enterEvent(event);
    setFocus(Qt::MouseFocusReason);
}

// ---------------------------------------------------------------- TFormConnectors

TFormConnectors::TFormConnectors(StationContext& ctx, QWidget* parent)
    : TFormPage(ctx, QStringLiteral("Connectors"), QStringLiteral("Con"), parent) {
    setMinimumSize(736, 218);
    QWidget* c = content();
    Con_JvStringGrid = new ConnectorGrid(*this, c);
    auto* grid = new QVBoxLayout;
    grid->setContentsMargins(kPanelMargin, 0, kPanelMargin, 0);
    grid->addWidget(Con_JvStringGrid);
    // The grid takes the page's height; the column's closing stretch gets none.
    column_->insertLayout(column_->count() - 1, grid, 1);
    column_->setStretch(column_->count() - 1, 0);

    // One width for all buttons: the given one, or what the widest caption needs in the font at hand.
    const char* const captions[] = {"Add",       "To Top", "Move Up", "Move Down",
                                    "To Bottom", "Remove", "Program"};
    int buttonWidth = kButtonWidth;
    for (const char* caption : captions)
        buttonWidth = std::max(buttonWidth,
                               c->fontMetrics().horizontalAdvance(QLatin1String(caption)) + kButtonPadding);
    auto button = [c, buttonWidth](const char* name, const char* text) {
        QPushButton* b = makeButton(c, QString::fromLatin1(name), QString::fromLatin1(text));
        b->setFixedWidth(buttonWidth);
        return b;
    };
    Con_Add_Button = button("Con_Add_Button", "&Add");
    Con_ToTop_Button = button("Con_ToTop_Button", "To &Top");
    Con_MoveUp_Button = button("Con_MoveUp_Button", "Move &Up");
    Con_MoveDown_Button = button("Con_MoveDown_Button", "Move Do&wn");
    Con_ToBottom_Button = button("Con_ToBottom_Button", "To &Bottom");
    Con_Remove_Button = button("Con_Remove_Button", "Re&move");
    auto* list = makeRow({nullptr, Con_Add_Button, Con_ToTop_Button, Con_MoveUp_Button, Con_MoveDown_Button,
                          Con_ToBottom_Button, Con_Remove_Button},
                         kListButtonSpacing);
    list->setContentsMargins(kPanelMargin, 0, kPanelMargin, 0);
    addToColumn(list);

    Con_Program_Button = button("Con_Program_Button", "&Program");
    Con_Info_Label = makeInfoLabel(c, QStringLiteral("Con_Info_Label"));
    QSizePolicy keep = Con_Info_Label->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    Con_Info_Label->setSizePolicy(keep);
    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(kPanelMargin, 0, 0, 0);
    actions->setSpacing(0);
    actions->addWidget(Con_Program_Button);
    actions->addSpacing(kInfoLabelGap);
    actions->addWidget(Con_Info_Label);
    actions->addStretch(1);
    addToColumn(actions);

    Con_ProgressBar = makeStatusBar(c, QStringLiteral("Con_ProgressBar"));
    auto* bar = new QVBoxLayout;
    bar->setContentsMargins(kPanelMargin, 0, kPanelMargin, 0);
    bar->addWidget(Con_ProgressBar);
    addToColumn(bar);
    Con_Panel = new QFrame(c);
    Con_Panel->setObjectName(QStringLiteral("Con_Panel"));
    Con_Panel->setFixedHeight(kBottomPanelHeight);
    addToColumn(Con_Panel);

    connect(Con_Add_Button, &QPushButton::clicked, this, [this] { Add(); });
    connect(Con_Remove_Button, &QPushButton::clicked, this, [this] { Remove(); });
    connect(Con_MoveUp_Button, &QPushButton::clicked, this, [this] { MoveUp(); });
    connect(Con_MoveDown_Button, &QPushButton::clicked, this, [this] { MoveDown(); });
    connect(Con_ToTop_Button, &QPushButton::clicked, this, [this] { ToTop(); });
    connect(Con_ToBottom_Button, &QPushButton::clicked, this, [this] { ToBottom(); });
    connect(Con_Program_Button, &QPushButton::clicked, this, [this] { Program(); });

    setRowPosition(1);
    change_static_buttons(connectorListEditable());
}

TFormConnectors::~TFormConnectors() = default;

void TFormConnectors::setKeysView(KeysView view) {
    keys_ = std::move(view);
    change_static_buttons(connectorListEditable());
}

bool TFormConnectors::connectorListEditable() const {
    return keys_.connectorListEditable ? keys_.connectorListEditable() : true;
}

connectors::StationWide TFormConnectors::stationWide() const {
    if (keys_.stationWide)
        return keys_.stationWide();
    const TConItem& chargePoint = fconList.GetItems(0);
    return {chargePoint.ConLightIntensity, chargePoint.ConAutoStart};
}

// ---------------------------------------------------------------- what the grid shows

QString TFormConnectors::headerText(int column) {
    return column >= 0 && column < ConnectorGrid::kColumns
               ? QString::fromLatin1(kGridColumns[std::size_t(column)].header)
               : QString();
}

QString TFormConnectors::cellText(int row, int column) const {
    if (row < 1 || row > kPositions)
        return {};
    if (column == 0)
        return QString::number(row);
    const TConItem& e = fconList.GetItems(row);
    if (e.ConSerial == 0)
        return {};
    const bool placeholder = e.ConSerial == kPlaceholderSerial;
    switch (column) {
        case 1: {
            const bool eight =
                e.ConVersion >= kSerialDigitsFromVersion || e.ConSerial > kLargestSevenDigitSerial;
            return placeholder ? QString() : connectors::serialText(e.ConSerial, eight ? 8 : 7);
        }
        case 2:
            return placeholder ? QString() : hex4(e.ConVersion);
        case 3:
            return connectors::nameOf(connectors::kPhaseNames, e.ConPhase);
        case 4:
            return e.ConMeterAddress == 0   ? QStringLiteral("PULS")
                   : e.ConMeterAddress == 1 ? QStringLiteral("DIG")
                                            : QString::number(e.ConMeterAddress);
        case 5:
            return connectors::nameOf(connectors::kRelayNames, e.ConRelay);
        case 7:
            return connectors::nameOf(connectors::kInputNames, e.ConInput1);
        case 8:
            return connectors::nameOf(connectors::kInputNames, e.ConInput2);
        default:
            return {};
    }
}

bool TFormConnectors::cableLockShown(int row) const {
    const TConItem& e = fconList.GetItems(row);
    return e.ConSerial != 0 && e.ConCableLock;
}

QColor TFormConnectors::rowColor(int row) const {
    const TConItem& e = fconList.GetItems(row);
    const TConItem& chargePoint = fconList.GetItems(0);
    // The box does not carry the station-wide settings.
    if (row != Row_position && e.ConSerial != 0 &&
        (e.ConAutoStart != chargePoint.ConAutoStart || e.ConLightIntensity != chargePoint.ConLightIntensity))
        return kInvalidColor;
    if (e.ConVersion > kChangeMarkAboveVersion && read_ && entryDiffersFromStore(row))
        return kChangedColor;
    return {};
}

bool TFormConnectors::entryDiffersFromStore(int n) const {
    return differsFromSection(fconList.GetItems(n), memData_, section(n));
}

void TFormConnectors::refreshGrid() {
    static_cast<GridModel*>(Con_JvStringGrid->model())->refresh();
    Con_JvStringGrid->viewport()->update();
}

void TFormConnectors::setRowPosition(int row) {
    Row_position = std::clamp(row, 1, kPositions);
    const QModelIndex index = Con_JvStringGrid->model()->index(Row_position - 1, 0);
    Con_JvStringGrid->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // A hidden grid has no size of its own yet: scrolling it now would leave it scrolled when it shows.
    if (Con_JvStringGrid->isVisible())
        Con_JvStringGrid->scrollTo(index);
    refreshGrid();
}

// ---------------------------------------------------------------- busy switching and the list buttons

void TFormConnectors::change_static_buttons(bool status) {
    for (QPushButton* b : {Con_Add_Button, Con_Remove_Button, Con_ToTop_Button, Con_ToBottom_Button,
                           Con_MoveUp_Button, Con_MoveDown_Button})
        b->setEnabled(status);
}

void TFormConnectors::StartAction() {
    TFormPage::StartAction();
}

void TFormConnectors::StopAction() {
    TFormPage::StopAction();
    change_static_buttons(connectorListEditable());
}

void TFormConnectors::hideInfoLabels() {
    ctx_.main.hideInfoLabel();
    Con_Info_Label->hide();
}

bool TFormConnectors::Add() {
    hideInfoLabels();
    // The one station exchange of the list buttons; the buttons stay locked while it waits.
    ctx_.main.StartAction();
    fconList.GetItems(0).ConVersion = int(ctx_.com.GetFirmwareVersions(false));
    ctx_.main.StopAction();
    for (int n = 1; n <= kPositions; ++n) {
        TConItem& e = fconList.GetItems(n);
        if (e.ConSerial == 0) {
            e.Clear();
            e.ConSerial = kPlaceholderSerial;
            refreshGrid();
            return true;
        }
    }
    refreshGrid();
    return false;
}

bool TFormConnectors::Remove() {
    hideInfoLabels();
    const int R = Row_position;
    if (R < 1 || R > kPositions)
        return false;
    fconList.GetItems(R).Clear();
    // A configuration file saved afterwards leaves the position out.
    memData_.WriteBool(section(R), QStringLiteral("Available"), false);
    refreshGrid();
    return true;
}

bool TFormConnectors::exchange(int from, int to) {
    if (from < 1 || from > kPositions || to < 1 || to > kPositions)
        return false;
    fconList.Exchange(from, to);
    setRowPosition(to);
    return true;
}

bool TFormConnectors::MoveUp() {
    hideInfoLabels();
    return exchange(Row_position, Row_position - 1);
}

bool TFormConnectors::MoveDown() {
    hideInfoLabels();
    return exchange(Row_position, Row_position + 1);
}

bool TFormConnectors::ToTop() {
    hideInfoLabels();
    bool moved = false;
    while (Row_position >= 2)
        moved = exchange(Row_position, Row_position - 1) || moved;
    return moved;
}

bool TFormConnectors::ToBottom() {
    hideInfoLabels();
    bool moved = false;
    while (Row_position < kPositions)
        moved = exchange(Row_position, Row_position + 1) || moved;
    return moved;
}

// ---------------------------------------------------------------- conversions

void TFormConnectors::MemDataFromStation(const QStringList& StationData, unsigned Version) {
    QString error;
    // A list that is not whole changes nothing; the read ends with the reason.
    if (!connectors::fromStation(StationData, Version, memData_, fconList, &error))
        throw ConversionError(error.toStdString());
    read_ = true;
}

void TFormConnectors::MemDataToStation(QStringList& StationData, unsigned swVersion) {
    QString error;
    // More RF positions than the RF table holds: refused before anything is written.
    if (!connectors::toStation(memData_, swVersion, &StationData, &error))
        throw ConversionError(error.toStdString());
}

void TFormConnectors::MemDataToUI() {
    connectors::toList(memData_, fconList);
    refreshGrid();
}

bool TFormConnectors::MemDataFromUI(bool loadfile) {
    return connectors::fromList(fconList, memData_, stationWide(), loadfile,
                                [this] { return ctx_.prompter.confirm(connectors::kRelayQuestion); });
}

bool TFormConnectors::ConFileToConnectors(const IniDocument& ConTable, bool old_tool, QString* error) {
    const bool loaded =
        connectors::ConFileToConnectors(ConTable, old_tool, fconList, memData_, stationWide(), error);
    refreshGrid();
    return loaded;
}

bool TFormConnectors::VerifyConConfig(int ConIndex, const QString& connectorData, int send_request,
                                      unsigned swVersion) {
    return connectors::VerifyConConfig(ctx_.com.ReadConConfig(ConIndex, swVersion), connectorData,
                                       send_request, swVersion);
}

// ---------------------------------------------------------------- station side

bool TFormConnectors::hasConnectorData(unsigned swVersion) {
    return swVersion >= kConnectorsFromVersion;
}

bool TFormConnectors::Readconnector(QStringList& connectorData, unsigned swVersion, int connID) {
    if (!hasConnectorData(swVersion))
        return false;
    if (connID == 0) {
        const connectors::Layout l = connectors::layoutFor(swVersion);
        for (const connectors::Block& block : {l.list, l.settingsA, l.settingsB, l.rfTable}) {
            if (block.length == 0)
                continue;
            const QString read =
                ctx_.com.ReadEEPROM(kChargePointAddress, swVersion, block.address, block.length);
            if (read.isEmpty())
                return false;
            connectorData << read;
        }
        return true;
    }
    // Item 0 holds the list block, which says which box sits here.
    const auto record = connectors::listRecord(connectorData.value(0), swVersion, connID);
    if (!record)
        return false;
    if (record->serial == 0)
        return true;
    const unsigned V = record->version;
    const QString conData = ctx_.com.ReadConConfig(connID, V);
    if (conData.size() != connectors::kConDataDigits && conData.size() != connectors::kConDataEepromDigits)
        return false;
    connectorData << conData;
    if (V > connectors::kCcidAboveVersion) {
        // A box that gave no configuration is not asked for its CCID.
        const QString ccidReply =
            conData == connectors::noConData() ? QString() : ctx_.com.ReadCCID(connID, V);
        const auto ccid = connectors::ccidRecord(conData, ccidReply);
        if (!ccid)
            return false;
        connectorData << *ccid;
    }
    return true;
}

bool TFormConnectors::ReadAll(QStringList& connectorData, unsigned swVersion, QString* errorText,
                              const std::function<void()>& step) {
    fconList.GetItems(0).ConVersion = int(swVersion);
    for (int n = 0; n < ConListCount(); ++n) {
        if (!Readconnector(connectorData, swVersion, n)) {
            if (errorText)
                *errorText = kReadError.arg(serial8(fconList.GetItems(n).ConSerial));
            return false;
        }
        if (step)
            step();
        ctx_.runtime.sleep(kBetweenConnectorsMs);
    }
    return true;
}

bool TFormConnectors::Programconnector(const QStringList& connectorData, unsigned swVersion, int connID) {
    if (connID == 0) {
        const connectors::Layout l = connectors::layoutFor(swVersion);
        if (!ctx_.com.WriteConnectorList(kChargePointAddress, swVersion, l.list.address, l.list.length,
                                         connectorData.value(0)))
            return false;
        // Written from 1024 on, as it is read and verified from there.
        if (swVersion >= kRfTableFromVersion &&
            !ctx_.com.WriteEEPROM(kChargePointAddress, swVersion, l.rfTable.address, l.rfTable.length,
                                  connectorData.value(1)))
            return false;
        return true;
    }
    const TConItem& e = fconList.GetItems(connID);
    // An unknown box (placeholder) keeps its address; its answer is not awaited as a result.
    if (e.ConSerial != 0 && e.ConSerial != kPlaceholderSerial) {
        ctx_.com.ChangeAdress(e.ConSerial, connID, e.ConVersion);
        ctx_.runtime.sleep(kAfterAddressChangeMs);
    }
    return true;
}

bool TFormConnectors::VerifyStation(const QStringList& connectorData, int, unsigned swVersion) {
    if (swVersion < kConnectorsFromVersion)
        return true;
    const connectors::Layout l = connectors::layoutFor(swVersion);
    // The ChargePoint keeps its list block up to date itself: that it reads back is what counts.
    if (ctx_.com.ReadEEPROM(kChargePointAddress, swVersion, l.list.address, l.list.length).isEmpty())
        return false;
    if (swVersion < kRfTableFromVersion)
        return true;
    const QString rf =
        ctx_.com.ReadEEPROM(kChargePointAddress, swVersion, l.rfTable.address, l.rfTable.length);
    return !rf.isEmpty() && rf == connectorData.value(1);
}

void TFormConnectors::Progressbarconnector(bool readwrite, bool readsettings, unsigned swVersion) {
    if (swVersion < kConnectorsFromVersion)
        return;
    const connectors::Layout l = connectors::layoutFor(swVersion);
    const bool rf = l.rfTable.length > 0;
    const auto announce = [&](const connectors::Block& b, qint64 length, bool read) {
        ctx_.com.ProgressEEPROMLength(swVersion, b.address, length, read);
    };
    if (readsettings) {
        const bool read = rf ? true : readwrite;
        for (const connectors::Block& b : {l.list, l.settingsA, l.settingsB, l.rfTable}) {
            if (b.length > 0)
                announce(b, b.length, read);
        }
    } else if (readwrite) {
        announce(l.list, l.list.length, true);
        if (rf)
            announce(l.rfTable, l.rfTable.length, true);
    } else {
        for (int n = 0; n < ConListCount(); ++n) {
            const bool placeholder = fconList.GetItems(n).ConSerial == kPlaceholderSerial;
            announce(l.list, placeholder ? l.recordBytes - l.keptBytes : l.recordBytes, false);
        }
        if (rf)
            announce(l.rfTable, l.rfTable.length, false);
    }
    if (rf)
        return;
    const bool lm = ctx_.com.isLmAdaptor();
    for (int n = 1; n < ConListCount(); ++n) {
        TConItem& e = fconList.GetItems(n);
        if (e.ConSerial == 0)
            continue;
        if (e.ConVersion == 0)
            e.ConVersion = int(ctx_.com.GetFirmwareVersionconn());
        // The basic adaptor reads a box's configuration from its EEPROM.
        if (!lm)
            ctx_.com.ProgressEEPROMLength(unsigned(e.ConVersion), kBoxConfigAddress, kBoxConfigLength,
                                          readwrite);
    }
}

PageRead TFormConnectors::reader() {
    PageRead r;
    r.name = QStringLiteral("Connectors");
    r.extraSteps = ConListCount();
    r.progress = [this](unsigned sw) {
        fconList.GetItems(0).ConVersion = int(sw);
        Progressbarconnector(true, true, sw);
    };
    r.read = [this](PageRead& self, unsigned sw) {
        // One step per entry on the whole-station bar, which the link holds for the length of the read.
        const auto step = [this] {
            if (ProgressBar* p = ctx_.com.comProgressBar())
                p->step();
        };
        // Older firmware has no connector data to transfer: the rest of the station is read all the same
        // and the page keeps its store.
        if (!hasConnectorData(sw)) {
            for (int n = 0; n < ConListCount(); ++n)
                step();
            return true;
        }
        return ReadAll(self.StationData, sw, &self.errorText, step);
    };
    r.fromStation = [this](PageRead& self, unsigned sw) {
        if (hasConnectorData(sw))
            MemDataFromStation(self.StationData, sw);
    };
    r.toUI = [this](unsigned sw) {
        MemDataToUI();
        if (!hasConnectorData(sw))
            showInfo(QStringLiteral("This firmware's connector list is not read."));
    };
    return r;
}

bool TFormConnectors::Program() {
    WidgetObserver observer(Con_ProgressBar, Con_Info_Label);
    return Program(observer) == Outcome::Complete;
}

Outcome TFormConnectors::Program(FlowObserver& observer) {
    ProgramPlan plan;
    plan.maximum = ConListCount() + 2;
    plan.progress = [this](bool read, bool settings, unsigned sw) {
        fconList.GetItems(0).ConVersion = int(sw);
        Progressbarconnector(read, settings, sw);
    };
    plan.fromUI = [this](unsigned) { return MemDataFromUI(false); };
    plan.toStation = [this](QStringList& data, unsigned sw) { MemDataToStation(data, sw); };
    plan.program = [this, &observer](QStringList& data, unsigned sw) {
        for (int n = 0; n < ConListCount(); ++n) {
            if (!Programconnector(data, sw, n))
                return false;
            observer.step();
        }
        return true;
    };
    plan.verify = [this](QStringList& data, unsigned sw) {
        return VerifyStation(data, fconList.GetItems(0).ConSettingsReadPoint ? 0 : 5, sw);
    };
    // Only the ChargePoint's blocks can fail to be written; the message names its record.
    plan.programError = kProgramError.arg(serial8(fconList.GetItems(0).ConSerial));
    plan.verifyError = kVerifyError;
    // The list was written: the station restarts with it even when the read-back differs.
    plan.restartAfterFailedVerify = true;
    const Outcome done = runProgram(ctx_, plan, observer);
    refreshGrid();
    return done;
}

}  // namespace sd
