// The command table as a user meets it: what is refused before anything reaches the station, help from the
// table, every part of an answer or a failure with its reason, and the bounds of a memory read.
#include "cli/CliRun.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using sd::test::cli;
using sd::test::CliRun;
using sd::test::simulated;

// This fixture adds a reader for the --log file to the common CLI test base.
class CommandLine : public sd::test::CliTestBase {
  protected:
    // The requests the tool wrote to the adaptor, from its --log file (none when there is no log).
    QByteArrayList writes(const QString& log) {
        // Only lines holding "  WR " are kept, which are the requests sent. A log that cannot be
        // opened gives an empty list, which is how the tests tell that no session was opened.
        QFile f(log);
        QByteArrayList out;
        if (!f.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.contains("  WR "))
                out << line;
        }
        return out;
    }
};

// Every case must end with status 2, an empty stdout and no request in the log. This proves the
// check happens before a session exists.
TEST_F(CommandLine, RefusesWhatDoesNotFitACommandAndSendsNothing) {
    const QString log = dir.filePath(QStringLiteral("comm.txt"));
    // The network file for the refused add case; it must still be missing at the end.
    const QString net = dir.filePath(QStringLiteral("n.dat"));
    struct Case {
        QStringList args;
        QString err;
    } cases[] = {
        {{QStringLiteral("restart"), QStringLiteral("--dry-run")},
         QStringLiteral("Unknown option 'dry-run'")},
        {{QStringLiteral("restart"), QStringLiteral("now")}, QStringLiteral("unexpected argument \"now\"")},
        {{QStringLiteral("version"), QStringLiteral("--json")}, QStringLiteral("Global options go before")},
        {{QStringLiteral("eeprom"), QStringLiteral("read"), QStringLiteral("0x80"), QStringLiteral("0"),
          QStringLiteral("4"), QStringLiteral("5")},
         QStringLiteral("unexpected argument \"5\"")},
        {{QStringLiteral("eeprom"), QStringLiteral("read"), QStringLiteral("0x80"), QStringLiteral("0")},
         QStringLiteral("eeprom read needs LEN")},
        {{QStringLiteral("eeprom"), QStringLiteral("read"), QStringLiteral("0"), QStringLiteral("0"),
          QStringLiteral("4")},
         QStringLiteral("UNIT must be 0x80 (the ChargePoint) or 1 to 20 (a charge box), not \"0\"")},
        {{QStringLiteral("eeprom"), QStringLiteral("read"), QStringLiteral("21"), QStringLiteral("0"),
          QStringLiteral("4")},
         QStringLiteral("not \"21\"")},
        {{QStringLiteral("eeprom")}, QStringLiteral("eeprom needs a command")},
        {{QStringLiteral("network"), QStringLiteral("show"), QStringLiteral("--apn"), QStringLiteral("a")},
         QStringLiteral("Unknown option 'apn'")},
        {{QStringLiteral("--network-file"), net, QStringLiteral("network"), QStringLiteral("add"),
          QStringLiteral("X"), QStringLiteral("--apn"), QStringLiteral("a")},
         QStringLiteral("network add needs --url URL")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        // The log is removed before each case, so writes from an earlier case cannot be counted
        // against this one.
        QFile::remove(log);
        // --log goes first among the global options, so the refusal can only come from c.args.
        const CliRun r = cli(simulated(QStringList{QStringLiteral("--log"), log} + c.args));
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.err.contains(c.err)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        // Comparing with an empty list also covers a log that was never created.
        EXPECT_EQ(writes(log), QByteArrayList());
    }
    EXPECT_FALSE(QFile::exists(net));  // the refused add did not create the network file either
}

// Help for a single command, for a group and for the whole table all come from the command table.
// None of these runs needs a station.
TEST_F(CommandLine, HelpComesFromTheTable) {
    const CliRun help = cli({QStringLiteral("help"), QStringLiteral("eeprom"), QStringLiteral("read")});
    ASSERT_EQ(help.status, 0) << help.err.toStdString();
    EXPECT_TRUE(help.out.startsWith(
        QStringLiteral("usage: stationdesk-cli [GLOBAL OPTIONS] eeprom read UNIT ADDR LEN\n"
                       "hex dump of a controller's EEPROM\n")))
        << help.out.toStdString();
    // The option column is padded to a fixed width, so changing that width breaks these exact
    // substrings.
    EXPECT_TRUE(
        help.out.contains(QStringLiteral("UNIT                          0x80 the ChargePoint, 1 to 20")));
    // The same text whichever way it is asked for.
    EXPECT_EQ(cli({QStringLiteral("eeprom"), QStringLiteral("read"), QStringLiteral("--help")}).out,
              help.out);

    const CliRun add = cli({QStringLiteral("help"), QStringLiteral("network"), QStringLiteral("add")});
    EXPECT_TRUE(add.out.contains(QStringLiteral("network add NAME --apn APN --url URL [--user USER]")))
        << add.out.toStdString();
    EXPECT_TRUE(add.out.contains(
        QStringLiteral("--port PORT                   the modem's server port (default: 80)")));

    // Each row must appear with two spaces on each side. This pins the layout of the full table.
    const CliRun all = cli({QStringLiteral("--help")});
    EXPECT_EQ(all.status, 0);
    // help without a topic prints exactly what --help prints.
    EXPECT_EQ(cli({QStringLiteral("help")}).out, all.out);
    for (const char* row : {"  devices  ", "  version  ", "  restart  ", "  eeprom read UNIT ADDR LEN  ",
                            "  flash read ADDR LEN  ", "  network list  ", "  network add NAME [options]  ",
                            "  network remove NAME  ", "  network program NAME  ", "  network show  "})
        EXPECT_TRUE(all.out.contains(QLatin1String(row))) << row;

    const CliRun group = cli({QStringLiteral("help"), QStringLiteral("network")});
    EXPECT_EQ(group.status, 0);
    // help network lists five commands, list, add, remove, program and show, so "\n  network "
    // occurs five times.
    EXPECT_EQ(group.out.count(QStringLiteral("\n  network ")), 5) << group.out.toStdString();

    // An unknown help topic is a usage error, status 2, not an empty help text.
    const CliRun none = cli({QStringLiteral("help"), QStringLiteral("fly")});
    EXPECT_EQ(none.status, 2);
    EXPECT_TRUE(none.err.contains(QStringLiteral("there is no command \"fly\"")));

    const CliRun version = cli({QStringLiteral("--version")});
    EXPECT_EQ(version.status, 0);
    // --version prints the SD_VERSION the build was made with, followed by a newline, and asks the
    // station nothing.
    EXPECT_EQ(version.out, QStringLiteral("stationdesk-cli " SD_VERSION "\n"));
}

TEST_F(CommandLine, VersionNeedsEveryPartOfTheAnswer) {
    // The station answers the version query three times at firmware 1061: version, connector version, build
    // number. Dropping every reply from the k-th on leaves exactly that part without an answer.
    const QString link =
        QStringLiteral("Communication with the charge station failed.\n\nCheck the connection");
    // answered is how many version replies get through; status and err are what the run must then
    // report.
    struct Case {
        int answered;
        int status;
        QString err;
    } cases[] = {
        {0, 3, link},
        {1, 1, QStringLiteral("did not answer the connector-version query")},
        {2, 1, QStringLiteral("did not answer the build-number query")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answered);
        // The fault lets the first `answered` replies to command 0xEB through and drops every
        // later one, with count -1 as the cases use it. So answered = 1 loses the
        // connector-version and build-number replies.
        const QString scenario = scenarioFile(
            QStringLiteral("drop%1").arg(c.answered),
            QStringLiteral(R"({"faults": [{"kind": "drop", "command": "0xEB", "skip": %1, "count": -1}]})")
                .arg(c.answered)
                .toUtf8());
        const CliRun r = cli({QStringLiteral("--simulate=") + scenario, QStringLiteral("--virtual-time"),
                              QStringLiteral("version")});
        // With no answer at all the status is 3. With a partial answer it is 1, but stderr still
        // carries the link message and also names the part that is missing.
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(r.err.contains(link)) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.err)) << r.err.toStdString();
        // A partial answer is never printed half-done: the build number line is missing from
        // stdout in every case.
        EXPECT_FALSE(r.out.contains(QStringLiteral("Build number"))) << r.out.toStdString();
    }
}

