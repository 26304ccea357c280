// The main window: its tabs and footer, the busy switching, the mouse wheel and "Read ChargeStation".
#include "app/CommunicationWindow.h"
#include "pages/ConfigurationKeys.h"
#include "pages/Connectors.h"
#include "pages/Network.h"
#include "pages/Station.h"
#include "station/NetworkFile.h"
#include "support/AppRig.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace sd {
namespace {

using test::AppRig;

// The footer's button names in the order the footer shows them, which is the order of the captions
// expected below.
const QStringList kFooter{QStringLiteral("Main_ReadAll_Button"), QStringLiteral("Main_DefaultConfig_Button"),
                          QStringLiteral("Main_OpenConfig_button"), QStringLiteral("Main_SaveConfig_button"),
                          QStringLiteral("Main_ShowComm_Button")};

// Collects the names of enabled push buttons whose top-level window is `root`, so buttons in a
// separate window such as the communication window are left out, and so are unnamed buttons.
QStringList enabledButtons(const QWidget* root) {
    QStringList names;
    for (auto* b : root->findChildren<QPushButton*>()) {
        if (b->window() == root && b->isEnabled() && !b->objectName().isEmpty())
            names << b->objectName();
    }
    // Sorted so two snapshots compare equal whatever order findChildren returns them in.
    names.sort();
    return names;
}

// Opening the tool writes nothing; the network file comes with the first network added.
TEST(MainWindow, OpeningTheToolCreatesNoFileAndTheFirstAddCreatesTheNetworkFile) {
    AppRig rig;
    const QDir dir(rig.dir.path());
    // Hidden files are listed too, so any dot-file written at start-up would also fail the check;
    // only the settings the rig prepared may exist.
    EXPECT_EQ(dir.entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("settings.ini")});
    EXPECT_EQ(rig.main.findChild<TFormNetwork*>()->model().networkFile(), rig.networkFile());
    // Start-up must also open no message box.
    EXPECT_TRUE(rig.prompter.shown.empty());

    // Clear empties the entry fields so that only the three values typed below, and whatever Clear
    // leaves in the other fields, reach the saved line.
    rig.find<QPushButton>(QStringLiteral("Nwk_Clear_Button"))->click();
    rig.find<QLineEdit>(QStringLiteral("Nwk_Name_Edit"))->setText(QStringLiteral("Depot"));
    rig.find<QLineEdit>(QStringLiteral("Nwk_APNName_Edit"))->setText(QStringLiteral("depot.apn"));
    rig.find<QLineEdit>(QStringLiteral("Nwk_ServerURL_Edit"))->setText(QStringLiteral("ws://depot/"));
    rig.find<QPushButton>(QStringLiteral("Nwk_Add_Button"))->click();
    network::LoadResult saved;
    QString error;
    // The file is read back through the loader rather than as raw text, so the check covers what a
    // later start would load.
    ASSERT_TRUE(network::loadNetworkFile(rig.networkFile(), &saved, &error)) << error.toStdString();
    EXPECT_FALSE(saved.missing);
    EXPECT_EQ(saved.lines, QStringList{QStringLiteral("Depot,depot.apn,,0,,0,80,1.6 JSON,ws://depot/")});
    EXPECT_EQ(dir.entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("network.dat"), QStringLiteral("settings.ini")}));
}

