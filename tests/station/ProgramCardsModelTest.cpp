// The ProgramCards model without widgets: the whitelist read, cleared and programmed against the virtual
// station in virtual time (outcome, status texts, the bytes the station holds), the rows edited, sorted and
// moved through CSV, and the program-card settings from configuration files and default.dat with the
// back-office choice that "Use Backend:" follows.
#include "link/StationCommands.h"
#include "platform/IniDocument.h"
#include "platform/ToolSettings.h"
#include "station/ConfigurationFile.h"
#include "station/ProgramCardsModel.h"
#include "station/StationContext.h"
#include "station/WhitelistRecords.h"
#include "support/DefaultFile.h"
#include "support/ScriptedFileChooser.h"
#include "support/StationRig.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace sd {
namespace {

using whitelist::Entry;

// The exact question Clear passes to the prompter, CRLF breaks included; the tests compare it with
// prompter.questions character for character.
const QString kClearQuestion = QStringLiteral(
    "The Whitelist will be cleared.\r\n\r\nEvery programcard will be removed.\r\n\r\n\r\nDo you want to "
    "continue?");
// The exact question Program asks before it touches the station. Program's own clearing step does
// not add kClearQuestion to prompter.questions.
const QString kProgramQuestion = QStringLiteral(
    "All current programcards will be removed,\r\nand replaced with new cards from the table.\r\n\r\n\r\nDo "
    "you want to continue?");
// What every built-in station holds: 34 cards in slots 0-34 with slot 12 free, header version 20240611 and
// position 7, so the walk ends on the row before the gap.
constexpr int kStationCards = 34;
constexpr int kStationLast = 12;
constexpr quint32 kStationListVersion = 20240611;

// Dereferences the looked-up scenario without a check, so every name passed here must be one of
// the built-in scenarios.
sim::Scenario builtIn(const char* name) {
    return *sim::Scenario::builtIn(QString::fromLatin1(name));
}

// The busy switching a flow asks of its front end, counted.
struct CountingMain : MainActions {
    // ResetAll, StopAction and hideInfoLabel are counted so a test can check that a flow calls
    // each one exactly once. StartAction is left uncounted.
    void ResetAll() override { ++resets; }
    void StartAction() override {}
    void StopAction() override { ++stops; }
    void hideInfoLabel() override { ++hidden; }
    int resets = 0;
    int stops = 0;
    int hidden = 0;
};

// The base rig supplies the virtual station, com, rt and prompter. Members are built in
// declaration order, not initializer order: dir must come before settings (settings.ini lives in
// dir), and ctx must come before model. Reordering the fields below would hand settings or ctx
// members that are not yet constructed.
struct ModelRig : test::StationRig {
    // The default scenario is the one the later tests describe as firmware 1061 on an LM adaptor.
    explicit ModelRig(sim::Scenario s = builtIn("default"))
        : StationRig(std::move(s)),
          settings(dir.filePath(QStringLiteral("settings.ini"))),
          ctx{com, rt, prompter, files, settings, main},
          model(ctx) {}
    // Reads length bytes of the virtual station's EEPROM at address, always with 0x80, the same
    // value the faults and silent-unit switch use.
    QByteArray eeprom(qint64 address, int length) { return station.eeprom(0x80, address, length); }
    // Counts the requests of one command the station has received since the rig was built or since
    // station.resetCounters().
    int requests(int command) { return station.received(command); }
    // The rows' entry numbers, in the order shown.
    QStringList order() const {
        QStringList numbers;
        for (const QStringList& row : model.rows())
            numbers << row.value(whitelist::NumberColumn);
        return numbers;
    }
    // Drops the first cell, the shown entry number, and parses the rest back into an Entry. The
    // result is dereferenced without a check, so it is only called on rows that parse.
    Entry entry(int row) const { return *whitelist::entryOf(model.rowCells(row).mid(1), nullptr, nullptr); }

