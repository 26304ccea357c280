// Production mode as a line runs it: the built executable against the virtual line of stations in virtual
// time (the cable moves on by itself), its results file and snapshots in the test's own folder.
#include "cli/CliRun.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <csignal>

namespace sd::test {
namespace {

// Serials of the built-in "line" scenario's stations, in the order the outcomes below expect them.
const QStringList kLine{QStringLiteral("20240001"), QStringLiteral("20240002"), QStringLiteral("20240003")};

class BatchCli : public CliTestBase {
  protected:
    // Every test starts from a template read from a simulated station through simulated(), with
    // the same snapshot folder the batch runs use.
    void SetUp() override {
        // The template: a configured station, saved.
        const CliRun read = cli(simulated({QStringLiteral("--snapshots"), snapshots(), QStringLiteral("read"),
                                           QStringLiteral("-o"), templ()}));
        ASSERT_EQ(read.status, 0) << read.err.toStdString();
    }
    QString templ() const { return dir.filePath(QStringLiteral("template.kvr")); }
    QString snapshots() const { return dir.filePath(QStringLiteral("snapshots")); }
    QString results() const { return dir.filePath(QStringLiteral("results.csv")); }
    // Writes the bytes unchanged, so a test chooses its own line ends: CR LF in one test, LF in
    // another.
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Puts the template path right after "batch". Example: {"--json","batch","--values",v} becomes
    // prefix + {"--json","batch",templ,"--values",v}. With no "batch" in the list, indexOf gives
    // -1, so mid(0,0) is empty and the template comes first, followed by all of extra.
    QStringList batchArgs(const QStringList& extra, const QString& scenario) const {
        return QStringList{QStringLiteral("--simulate=") + scenario, QStringLiteral("--virtual-time"),
                           QStringLiteral("--snapshots"), snapshots()} +
               extra.mid(0, extra.indexOf(QStringLiteral("batch")) + 1) + QStringList{templ()} +
               extra.mid(extra.indexOf(QStringLiteral("batch")) + 1);
    }
    // The built-in "line" scenario is used unless a test passes its own scenario file.
    CliRun batch(const QStringList& extra, const QString& scenario = QStringLiteral("line")) {
        return cli(batchArgs(extra, scenario));
    }
    // The file is split on CR LF; a file ending in CR LF leaves an empty last piece, which is
    // removed and checked. A missing file and a zero-byte file both give an empty list.
    QStringList resultLines() {
        QFile f(results());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
        EXPECT_EQ(lines.takeLast(), QString()) << "every line ends in CR LF";
        return lines;
    }
    // serial,outcome,message of each result line after the header.
    QStringList outcomes() {
        QStringList out;
        const QStringList lines = resultLines();
        for (const QString& line : lines.mid(1)) {
            const QStringList f = line.split(QLatin1Char(','));
            out << QStringList{f.value(1), f.value(2)}.join(QLatin1Char(','));
        }
        return out;
    }
    // Counts the *.kvr files in each serial's subfolder; when the snapshot folder is missing, the
    // count is 0.
    qsizetype snapshotsKept() const {
        qsizetype n = 0;
        for (const QString& serial : QDir(snapshots()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            n += QDir(snapshots() + QLatin1Char('/') + serial).entryList({QStringLiteral("*.kvr")}).size();
        return n;
    }
};

TEST_F(BatchCli, EachStationGetsItsOwnValuesOnceAndAStationWithoutARowIsSkipped) {
    // The rows for 20240001 and 20240003 are given in CR LF form, and 20240002 has no row. The
    // empty TagIdAutoStart for 20240003 leaves the template's value in force, which is checked
    // below as 04A1B2C3.
    const QString values = file(QStringLiteral("stations.csv"),
                                "serial,Network/URL,Settings/TagIdAutoStart\r\n"
                                "20240001,ws://cs.example/ocpp/L1,0A0B0C01\r\n"
                                "20240003,ws://cs.example/ocpp/L3,\r\n");
    // Counted before the run, since SetUp's read may already have kept a snapshot.
    const qsizetype before = snapshotsKept();
    const CliRun run =
        batch({QStringLiteral("batch"), QStringLiteral("--values"), values, QStringLiteral("--results"),
               results(), QStringLiteral("--count"), QStringLiteral("3")});
    // Status 0 even though one station was skipped.
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(outcomes(), (QStringList{QStringLiteral("20240001,ok"), QStringLiteral("20240002,skipped"),
                                       QStringLiteral("20240003,ok")}));
    // Index 2 is the second data row (the header is index 0): 20240002's row.
    EXPECT_TRUE(resultLines().value(2).contains(QStringLiteral(",skipped,no values,")));
    // stdout holds the results file's lines, and nothing else.
    EXPECT_EQ(run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts), resultLines().mid(1));
    // Each station was shown its own values before they were written, the template's where it has none.
    const qsizetype second = run.err.indexOf(QStringLiteral("Station 20240003:"));
    ASSERT_GT(second, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.left(second).contains(QStringLiteral("URL:  → ws://cs.example/ocpp/L1")));
    EXPECT_TRUE(run.err.left(second).contains(QStringLiteral("TagIdAutoStart: (not programmed) → 0A0B0C01")));
    EXPECT_TRUE(run.err.mid(second).contains(QStringLiteral("URL:  → ws://cs.example/ocpp/L3")));
    EXPECT_TRUE(run.err.mid(second).contains(QStringLiteral("TagIdAutoStart: (not programmed) → 04A1B2C3")));
    EXPECT_TRUE(run.err.contains(QStringLiteral("Done: 20240001 ok. Connect the next station.")));
    // One wait message for each of the three stations that --count asks for.
    EXPECT_EQ(run.err.count(QStringLiteral("Waiting for a station …")), 3);
    // Two new snapshots: one for each programmed station, none for the skipped one.
    EXPECT_EQ(snapshotsKept(), before + 2);

    // The same line again: what is done is not done twice.
    const CliRun again =
        batch({QStringLiteral("--json"), QStringLiteral("batch"), QStringLiteral("--values"), values,
               QStringLiteral("--results"), results(), QStringLiteral("--count"), QStringLiteral("3")});
    ASSERT_EQ(again.status, 0) << again.err.toStdString();
    QStringList seen;
    for (const QString& line : again.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
        if (o.contains(QStringLiteral("serial")))
            seen << o.value(QStringLiteral("serial")).toString() + QLatin1Char(',') +
                        o.value(QStringLiteral("message")).toString();
    }
    // The rerun reads the existing results file, which holds 20240001 and 20240003 as done.
    EXPECT_EQ(seen,
              (QStringList{QStringLiteral("20240001,already done"), QStringLiteral("20240002,no values"),
                           QStringLiteral("20240003,already done")}));
    // Nothing was programmed, so no snapshot was added.
    EXPECT_EQ(snapshotsKept(), before + 2);
}

TEST_F(BatchCli, AStationThatFailsItsVerifyIsLoggedAndTheLineGoesOn) {
    // Only the middle station carries the ackNotStored fault on unit 0x80, with count -1 so it
    // never wears off; its neighbours are clean.
    const QString scenario = builtInWith(
        QStringLiteral("line-fault"), "line",
        {{QStringLiteral("line"),
          QJsonObject{{QStringLiteral("stations"),
                       QJsonArray{QJsonObject{{QStringLiteral("serial"), kLine[0]}},
                                  QJsonObject{{QStringLiteral("serial"), kLine[1]},
                                              {QStringLiteral("faults"),
                                               QJsonArray{QJsonObject{
                                                   {QStringLiteral("kind"), QStringLiteral("ackNotStored")},
                                                   {QStringLiteral("unit"), QStringLiteral("0x80")},
                                                   {QStringLiteral("count"), -1}}}}},
                                  QJsonObject{{QStringLiteral("serial"), kLine[2]}}}}}}});
    const CliRun run = batch({QStringLiteral("batch"), QStringLiteral("--results"), results(),
                              QStringLiteral("--count"), QStringLiteral("3")},
                             scenario);
    // Status 1 because one station failed, even though the line went on to the third.
    EXPECT_EQ(run.status, 1) << run.err.toStdString();
    EXPECT_EQ(outcomes(), (QStringList{QStringLiteral("20240001,ok"), QStringLiteral("20240002,failed"),
                                       QStringLiteral("20240003,ok")}));
    EXPECT_TRUE(run.err.contains(QStringLiteral("3 stations: 2 programmed, 1 failed, 0 skipped.")));
}

// The cable visits these stations in turn: each entry's serial, a silent ChargePoint where `silent`.
QJsonObject lineOf(const std::vector<std::pair<QString, bool>>& stations, int moveAfterMs) {
    // Builds the object that builtInWith puts in place of the built-in's "line" key. moveAfterMs
    // is set once for the whole line.
    QJsonArray entries;
    for (const auto& [serial, silent] : stations) {
        QJsonObject o{{QStringLiteral("serial"), serial}};
        if (silent)
            o[QStringLiteral("silentUnits")] = QJsonArray{0x80};
        entries << o;
    }
    return {{QStringLiteral("line"), QJsonObject{{QStringLiteral("moveAfterMs"), moveAfterMs},
                                                 {QStringLiteral("stations"), entries}}}};
}

TEST_F(BatchCli, AStationIsProgrammedAgainOnlyWhenNoResultHoldsItAsDone) {
    // A is left, nothing answers for a few polls, then A answers again: it is a station connected anew. (Each
    // station stays long enough for the read a write begins with.)
    const QString back = builtInWith(QStringLiteral("line-back"), "line",
                                     lineOf({{kLine[0], false}, {kLine[1], true}, {kLine[0], false}}, 8000));
    // No --results and a count of 2. The middle station is silent, so nothing answers while it is
    // connected. With no file holding A as done, A's second visit is programmed again and makes
    // the second of the two stations.
    const CliRun again =
        batch({QStringLiteral("batch"), QStringLiteral("--count"), QStringLiteral("2")}, back);
    ASSERT_EQ(again.status, 0) << again.err.toStdString();
    EXPECT_EQ(again.err.count(QStringLiteral("Done: 20240001 ok.")), 2) << again.err.toStdString();

    // A, B, then A again: the results file of this very run holds A as done.
    const QString aba = builtInWith(QStringLiteral("line-aba"), "line",
                                    lineOf({{kLine[0], false}, {kLine[1], false}, {kLine[0], false}}, 10000));
    // With --results, the row written for A earlier in this very run makes its third visit a skip.
    const CliRun once = batch({QStringLiteral("batch"), QStringLiteral("--results"), results(),
                               QStringLiteral("--count"), QStringLiteral("3")},
                              aba);
    ASSERT_EQ(once.status, 0) << once.err.toStdString();
    EXPECT_EQ(outcomes(), (QStringList{QStringLiteral("20240001,ok"), QStringLiteral("20240002,ok"),
                                       QStringLiteral("20240001,skipped")}));
    // Index 3 is the third data row: A's second visit.
    EXPECT_TRUE(resultLines().value(3).contains(QStringLiteral(",skipped,already done,")));
}

TEST_F(BatchCli, BadTemplateOrValuesExit2BeforeAnyStationIsTouched) {
    const struct {
        const char* what;
        QByteArray values;
        QString error;
    } cases[] = {
        {"an unknown key", "serial,Settings/TagIdAutoStrat\n20240001,0A\n",
         QStringLiteral("line 1 column 2: the template has no key Settings/TagIdAutoStrat.")},
        {"a page not programmed", "serial,Connector1/Relay32A\n20240001,16A\n",
         QStringLiteral("line 1 column 2: Connector1/Relay32A belongs to a page that is not programmed")},
        {"a value Program refuses",
         "serial,Network/URL,Settings/LightIntensity\n20240001,ws://a/b,80\n"
         "20240002,ws://a/c,250\n",
         QStringLiteral("line 3 column 3: Settings/LightIntensity \"250\" cannot be programmed")},
        {"a broken row", "serial,Network/URL\n20240001\n",
         QStringLiteral("line 2: 1 fields where the first line has 2.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString values = file(QStringLiteral("values.csv"), c.values);
        const CliRun run =
            batch({QStringLiteral("batch"), QStringLiteral("--values"), values, QStringLiteral("--results"),
                   results(), QStringLiteral("--count"), QStringLiteral("3")});
        // Status 2, the values file's path named, no station waited for, nothing on stdout, and no
        // result rows.
        EXPECT_EQ(run.status, 2) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(values)) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.error)) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(QStringLiteral("Waiting for a station")));
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_TRUE(resultLines().isEmpty());
    }
    // No snapshot folder exists for the first serial, since no station was read.
    EXPECT_FALSE(QDir(snapshots()).exists(kLine[0]));
}

// The line runs on with no station left; it is stopped (or killed) while it waits.
TEST_F(BatchCli, StoppedOrKilledBetweenStationsEveryFinishedLineIsWhole) {
    // SIGTERM ends the run at its wait with status 0. After SIGKILL, finish() reports -1, because
    // the exit is not a normal one.
    const struct {
        const char* what;
        int signal;
        int status;
    } cases[] = {{"SIGTERM: it stops at its wait", SIGTERM, 0}, {"SIGKILL", SIGKILL, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removed so each case starts without earlier rows. Without --count, the run keeps waiting
        // after the third station.
        QFile::remove(results());
        QProcess p;
        p.start(QStringLiteral(SD_CLI_PATH),
                batchArgs({QStringLiteral("batch"), QStringLiteral("--results"), results()},
                          QStringLiteral("line")));
        QByteArray out;
        // Reads stdout until three result lines have arrived, one per station, or a wait times
        // out.
        while (out.count('\n') < 3 && p.waitForReadyRead(60000))
            out += p.readAllStandardOutput();
        ASSERT_EQ(out.count('\n'), 3) << p.readAllStandardError().toStdString();
        ::kill(static_cast<pid_t>(p.processId()), c.signal);
        const CliRun stopped = finish(p);
        EXPECT_EQ(stopped.status, c.status) << stopped.err.toStdString();
        const QStringList lines = resultLines();
        // A header and three rows, each complete, even when the process was killed.
        ASSERT_EQ(lines.size(), 4);
        EXPECT_EQ(outcomes(), (QStringList{QStringLiteral("20240001,ok"), QStringLiteral("20240002,ok"),
                                           QStringLiteral("20240003,ok")}));
    }
}

#ifdef SD_FAKEHID_PRELOAD
// Two lines on one PC: one process per adaptor, each adaptor by its path, both at once.
TEST_F(BatchCli, TwoProcessesRunTwoAdaptorsOfOneSerialAtOnce) {
    // Two fake adaptors that share one serial, told apart only by their device paths.
    const QString a = QStringLiteral("/dev/hidraw-fake-a");
    const QString b = QStringLiteral("/dev/hidraw-fake-b");
    QProcessEnvironment env = fakeHidEnvironment();
    env.insert(QStringLiteral("FAKEHID_PATH"), a);
    env.insert(QStringLiteral("FAKEHID_PATH2"), b);

    const CliRun devices = cli({QStringLiteral("devices")}, {}, env);
    ASSERT_EQ(devices.status, 0) << devices.err.toStdString();
    EXPECT_TRUE(devices.out.contains(QStringLiteral("Station adaptor at ") + a)) << devices.out.toStdString();
    EXPECT_TRUE(devices.out.contains(QStringLiteral("Station adaptor at ") + b)) << devices.out.toStdString();

    // Both processes are started before either is read. Setting the read channel to stderr makes
    // waitForReadyRead wait for stderr, where the wait message appears.
    QProcess lines[2];
    const QString paths[2] = {a, b};
    for (int i = 0; i < 2; ++i) {
        lines[i].setProcessEnvironment(env);
        lines[i].setReadChannel(QProcess::StandardError);
        lines[i].start(QStringLiteral(SD_CLI_PATH),
                       {QStringLiteral("--adaptor"), paths[i], QStringLiteral("--snapshots"), snapshots(),
                        QStringLiteral("batch"), templ(), QStringLiteral("--results"),
                        dir.filePath(QStringLiteral("line%1.csv").arg(i))});
    }
    for (QProcess& line : lines) {
        QByteArray err;
        // Each process reaches its wait without an "in use" message, so each holds its own adaptor
        // while the other runs.
        while (!err.contains("Waiting for a station") && line.waitForReadyRead(60000))
            err += line.readAllStandardError();
        EXPECT_TRUE(err.contains("Waiting for a station")) << err.toStdString();
        EXPECT_FALSE(err.contains("in use")) << err.toStdString();
    }
    // A third process for an adaptor a line holds is told so.
    const CliRun third = cli({QStringLiteral("--adaptor"), a, QStringLiteral("version")}, {}, env);
    EXPECT_EQ(third.status, 3);
    EXPECT_TRUE(third.err.contains(QStringLiteral("is in use by process %1").arg(lines[0].processId())))
        << third.err.toStdString();
    // A path with no adaptor exits 3 and names that path.
    const CliRun absent =
        cli({QStringLiteral("--adaptor"), QStringLiteral("/dev/hidraw-none"), QStringLiteral("version")}, {},
            env);
    EXPECT_EQ(absent.status, 3);
    EXPECT_TRUE(absent.err.contains(QStringLiteral("No station adaptor is connected at /dev/hidraw-none.")));
    for (QProcess& line : lines) {
        // On Unix, terminate() sends SIGTERM. Each line then stops at its wait with status 0 and
        // prints "Stopped."
        line.terminate();
        const CliRun stopped = finish(line);
        EXPECT_EQ(stopped.status, 0) << stopped.err.toStdString();
        EXPECT_TRUE(stopped.err.contains(QStringLiteral("Stopped."))) << stopped.err.toStdString();
    }
}
#endif

}  // namespace
}  // namespace sd::test
