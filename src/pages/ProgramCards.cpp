#include "pages/ProgramCards.h"

#include "link/Communicatie.h"
#include "link/Runtime.h"
#include "link/VersionTable.h"
#include "platform/FileChooser.h"
#include "platform/IniDocument.h"
#include "platform/Prompter.h"
#include "platform/ToolSettings.h"
#include "station/ConfigurationFile.h"
#include "station/Operations.h"

#include <QButtonGroup>
#include <QDir>
#include <QFile>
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
#include <QSaveFile>
#include <QVBoxLayout>

#include <algorithm>

namespace sd {

using namespace whitelist;

namespace {

const QString kSection = QStringLiteral("ProgramCards");
const QString kUsage = QStringLiteral("Usage");
const QString kBackOffice = QStringLiteral("BackOffice");
// Save writes the key with this spelling; keys are compared without regard to case.
const QString kBackOfficeFileKey = QStringLiteral("Backoffice");
const QString kOldSection = QStringLiteral("Kelvra");
const QString kOldUsage = QStringLiteral("ProgramCard");
const QString kOldBackOffice = QStringLiteral("ProgramCardBackOffice");
constexpr int kCards = 5;
// A card's station slot is 32 bytes: its length, the characters and a closing 0x00.
constexpr int kCardSlotCharacters = 30;

QString cardKey(int n) {
    return QStringLiteral("Card%1").arg(n);
}

const QString kDefaultMissing =
    QStringLiteral("TheDefault file does not exist.\r\n\r\nDefault not available.");
const QString kDefaultNotLegal =
    QStringLiteral("The default file does not contain a legal configuration.\r\n\r\nDefault not available.");
const QString kCardTooLong = QStringLiteral(
    "%1 \"%2\" of section ProgramCards has %3 characters; a program card holds at most %4.\r\n\r\nThe "
    "program cards were not loaded.");

const QString kClearing = QStringLiteral("Clearing...");
const QString kClearingComplete = QStringLiteral("Clearing complete.");
const QString kClearingFailed = QStringLiteral("Clearing failed.");
const QString kClearQuestion = QStringLiteral("The Whitelist will be cleared.\r\n\r\n") +
                               QStringLiteral("Every programcard will be removed.\r\n") +
                               QStringLiteral("\r\n\r\nDo you want to continue?");
const QString kProgramQuestion = QStringLiteral("All current programcards will be removed,\r\n") +
                                 QStringLiteral("and replaced with new cards from the table.\r\n") +
                                 QStringLiteral("\r\n\r\nDo you want to continue?");
const QString kInvalidCells = QStringLiteral(
    "The whitelist holds values the station cannot store:\r\n%1\r\n\r\nMend the marked cells and program "
    "again.");
const QString kCsvFilter = QStringLiteral("Whitelist (*.csv)|*.csv");
const QString kCsvFolderKey = QStringLiteral("whitelist_dir");

// Read's bar before the link adds its chunks.
constexpr int kReadStepsBelow256 = 13;
constexpr int kReadSteps = 28;
constexpr unsigned kReadStepsFromVersion = 256;
constexpr int kEntriesPerReadStep = 10;
constexpr int kQuestionSteps = 2;
constexpr int kProgramSteps = 26;
constexpr int kProgramPosition = 22;
constexpr int kClearPauseMs = 100;

// The steps the erase of the whitelist area makes on the bar, by firmware range.
struct EraseSteps {
    unsigned fromVersion;
    int steps;
};
constexpr EraseSteps kEraseSteps[] = {{0, 485}, {80, 20}, {257, 283}, {289, 20}};

// A new row: no expiry to speak of, no pause, no limitation; the card id is for the user to give.
QStringList newRow() {
    return {QString(), expiryText(invalidDateExpiry()), QString(), QStringLiteral("0"), kNoLimitationText};
}

constexpr int kButtonWidth = 75;
constexpr int kInfoLabelGap = 6;
constexpr int kButtonGap = 6;
constexpr int kGroupGap = 20;
constexpr int kLeastColumnWidth = 128;
constexpr int kGridLeastRows = 4;
constexpr QAbstractItemView::EditTriggers kEditTriggers =
    QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed;

}  // namespace

// ---------------------------------------------------------------- the grid

WhitelistGrid::WhitelistGrid(QWidget* parent) : QTableWidget(parent) {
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
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(kEditTriggers);
    setMinimumHeight(horizontalHeader()->sizeHint().height() +
                     kGridLeastRows * verticalHeader()->defaultSectionSize() + 2 * frameWidth());
    setRowCount(1);
}

// ---------------------------------------------------------------- the page

TFormProgramCards::TFormProgramCards(StationContext& ctx, QWidget* parent)
    : TFormPage(ctx, QStringLiteral("ProgramCards"), QStringLiteral("Prc"), parent) {
    setMinimumSize(736, 218);
    QWidget* c = content();

    // The program-card panel: kept for the configuration files, hidden from the user.
    QFormLayout* form = makeForm();
    prc_panel_cards = addPanel(QStringLiteral("prc_panel_cards"), form);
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
    for (int n = 0; n < kCards; ++n) {
        // No maximum length: it would cut a card that a file brought in.
        auto* edit = new QLineEdit(prc_panel_cards);
        edit->setObjectName(QStringLiteral("Prc_Card%1_Edit").arg(n + 1));
        cards->addWidget(edit);
        Prc_Card_Edits[static_cast<std::size_t>(n)] = edit;
    }
    auto* cardsLabel = new QLabel(QStringLiteral("Program Cards:"), prc_panel_cards);
    form->addRow(cardsLabel, cards);
    connect(Prc_BackOffice_Yes_RadioButton, &QRadioButton::clicked, this, [this] { selectBackOffice(true); });
    connect(Prc_BackOffice_No_RadioButton, &QRadioButton::clicked, this, [this] { selectBackOffice(false); });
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
        FileChooser::Request request;
        request.title = QStringLiteral("Import whitelist");
        request.filter = kCsvFilter;
        request.defaultExtension = QStringLiteral("csv");
        request.initialDir = ctx_.settings.get_path(kCsvFolderKey);
        if (const auto path = ctx_.files.openFile(request)) {
            ctx_.settings.set_path(kCsvFolderKey, *path, nullptr);
            importCsv(*path);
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
            if (QFileInfo(*path).suffix().isEmpty())
                *path += QStringLiteral(".csv");
            ctx_.settings.set_path(kCsvFolderKey, *path, nullptr);
            exportCsv(*path);
        }
    });
    connect(Prc_Wl_JvStringGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        // No sorting while a transfer has the rows.
        if (Prc_WlRead_Button->isEnabled())
            sortByColumn(column);
    });
    connect(Prc_Wl_JvStringGrid, &QTableWidget::itemChanged, this,
            [this](QTableWidgetItem* item) { onCellChanged(item); });
    fillRows({});
}

