// The station-wide commands as a user runs them: read -o, check, program and diff on virtual stations, and
// check on literal files.
#include "cli/CliRun.h"
#include "support/FileBytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

#include <gtest/gtest.h>

namespace {

using sd::test::bytesOf;
using sd::test::cli;
using sd::test::CliRun;
using sd::test::withoutChanges;
using sd::test::writeBytes;

// This fixture adds helpers for running commands on named scenarios and for producing a saved
// configuration to work on.
class ConfigurationCli : public sd::test::CliTestBase {
  protected:
    // A command on a virtual station of that scenario, in virtual time, with the test's own settings file.
    CliRun on(const QString& scenario, const QStringList& args) {
        return cli(QStringList{QStringLiteral("--simulate=") + scenario, QStringLiteral("--virtual-time"),
                               QStringLiteral("--settings"), dir.filePath(QStringLiteral("settings.ini"))} +
                   args);
    }
    // The default station's configuration, saved by read -o.
    QString readInto(const QString& name) {
        // The file is saved under the name given. "a" is stored as "a.kvr" (see below), so callers
        // pass names that already end in .kvr or the returned path would not exist.
        const CliRun r =
            on(QStringLiteral("default"), {QStringLiteral("read"), QStringLiteral("-o"), dir.filePath(name)});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        return dir.filePath(name);
    }
    // The file with its URL changed (and connector 1's relay, if asked), marked for re-sealing: a legal file
    // that differs from the default station.
    static void editAndMark(const QString& file, bool relayToo) {
        // This requires a file that holds the default URL, a "Code=" line ending in CR LF and,
        // when relayToo is set, a [Connector1] section with Relay32A=32A.
        QByteArray bytes = bytesOf(file);
        bytes.replace("URL=ws://ocpp.example.net/ocpp/KV-CP-0042", "URL=ws://changed/ocpp");
        // Connector 1 only: connector 2 has the same relay.
        if (relayToo)
            bytes.replace(bytes.indexOf("Relay32A=32A", bytes.indexOf("[Connector1]")), 12, "Relay32A=16A");
        // code is the offset just past "Code=". The value from there up to CR LF becomes the
        // re-seal marker, which check accepts in place of a valid code.
        const qsizetype code = bytes.indexOf("Code=") + 5;
        bytes.replace(code, bytes.indexOf("\r\n", code) - code, "RESEAL-STATIONDESK!");
        writeBytes(file, bytes);
    }
};

TEST_F(ConfigurationCli, ReadSavesWhatCheckAccepts) {
    const CliRun read = on(QStringLiteral("default"),
                           {QStringLiteral("read"), QStringLiteral("-o"), dir.filePath(QStringLiteral("a"))});
    ASSERT_EQ(read.status, 0) << read.err.toStdString();
    // read -o appends .kvr to a name given without it.
    const QString saved = dir.filePath(QStringLiteral("a.kvr"));
    EXPECT_TRUE(read.out.contains(QStringLiteral("Saved ") + saved)) << read.out.toStdString();
    EXPECT_TRUE(read.out.contains(QStringLiteral("Identity: KV-CP-0042"))) << read.out.toStdString();
    EXPECT_TRUE(read.out.contains(QStringLiteral("URL:      ws://ocpp.example.net/ocpp/KV-CP-0042")));

    const QByteArray bytes = bytesOf(saved);
    // check opens the file alone and needs no station.
    const CliRun check = cli({QStringLiteral("check"), saved});
    EXPECT_EQ(check.status, 0) << check.err.toStdString();
    EXPECT_TRUE(check.out.startsWith(QStringLiteral("a.kvr: a legal configuration file\n")))
        << check.out.toStdString();
    // The section list names connectors 1, 2, 3 and 5 but no Connector4.
    EXPECT_TRUE(check.out.contains(
        QStringLiteral("Connector1, Connector2, Connector3, Connector5, File, ChargeStation")))
        << check.out.toStdString();
    // check only reads: the file keeps every byte it had before the check.
    EXPECT_EQ(bytesOf(saved), bytes);

    const CliRun asJson = on(QStringLiteral("default"), {QStringLiteral("--json"), QStringLiteral("read")});
    ASSERT_EQ(asJson.status, 0) << asJson.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(asJson.out.toUtf8()).object();
    EXPECT_EQ(o[QStringLiteral("station")].toObject()[QStringLiteral("serial")].toString(),
              QStringLiteral("20230017"));
    EXPECT_EQ(o[QStringLiteral("network")].toObject()[QStringLiteral("apn")].toString(),
              QStringLiteral("internet.m2m"));
    // The JSON lists four connectors, as many as the Connector sections in the saved file.
    EXPECT_EQ(o[QStringLiteral("connectors")].toArray().size(), 4);
}

// A station as found in the field and a station never configured are saved as read, and the files reopen:
// erased intervals, light intensity 0, a URL without a scheme, a model ending in a space, erased texts and
// keys.
TEST_F(ConfigurationCli, ReadSavesAStationAsItIsAndTheFileReopens) {
    // Starting from the default scenario, this overrides the model (with a trailing space), the
    // network values (a URL without a scheme) and a block of EEPROM bytes.
    const QString asFound = builtInWith(
        QStringLiteral("as-found"), "default",
        QJsonObject{{QStringLiteral("model"), QStringLiteral("KV-Duo 22 ")},
                    {QStringLiteral("network"),
                     QJsonObject{{QStringLiteral("apn"), QStringLiteral("internet.m2m")},
                                 {QStringLiteral("modemPort"), QStringLiteral("5000")},
                                 {QStringLiteral("url"), QStringLiteral("ocpp.example.net/ocpp")}}},
                    {QStringLiteral("eeprom"),
                     QJsonArray{QJsonObject{{QStringLiteral("address"), 0x2640},
                                            {QStringLiteral("hex"),
                                             QStringLiteral("2C010000FFFFFFFFFFFFFFFF00000000FFFFFFFF")}}}}});
    // A station with only its firmware version set and everything else erased.
    const QString fresh = scenarioFile(QStringLiteral("fresh"), R"({"swVersion": 1061})");
    const struct Case {
        const char* name;
        QString scenario;
        QStringList notProgrammed;  // named in the warning
    } cases[] = {
        {"as found",
         asFound,
         {QStringLiteral("MeterValueSampleInterval, ConnectionTimeOut, DefaultChargingDelay")}},
        {"fresh",
         fresh,
         {QStringLiteral("Station: Model"), QStringLiteral("Network: APN Name, Port On Modem, Server URL"),
          QStringLiteral("LedIdleTimeOn")}},
    };
    // Each station is saved with a warning that names what is not programmed. The file must still
    // pass check and reopen.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString saved = dir.filePath(QLatin1String(c.name) + QStringLiteral(".kvr"));
        const CliRun read = on(c.scenario, {QStringLiteral("read"), QStringLiteral("-o"), saved});
        ASSERT_EQ(read.status, 0) << read.err.toStdString();
        EXPECT_TRUE(read.out.contains(QStringLiteral("Saved ") + saved)) << read.out.toStdString();
        // The warnings go to stderr while the status stays 0.
        for (const QString& named : c.notProgrammed)
            EXPECT_TRUE(read.err.contains(named)) << read.err.toStdString();
        const CliRun check = cli({QStringLiteral("check"), saved});
        EXPECT_EQ(check.status, 0) << check.err.toStdString();
        // Opened again, as program and diff open a file before anything else.
        const CliRun reopened = on(c.scenario, {QStringLiteral("program"), saved, QStringLiteral("--pages"),
                                                QStringLiteral("keys")});
        // Only the absence of a legality refusal is checked. What program does afterwards is not.
        EXPECT_FALSE(reopened.err.contains(QStringLiteral("legal"))) << reopened.err.toStdString();
    }
    // What the keys page shows of a fresh station: its defaults, and which are not programmed.
    const CliRun show = on(fresh, {QStringLiteral("keys"), QStringLiteral("show")});
    ASSERT_EQ(show.status, 0) << show.err.toStdString();
    EXPECT_TRUE(show.out.contains(QStringLiteral("LedIdleTimeOn=(not programmed)\n")))
        << show.out.toStdString();
    EXPECT_TRUE(show.out.contains(QStringLiteral("HeartBeatInterval=900\n"))) << show.out.toStdString();
    // `read` lists the keys exactly so.
    const CliRun read = on(fresh, {QStringLiteral("read")});
    ASSERT_EQ(read.status, 0) << read.err.toStdString();
    // The expected block is show's output with each line indented by two spaces, so read must list
    // the same keys in the same order.
    QStringList shown;
    for (const QString& line : show.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        shown << QStringLiteral("  ") + line;
    EXPECT_TRUE(read.out.contains(QStringLiteral("Configuration keys\n") + shown.join(QLatin1Char('\n'))))
        << read.out.toStdString();
}

// A refused save names each failing value, its value and the rule on stderr, and writes nothing.
TEST_F(ConfigurationCli, ReadRefusesToSaveWhatAFileCannotCarryAndNamesIt) {
    // A tab is a control character that a configuration file cannot carry.
    const QString tabbed = builtInWith(QStringLiteral("tabbed"), "default",
                                       QJsonObject{{QStringLiteral("model"), QStringLiteral("KV\t22")}});
    const QString saved = dir.filePath(QStringLiteral("tabbed.kvr"));
    const CliRun read = on(tabbed, {QStringLiteral("read"), QStringLiteral("-o"), saved});
    // The refusal has status 1 and names the field, its value and the rule.
    EXPECT_EQ(read.status, 1);
    EXPECT_TRUE(
        read.err.contains(QStringLiteral("Configuration is not saved.\n\nModel: \"KV\t22\" (holds a line "
                                         "break or another control character)")))
        << read.err.toStdString();
    // Nothing is written, not even a partial file.
    EXPECT_FALSE(QFileInfo::exists(saved));
}

TEST_F(ConfigurationCli, CheckJudgesEachKindOfFileAndNeverWritesIt) {
    // The code of this file is worked out in the configuration file's own tests.
    const QByteArray legal = "[Network]\r\nURL=x\r\n[File]\r\nName=a.kvr\r\nCode=027A3B4DC775\r\nEdit=1\r\n";
    // Subdirectories let files keep the stored name a.kvr in different places. The stored name
    // must match the file name, so only the code or the marker is tested there.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("renamed")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("marked")));
    const CliRun added =
        cli({QStringLiteral("--network-file"), dir.filePath(QStringLiteral("nets.dat")),
             QStringLiteral("network"), QStringLiteral("add"), QStringLiteral("Lab"), QStringLiteral("--apn"),
             QStringLiteral("lab.apn"), QStringLiteral("--url"), QStringLiteral("ws://lab/ocpp")});
    ASSERT_EQ(added.status, 0) << added.err.toStdString();
    QByteArray nets = bytesOf(dir.filePath(QStringLiteral("nets.dat")));
    QByteArray editedNets = nets;
    // One changed character in nets.dat makes the network file fail its check.
    editedNets.replace("lab.apn", "lab.apx");
    // default.dat is taken from the directory of the CLI executable.
    const QString shipped =
        QFileInfo(QStringLiteral(SD_CLI_PATH)).dir().filePath(QStringLiteral("default.dat"));

    struct Case {
        const char* what;
        QString name;
        QByteArray bytes;  // empty: the file is there already
        int status;
        QString says;
    };
    // Check gives status 0 for a legal file, including one with the re-seal marker. It gives 1 for
    // a renamed, edited or unrecognised file, and 2 for a missing file.
    const Case cases[] = {
        {"legal", QStringLiteral("a.kvr"), legal, 0,
         QStringLiteral("a.kvr: a legal configuration file\nSections: Network, File")},
        {"renamed", QStringLiteral("renamed/b.kvr"), legal, 1,
         QStringLiteral(
             "b.kvr is not a legal configuration file: it was saved as \"a.kvr\", not as \"b.kvr\".")},
        {"edited", QStringLiteral("edited/a.kvr"), QByteArray(legal).replace("URL=x", "URL=y"), 1,
         QStringLiteral("its code does not match its content")},
        {"marked", QStringLiteral("marked/a.kvr"),
         QByteArray(legal).replace("027A3B4DC775", "RESEAL-STATIONDESK!"), 0,
         QStringLiteral("It carries the re-seal marker")},
        {"network file",
         QStringLiteral("nets.dat"),
         {},
         0,
         QStringLiteral("nets.dat: a legal network file\nNetworks: Lab")},
        {"network file edited", QStringLiteral("edited.dat"), editedNets, 1,
         QStringLiteral("edited.dat is not a legal network file")},
        {"neither", QStringLiteral("image.kvr"), "HEADER1234\r\nbody\r\n", 1,
         QStringLiteral("image.kvr is no correct firmware image")},
        {"missing", QStringLiteral("none.kvr"), {}, 2, QStringLiteral("There is no file")},
    };
    // The "edited" subdirectory is created here, before the loop writes into it.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("edited")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(c.name);
        // Empty bytes mean nothing is written: nets.dat already exists, and none.kvr must stay
        // missing.
        if (!c.bytes.isEmpty())
            writeBytes(path, c.bytes);
        const QByteArray before = bytesOf(path);
        const CliRun r = cli({QStringLiteral("check"), path});
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        // The message may go to stdout or stderr, so both are searched.
        EXPECT_TRUE((r.out + r.err).contains(c.says)) << (r.out + r.err).toStdString();
        // Whatever the verdict, check leaves the file as it was.
        EXPECT_EQ(bytesOf(path), before);
    }

