// The network commands as a user runs them: the built executable, several at once against one network file,
// and what it refuses before the file or the station is touched.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "cli/CliRun.h"

#include <gtest/gtest.h>

namespace {

using sd::test::cli;
using sd::test::CliRun;
using sd::test::finish;

// A file that cannot be opened reads as empty bytes. Comparisons before and after a refusal
// therefore also cover a missing file.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test gets its own temporary directory and network file. file is declared after dir, so dir
// already exists when file is initialised from it.
class NetworkCli : public ::testing::Test {
  protected:
    // `network add NAME --apn APN --url URL` and further options, against the test's file.
    // The required --apn and --url get a value unless `more` gives them one: an option given twice is
    // refused.
    QStringList add(const QString& name, const QStringList& more = {}) const {
        // Every command runs on the simulated station in virtual time, against the test's network
        // file.
        QStringList args{QStringLiteral("--simulate"),
                         QStringLiteral("--virtual-time"),
                         QStringLiteral("--network-file"),
                         file,
                         QStringLiteral("network"),
                         QStringLiteral("add"),
                         name};
        if (!more.contains(QStringLiteral("--apn")))
            args << QStringLiteral("--apn") << QStringLiteral("apn.") + QString::number(name.size());
        if (!more.contains(QStringLiteral("--url")))
            args << QStringLiteral("--url") << QStringLiteral("ws://h/ocpp/");
        // The extra options go last, after the defaults they did not replace.
        return args + more;
    }
    QStringList command(const QStringList& args) const {
        return QStringList{QStringLiteral("--simulate"), QStringLiteral("--virtual-time"),
                           QStringLiteral("--network-file"), file} +
               args;
    }
    // Lists the networks through the executable itself and returns stdout. A failing list is
    // recorded as a test failure.
    QString names() const {
        const CliRun list = cli(command({QStringLiteral("network"), QStringLiteral("list")}));
        EXPECT_EQ(list.status, 0) << list.err.toStdString();
        return list.out;
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("nets.dat"));
};

// Three rounds of four processes each add a network to the same file at once. After each round,
// every name added so far, including earlier rounds, must still be listed.
TEST_F(NetworkCli, WritersAtTheSameTimeKeepEveryNetwork) {
    constexpr int kRounds = 3;
    constexpr int kWriters = 4;
    QStringList expected;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::unique_ptr<QProcess>> writers;
        for (int w = 0; w < kWriters; ++w) {
            const QString name = QStringLiteral("net-%1-%2").arg(round).arg(w);
            expected << name;
            writers.push_back(std::make_unique<QProcess>());
            // Each writer gets a distinct port, 1000 + 10 × round + w; for example, round 2,
            // writer 3 uses 1023. All of a round's processes are started before any is waited for,
            // so they overlap.
            writers.back()->start(
                QStringLiteral(SD_CLI_PATH),
                add(name, {QStringLiteral("--port"), QString::number(1000 + 10 * round + w)}));
        }
        for (auto& writer : writers) {
            const CliRun r = finish(*writer);
            EXPECT_EQ(r.status, 0) << r.err.toStdString();
        }
        const QString listed = names();
        for (const QString& name : expected)
            EXPECT_TRUE(listed.contains(name + QLatin1Char('\n')))
                << "round " << round << ": " << name.toStdString() << " lost";
    }
    // After all the writers have ended, no lock file may be left beside the network file.
    EXPECT_FALSE(QFile::exists(file + QStringLiteral(".lock")));
}