    // Holds settings.ini and the CSV files. QTemporaryDir deletes it when the rig is destroyed.
    QTemporaryDir dir;
    test::ScriptedFileChooser files;
    ToolSettings settings;
    CountingMain main;
    // Built from members of the rig itself, so it must stay below all of them in the declaration
    // order.
    StationContext ctx;
    ProgramCardsModel model;
    // Collects the status texts of the flows run against it. Tests that want a clean status list
    // make their own RecordingObserver.
    RecordingObserver observer;
};

// Every card built here has the same expiry (2030-06-01 12:00 UTC) and group "G", and 160 as its
// last field. pause is cast to quint16; the callers stay below 101.
Entry card(const QString& id, int pause = 0) {
    return {id, QDateTime(QDate(2030, 6, 1), QTime(12, 0, 0), Qt::UTC), QStringLiteral("G"),
            static_cast<quint16>(pause), 160};
}

// ---------------------------------------------------------------- whitelist transfers

TEST(WhitelistModel, ReadFillsTheRowsInEachFirmwareRange) {
    // One case per firmware range. Each case gives the scenario and the exact request payload that
    // must appear among the station's received payloads when the header is read.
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
        // A fresh rig for each case, so counters, prompts and rows never carry over between
        // ranges.
        ModelRig rig(builtIn(c.scenario));
        // Exactly one rowsChanged means the read replaces all rows at once rather than emitting
        // once per entry.
        QSignalSpy replaced(&rig.model, &ProgramCardsModel::rowsChanged);
        EXPECT_EQ(rig.model.WlRead(rig.observer), Outcome::Complete);
        EXPECT_EQ(rig.observer.statuses(), (QStringList{"Reading...", "Reading complete!"}));
        EXPECT_EQ(replaced.size(), 1);
        // A successful read resets the front end once and stops its busy state once.
        EXPECT_EQ(rig.main.resets, 1);
        EXPECT_EQ(rig.main.stops, 1);
        EXPECT_TRUE(rig.station.receivedPayloads().contains(QString::fromLatin1(c.headerRead)));
        ASSERT_EQ(rig.model.entryCount(), kStationCards);
        EXPECT_EQ(rig.model.wlLast(), kStationLast);
        EXPECT_EQ(rig.model.wlVersion(), kStationListVersion);
        // Cells in order are the entry number, card id, expiry, group, pause and current. The
        // current always shows one decimal.
        EXPECT_EQ(rig.model.rowCells(1),
                  (QStringList{"1", "045A3C10802B80", "2026-01-01 23:59:59", "FLEET-NORTH", "300", "6.0"}));
        // An entry without a current limit shows this text instead of a number.
        EXPECT_EQ(rig.model.rowCells(3).value(5), QStringLiteral("no limitation"));
        // An empty group id shows the card id; an expiry that is no date shows the far end.
        EXPECT_EQ(rig.model.rowCells(6).value(3), rig.model.rowCells(6).value(1));
        EXPECT_EQ(rig.model.rowCells(10).value(2), QStringLiteral("2099-12-31 23:59:59"));
        // A successful read brings up no message box.
        EXPECT_TRUE(rig.prompter.shown.empty());
    }
}

TEST(WhitelistModel, AFailedReadLeavesTheRowsAndThePosition) {
    ModelRig rig;
    ASSERT_EQ(rig.model.WlRead(rig.observer), Outcome::Complete);
    // The header is rewritten to another version and position. If the failed read below replaced
    // anything, these values would show; the checks after it prove the first read's values
    // survive.
    rig.station.setEeprom(0x80, whitelist::layoutFor(1061).header, whitelist::encodeHeader({1, 3}));
    // Dropped replies to the EEPROM reads, on the terms set in the fault, keep the second read
    // from finishing.
    rig.station.addFault({sim::Fault::Kind::Drop, cmdReadEeprom32, 0x80, 1, -1});
    RecordingObserver again;
    EXPECT_EQ(rig.model.WlRead(again), Outcome::Failed);
    EXPECT_EQ(again.statuses(), (QStringList{"Reading...", "Reading failed!"}));
    EXPECT_EQ(rig.model.entryCount(), kStationCards);
    EXPECT_EQ(rig.model.wlLast(), kStationLast);
    EXPECT_EQ(rig.model.wlVersion(), kStationListVersion);
    // The failure shows exactly one message, the link's station-failed text.
    EXPECT_EQ(rig.prompter.texts(), QStringList{kStationFailedText});
}