    // The default.dat shipped with the CLI is itself a legal configuration file.
    const CliRun product = cli({QStringLiteral("check"), shipped});
    EXPECT_EQ(product.status, 0) << product.err.toStdString();
    EXPECT_TRUE(product.out.startsWith(QStringLiteral("default.dat: a legal configuration file")));
}

TEST_F(ConfigurationCli, ProgramCarriesAFileToAnotherStation) {
    const QString file = readInto(QStringLiteral("first.kvr"));
    const CliRun program =
        on(QStringLiteral("fw-256-1023"), {QStringLiteral("--yes"), QStringLiteral("program"), file,
                                           QStringLiteral("--pages"), QStringLiteral("connectors,network")});
    ASSERT_EQ(program.status, 0) << program.err.toStdString();
    // In the page order, whatever the order given.
    EXPECT_TRUE(
        withoutChanges(program.out)
            .contains(QStringLiteral("Network:\nProgramming complete!\nConnectors:\nProgramming complete!")))
        << program.out.toStdString();

    // The default station matches the file read from it, so diff gives status 0.
    const CliRun same = on(QStringLiteral("default"), {QStringLiteral("diff"), file});
    EXPECT_EQ(same.status, 0) << same.out.toStdString() << same.err.toStdString();
    EXPECT_TRUE(same.out.contains(QStringLiteral("The station and first.kvr agree.")));
    // The other station differs, so diff gives status 1 and lists the network section first.
    const CliRun other = on(QStringLiteral("fw-256-1023"), {QStringLiteral("diff"), file});
    EXPECT_EQ(other.status, 1) << other.err.toStdString();
    EXPECT_TRUE(other.out.startsWith(QStringLiteral("network\n"))) << other.out.toStdString();
}

