// Program writes only a store that came from the station it writes to, or that the user loaded: a page never
// read asks to read first and writes nothing unless told to, a page read from one station refuses another,
// a page opened from a configuration file goes to any station. On the virtual station, in virtual time.
#include "link/StationCommands.h"
#include "station/Snapshots.h"
#include "station/StationSet.h"
#include "station/WhitelistRecords.h"
#include "support/ContextRig.h"

#include <QDir>
#include <QFile>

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
    int writes() const { return writesReceived(); }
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

// ---------------------------------------------------------------- what a write changes, and its snapshot

// A review that keeps what it was shown and answers as told.
struct RecordingReview : ChangeReview {
    bool approve(const Changes& changes) override {
        shown.push_back(changes);
        return answer;
    }
    bool answer = true;
    std::vector<Changes> shown;
};

struct WriteGuardRig : GuardRig {
    WriteGuardRig() {
        ctx.writes = &guard;
        EXPECT_EQ(read(models), Outcome::Complete);
    }
    QString snapshotRoot() const { return dir.filePath(QStringLiteral("snapshots")); }

    SnapshotStore store{snapshotRoot()};
    RecordingReview review;
    WriteGuard guard{store, review};
};

const QString kNewUrl = QStringLiteral("ws://elsewhere.example.net/ocpp");

TEST(WriteGuard, TheReviewSeesExactlyTheEditedValuesAndNoWritesNothing) {
    struct Case {
        const char* page;
        std::function<void(StationModels&)> edit;
        std::function<Outcome(StationModels&, FlowObserver&)> program;
        std::vector<std::pair<QString, QString>> changed;  // section, key
    };
    const Case cases[] = {
        // The boxes take the light intensity too, and the station's erased 32-bit UseBackend word gets the
        // value the page holds: the write does both, so the list says both.
        {"keys",
         [](StationModels& m) { m.keys.setValue(QStringLiteral("LightIntensity"), QStringLiteral("77")); },
         kPages[0].program,
         {{QStringLiteral("Settings"), QStringLiteral("LightIntensity")},
          {QString(), QStringLiteral("ChargeBox 20230042: LightIntensity")},
          {QString(), QStringLiteral("ChargeBox 20230043: LightIntensity")},
          {QString(), QStringLiteral("ChargeBox 20220815: LightIntensity")},
          {QString(), QStringLiteral("keys block at 0x2404")}}},
        {"network",
         [](StationModels& m) { m.network.setValue(network::Field::Url, kNewUrl); },
         kPages[2].program,
         {{QStringLiteral("Network"), QStringLiteral("URL")}}},
        // The box at position 2 moves to the top: both positions change boxes, their settings with them; the
        // erased RF table is written with the list.
        {"connectors",
         [](StationModels& m) {
             m.connectors.setRowPosition(2);
             m.connectors.ToTop();
         },
         kPages[1].program,
         {{QStringLiteral("Connector1"), QStringLiteral("Serial")},
          {QStringLiteral("Connector2"), QStringLiteral("Serial")},
          {QString(), QStringLiteral("RF table")}}},
    };
    for (const Case& c : cases) {
        WriteGuardRig rig;
        const QByteArray before = rig.chargePoint();
        const IniDocument storeBefore = rig.models.keys.memData();
        c.edit(rig.models);
        rig.review.answer = false;
        EXPECT_EQ(c.program(rig.models, rig.observer), Outcome::Declined) << c.page;
        ASSERT_EQ(rig.review.shown.size(), 1u) << c.page;
        std::vector<std::pair<QString, QString>> shown;
        for (const Change& ch : rig.review.shown[0]) {
            EXPECT_EQ(ch.page, QLatin1String(c.page));
            if (ch.key != QLatin1String("PhaseConnected") && ch.key != QLatin1String("kWhMeterAddress") &&
                ch.key != QLatin1String("Relay32A") && ch.key != QLatin1String("CableLock") &&
                ch.key != QLatin1String("Input1") && ch.key != QLatin1String("Input2"))
                shown.push_back({ch.section, ch.key});
        }
        EXPECT_EQ(shown, c.changed) << c.page << ": "
                                    << describe(rig.review.shown[0]).join('|').toStdString();
        expectNothingWritten(rig, before, c.page);
        EXPECT_TRUE(rig.store.list().empty()) << c.page;
        // The store still holds what the station holds: the edit stays an edit.
        EXPECT_EQ(rig.models.keys.memData().GetStrings(), storeBefore.GetStrings()) << c.page;
    }
}

