// Program writes only a store that came from the station it writes to, or that the user loaded: a page never
// read asks to read first and writes nothing unless told to, a page read from one station refuses another,
// a page opened from a configuration file goes to any station. On the virtual station, in virtual time.
#include "link/StationCommands.h"
#include "station/StationSet.h"
#include "support/ContextRig.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace sd {
namespace {

using test::ContextRig;

struct GuardRig : ContextRig {
    GuardRig() { models.join(); }
    // Read ChargeStation into a set of models; the counters then start again at what follows.
    Outcome read(StationModels& into) {
        ReadPlan plan = config::readPlan(into);
        RecordingObserver o;
        const Outcome outcome = runRead(ctx, plan, o);
        station.resetCounters();
        return outcome;
    }
    int writes() const {
        int n = 0;
        for (int command : {cmdWriteEeprom16, cmdWriteEeprom32, cmdEraseEeprom16, cmdEraseEeprom32,
                            cmdWriteConConfig, cmdChangeAddress, cmdResetConnectors, cmdResetAll})
            n += station.received(command);
        return n;
    }
    QByteArray chargePoint() const { return station.eeprom(kChargePointAddress, 0, 0x4000); }
    void setSerial(const QByteArray& bytes) { station.setEeprom(kChargePointAddress, 0, bytes); }

