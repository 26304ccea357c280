// A write goes only to the station it read: when another station answers (the cable moved) before a page's
// first write, between pages, or between its writes and the restart, nothing more is written, no restart is
// sent and the message names both serials. A station without a serial stays programmable. Virtual time.
#include "link/StationCommands.h"
#include "station/Snapshots.h"
#include "station/StationSet.h"
#include "support/ContextRig.h"

#include <gtest/gtest.h>

#include <functional>

namespace sd {
namespace {

// Runs programming operations against a simulated station whose serial is swapped partway through,
// and checks that the write guard stops at that point. IdentityRig reads the station once through
// the guard and then zeroes the station's command counters. Each case installs a hook (a snapshot
// file writer or a request watcher) that calls cableMoves at one moment, then runs a program and
// checks the outcome, the writes and restarts sent, the prompt text and which serial's folder
// holds the snapshot. The second test clears the scenario's serial and expects an ordinary
// programming run.
const QByteArray kOtherSerial = QByteArrayLiteral("20230099");

struct IdentityRig : test::ContextRig {
    IdentityRig() {
        ctx.writes = &guard;
        models.join();
        ReadPlan plan = config::readPlan(models);
        RecordingObserver o;
        EXPECT_EQ(runRead(ctx, plan, o), Outcome::Complete);
        // Zeroing the counters here means later received() counts cover only what the test itself
        // sends, not the initial read.
        station.resetCounters();
    }
    // The station that answers from now on is another one: its serial says so.
    void cableMoves() {
        // Hooks can fire many times (every read after a write, every restart), so only the first
        // call swaps the serial.
        if (moved)
            return;
        moved = true;
        // The serial field is 32 bytes: the 8 characters of kOtherSerial are followed by 24 zero
        // bytes.
        station.setEeprom(kChargePointAddress, 0, kOtherSerial + QByteArray(32 - kOtherSerial.size(), '\0'));
        writesBefore = writes();
    }
    int writes() const {
        int n = 0;
        // Counts every command that changes the station, including erases and address changes,
        // unlike isWrite below.
        for (int command : {cmdWriteEeprom16, cmdWriteEeprom32, cmdEraseEeprom16, cmdEraseEeprom32,
                            cmdWriteConConfig, cmdChangeAddress})
            n += station.received(command);
        return n;
    }
    Outcome programKeys() {
        models.keys.setValue(QStringLiteral("LightIntensity"), QStringLiteral("61"));
        return models.keys.program(observer);
    }