TEST_F(CommandLine, EepromReadUpToTheAddressingLimit) {
    const QString log = dir.filePath(QStringLiteral("comm.txt"));
    // Firmware below 256 addresses its EEPROM with 16 bits.
    const QStringList below256{QStringLiteral("--simulate=fw-below-256"), QStringLiteral("--virtual-time"),
                               QStringLiteral("--log"), log};
    // Builds an EEPROM read of the ChargePoint, unit 0x80, at the given address and length.
    const auto read = [](const char* addr, const char* len) {
        return QStringList{QStringLiteral("eeprom"), QStringLiteral("read"), QStringLiteral("0x80"),
                           QLatin1String(addr), QLatin1String(len)};
    };

    // 0xFFFC + 4 = 0x10000, which reaches the 16-bit limit exactly, so the read is allowed. It
    // shows four 0xFF bytes from the virtual station.
    const CliRun atLimit = cli(below256 + read("0xFFFC", "4"));
    EXPECT_EQ(atLimit.status, 0) << atLimit.err.toStdString();
    EXPECT_TRUE(atLimit.out.startsWith(QStringLiteral("0000FFFC  FF FF FF FF ")))
        << atLimit.out.toStdString();

    // Refused once the version query told the range: something was sent, so not status 2.
    const CliRun past = cli(below256 + read("0xFFFC", "5"));
    // 0xFFFC + 5 = 0x10001 goes one byte past the limit. That range is only known after the
    // version query, so the status is 1.
    EXPECT_EQ(past.status, 1);
    EXPECT_TRUE(past.err.contains(QStringLiteral("beyond the address range (0x10000)")))
        << past.err.toStdString();
    ASSERT_EQ(writes(log).size(), 1);  // the version query only: the read itself was refused
    // The single logged write carries the same version-query marker that the log test counts.
    EXPECT_TRUE(writes(log).constFirst().contains("80FDEB"));

    // 32-bit addressing: one byte past 0xFFFFFFFF is refused before the station is asked anything.
    QFile::remove(log);
    // 0xFFFFFFFC + 5 = 0x100000001 goes past the 32-bit range whatever the firmware says. So the
    // refusal comes with status 2 and leaves no write in the log.
    const CliRun past32 = cli(simulated({QStringLiteral("--log"), log}) + read("0xFFFFFFFC", "5"));
    EXPECT_EQ(past32.status, 2);
    EXPECT_TRUE(past32.err.contains(QStringLiteral("beyond the address range (0x100000000)")))
        << past32.err.toStdString();
    EXPECT_EQ(writes(log), QByteArrayList());
    // Reaching the limit exactly is asked for (this station's memory is smaller and stays silent).
    const CliRun at32 = cli(simulated({QStringLiteral("--log"), log}) + read("0xFFFFFFFC", "4"));
    // Only "not a usage error" is required, because the station has no memory at that address. The
    // point is that the request is sent at all.
    EXPECT_NE(at32.status, 2) << at32.err.toStdString();
    EXPECT_FALSE(at32.err.contains(QStringLiteral("beyond the address range")));
    bool asked = false;
    // The loop scans every logged write for the read request that carries address 0xFFFFFFFC.
    for (const QByteArray& w : writes(log))
        asked = asked || w.contains("80FDF8FFFFFFFC04");
    EXPECT_TRUE(asked);
}

