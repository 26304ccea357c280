// A write is reported done only when it is: the restart is part of it, a moved box answers at its new
// address, the connector list reads back as written in every firmware range, the whitelist's firmware
// ranges include 256, and a whitelist Program that fails after the erase says what the station now holds.
// On the virtual station, in virtual time.
#include "link/ConnectorForms.h"
#include "link/StationCommands.h"
#include "station/ConnectorsModel.h"
#include "station/Snapshots.h"
#include "station/StationSet.h"
#include "station/WhitelistRecords.h"
#include "support/ContextRig.h"

#include <gtest/gtest.h>

#include <functional>

namespace sd {
namespace {

struct Rig : test::ContextRig {
    explicit Rig(sim::Scenario s = *sim::Scenario::builtIn(QStringLiteral("default")))
        : ContextRig(std::move(s)) {
        models.join();
    }
    Outcome read() {
        ReadPlan plan = config::readPlan(models);
        RecordingObserver o;
        const Outcome outcome = runRead(ctx, plan, o);
        station.resetCounters();
        return outcome;
    }
    // The cards the station's whitelist area holds now, as a Read would find them.
    int stationCards() {
        const unsigned sw = station.swVersion();
        const whitelist::Layout& l = whitelist::layoutFor(sw);
        const whitelist::Header h = whitelist::decodeHeader(
            station.eeprom(kChargePointAddress, l.header, whitelist::kHeaderReadBytes));
        return static_cast<int>(
            whitelist::decodeArea(station.eeprom(kChargePointAddress, l.area, int(l.readBytes)), sw,
                                  h.position)
                .entries.size());
    }
    void addFault(sim::Fault::Kind kind, int command, qint64 address = -1) {
        sim::Fault f;
        f.kind = kind;
        f.command = command;
        f.unit = kChargePointAddress;
        f.address = address;
        f.count = -1;
        station.addFault(f);
    }

