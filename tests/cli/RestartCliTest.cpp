// The restart is part of every write: a ChargePoint that never confirms its reset leaves the values written
// but not in use. Each writing command says so with its own outcome (status 4, "unconfirmed"), not with
// "failed" and not with its plain "complete". On a virtual station in virtual time.
#include "cli/CliRun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using sd::test::cli;
using sd::test::CliRun;

// A scenario fault list with one entry of kind "drop" for command 0xFB and a count of -1; a
// station given it never confirms its restart, which is what every test below relies on.
const QJsonArray kNoResetReply{QJsonObject{{QStringLiteral("kind"), QStringLiteral("drop")},
                                           {QStringLiteral("command"), QStringLiteral("0xFB")},
                                           {QStringLiteral("count"), -1}}};

class RestartCli : public sd::test::CliTestBase {
  protected:
    // Every run shares the same settings file, snapshot folder and network file inside the test's
    // folder, so the network "Lab" added by one run is found by a later run; --yes lets the writes
    // proceed without a terminal prompt.
    CliRun on(const QString& scenario, const QStringList& args) {
        return cli(QStringList{QStringLiteral("--simulate=") + scenario, QStringLiteral("--virtual-time"),
                               QStringLiteral("--settings"), dir.filePath(QStringLiteral("settings.ini")),
                               QStringLiteral("--snapshots"), dir.filePath(QStringLiteral("snapshots")),
                               QStringLiteral("--network-file"), dir.filePath(QStringLiteral("nets.dat")),
                               QStringLiteral("--yes")} +
                   args);
    }
};

TEST_F(RestartCli, AWriteWhoseRestartIsNotConfirmedEndsUnconfirmedWithStatus4) {
    const QString cards = dir.filePath(QStringLiteral("cards.csv"));
    // The whitelist is saved first so that the "whitelist program" case below has a CSV of the
    // station's own cards to write back; without it that case would fail for a missing file, not
    // for the restart.
    ASSERT_EQ(on(QStringLiteral("default"),
                 {QStringLiteral("whitelist"), QStringLiteral("read"), QStringLiteral("-o"), cards})
                  .status,
              0);
    // Adds "Lab" to nets.dat so that "network program Lab" has a network to program.
    const CliRun added =
        on(QStringLiteral("default"),
           {QStringLiteral("network"), QStringLiteral("add"), QStringLiteral("Lab"), QStringLiteral("--apn"),
            QStringLiteral("lab.apn"), QStringLiteral("--url"), QStringLiteral("ws://lab.example/ocpp")});
    ASSERT_EQ(added.status, 0) << added.err.toStdString();
    // Derives the scenario "no-reset" from "default" with the fault list added; the returned name
    // is what on() passes to --simulate=.
    const QString noReset =
        builtInWith(QStringLiteral("no-reset"), "default", {{QStringLiteral("faults"), kNoResetReply}});
    const QString programmed = QStringLiteral(
        "Programming complete, but the ChargeStation did not confirm its restart. Restart it to apply the "
        "changes.");
    const QString cleared = QStringLiteral(
        "Clearing complete, but the ChargeStation did not confirm its restart. Restart it to apply the "
        "changes.");
    // Each writing command with the message it must print: the four programming commands share one
    // text and "whitelist clear" has its own.
    const struct {
        QStringList command;
        QString says;
    } cases[] = {
        {{QStringLiteral("keys"), QStringLiteral("program"), QStringLiteral("LightIntensity=77")},
         programmed},
        {{QStringLiteral("network"), QStringLiteral("program"), QStringLiteral("Lab")}, programmed},
        {{QStringLiteral("connectors"), QStringLiteral("program"), QStringLiteral("top"),
          QStringLiteral("3")},
         programmed},
        {{QStringLiteral("whitelist"), QStringLiteral("program"), cards}, programmed},
        {{QStringLiteral("whitelist"), QStringLiteral("clear")}, cleared},
    };
    for (const auto& c : cases) {
        // Labels any failure with the command, for example "whitelist clear".
        SCOPED_TRACE(c.command.join(QLatin1Char(' ')).toStdString());
        const CliRun r = on(noReset, c.command);
        // Status 4 stays apart from the 0 of a confirmed write and from the 1 and 2 that other
        // tests expect for refusals and usage errors.
        EXPECT_EQ(r.status, 4) << r.out.toStdString() << r.err.toStdString();
        // The count must be exactly 1, so the message is neither missing nor printed twice on
        // stderr.
        EXPECT_EQ(r.err.count(c.says), 1) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("failed"), Qt::CaseInsensitive)) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(c.says)) << r.out.toStdString();
        EXPECT_FALSE(r.out.contains(QStringLiteral("failed"), Qt::CaseInsensitive)) << r.out.toStdString();

        // The same command again with --json placed before it, as a global option.
        const CliRun json = on(noReset, QStringList{QStringLiteral("--json")} + c.command);
        EXPECT_EQ(json.status, 4) << json.err.toStdString();
        // The JSON outcome is the word "unconfirmed", not a status number.
        EXPECT_EQ(QJsonDocument::fromJson(json.out.toUtf8()).object().value(QStringLiteral("result")),
                  QJsonValue(QStringLiteral("unconfirmed")))
            << json.out.toStdString();
    }
    // The same commands where the station confirms: their plain "complete".
    const CliRun confirmed = on(QStringLiteral("default"), cases[0].command);
    // A control run against "default": the first case, "keys program LightIntensity=77", keeps its
    // plain status 0 and "Programming complete!".
    EXPECT_EQ(confirmed.status, 0) << confirmed.err.toStdString();
    EXPECT_TRUE(confirmed.out.contains(QStringLiteral("Programming complete!")))
        << confirmed.out.toStdString();
}

