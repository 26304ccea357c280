// The support bundle's files: which texts hold a known secret, a bundle whose files are what the tool made of
// them (nothing altered, a file holding a secret left out and named), and a README that names each file and
// what was left out.
#include "station/StationSet.h"
#include "station/SupportBundle.h"
#include "support/ContextRig.h"

#include <QDir>
#include <QTemporaryDir>

#include <map>

#include <gtest/gtest.h>

namespace sd::bundle {
namespace {

TEST(SupportBundle, ATextHoldsASecretAsAWholeValueOrAsTheBytesOfAField) {
    const QStringList secrets{QStringLiteral("pa\u00dfword"), QStringLiteral("internet"),
                              QStringLiteral("kv")};
    const struct {
        const char* what;
        QString text;
        bool holds;
    } cases[] = {
        {"a key's value", QStringLiteral("[Tool]\r\nnote = pa\u00dfword\r\n"), true},
        {"a log field", QStringLiteral("12  \u2192  ChargePoint  text  pa\u00dfword  (answers #3)"), true},
        {"the bytes of a field, up to its end", QStringLiteral("[16] 0A007061DF776F726400FF"), true},
        {"lower-case hex, to the end of the data", QStringLiteral("[7] 7061df776f7264"), true},
        {"after an erased byte", QStringLiteral("FF696E7465726E6574"), true},
        // Inside longer words and values, the secret is not there as itself.
        {"part of a word", QStringLiteral("apnName=internet.m2m\r\nProgram: stationdesk-cli"), false},
        {"part of a field's bytes", QStringLiteral("[13] 696E7465726E65742E6D326D00"), false},
        {"other case", QStringLiteral("note=PA\u00dfWORD"), false},
        {"at an odd digit", QStringLiteral("0696E7465726E65740"), false},
        // Too short to find without hitting ordinary text ("kvr", hex 6B76): masked by address only.
        {"a short secret", QStringLiteral("kv\r\nstation.kvr 6B76 note=kv"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(holdsSecret(c.text, secrets), c.holds);
    }
}

// Every file of a bundle by name, its text without the time it was made.
std::map<QString, QByteArray> byName(const std::vector<File>& files) {
    std::map<QString, QByteArray> out;
    for (const File& f : files) {
        QByteArray bytes = f.bytes;
        if (f.name == QLatin1String("about.txt"))
            bytes = bytes.left(bytes.indexOf("Made: "));
        out[f.name] = bytes;
    }
    return out;
}

TEST(SupportBundle, SecretsThatAreAlsoOrdinaryTextAlterNothingAndTheConfigurationStaysSealed) {
    test::ContextRig rig;
    StationModels models(rig.ctx);
    models.join();
    RecordingObserver observer;
    ReadPlan plan = config::readPlan(models);
    ASSERT_EQ(runRead(rig.ctx, plan, observer), Outcome::Complete);
    Input in;
    in.program = QStringLiteral("stationdesk-cli");
    in.devices = {QStringLiteral("KELVRA USB-to-ChargeStation-LM (Serial=QRT-130212)")};
    in.logs = {{QStringLiteral("this-run"), rig.log.lines()}};
    in.configuration = configurationFor(models);
    in.snapshots = {QStringLiteral("20230017/20261214-040000-000-keys-program")};
    // The station's password and APN name, this year, and a run of zeros: each is ordinary text somewhere.
    in.secrets = {QStringLiteral("station"), QStringLiteral("internet"), QStringLiteral("2026"),
                  QStringLiteral("0000")};
    const std::map<QString, QByteArray> canaries = byName(files(in));
    in.secrets = {QStringLiteral("unrelated-1"), QStringLiteral("unrelated-2")};
    const std::map<QString, QByteArray> unrelated = byName(files(in));

    std::vector<QString> names;
    for (const auto& [name, bytes] : canaries)
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<QString>{QStringLiteral("README.txt"), QStringLiteral("about.txt"),
                                           QStringLiteral("devices.txt"),
                                           QStringLiteral("logs/1-this-run.decoded.txt"),
                                           QStringLiteral("snapshots.txt"), QStringLiteral("station.kvr")}));
    // Byte for byte what a bundle with secrets found nowhere holds.
    EXPECT_EQ(canaries, unrelated);
    // Sealed as it is in the bundle: Open and `check` take it.
    const QString kvr = rig.dir.filePath(kConfigurationName);
    QFile out(kvr);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(canaries.at(kConfigurationName));
    out.close();
    EXPECT_EQ(config::checkConfiguration(rig.prompter, kvr).result, config::Opened::Loaded)
        << rig.prompter.texts().join('|').toStdString();
}

TEST(SupportBundle, AFileStillHoldingASecretIsLeftOutAndNamed) {
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("settings.ini"));
    QFile f(settings);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Tool]\r\nhomepage=https://example.net\r\nnote=S3cret-pass\r\n");
    f.close();
    Input in;
    in.program = QStringLiteral("stationdesk-cli");
    in.settingsFile = settings;
    in.noConfiguration = QStringLiteral("no station answered.");
    in.secrets = {QStringLiteral("S3cret-pass")};
    const std::vector<File> all = files(in);
    for (const File& file : all) {
        EXPECT_NE(file.name, QStringLiteral("settings.ini"));
        EXPECT_FALSE(file.bytes.contains("S3cret-pass")) << file.name.toStdString();
    }
    ASSERT_FALSE(all.empty());
    const QString readme = QString::fromUtf8(all.front().bytes);
    EXPECT_TRUE(readme.contains(QStringLiteral("Not included:\r\n- settings.ini (the tool settings file (") +
                                settings +
                                QStringLiteral("), Windows-1252): it holds the APN user or password.")))
        << readme.toStdString();
}

TEST(SupportBundle, TheReadmeNamesEachFileAndWhatWasLeftOut) {
    Input in;
    in.program = QStringLiteral("stationdesk-cli");
    in.devices = {QStringLiteral("KELVRA USB-to-ChargeStation-LM (Serial=QRT-130212)")};
    in.settingsFile = QStringLiteral("/nowhere/settings.ini");
    in.logs = {{QStringLiteral("run 1.txt"), {}}, {QStringLiteral("run 2.txt"), {}}};
    in.noConfiguration = QStringLiteral("no station answered.");
    const std::vector<File> all = files(in);
    ASSERT_FALSE(all.empty());
    ASSERT_EQ(all.front().name, QStringLiteral("README.txt"));
    const QString readme = QString::fromUtf8(all.front().bytes);
    QStringList names;
    for (const File& f : all) {
        names << f.name;
        EXPECT_TRUE(readme.contains(QStringLiteral("  ") + f.name + QStringLiteral("  ")))
            << f.name.toStdString();
    }
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("README.txt"), QStringLiteral("about.txt"),
                           QStringLiteral("devices.txt"), QStringLiteral("logs/1-run-1.decoded.txt"),
                           QStringLiteral("logs/2-run-2.decoded.txt"), QStringLiteral("snapshots.txt")}));
    EXPECT_TRUE(readme.contains(QStringLiteral("- station.kvr: no station answered.")));
    EXPECT_TRUE(readme.contains(QStringLiteral("/nowhere/settings.ini) is not there")));
}

}  // namespace
}  // namespace sd::bundle