// Each flow's outcome is its own value: a silent station is "no station" and the flow says it failed.
TEST(WhitelistModel, ASilentStationIsNoStationAndEachFlowSaysItFailed) {
    using Flow = Outcome (ProgramCardsModel::*)(FlowObserver&);
    // Each flow is reached through a member pointer and called the same way. The expected status
    // is the last text that flow reports when it fails.
    const struct {
        const char* name;
        Flow flow;
        QString failed;
    } cases[] = {
        {"read", &ProgramCardsModel::WlRead, QStringLiteral("Reading failed!")},
        {"clear", &ProgramCardsModel::WlClear, QStringLiteral("Clearing failed.")},
        {"program", &ProgramCardsModel::WlProgram, QStringLiteral("Programming failed!")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModelRig rig;
        // The unit answers nothing, so every exchange runs into its reply time-out.
        rig.station.setSilentUnit(0x80, true);
        // A yes is queued so that Clear and Program get past their question and actually reach the
        // station.
        rig.prompter.answers = {true};
        // The outcome is NoStation rather than Failed, while the status text is still the flow's
        // usual failure text.
        EXPECT_EQ((rig.model.*c.flow)(rig.observer), Outcome::NoStation);
        EXPECT_EQ(rig.observer.lastStatus(), c.failed);
        EXPECT_EQ(rig.main.stops, 1);
        // Nothing was written or erased on a station that never answered.
        EXPECT_EQ(rig.requests(cmdWriteEeprom32) + rig.requests(cmdEraseEeprom32), 0);
    }
}

TEST(WhitelistModel, ProgramWritesTheRowsFromThePositionTheHeaderAndRestarts) {
    // sw is the firmware value handed to layoutFor and encodeEntry. erase is the payload of the
    // single erase request expected from Program.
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
        ModelRig rig(builtIn(c.scenario));
        ASSERT_EQ(rig.model.WlRead(rig.observer), Outcome::Complete);
        // Appends a row numbered one past the highest number: 34 station rows give 35.
        rig.model.WlAdd();
        ASSERT_EQ(rig.model.entryCount(), kStationCards + 1);
        EXPECT_EQ(rig.model.rowCells(kStationCards + 1).value(0), QStringLiteral("35"));
        rig.model.setCell(kStationCards + 1, whitelist::CardColumn, QStringLiteral("NEWCARD01"));
        rig.model.setCell(kStationCards + 1, whitelist::GroupColumn, QStringLiteral("VISITOR"));
        // Entered as "16", the current is shown as "16.0", as the next check confirms.
        rig.model.setCell(kStationCards + 1, whitelist::CurrentColumn, QStringLiteral("16"));
        const QStringList added = rig.model.rowCells(kStationCards + 1);
        EXPECT_EQ(added.value(5), QStringLiteral("16.0"));
        // From here on the counters and payloads hold only Program's traffic.
        rig.station.resetCounters();
        // One yes for the program question. Program's own clear asks no second question, as the
        // check of prompter.questions shows.
        rig.prompter.answers = {true};
        RecordingObserver program;
        EXPECT_EQ(rig.model.WlProgram(program), Outcome::Complete);
        EXPECT_EQ(program.statuses(), (QStringList{"Clearing...", "Clearing complete.", "Programming...",
                                                   "Programming complete!"}));
        EXPECT_EQ(rig.prompter.questions, QStringList{kProgramQuestion});
        EXPECT_EQ(rig.prompter.defaults, std::vector{Prompter::Default::No});
        // Only payloads matching the erase pattern are kept. Exactly one is expected, so the whole
        // area is erased by a single request.
        EXPECT_EQ(rig.station.receivedPayloads().filter(QRegularExpression(QStringLiteral("^80FDF[2A]"))),
                  QStringList{QString::fromLatin1(c.erase)});
        // Two connector resets come from the clearing step; the single full reset is the restart
        // after programming.
        EXPECT_EQ(rig.requests(cmdResetConnectors), 2);
        EXPECT_EQ(rig.requests(cmdResetAll), 1);

        // 35 rows from row 13 round to row 12; the header after them says position 11.
        const whitelist::Layout& l = whitelist::layoutFor(c.sw);
        // Slot 0 holds row 13, the row after the read position 12. Rows 13 to 35 fill slots 0 to
        // 22, so the added row 35 lands at 22 * 64, and row 1 wraps round to slot 23.
        EXPECT_EQ(rig.eeprom(l.area, 64), whitelist::encodeEntry(rig.entry(kStationLast + 1), c.sw));
        EXPECT_EQ(rig.eeprom(l.area + 22 * 64, 64),
                  whitelist::encodeEntry(rig.entry(kStationCards + 1), c.sw));
        EXPECT_EQ(rig.eeprom(l.area + 23 * 64, 64), whitelist::encodeEntry(rig.entry(1), c.sw));
        // The version from the read is kept; only the position changes.
        EXPECT_EQ(rig.eeprom(l.header, 6), whitelist::encodeHeader({kStationListVersion, 11}));

        ASSERT_EQ(rig.model.WlRead(rig.observer), Outcome::Complete);
        ASSERT_EQ(rig.model.entryCount(), kStationCards + 1);
        // Read back, slot 22 becomes row 23. Its cells match the added row in everything except
        // the shown number.
        EXPECT_EQ(rig.model.rowCells(23).mid(1), added.mid(1));
    }
}

TEST(WhitelistModel, AskedToStopProgramFinishesTheEntryUnderWayWritesTheHeaderForThemAndRestarts) {
    ModelRig rig;  // firmware 1061 on an LM adaptor: entries go out in chunks of 50 bytes
    ASSERT_EQ(rig.model.WlRead(rig.observer), Outcome::Complete);
    // Rows 13 to 16: the first four Program writes, starting after position 12.
    std::vector<Entry> first;  // the rows Program writes first: from the one after the position on
    for (int row = kStationLast + 1; row <= kStationLast + 4; ++row)
        first.push_back(rig.entry(row));
    int asked = 0;
    // Asked once before the entries, then after each chunk: the fifth time after 200 bytes, inside the
    // fourth 64-byte entry.
    rig.model.setStopRequest([&asked] { return ++asked == 5; });
    rig.station.resetCounters();
    rig.prompter.answers = {true};
    RecordingObserver program;
    EXPECT_EQ(rig.model.WlProgram(program), Outcome::Complete);
    // The status gives the cards written against the rows Program was given.
    EXPECT_EQ(program.lastStatus(), QStringLiteral("The whitelist holds 4 of 34 cards."));
    EXPECT_EQ(rig.model.programmedCards(), 4);
    EXPECT_TRUE(rig.model.programStoppedShort());
    EXPECT_EQ(rig.requests(cmdResetAll), 1);

    const whitelist::Layout& l = whitelist::layoutFor(1061);
    EXPECT_EQ(rig.eeprom(l.area + 3 * 64, 64), whitelist::encodeEntry(first[3], 1061));
    // Slot 4 still holds the erased pattern, so nothing was started after the entry under way.
    EXPECT_EQ(rig.eeprom(l.area + 4 * 64, 64), QByteArray(64, '\xFF')) << "nothing after the fourth entry";
    // Position 3 is the zero-based slot of the last entry written, so a read stops there.
    EXPECT_EQ(rig.eeprom(l.header, 6), whitelist::encodeHeader({kStationListVersion, 3}));
    // Read back, the station holds a list of exactly those four.
    ASSERT_EQ(rig.model.WlRead(rig.observer), Outcome::Complete);
    ASSERT_EQ(rig.model.entryCount(), 4);
    for (int row = 1; row <= 4; ++row)
        EXPECT_EQ(rig.entry(row), first[std::size_t(row - 1)]) << row;
    // After reading back, the last row is 4, the count the stopped Program left.
    EXPECT_EQ(rig.model.wlLast(), 4);
}