TEST(MainWindow, StartsWithItsTabsInOrderAndItsFooter) {
    AppRig rig;
    auto* tabs = rig.find<QTabWidget>(QStringLiteral("Main_PageControl"));
    ASSERT_NE(tabs, nullptr);
    QStringList captions;
    for (int i = 0; i < tabs->count(); ++i)
        captions << tabs->tabText(i);
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Station"), QStringLiteral("Configuration Keys"),
                                     QStringLiteral("Connectors"), QStringLiteral("Network"),
                                     QStringLiteral("ProgramCards")}));
    const TFormMain& m = rig.main;
    // The page indices are checked as well as the captions, since other tests switch tabs by these
    // indices.
    EXPECT_EQ((std::vector<int>{m.fmPageStation, m.fmPageConfigurationKeys, m.fmPageConnectors,
                                m.fmPageNetwork, m.fmPageProgramCards}),
              (std::vector<int>{0, 1, 2, 3, 4}));
    QStringList texts;
    for (const QString& name : kFooter)
        texts << rig.find<QPushButton>(name)->text().remove(QLatin1Char('&'));
    EXPECT_EQ(texts,
              (QStringList{QStringLiteral("Read ChargeStation"), QStringLiteral("Default Configuration"),
                           QStringLiteral("Open Configuration"), QStringLiteral("Save Configuration"),
                           QStringLiteral("Show Communication")}));
    EXPECT_EQ(rig.find<QLabel>(QStringLiteral("Main_Version_Label"))->text(),
              QStringLiteral("version ") + QStringLiteral(SD_VERSION));
    EXPECT_EQ(rig.main.windowTitle(), QStringLiteral("Kelvra Stationdesk"));
    EXPECT_EQ(rig.main.minimumSize(), QSize(768, 512));
}

TEST(MainWindow, BusySwitchingLeavesOnlyShowCommunication) {
    AppRig rig;
    // Snapshot taken while idle, to show that StopAction restores exactly the same set and not
    // merely some buttons.
    const QStringList all = enabledButtons(&rig.main);
    EXPECT_TRUE(all.contains(QStringLiteral("Stn_restart_button")));
    // While busy, Show Communication must stay usable so the exchange can still be watched.
    rig.main.ResetAll();
    EXPECT_EQ(enabledButtons(&rig.main), QStringList{QStringLiteral("Main_ShowComm_Button")});
    rig.main.StopAction();
    EXPECT_EQ(enabledButtons(&rig.main), all);
}

TEST(MainWindow, WheelScrollsTheActivePageUnderTheMouseOnly) {
    AppRig rig;
    rig.main.resize(800, 520);
    rig.main.show();
    auto* tabs = rig.find<QTabWidget>(QStringLiteral("Main_PageControl"));
    auto* scroll = rig.main.FormStation()->scrollBox();
    // A tall content widget gives the scroll bar a range, so a step up from 200 has room to move.
    scroll->widget()->setMinimumHeight(3000);
    QApplication::processEvents();
    QScrollBar* bar = scroll->verticalScrollBar();
    bar->setValue(200);
    const QPoint inside = scroll->viewport()->mapToGlobal(QPoint(20, 20));
    const int lines = QApplication::wheelScrollLines();
    // 120 is one notch of the wheel. It moves the bar up by wheelScrollLines single steps: with 3
    // lines and a step of 20, 200 becomes 140, and -120 brings it back to 200.
    EXPECT_TRUE(rig.main.routeWheel(inside, 120));
    EXPECT_EQ(bar->value(), 200 - lines * bar->singleStep());
    EXPECT_TRUE(rig.main.routeWheel(inside, -120));
    EXPECT_EQ(bar->value(), 200);
    const QPoint outside =
        rig.find<QPushButton>(QStringLiteral("Main_ReadAll_Button"))->mapToGlobal(QPoint(5, 5));
    // A point over a footer button is outside the page's viewport, so the wheel is not routed.
    EXPECT_FALSE(rig.main.routeWheel(outside, 120));
    tabs->setCurrentIndex(rig.main.fmPageConnectors);
    // The same point no longer scrolls once the Station page is not the current tab, and the bar
    // stays at 200.
    EXPECT_FALSE(rig.main.routeWheel(inside, 120));
    EXPECT_EQ(bar->value(), 200);
}

TEST(MainWindow, CloseStopsAllSending) {
    AppRig rig;
    rig.main.show();
    rig.main.ShowCommunication();
    EXPECT_TRUE(rig.main.close());
    // Closing sets the cancel flag on the communication object.
    EXPECT_TRUE(rig.main.com().CancelRequested);
    EXPECT_FALSE(rig.main.communicationWindow()->isVisible());
    // With the flag set, a later request must not reach the station, so the window cannot keep
    // talking after it closed.
    rig.main.com().GetFirmwareVersions(false);
    EXPECT_TRUE(rig.station.receivedPayloads().isEmpty());
}

