// The desktop tool asks before it throws away edits not yet programmed or saved: closing the window, Read
// ChargeStation, Open and Default Configuration, and Import CSV; Cancel changes nothing. Virtual station,
// virtual time, scripted dialogs.
#include "station/StationSet.h"
#include "support/AppRig.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

namespace sd {
namespace {

using test::AppRig;

void editModel(AppRig& rig) {
    rig.find<QLineEdit>(QStringLiteral("Stn_Model_Edit"))->setText(QStringLiteral("KV-22"));
}
void editWhitelist(AppRig& rig) {
    rig.find<QPushButton>(QStringLiteral("Prc_WlAdd_Button"))->click();
}

TEST(UnsavedEditsWindow, CloseAsksOnlyWhenEditsWouldBeLost) {
    {
        AppRig rig;
        rig.main.show();
        ASSERT_TRUE(rig.main.ReadChargeStation());
        EXPECT_TRUE(rig.main.close());
        EXPECT_TRUE(rig.prompter.questions.isEmpty());
    }
    AppRig rig;
    rig.main.show();
    editWhitelist(rig);
    editModel(rig);
    rig.prompter.answers = {false};
    EXPECT_FALSE(rig.main.close());
    EXPECT_TRUE(rig.main.isVisible());
    EXPECT_FALSE(rig.main.com().CancelRequested);
    ASSERT_EQ(rig.prompter.questions.size(), 1);
    EXPECT_EQ(rig.prompter.questions[0], discardEditsQuestion({EditedPage::Station, EditedPage::Whitelist}));
    EXPECT_EQ(rig.prompter.defaults.back(), Prompter::Default::No);
    rig.prompter.answers = {true};
    EXPECT_TRUE(rig.main.close());
    EXPECT_TRUE(rig.main.com().CancelRequested);
}

// Each action asks about the pages it replaces, only those: Cancel leaves the edit and asks the station and
// the file dialogs nothing; Discard goes on.
TEST(UnsavedEditsWindow, ActionsAskBeforeReplacingEdits) {
    struct Case {
        const char* action;
        std::function<void(AppRig&)> run;
        std::function<void(AppRig&)> edit;   // what the action replaces
        std::function<void(AppRig&)> other;  // what it leaves alone
        EditedPage page;
    } cases[] = {
        {"Read ChargeStation", [](AppRig& r) { r.main.ReadChargeStation(); }, editModel, editWhitelist,
         EditedPage::Station},
        {"Open Configuration", [](AppRig& r) { r.main.OpenConfiguration(); }, editModel, editWhitelist,
         EditedPage::Station},
        {"Default Configuration", [](AppRig& r) { r.main.DefaultConfiguration(); }, editModel, editWhitelist,
         EditedPage::Station},
        {"Import CSV", [](AppRig& r) { r.find<QPushButton>(QStringLiteral("Prc_WlImport_Button"))->click(); },
         editWhitelist, editModel, EditedPage::Whitelist},
    };
    // Default Configuration goes on to say that its file is missing.
    config::overrideDefaultFilePath(QStringLiteral("/nonexistent/default.dat"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        AppRig rig;
        c.edit(rig);
        const QString model = rig.main.stationModels().station.modelText();
        const int rows = rig.main.stationModels().cards.entryCount();
        rig.prompter.answers = {false};
        c.run(rig);
        EXPECT_EQ(rig.prompter.questions, QStringList{discardEditsQuestion({c.page})});
        EXPECT_TRUE(rig.station.receivedPayloads().isEmpty());
        EXPECT_TRUE(rig.files.requests.empty());
        EXPECT_TRUE(rig.prompter.shown.empty());
        EXPECT_EQ(rig.main.stationModels().station.modelText(), model);
        EXPECT_EQ(rig.main.stationModels().cards.entryCount(), rows);

        // Discard: the action goes on to its station exchange, its dialog or its file.
        rig.prompter.answers = {true};
        c.run(rig);
        EXPECT_EQ(rig.prompter.questions.size(), 2);
        EXPECT_TRUE(!rig.station.receivedPayloads().isEmpty() || !rig.files.requests.empty() ||
                    !rig.prompter.shown.empty());

        // An edit elsewhere is not the action's business.
        AppRig other;
        c.other(other);
        c.run(other);
        EXPECT_TRUE(other.prompter.questions.isEmpty()) << other.prompter.questions.join('|').toStdString();
    }
    config::overrideDefaultFilePath({});
}

}  // namespace
}  // namespace sd
