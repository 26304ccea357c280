/*
 * Builds the ProgramCards page and keeps it in step with ProgramCardsModel in both directions.
 * User edits on the radio buttons, card edits and grid cells go straight to the model's setters,
 * and the model's signals rebuild or patch the widgets. The grid mirrors the model's 1-based
 * entries at 0-based rows, plus one empty row at the end that takes no edits. While the page
 * writes cells itself, the filling_ flag stays set so onCellChanged does not echo them back.
 * Transfers to the station run in the model and report through a WidgetObserver built on the
 * page's progress bar and info label.
 */
#include "pages/ProgramCards.h"

#include "platform/FileChooser.h"
#include "platform/Prompter.h"
#include "platform/ToolSettings.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace sd {

using namespace whitelist;

namespace {

// The CSV dialogs' filter, and the settings key under which the last imported or exported path is
// kept; both dialogs share the key, so each one opens where the other left off.
const QString kCsvFilter = QStringLiteral("Whitelist (*.csv)|*.csv");
const QString kCsvFolderKey = QStringLiteral("whitelist_dir");

constexpr int kButtonWidth = 75;
constexpr int kInfoLabelGap = 6;
constexpr int kButtonGap = 6;
constexpr int kGroupGap = 20;
// Each column keeps at least this width even though sections stretch; kGridLeastRows is how many
// rows of height the grid's minimum height leaves room for.
constexpr int kLeastColumnWidth = 128;
constexpr int kGridLeastRows = 4;
// Editing starts on a double click, the platform's edit key or any typed key; StartAction turns
// these off and StopAction puts the same set back.
constexpr QAbstractItemView::EditTriggers kEditTriggers =
    QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed;

}  // namespace

// ---------------------------------------------------------------- the grid

WhitelistGrid::WhitelistGrid(QWidget* parent) : QTableWidget(parent) {
    // No label stands beside the grid: its name says what it lists.
    setAccessibleName(QStringLiteral("Whitelist"));
    // NumberColumn is hidden but still holds each entry's number, which reorderRows uses to find
    // the selected entry again after a sort.
    setColumnCount(kColumns);
    QStringList titles;
    for (int c = 0; c < kColumns; ++c)
        titles << columnTitle(c);
    setHorizontalHeaderLabels(titles);
    setColumnHidden(NumberColumn, true);
    verticalHeader()->hide();
    horizontalHeader()->setMinimumSectionSize(kLeastColumnWidth);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    horizontalHeader()->setSectionsClickable(true);
    // Selection is by whole row and at most one row, so currentRow() names the one entry WlDelete
    // acts on.
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(kEditTriggers);
    // The minimum height is the header, plus kGridLeastRows default-height rows, plus the frame on
    // top and bottom. For example, a 24 px header, 30 px rows and a 1 px frame give 24 + 4*30 + 2
    // = 146 px.
    setMinimumHeight(horizontalHeader()->sizeHint().height() +
                     kGridLeastRows * verticalHeader()->defaultSectionSize() + 2 * frameWidth());
    // The grid starts with only the empty row; fillRows sets the real row count.
    setRowCount(1);
}

// ---------------------------------------------------------------- the page