// A close during a write does not cut it off: the write under way finishes (verify and restart included), no
// further write begins, and the window closes once the operation has stopped.
TEST(MainWindow, ACloseDuringAWriteLetsItFinishAndThenCloses) {
    struct Case {
        const char* when;
        bool duringWrites;  // the close comes once writing began; else while the station is read first
        Outcome outcome;
    };
    const Case cases[] = {{"during the writes", true, Outcome::Complete},
                          {"before the first write", false, Outcome::Declined}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        AppRig rig;
        // The write guard is given a snapshots folder under the rig's temporary directory, so
        // nothing lands outside it.
        rig.main.enableWriteGuard(rig.dir.filePath(QStringLiteral("snapshots")));
        rig.main.show();
        ASSERT_TRUE(rig.main.ReadChargeStation());
        rig.prompter.answerUnscripted = true;
        // One byte read back before programming, kept to compare with when the close comes before
        // any write.
        const QByteArray before = rig.station.eeprom(0x80, 0x264C, 1);
        // 61 is 0x3D, the byte expected at the same place once the write has gone through.
        rig.main.stationModels().keys.setValue(QStringLiteral("LightIntensity"), QStringLiteral("61"));
        bool accepted = true;
        // Runs on every request the station receives; close is attempted at the first request
        // matching the case, write or not. Once close refuses, `accepted` turns false and no
        // further attempt is made.
        rig.station.setRequestWatcher([&](int command) {
            const bool write = command == 0xF9 || command == 0xF1;
            if (accepted && write == c.duringWrites)
                accepted = rig.main.close();
        });
        // Counters are reset so received() below counts only requests made during programming.
        rig.station.resetCounters();
        RecordingObserver o;
        EXPECT_EQ(rig.main.stationModels().keys.program(o), c.outcome);
        // The close was refused while the operation ran, instead of closing the window at once.
        EXPECT_FALSE(accepted);
        // Written whole and restarted, or not written at all.
        EXPECT_EQ(rig.station.eeprom(0x80, 0x264C, 1), c.duringWrites ? QByteArray("\x3D", 1) : before);
        // Requests with command 0xFB are counted: one after a write that went through, none when
        // it was declined.
        EXPECT_EQ(rig.station.received(0xFB), c.duringWrites ? 1 : 0);
        // The window is still open when program() returns; it closes only after pending events
        // run, so the close is carried out once the operation has stopped.
        EXPECT_TRUE(rig.main.isVisible());
        QCoreApplication::processEvents();
        EXPECT_FALSE(rig.main.isVisible());
    }
}

TEST(ReadChargeStation, FillsTheStationPage) {
    AppRig rig;
    // The values below come from the built-in scenario the rig's station is made from.
    EXPECT_TRUE(rig.main.ReadChargeStation());
    EXPECT_EQ(rig.find<QLabel>(QStringLiteral("main_Info_Label"))->text(),
              QStringLiteral("Reading complete!"));
    EXPECT_EQ(rig.find<QLabel>(QStringLiteral("Stn_SerialValue_Label"))->text(), QStringLiteral("20230017"));
    EXPECT_EQ(rig.find<QLabel>(QStringLiteral("Stn_VersionValue_Label"))->text(), QStringLiteral("0425.42"));
    EXPECT_EQ(rig.find<QLineEdit>(QStringLiteral("Stn_Identity_Edit"))->text(), QStringLiteral("KV-CP-0042"));
    auto* bar = rig.find<QProgressBar>(QStringLiteral("Main_ProgressBar"));
    // A full bar shows the read ran to its last step.
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(rig.prompter.shown.empty());
    EXPECT_FALSE(rig.main.busy());
}

