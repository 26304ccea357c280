// What a writing command shows before it writes, --dry-run, and the snapshots kept before each write: the
// built executable against the virtual station in virtual time, the snapshots in a folder of the test's own.
#include "cli/CliRun.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace sd::test {
namespace {

class SnapshotCli : public CliTestBase {
  protected:
    QString snapshots() const { return dir.filePath(QStringLiteral("snapshots")); }
    // A command against the station of `scenario`, its snapshots in the test's folder.
    CliRun run(const QStringList& args, const QString& scenario = QStringLiteral("default")) {
        return cli(QStringList{QStringLiteral("--simulate=") + scenario, QStringLiteral("--virtual-time"),
                               QStringLiteral("--snapshots"), snapshots()} +
                   args);
    }
    QJsonArray listed() {
        const CliRun list =
            run({QStringLiteral("--json"), QStringLiteral("snapshots"), QStringLiteral("list")});
        EXPECT_EQ(list.status, 0) << list.err.toStdString();
        return QJsonDocument::fromJson(list.out.toUtf8())
            .object()
            .value(QStringLiteral("snapshots"))
            .toArray();
    }
};

TEST_F(SnapshotCli, DryRunListsExactlyTheChangedKeysAndKeepsNoSnapshot) {
    const CliRun json = run({QStringLiteral("--dry-run"), QStringLiteral("--json"), QStringLiteral("keys"),
                             QStringLiteral("program"), QStringLiteral("LightIntensity=77"),
                             QStringLiteral("PhaseCurrentMaximum=32.0")});
    ASSERT_EQ(json.status, 0) << json.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(json.out.toUtf8()).object();
    const QJsonArray changes = o.value(QStringLiteral("changes")).toArray();
    // The unchanged current is not listed; what the write does besides the edit is: the boxes take the light
    // intensity, and the station's erased 32-bit UseBackend word is written.
    ASSERT_EQ(changes.size(), 5) << json.out.toStdString();
    EXPECT_EQ(changes[0].toObject(), (QJsonObject{{QStringLiteral("page"), QStringLiteral("keys")},
                                                  {QStringLiteral("key"), QStringLiteral("LightIntensity")},
                                                  {QStringLiteral("station"), QStringLiteral("80")},
                                                  {QStringLiteral("new"), QStringLiteral("77")}}));
    EXPECT_EQ(changes[3].toObject().value(QStringLiteral("key")).toString(),
              QStringLiteral("ChargeBox 20220815: LightIntensity"));
    EXPECT_EQ(changes[4].toObject().value(QStringLiteral("station")).toString(),
              QStringLiteral("(not programmed)"));
    EXPECT_FALSE(json.out.contains(QLatin1String("Programming")));
    EXPECT_TRUE(listed().isEmpty());

    const CliRun text = run({QStringLiteral("--dry-run"), QStringLiteral("keys"), QStringLiteral("program"),
                             QStringLiteral("LightIntensity=77")});
    ASSERT_EQ(text.status, 0) << text.err.toStdString();
    EXPECT_TRUE(text.out.contains(QStringLiteral("  LightIntensity: 80 → 77"))) << text.out.toStdString();

    // Only with a command that writes to the station.
    EXPECT_EQ(run({QStringLiteral("--dry-run"), QStringLiteral("keys"), QStringLiteral("show")}).status, 2);
}

TEST_F(SnapshotCli, AWriteKeepsASnapshotThatIsListedShownAndOfItsStationOnly) {
    // Another station (its own serial) has its whitelist cleared: the snapshot keeps the cards.
    const QString other = builtInWith(QStringLiteral("other"), "default",
                                      QJsonObject{{QStringLiteral("serial"), QStringLiteral("20239999")}});
    const CliRun clear =
        run({QStringLiteral("--yes"), QStringLiteral("whitelist"), QStringLiteral("clear")}, other);
    ASSERT_EQ(clear.status, 0) << clear.err.toStdString();
    const QJsonArray kept = listed();
    ASSERT_EQ(kept.size(), 1);
    const QJsonObject s = kept[0].toObject();
    EXPECT_EQ(s.value(QStringLiteral("serial")).toString(), QStringLiteral("20239999"));
    EXPECT_EQ(s.value(QStringLiteral("operation")).toString(), QStringLiteral("whitelist-clear"));
    const QString id = s.value(QStringLiteral("id")).toString();
    const CliRun checked = cli({QStringLiteral("check"), s.value(QStringLiteral("file")).toString()});
    EXPECT_EQ(checked.status, 0) << checked.err.toStdString();

    const CliRun show = run({QStringLiteral("snapshots"), QStringLiteral("show"), id});
    ASSERT_EQ(show.status, 0) << show.err.toStdString();
    EXPECT_TRUE(show.out.contains(QStringLiteral("[Settings]"))) << show.out.toStdString();
    EXPECT_TRUE(show.out.contains(QStringLiteral("Whitelist: "))) << show.out.toStdString();

    // The default station is another one: nothing of that snapshot goes there.
    const CliRun revert = run({QStringLiteral("--yes"), QStringLiteral("revert"), id});
    EXPECT_EQ(revert.status, 1) << revert.err.toStdString();
    EXPECT_TRUE(revert.err.contains(QStringLiteral("20239999"))) << revert.err.toStdString();
    EXPECT_EQ(listed().size(), 1);
    EXPECT_EQ(run({QStringLiteral("revert"), QStringLiteral("20990101-000000-000-none")}).status, 2);
}

TEST_F(SnapshotCli, AFolderThatCannotBeMadeStopsTheWriteAndIsNamed) {
    QFile blocker(snapshots());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const CliRun clear = run({QStringLiteral("--yes"), QStringLiteral("whitelist"), QStringLiteral("clear")});
    EXPECT_EQ(clear.status, 1);
    EXPECT_TRUE(clear.err.contains(QDir::toNativeSeparators(snapshots()))) << clear.err.toStdString();
    EXPECT_FALSE(clear.out.contains(QStringLiteral("Clearing complete."))) << clear.out.toStdString();
}

}  // namespace
}  // namespace sd::test