TFormProgramCards::TFormProgramCards(StationContext& ctx, ProgramCardsModel& model, QWidget* parent)
    : TFormPage(ctx, QStringLiteral("ProgramCards"), QStringLiteral("Prc"), parent), model_(model) {
    setMinimumSize(736, 218);
    QWidget* c = content();

    // The program-card panel: kept for the configuration files, hidden from the user.
    QFormLayout* form = makeForm();
    prc_panel_cards = addPanel(QStringLiteral("prc_panel_cards"), form);
    // Each yes/no pair gets its own QButtonGroup, so its two buttons exclude only each other. Each
    // pair starts on No until MemDataToUI shows the model's value.
    auto yesNo = [this](const QString& prefix, QRadioButton** yes, QRadioButton** no) {
        *yes = new QRadioButton(QStringLiteral("Yes"), prc_panel_cards);
        (*yes)->setObjectName(prefix + QStringLiteral("_Yes_RadioButton"));
        *no = new QRadioButton(QStringLiteral("No"), prc_panel_cards);
        (*no)->setObjectName(prefix + QStringLiteral("_No_RadioButton"));
        auto* group = new QButtonGroup(this);
        group->addButton(*yes);
        group->addButton(*no);
        (*no)->setChecked(true);
    };
    yesNo(QStringLiteral("Prc_Usage"), &Prc_Usage_Yes_RadioButton, &Prc_Usage_No_RadioButton);
    yesNo(QStringLiteral("Prc_BackOffice"), &Prc_BackOffice_Yes_RadioButton, &Prc_BackOffice_No_RadioButton);
    const QString usageHint = QStringLiteral("Use one or more programcards");
    Prc_Usage_No_RadioButton->setToolTip(usageHint);
    addFormRow(form, QStringLiteral("Prc_Usage_Label"), QStringLiteral("Use Program Cards:"),
               Prc_Usage_Yes_RadioButton, usageHint, {Prc_Usage_No_RadioButton});
    const QString backOfficeHint = QStringLiteral("Report back to the backoffice");
    Prc_BackOffice_No_RadioButton->setToolTip(backOfficeHint);
    addFormRow(form, QStringLiteral("Prc_BackOffice_Label"), QStringLiteral("Report to BackOffice:"),
               Prc_BackOffice_Yes_RadioButton, backOfficeHint, {Prc_BackOffice_No_RadioButton});
    auto* cards = new QVBoxLayout;
    for (int n = 1; n <= ProgramCardsModel::kCards; ++n) {
        // No maximum length: it would cut a card that a file brought in.
        auto* edit = new QLineEdit(prc_panel_cards);
        edit->setObjectName(QStringLiteral("Prc_Card%1_Edit").arg(n));
        cards->addWidget(edit);
        Prc_Card_Edits[static_cast<std::size_t>(n - 1)] = edit;
        // Card edits are numbered 1 to kCards, as the model's setCard and card take them, and are
        // stored at index n-1. textEdited fires only on user typing, not on setText, so
        // MemDataToUI filling an edit does not write back to the model.
        connect(edit, &QLineEdit::textEdited, this,
                [this, n](const QString& text) { model_.setCard(n, text); });
    }
    auto* cardsLabel = new QLabel(QStringLiteral("Program Cards:"), prc_panel_cards);
    form->addRow(cardsLabel, cards);
    // clicked fires only on a user click, not on setChecked, so showing the model's value in
    // MemDataToUI or on backofficeChosen does not call these setters again.
    connect(Prc_Usage_Yes_RadioButton, &QRadioButton::clicked, this, [this] { model_.setUsage(true); });
    connect(Prc_Usage_No_RadioButton, &QRadioButton::clicked, this, [this] { model_.setUsage(false); });
    connect(Prc_BackOffice_Yes_RadioButton, &QRadioButton::clicked, this,
            [this] { model_.setBackOffice(true); });
    connect(Prc_BackOffice_No_RadioButton, &QRadioButton::clicked, this,
            [this] { model_.setBackOffice(false); });
    // The panel is hidden, but its widgets exist and keep showing the model's program-card values.
    prc_panel_cards->hide();
    prc_bevel = makeSeparator(c);
    addToColumn(prc_bevel);
    prc_bevel->hide();

    // The whitelist panel takes the page's place and height.
    auto* wl = new QVBoxLayout;
    prc_panel_whitelist = addPanel(QStringLiteral("prc_panel_whitelist"), wl);
    column_->setStretchFactor(prc_panel_whitelist, 1);
    column_->setStretch(column_->count() - 1, 0);
    QWidget* panel = prc_panel_whitelist;
    Prc_Wl_JvStringGrid = new WhitelistGrid(panel);
    Prc_Wl_JvStringGrid->setObjectName(QStringLiteral("Prc_Wl_JvStringGrid"));
    wl->addWidget(Prc_Wl_JvStringGrid, 1);
    auto button = [panel](const QString& name, const QString& text, const QString& hint) {
        QPushButton* b = makeButton(panel, name, text);
        b->setToolTip(hint);
        return b;
    };
    Prc_WlAdd_Button = button(QStringLiteral("Prc_WlAdd_Button"), QStringLiteral("&Add"),
                              QStringLiteral("Add a card to the table"));
    Prc_WlDelete_Button = button(QStringLiteral("Prc_WlDelete_Button"), QStringLiteral("Dele&te"),
                                 QStringLiteral("Delete the selected card from the table"));
    Prc_WlImport_Button = button(QStringLiteral("Prc_WlImport_Button"), QStringLiteral("&Import CSV..."),
                                 QStringLiteral("Replace the table by the cards of a CSV file"));
    Prc_WlExport_Button = button(QStringLiteral("Prc_WlExport_Button"), QStringLiteral("E&xport CSV..."),
                                 QStringLiteral("Save the table as a CSV file"));
    Prc_WlRead_Button = button(QStringLiteral("Prc_WlRead_Button"), QStringLiteral("R&ead"),
                               QStringLiteral("Read the whitelist from the ChargePoint"));
    Prc_WlProgram_Button = button(QStringLiteral("Prc_WlProgram_Button"), QStringLiteral("&Program"),
                                  QStringLiteral("Replace the ChargePoint's whitelist by the table"));
    Prc_WlClear_Button = button(QStringLiteral("Prc_WlClear_Button"), QStringLiteral("C&lear"),
                                QStringLiteral("Remove every card from the ChargePoint's whitelist"));
    // All seven buttons get the widest size hint, but no less than kButtonWidth. For example, if
    // Import CSV... asks for 110 px and the rest ask for less, every button is 110 px wide.
    int width = kButtonWidth;
    const QList<QPushButton*> all{Prc_WlAdd_Button,    Prc_WlDelete_Button, Prc_WlImport_Button,
                                  Prc_WlExport_Button, Prc_WlRead_Button,   Prc_WlProgram_Button,
                                  Prc_WlClear_Button};
    for (QPushButton* b : all)
        width = std::max(width, b->sizeHint().width());
    for (QPushButton* b : all)
        b->setFixedWidth(width);
    auto* edits =
        makeRow({Prc_WlAdd_Button, Prc_WlDelete_Button, nullptr, Prc_WlImport_Button, Prc_WlExport_Button});
    wl->addLayout(edits);
    Prc_WLInfo_Label = makeInfoLabel(panel, QStringLiteral("Prc_WLInfo_Label"));
    // The info label keeps its space while hidden, so hiding it on statusCleared does not shift
    // the buttons of its row.
    QSizePolicy keep = Prc_WLInfo_Label->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    Prc_WLInfo_Label->setSizePolicy(keep);
    auto* station = new QHBoxLayout;
    station->setContentsMargins(0, 0, 0, 0);
    station->setSpacing(0);
    station->addWidget(Prc_WlRead_Button);
    station->addSpacing(kButtonGap);
    station->addWidget(Prc_WlProgram_Button);
    // Clear stands apart: it empties the station's list.
    station->addSpacing(kGroupGap);
    station->addWidget(Prc_WlClear_Button);
    station->addSpacing(kInfoLabelGap);
    station->addWidget(Prc_WLInfo_Label, 1);
    wl->addLayout(station);
    Prc_Wl_ProgressBar = makeStatusBar(panel, QStringLiteral("Prc_Wl_ProgressBar"));
    wl->addWidget(Prc_Wl_ProgressBar);

    connect(Prc_WlRead_Button, &QPushButton::clicked, this, [this] { WlRead(); });
    connect(Prc_WlProgram_Button, &QPushButton::clicked, this, [this] { WlProgram(); });
    connect(Prc_WlClear_Button, &QPushButton::clicked, this, [this] { WlClear(); });
    connect(Prc_WlAdd_Button, &QPushButton::clicked, this, [this] { WlAdd(); });
    connect(Prc_WlDelete_Button, &QPushButton::clicked, this, [this] { WlDelete(); });
    connect(Prc_WlImport_Button, &QPushButton::clicked, this, [this] {
        // An import replaces the table, so unsaved grid edits must first be confirmed for
        // discarding; declining leaves the table as it was.
        if (model_.whitelistEdited() &&
            !ctx_.prompter.confirmDiscard(discardEditsQuestion({EditedPage::Whitelist})))
            return;
        FileChooser::Request request;
        request.title = QStringLiteral("Import whitelist");
        request.filter = kCsvFilter;
        request.defaultExtension = QStringLiteral("csv");
        request.initialDir = ctx_.settings.get_path(kCsvFolderKey);
        // A cancelled chooser gives no path, and then nothing is remembered or imported. The path
        // is stored before the import runs.
        if (const auto path = ctx_.files.openFile(request)) {
            ctx_.settings.set_path(kCsvFolderKey, *path, nullptr);
            model_.importCsv(*path);
        }
    });
    connect(Prc_WlExport_Button, &QPushButton::clicked, this, [this] {
        FileChooser::Request request;
        request.title = QStringLiteral("Export whitelist");
        request.filter = kCsvFilter;
        request.defaultExtension = QStringLiteral("csv");
        request.initialDir = ctx_.settings.get_path(kCsvFolderKey);
        request.fileName = QStringLiteral("whitelist.csv");
        request.overwritePrompt = true;
        if (auto path = ctx_.files.saveFile(request)) {
            // A name typed without a suffix gets .csv: "cards" becomes "cards.csv", while
            // "cards.txt" stays as it is.
            if (QFileInfo(*path).suffix().isEmpty())
                *path += QStringLiteral(".csv");
            ctx_.settings.set_path(kCsvFolderKey, *path, nullptr);
            model_.exportCsv(*path);
        }
    });
    connect(Prc_Wl_JvStringGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        // No sorting while a transfer has the rows.
        if (Prc_WlRead_Button->isEnabled())
            sortByColumn(column);
    });
    connect(Prc_Wl_JvStringGrid, &QTableWidget::itemChanged, this,
            [this](QTableWidgetItem* item) { onCellChanged(item); });
    // valuesChanged refreshes the program-card controls. rowsChanged rebuilds the grid, and
    // rowsReordered rebuilds it while keeping the selection. rowRemoved and cellChanged patch a
    // single row or cell.
    connect(&model_, &ProgramCardsModel::valuesChanged, this, [this] { MemDataToUI(); });
    connect(&model_, &ProgramCardsModel::backofficeChosen, this, [this](bool yes) {
        (yes ? Prc_BackOffice_Yes_RadioButton : Prc_BackOffice_No_RadioButton)->setChecked(true);
    });
    connect(&model_, &ProgramCardsModel::statusCleared, Prc_WLInfo_Label, &QLabel::hide);
    connect(&model_, &ProgramCardsModel::rowsChanged, this, [this] { fillRows(); });
    connect(&model_, &ProgramCardsModel::rowsReordered, this, [this] { reorderRows(); });
    // The model counts rows from 1 and the grid from 0, hence row - 1.
    connect(&model_, &ProgramCardsModel::rowRemoved, this,
            [this](int row) { Prc_Wl_JvStringGrid->removeRow(row - 1); });
    connect(&model_, &ProgramCardsModel::cellChanged, this,
            [this](int row, int column) { showCell(row, column); });
    // The widgets are filled once from whatever the model already holds.
    MemDataToUI();
    fillRows();
}

