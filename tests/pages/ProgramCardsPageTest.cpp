// The ProgramCards page: the program-card settings from configuration files and default.dat with the link
// to "Use Backend:", and the whitelist read, cleared, programmed, edited, sorted and moved through CSV,
// against the virtual station in virtual time.
#include "link/StationCommands.h"
#include "pages/ProgramCards.h"
#include "platform/IniDocument.h"
#include "station/ConfigurationFile.h"
#include "station/WhitelistRecords.h"
#include "support/AppRig.h"

#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace sd {
namespace {

using test::AppRig;
using whitelist::Entry;

const QString kClearQuestion = QStringLiteral(
    "The Whitelist will be cleared.\r\n\r\nEvery programcard will be removed.\r\n\r\n\r\nDo you want to "
    "continue?");
const QString kProgramQuestion = QStringLiteral(
    "All current programcards will be removed,\r\nand replaced with new cards from the table.\r\n\r\n\r\nDo "
    "you want to continue?");
// What every built-in station holds: 34 cards in slots 0-34 with slot 12 free, header version 20240611 and
// position 7, so the walk ends on the row before the gap.
constexpr int kStationCards = 34;
constexpr int kStationLast = 12;
constexpr quint32 kStationListVersion = 20240611;

sim::Scenario builtIn(const char* name) {
    return *sim::Scenario::builtIn(QString::fromLatin1(name));
}

struct CardsRig : AppRig {
    explicit CardsRig(sim::Scenario s = builtIn("default")) : AppRig(std::move(s)) {}
    TFormProgramCards& page() { return *main.findChild<TFormProgramCards*>(); }
    QString label() { return find<QLabel>(QStringLiteral("Prc_WLInfo_Label"))->text(); }
    QTableWidgetItem* cell(int row, int column) { return page().grid()->item(row - 1, column); }
    QByteArray eeprom(qint64 address, int length) { return station.eeprom(0x80, address, length); }
    int requests(int command) { return station.received(command); }
};

Entry card(const QString& id, int pause = 0) {
    return {id, QDateTime(QDate(2030, 6, 1), QTime(12, 0, 0), Qt::UTC), QStringLiteral("G"),
            static_cast<quint16>(pause), 160};
}

TEST(WhitelistPage, ReadFillsTheGridInEachFirmwareRange) {
    const struct {
        const char* scenario;
        const char* headerRead;  // the request that reads the header
    } cases[] = {
        {"fw-below-256", "80FDF01FF808"},
        {"fw-256-1023", "80FDF800008FF808"},
        {"fw-1024", "80FDF800013FF808"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        CardsRig rig(builtIn(c.scenario));
        EXPECT_EQ(rig.page().WlRead(), TFormProgramCards::Outcome::Complete);
        EXPECT_EQ(rig.label(), QStringLiteral("Reading complete!"));
        EXPECT_TRUE(rig.station.receivedPayloads().contains(QString::fromLatin1(c.headerRead)));
        ASSERT_EQ(rig.page().entryCount(), kStationCards);
        EXPECT_EQ(rig.page().grid()->rowCount(), kStationCards + 1);  // and the empty row
        EXPECT_EQ(rig.page().wlLast(), kStationLast);
        EXPECT_EQ(rig.page().wlVersion(), kStationListVersion);
        EXPECT_EQ(rig.page().rowCells(1),
                  (QStringList{"1", "045A3C10802B80", "2026-01-01 23:59:59", "FLEET-NORTH", "300", "6.0"}));
        EXPECT_EQ(rig.page().rowCells(3).value(5), QStringLiteral("no limitation"));
        // An empty group id shows the card id; an expiry that is no date shows the far end.
        EXPECT_EQ(rig.page().rowCells(6).value(3), rig.page().rowCells(6).value(1));
        EXPECT_EQ(rig.page().rowCells(10).value(2), QStringLiteral("2099-12-31 23:59:59"));
        EXPECT_TRUE(rig.prompter.shown.empty());
    }
}

TEST(WhitelistPage, AFailedReadLeavesTheGridAndThePosition) {
    CardsRig rig;
    ASSERT_EQ(rig.page().WlRead(), TFormProgramCards::Outcome::Complete);
    rig.station.setEeprom(0x80, whitelist::layoutFor(1061).header, whitelist::encodeHeader({1, 3}));
    rig.station.addFault({sim::Fault::Kind::Drop, cmdReadEeprom32, 0x80, 1, -1});
    EXPECT_EQ(rig.page().WlRead(), TFormProgramCards::Outcome::Failed);
    EXPECT_EQ(rig.label(), QStringLiteral("Reading failed!"));
    EXPECT_EQ(rig.page().entryCount(), kStationCards);
    EXPECT_EQ(rig.page().wlLast(), kStationLast);
    EXPECT_EQ(rig.page().wlVersion(), kStationListVersion);
    EXPECT_EQ(rig.prompter.texts(), QStringList{kStationFailedText});
}

TEST(WhitelistPage, ProgramWritesTheRowsFromThePositionTheHeaderAndRestarts) {
    const struct {
        const char* scenario;
        unsigned sw;
        const char* erase;  // the one erase request: the area's start and its inclusive end
    } cases[] = {
        {"fw-below-256", 200, "80FDF220005E80"},
        {"fw-256-1023", 320, "80FDFA0000480000008FC0"},
        {"fw-1024", 1024, "80FDFA0001000000013FC0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        CardsRig rig(builtIn(c.scenario));
        ASSERT_EQ(rig.page().WlRead(), TFormProgramCards::Outcome::Complete);
        rig.page().WlAdd();
        rig.cell(kStationCards + 1, whitelist::CardColumn)->setText(QStringLiteral("NEWCARD01"));
        rig.cell(kStationCards + 1, whitelist::GroupColumn)->setText(QStringLiteral("VISITOR"));
        rig.cell(kStationCards + 1, whitelist::CurrentColumn)->setText(QStringLiteral("16"));
        const QStringList added = rig.page().rowCells(kStationCards + 1);
        EXPECT_EQ(added.value(5), QStringLiteral("16.0"));
        rig.station.resetCounters();
        rig.prompter.answers = {true};
        EXPECT_EQ(rig.page().WlProgram(), TFormProgramCards::Outcome::Complete);
        EXPECT_EQ(rig.label(), QStringLiteral("Programming complete!"));
        EXPECT_EQ(rig.prompter.questions, QStringList{kProgramQuestion});
        EXPECT_EQ(rig.station.receivedPayloads().filter(QRegularExpression(QStringLiteral("^80FDF[2A]"))),
                  QStringList{QString::fromLatin1(c.erase)});
        EXPECT_EQ(rig.requests(cmdResetConnectors), 2);
        EXPECT_EQ(rig.requests(cmdResetAll), 1);

        // 35 rows from row 13 round to row 12; the header after them says position 11.
        const whitelist::Layout& l = whitelist::layoutFor(c.sw);
        const auto entry = [&rig](int row) {
            return *whitelist::entryOf(rig.page().rowCells(row).mid(1), nullptr, nullptr);
        };
        EXPECT_EQ(rig.eeprom(l.area, 64), whitelist::encodeEntry(entry(kStationLast + 1), c.sw));
        EXPECT_EQ(rig.eeprom(l.area + 22 * 64, 64), whitelist::encodeEntry(entry(kStationCards + 1), c.sw));
        EXPECT_EQ(rig.eeprom(l.area + 23 * 64, 64), whitelist::encodeEntry(entry(1), c.sw));
        EXPECT_EQ(rig.eeprom(l.header, 6), whitelist::encodeHeader({kStationListVersion, 11}));

        ASSERT_EQ(rig.page().WlRead(), TFormProgramCards::Outcome::Complete);
        ASSERT_EQ(rig.page().entryCount(), kStationCards + 1);
        EXPECT_EQ(rig.page().rowCells(23).mid(1), added.mid(1));
    }
}

TEST(WhitelistPage, ProgramWithAnEmptyGridOnlyClears) {
    CardsRig rig;
    rig.prompter.answers = {true};
    EXPECT_EQ(rig.page().WlProgram(), TFormProgramCards::Outcome::Complete);
    EXPECT_EQ(rig.label(), QStringLiteral("Clearing complete."));
    const whitelist::Layout& l = whitelist::layoutFor(1061);
    EXPECT_EQ(rig.eeprom(l.header, 6), whitelist::encodeHeader({0, 0}));
    EXPECT_EQ(rig.eeprom(l.area, 64), QByteArray(64, '\xFF'));
    EXPECT_EQ(rig.requests(cmdResetAll), 0);
}

TEST(WhitelistPage, ClearAsksWritesTheClearedHeaderErasesAndRestarts) {
    CardsRig rig;
    const whitelist::Layout& l = whitelist::layoutFor(1061);
    rig.prompter.answers = {false};
    EXPECT_EQ(rig.page().WlClear(), TFormProgramCards::Outcome::Declined);
    EXPECT_EQ(rig.label(), QStringLiteral("Clearing failed."));
    EXPECT_EQ(rig.requests(cmdWriteEeprom32) + rig.requests(cmdEraseEeprom32), 0);

    rig.prompter.answers = {true};
    EXPECT_EQ(rig.page().WlClear(), TFormProgramCards::Outcome::Complete);
    EXPECT_EQ(rig.label(), QStringLiteral("Clearing complete."));
    EXPECT_EQ(rig.prompter.questions, (QStringList{kClearQuestion, kClearQuestion}));
    EXPECT_EQ(rig.eeprom(l.header, 6).toHex(), QByteArray("ffffffff0000"));
    EXPECT_EQ(rig.eeprom(l.area, 34 * 64), QByteArray(34 * 64, '\xFF'));
    EXPECT_EQ(rig.page().wlVersion(), whitelist::kClearedVersion);
    EXPECT_EQ(rig.requests(cmdResetConnectors), 2);
    EXPECT_EQ(rig.requests(cmdResetAll), 1);
    EXPECT_TRUE(rig.prompter.shown.empty());
}

TEST(WhitelistPage, AFailedEntriesWriteStopsBeforeTheHeader) {
    CardsRig rig;
    ASSERT_EQ(rig.page().WlRead(), TFormProgramCards::Outcome::Complete);
    // The clearing header write passes; every write after it goes unanswered.
    rig.station.addFault({sim::Fault::Kind::Drop, cmdWriteEeprom32, 0x80, 1, -1});
    rig.prompter.answers = {true};
    EXPECT_EQ(rig.page().WlProgram(), TFormProgramCards::Outcome::Failed);
    EXPECT_EQ(rig.label(), QStringLiteral("Programming failed!"));
    EXPECT_EQ(rig.prompter.texts(), QStringList{kStationFailedText});
    // The header is the one Clear wrote: no list announced over a broken one, and no restart.
    EXPECT_EQ(rig.eeprom(whitelist::layoutFor(1061).header, 6),
              whitelist::encodeHeader({kStationListVersion, 0}));
    EXPECT_EQ(rig.requests(cmdResetAll), 0);
}

TEST(WhitelistPage, MoreCardsThanTheStationHoldsAreRefusedBeforeAnythingIsWritten) {
    for (int count : {100, 101}) {
        SCOPED_TRACE(count);
        CardsRig rig(builtIn("fw-below-256"));
        std::vector<Entry> list;
        for (int n = 0; n < count; ++n)
            list.push_back(card(QStringLiteral("CARD%1").arg(n), n));
        rig.page().setEntries(list);
        rig.prompter.answers = {true};
        const auto outcome = rig.page().WlProgram();
        if (count == 100) {
            EXPECT_EQ(outcome, TFormProgramCards::Outcome::Complete);
            EXPECT_EQ(rig.eeprom(0x2000 + 99 * 64, 64), whitelist::encodeEntry(list[99], 200));
            continue;
        }
        EXPECT_EQ(outcome, TFormProgramCards::Outcome::Failed);
        ASSERT_EQ(rig.prompter.shown.size(), 1u);
        EXPECT_TRUE(rig.prompter.shown[0].text.contains(QStringLiteral("at most 100")));
        EXPECT_EQ(rig.requests(cmdWriteEeprom16) + rig.requests(cmdEraseEeprom16), 0);
        EXPECT_EQ(rig.label(), QStringLiteral("Programming failed!"));
    }
}

TEST(WhitelistPage, AnInvalidCellIsMarkedAndProgramIsRefusedUntilItIsMended) {
    CardsRig rig;
    ASSERT_EQ(rig.page().WlRead(), TFormProgramCards::Outcome::Complete);
    QTableWidgetItem* id = rig.cell(2, whitelist::CardColumn);
    id->setText(QString(22, QLatin1Char('X')));
    EXPECT_EQ(id->background().color(), kInvalidColor);
    EXPECT_TRUE(id->toolTip().contains(QStringLiteral("at most 21")));
    rig.station.resetCounters();
    rig.prompter.answers = {true};
    EXPECT_EQ(rig.page().WlProgram(), TFormProgramCards::Outcome::Failed);
    ASSERT_EQ(rig.prompter.shown.size(), 1u);
    EXPECT_TRUE(rig.prompter.shown[0].text.contains(QStringLiteral("row 2: Card Id")));
    EXPECT_TRUE(rig.prompter.questions.isEmpty());
    EXPECT_EQ(rig.station.exchanges(), 0);

    id->setText(QString(21, QLatin1Char('X')));
    EXPECT_EQ(id->background().style(), Qt::NoBrush);
    EXPECT_EQ(rig.page().WlProgram(), TFormProgramCards::Outcome::Complete);
}

TEST(WhitelistPage, HeaderClicksSortWithHistoryAndProgramRestoresTheOrder) {
    CardsRig rig;
    ASSERT_EQ(rig.page().WlRead(), TFormProgramCards::Outcome::Complete);
    QTableWidget* grid = rig.page().grid();
    grid->selectRow(4);
    const QString selected = rig.page().rowCells(5).value(0);
    QHeaderView* header = grid->horizontalHeader();
    Q_EMIT header->sectionClicked(whitelist::CardColumn);
    Q_EMIT header->sectionClicked(whitelist::GroupColumn);
    EXPECT_EQ(rig.page().wlSort(), (std::array<int, 5>{0, 0, 0, 1, 3}));
    auto shownOrder = [&rig] {
        QStringList numbers;
        for (int r = 1; r <= rig.page().entryCount(); ++r)
            numbers << rig.page().rowCells(r).value(0);
        return numbers;
    };
    const QStringList sorted = shownOrder();
    for (int r = 2; r <= rig.page().entryCount(); ++r) {
        const QStringList a = rig.page().rowCells(r - 1);
        const QStringList b = rig.page().rowCells(r);
        SCOPED_TRACE(r);
        const int byGroup = QString::compare(a.value(3), b.value(3), Qt::CaseInsensitive);
        EXPECT_LE(byGroup, 0);
        if (byGroup == 0) {
            EXPECT_LE(QString::compare(a.value(1), b.value(1), Qt::CaseInsensitive), 0);
        }
    }
    ASSERT_GE(grid->currentRow(), 0);
    EXPECT_EQ(rig.page().rowCells(grid->currentRow() + 1).value(0), selected);

    rig.prompter.answers = {true};
    ASSERT_EQ(rig.page().WlProgram(), TFormProgramCards::Outcome::Complete);
    EXPECT_EQ(shownOrder(), sorted);
    // The station got the rows in their own order, from the position on.
    EXPECT_EQ(rig.eeprom(whitelist::layoutFor(1061).area, 64),
              whitelist::encodeEntry(
                  *whitelist::entryOf(rig.page().rowCells(sorted.indexOf(QStringLiteral("13")) + 1).mid(1),
                                      nullptr, nullptr),
                  1061));
}

TEST(WhitelistPage, CsvImportNamesTheBadValueAndChangesNothingExportWritesTheRows) {
    CardsRig rig;
    ASSERT_EQ(rig.page().WlRead(), TFormProgramCards::Outcome::Complete);
    const QString exported = rig.dir.filePath(QStringLiteral("cards.csv"));
    ASSERT_TRUE(rig.page().exportCsv(exported));
    QFile f(exported);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray csv = f.readAll();
    EXPECT_TRUE(
        csv.startsWith("card_id,expiry,group_id,pause_s,max_current_a\r\n045A3C10802B80,2026-01-01 "
                       "23:59:59,FLEET-NORTH,300,6.0\r\n"));
    EXPECT_EQ(csv.count('\n'), kStationCards + 1);

    const QString bad = rig.dir.filePath(QStringLiteral("bad.csv"));
    QFile b(bad);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    b.write(
        "card_id,expiry,group_id,pause_s,max_current_a\nA1,2030-01-01 00:00:00,G,0,\n"
        "A2,2030-02-30 00:00:00,G,0,\n");
    b.close();
    const QStringList before = rig.page().rowCells(1);
    EXPECT_FALSE(rig.page().importCsv(bad));
    ASSERT_EQ(rig.prompter.shown.size(), 1u);
    EXPECT_TRUE(rig.prompter.shown[0].text.contains(QStringLiteral("line 3: column 2 (expiry)")))
        << rig.prompter.shown[0].text.toStdString();
    EXPECT_EQ(rig.page().entryCount(), kStationCards);
    EXPECT_EQ(rig.page().rowCells(1), before);

    ASSERT_TRUE(b.open(QIODevice::WriteOnly | QIODevice::Truncate));
    b.write(
        "card_id,expiry,group_id,pause_s,max_current_a\nA1,2030-01-01 00:00:00,G,0,\n"
        "A2,2030-02-28 00:00:00,,60,32\n");
    b.close();
    ASSERT_TRUE(rig.page().importCsv(bad));
    ASSERT_EQ(rig.page().entryCount(), 2);
    EXPECT_EQ(rig.page().rowCells(1),
              (QStringList{"1", "A1", "2030-01-01 00:00:00", "G", "0", "no limitation"}));
    EXPECT_EQ(rig.page().rowCells(2), (QStringList{"2", "A2", "2030-02-28 00:00:00", "", "60", "32.0"}));
}

TEST(WhitelistPage, DeleteRemovesTheSelectedRowButNeverTheEmptyOne) {
    CardsRig rig;
    rig.page().setEntries({card(QStringLiteral("A")), card(QStringLiteral("B"))});
    QTableWidget* grid = rig.page().grid();
    grid->setCurrentCell(2, whitelist::CardColumn);
    EXPECT_FALSE(rig.page().WlDelete());
    grid->setCurrentCell(0, whitelist::CardColumn);
    EXPECT_TRUE(rig.page().WlDelete());
    ASSERT_EQ(rig.page().entryCount(), 1);
    EXPECT_EQ(rig.page().rowCells(1).value(1), QStringLiteral("B"));
}

// ---------------------------------------------------------------- program-card settings

QRadioButton* radio(CardsRig& rig, const char* name) {
    return rig.find<QRadioButton>(QString::fromLatin1(name));
}

QLineEdit* cardEdit(CardsRig& rig, int n) {
    return rig.find<QLineEdit>(QStringLiteral("Prc_Card%1_Edit").arg(n));
}

TEST(ProgramCardsPage, ConfigurationFilesOfBothLayoutsSetTheControlsAndUseBackend) {
    CardsRig rig;
    QSignalSpy chosen(&rig.page(), &TFormProgramCards::backofficeChosen);
    const QString thirty(30, QLatin1Char('C'));
    IniDocument file = IniDocument::fromText(
        QStringLiteral("[ProgramCards]\r\nUsage=1\r\nBACKOFFICE=1\r\nCard1=%1\r\nCard3=C3\r\n").arg(thirty));
    ASSERT_TRUE(rig.page().ConFileToProgCards(file, false));
    EXPECT_TRUE(radio(rig, "Prc_Usage_Yes_RadioButton")->isChecked());
    EXPECT_TRUE(radio(rig, "Prc_BackOffice_Yes_RadioButton")->isChecked());
    EXPECT_EQ(cardEdit(rig, 1)->text(), thirty);
    EXPECT_EQ(cardEdit(rig, 2)->text(), QString());
    EXPECT_EQ(cardEdit(rig, 3)->text(), QStringLiteral("C3"));
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_TRUE(chosen[0][0].toBool());

    // The older layout: the two values from section Kelvra, the cards stay.
    IniDocument old =
        IniDocument::fromText(QStringLiteral("[Kelvra]\r\nProgramCard=0\r\nProgramCardBackOffice=0\r\n"));
    ASSERT_TRUE(rig.page().ConFileToProgCards(old, true));
    EXPECT_TRUE(radio(rig, "Prc_Usage_No_RadioButton")->isChecked());
    EXPECT_TRUE(radio(rig, "Prc_BackOffice_No_RadioButton")->isChecked());
    EXPECT_EQ(cardEdit(rig, 3)->text(), QStringLiteral("C3"));
    ASSERT_EQ(chosen.size(), 2);
    EXPECT_FALSE(chosen[1][0].toBool());

    // Save writes the section from the controls.
    IniDocument saved;
    rig.page().ProgCardsToConFile(saved);
    EXPECT_EQ(saved.GetStrings(), (QStringList{"[ProgramCards]", "Usage=0", "Backoffice=0", "Card1=" + thirty,
                                               "Card2=", "Card3=C3", "Card4=", "Card5=", ""}));
}

TEST(ProgramCardsPage, ACardLongerThanItsSlotRefusesTheFileSection) {
    CardsRig rig;
    cardEdit(rig, 2)->setText(QStringLiteral("before"));
    const QString file =
        QStringLiteral("[ProgramCards]\r\nUsage=1\r\nCard2=%1\r\n").arg(QString(31, QLatin1Char('D')));
    QString error;
    EXPECT_FALSE(rig.page().ConFileToProgCards(IniDocument::fromText(file), false, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("Card2")) && error.contains(QStringLiteral("31 characters")) &&
                error.contains(QStringLiteral("at most 30")))
        << error.toStdString();
    EXPECT_TRUE(rig.prompter.shown.empty());
    EXPECT_EQ(cardEdit(rig, 2)->text(), QStringLiteral("before"));
    EXPECT_TRUE(radio(rig, "Prc_Usage_No_RadioButton")->isChecked());
    // Without a place for the reason, the page shows it.
    EXPECT_FALSE(rig.page().ConFileToProgCards(IniDocument::fromText(file), false));
    EXPECT_EQ(rig.prompter.texts(), QStringList{error});
}

// default.dat for the test, sealed; the lookup comes back to normal afterwards.
struct DefaultFileRig : CardsRig {
    DefaultFileRig() { config::overrideDefaultFilePath(dir.filePath(QStringLiteral("default.dat"))); }
    ~DefaultFileRig() { config::overrideDefaultFilePath(QString()); }
    void write(IniDocument doc, const QString& name) {
        config::seal(doc, name);
        QString error;
        ASSERT_TRUE(doc.saveToFile(dir.filePath(QStringLiteral("default.dat")), &error))
            << error.toStdString();
    }
};

TEST(ProgramCardsPage, DefaultReplacesTheStoreByTheDefaultFilesSection) {
    DefaultFileRig rig;
    rig.page().memData().WriteString(QStringLiteral("ProgramCards"), QStringLiteral("Card3"),
                                     QStringLiteral("OLD"));
    rig.page().memData().WriteString(QStringLiteral("Other"), QStringLiteral("Key"), QStringLiteral("1"));

    rig.page().Default();
    EXPECT_EQ(rig.prompter.texts(),
              QStringList{QStringLiteral("TheDefault file does not exist.\r\n\r\nDefault not available.")});
    EXPECT_EQ(cardEdit(rig, 3)->text(), QStringLiteral("OLD"));

    rig.write(IniDocument::fromText(QStringLiteral("[ProgramCards]\r\nUsage=1\r\n")),
              QStringLiteral("other.dat"));
    rig.page().Default();
    EXPECT_EQ(rig.prompter.texts().value(1),
              QStringLiteral(
                  "The default file does not contain a legal configuration.\r\n\r\nDefault not available."));

    QSignalSpy chosen(&rig.page(), &TFormProgramCards::backofficeChosen);
    rig.write(IniDocument::fromText(
                  QStringLiteral("[Settings]\r\nUseBackend=1\r\n[ProgramCards]\r\nUsage=1\r\nCard1=ABC\r\n")),
              QStringLiteral("default.dat"));
    rig.page().Default();
    EXPECT_EQ(rig.prompter.shown.size(), 2u);
    EXPECT_EQ(rig.page().memData().ReadSections(), QStringList{QStringLiteral("ProgramCards")});
    EXPECT_TRUE(radio(rig, "Prc_Usage_Yes_RadioButton")->isChecked());
    EXPECT_TRUE(radio(rig, "Prc_BackOffice_No_RadioButton")->isChecked());  // missing: false
    EXPECT_EQ(cardEdit(rig, 1)->text(), QStringLiteral("ABC"));
    EXPECT_EQ(cardEdit(rig, 3)->text(), QString());
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_FALSE(chosen[0][0].toBool());
}

}  // namespace
}  // namespace sd
