// The desktop's write guard and its Snapshots dialog on the virtual station, in virtual time: Program asks
// with the changes before writing, a snapshot is kept, the dialog lists the station's snapshots, shows what
// putting one back would change and puts it back.
#include "app/SnapshotsDialog.h"
#include "link/StationCommands.h"
#include "station/StationSet.h"
#include "support/AppRig.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace sd {
namespace {

TEST(SnapshotsDialog, ListsShowsAndPutsBackWhatTheStationHeld) {
    test::AppRig rig;
    rig.main.enableWriteGuard(rig.dir.filePath(QStringLiteral("snapshots")));
    ASSERT_TRUE(rig.main.ReadChargeStation());
    const QByteArray before = rig.station.eeprom(kChargePointAddress, 0, 0x4000);
    StationModels& models = rig.main.stationModels();
    const QString oldUrl = models.network.shownNetwork().url;
    models.network.setValue(network::Field::Url, QStringLiteral("ws://elsewhere.example.net/ocpp"));

    // Cancel (the default) writes nothing; Yes writes after keeping a snapshot.
    RecordingObserver o;
    rig.prompter.answers = {false};
    EXPECT_EQ(models.network.program(o), Outcome::Declined);
    ASSERT_EQ(rig.prompter.questions.size(), 1);
    EXPECT_TRUE(rig.prompter.questions[0].contains(QStringLiteral("URL: ") + oldUrl))
        << rig.prompter.questions[0].toStdString();
    EXPECT_EQ(rig.station.eeprom(kChargePointAddress, 0, 0x4000), before);
    rig.prompter.answers = {true};
    ASSERT_EQ(models.network.program(o), Outcome::Complete);
    ASSERT_NE(rig.station.eeprom(kChargePointAddress, 0, 0x4000), before);

    SnapshotsDialog dialog(rig.main.context(), rig.main.writeGuard()->store(), &rig.main);
    dialog.refresh();
    ASSERT_EQ(dialog.listed().size(), 1u);
    EXPECT_EQ(dialog.listed()[0].operation, QStringLiteral("network-program"));
    dialog.findChild<QPushButton*>(QStringLiteral("Snapshots_Show"))->click();
    const QString shown =
        dialog.findChild<QPlainTextEdit*>(QStringLiteral("Snapshots_Changes"))->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("URL: ws://elsewhere.example.net/ocpp → ") + oldUrl))
        << shown.toStdString();

    // Revert: asked first (No the default), then the changes of the page it writes, then written.
    rig.prompter.questions.clear();
    rig.prompter.defaults.clear();
    rig.prompter.answers = {true, true, true, true, true};
    EXPECT_EQ(dialog.revert(), Outcome::Complete);
    EXPECT_EQ(rig.prompter.defaults.front(), Prompter::Default::No);
    EXPECT_EQ(rig.station.eeprom(kChargePointAddress, 0, 0x4000), before);
    // The revert kept what the station held before it, newest first.
    ASSERT_EQ(dialog.listed().size(), 2u);
    EXPECT_EQ(dialog.listed()[0].operation, QStringLiteral("revert"));
}

}  // namespace
}  // namespace sd
