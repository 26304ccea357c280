// The connector commands as a user runs them: the built executable against the virtual station in virtual
// time, the grid as text and JSON, the list edited and programmed, and what is refused before the station
// is touched.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "cli/CliRun.h"

#include <gtest/gtest.h>

namespace {

using sd::test::cli;
using sd::test::CliRun;
using sd::test::simulated;
using sd::test::withoutChanges;

// Prefixes the "connectors" command and passes the list through simulated(), so
// connectors({"show"}) runs simulated({"connectors", "show"}). Global options such as "--json"
// must come before "connectors", so the JSON runs build their lists themselves instead of using
// this helper.
QStringList connectors(const QStringList& args) {
    return simulated(QStringList{QStringLiteral("connectors")} + args);
}

// Reads standard output as one JSON object and returns its "connectors" array. If the output is
// not valid JSON, the parse gives an empty object and so an empty array, and the size checks that
// follow fail instead of crashing.
QJsonArray gridOf(const CliRun& run) {
    return QJsonDocument::fromJson(run.out.toUtf8()).object().value(QStringLiteral("connectors")).toArray();
}

// Gives one serial per row, in grid order, so index 0 is position 1. A row with no serial gives an
// empty string, which is how an empty position shows.
QStringList serials(const QJsonArray& grid) {
    QStringList out;
    for (const QJsonValue& row : grid)
        out << row.toObject().value(QStringLiteral("serial")).toString();
    return out;
}

// The text grid is compared after simplified(), which collapses runs of spaces and tabs, so the
// column widths do not matter. An empty position prints only its number, as at positions 4 and 20.
TEST(ConnectorCli, ShowPrintsTheGridAsATableAndAsJson) {
    const CliRun text = cli(connectors({QStringLiteral("show")}));
    ASSERT_EQ(text.status, 0) << text.err.toStdString();
    const QStringList lines = text.out.trimmed().split(QLatin1Char('\n'));
    // 21 lines are the header plus one row for each of the positions 1 to 20.
    ASSERT_EQ(lines.size(), 21) << text.out.toStdString();
    EXPECT_EQ(lines[0].simplified(),
              QStringLiteral("# Serial Version Phase Meter Relay Cable lock Input 1 Input 2"));
    EXPECT_EQ(lines[1].simplified(),
              QStringLiteral("1 20230042 011A L1 DIG 32A yes Start Button Not Connected"));
    EXPECT_EQ(lines[4].simplified(), QStringLiteral("4"));
    EXPECT_EQ(lines[20].simplified(), QStringLiteral("20"));

    // "--json" is a global option, so it goes before the command.
    const CliRun json =
        cli(simulated({QStringLiteral("--json"), QStringLiteral("connectors"), QStringLiteral("show")}));
    ASSERT_EQ(json.status, 0) << json.err.toStdString();
    const QJsonArray grid = gridOf(json);
    // The JSON keeps all 20 positions, empty ones included.
    ASSERT_EQ(grid.size(), 20);
    const QJsonObject third = grid[2].toObject();
    EXPECT_EQ(third.value(QStringLiteral("position")).toInt(), 3);
    EXPECT_EQ(third.value(QStringLiteral("serial")).toString(), QStringLiteral("20220815"));
    EXPECT_EQ(third.value(QStringLiteral("version")).toString(), QStringLiteral("0117"));
    EXPECT_EQ(third.value(QStringLiteral("phase")).toString(), QStringLiteral("L3"));
    EXPECT_EQ(third.value(QStringLiteral("meter")).toString(), QStringLiteral("DIG"));
    EXPECT_EQ(third.value(QStringLiteral("relay")).toString(), QStringLiteral("16/32A"));
    EXPECT_TRUE(third.value(QStringLiteral("cableLock")).toBool());
    EXPECT_EQ(third.value(QStringLiteral("input1")).toString(), QStringLiteral("Not Connected"));
    EXPECT_EQ(third.value(QStringLiteral("input2")).toString(), QStringLiteral("Not Connected"));
    // Position 4 is empty: it has an empty serial and no cable lock.
    EXPECT_EQ(grid[3].toObject().value(QStringLiteral("serial")).toString(), QString());
    EXPECT_FALSE(grid[3].toObject().value(QStringLiteral("cableLock")).toBool());
}

// Each case's edits follow "program", and firstFour lists the serials at positions 1 to 4
// afterwards. Before any edit those are 20230042, 20230043, 20220815 and empty, and 20120301 is at
// 5. The cases show how each edit behaves. "top 5" moves position 5 to 1 and shifts 1 to 4 down by
// one, then "down 1" swaps 1 and 2. "remove 1" empties position 1 without shifting. "add" fills
// the first free position. "bottom 2" moves 2 to 20 and shifts the later positions up.
TEST(ConnectorCli, ProgramAppliesTheEditsInOrderThenRunsTheProgramFlow) {
    const struct {
        QStringList edits;
        QStringList firstFour;  // serials of positions 1 to 4 afterwards
    } cases[] = {
        {{}, {"20230042", "20230043", "20220815", ""}},
        {{"top", "3"}, {"20220815", "20230042", "20230043", ""}},
        {{"top", "5", "down", "1"}, {"20230042", "20120301", "20230043", "20220815"}},
        {{"remove", "1", "add", "bottom", "2"}, {"", "20220815", "", "20120301"}},
        {{"up", "1", "down", "20", "0x2", "up"}, {}},  // not reached: "0x2" is no edit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edits.join(QLatin1Char(' ')).toStdString());
        const CliRun run = cli(simulated(
            QStringList{QStringLiteral("--json"), QStringLiteral("connectors"), QStringLiteral("program")} +
            c.edits));
        // An empty firstFour marks a case the command must refuse with status 2, so there is no
        // grid to check.
        if (c.firstFour.isEmpty()) {
            EXPECT_EQ(run.status, 2);
            continue;
        }
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        const QJsonObject answer = QJsonDocument::fromJson(run.out.toUtf8()).object();
        EXPECT_EQ(answer.value(QStringLiteral("result")).toString(), QStringLiteral("Programming complete!"));
        EXPECT_EQ(serials(gridOf(run)).mid(0, 4), c.firstFour);
    }
    // "remove 1, add, bottom 2": the placeholder filled position 1 and moved down to 20.
    const CliRun text =
        cli(connectors({QStringLiteral("program"), QStringLiteral("remove"), QStringLiteral("1"),
                        QStringLiteral("add"), QStringLiteral("bottom"), QStringLiteral("1")}));
    ASSERT_EQ(text.status, 0) << text.err.toStdString();
    EXPECT_TRUE(text.out.trimmed().endsWith(QStringLiteral("Programming complete!")))
        << text.out.toStdString();
    const QStringList lines = withoutChanges(text.out).trimmed().split(QLatin1Char('\n'));
    // The 22 lines are the header, 20 rows and the closing "Programming complete!" line, counted
    // after withoutChanges() has been applied.
    ASSERT_EQ(lines.size(), 22) << text.out.toStdString();
    // The placeholder from "add" has no serial or version, so its row jumps from the position
    // straight to the phase.
    EXPECT_EQ(lines[20].simplified(), QStringLiteral("20 L1 DIG 16A yes Not Connected Not Connected"));
}

// Status 2 together with no "Programming" on standard output shows that the edits were checked
// before the programming flow began. For the accepted "add add add" case the expected error is
// empty, and contains("") is always true, so only its status is really checked.
TEST(ConnectorCli, EditsThatCannotBeAppliedAreRefusedBeforeTheStationIsProgrammed) {
    const struct {
        QStringList edits;
        int status;
        QString error;
    } cases[] = {
        {{"top"}, 2, "top needs the position N (1 to 20)"},
        {{"top", "21"}, 2, "the position of top must be a number from 1 to 20, not \"21\""},
        {{"down", "0"}, 2, "the position of down must be a number from 1 to 20, not \"0\""},
        {{"top", "x"}, 2, "not \"x\""},
        {{"fly"}, 2, "unknown edit \"fly\""},
        {{"add", "add", "add"}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edits.join(QLatin1Char(' ')).toStdString());
        const CliRun run = cli(connectors(QStringList{QStringLiteral("program")} + c.edits));
        EXPECT_EQ(run.status, c.status) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.error)) << run.err.toStdString();
        if (c.status == 2) {
            // Only refused cases are checked here, since an accepted case does print its
            // programming output.
            EXPECT_FALSE(run.out.contains(QStringLiteral("Programming"))) << run.out.toStdString();
        }
    }
}

