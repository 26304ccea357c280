// The desktop tool's support bundle: after a whole-station read of a station whose APN user and password are
// canaries, the communication window's bundle holds the station's configuration without them (sealed again),
// the settings file and the decoded log, and no file holds either secret as text or hex.
#include "app/CommunicationWindow.h"
#include "station/ConfigurationFile.h"
#include "support/AppRig.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace sd {
namespace {

// The built-in default scenario is copied and edited, so the rig's virtual station reports the two
// canary strings as its APN user and password when the whole-station read asks for them.
TEST(SupportBundleWindow, TheLastReadGoesInWithoutTheApnUserAndPasswordAndNoSecretLeaves) {
    const QString user = QStringLiteral("canary-User");
    const QString password = QStringLiteral("canary-S3cret");
    sim::Scenario scenario = *sim::Scenario::builtIn(QStringLiteral("default"));
    ASSERT_TRUE(scenario.network);
    scenario.network->user = user;
    scenario.network->password = password;
    test::AppRig rig(scenario);
    ASSERT_TRUE(rig.main.ReadChargeStation());

    QTemporaryDir out;
    const QString zip = out.filePath(QStringLiteral("bundle.zip"));
    // The scripted file dialog answers the save request with this path, so the click writes the
    // bundle there without a real dialog opening.
    rig.files.answers = {zip};
    auto* button =
        rig.main.communicationWindow()->findChild<QPushButton*>(QStringLiteral("Button_SupportBundle"));
    ASSERT_NE(button, nullptr);
    // The zip is checked right after the click, so the test relies on the bundle being written
    // before the click returns.
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(QFileInfo::exists(zip));

    const QString dir = out.filePath(QStringLiteral("x"));
    QProcess unzip;
    // Extraction uses the system unzip tool, so the test needs it on the path; it gets a 60-second
    // limit and must exit with 0.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-q"), zip, QStringLiteral("-d"), dir});
    ASSERT_TRUE(unzip.waitForFinished(60000));
    ASSERT_EQ(unzip.exitCode(), 0);
    QStringList names;
    for (QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        names << QDir(dir).relativeFilePath(path);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        for (const QString& secret : {user, password}) {
            const QByteArray plain = secret.toLatin1();
            // Every extracted file, including those in subdirectories, is searched for each secret
            // in three forms: the Latin-1 bytes, upper-case hex and lower-case hex; "AB", for
            // example, is looked for as AB, 4142 and 4142.
            for (const QByteArray& form : {plain, plain.toHex().toUpper(), plain.toHex()})
                EXPECT_FALSE(bytes.contains(form)) << path.toStdString() << ": " << form.toStdString();
        }
    }
    // Sorting makes the comparison independent of the iterator's order; names are relative to the
    // extraction folder, so the log keeps its logs/ prefix.
    names.sort();
    EXPECT_EQ(names,
              (QStringList{
                  QStringLiteral("README.txt"), QStringLiteral("about.txt"), QStringLiteral("devices.txt"),
                  QStringLiteral("logs/1-communication-window.decoded.txt"), QStringLiteral("settings.ini"),
                  QStringLiteral("snapshots.txt"), QStringLiteral("station.kvr")}));

    IniDocument config;
    QString error;
    ASSERT_TRUE(config.loadFromFile(QDir(dir).filePath(QStringLiteral("station.kvr")), &error))
        << error.toStdString();
    // The fallback is "?", so an empty result means the key is present with an empty value rather
    // than missing.
    EXPECT_EQ(config.ReadString(QStringLiteral("Network"), QStringLiteral("User"), QStringLiteral("?")),
              QString());
    EXPECT_EQ(config.ReadString(QStringLiteral("Network"), QStringLiteral("Pass"), QStringLiteral("?")),
              QString());
    // The APN name survives, so only the user and password are blanked.
    EXPECT_EQ(config.ReadString(QStringLiteral("Network"), QStringLiteral("apnName"), {}),
              QStringLiteral("internet.m2m"));
    // Even with the two fields emptied, the file still passes the configuration check as Legal.
    EXPECT_EQ(config::checkOpened(config, QStringLiteral("station.kvr")), config::Verdict::Legal);
}

}  // namespace
}  // namespace sd
