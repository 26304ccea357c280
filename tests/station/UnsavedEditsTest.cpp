// Which edits would be lost: each page names its own, what was read, programmed, saved or loaded is not lost,
// and a value the station holds as it is shown is not lost either. On the virtual station, in virtual time.
#include "station/StationSet.h"
#include "support/ContextRig.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

namespace sd {
namespace {

using test::ContextRig;

struct EditsRig : ContextRig {
    EditsRig() { models.join(); }
    Outcome read() {
        ReadPlan plan = config::readPlan(models);
        RecordingObserver o;
        return runRead(ctx, plan, o);
    }
    QStringList unsaved() const {
        QStringList names;
        for (EditedPage page : models.unsavedEdits())
            names << editedPageName(page);
        return names;
    }
    StationModels models{ctx};
};

struct Edit {
    const char* page;
    std::function<void(StationModels&)> apply;
};
const Edit kEdits[] = {
    {"Station", [](StationModels& m) { m.station.setModelText(QStringLiteral("KV-22")); }},
    {"Configuration Keys",
     [](StationModels& m) { m.keys.enterValue(QStringLiteral("HeartBeatInterval"), QStringLiteral("600")); }},
    {"Connectors", [](StationModels& m) { m.connectors.Add(); }},
    {"Network",
     [](StationModels& m) { m.network.setValue(network::Field::ApnName, QStringLiteral("apn.x")); }},
    {"ProgramCards", [](StationModels& m) { m.cards.setCard(1, QStringLiteral("A1B2")); }},
    {"ProgramCards (whitelist)", [](StationModels& m) { m.cards.WlAdd(); }},
};

TEST(UnsavedEdits, EachPageNamesOnlyItsOwnEditsUntilTheyAreKept) {
    for (bool readFirst : {false, true}) {
        for (const Edit& edit : kEdits) {
            SCOPED_TRACE(std::string(edit.page) + (readFirst ? " after a read" : " never read"));
            EditsRig rig;
            if (readFirst) {
                ASSERT_EQ(rig.read(), Outcome::Complete);
            }
            EXPECT_EQ(rig.unsaved(), QStringList{});
            edit.apply(rig.models);
            EXPECT_EQ(rig.unsaved(), QStringList{QLatin1String(edit.page)});
            // A configuration file keeps every page but the whitelist, an exported CSV the whitelist.
            rig.models.keepEdits(StationModels::kConfigurationPages);
            if (QLatin1String(edit.page) == QLatin1String("ProgramCards (whitelist)")) {
                EXPECT_EQ(rig.unsaved(), QStringList{QLatin1String(edit.page)});
                rig.models.cards.setCell(1, 1, QStringLiteral("CARD1"));
                ASSERT_TRUE(rig.models.cards.exportCsv(rig.dir.filePath(QStringLiteral("wl.csv"))));
            }
            EXPECT_EQ(rig.unsaved(), QStringList{});
        }
    }
}

// Program keeps what it wrote; a key Program does not write stays unsaved, and a value edited back to what
// the station holds is no edit.
TEST(UnsavedEdits, ProgramKeepsOnlyWhatTheStationNowHolds) {
    EditsRig rig;
    ASSERT_EQ(rig.read(), Outcome::Complete);
    auto& keys = rig.models.keys;
    const QString heartbeat = keys.value(QStringLiteral("HeartBeatInterval"));
    keys.enterValue(QStringLiteral("SmartChargePause"), QStringLiteral("0"));
    keys.enterValue(QStringLiteral("HeartBeatInterval"), QStringLiteral("600"));
    rig.models.network.setValue(network::Field::Url, QStringLiteral("ws://example.org/ocpp"));
    EXPECT_EQ(rig.unsaved(), (QStringList{QStringLiteral("Configuration Keys"), QStringLiteral("Network")}));

    RecordingObserver o;
    ASSERT_EQ(keys.program(o), Outcome::Complete) << rig.prompter.texts().join('|').toStdString();
    EXPECT_EQ(rig.unsaved(), (QStringList{QStringLiteral("Configuration Keys"), QStringLiteral("Network")}));
    keys.enterValue(QStringLiteral("HeartBeatInterval"), heartbeat);
    EXPECT_EQ(rig.unsaved(), QStringList{QStringLiteral("Network")});

    ASSERT_EQ(rig.models.network.program(o), Outcome::Complete)
        << rig.prompter.texts().join('|').toStdString();
    EXPECT_EQ(rig.unsaved(), QStringList{});
}

// The whitelist's order is the user's view of it: a sort loses nothing, a changed cell does.
TEST(UnsavedEdits, WhitelistRowsCountWithoutTheirOrder) {
    EditsRig rig;
    auto& cards = rig.models.cards;
    whitelist::Entry bb, aa;
    bb.cardId = QStringLiteral("BB");
    aa.cardId = QStringLiteral("AA");
    cards.setEntries({bb, aa});
    cards.sortByColumn(1);
    EXPECT_FALSE(cards.whitelistEdited());
    cards.setCell(2, 1, QStringLiteral("CC"));
    EXPECT_TRUE(cards.whitelistEdited());
    ASSERT_TRUE(cards.WlDelete(2));
    EXPECT_TRUE(cards.whitelistEdited());
}

}  // namespace
}  // namespace sd