    SnapshotStore store{dir.filePath(QStringLiteral("snapshots"))};
    struct Approve : ChangeReview {
        bool approve(const Changes&) override { return true; }
    } review;
    WriteGuard guard{store, review};
    StationModels models{ctx};
    RecordingObserver observer;
    bool moved = false;
    int writesBefore = 0;
};

// Used only to pick the moment of the change, so erases do not count as a write here.
bool isWrite(int command) {
    return command == cmdWriteEeprom16 || command == cmdWriteEeprom32 || command == cmdWriteConConfig;
}

TEST(StationIdentity, AStationThatChangesDuringAWriteGetsNothingMoreAndNoRestart) {
    struct Case {
        const char* moment;
        std::function<void(IdentityRig&)> arrange;
        std::function<Outcome(IdentityRig&)> run;
        bool anyWrite;  // whether writes reached the station before the change was seen
    };
    const Case cases[] = {
        {"after the snapshot, before the first write",
         [](IdentityRig& r) {
             // The file is still written and success is reported, so the snapshot completes; only
             // saving the .image file triggers the change, which is after the snapshot and before
             // any write.
             r.store.setFileWriter([&r](const QString& path, const QByteArray& bytes, QString*) {
                 QFile f(path);
                 const bool ok = f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
                 if (path.endsWith(QLatin1String(".image")))
                     r.cableMoves();
                 return ok;
             });
         },
         [](IdentityRig& r) { return r.programKeys(); }, false},
        {"between two writes of a page",
         [](IdentityRig& r) {
             // The first write is let through and the change lands on the second, which is why
             // this case has writes that reached the station.
             r.station.setRequestWatcher([&r, seen = 0](int command) mutable {
                 if (isWrite(command) && ++seen == 2)
                     r.cableMoves();
             });
         },
         [](IdentityRig& r) { return r.programKeys(); }, true},
        {"between the last write and the restart",
         [](IdentityRig& r) {
             // The flag stays set after the first write, so the first read request sent after any
             // write triggers the change.
             r.station.setRequestWatcher([&r, written = false](int command) mutable {
                 written = written || isWrite(command);
                 if (written && (command == cmdReadEeprom16 || command == cmdReadEeprom32 ||
                                 command == cmdReadConConfig))
                     r.cableMoves();
             });
         },
         [](IdentityRig& r) { return r.programKeys(); }, true},
        {"between two pages of one operation",
         [](IdentityRig& r) {
             // The first page's restart goes to the station that was read; the second page must
             // then see the other serial.
             r.station.setRequestWatcher([&r](int command) {
                 if (command == cmdResetAll)
                     r.cableMoves();
             });
         },
         [](IdentityRig& r) {
             // As a configuration file's pages: loaded by the user, so for any station.
             r.models.keys.setSource(StoreSource::loaded());
             r.models.network.setSource(StoreSource::loaded());
             // Both programs run inside one guarded operation, so the second page is checked
             // against the serial read at the start.
             r.guard.begin(QStringLiteral("program"));
             EXPECT_EQ(r.programKeys(), Outcome::Complete);
             // A changed URL gives the network page something to write.
             r.models.network.setValue(network::Field::Url,
                                       QStringLiteral("ws://elsewhere.example.net/ocpp"));
             const Outcome second = r.models.network.program(r.observer);
             r.guard.end();
             return second;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moment);
        IdentityRig rig;
        c.arrange(rig);
        const int resetsBefore = rig.station.received(cmdResetAll);
        EXPECT_EQ(c.run(rig), Outcome::Failed);
        // If the hook never fired, the case did not exercise its moment, so the remaining checks
        // are skipped.
        ASSERT_TRUE(rig.moved);
        EXPECT_TRUE(rig.guard.stationChanged());
        // Nothing is written once the change is seen, and the other station is not restarted.
        if (!c.anyWrite) {
            EXPECT_EQ(rig.writes(), 0);
        }
        // Only the "pages" case sends one restart, the first page's. For example, it expects
        // resetsBefore + 1, while every other case expects resetsBefore.
        EXPECT_EQ(rig.station.received(cmdResetAll),
                  resetsBefore + (QLatin1String(c.moment).contains(QLatin1String("pages")) ? 1 : 0));
        ASSERT_FALSE(rig.prompter.shown.empty());
        EXPECT_EQ(rig.prompter.shown.back().text,
                  kStationChanged.arg(QStringLiteral("20230017"), QString::fromLatin1(kOtherSerial)));
        // The snapshot is in the folder of the station that was read.
        ASSERT_FALSE(rig.store.list(QStringLiteral("20230017")).empty());
        // No snapshot may be filed under the serial of the station that answered later.
        EXPECT_TRUE(rig.store.list(QString::fromLatin1(kOtherSerial)).empty());
    }
}

TEST(StationIdentity, AStationWithoutASerialIsProgrammedAsAnyOther) {
    sim::Scenario s = *sim::Scenario::builtIn(QStringLiteral("default"));
    s.serial.clear();
    test::ContextRig rig(s);
    SnapshotStore store(rig.dir.filePath(QStringLiteral("snapshots")));
    struct Approve : ChangeReview {
        bool approve(const Changes&) override { return true; }
    } review;
    WriteGuard guard(store, review);
    rig.ctx.writes = &guard;
    StationModels models(rig.ctx);
    models.join();
    ReadPlan plan = config::readPlan(models);
    RecordingObserver o;
    ASSERT_EQ(runRead(rig.ctx, plan, o), Outcome::Complete);
    ASSERT_TRUE(models.station.serial().isEmpty());
    models.keys.setValue(QStringLiteral("LightIntensity"), QStringLiteral("61"));
    // On failure, the prompts shown so far are printed, joined by '|'.
    EXPECT_EQ(models.keys.program(o), Outcome::Complete) << rig.prompter.texts().join('|').toStdString();
    EXPECT_FALSE(guard.stationChanged());
    // Exactly one snapshot is stored, and it is listed under the empty serial.
    EXPECT_EQ(store.list(QStringLiteral("")).size(), 1u);
}

}  // namespace
}  // namespace sd
