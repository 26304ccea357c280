// The decoded logs and the support bundle of the built executable against the virtual station: a station
// whose APN user and password are canaries is read and programmed with every log form, and nothing that
// leaves holds either, as text or as hex. The bundle is opened with the distribution's unzip and looked at
// inside.
#include "cli/CliRun.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace sd::test {
namespace {

const QString kPassword = QStringLiteral("canary-S3cret");
const QString kUser = QStringLiteral("canary-User");

// Every six characters of a secret, as text and as upper- and lower-case hex of its bytes: a frame that
// carries part of the field must not give part of the secret away either.
QList<QByteArray> leakForms(const QString& secret) {
    // With a window of 6, "canary-User" (11 characters) gives 6 pieces and 18 forms, and
    // "canary-S3cret" (13) gives 8 pieces and 24 forms; a secret shorter than 6 gives none.
    QList<QByteArray> forms;
    constexpr int kWindow = 6;
    for (qsizetype i = 0; i + kWindow <= secret.size(); ++i) {
        const QByteArray piece = secret.mid(i, kWindow).toLatin1();
        // For example the piece "canary" becomes "canary", "63616E617279" and "63616e617279".
        forms << piece << piece.toHex().toUpper() << piece.toHex();
    }
    return forms;
}

// EXPECT rather than ASSERT: a file that cannot be opened is reported, and readAll then returns
// empty bytes, so the checks that follow on it pass without finding anything.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// Every form of both secrets is checked against the whole file, and SCOPED_TRACE names the file in
// each failure.
void expectNoSecret(const QString& path) {
    SCOPED_TRACE(path.toStdString());
    const QByteArray bytes = bytesOf(path);
    for (const QString& secret : {kPassword, kUser}) {
        for (const QByteArray& form : leakForms(secret))
            EXPECT_FALSE(bytes.contains(form)) << form.toStdString();
    }
}

class SupportBundleCli : public CliTestBase {
  protected:
    // The station's network block carries both canaries, so every read and write of that block
    // moves them over the wire.
    void SetUp() override {
        QJsonObject network{{QStringLiteral("apn"), QStringLiteral("internet.m2m")},
                            {QStringLiteral("user"), kUser},
                            {QStringLiteral("password"), kPassword},
                            {QStringLiteral("modemPort"), QStringLiteral("5000")},
                            {QStringLiteral("serverPort"), QStringLiteral("80")},
                            {QStringLiteral("host"), QStringLiteral("ocpp.example.net")},
                            {QStringLiteral("url"), QStringLiteral("ws://ocpp.example.net/ocpp/KV-CP-0042")},
                            {QStringLiteral("ocpp"), 161}};
        // Kept in the member so that run() targets this station; a test may replace it before its
        // first run.
        station = builtInWith(QStringLiteral("station"), "default", {{QStringLiteral("network"), network}});
        // A settings file that names the password where the tool would never put it: the bundle leaves it out
        // rather than alter it.
        QFile settings(path(QStringLiteral("settings.ini")));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        // The password lands in a free "note" key of the settings file with CRLF lines; the bundle
        // must leave the whole file out, which the README check below confirms.
        settings.write("[Tool]\r\nhomepage=https://example.net\r\nnote=" + kPassword.toLatin1() + "\r\n");
    }
    // Each run shares the snapshot folder, settings file and network file of the test's folder,
    // and passes that folder as cli's second argument.
    CliRun run(const QStringList& args) {
        return cli(QStringList{QStringLiteral("--simulate=") + station, QStringLiteral("--virtual-time"),
                               QStringLiteral("--snapshots"), dir.filePath(QStringLiteral("snapshots")),
                               QStringLiteral("--settings"), dir.filePath(QStringLiteral("settings.ini")),
                               QStringLiteral("--network-file"), dir.filePath(QStringLiteral("nets.dat"))} +
                       args,
                   dir.path());
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    QString station;
};

TEST_F(SupportBundleCli, NoSecretLeavesInAnyLogFormOrInTheBundle) {
    // Read with each log form, and programmed: the APN block travels both ways.
    QStringList logs;
    // Reads once for each log form, so that every format has carried the APN reply.
    for (const char* format : {"raw", "decoded", "jsonl"}) {
        const QString log = path(QStringLiteral("read-%1.log").arg(QLatin1String(format)));
        const CliRun read = run({QStringLiteral("--log"), log, QStringLiteral("--log-format"),
                                 QLatin1String(format), QStringLiteral("read")});
        ASSERT_EQ(read.status, 0) << read.err.toStdString();
        logs << log;
    }
    // Stores a network "field" with the canary user and password in nets.dat; the programming runs
    // below write it to the station.
    ASSERT_EQ(run({QStringLiteral("network"), QStringLiteral("add"), QStringLiteral("field"),
                   QStringLiteral("--apn"), QStringLiteral("internet.m2m"), QStringLiteral("--user"), kUser,
                   QStringLiteral("--pass"), kPassword, QStringLiteral("--url"),
                   QStringLiteral("ws://ocpp.example.net/ocpp/X")})
                  .status,
              0);
    // Programming is logged only as raw and jsonl; the decoded form is checked on the read log
    // alone.
    for (const char* format : {"raw", "jsonl"}) {
        const QString log = path(QStringLiteral("program-%1.log").arg(QLatin1String(format)));
        const CliRun program =
            run({QStringLiteral("--yes"), QStringLiteral("--log"), log, QStringLiteral("--log-format"),
                 QLatin1String(format), QStringLiteral("network"), QStringLiteral("program"),
                 QStringLiteral("field")});
        ASSERT_EQ(program.status, 0) << program.err.toStdString();
        logs << log;
    }
    // The forms are what they say, and the APN block was in them, masked.
    const QString decoded = QString::fromUtf8(bytesOf(path(QStringLiteral("read-decoded.log"))));
    // The 51-byte reply at 0x299 must show its length but only bullets (U+2022) in place of its
    // bytes.
    EXPECT_TRUE(
        decoded.contains(QStringLiteral("read EEPROM (32-bit) reply  address=0x00000299 length=51  [51] "
                                        "\u2022\u2022\u2022")))
        << decoded.toStdString();
    bool maskedWrite = false;
    // Each non-empty line of the jsonl log must be a JSON object; maskedWrite becomes true once
    // any line is the 32-bit EEPROM write flagged as masked, and stays true after that.
    for (const QByteArray& line : bytesOf(path(QStringLiteral("program-jsonl.log"))).split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        ASSERT_FALSE(o.isEmpty()) << line.toStdString();
        maskedWrite =
            maskedWrite || (o.value(QStringLiteral("command")) == QStringLiteral("write EEPROM (32-bit)") &&
                            o.value(QStringLiteral("masked")).toBool());
    }
    EXPECT_TRUE(maskedWrite);

    const QString zip = path(QStringLiteral("bundle.zip"));
    // Both raw logs are given to the bundle, which turns them into decoded text files.
    const CliRun bundle = run({QStringLiteral("support-bundle"), QStringLiteral("-o"), zip,
                               QStringLiteral("--log"), path(QStringLiteral("read-raw.log")),
                               QStringLiteral("--log"), path(QStringLiteral("program-raw.log"))});
    ASSERT_EQ(bundle.status, 0) << bundle.err.toStdString();
    const QString out = path(QStringLiteral("unzipped"));
    // The bundle is opened with the system's unzip, which must be on the PATH; it gets up to 60
    // seconds.
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-q"), zip, QStringLiteral("-d"), out});
    ASSERT_TRUE(unzip.waitForFinished(60000));
    ASSERT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardError().toStdString();

    // Paths are collected relative to the unzip folder and sorted, so the comparison does not
    // depend on iteration order; case-sensitive sorting puts "README.txt" before "about.txt".
    QStringList extracted;
    for (QDirIterator it(out, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        extracted << QDir(out).relativeFilePath(it.next());
    extracted.sort();
    // The given logs are numbered in order of --log and renamed to .decoded.txt, and the bundle
    // adds a third log of its own run.
    EXPECT_EQ(extracted,
              (QStringList{QStringLiteral("README.txt"), QStringLiteral("about.txt"),
                           QStringLiteral("devices.txt"), QStringLiteral("logs/1-read-raw.decoded.txt"),
                           QStringLiteral("logs/2-program-raw.decoded.txt"),
                           QStringLiteral("logs/3-this-run.decoded.txt"), QStringLiteral("snapshots.txt"),
                           QStringLiteral("station.kvr")}));
    const QString readme = QString::fromUtf8(bytesOf(QDir(out).filePath(QStringLiteral("README.txt"))));
    // The README must say that settings.ini was left out because it holds the APN user or
    // password.
    EXPECT_TRUE(readme.contains(QStringLiteral("- settings.ini (the tool settings file")) &&
                readme.contains(QStringLiteral("it holds the APN user or password.")))
        << readme.toStdString();
    // Every extracted file must be listed in the README with two spaces on each side, and none may
    // hold any form of either secret.
    for (const QString& name : extracted) {
        EXPECT_TRUE(readme.contains(QStringLiteral("  ") + name + QStringLiteral("  ")))
            << name.toStdString();
        expectNoSecret(QDir(out).filePath(name));
    }
    // The logs written by the tool are scanned as well, not only their copies in the bundle.
    for (const QString& log : logs)
        expectNoSecret(log);
    // In the bundled program log, the 50-byte write at 0x296 is shown only as bullets.
    EXPECT_TRUE(
        QString::fromUtf8(bytesOf(QDir(out).filePath(QStringLiteral("logs/2-program-raw.decoded.txt"))))
            .contains(QStringLiteral(
                "write EEPROM (32-bit)  address=0x00000296 length=50  [50] \u2022\u2022\u2022")));
    // The snapshot the programming kept, by name only.
    EXPECT_TRUE(bytesOf(QDir(out).filePath(QStringLiteral("snapshots.txt"))).contains("20230017/"));

    // The configuration: as read, without the user and password, and sealed again.
    const QString kvr = QDir(out).filePath(QStringLiteral("station.kvr"));
    const QByteArray config = bytesOf(kvr);
    // The user and password lines are present but empty, and the APN name is kept unchanged.
    EXPECT_TRUE(config.contains("\r\nUser=\r\n")) << config.toStdString();
    EXPECT_TRUE(config.contains("\r\nPass=\r\n"));
    EXPECT_TRUE(config.contains("apnName=internet.m2m\r\n"));
    // "check" must accept the rewritten configuration, so the file was sealed again after the
    // fields were emptied.
    const CliRun check = cli({QStringLiteral("check"), kvr});
    EXPECT_EQ(check.status, 0) << check.out.toStdString() << check.err.toStdString();
}

TEST_F(SupportBundleCli, WithoutAnAnsweringStationTheConfigurationIsLeftOutAndSaidSo) {
    // Replaces the station chosen in SetUp; silentUnits keeps the station from answering.
    station =
        builtInWith(QStringLiteral("silent"), "default", {{QStringLiteral("silentUnits"), QJsonArray{0x80}}});
    const QString zip = path(QStringLiteral("bundle.zip"));
    const CliRun bundle = run({QStringLiteral("support-bundle"), QStringLiteral("-o"), zip});
    // A station that does not answer does not make the bundle fail: it still ends with status 0.
    ASSERT_EQ(bundle.status, 0) << bundle.err.toStdString();
    EXPECT_TRUE(bundle.out.contains(QStringLiteral("no station answered"))) << bundle.out.toStdString();
    const QString out = path(QStringLiteral("unzipped"));
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-q"), zip, QStringLiteral("-d"), out});
    ASSERT_TRUE(unzip.waitForFinished(60000));
    ASSERT_EQ(unzip.exitCode(), 0);
    // The configuration file is left out, and the README states the reason instead.
    EXPECT_FALSE(QFileInfo::exists(QDir(out).filePath(QStringLiteral("station.kvr"))));
    EXPECT_TRUE(bytesOf(QDir(out).filePath(QStringLiteral("README.txt")))
                    .contains("station.kvr: no station answered."));
}

TEST_F(SupportBundleCli, AMissingLogOrAWrongFormatIsRefusedBeforeAnythingIsSent) {
    const CliRun missing =
        run({QStringLiteral("support-bundle"), QStringLiteral("-o"), path(QStringLiteral("b.zip")),
             QStringLiteral("--log"), path(QStringLiteral("nothing.log"))});
    // A missing log is a usage error (status 2), and no zip is created.
    EXPECT_EQ(missing.status, 2);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("nothing.log"))) << missing.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("b.zip"))));
    const CliRun format =
        run({QStringLiteral("--log"), path(QStringLiteral("x.log")), QStringLiteral("--log-format"),
             QStringLiteral("xml"), QStringLiteral("version")});
    // An unknown format is refused and named in quotes in the message.
    EXPECT_EQ(format.status, 2);
    EXPECT_TRUE(format.err.contains(QStringLiteral("\"xml\""))) << format.err.toStdString();
    // A --log-format given without --log is also refused with status 2.
    EXPECT_EQ(
        run({QStringLiteral("--log-format"), QStringLiteral("jsonl"), QStringLiteral("version")}).status, 2);
}

}  // namespace
}  // namespace sd::test
