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

// Every unit's memory, each box by its address with its serial and record: what a write leaves behind.
QStringList memoryOf(const sim::VirtualStation& station) {
    QStringList out{QString::fromLatin1(station.eeprom(kChargePointAddress, 0, 0x4000).toHex())};
    for (int address : station.boxAddresses())
        out << QStringLiteral("%1:%2:%3:%4")
                   .arg(address)
                   .arg(station.boxSerial(address))
                   .arg(station.boxConfig(address))
                   .arg(QString::fromLatin1(station.eeprom(address, 0, 0x200).toHex()));
    return out;
}

TEST(WriteOutcome, ARestartTheChargePointDoesNotConfirmIsItsOwnOutcomeAndTheWriteStands) {
    const QString programmed = QStringLiteral(
        "Programming complete, but the ChargeStation did not confirm its restart. Restart it to apply the "
        "changes.");
    const QString cleared = QStringLiteral(
        "Clearing complete, but the ChargeStation did not confirm its restart. Restart it to apply the "
        "changes.");
    struct Case {
        const char* flow;
        std::function<Outcome(Rig&)> run;
        QString says;
    } cases[] = {
        {"keys program",
         [](Rig& r) {
             r.models.keys.setValue(QStringLiteral("LightIntensity"), QStringLiteral("77"));
             return r.models.keys.program(r.observer);
         },
         programmed},
        {"connectors program",
         [](Rig& r) {
             r.models.connectors.setRowPosition(3);
             EXPECT_TRUE(r.models.connectors.ToTop());
             return r.models.connectors.program(r.observer);
         },
         programmed},
        {"network program",
         [](Rig& r) {
             r.models.network.setValue(network::Field::Url, QStringLiteral("ws://elsewhere.example/ocpp"));
             return r.models.network.program(r.observer);
         },
         programmed},
        {"whitelist program",
         [](Rig& r) {
             r.prompter.answers = {true};
             return r.models.cards.WlProgram(r.observer);
         },
         programmed},
        {"whitelist clear",
         [](Rig& r) {
             r.prompter.answers = {true};
             return r.models.cards.WlClear(r.observer);
         },
         cleared},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flow);
        // The same write at a station that confirms and at one that does not: the same memory after.
        QStringList after[2];
        for (const bool confirms : {true, false}) {
            Rig rig;
            ASSERT_EQ(rig.read(), Outcome::Complete);
            ASSERT_EQ(rig.models.cards.WlRead(rig.observer), Outcome::Complete);
            if (!confirms)
                rig.addFault(sim::Fault::Kind::Drop, cmdResetAll);
            rig.observer = RecordingObserver();
            EXPECT_EQ(c.run(rig), confirms ? Outcome::Complete : Outcome::Unconfirmed);
            EXPECT_GE(rig.station.received(cmdResetAll), 1);
            after[confirms ? 0 : 1] = memoryOf(rig.station);
            if (confirms)
                continue;
            EXPECT_EQ(rig.observer.lastStatus(), c.says);
            // One warning with the text, and no error (the keys add their note on boxes that take no
            // writes).
            EXPECT_EQ(rig.prompter.texts().count(c.says), 1) << rig.prompter.texts().join('|').toStdString();
            for (const auto& shown : rig.prompter.shown)
                EXPECT_EQ(shown.kind, Prompter::Kind::Warning) << shown.text.toStdString();
            // The grid shows what the station holds.
            EXPECT_TRUE(c.says != cleared || rig.models.cards.entryCount() == 0);
        }
        EXPECT_EQ(after[0], after[1]);
    }
}

// The EEPROM reads the station received for one unit.
int readsAt(const sim::VirtualStation& station, int unit) {
    const QString to = QStringLiteral("%1FD").arg(unit, 2, 16, QLatin1Char('0')).toUpper();
    int n = 0;
    for (const QString& payload : station.receivedPayloads())
        n += payload.startsWith(to + QStringLiteral("F0")) || payload.startsWith(to + QStringLiteral("F8"))
                 ? 1
                 : 0;
    return n;
}

TEST(WriteOutcome, OnlyBoxesThatMovedAreAskedAndASilentOneFailsTheProgramAfterTheRestart) {
    const struct {
        const char* what;
        int silent;  // the address whose EEPROM reads go unanswered (its box takes its writes)
        Outcome outcome;
        const char* says;  // the one message, empty for none
    } cases[] = {
        // Box 20120301 stays at 5: it is not asked, so its silence does not matter.
        {"an unmoved box silent", 5, Outcome::Complete, ""},
        {"a moved box silent", 1, Outcome::Failed, "ChargeBox 20220815 did not answer at its new address 1."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        ASSERT_EQ(rig.read(), Outcome::Complete);
        // The box at 3 goes to the top: the boxes at 1, 2 and 3 move, the one at 5 stays.
        rig.models.connectors.setRowPosition(3);
        ASSERT_TRUE(rig.models.connectors.ToTop());
        for (const int command : {cmdReadEeprom16, cmdReadEeprom32}) {
            sim::Fault f;
            f.kind = sim::Fault::Kind::Drop;
            f.command = command;
            f.unit = c.silent;
            f.count = -1;
            rig.station.addFault(f);
        }
        EXPECT_EQ(rig.models.connectors.program(rig.observer), c.outcome);
        EXPECT_EQ(readsAt(rig.station, 5), 0);
        EXPECT_GE(readsAt(rig.station, 1), 1);
        // Written, so restarted either way.
        EXPECT_EQ(rig.station.received(cmdResetAll), 1);
        EXPECT_EQ(rig.station.boxSerial(1), 0x20220815u);
        if (QLatin1String(c.says).isEmpty()) {
            EXPECT_TRUE(rig.prompter.shown.empty()) << rig.prompter.texts().join('|').toStdString();
        } else {
            ASSERT_EQ(rig.prompter.shown.size(), 1u) << rig.prompter.texts().join('|').toStdString();
            EXPECT_EQ(rig.prompter.shown[0].kind, Prompter::Kind::Error);
            EXPECT_TRUE(rig.prompter.shown[0].text.startsWith(QLatin1String(c.says)))
                << rig.prompter.shown[0].text.toStdString();
        }
    }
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
