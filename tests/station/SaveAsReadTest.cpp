// A station that was read can be saved, and the file reopens: Save checks only what a file needs (Program
// keeps its stricter checks), values erased at the station are kept as not programmed, every refusal names
// its values, and a value ending in a space does not break the file's code. On the virtual station, in
// virtual time.
#include "station/ConfigurationFile.h"
#include "station/StationSet.h"
#include "support/ContextRig.h"

#include <QFile>

#include <gtest/gtest.h>

namespace sd {
namespace {

using test::ContextRig;

sim::Scenario builtIn(const char* name) {
    return *sim::Scenario::builtIn(QLatin1String(name));
}

// Block 2 of the keys at firmware 1024 and above: heartbeat, sample interval, time-out, light, delay, ...
constexpr qint64 kBlock2 = 0x2640;

// The default station with its sample interval, time-out and charging delay erased, light intensity 0, a URL
// without a scheme and a model ending in a space: all as a real station may hold them.
sim::Scenario asFound() {
    sim::Scenario s = builtIn("default");
    s.model = QStringLiteral("KV-Duo 22 ");
    s.network->url = QStringLiteral("ocpp.example.net/ocpp/KV-CP-0042");
    s.eeprom.push_back(
        {kBlock2,
         QByteArray::fromHex("2C010000FFFFFFFFFFFFFFFF00000000FFFFFFFF00000000000000000000000000000000")});
    return s;
}

// A station never configured: no texts, no network, no keys, no boxes; every block reads erased.
sim::Scenario fresh() {
    sim::Scenario s = builtIn("default");
    s.serial.clear();
    s.model.clear();
    s.identity.clear();
    s.network.reset();
    s.boxes.clear();
    s.eeprom.clear();
    return s;
}

struct SaveRig : ContextRig {
    explicit SaveRig(sim::Scenario s) : ContextRig(std::move(s)) { models.join(); }
    Outcome read() {
        ReadPlan plan = config::readPlan(models);
        RecordingObserver o;
        return runRead(ctx, plan, o);
    }
    // Save as both front ends do it: assembled, then written under `name`.
    QString save(const QString& name, QString* why = nullptr) {
        IniDocument file;
        if (!config::assemble(models, &file, why))
            return {};
        const QString path = dir.filePath(name);
        QString error;
        EXPECT_TRUE(config::writeConfiguration(models, &file, path, &error)) << error.toStdString();
        return path;
    }
    StationModels models{ctx};
};

TEST(SaveAsRead, AStationAsFoundIsSavedAndItsFileReopensWithTheValuesAsRead) {
    SaveRig rig(asFound());
    ASSERT_EQ(rig.read(), Outcome::Complete) << rig.prompter.texts().join('|').toStdString();
    QString why;
    const QString path = rig.save(QStringLiteral("as-found.kvr"), &why);
    ASSERT_FALSE(path.isEmpty()) << why.toStdString();

    IniDocument saved;
    ASSERT_TRUE(saved.loadFromFile(path, nullptr));
    EXPECT_EQ(saved.ReadString("Settings", "LightIntensity", {}), QStringLiteral("0"));
    EXPECT_EQ(saved.ReadString("Settings", "MeterValueSampleInterval", {}), QStringLiteral("-1"));
    EXPECT_EQ(saved.ReadString("Settings", "DefaultChargingDelay", {}), QStringLiteral("-1"));
    EXPECT_EQ(saved.ReadString("Network", "URL", {}), QStringLiteral("ocpp.example.net/ocpp/KV-CP-0042"));

    // The file opens (its code was computed over the lines as they are read back) into another tool.
    SaveRig other(builtIn("default"));
    IniDocument opened;
    ASSERT_EQ(config::openConfiguration(other.models, other.prompter, path, &opened).result,
              config::Opened::Loaded)
        << other.prompter.texts().join('|').toStdString();
    EXPECT_EQ(other.models.station.modelText(), QStringLiteral("KV-Duo 22"));
    EXPECT_TRUE(other.models.keys.notProgrammed(QStringLiteral("MeterValueSampleInterval")));
    EXPECT_EQ(other.models.keys.value(QStringLiteral("LightIntensity")), QStringLiteral("0"));

    // Program keeps its own checks: light intensity 0 is not written.
    RecordingObserver o;
    EXPECT_EQ(rig.models.keys.program(o), Outcome::Failed);
    EXPECT_EQ(rig.models.keys.mark(QStringLiteral("LightIntensity")), ConfigurationKeysModel::Mark::Invalid);
}

TEST(SaveAsRead, AFreshStationIsReadShownSavedWithAWarningAndProgrammed) {
    SaveRig rig(fresh());
    ASSERT_EQ(rig.read(), Outcome::Complete) << rig.prompter.texts().join('|').toStdString();
    EXPECT_TRUE(rig.prompter.shown.empty()) << rig.prompter.texts().join('|').toStdString();
    EXPECT_EQ(rig.models.station.serial(), QString());
    EXPECT_EQ(rig.models.station.identity(), QString());
    EXPECT_EQ(rig.models.station.modelText(), QString());
    EXPECT_EQ(rig.models.network.shownNetwork().apnName, QString());

    // Erased keys: kept as read in the store, shown as the page's default with their editors marked.
    using Mark = ConfigurationKeysModel::Mark;
    ConfigurationKeysModel& keys = rig.models.keys;
    EXPECT_EQ(keys.memData().ReadString("Settings", "LedIdleTimeOn", QStringLiteral("?")), QString());
    EXPECT_EQ(keys.memData().ReadString("Settings", "PhaseCurrentMaximum", QStringLiteral("?")), QString());
    EXPECT_EQ(keys.memData().ReadString("Settings", "LightIntensity", {}), QStringLiteral("-1"));
    for (const char* key : {"LedIdleTimeOn", "PhaseCurrentMaximum", "LightIntensity", "ConnectionTimeOut"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(keys.notProgrammed(QLatin1String(key)));
        EXPECT_EQ(keys.mark(QLatin1String(key)), Mark::NotProgrammed);
        EXPECT_EQ(keys.value(QLatin1String(key)),
                  ConfigurationKeysModel::rowOf(QLatin1String(key))->defaultValue);
    }
    // The heartbeat shows and saves 900, as given for an erased one.
    EXPECT_FALSE(keys.notProgrammed(QStringLiteral("HeartBeatInterval")));

    const QString path = rig.save(QStringLiteral("fresh.kvr"));
    ASSERT_FALSE(path.isEmpty());
    IniDocument saved;
    ASSERT_TRUE(saved.loadFromFile(path, nullptr));
    EXPECT_EQ(saved.ReadString("Settings", "LedIdleTimeOn", QStringLiteral("?")), QString());
    EXPECT_EQ(saved.ReadString("Settings", "PhaseCurrentMinimum", QStringLiteral("?")), QString());
    EXPECT_EQ(saved.ReadString("Settings", "ConnectionTimeOut", {}), QStringLiteral("-1"));
    EXPECT_EQ(saved.ReadString("Settings", "HeartBeatInterval", {}), QStringLiteral("900"));
    EXPECT_EQ(saved.ReadString("Network", "URL", QStringLiteral("?")), QString());
    const QString warning = config::notProgrammedWarning(rig.models);
    for (const char* named : {"Station: Model", "Network: APN Name, Port On Modem, Server URL",
                              "LedIdleTimeOn", "PhaseCurrentMaximum", "ConnectionTimeOut"})
        EXPECT_TRUE(warning.contains(QLatin1String(named))) << named << "\n" << warning.toStdString();

    // The file reopens with the same keys not programmed.
    SaveRig other(builtIn("default"));
    IniDocument opened;
    ASSERT_EQ(config::openConfiguration(other.models, other.prompter, path, &opened).result,
              config::Opened::Loaded)
        << other.prompter.texts().join('|').toStdString();
    EXPECT_EQ(other.models.keys.notProgrammedKeys(), keys.notProgrammedKeys());

    // Program writes what the page shows; the keys it wrote are programmed from then on.
    RecordingObserver o;
    EXPECT_EQ(keys.program(o), Outcome::Complete) << rig.prompter.texts().join('|').toStdString();
    EXPECT_FALSE(keys.notProgrammed(QStringLiteral("LedIdleTimeOn")));
    EXPECT_TRUE(keys.notProgrammed(QStringLiteral("ConnectionTimeOut")));  // Program does not write it
}

TEST(SaveAsRead, ARefusalNamesEveryFailingValueAndTheLedRuleRunsFirst) {
    SaveRig rig(builtIn("default"));
    ASSERT_EQ(rig.read(), Outcome::Complete);
    ConfigurationKeysModel& keys = rig.models.keys;
    keys.enterValue(QStringLiteral("LedIdleState"), QStringLiteral("2"));
    keys.enterValue(QStringLiteral("LedIdleTimeOn"), QStringLiteral("07:00"));
    keys.enterValue(QStringLiteral("LedIdleTimeOff"), QStringLiteral("07:00"));
    keys.setValue(QStringLiteral("HeartBeatInterval"), QStringLiteral("12a"));
    keys.setValue(QStringLiteral("PhaseCurrentMaximum"), QStringLiteral("16,5"));
    rig.models.network.setValue(network::Field::ApnName, QString());
    rig.models.station.setModelText(QString());

    QString why;
    EXPECT_TRUE(rig.save(QStringLiteral("refused.kvr"), &why).isEmpty());
    EXPECT_EQ(
        why.split(QStringLiteral("\r\n")),
        (QStringList{QStringLiteral("Model: \"\" (is empty)"),
                     QStringLiteral("APN Name: \"\" (must not be empty)"),
                     QStringLiteral("HeartBeatInterval: \"12a\" (not a whole number)"),
                     QStringLiteral("PhaseCurrentMaximum: \"16,5\" (not a decimal number of amperes with a "
                                    "point, such as 16.0)")}));
    EXPECT_EQ(keys.value(QStringLiteral("LedIdleState")), QStringLiteral("0"));
    EXPECT_FALSE(QFile::exists(rig.dir.filePath(QStringLiteral("refused.kvr"))));
}

TEST(SaveAsRead, BelowFirmware256TheKeysTheToolDoesNotTransferAreLeftOut) {
    SaveRig rig(builtIn("fw-below-256"));
    ASSERT_EQ(rig.read(), Outcome::Complete);
    IniDocument file;
    ASSERT_TRUE(config::assemble(rig.models, &file));
    EXPECT_FALSE(file.SectionExists(QStringLiteral("Settings")));
    EXPECT_TRUE(file.SectionExists(QStringLiteral("Network")));

    // A file opened afterwards is the pages' again: saved whole.
    SaveRig whole(builtIn("default"));
    ASSERT_EQ(whole.read(), Outcome::Complete);
    const QString path = whole.save(QStringLiteral("whole.kvr"));
    ASSERT_FALSE(path.isEmpty());
    IniDocument opened;
    ASSERT_EQ(config::openConfiguration(rig.models, rig.prompter, path, &opened).result,
              config::Opened::Loaded);
    ASSERT_TRUE(config::assemble(rig.models, &file));
    EXPECT_TRUE(file.SectionExists(QStringLiteral("Settings")));
}

TEST(SaveAsRead, TheCodeIsComputedOverTheLinesAsTheyAreReadBack) {
    IniDocument file;
    file.WriteString(QStringLiteral("ChargeStation"), QStringLiteral("Model"), QStringLiteral("KV-Duo 22 "));
    file.WriteString(QStringLiteral("Network"), QStringLiteral("URL"), QStringLiteral("ws://a/ \t"));
    config::seal(file, QStringLiteral("t.kvr"));
    IniDocument reread = IniDocument::fromText(file.toText());
    EXPECT_EQ(config::checkOpened(reread, QStringLiteral("t.kvr")), config::Verdict::Legal);
}

}  // namespace
}  // namespace sd

namespace sd {
namespace {

TEST(SaveAsRead, EveryAvailablePositionIsSavedUpToTheTwentieth) {
    SaveRig rig(builtIn("default"));
    ASSERT_EQ(rig.read(), Outcome::Complete);
    rig.models.connectors.ConFileToConnectors(
        IniDocument::fromText(QStringLiteral("[Connector20]\r\nAvailable=1\r\nRelay32A=32A\r\n")), false);
    IniDocument file;
    ASSERT_TRUE(config::assemble(rig.models, &file));
    EXPECT_EQ(file.ReadString(QStringLiteral("Connector20"), QStringLiteral("Relay32A"), {}),
              QStringLiteral("32A"));
    EXPECT_TRUE(file.SectionExists(QStringLiteral("Connector1")));
    EXPECT_FALSE(file.SectionExists(QStringLiteral("Connector19")));
}

// The cards refuse the file after the keys took it: the keys are put back, so the next Program writes what
// the page showed before, not the refused file's values.
TEST(SaveAsRead, AFileTheCardsRefuseLeavesTheKeysAsTheyWere) {
    SaveRig rig(builtIn("default"));
    ASSERT_EQ(rig.read(), Outcome::Complete);
    const QString before = rig.models.keys.value(QStringLiteral("LightIntensity"));
    IniDocument file = IniDocument::fromText(
        QStringLiteral(
            "[Network]\r\napnName=a\r\nPortModem=1\r\nURL=ws://x/\r\n[Settings]\r\nLightIntensity=77\r\n"
            "[ProgramCards]\r\nCard1=%1\r\n")
            .arg(QString(31, QLatin1Char('C'))));
    config::seal(file, QStringLiteral("cards.kvr"));
    const QString path = rig.dir.filePath(QStringLiteral("cards.kvr"));
    ASSERT_TRUE(file.saveToFile(path, nullptr));
    IniDocument opened;
    EXPECT_EQ(config::openConfiguration(rig.models, rig.prompter, path, &opened).result,
              config::Opened::Refused);
    ASSERT_EQ(rig.prompter.texts().size(), 1);
    EXPECT_TRUE(rig.prompter.texts()[0].contains(QStringLiteral("Card1")))
        << rig.prompter.texts()[0].toStdString();
    rig.prompter.shown.clear();
    EXPECT_EQ(rig.models.keys.value(QStringLiteral("LightIntensity")), before);
    RecordingObserver o;
    ASSERT_EQ(rig.models.keys.program(o), Outcome::Complete) << rig.prompter.texts().join('|').toStdString();
    EXPECT_EQ(rig.station.eeprom(kChargePointAddress, 0x264C, 1).toHex().toUpper(),
              QString::number(before.toInt(), 16).toUpper().rightJustified(2, QLatin1Char('0')).toLatin1());
}

}  // namespace
}  // namespace sd

namespace sd {
namespace {

// A file's program cards without a back office switch "Report to BackOffice:" from Yes to No and "Use
// Backend:" off as they load; a UseBackend the file holds itself was saved so and has the last word.
TEST(SaveAsRead, AFileWhoseCardsHaveNoBackOfficeTurnsUseBackendOffUnlessItSaysOtherwise) {
    for (const bool saysUseBackend : {false, true}) {
        SCOPED_TRACE(saysUseBackend ? "with UseBackend=1" : "without UseBackend");
        SaveRig rig(builtIn("default"));
        ASSERT_EQ(rig.read(), Outcome::Complete);
        // "Report to BackOffice:" shows Yes.
        rig.models.cards.setBackOffice(true);
        ASSERT_EQ(rig.models.keys.value(QStringLiteral("UseBackend")), QStringLiteral("1"));
        IniDocument file = IniDocument::fromText(
            QStringLiteral("[Network]\r\napnName=a\r\nPortModem=1\r\nURL=ws://x/\r\n[Settings]\r\n%1"
                           "LightIntensity=77\r\n[ProgramCards]\r\nUsage=1\r\nBackoffice=0\r\n")
                .arg(saysUseBackend ? QStringLiteral("UseBackend=1\r\n") : QString()));
        config::seal(file, QStringLiteral("cards.kvr"));
        const QString path = rig.dir.filePath(QStringLiteral("cards.kvr"));
        ASSERT_TRUE(file.saveToFile(path, nullptr));
        IniDocument opened;
        ASSERT_EQ(config::openConfiguration(rig.models, rig.prompter, path, &opened).result,
                  config::Opened::Loaded)
            << rig.prompter.texts().join('|').toStdString();
        EXPECT_EQ(rig.models.keys.value(QStringLiteral("UseBackend")),
                  saysUseBackend ? QStringLiteral("1") : QStringLiteral("0"));
    }
}

}  // namespace
}  // namespace sd
