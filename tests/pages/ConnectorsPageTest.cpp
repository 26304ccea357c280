// The Connectors page with real widgets on the virtual station: the list buttons and their edge cases, the
// row colours, the highlighted row, the buttons that follow the "Connector List:" choice, the whole-station
// bar, and the Program button's status. The flows themselves are tested on the model
// (tests/station/ConnectorsModelTest.cpp).
#include "link/Communicatie.h"
#include "pages/Connectors.h"
#include "support/AppRig.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>

namespace sd {
namespace {

using test::AppRig;

constexpr int kResetAll = 0xFB;

// Copies the built-in station scenario of that name; the tests here use "default", "fw-256-1023"
// and "fw-1024".
sim::Scenario scenario(const char* name) {
    return *sim::Scenario::builtIn(QString::fromLatin1(name));
}

// A serial whose hex digits read as the decimal number, as the station keeps them.
quint32 serialOf(int n) {
    // Position n is padded to four digits behind "2023" and the text is read as hex, so 7 gives
    // "20230007" and the serial 0x20230007; each position's box then has a distinct serial that a
    // test can trace back to it.
    return QStringLiteral("2023%1").arg(n, 4, 10, QLatin1Char('0')).toUInt(nullptr, 16);
}

// Every test or case builds its own rig, so list changes, counters and faults never carry over
// from one to the next.
struct ConRig : AppRig {
    explicit ConRig(sim::Scenario s = scenario("default")) : AppRig(std::move(s)) {}
    // The page is found among the main window's children, so it has to exist once the rig is
    // built.
    TFormConnectors& page() { return *main.findChild<TFormConnectors*>(); }
    ConnectorsModel& model() { return page().model(); }
    QPushButton* button(const char* name) { return find<QPushButton>(QString::fromLatin1(name)); }
    QString info() { return find<QLabel>(QStringLiteral("Con_Info_Label"))->text(); }
    // Serial of the box at row n; row 0 is the entry the tests compare as the station's own
    // values, rows 1..20 are the list.
    quint32 serial(int n) { return model().entry(n).ConSerial; }
    // Fills positions 1..20 with boxes, leaving the given ones empty.
    void fill(const QList<int>& empty) {
        // Only rows 1..20 are touched; entry 0 keeps what the scenario gave it.
        for (int n = 1; n <= 20; ++n)
            model().entry(n).ConSerial = empty.contains(n) ? 0 : serialOf(n);
    }
    // Read ChargeStation; the station's counters then start again at the page's own operations.
    bool readStation() {
        // The payloads are kept before the reset, so a test can still see what the read sent,
        // while payload counts taken later, such as the single kResetAll payload after a failed
        // Program, hold only the page's own traffic.
        const bool read = main.ReadChargeStation();
        readPayloads = station.receivedPayloads();
        station.resetCounters();
        return read;
    }
    QStringList readPayloads;
};

// The six buttons that edit the list; their enabled state follows the keys view and
// change_static_buttons, while Program stays enabled.
const char* const kListButtons[] = {"Con_Add_Button",      "Con_Remove_Button", "Con_ToTop_Button",
                                    "Con_ToBottom_Button", "Con_MoveUp_Button", "Con_MoveDown_Button"};

TEST(ConnectorsPage, ListButtonsMoveAddAndRemoveEntriesAsTheyShould) {
    // Each case fills the list, highlights one row, clicks one button, then checks all 20 rows and
    // the new highlight.
    const struct Case {
        const char* what;
        QList<int> empty;
        int row;
        const char* button;
        // The box that ends in rows 1..20 by its former position (0: empty, -1: the placeholder).
        QList<int> rows;
        // Expected highlighted row, counted from 1 like RowPosition; the grid's selection counts
        // from 0.
        int rowAfter;
    } cases[] = {
        {"Add when all 20 are taken changes nothing",
         {},
         1,
         "Con_Add_Button",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
         1},
        {"Add fills the first gap with the placeholder",
         {3, 7},
         1,
         "Con_Add_Button",
         {1, 2, -1, 4, 5, 6, 0, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
         1},
        {"To Top on row 5",
         {},
         5,
         "Con_ToTop_Button",
         {5, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
         1},
        {"Move Up on row 1 changes nothing",
         {},
         1,
         "Con_MoveUp_Button",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
         1},
        {"Move Up on row 2",
         {},
         2,
         "Con_MoveUp_Button",
         {2, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
         1},
        {"Move Down on row 20 changes nothing",
         {},
         20,
         "Con_MoveDown_Button",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
         20},
        {"Move Down on row 19",
         {},
         19,
         "Con_MoveDown_Button",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 19},
         20},
        {"To Bottom on row 18, an empty row moving along",
         {18},
         18,
         "Con_ToBottom_Button",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 19, 20, 0},
         20},
        {"Remove on row 4",
         {},
         4,
         "Con_Remove_Button",
         {1, 2, 3, 0, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConRig rig;
        rig.fill(c.empty);
        rig.model().setRowPosition(c.row);
        QPushButton* b = rig.button(c.button);
        ASSERT_NE(b, nullptr);
        b->click();
        // Guards the rows[row - 1] lookups below against a case that lists fewer or more than 20
        // rows.
        ASSERT_EQ(c.rows.size(), 20);
        for (int row = 1; row <= 20; ++row) {
            const int from = c.rows[row - 1];
            // A positive former position expects that box's serial, a negative one expects 1 (the
            // placeholder Add writes) and 0 expects an empty row.
            const quint32 expected = from > 0 ? serialOf(from) : from < 0 ? 1u : 0u;
            EXPECT_EQ(rig.serial(row), expected) << "row " << row;
        }
        EXPECT_EQ(rig.model().RowPosition(), c.rowAfter);
        // value(0) gives an invalid index with row -1 when nothing is selected, so a lost
        // selection fails here instead of crashing.
        EXPECT_EQ(rig.page().grid()->selectionModel()->selectedRows().value(0).row(), c.rowAfter - 1);
    }
}

TEST(ConnectorsPage, AddShowsAnEmptySerialAndVersionAndRemoveMarksThePositionUnavailable) {
    ConRig rig;
    rig.fill({3, 7});
    // With rows 3 and 7 empty, Add puts the placeholder into row 3, the first gap, and leaves row
    // 7 empty.
    rig.button("Con_Add_Button")->click();
    // Add asks the station for its version.
    EXPECT_EQ(rig.model().entry(0).ConVersion, 1061);
    // The new row shows no text in columns 1 and 2 but "16A" in column 5 and the cable lock, while
    // the still empty row 7 shows neither.
    EXPECT_EQ(rig.model().cellText(3, 1), QString());
    EXPECT_EQ(rig.model().cellText(3, 2), QString());
    EXPECT_EQ(rig.model().cellText(3, 5), QStringLiteral("16A"));
    EXPECT_TRUE(rig.model().cableLockShown(3));
    EXPECT_EQ(rig.model().cellText(7, 3), QString());
    EXPECT_FALSE(rig.model().cableLockShown(7));

    rig.model().setRowPosition(5);
    rig.button("Con_Remove_Button")->click();
    EXPECT_EQ(rig.serial(5), 0u);
    EXPECT_TRUE(rig.model().memData().ValueExists(QStringLiteral("Connector5"), QStringLiteral("Available")));
    EXPECT_FALSE(
        rig.model().memData().ReadBool(QStringLiteral("Connector5"), QStringLiteral("Available"), true));
}

TEST(ConnectorsPage, TheListButtonsFollowTheConnectorListChoiceAfterEveryTransfer) {
    for (const bool editable : {false, true}) {
        SCOPED_TRACE(editable ? "Yes" : "No");
        ConRig rig;
        // The keys view's first function answers the "Connector List:" choice; the lambda fixes it
        // to the case's value.
        rig.model().setKeysView({[editable] { return editable; }, {}});
        for (const char* name : kListButtons)
            EXPECT_EQ(rig.button(name)->isEnabled(), editable) << name;
        ASSERT_TRUE(rig.readStation());
        for (const char* name : kListButtons)
            EXPECT_EQ(rig.button(name)->isEnabled(), editable) << name;
        EXPECT_TRUE(rig.button("Con_Program_Button")->isEnabled());
        // Calling change_static_buttons directly overrides the choice until the next transfer sets
        // the buttons again.
        rig.page().change_static_buttons(!editable);
        for (const char* name : kListButtons)
            EXPECT_EQ(rig.button(name)->isEnabled(), !editable) << name;
    }
}

TEST(ConnectorsPage, TheReadsProgressBarEndsFullWithTheConnectorSteps) {
    for (const char* name : {"default", "fw-256-1023", "fw-1024"}) {
        SCOPED_TRACE(name);
        ConRig rig(scenario(name));
        ASSERT_TRUE(rig.readStation());
        auto* bar = rig.find<QProgressBar>(QStringLiteral("Main_ProgressBar"));
        // Three pages' frame steps and one step per connector list entry, then the announced transfers.
        EXPECT_GT(bar->maximum(), 6 + 21);
        // After a successful read the bar must reach its maximum, whichever firmware scenario
        // announced the transfers.
        EXPECT_EQ(bar->value(), bar->maximum());
    }
}

TEST(ConnectorsPage, RowColoursMarkBoxesWithOtherStationSettingsAndMovedBoxes) {
    ConRig rig;
    ASSERT_TRUE(rig.readStation());
    TFormConnectors& p = rig.page();
    // Box 3 has light intensity 70 where the station has 80: light red unless it is the highlighted row.
    ASSERT_NE(p.model().entry(3).ConLightIntensity, p.model().entry(0).ConLightIntensity);
    // kInvalidColor marks a box whose settings differ from entry 0; an invalid QColor means the
    // row gets no colour.
    EXPECT_EQ(p.rowColor(3), kInvalidColor);
    EXPECT_FALSE(p.rowColor(1).isValid());
    EXPECT_FALSE(p.rowColor(2).isValid());
    p.model().setRowPosition(3);
    EXPECT_FALSE(p.rowColor(3).isValid());

    // Moved boxes above version 280 differ from the sections they now sit on: light blue.
    p.model().setRowPosition(2);
    // Move Up swaps boxes 1 and 2 and highlights row 1, so the Move Down below swaps them back.
    rig.button("Con_MoveUp_Button")->click();
    EXPECT_EQ(p.rowColor(1), kChangedColor);
    EXPECT_EQ(p.rowColor(2), kChangedColor);
    EXPECT_EQ(p.rowColor(3), kInvalidColor);
    rig.button("Con_MoveDown_Button")->click();
    EXPECT_FALSE(p.rowColor(1).isValid());
    EXPECT_FALSE(p.rowColor(2).isValid());
    // Box 3 (version 279) is never blue, even when moved.
    p.model().setRowPosition(3);
    // To Top puts box 3 on row 1 and shifts box 1 to row 2; only the moved box 1 turns blue, as
    // box 3's version is too low.
    rig.button("Con_ToTop_Button")->click();
    EXPECT_FALSE(p.rowColor(1).isValid());
    EXPECT_EQ(p.rowColor(2), kChangedColor);

    // The grid paints the colour under the row.
    p.model().setRowPosition(4);
    auto* tabs = rig.find<QTabWidget>(QStringLiteral("Main_PageControl"));
    tabs->setCurrentWidget(&p);
    // The page is made current and the window shown, so the grab paints real rows.
    rig.main.show();
    QApplication::processEvents();
    ConnectorGrid* grid = p.grid();
    const QImage image = grid->viewport()->grab().toImage();
    const auto under = [&](int row) {
        const QRect cell = grid->visualRect(grid->model()->index(row - 1, 0));
        // The pixel is taken just inside the cell's top-left corner, inside the row's background
        // and clear of the grid lines.
        return QColor(image.pixel(cell.left() + 2, cell.top() + 3));
    };
    EXPECT_EQ(under(1), kInvalidColor);
    EXPECT_EQ(under(2), kChangedColor);
    // Row 6 has no colour and so shows the plain white background.
    EXPECT_EQ(under(6), QColor(Qt::white));
}

TEST(ConnectorsPage, MovedEntriesAreNotBlueBeforeAnyRead) {
    ConRig rig;
    rig.fill({});
    for (int n = 0; n <= 20; ++n)
        rig.model().entry(n).ConVersion = 282;
    const quint32 second = rig.model().entry(2).ConSerial;
    rig.model().setRowPosition(2);
    rig.button("Con_MoveUp_Button")->click();
    ASSERT_EQ(rig.model().entry(1).ConSerial, second);  // the click moved it
    EXPECT_FALSE(rig.page().rowColor(1).isValid());
}

TEST(ConnectorsPage, TheWheelTheArrowKeysAndAClickMoveTheHighlightedRow) {
    ConRig rig;
    ConnectorGrid* grid = rig.page().grid();
    const auto wheel = [grid](int delta) {
        // The point is in viewport coordinates; the y angle delta of -120 is one notch down and
        // 120 one notch up, with no pixel delta.
        QWheelEvent event(QPointF(5, 5), grid->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(grid->viewport(), &event);
    };
    const struct {
        const char* what;
        int from;
        std::function<void()> act;
        int to;
    } cases[] = {
        {"wheel down", 1, [&] { wheel(-120); }, 2},
        {"wheel up at the top", 1, [&] { wheel(120); }, 1},
        {"wheel down at the bottom", 20, [&] { wheel(-120); }, 20},
        {"wheel up", 7, [&] { wheel(120); }, 6},
        {"arrow down", 4, [&] { QTest::keyClick(grid, Qt::Key_Down); }, 5},
        {"arrow up", 4, [&] { QTest::keyClick(grid, Qt::Key_Up); }, 3},
        {"click on another row", 4,
         [&] {
             // Model row 9 is row 10 counted from 1; column 3 just places the click inside the
             // row.
             QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                               grid->visualRect(grid->model()->index(9, 3)).center());
         },
         10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rig.model().setRowPosition(c.from);
        c.act();
        EXPECT_EQ(rig.model().RowPosition(), c.to);
        EXPECT_EQ(grid->selectionModel()->selectedRows().value(0).row(), c.to - 1);
    }
}

// A click picks the row the list buttons then act on, and the grid shows that it has the keyboard focus.
TEST(ConnectorsPage, RemoveActsOnTheClickedRowAndTheFocusedGridShowsIt) {
    ConRig rig;
    rig.fill({});
    rig.find<QTabWidget>(QStringLiteral("Main_PageControl"))->setCurrentWidget(&rig.page());
    rig.main.show();
    // The window must be active for the mouse click and setFocus below to reach the grid.
    QApplication::setActiveWindow(&rig.main);
    QApplication::processEvents();
    ConnectorGrid* grid = rig.page().grid();
    // Model row 2 is list row 3; its rect is kept for the focus comparison later on.
    const QRect row3 = grid->visualRect(grid->model()->index(2, 3));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, row3.center());
    rig.button("Con_Remove_Button")->click();
    EXPECT_EQ(rig.serial(3), 0u);
    // Row 1 keeps its box, so Remove acted on the clicked row and not on the one highlighted
    // before.
    EXPECT_EQ(rig.serial(1), serialOf(1));

    // The focus frame: the row's cells differ at their inner edge with and without the focus.
    grid->setFocus();
    ASSERT_TRUE(grid->hasFocus());
    QApplication::processEvents();
    const QImage focused = grid->viewport()->grab().toImage();
    // Moving the focus to another widget takes it from the grid, so the second grab shows the same
    // rows without focus.
    rig.button("Con_Program_Button")->setFocus();
    QApplication::processEvents();
    const QImage unfocused = grid->viewport()->grab().toImage();
    // The rect is stretched to the viewport's left edge, so it spans the row from x = 0.
    const QRect row = row3.adjusted(-row3.left(), 0, 0, 0);
    EXPECT_NE(focused.copy(row), unfocused.copy(row));
}

// ---------------------------------------------------------------- Program

// What the flow reports shows in the page's status line and bar.
TEST(ConnectorsPage, TheProgramButtonShowsTheFlowsStatus) {
    ConRig rig;
    ASSERT_TRUE(rig.readStation());
    rig.model().setRowPosition(3);
    // Box 3 goes to the top first, so Program writes a list that differs from the station's.
    rig.button("Con_ToTop_Button")->click();
    rig.button("Con_Program_Button")->click();
    EXPECT_EQ(rig.info(), QStringLiteral("Programming complete!"));
    // On failure the prompter's texts are joined and printed, showing which message came up.
    EXPECT_TRUE(rig.prompter.shown.empty()) << rig.prompter.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(rig.station.boxSerial(1), 0x20220815u);  // the moved list was written
    auto* bar = rig.find<QProgressBar>(QStringLiteral("Con_ProgressBar"));
    // The page's own bar, not the main one, has to end full once programming is done.
    EXPECT_EQ(bar->value(), bar->maximum());
    // What was written is what the station holds: no row is painted changed any more.
    for (int row = 1; row <= 20; ++row)
        EXPECT_NE(rig.page().rowColor(row), kChangedColor) << "row " << row;
}

TEST(ConnectorsPage, AFailedProgramSaysSoAndFreesTheButtonsAgain) {
    ConRig rig;
    ASSERT_TRUE(rig.readStation());
    // The fault makes the charge point answer that it did not store what was sent; count is set to
    // -1 as given.
    sim::Fault notStored;
    notStored.kind = sim::Fault::Kind::AckNotStored;
    notStored.unit = kChargePointAddress;
    notStored.count = -1;
    rig.station.addFault(notStored);
    rig.button("Con_Program_Button")->click();
    EXPECT_EQ(rig.info(), QStringLiteral("Programming failed!"));
    EXPECT_EQ(
        rig.prompter.texts(),
        QStringList{QStringLiteral(
            "The connector configurations are different from the station.\r\n\r\nPlease program again.")});
    // The counters were reset after the read, so exactly one kResetAll payload was sent during the
    // failed Program.
    EXPECT_EQ(rig.payloads(kResetAll).size(), 1);
    // After the failure both Program and the six list buttons are enabled again, so the user can
    // retry.
    EXPECT_TRUE(rig.button("Con_Program_Button")->isEnabled());
    for (const char* name : kListButtons)
        EXPECT_TRUE(rig.button(name)->isEnabled()) << name;
}

}  // namespace
}  // namespace sd
