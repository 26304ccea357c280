// What the command line does with files that are not what they should be: inputs that are not regular files
// or are larger than their limit, outputs that are not regular files, saves that meet a full disk, and
// standard output that cannot be written. Status 2 only while nothing was sent; 1 once something was.
#include "cli/CliRun.h"

#include "support/FileBytes.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace sd::test {

namespace {

// One MiB is 1048576 bytes. The configuration file limit is 1 MiB, so its oversized input below is
// 1048577 bytes.
constexpr qint64 kMiB = 1024 * 1024;

// A file that cannot be opened gives an empty array, so a missing file compares equal to an empty
// one.
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// For empty output the split gives one empty string, so constLast() always has an element.
QString lastLine(const QString& out) {
    return out.trimmed().split(QLatin1Char('\n')).constLast();
}

class FilesCli : public CliTestBase {
  protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    // A configuration file saved from the virtual station, for the commands that program or batch one.
    QString savedConfiguration() {
        const QString file = path(QStringLiteral("station.kvr"));
        const CliRun r = cli(simulated({QStringLiteral("read"), QStringLiteral("-o"), file}));
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        return file;
    }
#ifdef SD_FULLDISK_PRELOAD
    // The environment for a stationdesk-cli whose files in the folder "full" meet a full disk.
    QProcessEnvironment fullDisk() {
        // The "full" folder is created here, under the fixture's folder.
        QDir(dir.path()).mkpath(QStringLiteral("full"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(SD_FULLDISK_PRELOAD));
        // The ASan option is appended to any options already set. ASan otherwise refuses to start
        // when a preloaded library comes before its runtime.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
        // The trailing slash makes the value name the folder's contents.
        env.insert(QStringLiteral("SD_FULL_DISK"), path(QStringLiteral("full/")));
        return env;
    }
#endif
};

// Every input is tried three ways: a character device, a file one byte over its limit, and a file
// exactly at its limit. The first two must give status 2, with an error that names the file and
// the limit.
TEST_F(FilesCli, EveryInputIsRefusedWhenItIsNoRegularFileOrLargerThanItsLimitBeforeTheStationIsReached) {
    const QString templ = savedConfiguration();
    const struct Case {
        const char* input;
        qint64 limit;
        const char* limitText;
        // The command line with the input's path for FILE.
        QStringList args;
    } cases[] = {
        {"configuration file", kMiB, "1 MiB", simulated({"--yes", "program", "FILE"})},
        {"network file", kMiB, "1 MiB", {"--network-file", "FILE", "network", "list"}},
        {"whitelist CSV", kMiB, "1 MiB", simulated({"--yes", "whitelist", "program", "FILE"})},
        {"scenario", kMiB, "1 MiB", {"--simulate=FILE", "--virtual-time", "version"}},
        {"tool settings", kMiB, "1 MiB", simulated({"--settings", "FILE", "version"})},
        {"values file", 16 * kMiB, "16 MiB", simulated({"batch", templ, "--values", "FILE", "--count", "1"})},
        {"results file", 64 * kMiB, "64 MiB",
         simulated({"batch", templ, "--results", "FILE", "--count", "1"})},
        {"firmware image", 4 * kMiB, "4 MiB", simulated({"--yes", "firmware", "FILE"})},
    };
    const QString oversized = path(QStringLiteral("oversized"));
    const QString atLimit = path(QStringLiteral("at-limit"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // The same two paths are rewritten to this case's sizes before each case.
        sizedFile(oversized, c.limit + 1);
        sizedFile(atLimit, c.limit);
        // Replaces "FILE" inside every argument, so "--simulate=FILE" becomes
        // "--simulate=/dev/zero".
        const auto with = [&c](const QString& file) {
            QStringList args = c.args;
            for (QString& a : args)
                a.replace(QStringLiteral("FILE"), file);
            return args;
        };
        // /dev/zero is never a regular file, and it has no end, so it would fail a size check that
        // works by reading.
        const CliRun zero = cli(with(QStringLiteral("/dev/zero")));
        EXPECT_EQ(zero.status, 2) << zero.err.toStdString();
        EXPECT_TRUE(zero.err.contains(QStringLiteral("/dev/zero is a character device")) &&
                    zero.err.contains(QLatin1String(c.limitText)))
            << zero.err.toStdString();

        const CliRun large = cli(with(oversized));
        EXPECT_EQ(large.status, 2) << large.err.toStdString();
        EXPECT_TRUE(
            large.err.contains(oversized + QStringLiteral(" is too large: %1 bytes").arg(c.limit + 1)) &&
            large.err.contains(QLatin1String(c.limitText)))
            << large.err.toStdString();

        // Exactly the limit passes the size rule, whatever the format then says of its zeros.
        const CliRun exact = cli(with(atLimit));
        // Other errors are allowed here. Only the size refusal is ruled out.
        EXPECT_FALSE(exact.err.contains(QStringLiteral("too large"))) << exact.err.toStdString();
    }
}

// Each output command is run with a FIFO and then a UNIX socket as its output.
TEST_F(FilesCli, AnOutputThatIsNoRegularFileIsRefusedBeforeTheStationIsReached) {
    const QString fifo = path(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString socket = path(QStringLiteral("socket"));
    const int fd = socketAt(socket);
    ASSERT_GE(fd, 0);
    const QStringList commands[] = {
        simulated({"--log", "OUT", "version"}),        simulated({"read", "-o", "OUT"}),
        simulated({"whitelist", "read", "-o", "OUT"}), simulated({"diagnostics", "-o", "OUT"}),
        simulated({"support-bundle", "-o", "OUT"}),
    };
    for (const QString& out : {fifo, socket}) {
        // args is a copy, so replacing "OUT" leaves commands unchanged for the next output.
        for (QStringList args : commands) {
            args.replaceInStrings(QStringLiteral("OUT"), out);
            SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
            const CliRun r = cli(args);
            // Status 2 is given only while no report went to the station.
            EXPECT_EQ(r.status, 2) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(out + QStringLiteral(" is a"))) << r.err.toStdString();
            // The FIFO or socket is still there and has not been replaced by a regular file.
            EXPECT_FALSE(QFileInfo(out).isFile());
        }
    }
    ::close(fd);
}

// "-" as the output sends cards to standard output, and no file named "-" is created.
TEST_F(FilesCli, DashSavesToStandardOutput) {
    const CliRun csv = cli(simulated({"whitelist", "read", "-o", "-"}));
    ASSERT_EQ(csv.status, 0) << csv.err.toStdString();
    EXPECT_TRUE(csv.out.startsWith(QStringLiteral("card_id,expiry,group_id,pause_s,max_current_a")))
        << csv.out.toStdString();
    EXPECT_TRUE(csv.err.contains(QStringLiteral("cards saved as -"))) << csv.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("-"))));
    // Beside --json, standard output is taken.
    EXPECT_EQ(cli(simulated({"--json", "whitelist", "read", "-o", "-"})).status, 2);
    EXPECT_EQ(cli(simulated({"--json", "--log", "-", "version"})).status, 2);
    // A configuration's integrity code covers its file's name: it needs one.
    const CliRun kvr = cli(simulated({"read", "-o", "-"}), dir.path());
    EXPECT_EQ(kvr.status, 2) << kvr.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("-.kvr"))));
}