TEST(WhitelistModel, ProgramWithNoRowsOnlyClears) {
    ModelRig rig;
    rig.prompter.answers = {true};
    // Without a prior read there are no rows, so Program completes after its clearing step alone.
    EXPECT_EQ(rig.model.WlProgram(rig.observer), Outcome::Complete);
    EXPECT_EQ(rig.observer.lastStatus(), QStringLiteral("Clearing complete."));
    const whitelist::Layout& l = whitelist::layoutFor(1061);
    // With no read, the model's version is 0, and the header is written with position 0.
    EXPECT_EQ(rig.eeprom(l.header, 6), whitelist::encodeHeader({0, 0}));
    EXPECT_EQ(rig.eeprom(l.area, 64), QByteArray(64, '\xFF'));
    // No restart, because no entry was programmed.
    EXPECT_EQ(rig.requests(cmdResetAll), 0);
}

TEST(WhitelistModel, ProgramDeclinedWritesNothing) {
    ModelRig rig;
    ASSERT_EQ(rig.model.WlRead(rig.observer), Outcome::Complete);
    rig.station.resetCounters();
    rig.prompter.answers = {false};
    // A declined Program sends nothing at all, not even a version query, as the payload check
    // below proves.
    EXPECT_EQ(rig.model.WlProgram(rig.observer), Outcome::Declined);
    EXPECT_EQ(rig.prompter.questions, QStringList{kProgramQuestion});
    EXPECT_EQ(rig.prompter.defaults, std::vector{Prompter::Default::No});
    // On failure, the message lists every payload the station did receive.
    EXPECT_TRUE(rig.station.receivedPayloads().isEmpty())
        << rig.station.receivedPayloads().join(QLatin1Char(' ')).toStdString();
}

TEST(WhitelistModel, ClearAsksWritesTheClearedHeaderErasesAndRestarts) {
    ModelRig rig;
    const whitelist::Layout& l = whitelist::layoutFor(1061);
    rig.prompter.answers = {false};
    RecordingObserver declined;
    // Declined, Clear still shows "Clearing..." and then "Clearing failed.", but the outcome is
    // Declined, not Failed.
    EXPECT_EQ(rig.model.WlClear(declined), Outcome::Declined);
    EXPECT_EQ(declined.statuses(), (QStringList{"Clearing...", "Clearing failed."}));
    EXPECT_EQ(rig.requests(cmdWriteEeprom32) + rig.requests(cmdEraseEeprom32), 0);

    rig.prompter.answers = {true};
    EXPECT_EQ(rig.model.WlClear(rig.observer), Outcome::Complete);
    EXPECT_EQ(rig.observer.statuses(), (QStringList{"Clearing...", "Clearing complete."}));
    // The question is asked on both attempts, and the declined one counts.
    EXPECT_EQ(rig.prompter.questions, (QStringList{kClearQuestion, kClearQuestion}));
    // Enter on the box says No: the question erases the station's list.
    EXPECT_EQ(rig.prompter.defaults, std::vector(2, Prompter::Default::No));
    // The header reads back as the fixed cleared pattern, and all 34 entry slots as erased bytes.
    // The model then reports the cleared version.
    EXPECT_EQ(rig.eeprom(l.header, 6).toHex(), QByteArray("ffffffff0000"));
    EXPECT_EQ(rig.eeprom(l.area, 34 * 64), QByteArray(34 * 64, '\xFF'));
    EXPECT_EQ(rig.model.wlVersion(), whitelist::kClearedVersion);
    EXPECT_EQ(rig.requests(cmdResetConnectors), 2);
    EXPECT_EQ(rig.requests(cmdResetAll), 1);
    EXPECT_TRUE(rig.prompter.shown.empty());
}