    StationModels models{ctx};
    RecordingObserver observer;
};

struct Page {
    const char* name;
    std::function<Outcome(StationModels&, FlowObserver&)> program;
};
const Page kPages[] = {
    {"keys", [](StationModels& m, FlowObserver& o) { return m.keys.program(o); }},
    {"connectors", [](StationModels& m, FlowObserver& o) { return m.connectors.program(o); }},
    {"network", [](StationModels& m, FlowObserver& o) { return m.network.program(o); }},
};

// What a page must not have done after a refusal: no write of any kind, no result shown, no error box.
void expectNothingWritten(const GuardRig& rig, const QByteArray& before, const char* page) {
    EXPECT_EQ(rig.writes(), 0) << page;
    EXPECT_EQ(rig.chargePoint(), before) << page;
    EXPECT_FALSE(rig.observer.statuses().contains(kProgrammingComplete)) << page;
    EXPECT_FALSE(rig.observer.statuses().contains(kProgrammingFailed)) << page;
    EXPECT_TRUE(rig.prompter.shown.empty()) << page << ": " << rig.prompter.texts().join('|').toStdString();
}

TEST(ProgramGuard, APageNeverReadAsksToReadAndWithoutYesWritesNothing) {
    for (const Page& page : kPages) {
        GuardRig rig;
        const QByteArray before = rig.chargePoint();
        EXPECT_EQ(page.program(rig.models, rig.observer), Outcome::Declined) << page.name;
        EXPECT_EQ(rig.prompter.questions, QStringList{kNotReadQuestion}) << page.name;
        expectNothingWritten(rig, before, page.name);
    }
}

TEST(ProgramGuard, YesReadsTheStationKeepsTheEditsAndWrites) {
    GuardRig rig;
    StationModels reference(rig.ctx);
    reference.join();
    ASSERT_EQ(rig.read(reference), Outcome::Complete);
    const QString pause = reference.keys.value(QStringLiteral("SmartChargePause")) == QLatin1String("1")
                              ? QStringLiteral("0")
                              : QStringLiteral("1");

    // The keys: the one value edited goes to the station, every other key keeps what the station held.
    rig.models.keys.enterValue(QStringLiteral("SmartChargePause"), pause);
    rig.prompter.answers = {true};
    EXPECT_EQ(rig.models.keys.program(rig.observer), Outcome::Complete)
        << rig.prompter.texts().join('|').toStdString();
    EXPECT_EQ(rig.prompter.questions, QStringList{kNotReadQuestion});
    EXPECT_GT(rig.writes(), 0);
    EXPECT_EQ(rig.models.keys.source().kind, StoreSource::Kind::Station);
    // The keys go into the boxes of the connector list: the list was read with them.
    EXPECT_EQ(rig.models.connectors.source().kind, StoreSource::Kind::Station);

    // The connectors, now read, and the network, untouched: what the station held is written back.
    for (const Page& page : {kPages[1], kPages[2]}) {
        const bool read = page.name == std::string("connectors");
        rig.prompter.answers = {true};
        rig.prompter.questions.clear();
        rig.station.resetCounters();
        EXPECT_EQ(page.program(rig.models, rig.observer), Outcome::Complete)
            << page.name << rig.prompter.texts().join('|').toStdString();
        EXPECT_EQ(rig.prompter.questions, read ? QStringList() : QStringList{kNotReadQuestion}) << page.name;
        EXPECT_GT(rig.writes(), 0) << page.name;
    }
    // A fresh connector list, asked and read on its own, writes back what the station held.
    {
        GuardRig fresh;
        fresh.prompter.answers = {true};
        EXPECT_EQ(fresh.models.connectors.program(fresh.observer), Outcome::Complete);
        EXPECT_EQ(fresh.prompter.questions, QStringList{kNotReadQuestion});
        StationModels check(fresh.ctx);
        check.join();
        ASSERT_EQ(fresh.read(check), Outcome::Complete);
        for (int row = 1; row <= 20; ++row)
            EXPECT_EQ(check.connectors.cellText(row, 1), reference.connectors.cellText(row, 1)) << row;
    }

    StationModels after(rig.ctx);
    after.join();
    ASSERT_EQ(rig.read(after), Outcome::Complete);
    for (const auto& row : ConfigurationKeysModel::keyTable()) {
        EXPECT_EQ(after.keys.value(row.key),
                  row.key == QLatin1String("SmartChargePause") ? pause : reference.keys.value(row.key))
            << row.key.toStdString();
    }
    EXPECT_EQ(after.connectors.ConListCount(), reference.connectors.ConListCount());
    for (int row = 1; row <= 20; ++row) {
        for (int column = 1; column < ConnectorsModel::kColumns; ++column)
            EXPECT_EQ(after.connectors.cellText(row, column), reference.connectors.cellText(row, column))
                << row << "/" << column;
    }
    EXPECT_EQ(after.network.memData().ReadSectionValues(QStringLiteral("Network")),
              reference.network.memData().ReadSectionValues(QStringLiteral("Network")));
}

TEST(ProgramGuard, APageReadFromOneStationIsNotWrittenToAnother) {
    const struct {
        const char* name;
        QByteArray readFrom;  // the ChargePoint's serial block when read; empty: as the scenario has it
        QByteArray programTo;
    } cases[] = {
        {"another serial", {}, QByteArray("OTHER-SERIAL\0", 13)},
        {"an unprogrammed station", {}, QByteArray(32, '\xFF')},
        {"from an unprogrammed station to a programmed one", QByteArray(32, '\xFF'),
         QByteArray("20230017\0", 9)},
    };
    for (const auto& c : cases) {
        for (const Page& page : kPages) {
            GuardRig rig;
            if (!c.readFrom.isEmpty())
                rig.setSerial(c.readFrom);
            ASSERT_EQ(rig.read(rig.models), Outcome::Complete) << c.name;
            rig.setSerial(c.programTo);
            const QByteArray before = rig.chargePoint();
            EXPECT_EQ(page.program(rig.models, rig.observer), Outcome::Declined)
                << c.name << ": " << page.name;
            EXPECT_EQ(rig.prompter.questions, QStringList{kNotReadQuestion}) << c.name << ": " << page.name;
            expectNothingWritten(rig, before, page.name);
        }
    }
    // The same station, unprogrammed serial included, is written without a question.
    for (const QByteArray& serial : {QByteArray(), QByteArray(32, '\xFF')}) {
        for (const Page& page : kPages) {
            GuardRig rig;
            if (!serial.isEmpty())
                rig.setSerial(serial);
            ASSERT_EQ(rig.read(rig.models), Outcome::Complete);
            EXPECT_EQ(page.program(rig.models, rig.observer), Outcome::Complete)
                << page.name << rig.prompter.texts().join('|').toStdString();
            EXPECT_TRUE(rig.prompter.questions.isEmpty()) << page.name;
        }
    }
}

TEST(ProgramGuard, APageOpenedFromAFileIsWrittenToAnyStationWithoutAQuestion) {
    GuardRig saved;
    ASSERT_EQ(saved.read(saved.models), Outcome::Complete);
    IniDocument file;
    ASSERT_TRUE(config::assemble(saved.models, &file));
    const QString path = saved.dir.filePath(QStringLiteral("site.kvr"));
    QString error;
    ASSERT_TRUE(config::writeConfiguration(saved.models, &file, path, &error)) << error.toStdString();

    for (const Page& page : kPages) {
        GuardRig rig;
        rig.setSerial(QByteArray("OTHER-SERIAL\0", 13));
        IniDocument opened;
        ASSERT_EQ(config::openConfiguration(rig.models, rig.prompter, path, &opened).result,
                  config::Opened::Loaded);
        rig.station.resetCounters();
        EXPECT_EQ(page.program(rig.models, rig.observer), Outcome::Complete)
            << page.name << rig.prompter.texts().join('|').toStdString();
        EXPECT_TRUE(rig.prompter.questions.isEmpty()) << page.name;
        EXPECT_GT(rig.writes(), 0) << page.name;
    }
}

}  // namespace
}  // namespace sd