// ---------------------------------------------------------------- program-card settings

void TFormProgramCards::MemDataToUI() {
    (model_.usage() ? Prc_Usage_Yes_RadioButton : Prc_Usage_No_RadioButton)->setChecked(true);
    (model_.backOffice() ? Prc_BackOffice_Yes_RadioButton : Prc_BackOffice_No_RadioButton)->setChecked(true);
    for (int n = 1; n <= ProgramCardsModel::kCards; ++n) {
        QLineEdit* edit = Prc_Card_Edits[static_cast<std::size_t>(n - 1)];
        // setText is called only when the text differs, since setText moves the cursor of an edit
        // the user may be typing in.
        if (edit->text() != model_.card(n))
            edit->setText(model_.card(n));
    }
}

// ---------------------------------------------------------------- whitelist transfers

TFormProgramCards::Outcome TFormProgramCards::WlRead() {
    // The observer lives only for the duration of the model's transfer call, showing progress on
    // the bar and messages on the info label.
    WidgetObserver observer(Prc_Wl_ProgressBar, Prc_WLInfo_Label);
    return model_.WlRead(observer);
}

TFormProgramCards::Outcome TFormProgramCards::WlClear() {
    WidgetObserver observer(Prc_Wl_ProgressBar, Prc_WLInfo_Label);
    return model_.WlClear(observer);
}

