// The Configuration Keys model's flows on the virtual station in virtual time, without widgets: its part in
// Read ChargeStation (joined to the Connectors model as both front ends join them), Program (the
// ChargePoint's areas, the copy into every box, the checks and the restart), the named problems of Save and
// Program, and the join itself.
#include "station/ConfigurationKeysModel.h"
#include "station/ConnectorsModel.h"
#include "support/ContextRig.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace sd {
namespace {

using test::ContextRig;

// Command codes as the simulated station records them. received() counts how many of each code
// arrived. payloads() returns the hex of each one sent.
constexpr int kWriteConConfig = 0x34;
constexpr int kResetConnectors = 0x35;
constexpr int kResetAll = 0xFB;
// The LM adaptor writes the ChargePoint's EEPROM with 32-bit commands from firmware 256 on.
constexpr int kWriteEeprom32 = 0xF9;

// The head of the message Program shows when its checks refuse a value. The refused names and
// values follow after a blank line, as in "PhaseCurrentMinimum: \"20.0\"" further down.
const QString kInvalidText = QStringLiteral(
    "Not all submitted values in the configuration keys are valid.\r\n\r\nCheck the values and retry.");
// The statuses of a Program that succeeds, in order. On failure the list ends in
// kProgrammingFailed instead, after kVerifying when only the box check fails.
const QStringList kProgrammed{kProgramming, kVerifying, kProgrammingComplete};

// Copies a named built-in scenario. sw 0 keeps the scenario's own firmware version, and any other
// value replaces swVersion. This lets the minimum-current case run 292 and 293 on the fw-256-1023
// layout.
sim::Scenario builtIn(const char* name, unsigned sw = 0) {
    sim::Scenario s = *sim::Scenario::builtIn(QString::fromLatin1(name));
    if (sw)
        s.swVersion = sw;
    return s;
}

// Both models share the rig's context and are joined in the constructor. Every case therefore runs
// with the link between the keys page and the connector list already in place.
struct KeysModelRig : ContextRig {
    explicit KeysModelRig(sim::Scenario s = builtIn("default"))
        : ContextRig(std::move(s)), keys(ctx), connectors(ctx) {
        joinKeysAndConnectors(keys, connectors);
    }
    // The two models' part in Read ChargeStation, in its order: the connector list converted first, the
    // keys' change handlers at the finish. The counters and messages then start again.
    Outcome read() {
        ReadPlan plan;
        plan.pages.push_back(keys.reader());
        plan.pages.push_back(connectors.reader());
        // The indexes refer to the push order above: 0 is the keys page and 1 the connectors page.
        plan.conversionOrder = {1, 0};
        plan.refreshOrder = {0, 1};
        plan.atFinish = [this](unsigned sw) { keys.afterRead(sw); };
        // A fresh observer on each call, so statuses() hold only this read's steps, such as
        // {kReading, kReadingFailed}.
        readObserver = RecordingObserver();
        const Outcome outcome = runRead(ctx, plan, readObserver);
        // Clearing the station's counters here makes received() counts in the cases cover
        // Program's commands only, never the read's.
        station.resetCounters();
        return outcome;
    }
    Outcome program() {
        // Program reports into its own observer and leaves readObserver as the read left it.
        observer = RecordingObserver();
        return keys.program(observer);
    }
    // Upper-case hex of the ChargePoint's EEPROM, so little-endian numbers compare as text: 50 in
    // a 4-byte area reads "32000000".
    QString eeprom(qint64 address, int length) const {
        return QString::fromLatin1(station.eeprom(kChargePointAddress, address, length).toHex().toUpper());
    }