// ---------------------------------------------------------------- program-card settings

void TFormProgramCards::selectUsage(bool yes) {
    (yes ? Prc_Usage_Yes_RadioButton : Prc_Usage_No_RadioButton)->setChecked(true);
}

void TFormProgramCards::selectBackOffice(bool yes) {
    (yes ? Prc_BackOffice_Yes_RadioButton : Prc_BackOffice_No_RadioButton)->setChecked(true);
    Q_EMIT backofficeChosen(yes);
}

void TFormProgramCards::MemDataToUI() {
    selectUsage(memData_.ReadBool(kSection, kUsage, false));
    selectBackOffice(memData_.ReadBool(kSection, kBackOffice, false));
    for (int n = 0; n < kCards; ++n)
        Prc_Card_Edits[static_cast<std::size_t>(n)]->setText(
            memData_.ReadString(kSection, cardKey(n + 1), {}));
}

namespace {

// The first card of the section that does not fit its slot, as the message that names it.
QString cardsTooLong(const IniDocument& file) {
    for (int n = 1; n <= kCards; ++n) {
        const QString card = file.ReadString(kSection, cardKey(n), QString());
        if (card.size() > kCardSlotCharacters)
            return kCardTooLong.arg(cardKey(n), card).arg(card.size()).arg(kCardSlotCharacters);
    }
    return {};
}

}  // namespace