TFormProgramCards::Outcome TFormProgramCards::WlProgram() {
    WidgetObserver observer(Prc_Wl_ProgressBar, Prc_WLInfo_Label);
    return model_.WlProgram(observer);
}

// ---------------------------------------------------------------- the grid's rows

void TFormProgramCards::fillRows() {
    QTableWidget* g = Prc_Wl_JvStringGrid;
    // Problems are keyed by cellKey(row, column), so each cell's reason is found with one lookup;
    // if two problems share a key, the later one wins.
    std::map<QString, QString> bad;
    for (const Problem& p : model_.problems())
        bad[p.key] = p.why;
    const int count = model_.entryCount();
    filling_ = true;
    // The grid gets one row more than there are entries. With 3 entries it gets 4 rows: grid rows
    // 0 to 2 show model rows 1 to 3, and row 3 stays empty.
    g->setRowCount(count + 1);
    for (int r = 1; r <= count + 1; ++r) {
        const bool entry = r <= count;
        const QStringList cells = model_.rowCells(r);
        for (int c = 0; c < kColumns; ++c) {
            auto* item = new QTableWidgetItem(entry ? cells.value(c) : QString());
            // Every cell can be selected, but only entry cells outside NumberColumn are editable.
            // The empty row takes no typing; a new entry comes only through WlAdd.
            Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            if (entry && c != NumberColumn)
                flags |= Qt::ItemIsEditable;
            item->setFlags(flags);
            g->setItem(r - 1, c, item);
            if (entry) {
                const auto why = bad.find(ProgramCardsModel::cellKey(r, c));
                // A cell without a problem gets an empty reason, which markCell turns into the
                // default background and no tooltip.
                markCell(item, why == bad.end() ? QString() : why->second);
            }
        }
    }
    filling_ = false;
}