// Clear waits for each connector reset's reply (which no box sends: the reply time-out ends the wait), then
// 100 ms, before the next reset. Program's own Clear asks the version as the Clear button does.
TEST(WhitelistModel, ClearWaitsForEachResetAndProgramsClearAsksTheVersion) {
    ModelRig rig;
    rig.prompter.answers = {true};
    const qint64 start = rig.rt.nowMs();
    EXPECT_EQ(rig.model.WlClear(rig.observer), Outcome::Complete);
    EXPECT_EQ(rig.requests(cmdResetConnectors), 2);
    // A lower bound only: virtual time also moves for every other exchange the flow makes.
    EXPECT_GE(rig.rt.nowMs() - start, 2 * kReplyIntervalMs + 3 * 100);

    ModelRig program;
    program.prompter.answers = {true};
    EXPECT_EQ(program.model.WlProgram(program.observer), Outcome::Complete);
    // Program's count of two version requests includes the one made inside its own Clear.
    EXPECT_EQ(program.requests(cmdVersions), 2);
}

TEST(WhitelistModel, AFailedEntriesWriteStopsBeforeTheHeader) {
    ModelRig rig;
    ASSERT_EQ(rig.model.WlRead(rig.observer), Outcome::Complete);
    // The clearing header write passes; every write after it goes unanswered.
    rig.station.addFault({sim::Fault::Kind::Drop, cmdWriteEeprom32, 0x80, 1, -1});
    rig.prompter.answers = {true};
    RecordingObserver program;
    EXPECT_EQ(rig.model.WlProgram(program), Outcome::Failed);
    EXPECT_EQ(program.lastStatus(), QStringLiteral("Programming failed!"));
    // The link's message, then what the erased station now holds (the first piece of the list was stored
    // before its reply was lost).
    ASSERT_EQ(rig.prompter.texts().size(), 2);
    EXPECT_EQ(rig.prompter.texts()[0], kStationFailedText);
    EXPECT_TRUE(rig.prompter.texts()[1].contains(QStringLiteral("The station now holds 1 card.")));
    // The header is the one Clear wrote: no list announced over a broken one, and no restart.
    EXPECT_EQ(rig.eeprom(whitelist::layoutFor(1061).header, 6),
              whitelist::encodeHeader({kStationListVersion, 0}));
    // No restart after a failed write.
    EXPECT_EQ(rig.requests(cmdResetAll), 0);
}

TEST(WhitelistModel, MoreCardsThanTheStationHoldsAreRefusedBeforeAnythingIsWritten) {
    // The below-256 range holds at most 100 cards: 100 is accepted and 101 is refused.
    for (int count : {100, 101}) {
        SCOPED_TRACE(count);
        ModelRig rig(builtIn("fw-below-256"));
        std::vector<Entry> list;
        for (int n = 0; n < count; ++n)
            list.push_back(card(QStringLiteral("CARD%1").arg(n), n));
        rig.model.setEntries(list);
        rig.prompter.answers = {true};
        const Outcome outcome = rig.model.WlProgram(rig.observer);
        if (count == 100) {
            EXPECT_EQ(outcome, Outcome::Complete);
            // The last of 100 entries sits in slot 99, 64 bytes each from 0x2000.
            EXPECT_EQ(rig.eeprom(0x2000 + 99 * 64, 64), whitelist::encodeEntry(list[99], 200));
            continue;
        }
        EXPECT_EQ(outcome, Outcome::Failed);
        ASSERT_EQ(rig.prompter.shown.size(), 1u);
        EXPECT_TRUE(rig.prompter.shown[0].text.contains(QStringLiteral("at most 100")));
        // The refusal comes before any 16-bit write or erase request.
        EXPECT_EQ(rig.requests(cmdWriteEeprom16) + rig.requests(cmdEraseEeprom16), 0);
        EXPECT_EQ(rig.observer.lastStatus(), QStringLiteral("Programming failed!"));
    }
}

TEST(WhitelistModel, AnInvalidCellIsANamedProblemAndRefusesProgramUntilItIsMended) {
    ModelRig rig;
    ASSERT_EQ(rig.model.WlRead(rig.observer), Outcome::Complete);
    // 22 characters, one more than the 21 a card id may have.
    const QString tooLong(22, QLatin1Char('X'));
    rig.model.setCell(2, whitelist::CardColumn, tooLong);
    // The invalid text is kept as given. The problem is reported beside it, not corrected.
    EXPECT_EQ(rig.model.rowCells(2).value(1), tooLong);  // kept as given
    const Problems problems = rig.model.problems();
    ASSERT_EQ(problems.size(), 1u);
    // A problem's key names the 1-based row and the column header.
    EXPECT_EQ(problems[0].key, QStringLiteral("row 2, Card Id"));
    EXPECT_EQ(problems[0].value, tooLong);
    EXPECT_TRUE(problems[0].why.contains(QStringLiteral("at most 21")));
    EXPECT_EQ(rig.model.cellProblem(2, whitelist::CardColumn), problems[0].why);
    QString problem;
    // entries() refuses the whole list and writes the first problem, prefixed with its key, into
    // the out parameter.
    EXPECT_FALSE(rig.model.entries(&problem));
    EXPECT_TRUE(problem.startsWith(QStringLiteral("row 2, Card Id: "))) << problem.toStdString();

    rig.station.resetCounters();
    rig.prompter.answers = {true};
    RecordingObserver refused;
    // An invalid cell stops Program before the question and before any exchange. The only status
    // is the failure text.
    EXPECT_EQ(rig.model.WlProgram(refused), Outcome::Failed);
    EXPECT_EQ(refused.statuses(), QStringList{"Programming failed!"});
    ASSERT_EQ(rig.prompter.shown.size(), 1u);
    EXPECT_TRUE(rig.prompter.shown[0].text.contains(QStringLiteral("row 2: Card Id")));
    EXPECT_TRUE(rig.prompter.questions.isEmpty());
    EXPECT_EQ(rig.station.exchanges(), 0);

    // 21 characters is the limit itself and is accepted, which clears the problem and lets Program
    // run.
    rig.model.setCell(2, whitelist::CardColumn, QString(21, QLatin1Char('X')));
    EXPECT_TRUE(rig.model.problems().empty());
    EXPECT_EQ(rig.model.WlProgram(rig.observer), Outcome::Complete);
}

