// The command line as a user runs it: the built executable against the virtual station in virtual time.
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "cli/CliRun.h"

#include <gtest/gtest.h>

namespace {

using sd::test::cli;
using sd::test::CliRun;
using sd::test::simulated;

using Cli = sd::test::CliTestBase;

// The text form shows the firmware version in hex and decimal: 0x0425 is 4 × 256 + 2 × 16 + 5 =
// 1061. The JSON form carries the same 1061 as an integer, and a "status" field of 0 next to the
// data.
TEST_F(Cli, VersionAsTextAndAsJson) {
    const CliRun text = cli(simulated({QStringLiteral("version")}));
    EXPECT_EQ(text.status, 0) << text.err.toStdString();
    EXPECT_TRUE(text.out.contains(QStringLiteral("ChargePoint version: 0x0425 (1061)")))
        << text.out.toStdString();
    EXPECT_TRUE(text.out.contains(QStringLiteral("(KELVRA USB-to-ChargeStation-LM)")));

    // --json comes before the command, where global options must go. The command-line tests show
    // the same flag after the command is refused.
    const CliRun json = cli(simulated({QStringLiteral("--json"), QStringLiteral("version")}));
    ASSERT_EQ(json.status, 0);
    const QJsonObject o = QJsonDocument::fromJson(json.out.toUtf8()).object();
    EXPECT_EQ(o.value(QStringLiteral("chargePointVersion")).toInt(), 1061);
    EXPECT_EQ(o.value(QStringLiteral("adaptorKind")).toString(), QStringLiteral("LM"));
    EXPECT_EQ(o.value(QStringLiteral("status")).toInt(), 0);
}

// 64 bytes from address 0 print one dump line per 16 bytes, so 64 / 16 = 4 lines. The second line
// starts at offset 0x10, written as eight hex digits and two spaces.
TEST_F(Cli, EepromAndFlashDumps) {
    const CliRun eeprom = cli(simulated({QStringLiteral("eeprom"), QStringLiteral("read"),
                                         QStringLiteral("0x80"), QStringLiteral("0"), QStringLiteral("64")}));
    ASSERT_EQ(eeprom.status, 0) << eeprom.err.toStdString();
    // The output is trimmed before splitting, so a trailing newline does not add an empty fifth
    // entry.
    const QStringList lines = eeprom.out.trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("00000010  "))) << lines[1].toStdString();

    // In JSON the data field holds two hex digits per byte, so 300 bytes read from flash at 0x100
    // give a 600-character string.
    const CliRun flash =
        cli(simulated({QStringLiteral("--json"), QStringLiteral("flash"), QStringLiteral("read"),
                       QStringLiteral("0x100"), QStringLiteral("300")}));
    ASSERT_EQ(flash.status, 0);
    EXPECT_EQ(
        QJsonDocument::fromJson(flash.out.toUtf8()).object().value(QStringLiteral("data")).toString().size(),
        600);
}

