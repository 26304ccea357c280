// A snapshot goes back only into the station it was taken of: whatever front end asks, the station layer
// refuses another serial before its pages take a value. On the virtual station, in virtual time.
#include "link/StationCommands.h"
#include "station/Snapshots.h"
#include "station/StationSet.h"
#include "support/ContextRig.h"

#include <gtest/gtest.h>

namespace sd {
namespace {

struct Approving : ChangeReview {
    bool approve(const Changes&) override { return true; }
};

TEST(RevertGuard, ASnapshotOfAnotherSerialIsRefusedAndThePagesKeepWhatWasRead) {
    test::ContextRig rig;
    SnapshotStore store(rig.dir.filePath(QStringLiteral("snapshots")));
    Approving review;
    WriteGuard guard(store, review);
    rig.ctx.writes = &guard;
    StationModels models(rig.ctx);
    models.join();
    RecordingObserver observer;
    ReadPlan plan = config::readPlan(models);
    ASSERT_EQ(runRead(rig.ctx, plan, observer), Outcome::Complete);
    const QString serial = models.station.serial();
    ASSERT_FALSE(serial.isEmpty());
    const QString newUrl = QStringLiteral("ws://elsewhere.example.net/ocpp");
    models.network.setValue(network::Field::Url, newUrl);
    ASSERT_EQ(models.network.program(observer), Outcome::Complete);
    ASSERT_TRUE(guard.lastSnapshot());
    const SnapshotInfo snapshot = *guard.lastSnapshot();

    // The same memory under another serial: only the serial tells them apart.
    rig.station.setEeprom(kChargePointAddress, 0, QByteArray("20239999\0", 9));
    const QByteArray before = rig.station.eeprom(kChargePointAddress, 0, 0x4000);
    rig.station.resetCounters();
    StationModels other(rig.ctx);
    other.join();
    Changes changes;
    std::optional<std::vector<whitelist::Entry>> cards;
    QString error;
    EXPECT_EQ(loadSnapshot(rig.ctx, other, snapshot, &changes, &cards, &error), SnapshotLoad::Refused);
    EXPECT_TRUE(error.contains(serial)) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("20239999"))) << error.toStdString();
    EXPECT_EQ(other.network.shownNetwork().url, newUrl);
    EXPECT_TRUE(changes.empty());
    for (int command : {cmdWriteEeprom16, cmdWriteEeprom32, cmdEraseEeprom16, cmdEraseEeprom32,
                        cmdWriteConConfig, cmdChangeAddress, cmdResetAll})
        EXPECT_EQ(rig.station.received(command), 0) << command;
    EXPECT_EQ(rig.station.eeprom(kChargePointAddress, 0, 0x4000), before);
}

}  // namespace
}  // namespace sd
