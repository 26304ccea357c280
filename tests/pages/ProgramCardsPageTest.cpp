// The ProgramCards page as a view of its model: the program-card controls showing the model's values and
// passing edits back (with the link to "Use Backend:"), and the whitelist grid showing the model's rows,
// their problems and the flows' status, edited, sorted, added to and deleted from through its controls.
// The flows themselves are tested on the model (tests/station/ProgramCardsModelTest.cpp).
#include "link/StationCommands.h"
#include "pages/ProgramCards.h"
#include "platform/IniDocument.h"
#include "station/ConfigurationFile.h"
#include "station/WhitelistRecords.h"
#include "support/AppRig.h"
#include "support/DefaultFile.h"

#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace sd {
namespace {

using test::AppRig;
using whitelist::Entry;

// What every built-in station holds: 34 cards in slots 0-34 with slot 12 free, header version 20240611 and
// position 7, so the walk ends on the row before the gap.
constexpr int kStationCards = 34;

// The name must be one of the built-in scenarios, because the lookup's result is dereferenced as
// it comes back.
sim::Scenario builtIn(const char* name) {
    return *sim::Scenario::builtIn(QString::fromLatin1(name));
}

// CardsRig is an AppRig started on the "default" scenario unless given another. It adds shortcuts
// to the ProgramCards page, its model, the status label and buttons looked up by object name.
struct CardsRig : AppRig {
    explicit CardsRig(sim::Scenario s = builtIn("default")) : AppRig(std::move(s)) {}
    // Takes the first TFormProgramCards under the main window and dereferences it, so the page
    // must already exist in main.
    TFormProgramCards& page() { return *main.findChild<TFormProgramCards*>(); }
    ProgramCardsModel& model() { return page().model(); }
    // The label itself is returned as well as its text, so tests can check whether the status is
    // hidden and not only what it says.
    QLabel* info() { return find<QLabel>(QStringLiteral("Prc_WLInfo_Label")); }
    QString label() { return info()->text(); }
    void click(const char* button) { find<QPushButton>(QString::fromLatin1(button))->click(); }
    // Turns the tests' 1-based row into the grid's 0-based index, so cell(1, c) is the top row.
    // The item may be null, which shownRow allows for.
    QTableWidgetItem* cell(int row, int column) { return page().grid()->item(row - 1, column); }
    // The grid's row (1-based) as it shows it.
    QStringList shownRow(int row) {
        QStringList cells;
        for (int c = 0; c < whitelist::kColumns; ++c)
            cells << (cell(row, c) ? cell(row, c)->text() : QStringLiteral("<none>"));
        return cells;
    }
    // The entries' numbers in the order the grid shows them.
    QStringList shownOrder() {
        QStringList numbers;
        // Reads the first rowCount - 1 rows and leaves out the last, which is the empty row. For
        // example, 35 grid rows give 34 numbers.
        for (int r = 1; r < page().grid()->rowCount(); ++r)
            numbers << cell(r, whitelist::NumberColumn)->text();
        return numbers;
    }
};

// Only the id and pause vary. The date (fixed, in UTC), the group "G" and the last field are the
// same for every card, and pause is narrowed to quint16.
Entry card(const QString& id, int pause = 0) {
    return {id, QDateTime(QDate(2030, 6, 1), QTime(12, 0, 0), Qt::UTC), QStringLiteral("G"),
            static_cast<quint16>(pause), 160};
}

TEST(WhitelistPage, ReadShowsTheRowsAndTheEmptyRowAndTheStatus) {
    CardsRig rig;
    // Reads through the button, as a user would, rather than by calling WlRead.
    rig.click("Prc_WlRead_Button");
    EXPECT_EQ(rig.label(), QStringLiteral("Reading complete!"));
    EXPECT_FALSE(rig.info()->isHidden());
    QTableWidget* grid = rig.page().grid();
    ASSERT_EQ(rig.model().entryCount(), kStationCards);
    // The grid always has one row more than the model has entries, for the empty row where new
    // entries are added.
    EXPECT_EQ(grid->rowCount(), kStationCards + 1);  // and the empty row
    EXPECT_TRUE(grid->isColumnHidden(whitelist::NumberColumn));
    // Samples the first, third, sixth and last entries; SCOPED_TRACE names the row in any failure.
    for (int row : {1, 3, 6, kStationCards}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(rig.shownRow(row), rig.model().rowCells(row));
    }
    // Row 1 must also show these exact texts, so a grid and model that agree but are both wrong
    // still fail.
    EXPECT_EQ(rig.shownRow(1),
              (QStringList{"1", "045A3C10802B80", "2026-01-01 23:59:59", "FLEET-NORTH", "300", "6.0"}));
    // The entries' cells take edits, their numbers and the empty row do not.
    EXPECT_TRUE(rig.cell(1, whitelist::CardColumn)->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(rig.cell(1, whitelist::NumberColumn)->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(rig.cell(kStationCards + 1, whitelist::CardColumn)->flags() & Qt::ItemIsEditable);
    EXPECT_EQ(rig.cell(kStationCards + 1, whitelist::CardColumn)->text(), QString());
    // A successful Read shows no prompt box.
    EXPECT_TRUE(rig.prompter.shown.empty());
}

// The grid shows the station's list: cleared on the station, it is empty at once, not at the next Read.
TEST(WhitelistPage, ClearEmptiesTheGridWithTheStation) {
    CardsRig rig;
    rig.click("Prc_WlRead_Button");
    ASSERT_EQ(rig.page().grid()->rowCount(), kStationCards + 1);
    // Queues one yes for the prompt the Clear flow raises.
    rig.prompter.answers = {true};
    rig.click("Prc_WlClear_Button");
    EXPECT_EQ(rig.label(), QStringLiteral("Clearing complete."));
    EXPECT_EQ(rig.model().entryCount(), 0);
    EXPECT_EQ(rig.page().grid()->rowCount(), 1);  // the empty row alone
}

// Over the grid the wheel scrolls the grid's rows; elsewhere on the page it scrolls the page.
TEST(WhitelistPage, TheWheelOverTheGridScrollsTheGrid) {
    CardsRig rig;
    // At minimum size the window is too small for all rows, so both the grid and the page have
    // room to scroll.
    rig.main.resize(rig.main.minimumSize());
    // The page must be the current tab and the window shown for the widgets to be laid out.
    // processEvents then lets the layout settle, so the scroll ranges are real before they are
    // checked.
    rig.find<QTabWidget>(QStringLiteral("Main_PageControl"))->setCurrentWidget(&rig.page());
    rig.main.show();
    rig.click("Prc_WlRead_Button");
    QApplication::processEvents();
    QTableWidget* grid = rig.page().grid();
    ASSERT_GT(grid->verticalScrollBar()->maximum(), 0);
    QScrollBar* pageBar = rig.page().scrollBox()->verticalScrollBar();
    const int pageAt = pageBar->value();
    const QPoint at = grid->viewport()->rect().center();
    // An angle delta of -120 is one notch toward the user, which scrolls down. The event goes to
    // the viewport, where Qt delivers wheel events for item views.
    QWheelEvent wheel(at, grid->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid->viewport(), &wheel);
    EXPECT_GT(grid->verticalScrollBar()->value(), 0);
    // The page's own scroll bar must not move: the grid takes the whole event.
    EXPECT_EQ(pageBar->value(), pageAt);
}

TEST(WhitelistPage, AnEditedCellShowsTheStationsFormAndIsMarkedUntilMended) {
    CardsRig rig;
    ASSERT_EQ(rig.page().WlRead(), TFormProgramCards::Outcome::Complete);
    QTableWidgetItem* current = rig.cell(1, whitelist::CurrentColumn);
    // Setting the item's text stands in for typing. The page rewrites "16" into the station's form
    // "16.0", in both the cell and the model.
    current->setText(QStringLiteral("16"));
    EXPECT_EQ(current->text(), QStringLiteral("16.0"));
    EXPECT_EQ(rig.model().rowCells(1).value(whitelist::CurrentColumn), QStringLiteral("16.0"));

    QTableWidgetItem* id = rig.cell(2, whitelist::CardColumn);
    // 22 characters is one over the limit the tooltip names. The cell is marked with kInvalidColor
    // and a tooltip, while the model still holds the raw text.
    id->setText(QString(22, QLatin1Char('X')));
    EXPECT_EQ(id->background().color(), kInvalidColor);
    EXPECT_TRUE(id->toolTip().contains(QStringLiteral("at most 21")));
    EXPECT_EQ(rig.model().rowCells(2).value(whitelist::CardColumn), QString(22, QLatin1Char('X')));
    // Resetting the counters makes exchanges() count only this Program. Zero exchanges shows that
    // the invalid id stops the flow before anything reaches the station.
    rig.station.resetCounters();
    rig.prompter.answers = {true};
    EXPECT_EQ(rig.page().WlProgram(), TFormProgramCards::Outcome::Failed);
    EXPECT_EQ(rig.label(), QStringLiteral("Programming failed!"));
    EXPECT_EQ(rig.station.exchanges(), 0);
    // The refused cell is still marked after the program's sorts refilled the grid.
    EXPECT_EQ(rig.cell(2, whitelist::CardColumn)->background().color(), kInvalidColor);

    // The item is fetched again because the program's sorts refilled the grid, and the earlier
    // pointer may no longer be the item shown.
    id = rig.cell(2, whitelist::CardColumn);
    // 21 characters is within the limit, so the brush and tooltip are cleared and the next Program
    // completes.
    id->setText(QString(21, QLatin1Char('X')));
    EXPECT_EQ(id->background().style(), Qt::NoBrush);
    EXPECT_TRUE(id->toolTip().isEmpty());
    EXPECT_EQ(rig.page().WlProgram(), TFormProgramCards::Outcome::Complete);
    EXPECT_EQ(rig.label(), QStringLiteral("Programming complete!"));
}

TEST(WhitelistPage, HeaderClicksSortKeepTheSelectedEntryAndProgramKeepsTheShownOrder) {
    CardsRig rig;
    ASSERT_EQ(rig.page().WlRead(), TFormProgramCards::Outcome::Complete);
    QTableWidget* grid = rig.page().grid();
    // selectRow takes the 0-based row 4, which is shownRow(5). Column 0 holds the entry's number,
    // which follows the entry through sorts.
    grid->selectRow(4);
    const QString selected = rig.shownRow(5).value(0);
    QHeaderView* header = grid->horizontalHeader();
    // Emitting sectionClicked stands in for clicks on the card header, then the group header. The
    // model keeps the resulting sort state in wlSort, which is compared as a whole.
    Q_EMIT header->sectionClicked(whitelist::CardColumn);
    Q_EMIT header->sectionClicked(whitelist::GroupColumn);
    EXPECT_EQ(rig.model().wlSort(), (std::array<int, 5>{0, 0, 0, 1, 3}));
    const QStringList sorted = rig.shownOrder();
    QStringList modelOrder;
    for (const QStringList& row : rig.model().rows())
        modelOrder << row.value(0);
    // After the sort, the grid shows exactly the model's row order.
    EXPECT_EQ(sorted, modelOrder);
    EXPECT_NE(sorted.indexOf(selected), 4);  // the sort moved it
    ASSERT_GE(grid->currentRow(), 0);
    // The selection followed the entry. currentRow is 0-based, hence the +1 to reach shownRow's
    // 1-based index.
    EXPECT_EQ(rig.shownRow(grid->currentRow() + 1).value(0), selected);

    rig.prompter.answers = {true};
    ASSERT_EQ(rig.page().WlProgram(), TFormProgramCards::Outcome::Complete);
    // Programming refills the grid but keeps both the sorted order and the selected entry.
    EXPECT_EQ(rig.shownOrder(), sorted);
    EXPECT_EQ(rig.shownRow(grid->currentRow() + 1).value(0), selected);
}

TEST(WhitelistPage, AddOpensTheNewCardIdAndDeleteRemovesTheSelectedRowButNeverTheEmptyOne) {
    CardsRig rig;
    rig.model().setEntries({card(QStringLiteral("A")), card(QStringLiteral("B"))});
    QTableWidget* grid = rig.page().grid();
    // With two entries, 0-based row 2 is the empty row, so WlDelete refuses it and returns false.
    grid->setCurrentCell(2, whitelist::CardColumn);
    EXPECT_FALSE(rig.page().WlDelete());
    grid->setCurrentCell(0, whitelist::CardColumn);
    // Deleting row 0 removes "A", leaving "B" and the empty row.
    EXPECT_TRUE(rig.page().WlDelete());
    ASSERT_EQ(rig.model().entryCount(), 1);
    EXPECT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(rig.shownRow(1).value(1), QStringLiteral("B"));

    // Add puts the new entry before the empty row and moves the current cell to its card column:
    // 0-based row 1, shownRow(2).
    rig.click("Prc_WlAdd_Button");
    ASSERT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(grid->currentRow(), 1);
    EXPECT_EQ(grid->currentColumn(), whitelist::CardColumn);
    EXPECT_EQ(rig.shownRow(2), rig.model().rowCells(2));
    // The card id is still to be given.
    EXPECT_EQ(rig.cell(2, whitelist::CardColumn)->background().color(), kInvalidColor);
}

// ---------------------------------------------------------------- program-card settings

QRadioButton* radio(CardsRig& rig, const char* name) {
    return rig.find<QRadioButton>(QString::fromLatin1(name));
}

QLineEdit* cardEdit(CardsRig& rig, int n) {
    // Builds the object name from n; for example, n = 3 gives "Prc_Card3_Edit".
    return rig.find<QLineEdit>(QStringLiteral("Prc_Card%1_Edit").arg(n));
}

TEST(ProgramCardsPage, TheControlsShowTheModelsValuesAndPassEditsBackWithUseBackend) {
    CardsRig rig;
    // A 30-character id loads here, while the 31-character one in the next test is refused.
    const QString thirty(30, QLatin1Char('C'));
    IniDocument file = IniDocument::fromText(
        QStringLiteral("[ProgramCards]\r\nUsage=1\r\nBACKOFFICE=1\r\nCard1=%1\r\nCard3=C3\r\n").arg(thirty));
    // The second argument is false for this layout and true for the older [Kelvra] layout loaded
    // below.
    ASSERT_TRUE(rig.model().ConFileToProgCards(file, false));
    EXPECT_TRUE(radio(rig, "Prc_Usage_Yes_RadioButton")->isChecked());
    EXPECT_TRUE(radio(rig, "Prc_BackOffice_Yes_RadioButton")->isChecked());
    EXPECT_EQ(cardEdit(rig, 1)->text(), thirty);
    EXPECT_EQ(cardEdit(rig, 2)->text(), QString());
    EXPECT_EQ(cardEdit(rig, 3)->text(), QStringLiteral("C3"));
    auto* useBackend = rig.find<QComboBox>(QStringLiteral("Set_UseBackend_Lite_ComboBox"));
    ASSERT_NE(useBackend, nullptr);
    // "Use Backend:" follows the loaded back-office value: index 1 for 1 and, further down, index
    // 0 for 0.
    EXPECT_EQ(useBackend->currentIndex(), 1);

    // The older layout: the two values from section Kelvra, the cards stay.
    IniDocument old =
        IniDocument::fromText(QStringLiteral("[Kelvra]\r\nProgramCard=0\r\nProgramCardBackOffice=0\r\n"));
    // The [Kelvra] section holds only the two flags, so card 3 keeps "C3" from the earlier load.
    ASSERT_TRUE(rig.model().ConFileToProgCards(old, true));
    EXPECT_TRUE(radio(rig, "Prc_Usage_No_RadioButton")->isChecked());
    EXPECT_TRUE(radio(rig, "Prc_BackOffice_No_RadioButton")->isChecked());
    EXPECT_EQ(cardEdit(rig, 3)->text(), QStringLiteral("C3"));
    EXPECT_EQ(useBackend->currentIndex(), 0);

    // The user's choices and typing reach the model; "Report to BackOffice:" sets "Use Backend:".
    QSignalSpy chosen(&rig.model(), &ProgramCardsModel::backofficeChosen);
    radio(rig, "Prc_Usage_Yes_RadioButton")->click();
    radio(rig, "Prc_BackOffice_Yes_RadioButton")->click();
    cardEdit(rig, 2)->clear();
    // keyClicks types character by character, so the text reaches the model through the edit's own
    // signals.
    QTest::keyClicks(cardEdit(rig, 2), QStringLiteral("TYPED"));
    EXPECT_TRUE(rig.model().usage());
    EXPECT_TRUE(rig.model().backOffice());
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_TRUE(chosen[0][0].toBool());
    EXPECT_EQ(useBackend->currentIndex(), 1);
    EXPECT_EQ(rig.model().card(2), QStringLiteral("TYPED"));
    IniDocument saved;
    rig.model().ProgCardsToConFile(saved);
    // The saved section lists Usage, Backoffice and all five cards in order, including the empty
    // Card4 and Card5, and ends with an empty string.
    EXPECT_EQ(saved.GetStrings(), (QStringList{"[ProgramCards]", "Usage=1", "Backoffice=1", "Card1=" + thirty,
                                               "Card2=TYPED", "Card3=C3", "Card4=", "Card5=", ""}));
}

TEST(ProgramCardsPage, ARefusedFileSectionLeavesTheControls) {
    CardsRig rig;
    // Typing first gives the control and the model a value that a refused load must keep.
    QTest::keyClicks(cardEdit(rig, 2), QStringLiteral("before"));
    const QString file =
        QStringLiteral("[ProgramCards]\r\nUsage=1\r\nCard2=%1\r\n").arg(QString(31, QLatin1Char('D')));
    QString error;
    // The 31-character Card2 makes the load fail. Usage=1 comes before it but is not applied
    // either, so a refused section changes nothing.
    EXPECT_FALSE(rig.model().ConFileToProgCards(IniDocument::fromText(file), false, &error));
    EXPECT_EQ(cardEdit(rig, 2)->text(), QStringLiteral("before"));
    EXPECT_EQ(rig.model().card(2), QStringLiteral("before"));
    EXPECT_TRUE(radio(rig, "Prc_Usage_No_RadioButton")->isChecked());
}

// default.dat for the test, sealed; the lookup comes back to normal afterwards.
using DefaultFileRig = test::WithDefaultFile<CardsRig>;

TEST(ProgramCardsPage, DefaultShowsTheDefaultFilesValuesAndHidesTheWhitelistStatus) {
    DefaultFileRig rig;
    // Reading first makes the status label visible, so the test can see Default hide it.
    ASSERT_EQ(rig.page().WlRead(), TFormProgramCards::Outcome::Complete);
    ASSERT_FALSE(rig.info()->isHidden());
    QTest::keyClicks(cardEdit(rig, 3), QStringLiteral("TYPED"));
    rig.write(IniDocument::fromText(
                  QStringLiteral("[Settings]\r\nUseBackend=1\r\n[ProgramCards]\r\nUsage=1\r\nCard1=ABC\r\n")),
              QStringLiteral("default.dat"));
    // Default loads the written default.dat with no prompt and hides the whole-list status.
    rig.model().Default();
    EXPECT_TRUE(rig.prompter.shown.empty());
    EXPECT_TRUE(rig.info()->isHidden());
    EXPECT_TRUE(radio(rig, "Prc_Usage_Yes_RadioButton")->isChecked());
    EXPECT_TRUE(radio(rig, "Prc_BackOffice_No_RadioButton")->isChecked());  // missing: false
    EXPECT_EQ(cardEdit(rig, 1)->text(), QStringLiteral("ABC"));
    // Card 3 is absent from the file, so the typed "TYPED" is cleared rather than kept.
    EXPECT_EQ(cardEdit(rig, 3)->text(), QString());
}

}  // namespace
}  // namespace sd
