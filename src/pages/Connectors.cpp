/*
 * Shows the connector list of a ConnectorsModel as a fixed-size table. GridModel answers text,
 * check state, tooltip and row colour from the page's model. GridDelegate paints each cell as a
 * combo-box frame, a check box or a plain number, and GridHeader paints the grey header.
 * ConnectorGrid tracks one highlighted row, the model's 1-based RowPosition, which the wheel, the
 * Up and Down keys and left clicks change through setRowPosition; the model's rowPositionChanged
 * signal then moves the selection through showRowPosition. Column widths come from measureColumns
 * and fit. TFormConnectors builds the grid and buttons, forwards clicks to the model and follows
 * its signals.
 */
#include "pages/Connectors.h"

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

using connectors::kPositions;

namespace {

// Header height, used by GridHeader's size hint and by the grid's minimum height.
constexpr int kHeaderHeight = 36;
// Base row height; fit adds any spare viewport height to it.
constexpr int kRowHeight = 28;
constexpr int kButtonWidth = 75;
// Added to the widest caption's width when sizing the buttons.
constexpr int kButtonPadding = 16;
constexpr int kListButtonSpacing = 10;
constexpr int kInfoLabelGap = 6;
constexpr int kBottomPanelHeight = 4;
// Header fill; its grid lines use the same colour darker(130).
const QColor kHeaderColor(140, 140, 140);

enum class CellKind { Number, Combo, Check };
// width is the smallest width a column is given. box is the combo frame's size, and width minus
// box width is the margin the frame keeps as the column grows, for example 88 - 80 = 8 for Serial.
struct GridColumn {
    const char* header;  // a line break puts the second word below the middle
    int width;
    CellKind kind;
    QSize box;  // the combo-box frame, centred in the cell
};
// The only column GridModel gives a check state.
constexpr int kCableLockColumn = ConnectorsModel::kCableLockColumn;
// Indexed by column number in GridModel, GridDelegate, measureColumns and headerText.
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
// Width an input column is never shrunk below; see the example in fit.
constexpr int kInputColumnFloor = 100;

// The widest texts a column can show, for its width in the font at hand.
QStringList widestTexts(int column) {
    // Turns a name table of the connectors namespace into strings for measuring.
    const auto names = [](connectors::NameTable table) {
        QStringList out;
        for (const char* n : table)
            out << QString::fromLatin1(n);
        return out;
    };
    // Columns without widest texts, such as the cable-lock check column, are sized by their given
    // width alone.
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
    // Used by both the painter and the measurement, so a measured column matches what is drawn.
    return style->pixelMetric(QStyle::PM_ComboBoxFrameWidth) + 1;
}

QFont gridFont(const QFont& base) {
    // Bold is used for both painting and measuring, so text widths agree.
    QFont f = base;
    f.setBold(true);
    return f;
}

// ---------------------------------------------------------------- the grid's model, delegate and header

class GridModel : public QAbstractTableModel {
  public:
    // Reads everything through the page, which owns the ConnectorsModel.
    GridModel(TFormConnectors& page, QObject* parent) : QAbstractTableModel(parent), page_(page) {}
    // Always kPositions rows, whatever the list holds; the count never changes, so refresh only
    // signals dataChanged.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : kPositions; }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : ConnectorGrid::kColumns;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid())
            return {};
        // Table rows are 0-based and model rows 1-based: table row 0 is position 1.
        const int row = index.row() + 1;
        switch (role) {
            case Qt::DisplayRole:
                return page_.model().cellText(row, index.column());
            case Qt::CheckStateRole:
                if (index.column() == kCableLockColumn)
                    return page_.model().cableLockShown(row) ? Qt::Checked : Qt::Unchecked;
                return {};
            // The delegate elides long input names, so the tooltip carries the full text.
            case Qt::ToolTipRole:
                // The input names are shortened in a narrow grid.
                return page_.model().cellText(row, index.column());
            case Qt::BackgroundRole: {
                const QColor c = page_.rowColor(row);
                // A row without a mark has no background value, and the delegate falls back to the
                // palette.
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
        // Selectable but never editable; ConnectorGrid also turns off edit triggers.
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }
    // One dataChanged signal over the whole table, from (0, 0) to the last cell.
    void refresh() { Q_EMIT dataChanged(index(0, 0), index(kPositions - 1, ConnectorGrid::kColumns - 1)); }

  private:
    TFormConnectors& page_;
};

// Draws every data cell as the grid of the station tool does: the row colour, then a combo-box frame with
// the text, a check box or the plain position number, all by the current style.
class GridDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // A row colour from the model wins over the selection highlight. Only unmarked rows show the
    // palette's Highlight when selected.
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
                // Highlighted text is used only where the cell was filled with Highlight; on a row
                // colour the normal text colour stays readable.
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
                // The two leading spaces match the ones measureColumns counts. Text wider than the
                // field ends with an ellipsis, which mostly happens in shrunk input columns.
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
        // A 42x22 box in a 40x28 cell becomes 38x22.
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
        // Fixed sections: the user cannot resize them, and ConnectorGrid sets every width.
        setSectionResizeMode(QHeaderView::Fixed);
        setSectionsClickable(false);
        setHighlightSections(false);
    }
    // The height stays kHeaderHeight; only the width comes from QHeaderView.
    QSize sizeHint() const override { return {QHeaderView::sizeHint().width(), kHeaderHeight}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    // The right and bottom edges are drawn darker so the header's cells read as a grid.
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

}  // namespace

// ---------------------------------------------------------------- ConnectorGrid

ConnectorGrid::ConnectorGrid(TFormConnectors& page, QWidget* parent) : QTableView(parent), page_(page) {
    // Object name used for the grid widget.
    setObjectName(QStringLiteral("Con_JvStringGrid"));
    // No label stands beside the grid: its name says what it lists.
    setAccessibleName(QStringLiteral("Connector list"));
    // The custom header is set before the model, so it gets its sections from the model.
    setHorizontalHeader(new GridHeader(this));
    setModel(new GridModel(page, this));
    setItemDelegate(new GridDelegate(this));
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    // Single-row selection, but mousePressEvent does not call the base class: the selection moves
    // only through showRowPosition.
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the grid instead of moving between cells.
    setTabKeyNavigation(false);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Room for the header and two positions; below that the page scrolls.
    setMinimumHeight(kHeaderHeight + 2 * kRowHeight + 2 * frameWidth());
    // Measured first so the initial widths are the needs; fit spreads spare width on the first
    // resize.
    measureColumns();
    for (int c = 0; c < kColumns; ++c)
        setColumnWidth(c, columnNeeds_[std::size_t(c)]);
    for (int r = 0; r < kPositions; ++r)
        setRowHeight(r, kRowHeight);
}

// Each column needs the larger of its given width and its widest text plus two spaces, the combo
// frame insets, its margin and 2 pixels. Check and Number columns have no frame and a margin of 4.
// The Check column has no texts, so it needs 6 and keeps its 40.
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
    // New font metrics or a new frame width change what the columns need.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        measureColumns();
        fit();
    }
}

