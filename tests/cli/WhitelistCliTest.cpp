// The whitelist commands as a user runs them: the built executable against the virtual station in virtual
// time, the list printed, saved as CSV, edited and programmed back, cleared, and what is refused first.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cli/CliRun.h"

#include <gtest/gtest.h>

namespace {

using sd::test::cli;
using sd::test::CliRun;
using sd::test::CliTestBase;
using sd::test::simulated;
using sd::test::withoutChanges;

class WhitelistCli : public CliTestBase {
  protected:
    QString write(const char* name, const QByteArray& bytes) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Each run starts from the built-in station's whitelist.
    static QStringList whitelist(const QStringList& args) {
        return simulated(QStringList{QStringLiteral("whitelist")} + args);
    }
};

TEST_F(WhitelistCli, ReadPrintsTheGridAndSavesTheCsv) {
    const CliRun text = cli(whitelist({QStringLiteral("read")}));
    ASSERT_EQ(text.status, 0) << text.err.toStdString();
    const QStringList lines = text.out.trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 35) << text.out.toStdString();
    EXPECT_EQ(lines[0].simplified(),
              QStringLiteral("# Card Id Expire Date Group Id Pause Time (s) Max Current (A)"));
    EXPECT_EQ(lines[1].simplified(),
              QStringLiteral("1 045A3C10802B80 2026-01-01 23:59:59 FLEET-NORTH 300 6.0"));
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral("no limitation")));

    const QString csv = dir.filePath(QStringLiteral("cards.csv"));
    const CliRun saved = cli(whitelist({QStringLiteral("read"), QStringLiteral("-o"), csv}));
    ASSERT_EQ(saved.status, 0) << saved.err.toStdString();
    EXPECT_EQ(saved.out.trimmed(), QStringLiteral("34 cards saved as %1").arg(csv));
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = f.readAll().split('\n');
    ASSERT_GE(rows.size(), 4);
    EXPECT_EQ(rows[0], QByteArray("card_id,expiry,group_id,pause_s,max_current_a\r"));
    EXPECT_EQ(rows[3], QByteArray("045A3FF6862B80,2028-03-03 23:59:59,STAFF,900,\r"));

    const CliRun json =
        cli(simulated({QStringLiteral("--json"), QStringLiteral("whitelist"), QStringLiteral("read")}));
    ASSERT_EQ(json.status, 0) << json.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(json.out.toUtf8()).object();
    EXPECT_EQ(o.value(QStringLiteral("position")).toInt(), 12);
    const QJsonArray cards = o.value(QStringLiteral("whitelist")).toArray();
    ASSERT_EQ(cards.size(), 34);
    EXPECT_EQ(cards[0].toObject().value(QStringLiteral("max_current_a")).toDouble(), 6.0);
    EXPECT_TRUE(cards[2].toObject().value(QStringLiteral("max_current_a")).isNull());
}

TEST_F(WhitelistCli, ProgramWritesTheCsvsCardsAndAsksUnlessYes) {
    const QString csv = write("cards.csv",
                              "card_id,expiry,group_id,pause_s,max_current_a\n"
                              "NEWCARD01,2031-05-01 08:00:00,VISITOR,120,11\n"
                              "NEWCARD02,2031-05-01 08:00:00,,0,\n");
    // A script without a terminal is not asked: nothing is written.
    const CliRun refused = cli(whitelist({QStringLiteral("program"), csv}));
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("give --yes"))) << refused.err.toStdString();

    // The station lives as long as its run: what was written is read from the run's log.
    const QString log = dir.filePath(QStringLiteral("log.txt"));
    const CliRun run = cli(simulated({QStringLiteral("--yes"), QStringLiteral("--log"), log,
                                      QStringLiteral("whitelist"), QStringLiteral("program"), csv}));
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(withoutChanges(run.out).trimmed(), QStringLiteral("Programming complete!"));
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray sent = f.readAll();
    // The station's list is read first, as on the page: its version (20240611) is written back, and its
    // position (12) starts the rows at row 1 of 2, so the header says position 1. Entries lie from the area
    // of firmware 1061 on (0x10000), 50 bytes a request, the card id first.
    EXPECT_TRUE(
        sent.contains("80FDF90001000032"
                      "094E4557434152443031"))
        << sent.left(2000).toStdString();
    EXPECT_TRUE(
        sent.contains("80FDF900013FF806"
                      "E3D834010100"));
}

TEST_F(WhitelistCli, ClearAsksUnlessYes) {
    const CliRun refused = cli(whitelist({QStringLiteral("clear")}));
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("not cleared"))) << refused.err.toStdString();
    const CliRun run =
        cli(simulated({QStringLiteral("--yes"), QStringLiteral("whitelist"), QStringLiteral("clear")}));
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(withoutChanges(run.out).trimmed(), QStringLiteral("Clearing complete."));
}

TEST_F(WhitelistCli, ABadCsvIsAUsageErrorNamingLineAndColumnBeforeTheStation) {
    const QString csv = write("bad.csv",
                              "card_id,expiry,group_id,pause_s,max_current_a\n"
                              "A1,2031-05-01 08:00:00,G,0,\n"
                              "A2,2031-05-01 08:00:00,G,70000,\n");
    const QString log = dir.filePath(QStringLiteral("log.txt"));
    const CliRun run = cli(simulated(
        {QStringLiteral("--log"), log, QStringLiteral("whitelist"), QStringLiteral("program"), csv}));
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.contains(QStringLiteral("line 3: column 4 (pause_s)"))) << run.err.toStdString();
    QFile f(log);
    EXPECT_TRUE(!f.exists() || (f.open(QIODevice::ReadOnly) && !f.readAll().contains("80FD")));

    const CliRun missing =
        cli(whitelist({QStringLiteral("program"), dir.filePath(QStringLiteral("none.csv"))}));
    EXPECT_EQ(missing.status, 2);
}

}  // namespace
