// Open, Save and Default Configuration on the main window, against the virtual station, with scripted
// dialogs: what is written, what is refused and with which text, and what the pages show afterwards.
#include "pages/Connectors.h"
#include "pages/Network.h"
#include "pages/Station.h"
#include "station/ConfigurationFile.h"
#include "station/NetworkModel.h"
#include "station/StationSet.h"
#include "support/AppRig.h"
#include "support/FileBytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace sd {
namespace {

using test::AppRig;
using test::bytesOf;
using test::writeBytes;

// The default station without its box at position 3.
sim::Scenario withoutBoxThree() {
    // A copy of the built-in default scenario. The remove_if and erase idiom drops every box at
    // address 3.
    sim::Scenario s = *sim::Scenario::builtIn(QStringLiteral("default"));
    s.boxes.erase(
        std::remove_if(s.boxes.begin(), s.boxes.end(), [](const sim::BoxSetup& b) { return b.address == 3; }),
        s.boxes.end());
    return s;
}

class ConfigFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // The shipped default.dat, from a copy: a Default Configuration test must not be able to touch the
        // source.
        ASSERT_TRUE(QFile::copy(QStringLiteral(SD_SHIPPED_DEFAULT_FILE), defaultFile));
        // Owner read and write, whatever permissions the copy came with, so a test can change or
        // reseal it.
        QFile::setPermissions(defaultFile, QFile::ReadOwner | QFile::WriteOwner);
        // Points Default Configuration at the copy. TearDown passes an empty path to undo this for
        // later tests.
        config::overrideDefaultFilePath(defaultFile);
    }
    void TearDown() override { config::overrideDefaultFilePath({}); }

    QString path(const QString& name) const { return rig->dir.filePath(name); }
    // Queues the path the scripted file dialog will answer, then runs the main window's command
    // and returns its result.
    bool save(const QString& chosen) {
        rig->files.answers.push_back(path(chosen));
        return rig->main.SaveConfiguration();
    }
    bool open(const QString& chosen) {
        rig->files.answers.push_back(path(chosen));
        return rig->main.OpenConfiguration();
    }
    QLineEdit* edit(const char* name) const { return rig->find<QLineEdit>(QLatin1String(name)); }
    QLabel* pathLabel() const { return rig->find<QLabel>(QStringLiteral("Main_Path_Label")); }

    QTemporaryDir defaults;
    // Declared after defaults, which its initializer uses. A member initializes in declaration
    // order.
    const QString defaultFile = defaults.filePath(QStringLiteral("default.dat"));
    // A fresh rig for each test, over a station with no box at address 3.
    std::unique_ptr<AppRig> rig = std::make_unique<AppRig>(withoutBoxThree());
};