    StationModels models{ctx};
    RecordingObserver observer;
};

bool anyShownContains(const test::ScriptedPrompter& p, const QString& part) {
    return p.texts().join(QLatin1Char('|')).contains(part);
}

TEST(WriteOutcome, ARestartTheChargePointDoesNotConfirmFailsEveryWrite) {
    struct Case {
        const char* flow;
        std::function<Outcome(Rig&)> run;
    } cases[] = {
        {"keys program", [](Rig& r) { return r.models.keys.program(r.observer); }},
        {"connectors program", [](Rig& r) { return r.models.connectors.program(r.observer); }},
        {"network program", [](Rig& r) { return r.models.network.program(r.observer); }},
        {"whitelist program",
         [](Rig& r) {
             r.prompter.answers = {true};
             return r.models.cards.WlProgram(r.observer);
         }},
        {"whitelist clear",
         [](Rig& r) {
             r.prompter.answers = {true};
             return r.models.cards.WlClear(r.observer);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flow);
        Rig rig;
        ASSERT_EQ(rig.read(), Outcome::Complete);
        ASSERT_EQ(rig.models.cards.WlRead(rig.observer), Outcome::Complete);
        rig.addFault(sim::Fault::Kind::Drop, cmdResetAll);
        rig.observer = RecordingObserver();
        EXPECT_EQ(c.run(rig), Outcome::Failed);
        EXPECT_GE(rig.station.received(cmdResetAll), 1);
        EXPECT_FALSE(rig.observer.statuses().contains(kProgrammingComplete));
        EXPECT_NE(rig.observer.lastStatus(), QStringLiteral("Clearing complete."));
        EXPECT_TRUE(
            anyShownContains(rig.prompter, QStringLiteral("takes effect when the station restarts")) ||
            anyShownContains(rig.prompter, QStringLiteral("take effect when the station restarts")))
            << rig.prompter.texts().join('|').toStdString();
    }
}

TEST(WriteOutcome, AMovedBoxThatIsSilentAtItsNewAddressFailsTheProgramNamingIt) {
    Rig rig;
    ASSERT_EQ(rig.read(), Outcome::Complete);
    rig.models.connectors.setRowPosition(3);
    ASSERT_TRUE(rig.models.connectors.ToTop());
    // Box 20220815 takes address 1 and is heard no more there.
    rig.station.setSilentUnit(1, true);
    EXPECT_EQ(rig.models.connectors.program(rig.observer), Outcome::Failed);
    EXPECT_TRUE(anyShownContains(rig.prompter,
                                 QStringLiteral("ChargeBox 20220815 did not answer at its new address 1.")))
        << rig.prompter.texts().join('|').toStdString();
    EXPECT_EQ(rig.station.received(cmdResetAll), 0);
}

TEST(WriteOutcome, TheConnectorListVerifyComparesWhatItReadsBackInEveryRange) {
    for (unsigned sw : {256u, 300u, 1023u, 1061u}) {
        SCOPED_TRACE(sw);
        sim::Scenario s = *sim::Scenario::builtIn(QStringLiteral("default"));
        s.swVersion = sw;
        Rig rig(s);
        // The connector list alone, as its page reads it.
        ConnectorsModel model(rig.ctx);
        ReadPlan plan;
        plan.pages.push_back(model.reader());
        ASSERT_EQ(runRead(rig.ctx, plan, rig.observer), Outcome::Complete);
        model.setRowPosition(3);
        ASSERT_TRUE(model.ToTop());
        const qint64 list = connectors::layoutFor(sw).list.address;
        rig.addFault(sim::Fault::Kind::ZeroData, cmdReadEeprom16, list);
        rig.addFault(sim::Fault::Kind::ZeroData, cmdReadEeprom32, list);
        EXPECT_EQ(model.program(rig.observer), Outcome::Failed);
        EXPECT_TRUE(anyShownContains(rig.prompter, QStringLiteral("different from the station")))
            << rig.prompter.texts().join('|').toStdString();
    }
}

TEST(WriteOutcome, TheWhitelistIsErasedOnEitherSideOfFirmware256) {
    for (unsigned sw : {255u, 256u, 257u}) {
        SCOPED_TRACE(sw);
        {
            Rig rig(test::StationRig::scenario(QStringLiteral("lm"), sw));
            ASSERT_GT(rig.stationCards(), 0);
            rig.prompter.answers = {true};
            EXPECT_EQ(rig.models.cards.WlClear(rig.observer), Outcome::Complete);
            EXPECT_EQ(rig.stationCards(), 0);
        }
        {
            // A card removed from the list is no longer in the station.
            Rig rig(test::StationRig::scenario(QStringLiteral("lm"), sw));
            ASSERT_GT(rig.stationCards(), 2);
            const QDateTime expiry(QDate(2030, 6, 1), QTime(12, 0), Qt::UTC);
            rig.models.cards.setEntries({{QStringLiteral("CARD1"), expiry, QStringLiteral("G"), 0, 160},
                                         {QStringLiteral("CARD2"), expiry, QStringLiteral("G"), 0, 160}});
            rig.prompter.answers = {true};
            EXPECT_EQ(rig.models.cards.WlProgram(rig.observer), Outcome::Complete);
            EXPECT_EQ(rig.stationCards(), 2);
        }
    }
}

TEST(WriteOutcome, AWhitelistProgramFailingAfterTheEraseSaysWhatIsLeftAndWhichSnapshotGivesTheOldListBack) {
    Rig rig;
    SnapshotStore store(rig.dir.filePath(QStringLiteral("snapshots")));
    struct Yes : ChangeReview {
        bool approve(const Changes&) override { return true; }
    } review;
    WriteGuard guard(store, review);
    rig.ctx.writes = &guard;
    ASSERT_EQ(rig.models.cards.WlRead(rig.observer), Outcome::Complete);
    const unsigned sw = rig.station.swVersion();
    rig.addFault(sim::Fault::Kind::Drop, sw >= 256 ? cmdWriteEeprom32 : cmdWriteEeprom16,
                 whitelist::layoutFor(sw).area);
    rig.prompter.answers = {true};
    EXPECT_EQ(rig.models.cards.WlProgram(rig.observer), Outcome::Failed);
    ASSERT_TRUE(guard.lastSnapshot());
    const QString all = rig.prompter.texts().join('|');
    EXPECT_TRUE(all.contains(QStringLiteral("the old list is gone"))) << all.toStdString();
    // The erase went through, the list's first piece too before its reply was lost.
    EXPECT_TRUE(all.contains(QStringLiteral("The station now holds 1 card."))) << all.toStdString();
    EXPECT_EQ(rig.stationCards(), 1);
    EXPECT_TRUE(all.contains(QStringLiteral("Snapshot %1 holds the old list").arg(guard.lastSnapshot()->id)))
        << all.toStdString();
}

}  // namespace
}  // namespace sd