#ifdef SD_FULLDISK_PRELOAD
// Each save goes to full/<suffix>/<name>, for example full/kvr/station.kvr, which already holds
// "as it was\r\n". The save must fail with status 1, name the file and give the ENOSPC text. It
// must also leave the old bytes unchanged.
TEST_F(FilesCli, ASaveThatMeetsAFullDiskFailsNamingTheFileAndKeepsTheOldOne) {
    const struct Case {
        QStringList args;
        const char* name;
    } cases[] = {
        {simulated({"read", "-o", "OUT"}), "station.kvr"},
        {simulated({"whitelist", "read", "-o", "OUT"}), "cards.csv"},
        {simulated({"diagnostics", "-o", "OUT"}), "log.xls"},
    };
    const QProcessEnvironment env = fullDisk();
    for (const Case& c : cases) {
        const QString folder = path(QStringLiteral("full/")) + QFileInfo(QLatin1String(c.name)).suffix();
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString out = folder + QLatin1Char('/') + QLatin1String(c.name);
        writeBytes(out, "as it was\r\n");
        QStringList args = c.args;
        args.replaceInStrings(QStringLiteral("OUT"), out);
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        const CliRun r = cli(args, {}, env);
        // The station was read first: that is no longer "nothing was sent".
        EXPECT_EQ(r.status, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(out + QStringLiteral(" could not be written"))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << r.err.toStdString();
        EXPECT_FALSE(r.out.contains(QStringLiteral("saved"), Qt::CaseInsensitive)) << r.out.toStdString();
        EXPECT_EQ(contents(out), QByteArray("as it was\r\n"));
        // Hidden files are listed too, so a temporary file left behind would make this check fail.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QLatin1String(c.name)});
    }
}

// The log lives in the full folder. The status depends on whether anything reached a station
// before the log failed. "devices" sends nothing, so it is a file error with status 2.
TEST_F(FilesCli, ALogThatCannotBeWrittenAfterTheStationWasWrittenIsStatusOneSayingWhatWasDone) {
    const QString log = path(QStringLiteral("full/run.log"));
    const struct Case {
        QStringList args;
        int status;
        const char* said;
    } cases[] = {
        {simulated({"--snapshots", path(QStringLiteral("snapshots")), "--yes", "--json", "--log", log, "keys",
                    "program", "LightIntensity=60"}),
         1, "The station was programmed; the log could not be written: "},
        {simulated({"--json", "--log", log, "version"}), 1,
         "The station was read; the log could not be written: "},
        // The adaptor's arrival is logged, but nothing went to a station: a file error.
        {simulated({"--json", "--log", log, "devices"}), 2, "The log could not be written: "},
    };
    const QProcessEnvironment env = fullDisk();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const CliRun r = cli(c.args, {}, env);
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.said) + log)) << r.err.toStdString();
        // The JSON comes last and carries the status the process ends with.
        const QJsonObject json = QJsonDocument::fromJson(lastLine(r.out).toUtf8()).object();
        // -1 as the default keeps a missing "status" from passing as 0.
        EXPECT_EQ(json.value(QStringLiteral("status")).toInt(-1), c.status) << r.out.toStdString();
        EXPECT_TRUE(json.value(QStringLiteral("error")).toString().contains(QLatin1String(c.said)))
            << r.out.toStdString();
        // A log that fails to write leaves no file behind.
        EXPECT_FALSE(QFileInfo::exists(log));
    }
}
#endif

// Writes to /dev/full always fail with no space left. "version" has read the station by then, so
// it gives status 1. The network file edit runs without simulated() and reaches no station, so it
// gives status 2.
TEST_F(FilesCli, StandardOutputThatCannotBeWrittenIsAFailureByTheSameRule) {
    const QString network = path(QStringLiteral("lab.dat"));
    const struct Case {
        QStringList args;
        int status;
    } cases[] = {
        {simulated({"version"}), 1},
        {simulated({"--json", "version"}), 1},
        {{"--network-file", network, "network", "add", "Lab", "--apn", "lab.apn", "--url",
          "wss://cs.example/ocpp"},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        // QProcess is used directly because standard output has to be redirected to /dev/full.
        QProcess p;
        p.setStandardOutputFile(QStringLiteral("/dev/full"));
        p.start(QStringLiteral(SD_CLI_PATH), c.args);
        const CliRun r = finish(p);
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        EXPECT_TRUE(
            r.err.contains(QStringLiteral("standard output could not be written"), Qt::CaseInsensitive))
            << r.err.toStdString();
    }
}

}  // namespace

}  // namespace sd::test
