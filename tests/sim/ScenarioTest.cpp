// Scenarios: the JSON form, its errors, loading by name or path, and the built-in stations as the tool sees
// them.
#include "SimRig.h"

#include <QFile>
#include <QTemporaryDir>

using namespace sd;
using namespace sd::test;

// Each built-in scenario is checked through the tool's link against a table of where its firmware
// keeps the identity text and the connector list. The table must hold one row per built-in name,
// so adding a scenario without a row fails the size check below.
TEST(SimBuiltInScenarios, EachAnswersTheToolWithItsVersionsAndKeepsItsIdentityWhereTheToolReadsIt) {
    struct Case {
        const char* name;
        unsigned swVersion;
        bool lm;
        qint64 identityAt;
        int identityLength;
        qint64 connectorListAt;
        int recordSize;
        int serialOffset;  // bytes into a connector list record
        int versionOffset;
    };
    // Rows differ by firmware. "fw-below-256" (version 200) keeps its identity at 2336 and a
    // 14-byte record per box from 140. Version 320 uses 48-byte records from 1024, and 1024 and
    // 1061 use 256-byte records from 3328. "basic" shares the 320 layout but is not an LM adaptor.
    const Case cases[] = {
        {"default", 1061, true, 128, 64, 3328, 256, 0, 4},
        {"fw-below-256", 200, true, 2336, 32, 140, 14, 2, 0},
        {"fw-256-1023", 320, true, 128, 64, 1024, 48, 0, 4},
        {"fw-1024", 1024, true, 128, 64, 3328, 256, 0, 4},
        {"basic", 320, false, 128, 64, 1024, 48, 0, 4},
        {"line", 1061, true, 128, 64, 3328, 256, 0, 4},  // its first station
    };
    ASSERT_EQ(sim::Scenario::builtInNames().size(), static_cast<qsizetype>(std::size(cases)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto scenario = sim::Scenario::builtIn(QString::fromLatin1(c.name));
        ASSERT_TRUE(scenario);
        // At least two boxes are needed because the record check below reads the second one.
        ASSERT_GE(scenario->boxes.size(), 2u);
        Rig rig(*scenario);
        const unsigned sw = c.swVersion;

        EXPECT_EQ(rig.com.GetFirmwareVersions(true), sw);
        EXPECT_EQ(rig.com.GetFirmwareVersionconn(), scenario->connectorVersion);
        // The build number is only reported above 310. Of these rows only "fw-below-256", at 200,
        // expects an empty string; 320 and above expect the scenario's number.
        EXPECT_EQ(rig.com.GetFirmwareVersionBuildnr(static_cast<int>(sw)),
                  sw <= 310 ? QString() : QString::number(scenario->buildNumber));
        EXPECT_EQ(rig.com.isLmAdaptor(), c.lm);

        // Reads bytes from unit 0x80, turns the hex reply into text and keeps what comes before
        // the first NUL, so a field shorter than its slot still compares equal to the scenario
        // string.
        auto text = [&](qint64 at, int length) {
            return HexToText(rig.com.ReadEEPROM(0x80, sw, at, length), false).section(QChar(0), 0, 0);
        };
        // Serial and model sit at offsets 0 and 64 in every layout; only the identity moves
        // between rows.
        EXPECT_EQ(text(0, 32), scenario->serial);
        EXPECT_EQ(text(64, 32), scenario->model);
        EXPECT_EQ(text(c.identityAt, c.identityLength), scenario->identity);

        const sim::BoxSetup& box = scenario->boxes[1];
        // A box's record lies at connectorListAt plus address times record size; for "default", a
        // box at address 3 would be read from 3328 + 3 × 256 = 4096.
        const QString record =
            rig.com.ReadEEPROM(0x80, sw, c.connectorListAt + box.address * c.recordSize, c.recordSize);
        // ReadEEPROM answers in hex, two characters per byte, so a 256-byte record gives 512
        // characters and each byte offset is doubled when cutting out a field.
        ASSERT_EQ(record.size(), 2 * c.recordSize);
        // Serial and version are stored with their bytes in the reverse order of the hex text, so
        // the eight and four digits are byte-swapped before they are compared.
        EXPECT_EQ(SwapBytes32(static_cast<quint32>(HexToInt(record.mid(2 * c.serialOffset, 8)))), box.serial);
        EXPECT_EQ(SwapBytes16(static_cast<quint16>(HexToInt(record.mid(2 * c.versionOffset, 4)))),
                  box.version);
        // A built-in scenario must get through all these reads without the link asking the user
        // anything.
        EXPECT_TRUE(rig.prompter.shown.empty());
    }
}

// Through the tool's own link, every box of a built-in station gives its configuration (from its EEPROM where
// the box or the adaptor lacks the configuration commands) and its CCID.
TEST(SimBuiltInScenarios, EveryBoxAnswersTheConnectorCommands) {
    // Walks whatever built-in names exist, so a new scenario is covered without changing this
    // test.
    for (const QString& name : sim::Scenario::builtInNames()) {
        SCOPED_TRACE(name.toStdString());
        const auto scenario = sim::Scenario::builtIn(name);
        ASSERT_TRUE(scenario);
        Rig rig(*scenario);
        for (const sim::BoxSetup& box : scenario->boxes) {
            SCOPED_TRACE(box.address);
            // The configuration command is expected only on an LM adaptor with a box version of 57
            // or more. Otherwise the link reads the EEPROM instead and returns just the first 72
            // characters of the configured string.
            const bool command = rig.com.isLmAdaptor() && box.version >= 57;
            EXPECT_EQ(rig.com.ReadConConfig(box.address, box.version),
                      command ? box.config : box.config.left(72));
            // Boxes at version 278 or below are not asked for a CCID.
            if (box.version > 278) {
                EXPECT_EQ(rig.com.ReadCCID(box.address, box.version), box.ccid);
            }
        }
        EXPECT_TRUE(rig.prompter.shown.empty());
    }
}

// One scenario sets every key the parser knows, including values given as strings that must be
// read as numbers, and faults that leave keys out so their defaults show.
TEST(SimScenarioJson, ReadsEveryKey) {
    QString error;
    const sim::Scenario s = sim::Scenario::fromJson(R"({
      "name": "bench", "adaptor": "basic", "swVersion": "0x140", "connectorVersion": 280, "buildNumber": 9,
      "serial": "20210405", "model": "KV-Duo 22", "identity": "KV-CP-0019",
      "network": {"apn": "a", "user": "u", "password": "p", "modemPort": "5000", "serverPort": "80",
                  "host": "h", "url": "http://h/x", "ocpp": 16},
      "connectorList": false,
      "boxes": [{"address": 4, "serial": "20210511", "version": 280, "counter": 7, "config": "5003",
                 "ccid": "0100000102B0C4D1E2", "eeprom": [{"address": 16, "hex": "A1B2"}]}],
      "eeprom": [{"address": 64, "text": "KV", "size": 4}],
      "flash": [{"address": 4096, "hex": "0102"}],
      "latencyMs": 7, "frameClock": true, "seed": 99, "dropRate": 0.25, "corruptRate": 0.5,
      "unplugAtExchange": 12, "silentUnits": [5, "0x80"],
      "faults": [{"kind": "late", "command": "0xF8", "unit": 128, "skip": 2, "count": -1, "delayMs": 300},
                 {"kind": "ackNotStored"}, {"kind": "shortData", "digits": 8}]
    })",
                                                    &error);
    ASSERT_EQ(error, QString());
    EXPECT_EQ(s.name, QStringLiteral("bench"));
    // The product name is derived from "adaptor": "basic"; it is not a key of its own.
    EXPECT_EQ(s.productName(), QStringLiteral("KELVRA USB-to-ChargeStation"));
    // "0x140", given as a string, is read as hex, giving 320.
    EXPECT_EQ(s.swVersion, 320u);
    EXPECT_EQ(s.connectorVersion, 280u);
    EXPECT_EQ(s.buildNumber, 9);
    EXPECT_EQ(s.identity, QStringLiteral("KV-CP-0019"));
    ASSERT_TRUE(s.network);
    EXPECT_EQ(s.network->url, QStringLiteral("http://h/x"));
    EXPECT_EQ(s.network->ocpp, 16u);
    EXPECT_FALSE(s.connectorList);
    ASSERT_EQ(s.boxes.size(), 1u);
    EXPECT_EQ(s.boxes[0].address, 4);
    // A box serial string is read as hex digits, so "20210511" becomes 0x20210511, not the decimal
    // number.
    EXPECT_EQ(s.boxes[0].serial, 0x20210511u);
    EXPECT_EQ(s.boxes[0].counter, 7u);
    EXPECT_EQ(s.boxes[0].config, QStringLiteral("5003"));
    ASSERT_EQ(s.boxes[0].eeprom.size(), 1u);
    EXPECT_EQ(s.boxes[0].eeprom[0].bytes, QByteArray::fromHex("A1B2"));
    ASSERT_EQ(s.eeprom.size(), 1u);
    // A text entry is padded with NULs up to its size, so "KV" with size 4 gives four bytes.
    EXPECT_EQ(s.eeprom[0].bytes, QByteArray("KV\0\0", 4));
    ASSERT_EQ(s.flash.size(), 1u);
    EXPECT_EQ(s.flash[0].address, 4096);
    EXPECT_EQ(s.latencyMs, 7);
    EXPECT_TRUE(s.frameClock);
    EXPECT_EQ(s.seed, 99u);
    EXPECT_EQ(s.dropRate, 0.25);
    EXPECT_EQ(s.corruptRate, 0.5);
    EXPECT_EQ(s.unplugAtExchange, 12);
    // The list takes both plain numbers and hex strings, so "0x80" becomes 128.
    EXPECT_EQ(s.silentUnits, (std::vector<int>{5, 0x80}));
    ASSERT_EQ(s.faults.size(), 3u);
    EXPECT_EQ(s.faults[0].kind, sim::Fault::Kind::Late);
    EXPECT_EQ(s.faults[0].command, 0xF8);
    EXPECT_EQ(s.faults[0].unit, 128);
    EXPECT_EQ(s.faults[0].skip, 2);
    EXPECT_EQ(s.faults[0].count, -1);
    EXPECT_EQ(s.faults[0].delayMs, 300);
    EXPECT_EQ(s.faults[1].kind, sim::Fault::Kind::AckNotStored);
    // Keys left out of a fault take defaults: a count of 1 and 1 digit.
    EXPECT_EQ(s.faults[1].count, 1);
    EXPECT_EQ(s.faults[1].digits, 1);
    EXPECT_EQ(s.faults[2].kind, sim::Fault::Kind::ShortData);
    EXPECT_EQ(s.faults[2].digits, 8);
}

