// The Station page as a view of its model: the values shown, change marking and the Restart panel.
#include "pages/Station.h"
#include "support/AppRig.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

namespace sd {
namespace {

using test::AppRig;

// The page shows what its model holds; the model's rules are tested with the model (tests/station).
TEST(StationPage, ShowsTheValuesOfItsModel) {
    AppRig rig;
    StationModel& model = rig.main.FormStation()->model();
    auto* version = rig.find<QLabel>(QStringLiteral("Stn_VersionValue_Label"));
    // Nothing read yet: the defaults follow the version.
    model.MemDataToUI(0x140);
    EXPECT_EQ(version->text(), QStringLiteral("0140."));
    EXPECT_EQ(rig.find<QLineEdit>(QStringLiteral("Stn_Identity_Edit"))->text(),
              QStringLiteral("KVR-P0000140"));
    EXPECT_EQ(rig.find<QLineEdit>(QStringLiteral("Stn_Model_Edit"))->text(), QStringLiteral("QRT"));
    EXPECT_EQ(rig.find<QLabel>(QStringLiteral("Stn_SerialValue_Label"))->text(), QString());
    model.memData().WriteString(QStringLiteral("Station"), QStringLiteral("BuildNr"), QStringLiteral("7"));
    model.memData().WriteString(QStringLiteral("Station"), QStringLiteral("Serial"), QStringLiteral("42"));
    model.MemDataToUI(312);
    EXPECT_EQ(version->text(), QStringLiteral("0138.7"));
    EXPECT_EQ(rig.find<QLabel>(QStringLiteral("Stn_SerialValue_Label"))->text(), QStringLiteral("42"));
    // Open and Default set the model's text; the editor follows.
    model.setModelText(QStringLiteral("From a file"));
    EXPECT_EQ(rig.find<QLineEdit>(QStringLiteral("Stn_Model_Edit"))->text(), QStringLiteral("From a file"));
}

TEST(StationPage, ShowsWhatAReadOfOlderFirmwareFound) {
    AppRig rig(*sim::Scenario::builtIn(QStringLiteral("fw-below-256")));
    ASSERT_TRUE(rig.main.ReadChargeStation());
    EXPECT_EQ(rig.find<QLabel>(QStringLiteral("Stn_VersionValue_Label"))->text(), QStringLiteral("00C8"));
    EXPECT_FALSE(rig.find<QLineEdit>(QStringLiteral("Stn_Identity_Edit"))->text().isEmpty());
}

TEST(StationPage, MarksAModelThatDiffersFromTheStation) {
    AppRig rig;
    auto* model = rig.find<QLineEdit>(QStringLiteral("Stn_Model_Edit"));
    model->setText(QStringLiteral("Other"));  // nothing read yet: no marking
    EXPECT_NE(editColor(model), kChangedColor);
    rig.prompter.answers = {true};  // the edit is discarded
    ASSERT_TRUE(rig.main.ReadChargeStation());
    const QString stationModel = model->text();
    model->setText(QStringLiteral("Other"));
    EXPECT_EQ(editColor(model), kChangedColor);
    model->setText(stationModel);
    EXPECT_NE(editColor(model), kChangedColor);
}

// The flow itself (question, resets, pauses) is the model's; the page shows its bar and is free again.
TEST(StationPage, RestartShowsItsStepsOnThePanelBar) {
    const QString question = QStringLiteral("The station will restart.\r\n\r\n\r\nAre you sure?");
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        AppRig rig;
        rig.prompter.answers = {yes};
        rig.find<QPushButton>(QStringLiteral("Stn_restart_button"))->click();
        rig.rt.advance(0);
        EXPECT_EQ(rig.prompter.questions, QStringList{question});
        auto* bar = rig.find<QProgressBar>(QStringLiteral("Stn_ProgressBar"));
        EXPECT_EQ(bar->value(), yes ? 5 : 0);
        EXPECT_EQ(rig.station.receivedPayloads().size(), yes ? 3 : 0);
        EXPECT_FALSE(rig.main.busy());
        EXPECT_TRUE(rig.find<QPushButton>(QStringLiteral("Stn_restart_button"))->isEnabled());
    }
}

}  // namespace
}  // namespace sd
