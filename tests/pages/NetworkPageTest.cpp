// The Network page: the read and the known-network match, validation, Program against the virtual station,
// and the network file operations with their questions.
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
const QString kOtherNetwork = QStringLiteral("Lab,lab.apn,u,1,p,1,80,1.6 JSON,ws://lab.example/ocpp/");

void writeNetworkFile(const QString& path, const QStringList& lines) {
    QString error;
    ASSERT_TRUE(network::saveNetworkFile(path, lines, &error)) << error.toStdString();
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct NetworkRig : AppRig {
    explicit NetworkRig(const QStringList& networks = {},
                        sim::Scenario s = *sim::Scenario::builtIn(QStringLiteral("default")))
        : AppRig(std::move(s)) {
        if (!networks.isEmpty()) {
            writeNetworkFile(networkFile(), networks);
            page().loadNetworkFile();
        }
    }
    TFormNetwork& page() { return *main.findChild<TFormNetwork*>(); }
    QLineEdit* edit(const char* name) { return find<QLineEdit>(QString::fromLatin1(name)); }
    QComboBox* chooser() { return find<QComboBox>(QStringLiteral("Nwk_Network_ComboBox")); }
    QPushButton* button(const char* name) { return find<QPushButton>(QString::fromLatin1(name)); }
};

TEST(NetworkPage, AReadSelectsTheKnownNetworkWithTheStationsSettings) {
    struct Case {
        QStringList networks;
        QString chosen;
        QString name;
    } cases[] = {
        {{kOtherNetwork, kStationNetwork}, QStringLiteral("Fleet"), QStringLiteral("Fleet")},
        {{kOtherNetwork,
          QString(kStationNetwork).toUpper().replace(QStringLiteral("FLEET"), QStringLiteral("Fleet"))},
         QStringLiteral("Fleet"),
         QStringLiteral("Fleet")},
        {{kOtherNetwork}, QStringLiteral("add a network"), QString()},
        // A network whose user flag is set differs from what the station holds.
        {{QString(kStationNetwork).replace(QStringLiteral(",,0,,0,"), QStringLiteral(",,1,,0,"))},
         QStringLiteral("add a network"),
         QString()},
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
        EXPECT_NE(editColor(rig.edit("Nwk_APNName_Edit")), kChangedColor);
    }
}

TEST(NetworkPage, ProgramsTheChosenNetworkVerifiesAndRestarts) {
    NetworkRig rig({kOtherNetwork, kStationNetwork});
    ASSERT_TRUE(rig.page().selectNetwork(QStringLiteral("Lab")));
    rig.button("Nwk_Program_Button")->click();
    EXPECT_EQ(rig.find<QLabel>(QStringLiteral("nwk_Info_Label"))->text(),
              QStringLiteral("Programming complete!"));
    EXPECT_TRUE(rig.prompter.shown.empty());
    EXPECT_EQ(rig.station.received(0xFB), 1);
    // The APN block of firmware 1024 and above: quoted APN name in 128 bytes, then user and password in 64
    // each.
    const network::Layout l = network::layoutFor(1061);
    const QByteArray apn = rig.station.eeprom(0x80, l.apnAddress, static_cast<int>(l.apnLength));
    EXPECT_EQ(apn.left(11), QByteArray("\x09\"lab.apn\"\0", 11));
    EXPECT_EQ(apn.mid(128, 4), QByteArray("\x03\"u\"", 4));
    EXPECT_EQ(apn.mid(192, 4), QByteArray("\x03\"p\"", 4));
    // Read back, the station now holds the chosen network.
    ASSERT_TRUE(rig.main.ReadChargeStation());
    EXPECT_EQ(rig.edit("Nwk_APNName_Edit")->text(), QStringLiteral("lab.apn"));
    EXPECT_EQ(rig.edit("Nwk_ServerURL_Edit")->text(), QStringLiteral("ws://lab.example/ocpp/"));
}

TEST(NetworkPage, ProgramFailuresAndRefusals) {
    const QString invalid =
        QStringLiteral("Not all submitted values in network are valid.\r\n\r\nCheck the values and retry.");
    struct Case {
        const char* name;
        const char* editor;  // changed before programming, or null
        QString value;
        std::function<void(sim::VirtualStation&)> fault;
        QStringList boxes;
        const char* invalidEditor;
        const char* scenario = "default";
    } cases[] = {
        {"URL without a known scheme",
         "Nwk_ServerURL_Edit",
         QStringLiteral("ftp://x/"),
         {},
         {invalid},
         "Nwk_ServerURL_Edit"},
        {"empty APN", "Nwk_APNName_Edit", QString(), {}, {invalid}, "Nwk_APNName_Edit"},
        {"password beyond Latin-1",
         "Nwk_APNPass_Edit",
         QStringLiteral("p\u20ACss"),
         {},
         {invalid},
         "Nwk_APNPass_Edit"},
        // 30 characters and their quotes fit the 64-byte user field of newer firmware, not the 32 of older.
        {"user too long for its field",
         "Nwk_APNUser_Edit",
         QString(30, QLatin1Char('u')),
         {},
         {invalid},
         "Nwk_APNUser_Edit",
         "fw-below-256"},
        {"user that fits", "Nwk_APNUser_Edit", QString(30, QLatin1Char('u')), {}, {}, nullptr},
        {"line break in the APN",
         "Nwk_APNName_Edit",
         QStringLiteral("lab\r\napn"),
         {},
         {invalid},
         "Nwk_APNName_Edit"},
        {"name beyond the file's code page",
         "Nwk_Name_Edit",
         QStringLiteral("\u03A9mega"),
         {},
         {invalid},
         "Nwk_Name_Edit"},
        {"APN longer than its editor",
         "Nwk_APNName_Edit",
         QString(63, QLatin1Char('a')),
         {},
         {invalid},
         "Nwk_APNName_Edit"},
        // The port row is hidden: the message names it.
        {"empty hidden port",
         "Nwk_ServerPortModem_Edit",
         QString(),
         {},
         {invalid + QStringLiteral("\r\n\r\nPort On Modem: must be a number of 1 to 5 digits")},
         "Nwk_ServerPortModem_Edit"},
        {"upper-case scheme", "Nwk_ServerURL_Edit", QStringLiteral("WSS://Host:9000/ocpp"), {}, {}, nullptr},
        {"write lost",
         nullptr,
         {},
         [](auto& s) {
             s.addFault({sim::Fault::Kind::Drop, 0xF9, -1, 1, -1, 0});
         },
         {kStationFailedText, QStringLiteral("Could not program the network configuration for the "
                                             "ChargePoint.\r\n\r\nCheck the connection.")},
         nullptr},
        {"not stored",
         nullptr,
         {},
         [](auto& s) {
             s.addFault({sim::Fault::Kind::AckNotStored, 0xF9, -1, 0, 1, 0});
         },
         {QStringLiteral(
             "The network configuration is different from the station.\r\n\r\nPlease program again.")},
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkRig rig({kOtherNetwork}, *sim::Scenario::builtIn(QString::fromLatin1(c.scenario)));
        ASSERT_TRUE(rig.page().selectNetwork(QStringLiteral("Lab")));
        if (c.editor)
            rig.edit(c.editor)->setText(c.value);
        if (c.fault)
            c.fault(rig.station);
        const bool ok = rig.page().Program();
        EXPECT_EQ(ok, c.boxes.isEmpty());
        EXPECT_EQ(rig.prompter.texts(), c.boxes);
        EXPECT_EQ(rig.station.received(0xFB), ok ? 1 : 0);  // restarted only when verified
        if (c.invalidEditor) {
            EXPECT_EQ(editColor(rig.edit(c.invalidEditor)), kInvalidColor);
            EXPECT_EQ(rig.station.received(0xF9), 0);  // nothing written
        }
        EXPECT_EQ(rig.find<QLabel>(QStringLiteral("nwk_Info_Label"))->text(),
                  ok ? QStringLiteral("Programming complete!") : QStringLiteral("Programming failed!"));
        EXPECT_FALSE(rig.main.busy());
    }
}

TEST(NetworkPage, AddAsksBeforeOverwritingOrRenaming) {
    struct Case {
        const char* name;
        QString newName;
        QString apn;
        bool answer;
        QStringList expected;
    } cases[] = {
        {"same name, keep", QStringLiteral("Lab"), QStringLiteral("new.apn"), false, {kOtherNetwork}},
        {"same name, overwrite",
         QStringLiteral("Lab"),
         QStringLiteral("new.apn"),
         true,
         {QStringLiteral("Lab,new.apn,u,1,p,1,80,1.6 JSON,ws://lab.example/ocpp/")}},
        // The lines are sorted as a whole: "Lab 2," before "Lab,".
        {"same settings, keep both",
         QStringLiteral("Lab 2"),
         QStringLiteral("lab.apn"),
         false,
         {QStringLiteral("Lab 2,lab.apn,u,1,p,1,80,1.6 JSON,ws://lab.example/ocpp/"), kOtherNetwork}},
        {"same settings, rename",
         QStringLiteral("Lab 2"),
         QStringLiteral("lab.apn"),
         true,
         {QStringLiteral("Lab 2,lab.apn,u,1,p,1,80,1.6 JSON,ws://lab.example/ocpp/")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkRig rig({kOtherNetwork});
        const QByteArray before = fileBytes(rig.networkFile());
        rig.page().selectNetwork(QStringLiteral("Lab"));
        rig.edit("Nwk_Name_Edit")->setText(c.newName);
        rig.edit("Nwk_APNName_Edit")->setText(c.apn);
        rig.prompter.answers = {c.answer};
        rig.button("Nwk_Add_Button")->click();
        EXPECT_EQ(rig.prompter.questions.size(), 1);
        EXPECT_EQ(rig.page().networks(), c.expected);
        network::LoadResult saved;
        QString error;
        ASSERT_TRUE(network::loadNetworkFile(rig.networkFile(), &saved, &error));
        EXPECT_FALSE(saved.rejected);
        EXPECT_EQ(saved.lines, c.expected);
        if (c.expected == QStringList{kOtherNetwork}) {
            EXPECT_EQ(fileBytes(rig.networkFile()), before);
        }
    }
}

TEST(NetworkPage, AHandEditedFileShowsNoNetworksAndIsKeptBeforeTheNextAddReplacesIt) {
    NetworkRig rig({kOtherNetwork});
    QByteArray bytes = fileBytes(rig.networkFile());
    bytes.replace("lab.apn", "lab.apX");
    QFile f(rig.networkFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    rig.page().loadNetworkFile();
    EXPECT_TRUE(rig.page().fileRejected());
    EXPECT_TRUE(rig.prompter.shown.empty());  // shown empty, without a message
    EXPECT_TRUE(rig.page().networks().isEmpty());
    EXPECT_EQ(rig.chooser()->count(), 1);  // only "add a network"
    EXPECT_FALSE(rig.button("Nwk_Remove_Button")->isEnabled());
    rig.page().showNetwork(network::fromLine(kStationNetwork));
    ASSERT_TRUE(rig.page().Add());
    network::LoadResult saved;
    QString error;
    ASSERT_TRUE(network::loadNetworkFile(rig.networkFile(), &saved, &error));
    EXPECT_EQ(saved.lines, QStringList{kStationNetwork});
    EXPECT_FALSE(rig.page().fileRejected());

    const QStringList kept = QDir(rig.dir.path()).entryList({QStringLiteral("network.dat.rejected-*")});
    ASSERT_EQ(kept.size(), 1);
    const QString keptPath = rig.dir.filePath(kept[0]);
    EXPECT_EQ(fileBytes(keptPath), bytes);
    ASSERT_EQ(rig.prompter.shown.size(), 1u);
    EXPECT_EQ(rig.prompter.shown[0].kind, Prompter::Kind::Warning);
    EXPECT_EQ(rig.prompter.shown[0].text, network::keptText(rig.networkFile(), keptPath));

    // Kept once: the file passes its check from now on.
    rig.page().showNetwork(network::fromLine(kOtherNetwork));
    ASSERT_TRUE(rig.page().Add());
    EXPECT_EQ(QDir(rig.dir.path()).entryList({QStringLiteral("network.dat.rejected-*")}).size(), 1);
    EXPECT_EQ(rig.prompter.shown.size(), 1u);
}

TEST(NetworkPage, AddAdjustAndRemoveKeepWhatAnotherProgramSavedMeanwhile) {
    const QString theirs = QStringLiteral("Theirs,their.apn,,0,,0,80,1.6 JSON,ws://theirs/");
    const QString mine = QStringLiteral("Mine,my.apn,,0,,0,80,1.6 JSON,ws://mine/");
    struct Case {
        const char* name;
        std::function<bool(NetworkRig&)> change;
        QStringList expected;
    } cases[] = {
        {"add",
         [&](NetworkRig& rig) {
             rig.page().showNetwork(network::fromLine(mine));
             return rig.page().Add();
         },
         {kOtherNetwork, mine, theirs}},
        {"adjust",
         [](NetworkRig& rig) {
             rig.page().selectNetwork(QStringLiteral("Lab"));
             rig.edit("Nwk_APNName_Edit")->setText(QStringLiteral("lab2.apn"));
             return rig.page().Adjust();
         },
         {QString(kOtherNetwork).replace(QStringLiteral("lab.apn"), QStringLiteral("lab2.apn")), theirs}},
        {"remove",
         [](NetworkRig& rig) {
             rig.page().selectNetwork(QStringLiteral("Lab"));
             return rig.page().Remove();
         },
         {theirs}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkRig rig({kOtherNetwork});
        network::UpdateResult result;
        QString error;
        ASSERT_TRUE(network::updateNetworkFile(
            rig.networkFile(),
            [&](QStringList& lines, QString*) {
                lines << theirs;
                return true;
            },
            &result, &error));
        ASSERT_TRUE(c.change(rig));
        EXPECT_EQ(rig.page().networks(), c.expected);
        network::LoadResult saved;
        ASSERT_TRUE(network::loadNetworkFile(rig.networkFile(), &saved, &error));
        EXPECT_EQ(saved.lines, c.expected);
        EXPECT_TRUE(rig.prompter.shown.empty());
    }
}

TEST(NetworkPage, AddDoesNotOverwriteANetworkOfTheSameNameSavedMeanwhile) {
    NetworkRig rig({kOtherNetwork});
    const QString theirs = QStringLiteral("Mine,their.apn,,0,,0,80,1.6 JSON,ws://theirs/");
    network::UpdateResult result;
    QString error;
    ASSERT_TRUE(network::updateNetworkFile(
        rig.networkFile(),
        [&](QStringList& lines, QString*) {
            lines << theirs;
            return true;
        },
        &result, &error));
    rig.page().showNetwork(network::fromLine(QStringLiteral("Mine,my.apn,,0,,0,80,1.6 JSON,ws://mine/")));
    EXPECT_FALSE(rig.page().Add());
    EXPECT_EQ(
        rig.prompter.texts(),
        QStringList{QStringLiteral("A network with the name: \"Mine\" has been saved meanwhile by another "
                                   "program.\r\nIt was not overwritten.")});
    const QStringList expected{kOtherNetwork, theirs};
    EXPECT_EQ(rig.page().networks(), expected);  // the page now shows what the file holds
    network::LoadResult saved;
    ASSERT_TRUE(network::loadNetworkFile(rig.networkFile(), &saved, &error));
    EXPECT_EQ(saved.lines, expected);
}

TEST(NetworkPage, AddRefusesValuesTheFileOrTheStationCannotHold) {
    struct Case {
        const char* name;
        const char* editor;
        QString value;
        QString problem;
    } cases[] = {
        {"line break in the APN", "Nwk_APNName_Edit", QStringLiteral("lab\r\napn"),
         QStringLiteral("APN Name: holds a line break or another control character")},
        {"name beyond the code page", "Nwk_Name_Edit", QStringLiteral("\u03A9mega"),
         QStringLiteral("Name: holds a character the network file cannot store (\"\u03A9\")")},
        {"URL of 300 characters", "Nwk_ServerURL_Edit",
         QStringLiteral("ws://h/") + QString(293, QLatin1Char('p')),
         QStringLiteral("Server URL: is longer than 126 characters")},
        {"hidden port", "Nwk_ServerPortModem_Edit", QStringLiteral("8o"),
         QStringLiteral("Port On Modem: must be a number of 1 to 5 digits")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkRig rig({kOtherNetwork});
        const QByteArray before = fileBytes(rig.networkFile());
        rig.page().showNetwork(network::fromLine(kStationNetwork));
        rig.edit(c.editor)->setText(c.value);
        EXPECT_FALSE(rig.page().Add());
        EXPECT_EQ(rig.prompter.texts(),
                  QStringList{QStringLiteral("The network was not saved: not all of its values are "
                                             "valid.\r\n\r\n") +
                              c.problem});
        EXPECT_EQ(editColor(rig.edit(c.editor)), kInvalidColor);
        EXPECT_EQ(rig.edit(c.editor)->text(), c.value);  // whole, not cut
        EXPECT_EQ(fileBytes(rig.networkFile()), before);
        EXPECT_EQ(rig.page().networks(), QStringList{kOtherNetwork});
    }
}

TEST(NetworkPage, ValuesFromTheFileThatDoNotFitAreRefusedWhenChosenNeverCut) {
    const QString longApn(200, QLatin1Char('a'));
    const QString longUrl = QStringLiteral("ws://h/") + QString(293, QLatin1Char('p'));
    struct Case {
        const char* name;
        QString line;
        QString problems;
        std::vector<const char*> invalid;
    } cases[] = {
        {"200-character APN and 300-character URL",
         QStringLiteral("Long,%1,,0,,0,80,1.6 JSON,%2").arg(longApn, longUrl),
         QStringLiteral(
             "APN Name: is longer than 62 characters\r\nServer URL: is longer than 126 characters"),
         {"Nwk_APNName_Edit", "Nwk_ServerURL_Edit"}},
        {"tab in the password",
         QStringLiteral("Long,apn,,0,p\tw,0,80,1.6 JSON,ws://h/"),
         QStringLiteral("APN Password: holds a line break or another control character"),
         {"Nwk_APNPass_Edit"}},
        {"hidden port and OCPP version the editors cannot show",
         QStringLiteral("Long,apn,,0,,0,,2.0,ws://h/"),
         QStringLiteral(
             "Port On Modem: must be a number of 1 to 5 digits\r\nOCPP Version: must be one of: 1.2 "
             "SOAP, 1.5 SOAP, 1.5+ SOAP, 1.6 JSON, 1.6 SOAP"),
         {"Nwk_ServerPortModem_Edit"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkRig rig({kOtherNetwork, c.line});
        const int index = rig.chooser()->findText(QStringLiteral("Long"));
        ASSERT_GE(index, 0);
        rig.chooser()->setCurrentIndex(index);
        Q_EMIT rig.chooser()->activated(index);
        EXPECT_EQ(rig.prompter.texts(),
                  QStringList{QStringLiteral("The network \"Long\" cannot be used as the network file holds "
                                             "it.\r\n\r\n") +
                              c.problems});
        const network::NetworkLine stored = network::fromLine(c.line);
        EXPECT_EQ(rig.edit("Nwk_APNName_Edit")->text(), stored.apnName);
        EXPECT_EQ(rig.edit("Nwk_APNPass_Edit")->text(), stored.pass);
        EXPECT_EQ(rig.edit("Nwk_ServerURL_Edit")->text(), stored.url);
        for (const char* editor : c.invalid)
            EXPECT_EQ(editColor(rig.edit(editor)), kInvalidColor) << editor;

        EXPECT_FALSE(rig.page().Program());
        EXPECT_EQ(rig.station.received(0xF9), 0);
        EXPECT_EQ(rig.find<QLabel>(QStringLiteral("nwk_Info_Label"))->text(),
                  QStringLiteral("Programming failed!"));
        EXPECT_EQ(rig.page().chooseNetwork(QStringLiteral("Long")), TFormNetwork::Choice::Refused);
    }
    NetworkRig rig({kOtherNetwork});
    EXPECT_EQ(rig.page().chooseNetwork(QStringLiteral("Lab")), TFormNetwork::Choice::Usable);
    EXPECT_EQ(rig.page().chooseNetwork(QStringLiteral("Nowhere")), TFormNetwork::Choice::Missing);
    EXPECT_TRUE(rig.prompter.shown.empty());
}

TEST(NetworkPage, ANewNetworkStartsFromTheDefaultPortAndOcppAndPrograms) {
    NetworkRig rig({kOtherNetwork});
    auto* ocpp = rig.find<QComboBox>(QStringLiteral("Nwk_ServerOCPP_ComboBox"));
    const int addANetwork = rig.chooser()->count() - 1;
    rig.chooser()->setCurrentIndex(addANetwork);
    Q_EMIT rig.chooser()->activated(addANetwork);
    EXPECT_EQ(rig.chooser()->currentText(), QStringLiteral("add a network"));
    EXPECT_EQ(rig.edit("Nwk_ServerPortModem_Edit")->text(), QStringLiteral("80"));
    EXPECT_EQ(ocpp->currentText(), QStringLiteral("1.6 JSON"));
    EXPECT_TRUE(rig.edit("Nwk_APNName_Edit")->text().isEmpty());
    rig.edit("Nwk_Name_Edit")->setText(QStringLiteral("Fresh"));
    rig.edit("Nwk_APNName_Edit")->setText(QStringLiteral("fresh.apn"));
    rig.edit("Nwk_ServerURL_Edit")->setText(QStringLiteral("ws://fresh.example/ocpp/"));
    ASSERT_TRUE(rig.page().Program());
    EXPECT_TRUE(rig.prompter.shown.empty());
    const network::Layout l = network::layoutFor(1061);
    EXPECT_EQ(rig.station.eeprom(0x80, l.portAddress, static_cast<int>(l.portLength)),
              QByteArray("\x04\"80\"\0\0\0\0\0\0\0\xA1\0\0\0", 16));

    // Clear starts a new network the same way: its hidden values are the new network's, and it can be added.
    rig.button("Nwk_Clear_Button")->click();
    EXPECT_TRUE(rig.edit("Nwk_APNName_Edit")->text().isEmpty());
    EXPECT_EQ(rig.edit("Nwk_ServerPortModem_Edit")->text(), QStringLiteral("80"));
    EXPECT_EQ(ocpp->currentText(), QStringLiteral("1.6 JSON"));
    rig.edit("Nwk_Name_Edit")->setText(QStringLiteral("Cleared"));
    rig.edit("Nwk_APNName_Edit")->setText(QStringLiteral("c.apn"));
    rig.edit("Nwk_ServerURL_Edit")->setText(QStringLiteral("ws://c/"));
    ASSERT_TRUE(rig.page().Add());
    EXPECT_TRUE(rig.page().networks().contains(QStringLiteral("Cleared,c.apn,,0,,0,80,1.6 JSON,ws://c/")));
}

TEST(NetworkPage, ThePasswordIsMaskedUntilRevealed) {
    NetworkRig rig;
    QLineEdit* pass = rig.edit("Nwk_APNPass_Edit");
    EXPECT_EQ(pass->echoMode(), QLineEdit::Password);
    auto* reveal = rig.find<QToolButton>(QStringLiteral("Nwk_APNPass_Reveal"));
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
    EXPECT_EQ(rig.find<QComboBox>(QStringLiteral("Nwk_ServerOCPP_ComboBox"))->currentText(),
              QStringLiteral("1.6 JSON"));
    EXPECT_EQ(rig.edit("Nwk_ServerURL_Edit")->text(), QStringLiteral("ws://backoffice.kelvra.com/ocpp/"));
    EXPECT_EQ(rig.chooser()->currentText(), QStringLiteral("add a network"));
    rig.edit("Nwk_APNName_Edit")->setText(QStringLiteral("x"));
    EXPECT_EQ(editColor(rig.edit("Nwk_APNName_Edit")), kChangedColor);
}

TEST(NetworkPage, ConfigurationFilesOfBothLayoutsFillTheEditors) {
    struct Case {
        const char* name;
        QString text;
        bool oldTool;
        QString chosen, apn, user, port, ocpp, url;
    } cases[] = {
        {"current layout",
         QStringLiteral("[Network]\nName=Lab\napnName=cfg.apn\nUser=cu\nPass=cp\nOCPP=1.6 soap\n"
                        "PortModem=81\nURL=ws://cfg/ocpp/\n"),
         false, QStringLiteral("Lab"), QStringLiteral("cfg.apn"), QStringLiteral("cu"), QStringLiteral("81"),
         QStringLiteral("1.6 SOAP"), QStringLiteral("ws://cfg/ocpp/")},
        {"older layout",
         QStringLiteral("[APN]\nName=old.apn\nUser=ou\nPass=op\n[Server]\nPortModem=82\nURL=http://old/\n"
                        "OCPP=1.6s\n"),
         true, QString(), QStringLiteral("old.apn"), QStringLiteral("ou"), QStringLiteral("82"),
         QStringLiteral("1.6 SOAP"), QStringLiteral("http://old/")},
        {"older layout, other version", QStringLiteral("[APN]\nName=a\n[Server]\nOCPP=1.5\n"), true,
         QString(), QStringLiteral("a"), QString(), QString(), QStringLiteral("1.5 SOAP"), QString()},
        {"unknown version", QStringLiteral("[Network]\nName=Nope\napnName=x\nOCPP=2.0\n"), false, QString(),
         QStringLiteral("x"), QString(), QString(), QStringLiteral("1.2 SOAP"), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkRig rig({kOtherNetwork});
        rig.page().ConFileToNetwork(IniDocument::fromText(c.text), c.oldTool);
        EXPECT_EQ(rig.chooser()->currentText(), c.chosen);
        EXPECT_EQ(rig.edit("Nwk_APNName_Edit")->text(), c.apn);
        EXPECT_EQ(rig.edit("Nwk_APNUser_Edit")->text(), c.user);
        EXPECT_EQ(rig.edit("Nwk_ServerPortModem_Edit")->text(), c.port);
        EXPECT_EQ(rig.find<QComboBox>(QStringLiteral("Nwk_ServerOCPP_ComboBox"))->currentText(), c.ocpp);
        EXPECT_EQ(rig.edit("Nwk_ServerURL_Edit")->text(), c.url);
        EXPECT_TRUE(rig.page().memData().ReadSections().isEmpty());  // the editors, not the store
    }
}

TEST(NetworkPage, BrowseLoadsTheChosenFileAndRemembersIt) {
    NetworkRig rig({kOtherNetwork});
    const QString other = rig.dir.filePath(QStringLiteral("site"));
    writeNetworkFile(other + QStringLiteral(".dat"), {kStationNetwork});
    rig.files.answers = {other};  // chosen without its extension
    rig.button("Nwk_browse_button")->click();
    EXPECT_EQ(rig.files.requests.at(0).title, QStringLiteral("Load network file"));
    EXPECT_EQ(rig.page().networkFile(), other + QStringLiteral(".dat"));
    EXPECT_EQ(rig.page().networks(), QStringList{kStationNetwork});
    EXPECT_EQ(rig.settings.get_name(QStringLiteral("network_file_dir")), QStringLiteral("site.dat"));
    EXPECT_EQ(QDir(rig.settings.get_path(QStringLiteral("network_file_dir"))), QDir(rig.dir.path()));
}

}  // namespace
}  // namespace sd
