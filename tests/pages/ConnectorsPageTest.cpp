// The Connectors page with real widgets on the virtual station: the list buttons and their edge cases, the
// row colours, the highlighted row, the grid filled by Read ChargeStation, and Program with its writes,
// address changes, verify and restart.
#include "link/Communicatie.h"
#include "pages/Connectors.h"
#include "support/AppRig.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>

namespace sd {
namespace {

using test::AppRig;

constexpr int kChangeAddress = 0x11;
constexpr int kResetConnectors = 0x35;
constexpr int kResetAll = 0xFB;
constexpr qint64 kListBlock1024 = 0xD00;
constexpr qint64 kRfTable = 0x3200;

sim::Scenario scenario(const char* name) {
    return *sim::Scenario::builtIn(QString::fromLatin1(name));
}

// A serial whose hex digits read as the decimal number, as the station keeps them.
quint32 serialOf(int n) {
    return QStringLiteral("2023%1").arg(n, 4, 10, QLatin1Char('0')).toUInt(nullptr, 16);
}

// Little-endian bytes of a serial as the connector list record holds them.
QByteArray serialBytes(quint32 serial) {
    QByteArray bytes;
    for (int i = 0; i < 4; ++i, serial >>= 8)
        bytes += char(serial & 0xFF);
    return bytes;
}

struct ConRig : AppRig {
    explicit ConRig(sim::Scenario s = scenario("default")) : AppRig(std::move(s)) {}
    TFormConnectors& page() { return *main.findChild<TFormConnectors*>(); }
    QPushButton* button(const char* name) { return find<QPushButton>(QString::fromLatin1(name)); }
    QString info() { return find<QLabel>(QStringLiteral("Con_Info_Label"))->text(); }
    quint32 serial(int n) { return page().entry(n).ConSerial; }
    // Fills positions 1..20 with boxes, leaving the given ones empty.
    void fill(const QList<int>& empty) {
        for (int n = 1; n <= 20; ++n)
            page().entry(n).ConSerial = empty.contains(n) ? 0 : serialOf(n);
    }
    // Read ChargeStation; the station's counters then start again at the page's own operations.
    bool readStation() {
        const bool read = main.ReadChargeStation();
        readPayloads = station.receivedPayloads();
        station.resetCounters();
        return read;
    }
    QStringList readPayloads;
};

const char* const kListButtons[] = {"Con_Add_Button",      "Con_Remove_Button", "Con_ToTop_Button",
                                    "Con_ToBottom_Button", "Con_MoveUp_Button", "Con_MoveDown_Button"};

TEST(ConnectorsPage, ListButtonsMoveAddAndRemoveEntriesAsTheyShould) {
    const struct Case {
        const char* what;
        QList<int> empty;
        int row;
        const char* button;
        // The box that ends in rows 1..20 by its former position (0: empty, -1: the placeholder).
        QList<int> rows;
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
        rig.page().setRowPosition(c.row);
        QPushButton* b = rig.button(c.button);
        ASSERT_NE(b, nullptr);
        b->click();
        ASSERT_EQ(c.rows.size(), 20);
        for (int row = 1; row <= 20; ++row) {
            const int from = c.rows[row - 1];
            const quint32 expected = from > 0 ? serialOf(from) : from < 0 ? 1u : 0u;
            EXPECT_EQ(rig.serial(row), expected) << "row " << row;
        }
        EXPECT_EQ(rig.page().RowPosition(), c.rowAfter);
        EXPECT_EQ(rig.page().grid()->selectionModel()->selectedRows().value(0).row(), c.rowAfter - 1);
    }
}

TEST(ConnectorsPage, AddShowsAnEmptySerialAndVersionAndRemoveMarksThePositionUnavailable) {
    ConRig rig;
    rig.fill({3, 7});
    rig.button("Con_Add_Button")->click();
    // Add asks the station for its version.
    EXPECT_EQ(rig.page().entry(0).ConVersion, 1061);
    EXPECT_EQ(rig.page().cellText(3, 1), QString());
    EXPECT_EQ(rig.page().cellText(3, 2), QString());
    EXPECT_EQ(rig.page().cellText(3, 5), QStringLiteral("16A"));
    EXPECT_TRUE(rig.page().cableLockShown(3));
    EXPECT_EQ(rig.page().cellText(7, 3), QString());
    EXPECT_FALSE(rig.page().cableLockShown(7));

    rig.page().setRowPosition(5);
    rig.button("Con_Remove_Button")->click();
    EXPECT_EQ(rig.serial(5), 0u);
    EXPECT_TRUE(rig.page().memData().ValueExists(QStringLiteral("Connector5"), QStringLiteral("Available")));
    EXPECT_FALSE(
        rig.page().memData().ReadBool(QStringLiteral("Connector5"), QStringLiteral("Available"), true));
}

TEST(ConnectorsPage, TheListButtonsFollowTheConnectorListChoiceAfterEveryTransfer) {
    for (const bool editable : {false, true}) {
        SCOPED_TRACE(editable ? "Yes" : "No");
        ConRig rig;
        rig.page().setKeysView({[editable] { return editable; }, {}});
        for (const char* name : kListButtons)
            EXPECT_EQ(rig.button(name)->isEnabled(), editable) << name;
        ASSERT_TRUE(rig.readStation());
        for (const char* name : kListButtons)
            EXPECT_EQ(rig.button(name)->isEnabled(), editable) << name;
        EXPECT_TRUE(rig.button("Con_Program_Button")->isEnabled());
        rig.page().change_static_buttons(!editable);
        for (const char* name : kListButtons)
            EXPECT_EQ(rig.button(name)->isEnabled(), !editable) << name;
    }
}

TEST(ConnectorsPage, ReadChargeStationFillsTheGridFromTheStationsBoxes) {
    ConRig rig;
    ASSERT_TRUE(rig.readStation());
    EXPECT_EQ(rig.find<QLabel>(QStringLiteral("main_Info_Label"))->text(),
              QStringLiteral("Reading complete!"));
    EXPECT_TRUE(rig.prompter.shown.empty()) << rig.prompter.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(rig.page().connectorRead());
    const TFormConnectors& p = rig.page();
    const struct {
        int row;
        QStringList cells;  // columns 1..8, the cable lock as "x" or ""
    } rows[] = {
        {1, {"20230042", "011A", "L1", "DIG", "32A", "x", "Start Button", "Not Connected"}},
        {2, {"20230043", "011A", "L2", "DIG", "32A", "x", "Start Button", "Not Connected"}},
        {3, {"20220815", "0117", "L3", "DIG", "16/32A", "x", "Not Connected", "Not Connected"}},
        {4, {"", "", "", "", "", "", "", ""}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        EXPECT_EQ(p.cellText(r.row, 0), QString::number(r.row));
        ASSERT_EQ(r.cells.size(), 8);
        for (int column = 1; column <= 8; ++column) {
            if (column == 6)
                EXPECT_EQ(p.cableLockShown(r.row), r.cells[5] == QLatin1String("x"));
            else
                EXPECT_EQ(p.cellText(r.row, column), r.cells[column - 1]) << "column " << column;
        }
    }
}

TEST(ConnectorsPage, ABoxThatDoesNotAnswerReadsAsZerosAndTheReadGoesOn) {
    sim::Scenario s = scenario("default");
    s.silentUnits = {2};
    ConRig rig(std::move(s));
    ASSERT_TRUE(rig.readStation());
    // The link's own warning for the box; no error box of the read.
    ASSERT_EQ(rig.prompter.shown.size(), 1u);
    EXPECT_EQ(rig.prompter.shown[0].kind, Prompter::Kind::Warning);
    EXPECT_EQ(rig.prompter.shown[0].text, BoxFailedText(2));
    const TFormConnectors& p = rig.page();
    EXPECT_EQ(p.cellText(2, 1), QStringLiteral("20230043"));
    EXPECT_EQ(p.cellText(2, 4), QStringLiteral("PULS"));
    EXPECT_EQ(p.cellText(2, 5), QStringLiteral("16A"));
    EXPECT_EQ(p.cellText(2, 7), QStringLiteral("Not Connected"));
    EXPECT_FALSE(p.cableLockShown(2));
    EXPECT_EQ(
        rig.page().memData().ReadString(QStringLiteral("Connector2"), QStringLiteral("CCID_checksum"), {}),
        QStringLiteral("00000000"));
    // The boxes after it were read.
    EXPECT_EQ(p.cellText(3, 5), QStringLiteral("16/32A"));
}

TEST(ConnectorsPage, BelowFirmware256TheReadLeavesTheConnectorsAsTheyWere) {
    for (const unsigned sw : {255u, 256u}) {
        SCOPED_TRACE(sw);
        sim::Scenario s = scenario("fw-256-1023");
        s.swVersion = sw;
        ConRig rig(std::move(s));
        rig.page().memData().WriteString(QStringLiteral("Connector1"), QStringLiteral("Serial"),
                                         QStringLiteral("1234567"));
        ASSERT_TRUE(rig.readStation());
        EXPECT_TRUE(rig.prompter.shown.empty()) << rig.prompter.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(rig.page().connectorRead(), sw == 256);
        EXPECT_EQ(rig.page().memData().ReadString(QStringLiteral("Connector1"), QStringLiteral("Serial"), {}),
                  sw == 256 ? QStringLiteral("20210511") : QStringLiteral("1234567"));
        EXPECT_EQ(rig.page().cellText(1, 1),
                  sw == 256 ? QStringLiteral("20210511") : QStringLiteral("1234567"));
        // Firmware 255 reads no connector block.
        const bool listBlockRead =
            std::any_of(rig.readPayloads.begin(), rig.readPayloads.end(), [](const QString& p) {
                return (p.mid(4, 2) == QLatin1String("F0") && p.mid(6, 4) == QLatin1String("0400")) ||
                       (p.mid(4, 2) == QLatin1String("F8") && p.mid(6, 8) == QLatin1String("00000400"));
            });
        EXPECT_EQ(listBlockRead, sw == 256);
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
        EXPECT_EQ(bar->value(), bar->maximum());
    }
}

TEST(ConnectorsPage, RowColoursMarkBoxesWithOtherStationSettingsAndMovedBoxes) {
    ConRig rig;
    ASSERT_TRUE(rig.readStation());
    TFormConnectors& p = rig.page();
    // Box 3 has light intensity 70 where the station has 80: light red unless it is the highlighted row.
    ASSERT_NE(p.entry(3).ConLightIntensity, p.entry(0).ConLightIntensity);
    EXPECT_EQ(p.rowColor(3), kInvalidColor);
    EXPECT_FALSE(p.rowColor(1).isValid());
    EXPECT_FALSE(p.rowColor(2).isValid());
    p.setRowPosition(3);
    EXPECT_FALSE(p.rowColor(3).isValid());

    // Moved boxes above version 280 differ from the sections they now sit on: light blue.
    p.setRowPosition(2);
    rig.button("Con_MoveUp_Button")->click();
    EXPECT_EQ(p.rowColor(1), kChangedColor);
    EXPECT_EQ(p.rowColor(2), kChangedColor);
    EXPECT_EQ(p.rowColor(3), kInvalidColor);
    rig.button("Con_MoveDown_Button")->click();
    EXPECT_FALSE(p.rowColor(1).isValid());
    EXPECT_FALSE(p.rowColor(2).isValid());
    // Box 3 (version 279) is never blue, even when moved.
    p.setRowPosition(3);
    rig.button("Con_ToTop_Button")->click();
    EXPECT_FALSE(p.rowColor(1).isValid());
    EXPECT_EQ(p.rowColor(2), kChangedColor);

    // The grid paints the colour under the row.
    p.setRowPosition(4);
    auto* tabs = rig.find<QTabWidget>(QStringLiteral("Main_PageControl"));
    tabs->setCurrentWidget(&p);
    rig.main.show();
    QApplication::processEvents();
    ConnectorGrid* grid = p.grid();
    const QImage image = grid->viewport()->grab().toImage();
    const auto under = [&](int row) {
        const QRect cell = grid->visualRect(grid->model()->index(row - 1, 0));
        return QColor(image.pixel(cell.left() + 2, cell.top() + 3));
    };
    EXPECT_EQ(under(1), kInvalidColor);
    EXPECT_EQ(under(2), kChangedColor);
    EXPECT_EQ(under(6), QColor(Qt::white));
}

TEST(ConnectorsPage, MovedEntriesAreNotBlueBeforeAnyRead) {
    ConRig rig;
    rig.fill({});
    for (int n = 0; n <= 20; ++n)
        rig.page().entry(n).ConVersion = 282;
    rig.page().setRowPosition(2);
    rig.button("Con_MoveUp_Button")->click();
    EXPECT_FALSE(rig.page().rowColor(1).isValid());
}

TEST(ConnectorsPage, TheWheelAndTheArrowKeysMoveTheHighlightedRowAClickDoesNot) {
    ConRig rig;
    ConnectorGrid* grid = rig.page().grid();
    const auto wheel = [grid](int delta) {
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
             QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                               grid->visualRect(grid->model()->index(9, 3)).center());
         },
         4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rig.page().setRowPosition(c.from);
        c.act();
        EXPECT_EQ(rig.page().RowPosition(), c.to);
        EXPECT_EQ(grid->selectionModel()->selectedRows().value(0).row(), c.to - 1);
    }
}

// ---------------------------------------------------------------- Program

QByteArray record(ConRig& rig, qint64 block, int size, int n, int bytes) {
    return rig.station.eeprom(kChargePointAddress, block + qint64(n) * size, bytes);
}

TEST(ConnectorsPage, ProgramWritesTheMovedListChangesTheAddressesAndRestarts) {
    ConRig rig;
    ASSERT_TRUE(rig.readStation());
    rig.page().setRowPosition(3);
    rig.button("Con_ToTop_Button")->click();
    rig.button("Con_Program_Button")->click();

    EXPECT_EQ(rig.info(), QStringLiteral("Programming complete!"));
    EXPECT_TRUE(rig.prompter.shown.empty()) << rig.prompter.texts().join(QLatin1Char('|')).toStdString();
    const quint32 boxes[] = {0x20220815, 0x20230042, 0x20230043};
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(record(rig, kListBlock1024, 256, n, 4), serialBytes(boxes[n - 1]));
        EXPECT_EQ(rig.station.boxSerial(n), boxes[n - 1]);
    }
    EXPECT_EQ(record(rig, kListBlock1024, 256, 4, 4), QByteArray(4, '\0'));
    EXPECT_EQ(rig.station.boxSerial(5), 0x20120301u);
    // One address change per known box, then the restart.
    const QStringList changes = rig.payloads(kChangeAddress);
    ASSERT_EQ(changes.size(), 4);
    EXPECT_TRUE(changes[0].contains(QStringLiteral("2022081501"))) << changes[0].toStdString();
    EXPECT_EQ(rig.payloads(kResetConnectors).size(), 2);
    EXPECT_EQ(rig.payloads(kResetAll).size(), 1);
}

