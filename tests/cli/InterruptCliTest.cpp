// Ctrl+C, SIGTERM or SIGHUP in the middle of a writing command: the virtual station raises the signal as the
// k-th request arrives. Before the first write nothing is written; during the writes the write under way
// finishes (verify and restart included) and no other begins. Exit 130, the log written, the message saying
// what the station holds and how to get back.
#include "cli/CliRun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace sd::test {

namespace {

// The requests of a jsonl log, in order: their command codes.
QStringList sentCodes(const QString& logPath) {
    QFile f(logPath);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << logPath.toStdString();
    QStringList codes;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError error{};
        const QJsonObject o = QJsonDocument::fromJson(line, &error).object();
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        if (o.value(QStringLiteral("dir")).toString() == QLatin1String("sent"))
            codes << o.value(QStringLiteral("code")).toString();
    }
    return codes;
}

// The codes that change a station: memory writes, address changes, box configuration, restart.
bool writes(const QString& code) {
    static const QStringList kWrites{QStringLiteral("F9"), QStringLiteral("F1"), QStringLiteral("11"),
                                     QStringLiteral("35"), QStringLiteral("FB")};
    return kWrites.contains(code);
}

qsizetype firstWrite(const QStringList& codes) {
    for (qsizetype i = 0; i < codes.size(); ++i) {
        if (writes(codes[i]))
            return i + 1;  // requests are counted from 1
    }
    return 0;
}

class InterruptCli : public CliTestBase {
  protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    // The command on the default station, interrupted at request k (0: not at all), logged as JSON Lines.
    CliRun run(const QStringList& args, int k, const QString& log, const char* signal = "SIGINT") {
        const QString scenario =
            builtInWith(QStringLiteral("at-%1").arg(k), "default",
                        QJsonObject{{QStringLiteral("interruptAtExchange"), k},
                                    {QStringLiteral("interruptSignal"), QLatin1String(signal)}});
        return cli(QStringList{QStringLiteral("--simulate=") + scenario, QStringLiteral("--virtual-time"),
                               QStringLiteral("--snapshots"), path(QStringLiteral("snapshots")),
                               QStringLiteral("--yes"), QStringLiteral("--json"), QStringLiteral("--log"),
                               log, QStringLiteral("--log-format"), QStringLiteral("jsonl")} +
                   args);
    }
};