TEST(WriteGuard, TheSnapshotHoldsWhatTheStationHeldAndRevertingItGivesBackItsBytes) {
    WriteGuardRig rig;
    const QByteArray before = rig.chargePoint();
    const QString oldUrl = rig.models.network.shownNetwork().url;
    rig.models.network.setValue(network::Field::Url, kNewUrl);
    ASSERT_EQ(rig.models.network.program(rig.observer), Outcome::Complete);
    ASSERT_NE(rig.chargePoint(), before);
    ASSERT_EQ(rig.review.shown.size(), 1u);
    ASSERT_EQ(rig.review.shown[0].size(), 1u);
    EXPECT_EQ(rig.review.shown[0][0].station, oldUrl);
    EXPECT_EQ(rig.review.shown[0][0].proposed, kNewUrl);

    // Taken before the first write: it holds the old value, in a file Open Configuration takes.
    const std::vector<SnapshotInfo> kept = rig.store.list();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].operation, QStringLiteral("network-program"));
    EXPECT_EQ(kept[0].serial, rig.models.station.serial());
    const config::OpenResult opened = config::checkConfiguration(rig.prompter, kept[0].file);
    ASSERT_EQ(opened.result, config::Opened::Loaded) << rig.prompter.texts().join('|').toStdString();
    EXPECT_EQ(opened.file.ReadString(QStringLiteral("Network"), QStringLiteral("URL"), {}), oldUrl);

    // Revert: the snapshot programmed back through the same flow (its own snapshot first).
    StationModels again(rig.ctx);
    again.join();
    ASSERT_EQ(rig.read(again), Outcome::Complete);
    ASSERT_TRUE(config::distribute(again, rig.prompter, opened.file, opened.oldLayout));
    ASSERT_EQ(again.network.program(rig.observer), Outcome::Complete);
    EXPECT_EQ(rig.chargePoint(), before);
    EXPECT_EQ(rig.store.list().size(), 2u);
}

TEST(WriteGuard, ASnapshotFolderThatCannotBeMadeWritesNothingAndNamesIt) {
    WriteGuardRig rig;
    // A file where the folder would go.
    QFile blocker(rig.snapshotRoot());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QByteArray before = rig.chargePoint();
    rig.models.network.setValue(network::Field::Url, kNewUrl);
    EXPECT_EQ(rig.models.network.program(rig.observer), Outcome::Failed);
    EXPECT_EQ(rig.writes(), 0);
    EXPECT_EQ(rig.chargePoint(), before);
    ASSERT_FALSE(rig.prompter.shown.empty());
    EXPECT_TRUE(rig.prompter.shown.back().text.contains(QDir::toNativeSeparators(rig.snapshotRoot())))
        << rig.prompter.shown.back().text.toStdString();
}

TEST(WriteGuard, WhitelistClearKeepsTheCardsItErases) {
    WriteGuardRig rig;
    RecordingObserver o;
    ASSERT_EQ(rig.models.cards.WlRead(o), Outcome::Complete);
    const int cards = rig.models.cards.entryCount();
    ASSERT_GT(cards, 0);
    rig.prompter.answers = {true};
    ASSERT_EQ(rig.models.cards.WlClear(o), Outcome::Complete);
    ASSERT_EQ(rig.review.shown.size(), 1u);
    // Every card, and the header's version and position, which the Clear writes too.
    EXPECT_EQ(int(rig.review.shown[0].size()), cards + 2);
    const std::vector<SnapshotInfo> kept = rig.store.list();
    ASSERT_EQ(kept.size(), 1u);
    QFile csv(kept[0].whitelistFile);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << kept[0].whitelistFile.toStdString();
    QString error;
    const auto entries = whitelist::fromCsv(csv.readAll(), &error);
    ASSERT_TRUE(entries) << error.toStdString();
    EXPECT_EQ(int(entries->size()), cards);
}

TEST(WriteGuard, EachStationKeepsItsNewestFiftySnapshots) {
    // Older snapshots of the station, as files of their names; then one write keeps one more.
    for (const int older : {SnapshotStore::kKept - 1, SnapshotStore::kKept}) {
        WriteGuardRig rig;
        const QDir folder(QDir(rig.snapshotRoot()).filePath(rig.models.station.serial()));
        ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
        for (int n = 0; n < older; ++n) {
            QFile f(folder.filePath(
                QStringLiteral("20200101-0000%1-000-program.kvr").arg(n, 2, 10, QLatin1Char('0'))));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        rig.models.network.setValue(network::Field::Url, kNewUrl);
        ASSERT_EQ(rig.models.network.program(rig.observer), Outcome::Complete);
        const std::vector<SnapshotInfo> kept = rig.store.list(rig.models.station.serial());
        ASSERT_EQ(int(kept.size()), std::min(older + 1, SnapshotStore::kKept)) << older;
        EXPECT_EQ(kept.front().operation, QStringLiteral("network-program"));
        // Only the oldest went, and only when there were more than fifty.
        EXPECT_EQ(folder.exists(QStringLiteral("20200101-000000-000-program.kvr")),
                  older < SnapshotStore::kKept)
            << older;
    }
}

TEST(WriteGuard, TheDesktopAsksWithTheChangesAndNoAsItsDefault) {
    test::ContextRig rig;
    PromptingReview review(rig.prompter);
    const Changes one{{QStringLiteral("keys"), QStringLiteral("Settings"), QStringLiteral("LightIntensity"),
                       QStringLiteral("80"), QStringLiteral("77")}};
    rig.prompter.answers = {true, false};
    EXPECT_TRUE(review.approve(one));
    EXPECT_FALSE(review.approve({}));
    ASSERT_EQ(rig.prompter.questions.size(), 2);
    EXPECT_TRUE(rig.prompter.questions[0].contains(QStringLiteral("keys\r\n  LightIntensity: 80 → 77")))
        << rig.prompter.questions[0].toStdString();
    EXPECT_EQ(rig.prompter.questions[1], kNoChangesQuestion);
    EXPECT_EQ(rig.prompter.defaults,
              (std::vector<Prompter::Default>{Prompter::Default::No, Prompter::Default::No}));
}

}  // namespace
}  // namespace sd