TEST_F(CommandLine, NetworkShowSaysWhatIsNotProgrammed) {
    // No network in the scenario: the station's network blocks are erased memory.
    const QString erased = scenarioFile(QStringLiteral("erased"), R"({"swVersion": 1061})");
    const CliRun r = cli({QStringLiteral("--simulate=") + erased, QStringLiteral("--virtual-time"),
                          QStringLiteral("network"), QStringLiteral("show")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // For each field, the rest of its line from the label on must end in "(not programmed)".
    for (const char* field : {"APN:", "User:", "Password:", "Port:", "OCPP:", "URL:"}) {
        SCOPED_TRACE(field);
        const qsizetype at = r.out.indexOf(QLatin1String(field));
        ASSERT_GE(at, 0) << r.out.toStdString();
        EXPECT_TRUE(
            r.out.mid(at).section(QLatin1Char('\n'), 0, 0).endsWith(QStringLiteral("(not programmed)")));
    }
    // Erased bytes never leak into the output as 0xFF characters.
    EXPECT_FALSE(r.out.contains(QChar(0xFF)));

    // A programmed station shows its values.
    const CliRun programmed = cli(simulated({QStringLiteral("network"), QStringLiteral("show")}));
    EXPECT_TRUE(programmed.out.contains(QStringLiteral("APN:      internet.m2m")))
        << programmed.out.toStdString();
    // On a programmed station no field is marked as not programmed.
    EXPECT_FALSE(programmed.out.contains(QStringLiteral("(not programmed)")));
}

}  // namespace

namespace {

// A firmware version that is lost, or reported as 0, ends the command with status 3, including in
// the Program flow and in restart with --json.
TEST_F(CommandLine, NoVersionFromTheStationEndsWithStatus3AndItsReason) {
    const QString net = dir.filePath(QStringLiteral("n.dat"));
    // This setup step runs without a station; it only writes the network file.
    ASSERT_EQ(cli({QStringLiteral("--network-file"), net, QStringLiteral("network"), QStringLiteral("add"),
                   QStringLiteral("Lab"), QStringLiteral("--apn"), QStringLiteral("lab.apn"),
                   QStringLiteral("--url"), QStringLiteral("ws://cs.example/ocpp")})
                  .status,
              0);
    // The command's own version query is answered, the one of the Program flow is not.
    const QString secondLost =
        scenarioFile(QStringLiteral("second-lost"),
                     R"({"faults": [{"kind": "drop", "command": "0xEB", "skip": 1, "count": -1}]})");
    // A station that reports firmware version 0.
    const QString versionZero = scenarioFile(QStringLiteral("zero"), R"({"swVersion": 0})");
    struct Case {
        QString scenario;
        QStringList command;
        QString err;
    } cases[] = {
        {secondLost,
         {QStringLiteral("--network-file"), net, QStringLiteral("network"), QStringLiteral("program"),
          QStringLiteral("Lab")},
         QStringLiteral("Communication with the charge station failed.")},
        {versionZero, {QStringLiteral("version")}, QStringLiteral("did not report its firmware version")},
        {versionZero,
         {QStringLiteral("--json"), QStringLiteral("restart")},
         QStringLiteral("did not report its firmware version")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command.join(QLatin1Char(' ')).toStdString());
        const CliRun r =
            cli(QStringList{QStringLiteral("--simulate=") + c.scenario, QStringLiteral("--virtual-time")} +
                c.command);
        // The status is 3 for every case, whatever the command or output format.
        EXPECT_EQ(r.status, 3);
        EXPECT_TRUE(r.err.contains(c.err)) << r.err.toStdString();
    }
}

}  // namespace

namespace {

// The desktop application answers --help and --version on a machine without a display, as a command does.
TEST(DesktopApplication, HelpAndVersionNeedNoDisplay) {
    // The display variables are removed from a copy of the environment, QT_QPA_PLATFORM included,
    // so the desktop application must answer without any platform display.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    const auto run = [&env](const QString& option) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(SD_GUI_PATH), {option});
        // A hang fails the test after 60 seconds instead of blocking the suite.
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        // stdout is decoded with the local 8-bit encoding, as a terminal would show it.
        return QString::fromLocal8Bit(p.readAllStandardOutput());
    };
    EXPECT_EQ(run(QStringLiteral("--version")), QStringLiteral("stationdesk " SD_VERSION "\n"));
    const QString help = run(QStringLiteral("--help"));
    // --help must mention the --simulate option with its argument.
    EXPECT_TRUE(help.contains(QStringLiteral("--simulate <scenario>"))) << help.toStdString();
}

}  // namespace