// Rows are sized first, which shows whether a vertical scroll bar is needed; the columns are then
// fitted to the width that is left.
void ConnectorGrid::fit() {
    // Sized against the viewport without scroll bars: a vertical one is reserved only when the rows overflow.
    const QSize room = maximumViewportSize();
    const int rowsNeed = kPositions * kRowHeight;
    const bool rowsOverflow = room.height() < rowsNeed;
    const int extraHeight = rowsOverflow ? 0 : room.height() - rowsNeed;
    for (int r = 0; r < kPositions; ++r)
        setRowHeight(r, kRowHeight + extraHeight / kPositions + (r < extraHeight % kPositions ? 1 : 0));

    // The scroll bar's width is subtracted only when the rows overflow.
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
    // The wheel is always accepted, so it never scrolls the page behind the grid.
    event->accept();
    // Set while a combo box on the Configuration Keys page has the focus.
    if (page_.disableScroll())
        return;
    const int delta = event->angleDelta().y();
    // Any nonzero delta moves the highlighted row by exactly one position; scrolling down
    // (negative delta) goes to the next row.
    if (delta != 0)
        page_.model().setRowPosition(page_.model().RowPosition() + (delta < 0 ? 1 : -1));
}

void ConnectorGrid::keyPressEvent(QKeyEvent* event) {
    // The keys do what the wheel does; nothing else moves the highlighted row.
    switch (event->key()) {
        case Qt::Key_Down:
            page_.model().setRowPosition(page_.model().RowPosition() + 1);
            break;
        case Qt::Key_Up:
            page_.model().setRowPosition(page_.model().RowPosition() - 1);
            break;
        default:
            // Other keys skip QTableView's own handling, so Page Down, Home and similar keys do
            // not move the selection.
            QWidget::keyPressEvent(event);
            return;
    }
    event->accept();
}

void ConnectorGrid::mousePressEvent(QMouseEvent* event) {
    // The clicked row is the one the list buttons act on: a user removes the box they clicked.
    setFocus(Qt::MouseFocusReason);
    // Clicks outside any cell only take the focus.
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && event->button() == Qt::LeftButton)
        page_.model().setRowPosition(index.row() + 1);
    event->accept();
}

// The dotted frame is drawn over the base painting only while the grid has focus.
void ConnectorGrid::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    if (!hasFocus())
        return;
    // The row colours cover the style's own focus mark: a frame around the whole highlighted row.
    const int row = page_.model().RowPosition() - 1;
    // The frame spans the row's first to last cell, drawn inside the cells by 1 and 2 pixels.
    const QRect frame = visualRect(model()->index(row, 0))
                            .united(visualRect(model()->index(row, kColumns - 1)))
                            .adjusted(1, 1, -2, -2);
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Text), 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame);
}

void ConnectorGrid::focusInEvent(QFocusEvent* event) {
    // The focus frame appears, so the viewport is repainted.
    QTableView::focusInEvent(event);
    viewport()->update();
}

