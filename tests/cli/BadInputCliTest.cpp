// Bad input is refused before anything is written or requested: a configuration file's values on every page,
// repeated values, output paths, empty files, and a station that cannot be read by diff. Run as a user runs
// the command line, on virtual stations in virtual time.
#include "cli/CliRun.h"
#include "support/FileBytes.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using sd::test::bytesOf;
using sd::test::cli;
using sd::test::CliRun;
using sd::test::writeBytes;

// Fixture for commands run against virtual stations in virtual time; each test gets its own
// temporary folder, so settings, read files and logs from one test are never seen by another.
class BadInputCli : public sd::test::CliTestBase {
  protected:
    // Every command gets the same prefix: --simulate=SCENARIO, --virtual-time and a settings file
    // inside the test's folder. SCENARIO is either a built-in name such as "default" or the
    // scenario file path that builtInWith returns.
    CliRun on(const QString& scenario, const QStringList& args) {
        return cli(QStringList{QStringLiteral("--simulate=") + scenario, QStringLiteral("--virtual-time"),
                               QStringLiteral("--settings"), dir.filePath(QStringLiteral("settings.ini"))} +
                   args);
    }
    // Reads the default station into NAME in the test's folder with `read -o`. The path is
    // returned even when the read failed, so the calling test carries on and reports its own
    // expectations rather than stopping here.
    QString readInto(const QString& name) {
        const CliRun r =
            on(QStringLiteral("default"), {QStringLiteral("read"), QStringLiteral("-o"), dir.filePath(name)});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        return dir.filePath(name);
    }
    // The station's file with one line replaced, marked for re-sealing: a legal file.
    QString withLine(const QString& name, const QString& key, const QString& line) {
        const QString file = readInto(name);
        QString text = QString::fromLatin1(bytesOf(file));
        // The multiline flag lets ^ match at every line start, so only a line that begins with
        // KEY= is replaced. The key is spliced into the pattern as is. Example: key "URL" gives
        // ^URL=[^\r\n]*, which replaces the whole value and keeps the CR LF after it.
        const QRegularExpression old(QStringLiteral("(?m)^%1=[^\r\n]*").arg(key));
        // If the key is absent, replace() changes nothing and the test would judge the station's
        // own value; this check makes that case visible.
        EXPECT_TRUE(text.contains(old)) << key.toStdString();
        text.replace(old, line);
        // Every Code= line gets the re-seal marker, so the edited file stays legal and a later
        // refusal can only come from the replaced value.
        text.replace(QRegularExpression(QStringLiteral("(?m)^Code=[^\r\n]*")),
                     QStringLiteral("Code=RESEAL-STATIONDESK!"));
        // Latin-1 maps each byte to one character and back, so the rest of the file is written
        // back byte for byte.
        writeBytes(file, text.toLatin1());
        return file;
    }
    // The --log file; when it does not exist afterwards, the tests take that to mean no command
    // went out.
    QString log() const { return dir.filePath(QStringLiteral("log.txt")); }
};