    ConfigurationKeysModel keys;
    ConnectorsModel connectors;
    RecordingObserver readObserver;
    RecordingObserver observer;
};

// Keeps the problems' own order, since the cases compare whole ordered lists such as
// {"PhaseCurrentMinimum", "PhaseCurrentMaximum"}.
QStringList keysOf(const Problems& problems) {
    QStringList out;
    for (const Problem& p : problems)
        out << p.key;
    return out;
}

// ---------------------------------------------------------------- read

TEST(ConfigurationKeysModel, ATimeOutOfTheDayFailsTheReadAndLeavesTheValues) {
    KeysModelRig rig;
    // 0x19 is 25, so block 1 at 0x2600 starts with an hour the day does not have. The prompt names
    // it as 25:00:00 for LedIdleTimeOn.
    rig.station.setEeprom(kChargePointAddress, 0x2600, QByteArray::fromHex("190000"));
    EXPECT_EQ(rig.read(), Outcome::Failed);
    EXPECT_EQ(rig.readObserver.statuses(), (QStringList{kReading, kReadingFailed}));
    ASSERT_EQ(rig.prompter.shown.size(), 1u);
    EXPECT_TRUE(rig.prompter.shown[0].text.contains(QStringLiteral("25:00:00 for LedIdleTimeOn")))
        << rig.prompter.shown[0].text.toStdString();
    // The failed read leaves the model as it was: no settings read, LightIntensity still at its
    // starting 50, and no Settings section in memData.
    EXPECT_FALSE(rig.keys.settingsRead());
    EXPECT_EQ(rig.keys.value(QStringLiteral("LightIntensity")), QStringLiteral("50"));
    EXPECT_FALSE(rig.keys.memData().SectionExists(QStringLiteral("Settings")));
}

TEST(ConfigurationKeysModel, AStationBelowFirmware256IsReadWithoutItsKeys) {
    // Below firmware 256 the read still completes. SmartChargePause is disabled while
    // LightIntensity stays enabled at 50, and one infoShown signal gives the reason.
    KeysModelRig rig(builtIn("fw-below-256"));
    QSignalSpy info(&rig.keys, &ConfigurationKeysModel::infoShown);
    EXPECT_EQ(rig.read(), Outcome::Complete);
    EXPECT_FALSE(rig.keys.settingsRead());
    EXPECT_FALSE(rig.keys.enabled(QStringLiteral("SmartChargePause")));
    EXPECT_TRUE(rig.keys.enabled(QStringLiteral("LightIntensity")));
    EXPECT_EQ(rig.keys.value(QStringLiteral("LightIntensity")), QStringLiteral("50"));
    EXPECT_FALSE(rig.keys.memData().SectionExists(QStringLiteral("Settings")));
    ASSERT_EQ(info.size(), 1);
    EXPECT_EQ(info[0][0].toString(), QStringLiteral("This firmware's configuration keys are not read."));
}

// ---------------------------------------------------------------- Program

// Program on each firmware range: the ChargePoint's areas hold the new keys, every box in use got the kind-4
// record and checks out, and the station restarted.
TEST(ConfigurationKeysModel, ProgramWritesTheKeysCopiesThemIntoEveryBoxAndRestarts) {
    // block1, tagBlock and backend32 are ChargePoint EEPROM addresses in each scenario. light is
    // the intensity entered and lightDigits its byte in hex: 75 is 0x4B, 80 is 0x50.
    const struct Case {
        const char* scenario;
        qint64 block1, tagBlock, backend32;
        int boxesWritten;  // LM adaptor, boxes from version 57
        QString light, lightDigits;
        // A box below 57 takes no write: not a failed check, but named in the result.
        QStringList kept;
    } cases[] = {
        {"default",
         0x2600,
         0x2670,
         0x2404,
         3,
         QStringLiteral("75"),
         QStringLiteral("4B"),
         {QStringLiteral("ChargeBox 20120301 (version 56) takes no configuration writes; its light intensity "
                         "and auto-start stay as they were.")}},
        {"fw-256-1023",
         0x0900,
         0x0970,
         0x0804,
         3,
         QStringLiteral("80"),
         QStringLiteral("50"),
         {QStringLiteral("ChargeBox 20120302 (version 56) takes no configuration writes; its light intensity "
                         "and auto-start stay as they were.")}},
        {"fw-1024", 0x2600, 0x2670, 0x2404, 4, QStringLiteral("75"), QStringLiteral("4B"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        KeysModelRig rig(builtIn(c.scenario));
        ASSERT_EQ(rig.read(), Outcome::Complete);
        // State 2 with on 08:00 and off 23:00 shows in block 1 below as 08000000, 17000000 (0x17
        // is 23) and 02.
        rig.keys.setValue(QStringLiteral("LedIdleState"), QStringLiteral("2"));
        rig.keys.setValue(QStringLiteral("LedIdleTimeOn"), QStringLiteral("08:00"));
        rig.keys.setValue(QStringLiteral("LedIdleTimeOff"), QStringLiteral("23:00"));
        rig.keys.setValue(QStringLiteral("LightIntensity"), c.light);
        EXPECT_EQ(rig.program(), Outcome::Complete);
        EXPECT_EQ(rig.observer.statuses(), kProgrammed);
        // Only the two scenarios below firmware 1024 hold a version-56 box, so only they name one.
        // fw-1024 shows no text at all.
        EXPECT_EQ(rig.prompter.texts(), c.kept);
        // Block 1 offsets 0-8 and 20-28, the light intensity in block 2, the 32-bit back-end word.
        EXPECT_EQ(rig.eeprom(c.block1, 9), QStringLiteral("080000001700000002"));
        EXPECT_EQ(rig.eeprom(c.block1 + 20, 9), QStringLiteral("400100005000000000"));
        // One intensity byte at offset 0x4C followed by three zero bytes: 75 gives 4B000000.
        EXPECT_EQ(rig.eeprom(c.block1 + 0x4C, 4), c.lightDigits + QStringLiteral("000000"));
        // After programming, the 32-bit back-end word holds 1, least significant byte first.
        EXPECT_EQ(rig.eeprom(c.backend32, 4), QStringLiteral("01000000"));
        EXPECT_EQ(rig.eeprom(c.tagBlock, 10), QStringLiteral("08303441314232433300"));
        // The light, auto start No, ramp-up No, serial as connectorId No: the record and its mask.
        const QString record = c.lightDigits + QString(28, QLatin1Char('0')) + QStringLiteral("00") +
                               QString(54, QLatin1Char('0'));
        // Only boxes from version 57 get a kWriteConConfig: three in the first two scenarios and
        // four in fw-1024, which has no version-56 box.
        const QStringList writes = rig.payloads(kWriteConConfig);
        ASSERT_EQ(writes.size(), c.boxesWritten);
        // mid(6) skips the leading digits, which start with the box number, so one expected text
        // fits every box. The record is 2 + 28 + 2 + 54 = 86 digits, a whole box configuration
        // record.
        for (const QString& w : writes)
            EXPECT_EQ(w.mid(6), QStringLiteral("28001001") + record);
        // Each box from version 57 stores the new light byte at digits 36-37 of its configuration.
        // Boxes below 57 are skipped, since nothing was written to them.
        for (int box : rig.station.boxAddresses()) {
            if (rig.station.boxVersion(box) >= 57) {
                EXPECT_EQ(rig.station.boxConfig(box).mid(36, 2), c.lightDigits) << box;
            }
        }
        // The restart is two connector resets and one reset of everything. The progress then
        // stands at its maximum.
        EXPECT_EQ(rig.station.received(kResetConnectors), 2);
        EXPECT_EQ(rig.station.received(kResetAll), 1);
        EXPECT_EQ(rig.observer.position(), rig.observer.maximum());
    }
}

TEST(ConfigurationKeysModel, EqualLedTimesWithStateTimeProgramStateOff) {
    KeysModelRig rig;
    ASSERT_EQ(rig.read(), Outcome::Complete);
    rig.keys.setValue(QStringLiteral("LedIdleState"), QStringLiteral("2"));
    rig.keys.setValue(QStringLiteral("LedIdleTimeOn"), QStringLiteral("08:00"));
    rig.keys.setValue(QStringLiteral("LedIdleTimeOff"), QStringLiteral("08:00"));
    // With the on and off times equal, Program turns state 2 into 0 and disables the on time. It
    // writes state byte 00 where the previous case wrote 02.
    EXPECT_EQ(rig.program(), Outcome::Complete);
    EXPECT_EQ(rig.keys.value(QStringLiteral("LedIdleState")), QStringLiteral("0"));
    EXPECT_FALSE(rig.keys.enabled(QStringLiteral("LedIdleTimeOn")));
    EXPECT_EQ(rig.eeprom(0x2600, 9), QStringLiteral("080000000800000000"));
}

TEST(ConfigurationKeysModel, WithNoBoxInTheTableOnlyTheChargePointIsProgrammed) {
    KeysModelRig rig;
    // 0x0D00 is 3328, and 5376 bytes is 21 records of 256: the connector list area layoutFor gives
    // from firmware 1024. Zeroing it leaves no box in the table.
    rig.station.setEeprom(kChargePointAddress, 0x0D00, QByteArray(5376, '\0'));
    ASSERT_EQ(rig.read(), Outcome::Complete);
    // enterValue runs the change handlers as typed input does. 50 is 0x32, which reads back below
    // as 32000000.
    rig.keys.enterValue(QStringLiteral("LightIntensity"), QStringLiteral("50"));
    EXPECT_EQ(rig.program(), Outcome::Complete);
    EXPECT_EQ(rig.station.received(kWriteConConfig), 0);
    EXPECT_EQ(rig.eeprom(0x264C, 4), QStringLiteral("32000000"));  // the light intensity entered
    // Both box loops still step once per connector number.
    EXPECT_EQ(rig.observer.position(), rig.observer.maximum());
}

TEST(ConfigurationKeysModel, ABoxThatTakesNoWriteEndsTheProgrammingWithoutARestart) {
    KeysModelRig rig(builtIn("fw-1024"));
    ASSERT_EQ(rig.read(), Outcome::Complete);
    // Clearing the read's prompts leaves only what Program shows.
    rig.prompter.shown.clear();
    // Box 2 stops answering. Program fails there, boxes 3 and 4 get no write, and the reset of
    // everything is never sent.
    rig.station.setSilentUnit(2, true);
    EXPECT_EQ(rig.program(), Outcome::Failed);
    EXPECT_EQ(rig.observer.statuses(), (QStringList{kProgramming, kProgrammingFailed}));
    // Only the link's own box: the model adds no text of its own.
    ASSERT_EQ(rig.prompter.shown.size(), 1u);
    EXPECT_TRUE(rig.prompter.shown[0].text.contains(QStringLiteral("charge box 2")))
        << rig.prompter.shown[0].text.toStdString();
    // Boxes 3 and 4 are not written.
    for (const QString& p : rig.payloads(kWriteConConfig))
        EXPECT_TRUE(p.startsWith(QLatin1String("01")) || p.startsWith(QLatin1String("02")))
            << p.toStdString();
    // No restart follows a box that took no write.
    EXPECT_EQ(rig.station.received(kResetAll), 0);
}

TEST(ConfigurationKeysModel, ABoxThatDiffersAfterProgrammingFailsItAfterTheRestart) {
    KeysModelRig rig(builtIn("fw-1024"));
    ASSERT_EQ(rig.read(), Outcome::Complete);
    rig.prompter.shown.clear();
    // Box 2 acknowledges the configuration write without keeping it. The writes and the restart go
    // through, and only the check after the restart fails, so kVerifying appears before the
    // failure.
    sim::Fault notStored;
    notStored.kind = sim::Fault::Kind::AckNotStored;
    notStored.command = kWriteConConfig;
    notStored.unit = 2;
    rig.station.addFault(notStored);
    rig.keys.setValue(QStringLiteral("LightIntensity"), QStringLiteral("75"));
    EXPECT_EQ(rig.program(), Outcome::Failed);
    EXPECT_EQ(rig.observer.statuses(), (QStringList{kProgramming, kVerifying, kProgrammingFailed}));
    EXPECT_EQ(
        rig.prompter.texts(),
        QStringList{QStringLiteral("The configuration keys of the box are different from the station.\r\n\r\n"
                                   "Check connection and program again.")});
    EXPECT_EQ(rig.station.received(kResetAll), 1);
}

TEST(ConfigurationKeysModel, AFailedChargePointWriteStopsBeforeTheLaterAreasAndTheBoxes) {
    KeysModelRig rig;
    ASSERT_EQ(rig.read(), Outcome::Complete);
    sim::Fault lost;
    lost.kind = sim::Fault::Kind::Drop;
    lost.command = kWriteEeprom32;
    lost.unit = kChargePointAddress;
    lost.skip = 1;  // the flag word is written, block 1's first area is not
    lost.count = -1;
    rig.station.addFault(lost);
    // 75 differs from the 0x50 the station holds. The unchanged light area below therefore shows
    // that the later areas were never written.
    rig.keys.setValue(QStringLiteral("LightIntensity"), QStringLiteral("75"));
    EXPECT_EQ(rig.program(), Outcome::Failed);
    EXPECT_EQ(rig.observer.lastStatus(), kProgrammingFailed);
    // Guards last(), which needs a non-empty list.
    ASSERT_FALSE(rig.prompter.texts().isEmpty());
    EXPECT_EQ(rig.prompter.texts().last(),
              QStringLiteral("Could not program the ChargePoint.\r\n\r\nCheck the connection."));
    EXPECT_EQ(rig.eeprom(0x264C, 4), QStringLiteral("50000000"));  // the light intensity area came later
    EXPECT_EQ(rig.station.received(kWriteConConfig), 0);
    EXPECT_EQ(rig.station.received(kResetAll), 0);
}

TEST(ConfigurationKeysModel, ALowMinimumCurrentIsAskedAboutBelowFirmware293) {
    // At 292 a minimum under 12.5 A is asked about, and the answer false declines, so Program
    // fails before any 32-bit EEPROM write. At 293 nothing is asked.
    for (unsigned sw : {292u, 293u}) {
        SCOPED_TRACE(sw);
        KeysModelRig rig(builtIn("fw-256-1023", sw));
        ASSERT_EQ(rig.read(), Outcome::Complete);
        rig.keys.setValue(QStringLiteral("PhaseCurrentMinimum"), QStringLiteral("10.0"));
        rig.prompter.answers = {false};
        EXPECT_EQ(rig.program(), sw == 292 ? Outcome::Failed : Outcome::Complete);
        EXPECT_EQ(rig.prompter.questions.size(), sw == 292 ? 1 : 0);
        // Each question is also recorded as a risk, so the two lists match. Both are empty at 293.
        EXPECT_EQ(rig.prompter.risks, rig.prompter.questions);  // asked with the warning icon
        if (sw == 292) {
            EXPECT_EQ(
                rig.prompter.questions[0],
                QStringLiteral("Minimum charge current is below 12.5A.\r\n\r\nDo you want to continue?"));
            EXPECT_EQ(rig.station.received(kWriteEeprom32), 0);
        }
    }
}

TEST(ConfigurationKeysModel, ProgramRefusesWhatItsChecksNameAndWritesNothing) {
    KeysModelRig rig;
    ASSERT_EQ(rig.read(), Outcome::Complete);
    // A minimum above the maximum marks both keys invalid. enterValue rewrote 20 as 20.0, the form
    // the message quotes.
    rig.keys.enterValue(QStringLiteral("PhaseCurrentMaximum"), QStringLiteral("16"));
    rig.keys.enterValue(QStringLiteral("PhaseCurrentMinimum"), QStringLiteral("20"));
    EXPECT_EQ(rig.program(), Outcome::Failed);
    EXPECT_EQ(rig.observer.statuses(), (QStringList{kProgramming, kProgrammingFailed}));
    ASSERT_EQ(rig.prompter.texts().size(), 1);
    EXPECT_TRUE(rig.prompter.texts()[0].startsWith(kInvalidText +
                                                   QStringLiteral("\r\n\r\nPhaseCurrentMinimum: \"20.0\"")))
        << rig.prompter.texts()[0].toStdString();
    // Refused checks stop Program before any EEPROM write.
    EXPECT_EQ(rig.station.received(kWriteEeprom32), 0);
    for (const char* key : {"PhaseCurrentMinimum", "PhaseCurrentMaximum"})
        EXPECT_EQ(rig.keys.mark(QLatin1String(key)), ConfigurationKeysModel::Mark::Invalid) << key;
}

// ---------------------------------------------------------------- rules

TEST(ConfigurationKeysModel, SaveAndProgramNameTheKeysTheyRefuse) {
    // save and program list the keys that saveProblems() and programProblems(sw) refuse, in order.
    // sw reaches only Program's checks.
    const struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> values;
        unsigned sw;
        QStringList save, program;
    } cases[] = {
        {"the defaults", {}, 1061, {}, {}},
        {"a current out of Program's range, but a current",
         {{"PhaseCurrentMinimum", "40.0"}},
         1061,
         {},
         {"PhaseCurrentMinimum", "PhaseCurrentMaximum"}},
        {"a current finer than tenths",
         {{"PhaseCurrentMaximum", "16.55"}},
         1061,
         {},
         {"PhaseCurrentMaximum"}},
        {"a current with a comma",
         {{"PhaseCurrentMaximum", "16,5"}},
         1061,
         {"PhaseCurrentMaximum"},
         {"PhaseCurrentMinimum", "PhaseCurrentMaximum"}},
        {"no seconds and 21 connectors",
         {{"HeartBeatInterval", ""}, {"AmountOfConnectors", "21"}},
         1061,
         {"HeartBeatInterval"},
         {}},
        {"a negative interval and a delay that is no number",
         {{"MeterValueSampleInterval", "-1"}, {"DefaultChargingDelay", "1.5"}},
         1061,
         {"DefaultChargingDelay"},
         {}},
        {"a clock-aligned interval of 299", {{"ClockAllignMeterValues", "299"}}, 1061, {}, {}},
        {"light 0", {{"LightIntensity", "0"}}, 1061, {}, {"LightIntensity"}},
        {"light x", {{"LightIntensity", "x"}}, 1061, {"LightIntensity"}, {"LightIntensity"}},
        {"a short tag with Auto Start, from 1042",
         {{"AutoStart", "1"}, {"TagIdAutoStart", "1234"}},
         1042,
         {},
         {"TagIdAutoStart"}},
        {"a short tag with Auto Start, at 1041",
         {{"AutoStart", "1"}, {"TagIdAutoStart", "1234"}},
         1041,
         {},
         {}},
        {"a tag of 21 digits", {{"TagIdAutoStart", "AAAAAAAAAAAAAAAAAAAAA"}}, 1061, {}, {"TagIdAutoStart"}},
    };
    // Each case starts from a fresh rig with no read, so only the values set here differ from the
    // model's defaults.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeysModelRig rig;
        for (const auto& [key, value] : c.values)
            rig.keys.setValue(QLatin1String(key), QLatin1String(value));
        const Problems save = rig.keys.saveProblems();
        EXPECT_EQ(keysOf(save), c.save);
        EXPECT_EQ(keysOf(rig.keys.programProblems(c.sw)), c.program);
        // Each problem Save names carries the key's current text and a non-empty reason.
        for (const Problem& p : save) {
            EXPECT_EQ(p.value, rig.keys.value(p.key));
            EXPECT_FALSE(p.why.isEmpty());
        }
        // Save refuses with the same names, marks them, and writes nothing.
        IniDocument file;
        Problems named;
        // SettingsToConFile returns true and writes a Settings section only when Save names
        // nothing. Otherwise the file gets no such section.
        EXPECT_EQ(rig.keys.SettingsToConFile(file, &named), c.save.isEmpty());
        EXPECT_EQ(keysOf(named), c.save);
        EXPECT_EQ(file.SectionExists(QStringLiteral("Settings")), c.save.isEmpty());
        for (const QString& key : c.save)
            EXPECT_EQ(rig.keys.mark(key), ConfigurationKeysModel::Mark::Invalid) << key.toStdString();
    }
}

// ---------------------------------------------------------------- the join

TEST(ConfigurationKeysModel, TheJoinGivesTheListItsChoiceAndTheStationWideValues) {
    KeysModelRig rig;
    ASSERT_EQ(rig.read(), Outcome::Complete);
    // After the default read the station allows editing the connector list.
    EXPECT_TRUE(rig.connectors.connectorListEditable());  // the station says Yes
    QSignalSpy editable(&rig.connectors, &ConnectorsModel::listEditableChanged);
    // ConnectorList 0 makes the list read-only through the join, with exactly one
    // listEditableChanged(false).
    rig.keys.setValue(QStringLiteral("ConnectorList"), QStringLiteral("0"));
    ASSERT_EQ(editable.size(), 1);
    EXPECT_FALSE(editable[0][0].toBool());
    EXPECT_FALSE(rig.connectors.connectorListEditable());
    // The list takes the station-wide keys from the values being edited.
    rig.keys.setValue(QStringLiteral("LightIntensity"), QStringLiteral("65"));
    rig.keys.setValue(QStringLiteral("AutoStart"), QStringLiteral("1"));
    // The conversion gives Connector1 the keys page's 65 and AutoStart yes, read back from memData
    // below.
    ASSERT_TRUE(rig.connectors.MemDataFromUI(true));
    EXPECT_EQ(rig.connectors.memData().ReadInteger(QStringLiteral("Connector1"),
                                                   QStringLiteral("LightIntensity"), 0),
              65);
    EXPECT_TRUE(
        rig.connectors.memData().ReadBool(QStringLiteral("Connector1"), QStringLiteral("AutoStart"), false));
    // The keys' read writes the list's SettingsReadPoint, and the values show it in entry 0.
    EXPECT_EQ(rig.connectors.entry(0).ConSettingsReadPoint,
              rig.connectors.memData().ReadBool(QStringLiteral("Connector0"),
                                                QStringLiteral("SettingsReadPoint"), false));
    EXPECT_TRUE(rig.connectors.memData().ValueExists(QStringLiteral("Connector0"),
                                                     QStringLiteral("SettingsReadPoint")));
}

TEST(ConfigurationKeysModel, WhatTheCommandLineTypesRunsTheChangeHandlers) {
    KeysModelRig rig;
    ASSERT_EQ(rig.read(), Outcome::Complete);
    EXPECT_FALSE(rig.keys.enabled(QStringLiteral("TagIdAutoStart")));
    // AutoStart 1 enables the tag key and marks AutoStart Changed. LedIdleState 2 then enables the
    // on time.
    rig.keys.enterValue(QStringLiteral("AutoStart"), QStringLiteral("1"));
    EXPECT_TRUE(rig.keys.enabled(QStringLiteral("TagIdAutoStart")));
    EXPECT_EQ(rig.keys.mark(QStringLiteral("AutoStart")), ConfigurationKeysModel::Mark::Changed);
    rig.keys.enterValue(QStringLiteral("LedIdleState"), QStringLiteral("2"));
    EXPECT_TRUE(rig.keys.enabled(QStringLiteral("LedIdleTimeOn")));
    // A current is rewritten with one decimal when it is left.
    rig.keys.enterValue(QStringLiteral("PhaseCurrentMaximum"), QStringLiteral("16"));
    // enterValue of 16 leaves "16.0" once the current is rewritten.
    EXPECT_EQ(rig.keys.value(QStringLiteral("PhaseCurrentMaximum")), QStringLiteral("16.0"));
    // The program-card choice, with its change rule.
    rig.keys.selectUseBackend(false);
    // The program-card choice sets UseBackend at once and marks it Changed.
    EXPECT_EQ(rig.keys.value(QStringLiteral("UseBackend")), QStringLiteral("0"));
    EXPECT_EQ(rig.keys.mark(QStringLiteral("UseBackend")), ConfigurationKeysModel::Mark::Changed);
    rig.keys.selectUseBackend(true);
    // Choosing true again brings the value back to what was read, so the mark returns to Normal.
    EXPECT_EQ(rig.keys.mark(QStringLiteral("UseBackend")), ConfigurationKeysModel::Mark::Normal);
}

}  // namespace
}  // namespace sd