TEST_F(RestartCli, ALineCountsAnUnconfirmedStationAsDone) {
    const QString templ = dir.filePath(QStringLiteral("template.kvr"));
    // A template read from the default station gives the batch something to program.
    ASSERT_EQ(on(QStringLiteral("default"), {QStringLiteral("read"), QStringLiteral("-o"), templ}).status, 0);
    // Three stations with one serial: the first drops its restart confirmation, the second has
    // silentUnits set, and the third answers normally.
    const QJsonObject line{
        {QStringLiteral("line"),
         QJsonObject{{QStringLiteral("stations"),
                      QJsonArray{QJsonObject{{QStringLiteral("serial"), QStringLiteral("20240001")},
                                             {QStringLiteral("faults"), kNoResetReply}},
                                 // the cable off for a while: then the same station again
                                 QJsonObject{{QStringLiteral("serial"), QStringLiteral("20240001")},
                                             {QStringLiteral("silentUnits"), QJsonArray{0x80}}},
                                 QJsonObject{{QStringLiteral("serial"), QStringLiteral("20240001")}}}}}}};
    const QString scenario = builtInWith(QStringLiteral("line-no-reset"), "line", line);
    const QString results = dir.filePath(QStringLiteral("results.csv"));
    // With --count 2 the batch ends after two results, so the third station entry is not reached
    // as a new station.
    const CliRun r = on(scenario, {QStringLiteral("batch"), templ, QStringLiteral("--results"), results,
                                   QStringLiteral("--count"), QStringLiteral("2")});
    // One unconfirmed station is enough to make the whole batch end with status 4.
    EXPECT_EQ(r.status, 4) << r.err.toStdString();
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << r.out.toStdString();
    // section(',', 1, 2) keeps the second and third comma fields: a line
    // "x,20240001,unconfirmed,…" gives "20240001,unconfirmed".
    EXPECT_EQ(lines[0].section(QLatin1Char(','), 1, 2), QStringLiteral("20240001,unconfirmed"));
    // Done: when the cable brings the same serial again, it is not programmed twice.
    EXPECT_EQ(lines[1].section(QLatin1Char(','), 1, 3), QStringLiteral("20240001,skipped,already done"));
}

}  // namespace