// Each invalid add ends with status 2, names the option and its field, and leaves the file byte
// for byte as it was.
TEST_F(NetworkCli, AddRefusesWhatProgramWouldRefuseNamingTheOption) {
    // One network is added first, so the file exists and the comparison has real content.
    ASSERT_EQ(cli(add(QStringLiteral("Kept"))).status, 0);
    const QByteArray before = fileBytes(file);
    struct Case {
        const char* name;
        QStringList args;
        QString err;
    } cases[] = {
        {"line break in the APN",
         add(QStringLiteral("X"), {QStringLiteral("--apn"), QStringLiteral("apn\r\nsecond")}),
         QStringLiteral("--apn (APN Name) holds a line break or another control character")},
        {"line feed in the name", add(QStringLiteral("X\ny")),
         QStringLiteral("NAME (Name) holds a line break or another control character")},
        {"tab in the password", add(QStringLiteral("X"), {QStringLiteral("--pass"), QStringLiteral("p\tw")}),
         QStringLiteral("--pass (APN Password) holds a line break")},
        {"name beyond the file's code page", add(QStringLiteral("\u03A9mega")),
         QStringLiteral("NAME (Name) holds a character the network file cannot store")},
        {"APN of 200 characters",
         add(QStringLiteral("X"), {QStringLiteral("--apn"), QString(200, QLatin1Char('a'))}),
         QStringLiteral("--apn (APN Name) is longer than 62 characters")},
        {"URL of 300 characters",
         add(QStringLiteral("X"),
             {QStringLiteral("--url"), QStringLiteral("ws://h/") + QString(293, QLatin1Char('p'))}),
         QStringLiteral("--url (Server URL) is longer than 126 characters")},
        {"user of 31 characters",
         add(QStringLiteral("X"), {QStringLiteral("--user"), QString(31, QLatin1Char('u'))}),
         QStringLiteral("--user (APN User) is longer than 30 characters")},
        {"port not a number", add(QStringLiteral("X"), {QStringLiteral("--port"), QStringLiteral("8o")}),
         QStringLiteral("--port (Port On Modem) must be a number of 1 to 5 digits")},
        {"other scheme", add(QStringLiteral("X"), {QStringLiteral("--url"), QStringLiteral("ftp://h/")}),
         QStringLiteral("--url (Server URL) must start with http://, https://, ws:// or wss://")},
        {"server port not a number",
         add(QStringLiteral("X"), {QStringLiteral("--url"), QStringLiteral("wss://h:9o/")}),
         QStringLiteral("--url (Server URL) has a port that is not a number")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun r = cli(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.err.contains(QStringLiteral("the network was not added: ") + c.err))
            << r.err.toStdString();
        EXPECT_EQ(fileBytes(file), before);
    }
}

// Adding under a name already stored is refused with status 1 and leaves the file unchanged. With
// --yes, the stored network is replaced.
TEST_F(NetworkCli, AnExistingNameIsOverwrittenOnlyWithYes) {
    ASSERT_EQ(cli(add(QStringLiteral("Depot"))).status, 0);
    const QByteArray before = fileBytes(file);
    const CliRun refused =
        cli(add(QStringLiteral("Depot"), {QStringLiteral("--apn"), QStringLiteral("other.apn")}));
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("The network \"Depot\" was not added: %1 already holds a "
                                                    "network of that name (--yes overwrites it).")
                                         .arg(file)))
        << refused.err.toStdString();
    EXPECT_EQ(fileBytes(file), before);

    const CliRun overwritten =
        cli(QStringList{QStringLiteral("--yes")} +
            add(QStringLiteral("Depot"), {QStringLiteral("--apn"), QStringLiteral("other.apn")}));
    EXPECT_EQ(overwritten.status, 0) << overwritten.err.toStdString();
    const QString listed = names();
    EXPECT_TRUE(listed.contains(QStringLiteral("APN:      other.apn"))) << listed.toStdString();
    // Exactly one Depot line, so the network was replaced rather than stored twice.
    EXPECT_EQ(listed.count(QStringLiteral("Depot\n")), 1);
}

// Changing one character makes the file fail its integrity check. List refuses it with status 1
// and leaves it untouched. The next add keeps the old content as a nets.dat.rejected-* file,
// warns, and starts a new file.
TEST_F(NetworkCli, AFileThatFailedItsCheckIsReportedAndKeptBeforeItIsReplaced) {
    ASSERT_EQ(cli(add(QStringLiteral("Depot"))).status, 0);
    QByteArray tampered = fileBytes(file);
    tampered.replace("Depot", "Dep0t");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(tampered);
    }
    const CliRun list = cli(command({QStringLiteral("network"), QStringLiteral("list")}));
    EXPECT_EQ(list.status, 1);
    EXPECT_TRUE(
        list.err.contains(QStringLiteral("error: The network file %1 failed its integrity check").arg(file)))
        << list.err.toStdString();
    EXPECT_EQ(fileBytes(file), tampered);

    const CliRun added = cli(add(QStringLiteral("Fresh")));
    EXPECT_EQ(added.status, 0) << added.err.toStdString();
    const QStringList kept = QDir(dir.path()).entryList({QStringLiteral("nets.dat.rejected-*")});
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(fileBytes(dir.filePath(kept[0])), tampered);
    EXPECT_TRUE(
        added.err.contains(QStringLiteral("warning: The network file %1 had failed its integrity check. "
                                          "Its former content has been kept as %2.")
                               .arg(file, dir.filePath(kept[0]))))
        << added.err.toStdString();
    const QString listed = names();
    EXPECT_TRUE(listed.contains(QStringLiteral("Fresh\n")));
    // Neither Depot nor the tampered Dep0t is listed: the new file holds only Fresh.
    EXPECT_FALSE(listed.contains(QStringLiteral("Dep")));
}