TEST(WhitelistModel, SortsKeepAHistoryThatProgramRestoresAfterWritingTheRowsInTheirOwnOrder) {
    ModelRig rig;
    ASSERT_EQ(rig.model.WlRead(rig.observer), Outcome::Complete);
    rig.model.sortByColumn(whitelist::CardColumn);
    rig.model.sortByColumn(whitelist::GroupColumn);
    // The sort history keeps the most recent column last (Card Id, then Group Id) in five slots,
    // with unused slots left at 0.
    EXPECT_EQ(rig.model.wlSort(), (std::array<int, 5>{0, 0, 0, 1, 3}));
    const QStringList sorted = rig.order();
    // Each pair of neighbouring rows is in group order, ignoring case. Ties keep the card-id order
    // from the earlier sort.
    for (int r = 2; r <= rig.model.entryCount(); ++r) {
        const QStringList a = rig.model.rowCells(r - 1);
        const QStringList b = rig.model.rowCells(r);
        SCOPED_TRACE(r);
        const int byGroup = QString::compare(a.value(3), b.value(3), Qt::CaseInsensitive);
        EXPECT_LE(byGroup, 0);
        if (byGroup == 0) {
            EXPECT_LE(QString::compare(a.value(1), b.value(1), Qt::CaseInsensitive), 0);
        }
    }

    rig.prompter.answers = {true};
    ASSERT_EQ(rig.model.WlProgram(rig.observer), Outcome::Complete);
    // Program leaves the shown order and the sort history as they were before it ran.
    EXPECT_EQ(rig.order(), sorted);
    EXPECT_EQ(rig.model.wlSort(), (std::array<int, 5>{0, 0, 0, 1, 3}));
    // The station got the rows in their own order, from the position on.
    EXPECT_EQ(rig.eeprom(whitelist::layoutFor(1061).area, 64),
              whitelist::encodeEntry(rig.entry(sorted.indexOf(QStringLiteral("13")) + 1), 1061));

    // New rows start the history again.
    rig.model.setEntries({card(QStringLiteral("A"))});
    // setEntries empties the history to all zeros.
    EXPECT_EQ(rig.model.wlSort(), (std::array<int, 5>{}));
}

