// The Network page as a view of its model: the chooser and editors show what the model holds, edits and
// buttons reach it, refused values are marked in their editors, the status shows in the page's label.
// The flows themselves are tested on the model (tests/station/NetworkModelTest.cpp).
#include "link/Communicatie.h"
#include "pages/Network.h"
#include "platform/IniDocument.h"
#include "station/NetworkFile.h"
#include "support/AppRig.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <functional>

#include <gtest/gtest.h>

namespace sd {
namespace {

using test::AppRig;

// The default scenario's station network, as a network file line.
const QString kStationNetwork =
    QStringLiteral("Fleet,internet.m2m,,0,,0,5000,1.6 JSON,ws://ocpp.example.net/ocpp/KV-CP-0042");
// Every shown field differs from kStationNetwork, so choosing this network visibly changes the
// editors.
const QString kOtherNetwork = QStringLiteral("Lab,lab.apn,u,1,p,1,80,1.6 JSON,ws://lab.example/ocpp/");

// ASSERT_TRUE inside a void helper only returns from the helper. The failure is still recorded,
// but the caller keeps running.
void writeNetworkFile(const QString& path, const QStringList& lines) {
    QString error;
    ASSERT_TRUE(network::saveNetworkFile(path, lines, &error)) << error.toStdString();
}

// Returns an empty array when the file cannot be opened.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes the given lines to the rig's network file and reloads the model, but only when lines are
// given; with no lines, the model keeps what AppRig set up. The scenario defaults to the built-in
// "default".
struct NetworkRig : AppRig {
    explicit NetworkRig(const QStringList& networks = {},
                        sim::Scenario s = *sim::Scenario::builtIn(QStringLiteral("default")))
        : AppRig(std::move(s)) {
        if (!networks.isEmpty()) {
            writeNetworkFile(networkFile(), networks);
            model().loadNetworkFile();
        }
    }
    // The page is dereferenced without a null check, so a missing page crashes rather than fails.
    TFormNetwork& page() { return *main.findChild<TFormNetwork*>(); }
    NetworkModel& model() { return page().model(); }
    QLineEdit* edit(const char* name) { return find<QLineEdit>(QString::fromLatin1(name)); }
    QComboBox* chooser() { return find<QComboBox>(QStringLiteral("Nwk_Network_ComboBox")); }
    QComboBox* ocpp() { return find<QComboBox>(QStringLiteral("Nwk_ServerOCPP_ComboBox")); }
    QPushButton* button(const char* name) { return find<QPushButton>(QString::fromLatin1(name)); }
    // Reads the status label where the page reports the outcome of programming.
    QString info() { return find<QLabel>(QStringLiteral("nwk_Info_Label"))->text(); }
    // A choice in the chooser as a user makes it.
    void choose(const QString& item) {
        // The assertion returns from choose when the item is missing, so the choice is never made.
        const int index = chooser()->findText(item);
        ASSERT_GE(index, 0) << item.toStdString();
        chooser()->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, which Qt raises only on user interaction.
        // Emitting it here makes the page react as it would to a user's pick.
        Q_EMIT chooser()->activated(index);
    }
};

// Case 1: the station's network is in the file, so the chooser selects "Fleet". Case 2: it is not,
// so the chooser shows "add a network" with an empty name, while the other editors still show the
// station's settings.
TEST(NetworkPage, AReadShowsTheKnownNetworkWithTheStationsSettings) {
    struct Case {
        QStringList networks;
        QString chosen;
        QString name;
    } cases[] = {
        {{kOtherNetwork, kStationNetwork}, QStringLiteral("Fleet"), QStringLiteral("Fleet")},
        {{kOtherNetwork}, QStringLiteral("add a network"), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.networks.join(QLatin1Char('|')).toStdString());
        NetworkRig rig(c.networks);
        ASSERT_TRUE(rig.main.ReadChargeStation());
        EXPECT_EQ(rig.chooser()->currentText(), c.chosen);
        EXPECT_EQ(rig.edit("Nwk_Name_Edit")->text(), c.name);
        EXPECT_EQ(rig.edit("Nwk_APNName_Edit")->text(), QStringLiteral("internet.m2m"));
        EXPECT_EQ(rig.edit("Nwk_ServerURL_Edit")->text(),
                  QStringLiteral("ws://ocpp.example.net/ocpp/KV-CP-0042"));
        // Values filled in by a read are not marked as changed.
        EXPECT_NE(editColor(rig.edit("Nwk_APNName_Edit")), kChangedColor);
    }
}

TEST(NetworkPage, ProgramButtonProgramsTheChosenNetworkAndSaysSo) {
    NetworkRig rig({kOtherNetwork, kStationNetwork});
    rig.choose(QStringLiteral("Lab"));
    EXPECT_EQ(rig.edit("Nwk_APNName_Edit")->text(), QStringLiteral("lab.apn"));
    // A yes answer is queued in case the page asks about reading first. The check below shows it
    // is never asked.
    rig.prompter.answers = {true};  // never read: read first, keeping the network chosen
    rig.button("Nwk_Program_Button")->click();
    EXPECT_EQ(rig.info(), QStringLiteral("Programming complete!"));
    EXPECT_TRUE(rig.prompter.shown.empty());
    // The station received exactly one request with this code.
    EXPECT_EQ(rig.station.received(0xFB), 1);
    // Read back, the editors show what the station now holds.
    ASSERT_TRUE(rig.main.ReadChargeStation());
    EXPECT_EQ(rig.edit("Nwk_APNName_Edit")->text(), QStringLiteral("lab.apn"));
    EXPECT_EQ(rig.edit("Nwk_ServerURL_Edit")->text(), QStringLiteral("ws://lab.example/ocpp/"));
}

// In each case one editor may be changed, a station fault may be injected, and a scenario chosen.
// The same 30-character user is refused under "fw-below-256" but programmed under "default", so
// the user field's width depends on the firmware. Fault cases leave every editor valid, so no
// editor is checked for them.
TEST(NetworkPage, ProgramMarksTheRefusedEditorAndShowsTheOutcome) {
    struct Case {
        const char* name;
        const char* editor;  // changed before programming, or null
        QString value;
        std::function<void(sim::VirtualStation&)> fault;
        bool programmed;
        const char* invalidEditor;
        const char* scenario = "default";
    } cases[] = {
        {"URL without a known scheme",
         "Nwk_ServerURL_Edit",
         QStringLiteral("ftp://x/"),
         {},
         false,
         "Nwk_ServerURL_Edit"},
        {"empty APN", "Nwk_APNName_Edit", QString(), {}, false, "Nwk_APNName_Edit"},
        {"password beyond Latin-1",
         "Nwk_APNPass_Edit",
         QStringLiteral("p\u20ACss"),
         {},
         false,
         "Nwk_APNPass_Edit"},
        {"user too long for its field",
         "Nwk_APNUser_Edit",
         QString(30, QLatin1Char('u')),
         {},
         false,
         "Nwk_APNUser_Edit",
         "fw-below-256"},
        {"user that fits", "Nwk_APNUser_Edit", QString(30, QLatin1Char('u')), {}, true, nullptr},
        {"name beyond the file's code page",
         "Nwk_Name_Edit",
         QStringLiteral("\u03A9mega"),
         {},
         false,
         "Nwk_Name_Edit"},
        {"line break in the APN",
         "Nwk_APNName_Edit",
         QStringLiteral("lab\r\napn"),
         {},
         false,
         "Nwk_APNName_Edit"},
        {"APN longer than its editor",
         "Nwk_APNName_Edit",
         QString(63, QLatin1Char('a')),
         {},
         false,
         "Nwk_APNName_Edit"},
        {"upper-case scheme",
         "Nwk_ServerURL_Edit",
         QStringLiteral("WSS://Host:9000/ocpp"),
         {},
         true,
         nullptr},
        // The port row is hidden; its editor is marked all the same.
        {"empty hidden port", "Nwk_ServerPortModem_Edit", QString(), {}, false, "Nwk_ServerPortModem_Edit"},
        {"write lost",
         nullptr,
         {},
         [](auto& s) {
             s.addFault({sim::Fault::Kind::Drop, 0xF9, -1, 1, -1, 0});
         },
         false,
         nullptr},
        {"not stored",
         nullptr,
         {},
         [](auto& s) {
             s.addFault({sim::Fault::Kind::AckNotStored, 0xF9, -1, 0, 1, 0});
         },
         false,
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh rig in each case gives a new station and a file holding only Lab.
        NetworkRig rig({kOtherNetwork}, *sim::Scenario::builtIn(QString::fromLatin1(c.scenario)));
        rig.choose(QStringLiteral("Lab"));
        if (c.editor)
            rig.edit(c.editor)->setText(c.value);
        if (c.fault)
            c.fault(rig.station);
        rig.prompter.answers = {true};  // never read: read first, keeping the network chosen
        // Program is called directly rather than through the button so that its result can be
        // checked.
        EXPECT_EQ(rig.page().Program(), c.programmed);
        if (c.invalidEditor) {
            EXPECT_EQ(editColor(rig.edit(c.invalidEditor)), kInvalidColor);
        }
        EXPECT_EQ(rig.info(), c.programmed ? QStringLiteral("Programming complete!")
                                           : QStringLiteral("Programming failed!"));
        // The page leaves the busy state after both success and failure.
        EXPECT_FALSE(rig.main.busy());
    }
}

TEST(NetworkPage, TheFileButtonsRunOnTheModelAndTheChooserFollowsTheFile) {
    NetworkRig rig({kOtherNetwork});
    // After the file is loaded without a read, nothing is chosen. Remove is still enabled because
    // the file holds a network.
    EXPECT_EQ(rig.chooser()->currentIndex(), -1);
    EXPECT_TRUE(rig.button("Nwk_Remove_Button")->isEnabled());
    rig.button("Nwk_New_Button")->click();
    EXPECT_EQ(rig.chooser()->currentText(), QStringLiteral("add a network"));
    rig.edit("Nwk_Name_Edit")->setText(QStringLiteral("Mine"));
    rig.edit("Nwk_APNName_Edit")->setText(QStringLiteral("my.apn"));
    rig.edit("Nwk_ServerURL_Edit")->setText(QStringLiteral("ws://mine/"));
    rig.edit("Nwk_ServerPortModem_Edit")->setText(QStringLiteral("81"));
    rig.button("Nwk_Add_Button")->click();
    // The added line takes port 81 from the hidden editor and shows "1.2 SOAP" as its OCPP field.
    const QString mine = QStringLiteral("Mine,my.apn,,0,,0,81,1.2 SOAP,ws://mine/");
    EXPECT_EQ(rig.model().networks(), (QStringList{kOtherNetwork, mine}));
    EXPECT_EQ(rig.chooser()->currentText(), QStringLiteral("Mine"));
    // The chooser holds the two networks plus "add a network".
    EXPECT_EQ(rig.chooser()->count(), 3);

    // A question answered No changes nothing.
    rig.edit("Nwk_Name_Edit")->setText(QStringLiteral("Lab"));
    rig.button("Nwk_Add_Button")->click();
    // A name that is already in the file raises a question. The file stays as it was.
    EXPECT_EQ(rig.prompter.questions.size(), 1);
    EXPECT_EQ(rig.model().networks(), (QStringList{kOtherNetwork, mine}));

    rig.choose(QStringLiteral("Mine"));
    rig.edit("Nwk_APNName_Edit")->setText(QStringLiteral("my2.apn"));
    rig.button("Nwk_Adjust_Button")->click();
    // Adjust replaces the chosen line in place, keeps its position, and leaves it chosen.
    EXPECT_EQ(rig.model().networks(),
              (QStringList{kOtherNetwork,
                           QString(mine).replace(QStringLiteral("my.apn"), QStringLiteral("my2.apn"))}));
    EXPECT_EQ(rig.chooser()->currentText(), QStringLiteral("Mine"));

    for (const QString& name : {QStringLiteral("Mine"), QStringLiteral("Lab")}) {
        rig.choose(name);
        rig.button("Nwk_Remove_Button")->click();
    }
    EXPECT_TRUE(rig.model().networks().isEmpty());
    // Only "add a network" remains. Remove is disabled because there is nothing left to remove,
    // and no message was shown at any point.
    EXPECT_EQ(rig.chooser()->count(), 1);
    EXPECT_FALSE(rig.button("Nwk_Remove_Button")->isEnabled());
    EXPECT_TRUE(rig.prompter.shown.empty());
}

TEST(NetworkPage, AFileThatFailedItsCheckLeavesOnlyAddANetwork) {
    NetworkRig rig({kOtherNetwork});
    QByteArray bytes = fileBytes(rig.networkFile());
    // The replacement keeps the file's length and changes only its content, so the file fails its
    // check.
    bytes.replace("lab.apn", "lab.apX");
    QFile f(rig.networkFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    rig.model().loadNetworkFile();
    EXPECT_TRUE(rig.prompter.shown.empty());  // shown empty, without a message
    EXPECT_EQ(rig.chooser()->count(), 1);     // only "add a network"
    EXPECT_FALSE(rig.button("Nwk_Remove_Button")->isEnabled());
}

TEST(NetworkPage, AddMarksTheRefusedEditorAndKeepsItsTextWhole) {
    struct Case {
        const char* name;
        const char* editor;
        QString value;
    } cases[] = {
        {"line break in the APN", "Nwk_APNName_Edit", QStringLiteral("lab\r\napn")},
        {"name beyond the code page", "Nwk_Name_Edit", QStringLiteral("\u03A9mega")},
        {"URL of 300 characters", "Nwk_ServerURL_Edit",
         QStringLiteral("ws://h/") + QString(293, QLatin1Char('p'))},
        {"hidden port", "Nwk_ServerPortModem_Edit", QStringLiteral("8o")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkRig rig({kOtherNetwork});
        // The editors are filled with the valid station network so that only the editor changed
        // below is invalid.
        rig.model().showNetwork(network::fromLine(kStationNetwork));
        rig.edit(c.editor)->setText(c.value);
        rig.button("Nwk_Add_Button")->click();
        // A refused Add shows one message, marks the editor, keeps its text uncut, and leaves the
        // file unchanged.
        EXPECT_EQ(rig.prompter.shown.size(), 1u);
        EXPECT_EQ(editColor(rig.edit(c.editor)), kInvalidColor);
        EXPECT_EQ(rig.edit(c.editor)->text(), c.value);  // whole, not cut
        EXPECT_EQ(rig.model().networks(), QStringList{kOtherNetwork});
    }
}

// These lines load from the file but break the editors' rules. Choosing one shows one message,
// fills the editors with the stored values uncut, and marks each listed editor. Program then
// refuses without sending any request with code 0xF9. The "2.0" OCPP version marks only the port
// editor.
TEST(NetworkPage, AChosenNetworkThatDoesNotFitIsShownWholeAndMarked) {
    const QString longApn(200, QLatin1Char('a'));
    const QString longUrl = QStringLiteral("ws://h/") + QString(293, QLatin1Char('p'));
    struct Case {
        const char* name;
        QString line;
        std::vector<const char*> invalid;
    } cases[] = {
        {"200-character APN and 300-character URL",
         QStringLiteral("Long,%1,,0,,0,80,1.6 JSON,%2").arg(longApn, longUrl),
         {"Nwk_APNName_Edit", "Nwk_ServerURL_Edit"}},
        {"tab in the password",
         QStringLiteral("Long,apn,,0,p\tw,0,80,1.6 JSON,ws://h/"),
         {"Nwk_APNPass_Edit"}},
        {"hidden port and OCPP version the editors cannot show",
         QStringLiteral("Long,apn,,0,,0,,2.0,ws://h/"),
         {"Nwk_ServerPortModem_Edit"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkRig rig({kOtherNetwork, c.line});
        rig.choose(QStringLiteral("Long"));
        EXPECT_EQ(rig.prompter.shown.size(), 1u);
        const network::NetworkLine stored = network::fromLine(c.line);
        EXPECT_EQ(rig.edit("Nwk_APNName_Edit")->text(), stored.apnName);
        EXPECT_EQ(rig.edit("Nwk_APNPass_Edit")->text(), stored.pass);
        EXPECT_EQ(rig.edit("Nwk_ServerURL_Edit")->text(), stored.url);
        for (const char* editor : c.invalid)
            EXPECT_EQ(editColor(rig.edit(editor)), kInvalidColor) << editor;

        rig.prompter.answers = {true};  // never read: read first, keeping the network chosen
        EXPECT_FALSE(rig.page().Program());
        EXPECT_EQ(rig.station.received(0xF9), 0);
        EXPECT_EQ(rig.info(), QStringLiteral("Programming failed!"));
    }
}

// "add a network" fills in port 80 and "1.6 JSON". Clear deselects the chooser and empties the
// text editors, but sets the port and OCPP back to those same defaults.
TEST(NetworkPage, ANewNetworkAndClearShowTheDefaultPortAndOcpp) {
    NetworkRig rig({kOtherNetwork});
    rig.choose(QStringLiteral("Lab"));
    rig.choose(QStringLiteral("add a network"));
    EXPECT_EQ(rig.chooser()->currentText(), QStringLiteral("add a network"));
    EXPECT_EQ(rig.edit("Nwk_ServerPortModem_Edit")->text(), QStringLiteral("80"));
    EXPECT_EQ(rig.ocpp()->currentText(), QStringLiteral("1.6 JSON"));
    EXPECT_TRUE(rig.edit("Nwk_APNName_Edit")->text().isEmpty());

    rig.choose(QStringLiteral("Lab"));
    rig.button("Nwk_Clear_Button")->click();
    EXPECT_EQ(rig.chooser()->currentIndex(), -1);
    for (const char* e :
         {"Nwk_Name_Edit", "Nwk_APNName_Edit", "Nwk_APNUser_Edit", "Nwk_APNPass_Edit", "Nwk_ServerURL_Edit"})
        EXPECT_TRUE(rig.edit(e)->text().isEmpty()) << e;
    EXPECT_EQ(rig.edit("Nwk_ServerPortModem_Edit")->text(), QStringLiteral("80"));
    EXPECT_EQ(rig.ocpp()->currentText(), QStringLiteral("1.6 JSON"));
}

// The OCPP items match the model's list in the same order. A choice reaches shownNetwork at once,
// without programming.
TEST(NetworkPage, TheOcppChoicesAreTheModelsAndAChoiceReachesIt) {
    NetworkRig rig;
    QStringList items;
    for (int i = 0; i < rig.ocpp()->count(); ++i)
        items << rig.ocpp()->itemText(i);
    EXPECT_EQ(items, rig.model().ocppVersions());
    rig.ocpp()->setCurrentIndex(rig.ocpp()->findText(QStringLiteral("1.5+ SOAP")));
    EXPECT_EQ(rig.model().shownNetwork().ocpp, QStringLiteral("1.5+ SOAP"));
}

TEST(NetworkPage, ThePasswordIsMaskedUntilRevealed) {
    NetworkRig rig;
    QLineEdit* pass = rig.edit("Nwk_APNPass_Edit");
    EXPECT_EQ(pass->echoMode(), QLineEdit::Password);
    auto* reveal = rig.find<QToolButton>(QStringLiteral("Nwk_APNPass_Reveal"));
    // Each click on the reveal button switches the echo mode, so a second click masks the password
    // again.
    reveal->click();
    EXPECT_EQ(pass->echoMode(), QLineEdit::Normal);
    reveal->click();
    EXPECT_EQ(pass->echoMode(), QLineEdit::Password);
}

TEST(NetworkPage, DefaultFillsTheDeploymentNetwork) {
    NetworkRig rig;
    rig.button("Nwk_Default_Button")->click();
    EXPECT_EQ(rig.edit("Nwk_Name_Edit")->text(), QStringLiteral("Kelvra Backoffice"));
    EXPECT_EQ(rig.edit("Nwk_ServerPortModem_Edit")->text(), QStringLiteral("80"));
    EXPECT_EQ(rig.ocpp()->currentText(), QStringLiteral("1.6 JSON"));
    EXPECT_EQ(rig.edit("Nwk_ServerURL_Edit")->text(), QStringLiteral("ws://backoffice.kelvra.com/ocpp/"));
    // The default network is not selected in the chooser. Editing any field afterwards marks that
    // editor as changed.
    EXPECT_EQ(rig.chooser()->currentText(), QStringLiteral("add a network"));
    rig.edit("Nwk_APNName_Edit")->setText(QStringLiteral("x"));
    EXPECT_EQ(editColor(rig.edit("Nwk_APNName_Edit")), kChangedColor);
}

TEST(NetworkPage, AConfigurationFileFillsTheEditorsAndTheChooser) {
    NetworkRig rig({kOtherNetwork});
    // The name Lab matches an entry in the file, so the chooser selects it. The editors, however,
    // take the configuration's values rather than the file's line. The OCPP value "1.6 soap" is
    // matched regardless of case and shown as "1.6 SOAP".
    rig.model().ConFileToNetwork(IniDocument::fromText(QStringLiteral(
                                     "[Network]\nName=Lab\napnName=cfg.apn\nUser=cu\nPass=cp\nOCPP=1.6 "
                                     "soap\nPortModem=81\nURL=ws://cfg/ocpp/\n")),
                                 false);
    EXPECT_EQ(rig.chooser()->currentText(), QStringLiteral("Lab"));
    EXPECT_EQ(rig.edit("Nwk_APNName_Edit")->text(), QStringLiteral("cfg.apn"));
    EXPECT_EQ(rig.edit("Nwk_APNUser_Edit")->text(), QStringLiteral("cu"));
    EXPECT_EQ(rig.edit("Nwk_ServerPortModem_Edit")->text(), QStringLiteral("81"));
    EXPECT_EQ(rig.ocpp()->currentText(), QStringLiteral("1.6 SOAP"));
    EXPECT_EQ(rig.edit("Nwk_ServerURL_Edit")->text(), QStringLiteral("ws://cfg/ocpp/"));
}

TEST(NetworkPage, BrowseLoadsTheChosenFileIntoTheChooser) {
    NetworkRig rig({kOtherNetwork});
    const QString other = rig.dir.filePath(QStringLiteral("site"));
    writeNetworkFile(other + QStringLiteral(".dat"), {kStationNetwork});
    // The dialog's answer has no ".dat"; the model appends it and loads the file.
    rig.files.answers = {other};  // chosen without its extension
    rig.button("Nwk_browse_button")->click();
    EXPECT_EQ(rig.files.requests.at(0).title, QStringLiteral("Load network file"));
    EXPECT_EQ(rig.model().networkFile(), other + QStringLiteral(".dat"));
    // The chooser holds the one network from the new file, first, followed by "add a network".
    ASSERT_EQ(rig.chooser()->count(), 2);
    EXPECT_EQ(rig.chooser()->itemText(0), QStringLiteral("Fleet"));
}

}  // namespace
}  // namespace sd