// The cases tie each kind of outcome to an exit status. Status 2 means the command line is refused
// before the station is asked. Status 3 means the ChargePoint gives no answer. Status 1 means the
// link works but a charge box fails.
TEST_F(Cli, ExitStatusByOutcome) {
    // Unit 128 is 0x80, the UNIT number of the ChargePoint, so the whole station stays silent.
    // Unit 5 in the next scenario silences only charge box 5.
    const QString noStation = scenarioFile(QStringLiteral("no-station"), R"({"silentUnits": [128]})");
    const QString silentBox = scenarioFile(QStringLiteral("silent-box"), R"({"silentUnits": [5]})");
    // --virtual-time without --simulate is a usage error, and so is a scenario name that does not
    // exist. An ADDR that is not a number and a subcommand the table lacks are refused the same
    // way, each with status 2.
    struct Case {
        QStringList args;
        int status;
        QString err;
    } cases[] = {
        {{}, 2, QStringLiteral("usage:")},
        {{QStringLiteral("fly")}, 2, QStringLiteral("unknown command fly")},
        {{QStringLiteral("--virtual-time"), QStringLiteral("version")},
         2,
         QStringLiteral("--virtual-time needs --simulate")},
        {{QStringLiteral("--simulate=no-such-scenario"), QStringLiteral("version")},
         2,
         QStringLiteral("no-such-scenario")},
        {simulated({QStringLiteral("eeprom"), QStringLiteral("read"), QStringLiteral("0x80"),
                    QStringLiteral("zero"), QStringLiteral("4")}),
         2, QStringLiteral("ADDR must be a number")},
        {simulated({QStringLiteral("eeprom"), QStringLiteral("write")}), 2,
         QStringLiteral("unknown command eeprom write")},
        {{QStringLiteral("--simulate=") + noStation, QStringLiteral("--virtual-time"),
          QStringLiteral("version")},
         3,
         QStringLiteral("Communication with the charge station failed.\n\nCheck the connection and retry.")},
        {{QStringLiteral("--simulate=") + silentBox, QStringLiteral("--virtual-time"),
          QStringLiteral("eeprom"), QStringLiteral("read"), QStringLiteral("5"), QStringLiteral("0"),
          QStringLiteral("8")},
         1,
         QStringLiteral("Communication with charge box 5 failed.\n\nCheck the connection.")},
    };
    // Each case runs the built executable afresh. SCOPED_TRACE labels any failure with the joined
    // argument list, so the failing case can be told apart.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const CliRun r = cli(c.args);
        EXPECT_EQ(r.status, c.status);
        // Only a substring of stderr is required, so a prefix or extra lines around the message do
        // not break these cases.
        EXPECT_TRUE(r.err.contains(c.err)) << r.err.toStdString();
    }
}

// The --log file gets one line per transfer, and every line ends in CR LF.
TEST_F(Cli, LogFileHoldsEveryTransferAsWindowsText) {
    const QString log = dir.filePath(QStringLiteral("comm.txt"));
    const CliRun r = cli(simulated({QStringLiteral("--log"), log, QStringLiteral("version")}));
    ASSERT_EQ(r.status, 0);
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The log is split on '\n' only, so each line still carries its '\r'.
    const QList<QByteArray> lines = bytes.split('\n');
    // The first line records the adaptor's arrival with its serial, the same text that devices
    // prints.
    EXPECT_TRUE(lines.first().contains("Arrival of KELVRA USB-to-ChargeStation-LM (Serial=QRT-130212)"));
    // The logged request keeps its raw control bytes \x02, \x03 and \xFF as they are, between the
    // "  WR 00  " marker and the CR LF line end.
    EXPECT_TRUE(
        bytes.contains("  WR 00  \x02"
                       "80FDEB790D\x03\xFF\r\n"));
    EXPECT_GE(bytes.count("  RD 00  \x02"
                          "FD80EB"),
              3);  // version, connector version, build number
    // A NUL byte would stop the file reading as plain text, so none may appear.
    EXPECT_FALSE(bytes.contains('\0'));
    // Every '\n' must come right after a '\r'. A single bare LF would make the '\n' count exceed
    // the "\r\n" count.
    EXPECT_EQ(bytes.count("\r\n"), bytes.count('\n'));
}

// devices lists the adaptor with its serial; only stdout is checked, not stderr.
TEST_F(Cli, DevicesShowsTheAdaptor) {
    const CliRun r = cli(simulated({QStringLiteral("devices")}));
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.contains(QStringLiteral("KELVRA USB-to-ChargeStation-LM (Serial=QRT-130212)")));
}