// Each malformed scenario must fail with an error that starts with the key path and the reason.
// Only that start is compared, so offsets and lists of allowed values after it may change. Numbers
// beyond 64 bits must be reported in short floating form, such as 9.22337e+18, and rejected as out
// of range.
TEST(SimScenarioJson, SaysWhereAScenarioIsWrong) {
    struct Case {
        const char* json;
        const char* error;
    };
    const Case cases[] = {
        {R"({"swVersion": 320,})", "JSON at offset"},
        {R"([1, 2])", "JSON: the scenario must be an object"},
        {R"({"swVersoin": 320})", "swVersoin: unknown key"},
        {R"({"swVersion": "three"})", "swVersion: expected a whole number"},
        {R"({"swVersion": 70000})", "swVersion: 70000 is outside 0..65535"},
        // Found by fuzzing: numbers beyond 64 bits, at the bound and far past it.
        {R"({"swVersion": 9223372036854775808})", "swVersion: 9.22337e+18 is outside 0..65535"},
        {R"({"swVersion": 704444444444444444444444444444444444444444444000})",
         "swVersion: 7.04444e+47 is outside 0..65535"},
        {R"({"latencyMs": -1e300})", "latencyMs: -1e+300 is outside"},
        {R"({"adaptor": "usb"})", "adaptor: expected \"lm\" or \"basic\""},
        {R"({"boxes": [{"address": 21, "serial": "1"}]})", "boxes[0].address: 21 is outside 1..20"},
        {R"({"boxes": [{"serial": "1"}]})", "boxes[0]: address missing"},
        {R"({"boxes": [{"address": 2, "serial": "1"}, {"address": 2, "serial": "2"}]})",
         "boxes[1].address: used twice"},
        {R"({"boxes": [{"address": 2, "serial": "12G4"}]})", "boxes[0].serial: expected 1 to 8 hex digits"},
        {R"({"boxes": [{"address": 2, "serial": "1", "config": "ABC"}]})",
         "boxes[0].config: expected an even"},
        {R"({"boxes": [{"address": 2, "serial": "1", "eeprom": [{"address": 4095, "hex": "0102"}]}]})",
         "boxes[0].eeprom[0]: runs past the end of the memory (4096 bytes)"},
        {R"({"eeprom": [{"address": 0, "hex": "00", "text": "x"}]})", "eeprom[0]: give either hex or text"},
        {R"({"eeprom": [{"address": 0, "text": "long", "size": 2}]})", "eeprom[0].size: shorter than"},
        {R"({"network": {"apn": "caf\u0101"}})", "network.apn: character above 0xFF"},
        {R"({"faults": [{"kind": "explode"}]})", "faults[0].kind: expected drop, corrupt"},
        {R"({"faults": "drop"})", "faults: expected a list"},
        {R"({"dropRate": 1.5})", "dropRate: expected a number from 0 to 1"},
        {R"({"frameClock": 1})", "frameClock: expected true or false"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        QString error;
        sim::Scenario::fromJson(QByteArray(c.json), &error);
        // The error text is printed on failure, so a mismatch shows the whole message.
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.error))) << error.toStdString();
    }
}