// One refused value per case, on the Network page and on the Configuration Keys page, each
// expected to stop `program` before anything is written.
TEST_F(BadInputCli, ProgramChecksEveryPagesValuesBeforeTheFirstWrite) {
    struct Case {
        const char* key;
        QString value;
        QString says;  // page, key and value as the refusal names them
    } cases[] = {
        {"URL", QStringLiteral("ftp://x"), QStringLiteral("Network: Server URL: \"ftp://x\"")},
        {"LightIntensity", QStringLiteral("500"),
         QStringLiteral("Configuration Keys: LightIntensity: \"500\"")},
        {"PhaseCurrentMinimum", QStringLiteral("-6.0"),
         QStringLiteral("Configuration Keys: PhaseCurrentMinimum: \"-6.0\"")},
        {"TagIdAutoStart", QString(300, QLatin1Char('A')),
         QStringLiteral("Configuration Keys: TagIdAutoStart")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const QString key = QLatin1String(c.key);
        const QString file = withLine(key + QStringLiteral(".kvr"), key, key + QLatin1Char('=') + c.value);
        const CliRun r = on(QStringLiteral("default"), {QStringLiteral("--yes"), QStringLiteral("--log"),
                                                        log(), QStringLiteral("program"), file});
        // The station was read to judge them: a failure, not "nothing was sent".
        EXPECT_EQ(r.status, 1) << r.err.toStdString();
        // For TagIdAutoStart only the page and key are expected, since the 300-character value is
        // not looked for verbatim.
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
        EXPECT_FALSE(r.out.contains(QStringLiteral("Programming"))) << r.out.toStdString();
        // Nothing written: no memory write, no address change, no restart went out.
        const QString sent = QString::fromLatin1(bytesOf(log()));
        // The sent log is searched for each of these command strings as text; any one of them
        // fails the case.
        for (const char* command : {"80FDF9", "80FDF1", "BCFD11", "BCFD35", "80FDFB"})
            EXPECT_FALSE(sent.contains(QLatin1String(command))) << command;
    }
}

TEST_F(BadInputCli, ARepeatedValueIsRefusedNamingIt) {
    const QString file = readInto(QStringLiteral("site.kvr"));
    QByteArray twice = bytesOf(file);
    // Puts a second LightIntensity line before the station's own, so the file names
    // Settings/LightIntensity twice, once with 50 and once with the read value.
    twice.replace("LightIntensity=", "LightIntensity=50\r\nLightIntensity=");
    const QString repeated = dir.filePath(QStringLiteral("twice.kvr"));
    writeBytes(repeated, twice);
    struct Case {
        QStringList args;
        QString says;
    } cases[] = {
        {{QStringLiteral("keys"), QStringLiteral("program"), QStringLiteral("LightIntensity=50"),
          QStringLiteral("lightintensity=60")},
         QStringLiteral("LightIntensity is given more than once")},
        {{QStringLiteral("read"), QStringLiteral("-o"), dir.filePath(QStringLiteral("a")),
          QStringLiteral("-o"), dir.filePath(QStringLiteral("b"))},
         QStringLiteral("is given more than once")},
        {{QStringLiteral("program"), repeated},
         QStringLiteral("names Settings/LightIntensity more than once")},
        {{QStringLiteral("diff"), repeated}, QStringLiteral("names Settings/LightIntensity more than once")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const CliRun r = on(QStringLiteral("default"),
                            QStringList{QStringLiteral("--yes"), QStringLiteral("--log"), log()} + c.args);
        // Status 2, where the previous test expects 1: here the log file is never created, so
        // nothing was sent.
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(log())) << "nothing sent";
        // Removed in case a failing case did create it, so the next case starts with no log.
        QFile::remove(log());
    }
    // `check` judges it as the others read it.
    const CliRun checked = cli({QStringLiteral("check"), repeated});
    EXPECT_EQ(checked.status, 1);
    EXPECT_TRUE(checked.err.contains(QStringLiteral(
        "twice.kvr is not a legal configuration file: it names Settings/LightIntensity more than once.")))
        << checked.err.toStdString();
}

TEST_F(BadInputCli, OutputPathsAreCheckedBeforeTheFirstRequest) {
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    struct Case {
        QString output;
        QString says;
    } cases[] = {
        {QString(), QStringLiteral("no file name was given")},
        {dir.filePath(QStringLiteral("folder")), QStringLiteral("folder is a folder")},
        {QStringLiteral("/proc/stationdesk.kvr"), QStringLiteral("cannot be written")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output.toStdString());
        const CliRun r =
            on(QStringLiteral("default"),
               {QStringLiteral("--log"), log(), QStringLiteral("read"), QStringLiteral("-o"), c.output});
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(log())) << "nothing sent";
        // A folder given as output must not lead to a file written beside it with .kvr appended.
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("folder.kvr"))));
    }
}

TEST_F(BadInputCli, EmptyFilesAreNamedForWhatTheyAre) {
    const QString empty = dir.filePath(QStringLiteral("empty.dat"));
    writeBytes(empty, QByteArray());
    const CliRun check = on(QStringLiteral("default"), {QStringLiteral("check"), empty});
    // `check` accepts a zero-byte file with status 0 and names it an empty network file.
    EXPECT_EQ(check.status, 0);
    EXPECT_TRUE(check.out.contains(QStringLiteral("empty.dat: an empty network file")))
        << check.out.toStdString();

    const QString crOnly = dir.filePath(QStringLiteral("cr.kvr"));
    // Nothing but CR and CR LF line ends; diff treats it like the zero-byte file.
    writeBytes(crOnly, "\r\r\n\r\n");
    for (const QString& file : {empty, crOnly}) {
        SCOPED_TRACE(file.toStdString());
        const CliRun diff =
            on(QStringLiteral("default"), {QStringLiteral("--yes"), QStringLiteral("diff"), file});
        EXPECT_EQ(diff.status, 2);
        EXPECT_TRUE(diff.err.contains(QStringLiteral("holds no configuration"))) << diff.err.toStdString();
    }
}

TEST_F(BadInputCli, DiffSaysThreeWhenTheStationCannotBeRead) {
    const QString file = readInto(QStringLiteral("site.kvr"));
    // The version query is answered, every later memory read lost.
    const QString lost =
        builtInWith(QStringLiteral("lost"), "default",
                    {{QStringLiteral("faults"),
                      QJsonArray{QJsonObject{{QStringLiteral("kind"), QStringLiteral("drop")},
                                             {QStringLiteral("command"), QStringLiteral("0xF8")},
                                             {QStringLiteral("count"), -1}}}}});
    const CliRun r = on(lost, {QStringLiteral("diff"), file});
    EXPECT_EQ(r.status, 3) << r.err.toStdString();
    // The same file against the unchanged default scenario exits 0, so the 3 comes from the lost
    // reads and not from the file.
    EXPECT_EQ(on(QStringLiteral("default"), {QStringLiteral("diff"), file}).status, 0);
}

TEST_F(BadInputCli, WithoutAnAdaptorItSaysSoAtOnce) {
    // The real HID path, on a machine without the adaptor.
    const CliRun r = cli({QStringLiteral("--settings"), dir.filePath(QStringLiteral("settings.ini")),
                          QStringLiteral("version")});
    // Status 3 with the no-adaptor message, and not the generic communication failure.
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(r.err.contains(QStringLiteral("No station adaptor is connected."))) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("Communication with the charge station failed")));
}

}  // namespace