// One network file is created, listed, programmed, refused in several ways and finally emptied.
// The steps run in order because each later step relies on the entry added first.
TEST_F(Cli, NetworkFileCommandsAndProgram) {
    const QString file = dir.filePath(QStringLiteral("nets.dat"));
    // list and remove below run without simulated(), since they only touch the network file.
    const QStringList net{QStringLiteral("--network-file"), file};
    const QStringList add = simulated(net + QStringList{QStringLiteral("network"), QStringLiteral("add"),
                                                        QStringLiteral("Site, A"), QStringLiteral("--apn"),
                                                        QStringLiteral("site.apn"), QStringLiteral("--pass"),
                                                        QStringLiteral("s3cret"), QStringLiteral("--url"),
                                                        QStringLiteral("wss://cs.example:9000/ocpp")});
    ASSERT_EQ(cli(add).status, 0);
    const CliRun list = cli(net + QStringList{QStringLiteral("network"), QStringLiteral("list")});
    EXPECT_EQ(list.status, 0);
    EXPECT_TRUE(list.out.contains(QStringLiteral("Site, A")));
    EXPECT_FALSE(list.out.contains(QStringLiteral("s3cret")));  // the password is never printed
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The name holds a comma, so it is stored in quotes. Options not given appear as empty or
    // default values, such as port 80, and the line ends in CR LF.
    EXPECT_TRUE(f.readAll().contains(
        "\r\n\"Site, A\",site.apn,,0,s3cret,0,80,1.6 JSON,wss://cs.example:9000/ocpp\r\n"));

    const CliRun programmed = cli(simulated(
        net + QStringList{QStringLiteral("network"), QStringLiteral("program"), QStringLiteral("Site, A")}));
    EXPECT_EQ(programmed.status, 0) << programmed.err.toStdString();
    EXPECT_TRUE(programmed.out.contains(QStringLiteral("Programming complete!")));

    // Unit 128 (0x80) is silent here, so the whole station gives no answer.
    const QString noStation = scenarioFile(QStringLiteral("silent"), R"({"silentUnits": [128]})");
    // A network name not in the file fails with status 1. A silent station fails with 3, and an
    // unwritable network file path with 2. Reading past 0x10000 on firmware below 256 gives 1,
    // because the version query was already sent. An --ocpp value outside the allowed set is a
    // usage error, 2.
    struct Case {
        QStringList args;
        int status;
        QString err;
    } cases[] = {
        {simulated(net + QStringList{QStringLiteral("network"), QStringLiteral("program"),
                                     QStringLiteral("Nowhere")}),
         1, QStringLiteral("There is no network named \"Nowhere\"")},
        {QStringList{QStringLiteral("--simulate=") + noStation, QStringLiteral("--virtual-time")} + net +
             QStringList{QStringLiteral("network"), QStringLiteral("program"), QStringLiteral("Site, A")},
         3, QStringLiteral("Communication with the charge station failed.")},
        {QStringList{QStringLiteral("--network-file"), dir.filePath(QStringLiteral("no/such/dir/n.dat")),
                     QStringLiteral("network"), QStringLiteral("list")},
         2, QStringLiteral("Cannot create the network file")},
        {simulated({QStringLiteral("--simulate=fw-below-256"), QStringLiteral("eeprom"),
                    QStringLiteral("read"), QStringLiteral("0x80"), QStringLiteral("0xFFFE"),
                    QStringLiteral("4")}),
         1, QStringLiteral("beyond the address range (0x10000)")},
        {net + QStringList{QStringLiteral("network"), QStringLiteral("add"), QStringLiteral("X"),
                           QStringLiteral("--apn"), QStringLiteral("a"), QStringLiteral("--url"),
                           QStringLiteral("ws://h/"), QStringLiteral("--ocpp"), QStringLiteral("2.0")},
         2, QStringLiteral("--ocpp must be one of")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const CliRun r = cli(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(r.err.contains(c.err)) << r.err.toStdString();
    }
    // Removing the only entry leaves a file that lists as "No networks".
    EXPECT_EQ(
        cli(net + QStringList{QStringLiteral("network"), QStringLiteral("remove"), QStringLiteral("Site, A")})
            .status,
        0);
    EXPECT_TRUE(cli(net + QStringList{QStringLiteral("network"), QStringLiteral("list")})
                    .out.contains(QStringLiteral("No networks")));
}

// network show reads the network from the station itself. cli gets the temporary directory as a
// second argument, and afterwards no network.dat may exist there.
TEST_F(Cli, NetworkShowReadsTheStationAndLeavesNoFileBehind) {
    const CliRun r = cli(
        simulated({QStringLiteral("--json"), QStringLiteral("--settings"),
                   dir.filePath(QStringLiteral("s.ini")), QStringLiteral("network"), QStringLiteral("show")}),
        dir.path());
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("network.dat"))));
    // In JSON the network values sit in a nested "network" object.
    const QJsonObject n =
        QJsonDocument::fromJson(r.out.toUtf8()).object().value(QStringLiteral("network")).toObject();
    EXPECT_EQ(n.value(QStringLiteral("apn")).toString(), QStringLiteral("internet.m2m"));
    EXPECT_EQ(n.value(QStringLiteral("url")).toString(),
              QStringLiteral("ws://ocpp.example.net/ocpp/KV-CP-0042"));
}

}  // namespace