TEST(WhitelistModel, CsvImportNamesTheBadValueAndChangesNothingExportWritesTheRows) {
    ModelRig rig;
    ASSERT_EQ(rig.model.WlRead(rig.observer), Outcome::Complete);
    const QString exported = rig.dir.filePath(QStringLiteral("cards.csv"));
    ASSERT_TRUE(rig.model.exportCsv(exported));
    QFile f(exported);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray csv = f.readAll();
    EXPECT_TRUE(
        csv.startsWith("card_id,expiry,group_id,pause_s,max_current_a\r\n045A3C10802B80,2026-01-01 "
                       "23:59:59,FLEET-NORTH,300,6.0\r\n"));
    // 34 rows plus the header line gives 35 line ends.
    EXPECT_EQ(csv.count('\n'), kStationCards + 1);

    const QString bad = rig.dir.filePath(QStringLiteral("bad.csv"));
    QFile b(bad);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    b.write(
        "card_id,expiry,group_id,pause_s,max_current_a\nA1,2030-01-01 00:00:00,G,0,\n"
        "A2,2030-02-30 00:00:00,G,0,\n");
    b.close();
    const QStringList before = rig.model.rowCells(1);
    EXPECT_FALSE(rig.model.importCsv(bad));
    ASSERT_EQ(rig.prompter.shown.size(), 1u);
    EXPECT_TRUE(rig.prompter.shown[0].text.contains(QStringLiteral("line 3: column 2 (expiry)")))
        << rig.prompter.shown[0].text.toStdString();
    EXPECT_EQ(rig.model.entryCount(), kStationCards);
    // A failed import leaves both the row count and the cells untouched.
    EXPECT_EQ(rig.model.rowCells(1), before);

    ASSERT_TRUE(b.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // LF line ends are accepted, and an empty current or group is allowed.
    b.write(
        "card_id,expiry,group_id,pause_s,max_current_a\nA1,2030-01-01 00:00:00,G,0,\n"
        "A2,2030-02-28 00:00:00,,60,32\n");
    b.close();
    ASSERT_TRUE(rig.model.importCsv(bad));
    ASSERT_EQ(rig.model.entryCount(), 2);
    EXPECT_EQ(rig.model.rowCells(1),
              (QStringList{"1", "A1", "2030-01-01 00:00:00", "G", "0", "no limitation"}));
    // An imported empty group stays empty. It is not replaced by the card id the way an entry read
    // from the station is.
    EXPECT_EQ(rig.model.rowCells(2), (QStringList{"2", "A2", "2030-02-28 00:00:00", "", "60", "32.0"}));

    // A row the station cannot hold is not exported.
    rig.model.setCell(2, whitelist::PauseColumn, QStringLiteral("70000"));
    // Export refuses the whole file when one row is invalid, and names that row and column.
    EXPECT_FALSE(rig.model.exportCsv(exported));
    EXPECT_TRUE(rig.prompter.shown.back().text.contains(QStringLiteral("row 2, Pause Time (s)")))
        << rig.prompter.shown.back().text.toStdString();
}

TEST(WhitelistModel, AddNumbersAfterTheHighestAndDeleteTakesOnlyAnExistingRow) {
    ModelRig rig;
    rig.model.setEntries({card(QStringLiteral("A")), card(QStringLiteral("B"))});
    rig.model.sortByColumn(whitelist::CardColumn);
    // Rows are 1-based. Deleting row 1 after the sort removes "A".
    ASSERT_TRUE(rig.model.WlDelete(1));
    rig.model.WlAdd();
    ASSERT_EQ(rig.model.entryCount(), 2);
    // The new row is numbered 3, one past the highest number ever given (2), not the row count
    // plus one.
    EXPECT_EQ(rig.model.rowCells(2).value(0), QStringLiteral("3"));
    EXPECT_FALSE(rig.model.cellProblem(2, whitelist::CardColumn).isEmpty());  // the id is still to give
    // Row 0 and a row past the end are refused and leave the rows unchanged.
    for (int row : {0, 3})
        EXPECT_FALSE(rig.model.WlDelete(row)) << row;
    EXPECT_EQ(rig.model.entryCount(), 2);
    EXPECT_EQ(rig.model.rowCells(1).value(1), QStringLiteral("B"));
}

// ---------------------------------------------------------------- program-card settings

TEST(ProgramCardsModel, ConfigurationFilesOfBothLayoutsSetTheValuesAndUseBackend) {
    ModelRig rig;
    QSignalSpy chosen(&rig.model, &ProgramCardsModel::backofficeChosen);
    QSignalSpy changed(&rig.model, &ProgramCardsModel::valuesChanged);
    const QString thirty(30, QLatin1Char('C'));
    // The current layout: a [ProgramCards] section. The file spells the key BACKOFFICE, and both
    // it and Usage are read. Card1 is 30 characters, the longest a slot accepts.
    IniDocument file = IniDocument::fromText(
        QStringLiteral("[ProgramCards]\r\nUsage=1\r\nBACKOFFICE=1\r\nCard1=%1\r\nCard3=C3\r\n").arg(thirty));
    ASSERT_TRUE(rig.model.ConFileToProgCards(file, false));
    EXPECT_TRUE(rig.model.usage());
    EXPECT_TRUE(rig.model.backOffice());
    EXPECT_EQ(rig.model.card(1), thirty);
    // A card key missing from the file reads as empty.
    EXPECT_EQ(rig.model.card(2), QString());
    EXPECT_EQ(rig.model.card(3), QStringLiteral("C3"));
    ASSERT_EQ(chosen.size(), 1);
    // The signal carries the back-office choice as its first argument.
    EXPECT_TRUE(chosen[0][0].toBool());
    // Loading the whole section emits valuesChanged once, not once per value.
    EXPECT_EQ(changed.size(), 1);

    // The older layout: the two values from section Kelvra, the cards stay.
    IniDocument old =
        IniDocument::fromText(QStringLiteral("[Kelvra]\r\nProgramCard=0\r\nProgramCardBackOffice=0\r\n"));
    // With the second argument true, the Kelvra section is read: Usage and back office change
    // while the cards stay.
    ASSERT_TRUE(rig.model.ConFileToProgCards(old, true));
    EXPECT_FALSE(rig.model.usage());
    EXPECT_FALSE(rig.model.backOffice());
    EXPECT_EQ(rig.model.card(3), QStringLiteral("C3"));
    ASSERT_EQ(chosen.size(), 2);
    EXPECT_FALSE(chosen[1][0].toBool());
    // The same choice again is no choice: "Use Backend:" keeps what the user set.
    ASSERT_TRUE(rig.model.ConFileToProgCards(old, true));
    // Loading the same back-office value again emits nothing, so a value the user set by hand
    // survives.
    EXPECT_EQ(chosen.size(), 2);

    // Save writes the section from the values.
    IniDocument saved;
    rig.model.ProgCardsToConFile(saved);
    // Saving writes all five card keys, empty ones included, with Backoffice in this spelling and
    // a trailing empty line.
    EXPECT_EQ(saved.GetStrings(), (QStringList{"[ProgramCards]", "Usage=0", "Backoffice=0", "Card1=" + thirty,
                                               "Card2=", "Card3=C3", "Card4=", "Card5=", ""}));
}

TEST(ProgramCardsModel, ACardLongerThanItsSlotRefusesTheFileSection) {
    ModelRig rig;
    rig.model.setCard(2, QStringLiteral("before"));
    const QString file =
        QStringLiteral("[ProgramCards]\r\nUsage=1\r\nCard2=%1\r\n").arg(QString(31, QLatin1Char('D')));
    // cardProblems is static and checks a file without touching any model. The key is the file
    // key, and the value is the rejected text.
    const Problems problems = ProgramCardsModel::cardProblems(IniDocument::fromText(file));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].key, QStringLiteral("Card2"));
    EXPECT_EQ(problems[0].value.size(), 31);
    QSignalSpy chosen(&rig.model, &ProgramCardsModel::backofficeChosen);
    QString error;
    // Given an error pointer, the model writes the reason there and shows no message. The whole
    // section is refused, so card 2, usage and the back-office signal are all unchanged.
    EXPECT_FALSE(rig.model.ConFileToProgCards(IniDocument::fromText(file), false, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("Card2")) && error.contains(QStringLiteral("31 characters")) &&
                error.contains(QStringLiteral("at most 30")))
        << error.toStdString();
    EXPECT_TRUE(rig.prompter.shown.empty());
    EXPECT_EQ(rig.model.card(2), QStringLiteral("before"));
    EXPECT_FALSE(rig.model.usage());
    EXPECT_EQ(chosen.size(), 0);
    // Without a place for the reason, the model shows it.
    EXPECT_FALSE(rig.model.ConFileToProgCards(IniDocument::fromText(file), false));
    // Without an error pointer, the same reason text goes to the prompter.
    EXPECT_EQ(rig.prompter.texts(), QStringList{error});
}