TEST(ConnectorsPage, APlaceholderGetsNoAddressChangeAndKeepsTheStationsSerialBytes) {
    ConRig rig;
    // What the station holds in record 4: no serial the tool counts, and bytes it must not touch.
    const qint64 at = kListBlock1024 + 4 * 256;
    const QByteArray kept = QByteArray::fromHex("FFFFFFFF341278560000");
    rig.station.setEeprom(kChargePointAddress, at, kept);
    ASSERT_TRUE(rig.readStation());
    rig.button("Con_Add_Button")->click();
    ASSERT_EQ(rig.serial(4), 1u);
    rig.station.resetCounters();
    rig.button("Con_Program_Button")->click();

    EXPECT_EQ(rig.info(), QStringLiteral("Programming complete!"));
    EXPECT_EQ(rig.station.eeprom(kChargePointAddress, at, 8), kept.left(8));
    // The rest of the record is written: the counter read from it, zeros after.
    EXPECT_EQ(rig.station.eeprom(kChargePointAddress, at + 8, 248), QByteArray(248, '\0'));
    EXPECT_EQ(rig.payloads(kChangeAddress).size(), 4);
    EXPECT_EQ(rig.station.boxSerial(4), 0u);
}

TEST(ConnectorsPage, AFailedVerifyIsAFailureButTheStationIsStillRestarted) {
    ConRig rig;
    ASSERT_TRUE(rig.readStation());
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
    EXPECT_EQ(rig.payloads(kResetConnectors).size(), 2);
    EXPECT_EQ(rig.payloads(kResetAll).size(), 1);
    EXPECT_TRUE(rig.button("Con_Program_Button")->isEnabled());
}