// load takes either a built-in name or a file path; on failure the message must say which input
// failed and why.
TEST(SimScenarioLoad, TakesABuiltInNameOrAFileAndSaysWhyNot) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto write = [&](const char* name, const char* text) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return f.fileName();
    };
    const QString good = write("bench-station.json", R"({"swVersion": 512})");
    const QString bad = write("broken.json", R"({"swVersion": 512)");

    // The error starts out non-empty so the check after a successful load shows that load clears
    // it.
    QString error = QStringLiteral("stale");
    auto builtIn = sim::Scenario::load(QStringLiteral("fw-1024"), &error);
    ASSERT_TRUE(builtIn);
    EXPECT_EQ(builtIn->name, QStringLiteral("fw-1024"));
    EXPECT_TRUE(error.isEmpty());

    auto file = sim::Scenario::load(good, &error);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->swVersion, 512u);
    // A file scenario without a "name" key is named after the file's base name.
    EXPECT_EQ(file->name, QStringLiteral("bench-station"));

    EXPECT_FALSE(sim::Scenario::load(bad, &error));
    // A parse error from a file is prefixed with the file's path.
    EXPECT_TRUE(error.startsWith(bad + QStringLiteral(": JSON at offset"))) << error.toStdString();

    EXPECT_FALSE(sim::Scenario::load(QStringLiteral("no-such-station"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("no-such-station"))) << error.toStdString();
    // For an unknown name the error lists the built-in names, checked here by one of them.
    EXPECT_TRUE(error.contains(QStringLiteral("fw-below-256"))) << "names the built-in scenarios";
}