TEST(ReadChargeStation, FailuresShowOneBoxAndKeepTheStores) {
    struct Case {
        const char* name;
        std::function<void(sim::VirtualStation&)> fault;
        QStringList boxes;
    } cases[] = {
        {"no station",
         [](auto& s) { s.setSilentUnit(0x80, true); },
         {QStringLiteral(
             "Communication with the charge station failed.\r\n\r\nCheck the connection and retry.")}},
        // Station: serial, model and two identity chunks; then the keys' flag word goes unanswered.
        {"keys block lost",
         [](auto& s) {
             // The fault drops requests with command 0xF8; its fourth value, 4 here, differs from
             // case to case and places the lost answer as the comment above it counts.
             s.addFault({sim::Fault::Kind::Drop, 0xF8, -1, 4, -1, 0});
         },
         {QStringLiteral(
              "Communication with the charge station failed.\r\n\r\nCheck the connection and retry."),
          QStringLiteral("Could not read the configuration keys from the ChargePoint.\r\n\r\nCheck the "
                         "connection.")}},
        // Then the keys' flag word, block 1 in two chunks, block 2 and the tag block; then the network's APN
        // block goes unanswered.
        {"network block lost",
         [](auto& s) {
             // Same kind of drop as the keys case, with the fourth value 9 instead of 4, matching
             // the longer run of answers counted above.
             s.addFault({sim::Fault::Kind::Drop, 0xF8, -1, 9, -1, 0});
         },
         {QStringLiteral(
              "Communication with the charge station failed.\r\n\r\nCheck the connection and retry."),
          QStringLiteral("Could not read the network configuration from the ChargePoint.\r\n\r\nCheck the "
                         "connection.")}},
        // The connector part: the ChargePoint's list (at 3328 from firmware 1024, entry 0 its own) goes
        // unanswered.
        {"connector list lost",
         [](auto& s) {
             // The fourth value is 0 here, and the address set below picks the request that is
             // lost.
             sim::Fault f{sim::Fault::Kind::Drop, 0xF8, -1, 0, -1, 0};
             f.address = 3328;
             s.addFault(f);
         },
         {QStringLiteral(
              "Communication with the charge station failed.\r\n\r\nCheck the connection and retry."),
          QStringLiteral(
              "Could not read the configuration from connector 20230017.\r\n\r\nCheck the connection.")}},
        {"identity block lost",
         [](auto& s) {
             s.addFault({sim::Fault::Kind::Drop, 0xF8, -1, 2, -1, 0});
         },
         {QStringLiteral(
              "Communication with the charge station failed.\r\n\r\nCheck the connection and retry."),
          QStringLiteral(
              "Could not read the station information from the ChargePoint.\r\n\r\nCheck the connection.")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppRig rig;
        // The second read, with the fault, is the one under test; this first one must succeed to
        // give the stores something to keep.
        ASSERT_TRUE(rig.main.ReadChargeStation());  // a first read fills the store
        // All four stores: a failure anywhere leaves every page as the first read filled it.
        const auto stores = [&rig] {
            return rig.main.FormStation()->model().memData().GetStrings() +
                   rig.main.findChild<TFormNetwork*>()->model().memData().GetStrings() +
                   rig.main.findChild<TFormConfigurationKeys*>()->model().memData().GetStrings() +
                   rig.main.findChild<TFormConnectors*>()->model().memData().GetStrings();
        };
        const QStringList before = stores();
        // More than 40 entries make sure the unchanged-stores check below compares filled stores,
        // not empty ones.
        ASSERT_GT(before.size(), 40);
        const QStringList enabled = enabledButtons(&rig.main);
        rig.prompter.shown.clear();
        // A different serial is put on the station, so a failed read that still wrote through
        // would change the serial label checked below.
        rig.station.setEeprom(0x80, 0, QByteArray("OTHER-SERIAL\0", 13));
        c.fault(rig.station);
        EXPECT_FALSE(rig.main.ReadChargeStation());
        // Each failure shows the general communication box; the cases with a part fault add a
        // second box naming that part, in that order.
        EXPECT_EQ(rig.prompter.texts(), c.boxes);
        EXPECT_EQ(rig.find<QLabel>(QStringLiteral("main_Info_Label"))->text(),
                  QStringLiteral("Reading failed!"));
        EXPECT_EQ(stores(), before);
        EXPECT_EQ(rig.find<QLabel>(QStringLiteral("Stn_SerialValue_Label"))->text(),
                  QStringLiteral("20230017"));
        // The buttons enabled before the failed read are the same afterwards, so the busy state
        // was fully undone.
        EXPECT_EQ(enabledButtons(&rig.main), enabled);
        // No progress bar stays attached to the communication object after the failure.
        EXPECT_EQ(rig.main.com().comProgressBar(), nullptr);
    }
}

}  // namespace
}  // namespace sd