TEST_F(ConfigurationCli, ProgramStopsAtTheFirstPageThatFails) {
    const QString file = readInto(QStringLiteral("site.kvr"));
    // A network that differs from the station's must be written; every write is acknowledged but not stored,
    // so the network's verify fails and the connectors are never tried.
    editAndMark(file, false);
    // Every write is acknowledged but not stored, and count -1 keeps that true for the whole run.
    const QString forgetful =
        builtInWith(QStringLiteral("forgetful"), "default",
                    {{QStringLiteral("faults"),
                      QJsonArray{QJsonObject{{QStringLiteral("kind"), QStringLiteral("ackNotStored")},
                                             {QStringLiteral("count"), -1}}}}});
    const CliRun r = on(forgetful, {QStringLiteral("--yes"), QStringLiteral("program"), file,
                                    QStringLiteral("--pages"), QStringLiteral("network,connectors")});
    EXPECT_EQ(r.status, 1);
    // The output holds only the Network page's failure; the Connectors page is never started.
    EXPECT_EQ(withoutChanges(r.out), QStringLiteral("Network:\nProgramming failed!\n"));
    // What the station held was kept before the first write.
    EXPECT_TRUE(r.out.contains(QStringLiteral("\nSnapshot "))) << r.out.toStdString();
    // The last line of stderr names the page where programming stopped.
    EXPECT_TRUE(r.err.endsWith(QStringLiteral("error: Programming stopped at the Network page.\n")))
        << r.err.toStdString();
}