// Tracing "top 5, add": after "top 5" the box 20120301 is at 1 and position 5 holds the empty slot
// that was at 4. "add" then fills 5, where the station still reports 20120301, so the same box
// sits at two positions.
TEST(ConnectorCli, OneBoxAtTwoPositionsIsRefusedAndNothingIsProgrammed) {
    // The box at 5 moves to 1; the connector added at 5 keeps the serial the station has there.
    const CliRun run = cli(connectors(
        {QStringLiteral("program"), QStringLiteral("top"), QStringLiteral("5"), QStringLiteral("add")}));
    // Status 1 rather than 2 because the programming flow had already started, as the "Programming
    // failed!" ending shows.
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("ChargeBox 20120301 is at connector positions 1 and 5")))
        << run.err.toStdString();
    EXPECT_TRUE(run.out.trimmed().endsWith(QStringLiteral("Programming failed!"))) << run.out.toStdString();
}

// Writes a scenario JSON into a temporary folder and runs "connectors program" against it in
// virtual time.
class ConnectorCliScenario : public ::testing::Test {
  protected:
    // Always writes the same file name and truncates it, so each call replaces the scenario from
    // the one before. A failed open is recorded as a test failure, but the path is still returned.
    QString scenarioFile(const QByteArray& json) {
        const QString path = dir.filePath(QStringLiteral("station.json"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(json);
        return path;
    }
    CliRun program(const QString& scenario, const QStringList& edits) {
        return cli(QStringList{QStringLiteral("--simulate=") + scenario, QStringLiteral("--virtual-time"),
                               QStringLiteral("connectors"), QStringLiteral("program")} +
                   edits);
    }
    QTemporaryDir dir;
};

// The fault keeps the station from storing what was sent, so the check after programming finds a
// difference. The run still ends with "Programming failed!" and status 1.
TEST_F(ConnectorCliScenario, AFailedVerifyEndsWithStatus1AfterTheRestart) {
    const QString scenario = scenarioFile(
        R"({"swVersion": 1061, "faults": [{"kind": "ackNotStored", "unit": 128, "count": -1}]})");
    const CliRun run = program(scenario, {});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(
        run.err.contains(QStringLiteral("The connector configurations are different from the station.")))
        << run.err.toStdString();
    EXPECT_TRUE(run.out.trimmed().endsWith(QStringLiteral("Programming failed!"))) << run.out.toStdString();
}

TEST_F(ConnectorCliScenario, AddOnAFullListFailsAndProgramsNothing) {
    QByteArray boxes;
    // Builds 20 boxes at addresses 1 to 20, with serials "2023" followed by n padded to four
    // digits; n = 7 gives "20230007". The comma before every entry but the first keeps the array
    // valid JSON.
    for (int n = 1; n <= 20; ++n) {
        boxes += QStringLiteral(R"(%1{"address": %2, "serial": "2023%3", "version": 282})")
                     .arg(n == 1 ? QString() : QStringLiteral(","))
                     .arg(n)
                     .arg(n, 4, 10, QLatin1Char('0'))
                     .toUtf8();
    }
    // "Connector List: Yes" (block 1 offset 30), so that the list may be edited at all.
    const CliRun run = program(scenarioFile("{\"swVersion\": 1061, \"eeprom\": [{\"address\": 9758, \"hex\": "
                                            "\"01\"}], \"boxes\": [" +
                                            boxes + "]}"),
                               {QStringLiteral("add")});
    // The station was read before the edit was refused, hence status 1. No "Programming" is
    // printed because the flow never started.
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("No position is free"))) << run.err.toStdString();
    EXPECT_FALSE(run.out.contains(QStringLiteral("Programming"))) << run.out.toStdString();
}