TEST_F(NetworkCli, ProgramRefusesAStoredNetworkThatDoesNotFitAndSendsNothing) {
    // Made by hand: the re-seal marker lets the file in whatever its values.
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One stored row whose APN has 200 characters and whose URL has 300. Both are beyond what
        // program accepts, yet the marker lets the file load.
        f.write("RESEAL-STATIONDESK!\r\nLong," + QByteArray(200, 'a') + ",,0,,0,80,1.6 JSON,ws://h/" +
                QByteArray(293, 'p') + "\r\n");
    }
    const QString log = dir.filePath(QStringLiteral("comm.txt"));
    const CliRun r =
        cli(QStringList{QStringLiteral("--log"), log} +
            command({QStringLiteral("network"), QStringLiteral("program"), QStringLiteral("Long")}));
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(
        r.err.contains(QStringLiteral("The network \"Long\" cannot be used as the network file holds it.\n\n"
                                      "APN Name: is longer than 62 characters\n"
                                      "Server URL: is longer than 126 characters")))
        << r.err.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("Programming")));
    // A text log with no "  WR " line shows that no request was written to the adaptor.
    EXPECT_FALSE(fileBytes(log).contains("  WR "));  // not even the version query went out
}

// Two files that are not Windows-1252 text. Program, list and add must all refuse them with status
// 2 and leave them as they are.
TEST_F(NetworkCli, AFileThatIsNotWindows1252TextIsRefusedAsSuchAndKept) {
    const CliRun added = cli(add(QStringLiteral("Lab")));
    ASSERT_EQ(added.status, 0) << added.err.toStdString();
    const QByteArray legal = fileBytes(file);
    QByteArray utf16("\xFF\xFE");
    // A byte-order mark of FF FE, then each byte followed by a zero byte: UTF-16 little-endian for
    // these characters.
    for (const char ch : legal)
        utf16 += QByteArray(1, ch) + QByteArray(1, '\0');
    QByteArray nul = legal;
    // Puts a NUL byte between the "L" and the "a" of Lab.
    nul.insert(nul.indexOf("Lab") + 1, '\0');
    for (const QByteArray& bytes : {utf16, nul}) {
        QFile f(file);
        // Truncate, so the second pass does not leave bytes of the longer UTF-16 version behind.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        for (const QStringList& args :
             {QStringList{QStringLiteral("network"), QStringLiteral("program"), QStringLiteral("Lab")},
              QStringList{QStringLiteral("network"), QStringLiteral("list")},
              add(QStringLiteral("Depot")).mid(4)}) {
            SCOPED_TRACE(args.join(' ').toStdString());
            const CliRun r = cli(command(args));
            EXPECT_EQ(r.status, 2) << r.err.toStdString();
            EXPECT_TRUE(
                r.err.contains(QDir::toNativeSeparators(file) + QStringLiteral(" is not a network file: ")))
                << r.err.toStdString();
            // The file must not be read as one that merely lacks the network.
            EXPECT_FALSE(r.err.contains(QStringLiteral("There is no network"))) << r.err.toStdString();
            EXPECT_EQ(fileBytes(file), bytes);
        }
    }
}

TEST_F(NetworkCli, TheChangesShownBeforeAWriteHoldNoPassword) {
    // The virtual station's password is "station"; the stored network brings another.
    const CliRun added =
        cli(add(QStringLiteral("Lab"), {QStringLiteral("--pass"), QStringLiteral("N3wSecret")}));
    ASSERT_EQ(added.status, 0) << added.err.toStdString();
    // Once as a dry run and once as a real write. Both show the changes before writing.
    for (const QStringList& how : {QStringList{QStringLiteral("--dry-run")},
                                   QStringList{QStringLiteral("--yes"), QStringLiteral("--snapshots"),
                                               dir.filePath(QStringLiteral("snapshots"))}}) {
        const CliRun r =
            cli(how + command({QStringLiteral("network"), QStringLiteral("program"), QStringLiteral("Lab")}));
        SCOPED_TRACE(how.join(' ').toStdString());
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        const QString said = r.out + r.err;
        // The password field is still shown as a change, but neither the new value nor the
        // station's current one appears in it.
        EXPECT_TRUE(said.contains(QStringLiteral("  Pass: "))) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("N3wSecret"))) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("Pass: station"))) << said.toStdString();
    }
}

}  // namespace