TEST_F(InterruptCli, BeforeTheFirstWriteNothingIsWrittenAndDuringTheWritesTheWriteUnderWayFinishes) {
    const QString cards = path(QStringLiteral("cards.csv"));
    ASSERT_EQ(cli(simulated({"whitelist", "read", "-o", cards})).status, 0);
    const QString file = path(QStringLiteral("station.kvr"));
    ASSERT_EQ(cli(simulated({"read", "-o", file})).status, 0);
    const struct Case {
        QStringList args;
        const char* signal;
        const char* holds;  // what the message says the station holds after the write under way
    } cases[] = {
        {{"keys", "program", "LightIntensity=60"}, "SIGINT", "Programming complete!"},
        {{"connectors", "program", "top", "3"}, "SIGTERM", "Programming complete!"},
        // Before its entries, the whitelist's write under way is its erase, which finishes: no card is left.
        {{"whitelist", "program", cards}, "SIGHUP", "The whitelist holds 0 of 34 cards"},
        // A configuration file's later pages are not begun.
        {{"program", file, "--pages", "keys,network"}, "SIGINT", "Configuration Keys: Programming complete!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const QString whole = path(QStringLiteral("whole.jsonl"));
        const CliRun full = run(c.args, 0, whole);
        ASSERT_EQ(full.status, 0) << full.err.toStdString();
        const QStringList allSent = sentCodes(whole);
        const qsizetype first = firstWrite(allSent);
        ASSERT_GT(first, 2);  // request 2 comes before any write

        const QString before = path(QStringLiteral("before.jsonl"));
        // During the read that precedes every write.
        const CliRun stopped = run(c.args, 2, before, c.signal);
        EXPECT_EQ(stopped.status, 130) << stopped.err.toStdString();
        EXPECT_TRUE(
            stopped.err.contains(QStringLiteral("Interrupted by %1. No write to the station had begun")
                                     .arg(QLatin1String(c.signal))))
            << stopped.err.toStdString();
        const QStringList sentBefore = sentCodes(before);
        EXPECT_EQ(firstWrite(sentBefore), 0) << sentBefore.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(
            QJsonDocument::fromJson(stopped.out.toUtf8()).object().value(QStringLiteral("status")).toInt(),
            130);

        const QString during = path(QStringLiteral("during.jsonl"));
        const CliRun finished = run(c.args, int(first + 1), during, c.signal);
        EXPECT_EQ(finished.status, 130) << finished.err.toStdString();
        EXPECT_TRUE(finished.err.contains(QStringLiteral("The write under way was finished: ") +
                                          QLatin1String(c.holds)))
            << finished.err.toStdString();
        const QJsonObject json = QJsonDocument::fromJson(finished.out.toUtf8()).object();
        const QString id = json.value(QStringLiteral("snapshot")).toString();
        ASSERT_FALSE(id.isEmpty()) << finished.out.toStdString();
        EXPECT_TRUE(finished.err.contains(QStringLiteral("\"stationdesk-cli revert %1\"").arg(id)))
            << finished.err.toStdString();
        const QStringList sentDuring = sentCodes(during);
        if (c.args.constFirst() != QLatin1String("keys") &&
            c.args.constFirst() != QLatin1String("connectors")) {
            // The keys page or the erase, the restart, then nothing: fewer writes than the whole run's.
            EXPECT_EQ(sentDuring.count(QStringLiteral("FB")), 1);
            EXPECT_LT(sentDuring.size(), allSent.size());
        } else {
            EXPECT_EQ(sentDuring, allSent) << "the write under way finishes as it would have";
        }
    }
}

TEST_F(InterruptCli, WhitelistProgramStopsAfterTheEntryUnderWayWithItsHeaderAndRestart) {
    const QString cards = path(QStringLiteral("cards.csv"));
    ASSERT_EQ(cli(simulated({"whitelist", "read", "-o", cards})).status, 0);
    const QStringList args{QStringLiteral("whitelist"), QStringLiteral("program"), cards};
    const QString whole = path(QStringLiteral("whole.jsonl"));
    ASSERT_EQ(run(args, 0, whole).status, 0);
    const QStringList allSent = sentCodes(whole);
    // The entries follow the erase; the signal comes with the tenth of their 50-byte chunks, inside the
    // eighth 64-byte entry.
    const qsizetype erase = allSent.indexOf(QStringLiteral("FA"));
    ASSERT_GE(erase, 0);
    const int k = int(erase + 1) + 10;
    ASSERT_EQ(allSent.mid(erase + 1, 10), QStringList(10, QStringLiteral("F9")));

    const QString log = path(QStringLiteral("stopped.jsonl"));
    const CliRun r = run(args, k, log);
    EXPECT_EQ(r.status, 130) << r.err.toStdString();
    EXPECT_TRUE(
        r.err.contains(QStringLiteral("The whitelist holds 8 of 34 cards; the station was restarted.")))
        << r.err.toStdString();
    const QStringList sent = sentCodes(log);
    // The rest of the eighth entry, the header, then the restart; nothing of the cards after it.
    const QStringList after = sent.mid(k);
    ASSERT_GE(after.size(), 3) << sent.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(after.mid(0, 2), QStringList(2, QStringLiteral("F9")));
    EXPECT_EQ(after.count(QStringLiteral("F9")), 2);
    EXPECT_EQ(after.constLast(), QStringLiteral("FB"));
    EXPECT_LT(sent.count(QStringLiteral("F9")), allSent.count(QStringLiteral("F9")));
}

}  // namespace

}  // namespace sd::test