bool TFormProgramCards::ConFileToProgCards(const IniDocument& file, bool old_tool, QString* error) {
    if (old_tool) {
        selectUsage(file.ReadBool(kOldSection, kOldUsage, false));
        selectBackOffice(file.ReadBool(kOldSection, kOldBackOffice, false));
        return true;
    }
    // Refused whole rather than cut: a card cut short would open a station for another card.
    const QString tooLong = cardsTooLong(file);
    if (!tooLong.isEmpty()) {
        if (error)
            *error = tooLong;
        else
            ctx_.prompter.error(tooLong);
        return false;
    }
    selectUsage(file.ReadBool(kSection, kUsage, false));
    selectBackOffice(file.ReadBool(kSection, kBackOffice, false));
    for (int n = 0; n < kCards; ++n)
        Prc_Card_Edits[static_cast<std::size_t>(n)]->setText(file.ReadString(kSection, cardKey(n + 1), {}));
    return true;
}

void TFormProgramCards::ProgCardsToConFile(IniDocument& file) const {
    file.WriteBool(kSection, kUsage, Prc_Usage_Yes_RadioButton->isChecked());
    file.WriteBool(kSection, kBackOfficeFileKey, Prc_BackOffice_Yes_RadioButton->isChecked());
    for (int n = 0; n < kCards; ++n)
        file.WriteString(kSection, cardKey(n + 1), Prc_Card_Edits[static_cast<std::size_t>(n)]->text());
}

void TFormProgramCards::hideInfoLabels() {
    ctx_.main.hideInfoLabel();
    Prc_WLInfo_Label->hide();
}

void TFormProgramCards::Default() {
    hideInfoLabels();
    IniDocument file;
    switch (config::openDefaultFile(&file)) {
        case config::DefaultFile::Missing:
            ctx_.prompter.error(kDefaultMissing);
            break;
        case config::DefaultFile::NotLegal:
            ctx_.prompter.error(kDefaultNotLegal);
            break;
        case config::DefaultFile::Accepted: {
            const QString tooLong = cardsTooLong(file);
            if (!tooLong.isEmpty()) {
                ctx_.prompter.error(tooLong);
                break;
            }
            memData_.Clear();
            for (const QString& key : file.ReadSection(kSection))
                memData_.WriteString(kSection, key, file.ReadString(kSection, key, QString()));
            break;
        }
    }
    MemDataToUI();
}

// ---------------------------------------------------------------- whitelist transfers

void TFormProgramCards::showStatus(const QString& text) {
    Prc_WLInfo_Label->setText(text);
    Prc_WLInfo_Label->show();
}

QString TFormProgramCards::statusText() const {
    return Prc_WLInfo_Label->text();
}

void TFormProgramCards::stepBar() {
    Prc_Wl_ProgressBar->setValue(std::min(Prc_Wl_ProgressBar->value() + 1, Prc_Wl_ProgressBar->maximum()));
}

TFormProgramCards::Outcome TFormProgramCards::WlRead() {
    BusyScope busy(ctx_);
    QProgressBar* bar = Prc_Wl_ProgressBar;
    showStatus(kReading);
    Outcome outcome = Outcome::Failed;
    WidgetProgress progress(bar);
    const unsigned sw = ctx_.com.GetFirmwareVersions(true);
    if (sw == 0) {
        outcome = Outcome::NoStation;
    } else {
        const Layout& l = layoutFor(sw);
        bar->setRange(0, sw < kReadStepsFromVersion ? kReadStepsBelow256 : kReadSteps);
        bar->setValue(0);
        ctx_.com.setComProgressBar(&progress);
        ctx_.com.ProgressEEPROMLength(sw, l.area, l.readBytes, true);
        stepBar();
        const QString header = ctx_.com.ReadEEPROM(kChargePointAddress, sw, l.header, kHeaderReadBytes);
        if (!header.isEmpty()) {
            stepBar();
            const QString area = ctx_.com.ReadEEPROM(kChargePointAddress, sw, l.area, l.readBytes);
            if (!area.isEmpty()) {
                // The position and version count only with the list they belong to.
                const Header h = decodeHeader(QByteArray::fromHex(header.toLatin1()));
                const AreaContents read = decodeArea(QByteArray::fromHex(area.toLatin1()), sw, h.position);
                fpcWlVersion = h.version;
                fpcWlLast = read.last;
                setEntries(read.entries);
                for (qint64 k = kEntriesPerReadStep; k <= l.readBytes / kEntryBytes; k += kEntriesPerReadStep)
                    stepBar();
                showStatus(kReadingComplete);
                outcome = Outcome::Complete;
            }
        }
    }
    if (statusText() != kReadingComplete)
        showStatus(kReadingFailed);
    return outcome;
}