void TFormProgramCards::reorderRows() {
    QTableWidget* g = Prc_Wl_JvStringGrid;
    // The grid still shows the rows as they were.
    const int current = g->currentRow();
    // The selection is remembered by the entry's number, not its row index, because the sort moves
    // entries. A current row on the empty row, or no current row (-1), remembers nothing.
    const QTableWidgetItem* number =
        current >= 0 && current < model_.entryCount() ? g->item(current, NumberColumn) : nullptr;
    const QString selected = number ? number->text() : QString();
    fillRows();
    if (selected.isEmpty())
        return;
    // The sorted rows are searched for that number; if it is not found, nothing is selected.
    for (int r = 1; r <= model_.entryCount(); ++r) {
        if (model_.rowCells(r).value(NumberColumn) == selected)
            g->selectRow(r - 1);
    }
}

void TFormProgramCards::markCell(QTableWidgetItem* item, const QString& why) {
    item->setBackground(why.isEmpty() ? QBrush() : QBrush(kInvalidColor));
    item->setToolTip(why);
}

void TFormProgramCards::showCell(int row, int column) {
    // The model's row is 1-based; a cell with no item in the grid is skipped.
    QTableWidgetItem* item = Prc_Wl_JvStringGrid->item(row - 1, column);
    if (!item)
        return;
    // The earlier filling_ value is restored rather than cleared, so a call made while fillRows
    // runs leaves that guard in place.
    const bool filling = filling_;
    filling_ = true;
    // A valid value is shown as the station will hold it ("16" is 16.0 A, an empty current no limitation).
    const QString shown = model_.rowCells(row).value(column);
    if (shown != item->text())
        item->setText(shown);
    markCell(item, model_.cellProblem(row, column));
    filling_ = filling;
}

void TFormProgramCards::onCellChanged(QTableWidgetItem* item) {
    // Ignores the page's own writes, edits on the empty row (index entryCount or more) and the
    // number column. Grid row 0 is model row 1.
    if (filling_ || item->row() >= model_.entryCount() || item->column() == NumberColumn)
        return;
    model_.setCell(item->row() + 1, item->column(), item->text());
}

void TFormProgramCards::sortByColumn(int column) {
    model_.sortByColumn(column);
}

void TFormProgramCards::StartAction() {
    TFormPage::StartAction();
    Prc_Wl_JvStringGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void TFormProgramCards::StopAction() {
    TFormPage::StopAction();
    // Restores the triggers the grid was built with.
    Prc_Wl_JvStringGrid->setEditTriggers(kEditTriggers);
}

void TFormProgramCards::WlAdd() {
    model_.WlAdd();
    QTableWidget* g = Prc_Wl_JvStringGrid;
    // The new entry is the last one, at grid row entryCount() - 1, just above the empty row; with
    // 4 entries after the add, that is grid row 3. This needs the grid to already show the new row
    // when the model's call returns.
    const int row = model_.entryCount() - 1;
    g->setCurrentCell(row, CardColumn);
    g->editItem(g->item(row, CardColumn));
}

bool TFormProgramCards::WlDelete() {
    // The grid's 0-based current row becomes the model's 1-based row; with no current row, -1
    // becomes 0.
    return model_.WlDelete(Prc_Wl_JvStringGrid->currentRow() + 1);
}

}  // namespace sd