TEST_F(ConfigFiles, SavedFileReopensIntoThePages) {
    ASSERT_TRUE(rig->main.DefaultConfiguration());  // the keys and ProgramCards sections
    ASSERT_TRUE(rig->main.ReadChargeStation());
    ASSERT_TRUE(save(QStringLiteral("site")));
    ASSERT_EQ(rig->files.requests.size(), 1u);
    const auto& request = rig->files.requests.front();
    EXPECT_EQ(request.title, QStringLiteral("Save configuration file"));
    EXPECT_EQ(request.filter, QStringLiteral("Kelvra Configuration (*.kvr)|*.kvr"));
    EXPECT_EQ(request.defaultExtension, QStringLiteral("kvr"));

    IniDocument saved;
    QString error;
    ASSERT_TRUE(saved.loadFromFile(path(QStringLiteral("site.kvr")), &error)) << error.toStdString();
    // No Connector3, because the station has no box at address 3.
    EXPECT_EQ(saved.ReadSections(), (QStringList{"Network", "Settings", "ProgramCards", "Connector1",
                                                 "Connector2", "Connector5", "File", "ChargeStation"}));
    EXPECT_EQ(saved.ReadSection(QStringLiteral("File")), (QStringList{"Name", "Edit", "Code"}));
    // 8×4+4 = 36 characters.
    EXPECT_EQ(saved.ReadString(QStringLiteral("File"), QStringLiteral("Code"), {}).size(), 8 * 4 + 4);
    EXPECT_EQ(saved.ReadString(QStringLiteral("ChargeStation"), QStringLiteral("Model"), {}), "KV-Duo 22");
    EXPECT_EQ(saved.ReadString(QStringLiteral("Network"), QStringLiteral("URL"), {}),
              "ws://ocpp.example.net/ocpp/KV-CP-0042");
    // A box below 0x400 carries no RF note.
    EXPECT_FALSE(saved.ValueExists(QStringLiteral("Connector1"), QStringLiteral("RFCommunication")));
    EXPECT_EQ(rig->settings.get_path(QStringLiteral("last_used_dir")),
              QDir::toNativeSeparators(rig->dir.path()));
    EXPECT_TRUE(pathLabel()->isVisibleTo(&rig->main));
    // The footer shows the file name followed by "\..." and gives the whole native path as its
    // tooltip.
    EXPECT_EQ(pathLabel()->text(), QStringLiteral("site.kvr\\..."));
    EXPECT_EQ(pathLabel()->toolTip(), QDir::toNativeSeparators(path(QStringLiteral("site.kvr"))));
    ASSERT_NE(rig->main.configFile(), nullptr);
    // After a save the main window's file object exists but holds no sections. An Open fills it,
    // as the check further down shows.
    EXPECT_TRUE(rig->main.configFile()->ReadSections().isEmpty());

    edit("Nwk_ServerURL_Edit")->setText(QStringLiteral("ws://elsewhere/"));
    edit("Stn_Model_Edit")->setText(QStringLiteral("other"));
    // Both edits below make the Open ask whether to discard them.
    rig->prompter.answers = {true};  // the edits are discarded
    ASSERT_TRUE(open(QStringLiteral("site.kvr")));
    EXPECT_EQ(rig->prompter.questions,
              QStringList{discardEditsQuestion({EditedPage::Station, EditedPage::Network})});
    EXPECT_EQ(rig->files.requests.back().title, QStringLiteral("Open configuration file"));
    EXPECT_EQ(edit("Nwk_ServerURL_Edit")->text(), QStringLiteral("ws://ocpp.example.net/ocpp/KV-CP-0042"));
    EXPECT_EQ(edit("Stn_Model_Edit")->text(), QStringLiteral("KV-Duo 22"));
    EXPECT_EQ(rig->main.configFile()->ReadSections(), saved.ReadSections());
    auto* bar = rig->find<QProgressBar>(QStringLiteral("Main_ProgressBar"));
    // A full bar after the Open.
    EXPECT_EQ(bar->maximum(), 3);
    EXPECT_EQ(bar->value(), 3);
    EXPECT_TRUE(rig->prompter.shown.empty()) << rig->prompter.texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(ConfigFiles, RefusedFilesLeaveThePagesAlone) {
    ASSERT_TRUE(rig->main.ReadChargeStation());
    struct Case {
        const char* what;
        QString savedAs;
        QString name;
        std::function<QByteArray(QByteArray)> change;
        const char* why;  // the paragraph after the given text
    };
    const Case cases[] = {
        {"renamed on disk", QStringLiteral("site.kvr"), QStringLiteral("renamed.kvr"),
         [](QByteArray b) { return b; },
         "renamed.kvr was refused: it was saved as \"site.kvr\", not as \"renamed.kvr\"."},
        {"edited by hand", QStringLiteral("edited.kvr"), QStringLiteral("edited.kvr"),
         [](QByteArray b) { return b.replace("ocpp.example.net/ocpp", "ocpp.example.net/xxxx"); },
         "edited.kvr was refused: its code does not match its content: it was changed after it was saved."},
        {"File without Code", QStringLiteral("nocode.kvr"), QStringLiteral("nocode.kvr"),
         [](QByteArray b) {
             // Cuts the Code line and its CRLF. For example, with "Code=" at 100 and the next CRLF
             // at 140, it removes 140+2−100 = 42 bytes.
             const qsizetype at = b.indexOf("Code=");
             return b.remove(at, b.indexOf("\r\n", at) + 2 - at);
         },
         "nocode.kvr was refused: section File holds no Code."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case saves anew, so the footer names the saved file before the refused Open.
        ASSERT_TRUE(save(c.savedAs));
        const QByteArray bytes = c.change(bytesOf(path(c.savedAs)));
        writeBytes(path(c.name), bytes);
        edit("Nwk_ServerURL_Edit")->setText(QStringLiteral("ws://unchanged/"));
        ASSERT_TRUE(pathLabel()->isVisibleTo(&rig->main));  // the file just saved
        rig->prompter.shown.clear();
        rig->prompter.answers = {true};  // the edit is discarded, and kept all the same
        EXPECT_FALSE(open(c.name));
        EXPECT_EQ(rig->prompter.texts(),
                  QStringList{config::kNotLegalText + QStringLiteral("\r\n\r\n") + QString::fromUtf8(c.why)});
        EXPECT_EQ(edit("Nwk_ServerURL_Edit")->text(), QStringLiteral("ws://unchanged/"));
        // The footer names no file and its bar is empty.
        EXPECT_FALSE(pathLabel()->isVisibleTo(&rig->main));
        EXPECT_EQ(rig->find<QProgressBar>(QStringLiteral("Main_ProgressBar"))->value(), 0);
        EXPECT_TRUE(rig->main.configFile()->ReadSections().isEmpty());
        EXPECT_EQ(bytesOf(path(c.name)), bytes) << "a refused file is not rewritten";
        // Puts the original URL back, so the next save writes the text the "edited by hand" case
        // replaces.
        edit("Nwk_ServerURL_Edit")->setText(QStringLiteral("ws://ocpp.example.net/ocpp/KV-CP-0042"));
    }
}

// A legal file whose values the pages would not show as they are is refused whole, naming the value.
TEST_F(ConfigFiles, ValuesThePagesCannotTakeRefuseTheWholeFile) {
    struct Case {
        const char* what;
        QByteArray line;
        QString text;
    } cases[] = {
        {"unknown OCPP version", "OCPP=2.0 JSON",
         QStringLiteral("Section Network of the configuration file holds OCPP=2.0 JSON, which is not an OCPP "
                        "version of the Network page.\r\n\r\nNothing was loaded from the file.")},
        {"APN with a character no station stores", "apnName=apn\xC2\x80x",
         QStringLiteral(
             "Section Network of the configuration file holds apnName=apn\u20ACx, which holds a "
             "character the charge station cannot store (\"\u20AC\").\r\n\r\nNothing was loaded from "
             "the file.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("bad.kvr");
        writeBytes(path(name), "[Network]\r\nURL=ws://x/\r\n" + QString::fromUtf8(c.line).toLatin1() +
                                   "\r\n[File]\r\nName=bad.kvr\r\nEdit=1\r\nCode=RESEAL-STATIONDESK!\r\n");
        edit("Nwk_ServerURL_Edit")->setText(QStringLiteral("ws://unchanged/"));
        edit("Stn_Model_Edit")->setText(QStringLiteral("kept"));
        rig->prompter.shown.clear();
        // The refusal must leave both edits in place although the discard was agreed to.
        rig->prompter.answers = {true};  // the edits are discarded, and kept all the same
        EXPECT_FALSE(open(name));
        EXPECT_EQ(rig->prompter.texts(), QStringList{c.text});
        EXPECT_EQ(edit("Nwk_ServerURL_Edit")->text(), QStringLiteral("ws://unchanged/"));
        EXPECT_EQ(edit("Stn_Model_Edit")->text(), QStringLiteral("kept"));
        EXPECT_FALSE(pathLabel()->isVisibleTo(&rig->main));
    }
}

TEST_F(ConfigFiles, MarkedFileIsSealedOnDiskOnce) {
    const QString marked = path(QStringLiteral("marked.kvr"));
    writeBytes(marked,
               "[Network]\r\nName=Depot\r\napnName=depot.apn\r\nOCPP=1.6 "
               "JSON\r\nPortModem=80\r\nURL=ws://depot/\r\n\r\n"
               "[File]\r\nName=marked.kvr\r\nEdit=1\r\nCode=RESEAL-STATIONDESK!\r\n\r\n");
    ASSERT_TRUE(open(QStringLiteral("marked.kvr")));
    EXPECT_EQ(edit("Nwk_APNName_Edit")->text(), QStringLiteral("depot.apn"));
    const QByteArray sealed = bytesOf(marked);
    // The Open replaces the marker on disk.
    EXPECT_FALSE(sealed.contains("RESEAL-STATIONDESK!"));
    IniDocument onDisk;
    QString error;
    ASSERT_TRUE(onDisk.loadFromFile(marked, &error));
    EXPECT_EQ(onDisk.ReadString(QStringLiteral("File"), QStringLiteral("Code"), {}),
              config::integrityCode(onDisk, false));

    // A second Open of the sealed file must not write it again: its bytes and modification time
    // stay the same.
    const QDateTime written = QFileInfo(marked).lastModified();
    ASSERT_TRUE(open(QStringLiteral("marked.kvr")));
    EXPECT_EQ(bytesOf(marked), sealed);
    EXPECT_EQ(QFileInfo(marked).lastModified(), written);
    EXPECT_TRUE(rig->prompter.shown.empty());
}

TEST_F(ConfigFiles, OlderLayoutIsLoadedOnlyAfterYes) {
    writeBytes(path(QStringLiteral("old.kvr")),
               "[ConfigurationFile]\r\nName=old.kvr\r\nCode=RESEAL-STATIONDESK!\r\n\r\n"
               "[APN]\r\nName=old.apn\r\nUser=u\r\nPass=p\r\n\r\n"
               "[Server]\r\nPortModem=81\r\nURL=ws://old/\r\nOCPP=1.5\r\n\r\n");
    const QByteArray before = bytesOf(path(QStringLiteral("old.kvr")));
    edit("Nwk_APNName_Edit")->setText(QStringLiteral("kept.apn"));

    // The first answer agrees to discard the edit. The second declines the older layout.
    rig->prompter.answers = {true, false};  // the edit is discarded, the older file not loaded
    EXPECT_FALSE(open(QStringLiteral("old.kvr")));
    EXPECT_EQ(
        rig->prompter.questions,
        (QStringList{discardEditsQuestion({EditedPage::Network}),
                     QStringLiteral("You are about to load a configuration of V010.\r\n\r\nAre you sure?")}));
    EXPECT_EQ(edit("Nwk_APNName_Edit")->text(), QStringLiteral("kept.apn"));
    EXPECT_EQ(rig->find<QProgressBar>(QStringLiteral("Main_ProgressBar"))->value(), 0);
    // Declining leaves the older file untouched on disk.
    EXPECT_EQ(bytesOf(path(QStringLiteral("old.kvr"))), before);

    rig->prompter.answers = {true, true};
    ASSERT_TRUE(open(QStringLiteral("old.kvr")));
    EXPECT_EQ(edit("Nwk_APNName_Edit")->text(), QStringLiteral("old.apn"));
    EXPECT_EQ(edit("Nwk_ServerURL_Edit")->text(), QStringLiteral("ws://old/"));
    // Loading the older layout after yes shows no message.
    EXPECT_TRUE(rig->prompter.shown.empty());
}

TEST_F(ConfigFiles, AnotherExtensionGetsKvrAppended) {
    ASSERT_TRUE(rig->main.ReadChargeStation());
    ASSERT_TRUE(save(QStringLiteral("settings.txt")));
    // The chosen name keeps its extension and gets .kvr appended, and the name inside the file
    // records this.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("settings.txt"))));
    IniDocument saved;
    QString error;
    ASSERT_TRUE(saved.loadFromFile(path(QStringLiteral("settings.txt.kvr")), &error));
    EXPECT_EQ(saved.ReadString(QStringLiteral("File"), QStringLiteral("Name"), {}), "settings.txt.kvr");
    // Open of the same name also finds the file with .kvr appended, as the footer shows.
    EXPECT_TRUE(open(QStringLiteral("settings.txt")));
    EXPECT_EQ(pathLabel()->text(), QStringLiteral("settings.txt.kvr\\..."));
}

TEST_F(ConfigFiles, FailedValidationAsksNothingAndWritesNothing) {
    struct Case {
        const char* what;
        const char* editor;
        QString value;
        QString named;  // the line the error box adds
    } cases[] = {
        {"no model", "Stn_Model_Edit", QString(), QStringLiteral("Model: \"\" (is empty)")},
        {"no APN", "Nwk_APNName_Edit", QString(), QStringLiteral("APN Name: \"\" (must not be empty)")},
        {"a model the file cannot hold", "Stn_Model_Edit", QStringLiteral("KV\u4E2D"),
         QStringLiteral("Model: \"KV\u4E2D\" (holds a character a configuration file cannot carry)")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto fresh = std::make_unique<AppRig>(withoutBoxThree());
        // The rig for this case replaces the last one. After the swap, fresh holds the old rig and
        // destroys it at the end of the iteration.
        rig.swap(fresh);
        ASSERT_TRUE(rig->main.ReadChargeStation());
        edit(c.editor)->setText(c.value);
        EXPECT_FALSE(save(QStringLiteral("bad.kvr")));
        // The fixed text, CRLF, then one line naming the field, its value and the rule it broke.
        EXPECT_EQ(rig->prompter.texts(),
                  QStringList{config::kNotSavedText + QStringLiteral("\r\n") + c.named});
        // Validation fails before the file dialog is opened, and no .kvr file appears.
        EXPECT_TRUE(rig->files.requests.empty());
        EXPECT_EQ(editColor(edit(c.editor)), kInvalidColor);
        EXPECT_EQ(QDir(rig->dir.path()).entryList({QStringLiteral("*.kvr")}), QStringList());
    }
}

TEST_F(ConfigFiles, DefaultConfigurationFromTheShippedFile) {
    ASSERT_TRUE(rig->main.ReadChargeStation());
    ASSERT_TRUE(rig->main.DefaultConfiguration());
    EXPECT_TRUE(rig->prompter.shown.empty()) << rig->prompter.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(edit("Stn_Model_Edit")->text(), QStringLiteral("QRT"));
    EXPECT_EQ(edit("Nwk_Name_Edit")->text(), QStringLiteral("Kelvra Backoffice"));
    auto* bar = rig->find<QProgressBar>(QStringLiteral("Main_ProgressBar"));
    // The existing comment counts six sections.
    EXPECT_EQ(bar->maximum(), 6 + 8);  // six sections
    EXPECT_EQ(bar->value(), bar->maximum());
    // The loaded file keeps the shipped file's name.
    EXPECT_EQ(rig->main.configFile()->ReadString(QStringLiteral("File"), QStringLiteral("Name"), {}),
              "default.dat");
}

TEST_F(ConfigFiles, DefaultConfigurationRefusesAMissingOrIllegalFile) {
    IniDocument renamed;
    QString error;
    ASSERT_TRUE(renamed.loadFromFile(defaultFile, &error));
    // Sealed under a name other than the one it is saved as (illegal.dat), so its name does not
    // match its file.
    config::seal(renamed, QStringLiteral("Default.dat"));
    const QString illegal = defaults.filePath(QStringLiteral("illegal.dat"));
    ASSERT_TRUE(renamed.saveToFile(illegal, &error));
    struct Case {
        const char* what;
        QString file;
        QString text;
    } cases[] = {{"missing", defaults.filePath(QStringLiteral("none.dat")), config::kDefaultMissingText},
                 {"not legal", illegal, config::kDefaultNotLegalText}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One path per case. TearDown restores the normal one.
        config::overrideDefaultFilePath(c.file);
        edit("Stn_Model_Edit")->setText(QStringLiteral("kept"));
        rig->prompter.shown.clear();
        // Answers the discard question. The refusal still keeps the edit.
        rig->prompter.answers = {true};  // the edit is discarded, and kept all the same
        EXPECT_FALSE(rig->main.DefaultConfiguration());
        EXPECT_EQ(rig->prompter.texts(), QStringList{c.text});
        EXPECT_EQ(edit("Stn_Model_Edit")->text(), QStringLiteral("kept"));
        EXPECT_TRUE(rig->main.configFile()->ReadSections().isEmpty());
    }
}

TEST_F(ConfigFiles, EveryReadReleasesTheFileAndHidesItsName) {
    ASSERT_TRUE(rig->main.ReadChargeStation());
    ASSERT_TRUE(save(QStringLiteral("site.kvr")));
    for (const bool answers : {true, false}) {
        SCOPED_TRACE(answers ? "read succeeds" : "station silent");
        ASSERT_TRUE(open(QStringLiteral("site.kvr")));
        ASSERT_TRUE(pathLabel()->isVisibleTo(&rig->main));
        // In the second pass the unit at 0x80 does not answer, so the read fails.
        rig->station.setSilentUnit(0x80, !answers);
        EXPECT_EQ(rig->main.ReadChargeStation(), answers);
        // A read, whether it succeeds or fails, drops the loaded file and hides its name.
        EXPECT_FALSE(pathLabel()->isVisibleTo(&rig->main));
        EXPECT_EQ(rig->main.configFile(), nullptr);
    }
}

// Every firmware range reads whole, below 256 too (without the connector data that firmware cannot give).
TEST(ReadChargeStation, ReadsEveryFirmwareRange) {
    for (const char* name : {"fw-below-256", "fw-256-1023", "fw-1024", "default"}) {
        SCOPED_TRACE(name);
        AppRig rig(*sim::Scenario::builtIn(QLatin1String(name)));
        EXPECT_TRUE(rig.main.ReadChargeStation());
        EXPECT_EQ(rig.find<QLabel>(QStringLiteral("main_Info_Label"))->text(),
                  QStringLiteral("Reading complete!"));
        auto* bar = rig.find<QProgressBar>(QStringLiteral("Main_ProgressBar"));
        EXPECT_EQ(bar->value(), bar->maximum());
        EXPECT_TRUE(rig.prompter.shown.empty()) << rig.prompter.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(rig.find<QLineEdit>(QStringLiteral("Nwk_APNName_Edit"))->text().isEmpty());
        // The pages this firmware cannot transfer say so; the others show no text of their own.
        const bool older = QLatin1String(name) == QLatin1String("fw-below-256");
        auto* keys = rig.find<QLabel>(QStringLiteral("Set_Info_Label"));
        auto* connectors = rig.find<QLabel>(QStringLiteral("Con_Info_Label"));
        EXPECT_EQ(!keys->isHidden(), older);
        EXPECT_EQ(!connectors->isHidden(), older);
        if (older) {
            EXPECT_EQ(keys->text(), QStringLiteral("This firmware's configuration keys are not read."));
            EXPECT_EQ(connectors->text(), QStringLiteral("This firmware's connector list is not read."));
        }
    }
}

// The connector loop pauses 50 ms after each of its 21 entries, boxes or not, on the runtime's clock.
TEST(ReadChargeStation, PausesBetweenConnectorEntries) {
    sim::Scenario quick = *sim::Scenario::builtIn(QStringLiteral("default"));
    // No simulated latency, so the elapsed time is almost entirely the pauses: at least 21×50 =
    // 1050 ms and under 1550 ms.
    quick.latencyMs = 0;
    AppRig rig(quick);
    const qint64 start = rig.rt.nowMs();
    ASSERT_TRUE(rig.main.ReadChargeStation());
    EXPECT_GE(rig.rt.nowMs() - start, 21 * 50);
    EXPECT_LT(rig.rt.nowMs() - start, 21 * 50 + 500);
}

// Save on one station, Open on another, each page's Program: the second then reads as the first.
TEST(ConfigurationFile, FileFromOneStationProgramsAnother) {
    AppRig first;
    ASSERT_TRUE(first.main.ReadChargeStation());
    first.files.answers.push_back(first.dir.filePath(QStringLiteral("first.kvr")));
    ASSERT_TRUE(first.main.SaveConfiguration());

    // A station on another firmware range than the first.
    AppRig second(*sim::Scenario::builtIn(QStringLiteral("fw-256-1023")));
    ASSERT_TRUE(second.main.ReadChargeStation());
    second.files.answers.push_back(first.dir.filePath(QStringLiteral("first.kvr")));
    ASSERT_TRUE(second.main.OpenConfiguration());
    StationModels& pages = second.main.stationModels();
    RecordingObserver observer;
    // Programs only the Network page, then reads the station again to compare what it now holds.
    ASSERT_EQ(pages.network.program(observer), Outcome::Complete);
    ASSERT_TRUE(second.main.ReadChargeStation());
    const QString network = QStringLiteral("Network");
    for (const char* key : {"apnName", "User", "Pass", "OCPP", "PortModem", "URL"}) {
        SCOPED_TRACE(key);
        // Each Network key read back from the second station equals what the first station gave.
        EXPECT_EQ(pages.network.memData().ReadString(network, QLatin1String(key), {}),
                  first.main.stationModels().network.memData().ReadString(network, QLatin1String(key), {}));
    }
    EXPECT_TRUE(second.prompter.shown.empty())
        << second.prompter.texts().join(QLatin1Char('|')).toStdString();
}

}  // namespace
}  // namespace sd