bool TFormProgramCards::clearStation(unsigned sw, bool fromButton) {
    const Layout& l = layoutFor(sw);
    const QByteArray header = encodeHeader({fpcWlVersion, 0});
    if (!ctx_.com.WriteEEPROM(kChargePointAddress, sw, l.header, kHeaderWriteBytes,
                              QString::fromLatin1(header.toHex().toUpper())))
        return false;
    stepBar();
    if (!ctx_.com.EraseEEPROM(kChargePointAddress, sw, l.area, l.area + l.eraseBytes))
        return false;
    if (fromButton) {
        stepBar();
        ctx_.runtime.sleep(kClearPauseMs);
        ctx_.com.RestartStation();
        stepBar();
    }
    showStatus(kClearingComplete);
    return true;
}

TFormProgramCards::Outcome TFormProgramCards::WlClear() {
    BusyScope busy(ctx_);
    QProgressBar* bar = Prc_Wl_ProgressBar;
    showStatus(kClearing);
    Outcome outcome = Outcome::Failed;
    WidgetProgress progress(bar);
    const unsigned sw = ctx_.com.GetFirmwareVersions(true);
    if (sw == 0) {
        outcome = Outcome::NoStation;
    } else {
        bar->setRange(0, kQuestionSteps);
        bar->setValue(0);
        if (!ctx_.prompter.confirm(kClearQuestion)) {
            outcome = Outcome::Declined;
        } else {
            ctx_.com.setComProgressBar(&progress);
            ctx_.com.ProgressEEPROMLength(sw, layoutFor(sw).header, kHeaderWriteBytes, false);
            bar->setMaximum(bar->maximum() + rowForVersion(kEraseSteps, sw).steps);
            fpcWlVersion = kClearedVersion;
            if (clearStation(sw, true))
                outcome = Outcome::Complete;
        }
    }
    if (statusText() != kClearingComplete)
        showStatus(kClearingFailed);
    return outcome;
}