void ConnectorGrid::focusOutEvent(QFocusEvent* event) {
    // The focus frame disappears, so the viewport is repainted.
    QTableView::focusOutEvent(event);
    viewport()->update();
}

void ConnectorGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    // Double clicks are swallowed, so they neither edit nor activate a cell.
    event->accept();
}

void ConnectorGrid::enterEvent(QEnterEvent* event) {
    QTableView::enterEvent(event);
    // The mouse entering the grid gives it the focus, so the arrow keys act and the focus frame
    // shows.
    setFocus(Qt::MouseFocusReason);
}

// ---------------------------------------------------------------- TFormConnectors

TFormConnectors::TFormConnectors(StationContext& ctx, ConnectorsModel& model, QWidget* parent)
    : TFormPage(ctx, QStringLiteral("Connectors"), QStringLiteral("Con"), parent), model_(model) {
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
    // If "To Bottom" needs 70 pixels, 70 + 16 = 86 is larger than 75, so every button is 86 wide.
    // The captions are measured without their & marks.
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

    connect(Con_Add_Button, &QPushButton::clicked, this, [this] { model_.Add(); });
    connect(Con_Remove_Button, &QPushButton::clicked, this, [this] { model_.Remove(); });
    connect(Con_MoveUp_Button, &QPushButton::clicked, this, [this] { model_.MoveUp(); });
    connect(Con_MoveDown_Button, &QPushButton::clicked, this, [this] { model_.MoveDown(); });
    connect(Con_ToTop_Button, &QPushButton::clicked, this, [this] { model_.ToTop(); });
    connect(Con_ToBottom_Button, &QPushButton::clicked, this, [this] { model_.ToBottom(); });
    connect(Con_Program_Button, &QPushButton::clicked, this, [this] { Program(); });

    // listChanged repaints the whole grid from the model.
    connect(&model_, &ConnectorsModel::listChanged, this, [this] { refreshGrid(); });
    connect(&model_, &ConnectorsModel::rowPositionChanged, this, [this](int row) { showRowPosition(row); });
    // Editability enables or disables the six list buttons together.
    connect(&model_, &ConnectorsModel::listEditableChanged, this,
            [this](bool editable) { change_static_buttons(editable); });
    connect(&model_, &ConnectorsModel::infoShown, this, [this](const QString& text) { showInfo(text); });
    connect(&model_, &ConnectorsModel::infoHidden, Con_Info_Label, &QWidget::hide);

    // Takes the model's state as it is now, before any of its signals arrive.
    showRowPosition(model_.RowPosition());
    refreshGrid();
    change_static_buttons(model_.connectorListEditable());
}

TFormConnectors::~TFormConnectors() = default;

// ---------------------------------------------------------------- what the grid shows

QString TFormConnectors::headerText(int column) {
    // Out-of-range sections give an empty string.
    return column >= 0 && column < ConnectorGrid::kColumns
               ? QString::fromLatin1(kGridColumns[std::size_t(column)].header)
               : QString();
}

// Rows marked OtherStationSettings get the invalid colour and Changed rows the changed colour.
// None gives an invalid QColor, so the row has no background of its own.
QColor TFormConnectors::rowColor(int row) const {
    switch (model_.rowMark(row)) {
        case ConnectorsModel::RowMark::OtherStationSettings:
            return kInvalidColor;
        case ConnectorsModel::RowMark::Changed:
            return kChangedColor;
        case ConnectorsModel::RowMark::None:
            break;
    }
    return {};
}

void TFormConnectors::refreshGrid() {
    // The model always belongs to this grid, so the cast holds.
    static_cast<GridModel*>(Con_JvStringGrid->model())->refresh();
    Con_JvStringGrid->viewport()->update();
}

void TFormConnectors::showRowPosition(int row) {
    // row is 1-based, so the table index is row - 1.
    const QModelIndex index = Con_JvStringGrid->model()->index(row - 1, 0);
    Con_JvStringGrid->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // A hidden grid has no size of its own yet: scrolling it now would leave it scrolled when it shows.
    if (Con_JvStringGrid->isVisible())
        Con_JvStringGrid->scrollTo(index);
}

// ---------------------------------------------------------------- busy switching and the list buttons

void TFormConnectors::change_static_buttons(bool status) {
    // The Program button is not in this list and keeps its own enabling.
    for (QPushButton* b : {Con_Add_Button, Con_Remove_Button, Con_ToTop_Button, Con_ToBottom_Button,
                           Con_MoveUp_Button, Con_MoveDown_Button})
        b->setEnabled(status);
}

void TFormConnectors::StartAction() {
    TFormPage::StartAction();
}

void TFormConnectors::StopAction() {
    TFormPage::StopAction();
    // After the base class ends the action, the list buttons follow the model's
    // connectorListEditable again.
    change_static_buttons(model_.connectorListEditable());
}

bool TFormConnectors::Program() {
    // The observer reports progress and messages in this page's progress bar and info label.
    WidgetObserver observer(Con_ProgressBar, Con_Info_Label);
    return model_.program(observer) == Outcome::Complete;
}

}  // namespace sd
