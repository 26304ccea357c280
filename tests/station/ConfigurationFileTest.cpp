// The envelope of configuration files: the integrity code, the name check, the re-seal, and default.dat.
#include "station/ConfigurationFile.h"
#include "station/StationSet.h"
#include "support/ScriptedPrompter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

namespace sd::config {
namespace {

IniDocument doc(const char* text) {
    return IniDocument::fromText(QString::fromLatin1(text));
}

// Worked out apart from this code: the CRC (generator 0x8005, low 16 bits) of "Edit=1\r\nName=a.kvr\r\n" for
// section File without its Code line, then of "URL=x\r\n", then the checksum of those eight digits.
const char* const kSmall = "[Network]\r\nURL=x\r\n[File]\r\nName=a.kvr\r\nCode=027A3B4DC775\r\nEdit=1\r\n";

TEST(ConfigurationFileTest, CodeIsComputedOverSortedSectionsAndLines) {
    IniDocument file = doc(kSmall);
    EXPECT_EQ(integrityCode(file, false), QStringLiteral("027A3B4DC775"));
    EXPECT_EQ(checkOpened(file, QStringLiteral("a.kvr")), Verdict::Legal);

    // Sections sort by their lower-cased names ("a_x" before "B", unlike a plain comparison).
    EXPECT_EQ(integrityCode(doc("[B]\r\nk=2\r\n[a_x]\r\nk=1\r\n"), false), QStringLiteral("76C6713EC604"));
    // Neither the order of sections nor that of lines within one matters.
    EXPECT_EQ(integrityCode(doc("[File]\r\nEdit=1\r\nName=a.kvr\r\n[Network]\r\nURL=x\r\n"), false),
              QStringLiteral("027A3B4DC775"));
}

TEST(ConfigurationFileTest, SealedFileReopensAndChangesAreRefused) {
    IniDocument file =
        doc("[Network]\r\nName=Depot\r\nURL=wss://cs\r\n[Settings]\r\nLightIntensity=80\r\n"
            "[Connector1]\r\nAvailable=1\r\n[Connector3]\r\nAvailable=1\r\n");
    file.WriteString(QStringLiteral("ProgramCards"), QStringLiteral("Usage"), QStringLiteral("0"));
    file.WriteString(QStringLiteral("ChargeStation"), QStringLiteral("Model"), QStringLiteral("K2"));
    seal(file, QStringLiteral("site.kvr"));
    // Seven sections: four digits each and four more.
    EXPECT_EQ(file.ReadString(QStringLiteral("File"), QStringLiteral("Code"), {}).size(), 32);

    IniDocument reopened = IniDocument::fromText(file.toText());
    EXPECT_EQ(checkOpened(reopened, QStringLiteral("site.kvr")), Verdict::Legal);

    struct Case {
        const char* what;
        QString name;
        std::function<void(IniDocument&)> edit;
    };
    const Case cases[] = {
        {"renamed on disk", QStringLiteral("site2.kvr"), [](IniDocument&) {}},
        {"name differs in case", QStringLiteral("Site.kvr"), [](IniDocument&) {}},
        {"edited by hand", QStringLiteral("site.kvr"),
         [](IniDocument& d) {
             d.WriteString(QStringLiteral("Settings"), QStringLiteral("LightIntensity"), "81");
         }},
        {"File without Code", QStringLiteral("site.kvr"),
         [](IniDocument& d) { d.DeleteKey(QStringLiteral("File"), QStringLiteral("Code")); }},
        {"neither File/Name nor ConfigurationFile", QStringLiteral("site.kvr"),
         [](IniDocument& d) { d.EraseSection(QStringLiteral("File")); }},
    };
    for (const Case& c : cases) {
        IniDocument changed = reopened;
        c.edit(changed);
        EXPECT_EQ(checkOpened(changed, c.name), Verdict::NotLegal) << c.what;
    }
}

TEST(ConfigurationFileTest, ResealMarkerIsReplacedByTheComputedCode) {
    IniDocument file =
        doc("[Network]\r\nURL=x\r\n[File]\r\nName=a.kvr\r\nEdit=1\r\nCode=RESEAL-STATIONDESK!\r\n");
    EXPECT_EQ(checkOpened(file, QStringLiteral("a.kvr")), Verdict::Resealed);
    EXPECT_EQ(file.ReadString(QStringLiteral("File"), QStringLiteral("Code"), {}),
              QStringLiteral("027A3B4DC775"));
    IniDocument again = IniDocument::fromText(file.toText());
    EXPECT_EQ(checkOpened(again, QStringLiteral("a.kvr")), Verdict::Legal);

    // A marked file under another name is still refused, and not sealed for it.
    IniDocument misnamed = doc("[File]\r\nName=a.kvr\r\nCode=RESEAL-STATIONDESK!\r\n");
    EXPECT_EQ(checkOpened(misnamed, QStringLiteral("b.kvr")), Verdict::NotLegal);
}

TEST(ConfigurationFileTest, OlderLayoutKeepsItsEnvelope) {
    IniDocument old =
        doc("[ConfigurationFile]\r\nName=old.kvr\r\nCode=RESEAL-STATIONDESK!\r\n[Settings]\r\nA=1\r\n");
    EXPECT_TRUE(isOldLayout(old));
    EXPECT_EQ(checkOpened(old, QStringLiteral("old.kvr")), Verdict::Resealed);
    // Sealed where its code was: no File section appears, so the file stays legal when opened again.
    EXPECT_FALSE(old.SectionExists(QStringLiteral("File")));
    IniDocument again = IniDocument::fromText(old.toText());
    EXPECT_TRUE(isOldLayout(again));
    EXPECT_EQ(checkOpened(again, QStringLiteral("old.kvr")), Verdict::Legal);
}

// Found by fuzzing: the seal wrote its Code into "[File\t]", which the document finds as File, but the
// code left that line in, so the sealed file was refused on opening.
TEST(ConfigurationFileTest, EnvelopeIsTheSectionTheDocumentFindsAsFile) {
    for (const char* text : {"[File\t]", "[ file ]\r\nName=x\r\n[Network]\r\nURL=x\r\n"}) {
        SCOPED_TRACE(text);
        IniDocument file = doc(text);
        seal(file, QStringLiteral("s.kvr"));
        IniDocument reopened = IniDocument::fromText(file.toText());
        EXPECT_EQ(checkOpened(reopened, QStringLiteral("s.kvr")), Verdict::Legal);
    }
}

struct DefaultFileFixture : ::testing::Test {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("default.dat"));
    void SetUp() override { overrideDefaultFilePath(path); }
    void TearDown() override { overrideDefaultFilePath({}); }
    void write(IniDocument file) {
        QString error;
        ASSERT_TRUE(file.saveToFile(path, &error)) << error.toStdString();
    }
};

TEST_F(DefaultFileFixture, AcceptsOnlyALegalFileNamedDefaultDat) {
    IniDocument read;
    EXPECT_EQ(openDefaultFile(&read), DefaultFile::Missing);

    IniDocument legal = doc("[Settings]\r\nLightIntensity=70\r\n[ProgramCards]\r\nUsage=1\r\n");
    seal(legal, QStringLiteral("default.dat"));
    write(legal);
    ASSERT_EQ(openDefaultFile(&read), DefaultFile::Accepted);
    EXPECT_EQ(read.ReadString(QStringLiteral("Settings"), QStringLiteral("LightIntensity"), {}), "70");

    IniDocument renamed = legal;
    seal(renamed, QStringLiteral("Default.dat"));
    write(renamed);
    EXPECT_EQ(openDefaultFile(&read), DefaultFile::NotLegal);
    EXPECT_TRUE(read.ReadSections().isEmpty());

    IniDocument edited = legal;
    edited.WriteString(QStringLiteral("Settings"), QStringLiteral("LightIntensity"), QStringLiteral("71"));
    write(edited);
    EXPECT_EQ(openDefaultFile(&read), DefaultFile::NotLegal);
}

TEST_F(DefaultFileFixture, MarkedDefaultFileIsSealedOnDisk) {
    IniDocument marked =
        doc("[Settings]\r\nLightIntensity=70\r\n[File]\r\nName=default.dat\r\nEdit=1\r\n"
            "Code=RESEAL-STATIONDESK!\r\n");
    write(marked);
    IniDocument read;
    ASSERT_EQ(openDefaultFile(&read), DefaultFile::Accepted);
    IniDocument onDisk;
    QString error;
    ASSERT_TRUE(onDisk.loadFromFile(path, &error));
    EXPECT_EQ(onDisk.ReadString(QStringLiteral("File"), QStringLiteral("Code"), {}),
              integrityCode(onDisk, false));
    EXPECT_EQ(openDefaultFile(&read), DefaultFile::Accepted);
}

TEST(ConfigurationFileTest, RefusalsSayWhatIsWrong) {
    IniDocument sealed = doc("[Network]\r\nURL=x\r\n");
    seal(sealed, QStringLiteral("a.kvr"));
    struct Case {
        const char* what;
        QString name;
        std::function<void(IniDocument&)> edit;
        const char* reason;  // empty: legal
    };
    const Case cases[] = {
        {"legal", QStringLiteral("a.kvr"), [](IniDocument&) {}, ""},
        {"marked", QStringLiteral("a.kvr"),
         [](IniDocument& d) { d.WriteString(QStringLiteral("File"), QStringLiteral("Code"), kResealMarker); },
         ""},
        {"renamed", QStringLiteral("b.kvr"), [](IniDocument&) {},
         "it was saved as \"a.kvr\", not as \"b.kvr\""},
        {"edited", QStringLiteral("a.kvr"),
         [](IniDocument& d) {
             d.WriteString(QStringLiteral("Network"), QStringLiteral("URL"), QStringLiteral("y"));
         },
         "its code does not match its content: it was changed after it was saved"},
        {"no code", QStringLiteral("a.kvr"),
         [](IniDocument& d) { d.DeleteKey(QStringLiteral("File"), QStringLiteral("Code")); },
         "section File holds no Code"},
        {"no name", QStringLiteral("a.kvr"), [](IniDocument& d) { d.EraseSection(QStringLiteral("File")); },
         "it names itself nowhere (no File/Name, no ConfigurationFile/Name)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IniDocument file = sealed;
        c.edit(file);
        const IniDocument before = file;
        EXPECT_EQ(whyNotLegal(file, c.name), QString::fromUtf8(c.reason));
        EXPECT_EQ(file.GetStrings(), before.GetStrings());  // asking changes nothing
    }
}

// Open, check, program, diff, revert and batch all read through this rule: a file that names a key twice
// is no configuration at all, whichever value a reader would have taken.
TEST(ConfigurationFileTest, AKeyNamedTwiceIsRefusedNamingSectionAndKey) {
    const struct {
        const char* what;
        const char* text;
        const char* reason;  // empty: no repeat
    } cases[] = {
        {"the same line twice", "[Settings]\r\nA=1\r\nA=1\r\n", "it names Settings/A more than once"},
        {"other case, blanks", "[Settings]\r\nLightIntensity=1\r\n lightintensity =2\r\n",
         "it names Settings/lightintensity more than once"},
        {"its section given again", "[Settings]\r\nA=1\r\n[Network]\r\nURL=x\r\n[ settings ]\r\nA=2\r\n",
         "it names settings/A more than once"},
        {"one key in two sections", "[Settings]\r\nA=1\r\n[Network]\r\nA=1\r\n", ""},
        {"a line before the first section", "A=1\r\n[Settings]\r\nA=2\r\n", ""},
        {"a comment", "[Settings]\r\n;A=1\r\nA=2\r\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(whyRepeated(QString::fromLatin1(c.text).split(QStringLiteral("\r\n"))),
                  QLatin1String(c.reason));
    }

    // Sealed over both lines, so its name and code pass: the repeat alone refuses it, and nothing is loaded.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("twice.kvr"));
    IniDocument twice = doc("[Settings]\r\nLightIntensity=50\r\nLightIntensity=80\r\n");
    seal(twice, QStringLiteral("twice.kvr"));
    ASSERT_TRUE(whyNotLegal(twice, QStringLiteral("twice.kvr")).isEmpty());
    QString error;
    ASSERT_TRUE(twice.saveToFile(path, &error)) << error.toStdString();
    test::ScriptedPrompter prompter;
    const OpenResult opened = checkConfiguration(prompter, path);
    EXPECT_EQ(opened.result, Opened::Refused);
    EXPECT_TRUE(opened.file.GetStrings().isEmpty());
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(
        prompter.shown[0].text,
        kNotLegalText + QStringLiteral("\r\n\r\ntwice.kvr was refused: it names Settings/LightIntensity "
                                       "more than once."));
}

// The default.dat the product ships: sealed, CR LF, and holding every key Save writes (the keys of Save's
// table, written out here), so that Default Configuration followed by Save leaves nothing to chance.
TEST(ShippedDefaultFile, IsLegalAndHoldsEveryKeySaveWrites) {
    QFile raw(QStringLiteral(SD_SHIPPED_DEFAULT_FILE));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    EXPECT_EQ(bytes.count("\r\n"), bytes.count('\n')) << "every line ends with CR LF";

    IniDocument file;
    QString error;
    ASSERT_TRUE(file.loadFromFile(QStringLiteral(SD_SHIPPED_DEFAULT_FILE), &error)) << error.toStdString();
    IniDocument checked = file;
    EXPECT_EQ(checkOpened(checked, QStringLiteral("default.dat")), Verdict::Legal);

    const std::pair<const char*, QStringList> saved[] = {
        {"File", {"Name", "Edit", "Code"}},
        {"ChargeStation", {"Model"}},
        {"Network", {"Name", "apnName", "User", "Pass", "OCPP", "PortModem", "URL"}},
        {"Settings",
         {"PhaseCurrentMaximum", "PhaseCurrentMinimum",    "ExternCurrentLoss",  "SmartChargePause",
          "SmartChargeRampUp",   "LightIntensity",         "LedIdleState",       "LedIdleTimeOn",
          "LedIdleTimeOff",      "ConnectorList",          "HeartBeatInterval",  "MeterValueSampleInterval",
          "ConnectionTimeOut",   "DefaultChargingDelay",   "CarReconnectCharge", "VirtualCardId",
          "eLaadFunction",       "kvrResumeAfterReset",    "kvrSerialAsConnId",  "SkipAuthorize",
          "DebugValues",         "AuthorizeRemoteStart",   "AutoStop",           "AutoStopOffline",
          "CablePlugIn",         "ExtraMeterValues",       "GPSValues",          "OfflineOnlyListed",
          "AmountOfConnectors",  "ClockAllignMeterValues", "DebugPort",          "SecurityLabel",
          "AutoStart",           "TagIdAutoStart",         "UseBackend"}},
        {"ProgramCards", {"Usage", "Backoffice", "Card1", "Card2", "Card3", "Card4", "Card5"}},
        {"Connector1",
         {"Available", "PhaseConnected", "Relay32A", "CableLock", "Input1", "Input2", "kWhMeterAddress",
          "ProtectionRelay", "RFCommunication", "CCID", "TripCurrentAC", "TripCurrentDC", "PulsenkWh"}},
    };
    for (const auto& [section, keys] : saved) {
        for (const QString& key : keys)
            EXPECT_TRUE(file.ValueExists(QLatin1String(section), key)) << section << "/" << key.toStdString();
    }
    EXPECT_EQ(file.ReadString(QStringLiteral("File"), QStringLiteral("Name"), {}),
              QStringLiteral("default.dat"));
    // The polarity Save writes: 0 when the page shows Yes, the page's default.
    EXPECT_EQ(file.ReadString(QStringLiteral("Settings"), QStringLiteral("CarReconnectCharge"), {}), "0");
}

}  // namespace
}  // namespace sd::config