TFormProgramCards::Outcome TFormProgramCards::WlProgram() {
    BusyScope busy(ctx_);
    QProgressBar* bar = Prc_Wl_ProgressBar;
    bar->setRange(0, kQuestionSteps);
    bar->setValue(0);
    // Every cell is checked before the question: nothing is erased for a list that cannot be written.
    const QStringList bad = problems();
    if (!bad.isEmpty()) {
        ctx_.prompter.error(kInvalidCells.arg(bad.join(QStringLiteral("\r\n"))));
        showStatus(kProgrammingFailed);
        return Outcome::Failed;
    }
    if (!ctx_.prompter.confirm(kProgramQuestion))
        return Outcome::Declined;
    bar->setRange(0, kProgramSteps);
    bar->setValue(0);
    sortGrid(NumberColumn);
    const std::vector<Entry> list = entries().value_or(std::vector<Entry>{});
    const int count = static_cast<int>(list.size());
    Outcome outcome = Outcome::Failed;
    WidgetProgress progress(bar);
    const unsigned sw = ctx_.com.GetFirmwareVersions(true);
    if (sw == 0) {
        outcome = Outcome::NoStation;
    } else if (const QString tooMany = checkCount(count, sw); !tooMany.isEmpty()) {
        ctx_.prompter.error(tooMany);
    } else {
        const Layout& l = layoutFor(sw);
        ctx_.com.setComProgressBar(&progress);
        ctx_.com.ProgressEEPROMLength(sw, l.area, qint64{count} * kEntryBytes, false);
        ctx_.com.ProgressEEPROMLength(sw, l.header, kHeaderWriteBytes, false);
        showStatus(kClearing);
        if (clearStation(sw, false)) {
            if (count == 0) {
                bar->setValue(bar->maximum());
                outcome = Outcome::Complete;
            } else {
                bar->setValue(kProgramPosition);
                showStatus(kProgramming);
                stepBar();
                const ProgramOrder order = programOrder(count, fpcWlLast);
                QByteArray data;
                for (int row : order.rows)
                    data += encodeEntry(list[static_cast<std::size_t>(row - 1)], sw);
                stepBar();
                // A failed write stops here: a header over a broken list would announce cards that are not
                // there.
                if (ctx_.com.WriteEEPROM(kChargePointAddress, sw, l.area, data.size(),
                                         QString::fromLatin1(data.toHex().toUpper())) &&
                    ctx_.com.WriteEEPROM(
                        kChargePointAddress, sw, l.header, kHeaderWriteBytes,
                        QString::fromLatin1(
                            encodeHeader({fpcWlVersion, order.position}).toHex().toUpper()))) {
                    stepBar();
                    ctx_.com.RestartStation();
                    stepBar();
                    showStatus(kProgrammingComplete);
                    outcome = Outcome::Complete;
                }
            }
        }
    }
    if (statusText() != kProgrammingComplete && statusText() != kClearingComplete)
        showStatus(kProgrammingFailed);
    // The order the user had chosen comes back.
    for (int column : fpcWlSort)
        sortGrid(column);
    return outcome;
}

// ---------------------------------------------------------------- the grid's rows

int TFormProgramCards::entryCount() const {
    return std::max(0, Prc_Wl_JvStringGrid->rowCount() - 1);
}

QStringList TFormProgramCards::rowCells(int row) const {
    QStringList cells;
    for (int c = 0; c < kColumns; ++c) {
        const QTableWidgetItem* item = Prc_Wl_JvStringGrid->item(row - 1, c);
        cells << (item ? item->text() : QString());
    }
    return cells;
}

std::vector<QStringList> TFormProgramCards::allRows() const {
    std::vector<QStringList> rows;
    for (int r = 1; r <= entryCount(); ++r)
        rows.push_back(rowCells(r));
    return rows;
}

void TFormProgramCards::fillRows(const std::vector<QStringList>& rows) {
    QTableWidget* g = Prc_Wl_JvStringGrid;
    filling_ = true;
    g->setRowCount(static_cast<int>(rows.size()) + 1);
    for (int r = 0; r <= static_cast<int>(rows.size()); ++r) {
        const bool entry = r < static_cast<int>(rows.size());
        for (int c = 0; c < kColumns; ++c) {
            auto* item = new QTableWidgetItem(entry ? rows[static_cast<std::size_t>(r)].value(c) : QString());
            Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            if (entry && c != NumberColumn)
                flags |= Qt::ItemIsEditable;
            item->setFlags(flags);
            g->setItem(r, c, item);
            if (entry)
                markCell(item);
        }
    }
    filling_ = false;
}

void TFormProgramCards::appendRow(const QStringList& cells) {
    std::vector<QStringList> rows = allRows();
    rows.push_back(cells);
    fillRows(rows);
}

void TFormProgramCards::setEntries(const std::vector<Entry>& list) {
    std::vector<QStringList> rows;
    int number = 0;
    for (const Entry& e : list)
        rows.push_back(QStringList{QString::number(++number)} + cellsOf(e));
    fillRows(rows);
    fpcWlSort.fill(0);
}

std::optional<std::vector<Entry>> TFormProgramCards::entries(QString* problem) const {
    std::vector<Entry> out;
    for (int r = 1; r <= entryCount(); ++r) {
        int column = 0;
        QString why;
        const auto e = entryOf(rowCells(r).mid(CardColumn), &column, &why);
        if (!e) {
            if (problem)
                *problem = QStringLiteral("row %1, %2: %3").arg(r).arg(columnTitle(column), why);
            return std::nullopt;
        }
        out.push_back(*e);
    }
    return out;
}