// default.dat for the test, sealed; the lookup comes back to normal afterwards.
using DefaultFileRig = test::WithDefaultFile<ModelRig>;

TEST(ProgramCardsModel, DefaultReplacesTheStoreByTheDefaultFilesSection) {
    DefaultFileRig rig;
    // Two sections are seeded so the test can show that Default replaces the whole store, not just
    // the keys it reads.
    rig.model.memData().WriteString(QStringLiteral("ProgramCards"), QStringLiteral("Card3"),
                                    QStringLiteral("OLD"));
    rig.model.memData().WriteString(QStringLiteral("Other"), QStringLiteral("Key"), QStringLiteral("1"));
    QSignalSpy cleared(&rig.model, &ProgramCardsModel::statusCleared);

    rig.model.Default();
    // With no default file there is a message, the store is unchanged, and the info label and
    // status are still cleared once each.
    EXPECT_EQ(rig.prompter.texts(),
              QStringList{QStringLiteral("TheDefault file does not exist.\r\n\r\nDefault not available.")});
    EXPECT_EQ(rig.model.card(3), QStringLiteral("OLD"));
    EXPECT_EQ(rig.main.hidden, 1);
    EXPECT_EQ(cleared.size(), 1);

    rig.write(IniDocument::fromText(QStringLiteral("[ProgramCards]\r\nUsage=1\r\n")),
              QStringLiteral("other.dat"));
    rig.model.Default();
    // The second message differs from the first: a file is present, but it holds no usable
    // configuration.
    EXPECT_EQ(rig.prompter.texts().value(1),
              QStringLiteral(
                  "The default file does not contain a legal configuration.\r\n\r\nDefault not available."));

    QSignalSpy chosen(&rig.model, &ProgramCardsModel::backofficeChosen);
    rig.write(IniDocument::fromText(
                  QStringLiteral("[Settings]\r\nUseBackend=1\r\n[ProgramCards]\r\nUsage=1\r\nCard1=ABC\r\n")),
              QStringLiteral("default.dat"));
    // Loaded from default.dat, the store keeps only ProgramCards. The other seeded section and the
    // file's Settings section are gone, and a card the file omits (3) becomes empty.
    rig.model.Default();
    // Success adds no message to the two already shown.
    EXPECT_EQ(rig.prompter.shown.size(), 2u);
    EXPECT_EQ(rig.model.memData().ReadSections(), QStringList{QStringLiteral("ProgramCards")});
    EXPECT_TRUE(rig.model.usage());
    EXPECT_FALSE(rig.model.backOffice());  // missing: false
    EXPECT_EQ(rig.model.card(1), QStringLiteral("ABC"));
    EXPECT_EQ(rig.model.card(3), QString());
    // The back-office value is still false, the same as before, so no choice is signalled.
    EXPECT_EQ(chosen.size(), 0) << "No already: nothing was chosen";
}

}  // namespace
}  // namespace sd