TEST_F(ConnectorCliScenario, WithConnectorListNoTheListIsNotEdited) {
    // The default station with "Connector List: No" (block 1 offset 30).
    QJsonObject o;
    // Takes the JSON of the built-in scenario named "default". If no scenario has that name, o
    // stays empty.
    for (const sd::sim::BuiltInScenario& b : sd::sim::kBuiltInScenarios) {
        if (QLatin1String(b.name) == QLatin1String("default"))
            o = QJsonDocument::fromJson(QByteArray(b.json)).object();
    }
    QJsonArray eeprom = o.value(QStringLiteral("eeprom")).toArray();
    // The new EEPROM entry is added after the scenario's own entries.
    eeprom.append(
        QJsonObject{{QStringLiteral("address"), 9758}, {QStringLiteral("hex"), QStringLiteral("00")}});
    o[QStringLiteral("eeprom")] = eeprom;
    const QString scenario = scenarioFile(QJsonDocument(o).toJson());
    for (const QStringList& edits :
         {QStringList{QStringLiteral("remove"), QStringLiteral("4")}, QStringList{QStringLiteral("add")}}) {
        SCOPED_TRACE(edits.join(' ').toStdString());
        const CliRun run = program(scenario, edits);
        EXPECT_EQ(run.status, 1);
        // Both the edit that removes and the edit that adds are refused for the same reason.
        EXPECT_TRUE(run.err.contains(QStringLiteral("ConnectorList is 0"))) << run.err.toStdString();
        EXPECT_FALSE(run.out.contains(QStringLiteral("Programming"))) << run.out.toStdString();
    }
    // Programming the list as it is asks for no edit.
    EXPECT_EQ(program(scenario, {}).status, 0);
}

// Reading alone fails here, with status 1 and an error that names the firmware version.
TEST_F(ConnectorCliScenario, AStationBelowFirmware256CannotBeRead) {
    const CliRun run = cli({QStringLiteral("--simulate=fw-below-256"), QStringLiteral("--virtual-time"),
                            QStringLiteral("connectors"), QStringLiteral("show")});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("firmware (version 200) keeps no connector list")))
        << run.err.toStdString();
}

}  // namespace