QStringList TFormProgramCards::problems() const {
    QStringList out;
    for (int r = 1; r <= entryCount(); ++r) {
        const QStringList cells = rowCells(r);
        for (int c = CardColumn; c <= CurrentColumn; ++c) {
            const QString why = checkCell(c, cells.value(c));
            if (!why.isEmpty())
                out << QStringLiteral("row %1: %2").arg(r).arg(why);
        }
    }
    return out;
}

void TFormProgramCards::markCell(QTableWidgetItem* item) {
    const QString why = checkCell(item->column(), item->text());
    item->setBackground(why.isEmpty() ? QBrush() : QBrush(kInvalidColor));
    item->setToolTip(why);
}

void TFormProgramCards::onCellChanged(QTableWidgetItem* item) {
    if (filling_ || item->row() >= entryCount() || item->column() == NumberColumn)
        return;
    filling_ = true;
    // A valid value is shown as the station will hold it ("16" is 16.0 A, an empty current no limitation).
    const QString shown = canonicalCell(item->column(), item->text());
    if (shown != item->text())
        item->setText(shown);
    markCell(item);
    filling_ = false;
}

void TFormProgramCards::sortGrid(int column) {
    QTableWidget* g = Prc_Wl_JvStringGrid;
    const int current = g->currentRow();
    const QString selected =
        current >= 0 && current < entryCount() ? rowCells(current + 1).value(0) : QString();
    std::vector<QStringList> rows = allRows();
    sortRows(rows, column);
    fillRows(rows);
    if (selected.isEmpty())
        return;
    for (int r = 0; r < entryCount(); ++r) {
        if (rowCells(r + 1).value(0) == selected)
            g->selectRow(r);
    }
}

void TFormProgramCards::sortByColumn(int column) {
    std::rotate(fpcWlSort.begin(), fpcWlSort.begin() + 1, fpcWlSort.end());
    fpcWlSort.back() = column;
    sortGrid(column);
}

void TFormProgramCards::StartAction() {
    TFormPage::StartAction();
    Prc_Wl_JvStringGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void TFormProgramCards::StopAction() {
    TFormPage::StopAction();
    Prc_Wl_JvStringGrid->setEditTriggers(kEditTriggers);
}

void TFormProgramCards::WlAdd() {
    int number = 0;
    for (const QStringList& row : allRows())
        number = std::max(number, row.value(0).toInt());
    appendRow(QStringList{QString::number(number + 1)} + newRow());
    QTableWidget* g = Prc_Wl_JvStringGrid;
    const int row = entryCount() - 1;
    g->setCurrentCell(row, CardColumn);
    g->editItem(g->item(row, CardColumn));
}

bool TFormProgramCards::WlDelete() {
    const int row = Prc_Wl_JvStringGrid->currentRow();
    if (row < 0 || row >= entryCount())
        return false;
    Prc_Wl_JvStringGrid->removeRow(row);
    return true;
}

// ---------------------------------------------------------------- CSV

bool TFormProgramCards::importCsv(const QString& path) {
    QFile file(path);
    QString error;
    std::optional<std::vector<Entry>> list;
    if (!file.open(QIODevice::ReadOnly))
        error = file.errorString();
    else
        list = fromCsv(file.readAll(), &error);
    if (!list) {
        ctx_.prompter.error(
            QStringLiteral(
                "The whitelist cannot be imported from %1:\r\n%2\r\n\r\nThe table was not changed.")
                .arg(QDir::toNativeSeparators(path), error));
        return false;
    }
    setEntries(*list);
    return true;
}

bool TFormProgramCards::exportCsv(const QString& path) {
    QString problem;
    const auto list = entries(&problem);
    if (!list) {
        ctx_.prompter.error(
            QStringLiteral("The whitelist cannot be exported while a cell is not valid:\r\n%1").arg(problem));
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(toCsv(*list)) < 0 || !file.commit()) {
        ctx_.prompter.error(QStringLiteral("The whitelist could not be saved as %1:\r\n%2")
                                .arg(QDir::toNativeSeparators(path), file.errorString()));
        return false;
    }
    return true;
}

}  // namespace sd