TEST_F(ConfigurationCli, BelowFirmware256TheConnectorsPageIsNotProgrammed) {
    const QString file = readInto(QStringLiteral("site.kvr"));
    const QString cannot = QStringLiteral("The Connectors page cannot be transferred with this firmware");
    // Asked for by name: nothing at all is written.
    const CliRun named =
        on(QStringLiteral("fw-below-256"), {QStringLiteral("--yes"), QStringLiteral("program"), file,
                                            QStringLiteral("--pages"), QStringLiteral("network,connectors")});
    EXPECT_EQ(named.status, 1);
    // Named explicitly, the page is refused before any page is programmed, so stdout stays empty.
    EXPECT_EQ(named.out, QString()) << named.out.toStdString();
    EXPECT_TRUE(named.err.contains(QStringLiteral("error: ") + cannot)) << named.err.toStdString();
    // Among the default pages it is skipped with a warning before anything is programmed.
    const CliRun all =
        on(QStringLiteral("fw-below-256"), {QStringLiteral("--yes"), QStringLiteral("program"), file});
    EXPECT_TRUE(all.err.contains(QStringLiteral("warning: ") + cannot)) << all.err.toStdString();
    // Among the default pages no line reads exactly "Connectors:", so that page was not
    // programmed.
    EXPECT_FALSE(all.out.split(QLatin1Char('\n')).contains(QStringLiteral("Connectors:")))
        << all.out.toStdString();
}