TEST(ConnectorsPage, TheRfTableIsWrittenFromFirmware1024On) {
    ConRig rig(scenario("fw-1024"));
    ASSERT_EQ(rig.station.eeprom(kChargePointAddress, kRfTable, 160), QByteArray(160, '\xFF'));
    ASSERT_TRUE(rig.readStation());
    rig.button("Con_Program_Button")->click();
    EXPECT_EQ(rig.info(), QStringLiteral("Programming complete!"));
    EXPECT_TRUE(rig.prompter.shown.empty()) << rig.prompter.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(rig.station.eeprom(kChargePointAddress, kRfTable, 160), QByteArray(160, '\0'));
}

TEST(ConnectorsPage, ProgramStopsBeforeWritingWhenTheListCannotBeProgrammed) {
    const struct {
        const char* what;
        std::function<void(ConRig&)> prepare;
        QStringList errors;
    } cases[] = {
        {"more positions with an RF type than the RF table holds",
         [](ConRig& rig) {
             for (int n = 1; n <= 11; ++n)
                 rig.page().memData().WriteString(QStringLiteral("Connector%1").arg(n),
                                                  QStringLiteral("RFCommunicatie"), QStringLiteral("OSKA"));
         },
         {QStringLiteral("11 connectors have an RF type, but the RF table of the ChargePoint holds 10.\r\n"
                         "\r\nSet the RF type of the others to None.")}},
        {"the relay question declined",
         [](ConRig& rig) {
             rig.page().entry(3).ConRelay = 3;  // 32A on a box of version 279
             rig.prompter.answers = {false};
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ConRig rig;
        ASSERT_TRUE(rig.readStation());
        c.prepare(rig);
        rig.button("Con_Program_Button")->click();
        EXPECT_EQ(rig.info(), QStringLiteral("Programming failed!"));
        EXPECT_EQ(rig.prompter.texts(), c.errors);
        for (int command : {0xF1, 0xF9, kChangeAddress, kResetConnectors, kResetAll})
            EXPECT_TRUE(rig.payloads(command).isEmpty()) << command;
    }
}

}  // namespace
}  // namespace sd