TEST_F(ConfigurationCli, DiffListsExactlyTheChangedValues) {
    const QString file = readInto(QStringLiteral("site.kvr"));
    editAndMark(file, true);
    const CliRun diff = on(QStringLiteral("default"), {QStringLiteral("diff"), file});
    EXPECT_EQ(diff.status, 1) << diff.err.toStdString();
    // Each changed section is named, then each value with its old and new value. A connector value
    // is prefixed with its connector section.
    EXPECT_EQ(diff.out,
              QStringLiteral("network\n  URL: ws://ocpp.example.net/ocpp/KV-CP-0042 → ws://changed/ocpp\n"
                             "connectors\n  Connector1 Relay32A: 32A → 16A\n"));
    // The two values are the URL and the relay of Connector1.
    EXPECT_TRUE(diff.err.contains(QStringLiteral("The station and site.kvr differ in 2 values.")))
        << diff.err.toStdString();
}

TEST_F(ConfigurationCli, ProgramRefusesBeforeTheStationIsTouched) {
    const QString file = readInto(QStringLiteral("site.kvr"));
    // The copy still holds its stored name, site.kvr, so it fails as a renamed file.
    QFile::copy(file, dir.filePath(QStringLiteral("renamed.kvr")));
    // A file in the older layout, carrying the re-seal marker.
    writeBytes(
        dir.filePath(QStringLiteral("old.kvr")),
        "[ConfigurationFile]\r\nName=old.kvr\r\nCode=RESEAL-STATIONDESK!\r\n[APN]\r\nName=old.apn\r\n");
    const QString log = dir.filePath(QStringLiteral("log.txt"));
    struct Case {
        const char* what;
        QStringList args;
        QString says;
    } cases[] = {
        {"renamed",
         {QStringLiteral("program"), dir.filePath(QStringLiteral("renamed.kvr"))},
         QStringLiteral("Selected file does not contain a legal configuration.\n\nChoose another file.")},
        {"older layout without --yes",
         {QStringLiteral("program"), dir.filePath(QStringLiteral("old.kvr"))},
         QStringLiteral("old.kvr is a configuration of V010; --yes loads it.")},
        {"unknown page",
         {QStringLiteral("program"), file, QStringLiteral("--pages"), QStringLiteral("network,cards")},
         QStringLiteral("--pages: there is no page \"cards\"")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // --log is added after on()'s options but before the command, where global options belong.
        const CliRun r = on(QStringLiteral("default"), QStringList{QStringLiteral("--log"), log} + c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        // No log file means no session was opened, so nothing reached the station.
        EXPECT_FALSE(QFileInfo::exists(log)) << "no session, nothing sent";
    }
}

}  // namespace
