// The Network page's model without its page: the read and the known-network match, the rules, Program
// against the virtual station, Default, the configuration file, and the network file operations with their
// questions.
#include "platform/IniDocument.h"
#include "platform/ToolSettings.h"
#include "station/NetworkFile.h"
#include "station/NetworkModel.h"
#include "station/StationContext.h"
#include "support/ScriptedFileChooser.h"
#include "support/StationRig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <optional>
#include <set>

#include <gtest/gtest.h>

namespace sd {
namespace {

using network::Field;

// The default scenario's station network, as a network file line.
const QString kStationNetwork =
    QStringLiteral("Fleet,internet.m2m,,0,,0,5000,1.6 JSON,ws://ocpp.example.net/ocpp/KV-CP-0042");
// A second network that differs from the station's in every value, with both of its flags set: the
// configuration-file test shows that those flags leave the user and password out of a written
// file.
const QString kOtherNetwork = QStringLiteral("Lab,lab.apn,u,1,p,1,80,1.6 JSON,ws://lab.example/ocpp/");
// Program shows this text in a box when its checks refuse a value; the hidden-port case appends
// that port's problem line after a blank line.
const QString kInvalid =
    QStringLiteral("Not all submitted values in network are valid.\r\n\r\nCheck the values and retry.");

// Writes through the same save function the model uses, so the file has exactly the form that
// loadNetworkFile accepts.
void writeNetworkFile(const QString& path, const QStringList& lines) {
    QString error;
    ASSERT_TRUE(network::saveNetworkFile(path, lines, &error)) << error.toStdString();
}

// Raw bytes let a test prove that a refused or kept change left the file byte for byte as it was;
// a file that cannot be opened yields an empty array.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Loads through the file functions rather than the model, so the check sees what is on disk;
// `rejected` must be false, meaning the saved file passes its own check.
QStringList savedLines(const QString& path) {
    network::LoadResult saved;
    QString error;
    EXPECT_TRUE(network::loadNetworkFile(path, &saved, &error)) << error.toStdString();
    EXPECT_FALSE(saved.rejected);
    return saved.lines;
}

// The busy switching as the flows call it: every start must be matched by a stop.
class CountingMain : public MainActions {
  public:
    // A reset counts as a start, like StartAction, so a flow that resets must still call
    // StopAction once for busy() to end false.
    void ResetAll() override { ++started; }
    void StartAction() override { ++started; }
    void StopAction() override { ++stopped; }
    // Counted so the Default test can require exactly one call.
    void hideInfoLabel() override { ++hidden; }
    // True whenever starts and stops differ; tests end with EXPECT_FALSE(busy()) to prove every
    // path, failures included, stopped what it started.
    bool busy() const { return started != stopped; }
    int started = 0, stopped = 0, hidden = 0;
};

// The model on a virtual station, its network file in the rig's own folder (as the tool settings name it).
struct NetworkModelRig : test::StationRig {
    // Members are built in declaration order: the base first, then dir, settings, files, main, ctx
    // and model. So the folder exists before settings.ini is named in it, and ctx is built only
    // from members already constructed. The default argument dereferences the built-in "default"
    // scenario.
    explicit NetworkModelRig(const QStringList& networks = {},
                             sim::Scenario s = *sim::Scenario::builtIn(QStringLiteral("default")))
        : StationRig(std::move(s)),
          settings(dir.filePath(QStringLiteral("settings.ini"))),
          ctx{com, rt, prompter, files, settings, main},
          model(ctx) {
        // The setting receives the full file path; the Browse test shows that the settings keep
        // its name and its folder apart. It is set before the load below, so the model finds its
        // file in this rig's folder.
        settings.set_path(QStringLiteral("network_file_dir"), networkFile());
        // An empty list writes no file, which lets a rig start with a missing network file.
        if (!networks.isEmpty())
            writeNetworkFile(networkFile(), networks);
        // The model was built before the setting and the file existed, so it loads again here to
        // pick them up.
        model.loadNetworkFile();
        // Connected only after the load, so problems reported while the rig is built are not
        // collected; later reports accumulate in a set, where a field reported twice appears once.
        QObject::connect(&model, &NetworkModel::invalidValues,
                         [this](const std::vector<network::FieldProblem>& problems) {
                             for (const auto& p : problems)
                                 invalid.insert(p.field);
                         });
    }
    QString networkFile() const { return dir.filePath(QStringLiteral("network.dat")); }
    // Empty when nothing is selected (-1); otherwise the choice text, which may be the "add a
    // network" entry that closes the list.
    QString chosen() const { return model.selected() < 0 ? QString() : model.choices().at(model.selected()); }
    // The plan holds only this page's reader and runs through the shared runRead with this rig's
    // context.
    Outcome read(RecordingObserver& observer) {
        ReadPlan plan;
        plan.pages.push_back(model.reader());
        return runRead(ctx, plan, observer);
    }
    // Most tests program a network chosen from the file without reading the station first: the question to
    // read it first is answered Yes (the read keeps the network chosen).
    Outcome program(RecordingObserver& observer) {
        // With no store source, nothing has been read yet, so Program asks first. The Yes is
        // pushed to the front so that it is consumed before any answers a test has queued.
        if (model.source().kind == StoreSource::Kind::None)
            prompter.answers.push_front(true);
        return model.program(observer);
    }

    // Declared before every member that names a path inside it.
    QTemporaryDir dir;
    ToolSettings settings;
    test::ScriptedFileChooser files;
    CountingMain main;
    // Declared after all the members it is built from, so each of them is already constructed.
    StationContext ctx;
    NetworkModel model;
    // The fields the model reported as refused.
    std::set<Field> invalid;
};

TEST(NetworkModel, AReadChoosesTheKnownNetworkWithTheStationsSettings) {
    // Every case reads the same default station; only the file's networks vary. The shown APN and
    // URL are always the station's, and the name is the matched file network's, or empty when none
    // matches.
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
        // Labels any failure with the case's file lines joined by "|".
        SCOPED_TRACE(c.networks.join(QLatin1Char('|')).toStdString());
        NetworkModelRig rig(c.networks);
        RecordingObserver observer;
        ASSERT_EQ(rig.read(observer), Outcome::Complete);
        // Exactly the two statuses, with nothing else in between.
        EXPECT_EQ(observer.statuses(), (QStringList{kReading, kReadingComplete}));
        EXPECT_TRUE(rig.model.readFlag());
        EXPECT_EQ(rig.chosen(), c.chosen);
        const network::NetworkLine& shown = rig.model.shownNetwork();
        EXPECT_EQ(shown.name, c.name);
        EXPECT_EQ(shown.apnName, QStringLiteral("internet.m2m"));
        EXPECT_EQ(shown.url, QStringLiteral("ws://ocpp.example.net/ocpp/KV-CP-0042"));
        // Right after a read, the shown values are the station's own, so none is marked as
        // changed.
        EXPECT_FALSE(rig.model.changed(Field::ApnName));
        EXPECT_FALSE(rig.main.busy());
    }
}

TEST(NetworkModel, ProgramsTheChosenNetworkVerifiesAndRestarts) {
    // The station holds Fleet's settings, so programming Lab really changes what it stores.
    NetworkModelRig rig({kOtherNetwork, kStationNetwork});
    ASSERT_TRUE(rig.model.selectNetwork(QStringLiteral("Lab")));
    int verified = 0;
    // Counts stationVerified emissions; a successful Program must emit it exactly once.
    QObject::connect(&rig.model, &NetworkModel::stationVerified, [&verified] { ++verified; });
    RecordingObserver observer;
    EXPECT_EQ(rig.program(observer), Outcome::Complete);
    EXPECT_EQ(observer.statuses(), (QStringList{kProgramming, kVerifying, kProgrammingComplete}));
    EXPECT_EQ(verified, 1);
    EXPECT_TRUE(rig.prompter.shown.empty());
    // One 0xFB request, the restart this test's name speaks of.
    EXPECT_EQ(rig.station.received(0xFB), 1);
    // The APN block of firmware 1024 and above: quoted APN name in 128 bytes, then user and password in 64
    // each.
    const network::Layout l = network::layoutFor(1061);
    const QByteArray apn = rig.station.eeprom(0x80, l.apnAddress, static_cast<int>(l.apnLength));
    EXPECT_EQ(apn.left(11), QByteArray("\x09\"lab.apn\"\0", 11));
    // After the 128-byte APN name, the user starts at offset 128 and the password at 192, that is
    // 128 + 64.
    EXPECT_EQ(apn.mid(128, 4), QByteArray("\x03\"u\"", 4));
    EXPECT_EQ(apn.mid(192, 4), QByteArray("\x03\"p\"", 4));
    // Read back, the station now holds the chosen network.
    RecordingObserver again;
    // A second read shows that what was written is what the station now reports.
    ASSERT_EQ(rig.read(again), Outcome::Complete);
    EXPECT_EQ(rig.model.shownNetwork().apnName, QStringLiteral("lab.apn"));
    EXPECT_EQ(rig.model.shownNetwork().url, QStringLiteral("ws://lab.example/ocpp/"));
}

TEST(NetworkModel, ProgramFailuresAndRefusals) {
    struct Case {
        const char* name;
        std::optional<Field> field;  // changed before programming
        QString value;
        // Installed on the virtual station after the value is set and before programming.
        std::function<void(sim::VirtualStation&)> fault;
        // The expected box texts, in order; an empty list means the case must succeed.
        QStringList boxes;
        // The single field the model must report as refused; cases that reach the station leave
        // this empty.
        std::optional<Field> refused;
        // Only the too-long user case runs on another built-in scenario.
        const char* scenario = "default";
    } cases[] = {
        {"URL without a known scheme", Field::Url, QStringLiteral("ftp://x/"), {}, {kInvalid}, Field::Url},
        {"empty APN", Field::ApnName, QString(), {}, {kInvalid}, Field::ApnName},
        {"password beyond Latin-1", Field::Pass, QStringLiteral("p\u20ACss"), {}, {kInvalid}, Field::Pass},
        // 30 characters and their quotes fit the 64-byte user field of newer firmware, not the 32 of older.
        {"user too long for its field",
         Field::User,
         QString(30, QLatin1Char('u')),
         {},
         {kInvalid},
         Field::User,
         "fw-below-256"},
        {"user that fits", Field::User, QString(30, QLatin1Char('u')), {}, {}, {}},
        {"line break in the APN",
         Field::ApnName,
         QStringLiteral("lab\r\napn"),
         {},
         {kInvalid},
         Field::ApnName},
        {"name beyond the file's code page",
         Field::Name,
         QStringLiteral("\u03A9mega"),
         {},
         {kInvalid},
         Field::Name},
        {"APN longer than its editor",
         Field::ApnName,
         QString(63, QLatin1Char('a')),
         {},
         {kInvalid},
         Field::ApnName},
        // The port is not shown on the page: the message names it.
        {"empty hidden port",
         Field::PortModem,
         QString(),
         {},
         {kInvalid + QStringLiteral("\r\n\r\nPort On Modem: must be a number of 1 to 5 digits")},
         Field::PortModem},
        {"upper-case scheme", Field::Url, QStringLiteral("WSS://Host:9000/ocpp"), {}, {}, {}},
        {"write lost",
         {},
         {},
         [](auto& s) {
             // Drops the 0xF9 write, so the station-failed text appears first, followed by
             // Program's own message about the connection.
             s.addFault({sim::Fault::Kind::Drop, 0xF9, -1, 1, -1, 0});
         },
         {kStationFailedText, QStringLiteral("Could not program the network configuration for the "
                                             "ChargePoint.\r\n\r\nCheck the connection.")},
         {}},
        {"not stored",
         {},
         {},
         [](auto& s) {
             // The station acknowledges without storing, so only the verification finds the
             // difference; one box asks to program again, with no connection message.
             s.addFault({sim::Fault::Kind::AckNotStored, 0xF9, -1, 0, 1, 0});
         },
         {QStringLiteral(
             "The network configuration is different from the station.\r\n\r\nPlease program again.")},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case programs Lab from a file that holds Lab alone; only the scenario changes
        // between cases.
        NetworkModelRig rig({kOtherNetwork}, *sim::Scenario::builtIn(QString::fromLatin1(c.scenario)));
        ASSERT_TRUE(rig.model.selectNetwork(QStringLiteral("Lab")));
        // Empty strings are set on purpose, as in the empty APN and empty port cases.
        if (c.field)
            rig.model.setValue(*c.field, c.value);
        if (c.fault)
            c.fault(rig.station);
        RecordingObserver observer;
        const bool ok = rig.program(observer) == Outcome::Complete;
        // Success must coincide exactly with no box being expected.
        EXPECT_EQ(ok, c.boxes.isEmpty());
        EXPECT_EQ(rig.prompter.texts(), c.boxes);
        EXPECT_EQ(rig.station.received(0xFB), ok ? 1 : 0);  // restarted only when verified
        // Refusals stop before any 0xF9 request; cases that reach the station report no field at
        // all.
        if (c.refused) {
            EXPECT_EQ(rig.invalid, std::set<Field>{*c.refused});
            EXPECT_EQ(rig.station.received(0xF9), 0);  // nothing written
        } else {
            EXPECT_TRUE(rig.invalid.empty());
        }
        // The last status alone tells success from failure, whatever came before it.
        EXPECT_EQ(observer.lastStatus(), ok ? kProgrammingComplete : kProgrammingFailed);
        EXPECT_FALSE(rig.main.busy());
    }
}

TEST(NetworkModel, OpeningAMissingFileCreatesNothingAndTheFirstAddCreatesIt) {
    NetworkModelRig rig;
    // A missing file is no error, and opening it shows no box.
    EXPECT_TRUE(rig.model.fileError().isEmpty());
    EXPECT_TRUE(rig.prompter.shown.empty());
    EXPECT_EQ(rig.model.networkFile(), rig.networkFile());
    EXPECT_FALSE(QFileInfo::exists(rig.networkFile()));
    // Only settings.ini is in the folder: loading a missing file creates nothing.
    EXPECT_EQ(QDir(rig.dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("settings.ini")});
    EXPECT_TRUE(rig.model.networks().isEmpty());
    // With no networks, the only choice is "add a network".
    EXPECT_EQ(rig.model.choices(), QStringList{QStringLiteral("add a network")});

    rig.model.New();
    rig.model.showNetwork(network::fromLine(kOtherNetwork));
    // The first Add creates the file holding exactly this line and selects the new network.
    ASSERT_TRUE(rig.model.Add());
    EXPECT_EQ(savedLines(rig.networkFile()), QStringList{kOtherNetwork});
    EXPECT_EQ(rig.model.networks(), QStringList{kOtherNetwork});
    EXPECT_EQ(rig.chosen(), QStringLiteral("Lab"));

    // A file that could never be created is said at once, as a file that cannot be read is.
    NetworkModelRig elsewhere;
    // Its parent folders do not exist, so the file can never be created.
    const QString nowhere = elsewhere.dir.filePath(QStringLiteral("no/such/dir/network.dat"));
    EXPECT_FALSE(elsewhere.model.loadNetworkFile(nowhere));
    EXPECT_TRUE(elsewhere.model.fileError().startsWith(
        QStringLiteral("Cannot create the network file %1: ").arg(QDir::toNativeSeparators(nowhere))));
    // The same text is shown as exactly one box.
    EXPECT_EQ(elsewhere.prompter.texts(), QStringList{elsewhere.model.fileError()});
}

TEST(NetworkModel, AddAsksBeforeOverwritingOrRenaming) {
    struct Case {
        // Editing Lab's name or its APN leads to one of two questions. With the same name and
        // another APN, Add asks whether to overwrite: No keeps the file, Yes replaces the line.
        // With the same settings and another name, it asks whether to rename: Yes replaces Lab
        // with "Lab 2", No keeps both.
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
        NetworkModelRig rig({kOtherNetwork});
        // Compared only in the case where the lines must stay as they were.
        const QByteArray before = fileBytes(rig.networkFile());
        rig.model.selectNetwork(QStringLiteral("Lab"));
        rig.model.setValue(Field::Name, c.newName);
        rig.model.setValue(Field::ApnName, c.apn);
        // Exactly one queued answer; the check below requires exactly one question.
        rig.prompter.answers = {c.answer};
        rig.model.Add();
        EXPECT_EQ(rig.prompter.questions.size(), 1);
        EXPECT_EQ(rig.model.networks(), c.expected);
        EXPECT_EQ(savedLines(rig.networkFile()), c.expected);
        // When nothing should change, the file must not even be rewritten.
        if (c.expected == QStringList{kOtherNetwork}) {
            EXPECT_EQ(fileBytes(rig.networkFile()), before);
        }
    }
}

TEST(NetworkModel, AHandEditedFileShowsNoNetworksAndIsKeptBeforeTheNextAddReplacesIt) {
    NetworkModelRig rig({kOtherNetwork});
    // The replacement has the same length and is made outside the save function. The model then
    // rejects the file, so the file carries a check on its content that a hand edit breaks.
    QByteArray bytes = fileBytes(rig.networkFile());
    bytes.replace("lab.apn", "lab.apX");
    QFile f(rig.networkFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    // Loaded again so the model sees the edited file.
    rig.model.loadNetworkFile();
    EXPECT_TRUE(rig.model.fileRejected());
    EXPECT_TRUE(rig.prompter.shown.empty());  // shown empty, without a message
    EXPECT_TRUE(rig.model.networks().isEmpty());
    EXPECT_EQ(rig.model.choices(), QStringList{QStringLiteral("add a network")});
    // The rejected file's networks are lost from the model, so this Add replaces the file with
    // this line alone.
    rig.model.showNetwork(network::fromLine(kStationNetwork));
    ASSERT_TRUE(rig.model.Add());
    EXPECT_EQ(savedLines(rig.networkFile()), QStringList{kStationNetwork});
    EXPECT_FALSE(rig.model.fileRejected());

    // The rejected file was kept once under a name that begins with "network.dat.rejected-", with
    // the hand-edited bytes unchanged.
    const QStringList kept = QDir(rig.dir.path()).entryList({QStringLiteral("network.dat.rejected-*")});
    ASSERT_EQ(kept.size(), 1);
    const QString keptPath = rig.dir.filePath(kept[0]);
    EXPECT_EQ(fileBytes(keptPath), bytes);
    ASSERT_EQ(rig.prompter.shown.size(), 1u);
    // The only box is the warning naming both paths, shown at the Add and not at the load.
    EXPECT_EQ(rig.prompter.shown[0].kind, Prompter::Kind::Warning);
    EXPECT_EQ(rig.prompter.shown[0].text, network::keptText(rig.networkFile(), keptPath));

    // Kept once: the file passes its check from now on.
    rig.model.showNetwork(network::fromLine(kOtherNetwork));
    ASSERT_TRUE(rig.model.Add());
    // Still one kept copy and one box after the second Add.
    EXPECT_EQ(QDir(rig.dir.path()).entryList({QStringLiteral("network.dat.rejected-*")}).size(), 1);
    EXPECT_EQ(rig.prompter.shown.size(), 1u);
}

TEST(NetworkModel, AddAdjustAndRemoveKeepWhatAnotherProgramSavedMeanwhile) {
    const QString theirs = QStringLiteral("Theirs,their.apn,,0,,0,80,1.6 JSON,ws://theirs/");
    const QString mine = QStringLiteral("Mine,my.apn,,0,,0,80,1.6 JSON,ws://mine/");
    struct Case {
        const char* name;
        // Returns what the model's operation returned; each must succeed.
        std::function<bool(NetworkModel&)> change;
        QStringList expected;
    } cases[] = {
        {"add",
         [&](NetworkModel& model) {
             model.showNetwork(network::fromLine(mine));
             return model.Add();
         },
         {kOtherNetwork, mine, theirs}},
        {"adjust",
         [](NetworkModel& model) {
             model.selectNetwork(QStringLiteral("Lab"));
             model.setValue(Field::ApnName, QStringLiteral("lab2.apn"));
             return model.Adjust();
         },
         {QString(kOtherNetwork).replace(QStringLiteral("lab.apn"), QStringLiteral("lab2.apn")), theirs}},
        {"remove",
         [](NetworkModel& model) {
             model.selectNetwork(QStringLiteral("Lab"));
             return model.Remove();
         },
         {theirs}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkModelRig rig({kOtherNetwork});
        network::UpdateResult result;
        QString error;
        // Appends a line behind the model's back after the rig has loaded the file; the callback
        // gets the file's current lines and returns true so that they are saved.
        ASSERT_TRUE(network::updateNetworkFile(
            rig.networkFile(),
            [&](QStringList& lines, QString*) {
                lines << theirs;
                return true;
            },
            &result, &error));
        ASSERT_TRUE(c.change(rig.model));
        EXPECT_EQ(rig.model.networks(), c.expected);
        EXPECT_EQ(savedLines(rig.networkFile()), c.expected);
        // Merging what was saved meanwhile shows no box.
        EXPECT_TRUE(rig.prompter.shown.empty());
    }
}

TEST(NetworkModel, AddDoesNotOverwriteANetworkOfTheSameNameSavedMeanwhile) {
    NetworkModelRig rig({kOtherNetwork});
    // Same name as the network the model is about to add, but with other settings.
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
    rig.model.showNetwork(network::fromLine(QStringLiteral("Mine,my.apn,,0,,0,80,1.6 JSON,ws://mine/")));
    // Add fails with one box instead of overwriting the other program's line, and the model
    // reloads so it holds what the file holds.
    EXPECT_FALSE(rig.model.Add());
    EXPECT_EQ(
        rig.prompter.texts(),
        QStringList{QStringLiteral("A network with the name: \"Mine\" has been saved meanwhile by another "
                                   "program.\r\nIt was not overwritten.")});
    const QStringList expected{kOtherNetwork, theirs};
    EXPECT_EQ(rig.model.networks(), expected);  // the model now holds what the file holds
    EXPECT_EQ(savedLines(rig.networkFile()), expected);
}

TEST(NetworkModel, AddRefusesValuesTheFileOrTheStationCannotHold) {
    struct Case {
        const char* name;
        Field field;
        QString value;
        // The line expected after the fixed "not saved" text.
        QString problem;
    } cases[] = {
        {"line break in the APN", Field::ApnName, QStringLiteral("lab\r\napn"),
         QStringLiteral("APN Name: holds a line break or another control character")},
        {"name beyond the code page", Field::Name, QStringLiteral("\u03A9mega"),
         QStringLiteral("Name: holds a character the network file cannot store (\"\u03A9\")")},
        {"URL of 300 characters", Field::Url, QStringLiteral("ws://h/") + QString(293, QLatin1Char('p')),
         QStringLiteral("Server URL: is longer than 126 characters")},
        {"hidden port", Field::PortModem, QStringLiteral("8o"),
         QStringLiteral("Port On Modem: must be a number of 1 to 5 digits")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkModelRig rig({kOtherNetwork});
        const QByteArray before = fileBytes(rig.networkFile());
        // The station network is valid, so the one bad value set below is the only cause of
        // refusal.
        rig.model.showNetwork(network::fromLine(kStationNetwork));
        rig.model.setValue(c.field, c.value);
        EXPECT_FALSE(rig.model.Add());
        EXPECT_EQ(rig.prompter.texts(),
                  QStringList{QStringLiteral("The network was not saved: not all of its values are "
                                             "valid.\r\n\r\n") +
                              c.problem});
        EXPECT_EQ(rig.invalid, std::set<Field>{c.field});
        const network::NetworkLine& shown = rig.model.shownNetwork();
        // Picks the shown value of the case's field; the port stands for the hidden-port case.
        const QString kept = c.field == Field::ApnName ? shown.apnName
                             : c.field == Field::Name  ? shown.name
                             : c.field == Field::Url   ? shown.url
                                                       : shown.portModem;
        EXPECT_EQ(kept, c.value);  // whole, not cut
        // A refused Add leaves the file byte for byte as it was and the model's list as it was.
        EXPECT_EQ(fileBytes(rig.networkFile()), before);
        EXPECT_EQ(rig.model.networks(), QStringList{kOtherNetwork});
    }
}

TEST(NetworkModel, ValuesFromTheFileThatDoNotFitAreRefusedWhenChosenNeverCut) {
    const QString longApn(200, QLatin1Char('a'));
    // 7 + 293 = 300 characters, above the URL limit of 126; the APN has 200, above its 62.
    const QString longUrl = QStringLiteral("ws://h/") + QString(293, QLatin1Char('p'));
    struct Case {
        const char* name;
        QString line;
        QString problems;
        std::set<Field> invalid;
    } cases[] = {
        {"200-character APN and 300-character URL",
         QStringLiteral("Long,%1,,0,,0,80,1.6 JSON,%2").arg(longApn, longUrl),
         QStringLiteral(
             "APN Name: is longer than 62 characters\r\nServer URL: is longer than 126 characters"),
         {Field::ApnName, Field::Url}},
        {"tab in the password",
         QStringLiteral("Long,apn,,0,p\tw,0,80,1.6 JSON,ws://h/"),
         QStringLiteral("APN Password: holds a line break or another control character"),
         {Field::Pass}},
        {"hidden port and OCPP version the editors cannot show",
         QStringLiteral("Long,apn,,0,,0,,2.0,ws://h/"),
         QStringLiteral(
             "Port On Modem: must be a number of 1 to 5 digits\r\nOCPP Version: must be one of: 1.2 "
             "SOAP, 1.5 SOAP, 1.5+ SOAP, 1.6 JSON, 1.6 SOAP"),
         {Field::PortModem, Field::Ocpp}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file holds Lab and the case's line named "Long", which the file accepts though the
        // editors cannot use it.
        NetworkModelRig rig({kOtherNetwork, c.line});
        const int index = static_cast<int>(rig.model.choices().indexOf(QStringLiteral("Long")));
        ASSERT_GE(index, 0);
        // Loading fails with one box listing every problem, yet it still selects Long and shows
        // its stored values whole.
        EXPECT_FALSE(rig.model.LoadNetworkInfo(index));
        EXPECT_EQ(rig.prompter.texts(),
                  QStringList{QStringLiteral("The network \"Long\" cannot be used as the network file holds "
                                             "it.\r\n\r\n") +
                              c.problems});
        EXPECT_EQ(rig.chosen(), QStringLiteral("Long"));
        const network::NetworkLine stored = network::fromLine(c.line);
        EXPECT_EQ(rig.model.shownNetwork().apnName, stored.apnName);
        EXPECT_EQ(rig.model.shownNetwork().pass, stored.pass);
        EXPECT_EQ(rig.model.shownNetwork().url, stored.url);
        EXPECT_EQ(rig.invalid, c.invalid);

        RecordingObserver observer;
        // Program on the refused network fails before any 0xF9 request.
        EXPECT_EQ(rig.program(observer), Outcome::Failed);
        EXPECT_EQ(rig.station.received(0xF9), 0);
        EXPECT_EQ(observer.lastStatus(), kProgrammingFailed);
        // Choosing by name reports Refused for a stored network that cannot be used.
        EXPECT_EQ(rig.model.chooseNetwork(QStringLiteral("Long")), NetworkModel::Choice::Refused);
    }
    NetworkModelRig rig({kOtherNetwork});
    // Usable for a valid network; Missing for an unknown name and for the "add a network" entry
    // itself; none of these shows a box.
    EXPECT_EQ(rig.model.chooseNetwork(QStringLiteral("Lab")), NetworkModel::Choice::Usable);
    EXPECT_EQ(rig.model.chooseNetwork(QStringLiteral("Nowhere")), NetworkModel::Choice::Missing);
    EXPECT_EQ(rig.model.chooseNetwork(QStringLiteral("add a network")), NetworkModel::Choice::Missing);
    EXPECT_TRUE(rig.prompter.shown.empty());
}

TEST(NetworkModel, ANewNetworkStartsFromTheDefaultPortAndOcppAndPrograms) {
    NetworkModelRig rig({kOtherNetwork});
    // "add a network" is always the last choice.
    const int addANetwork = static_cast<int>(rig.model.choices().size()) - 1;
    EXPECT_TRUE(rig.model.LoadNetworkInfo(addANetwork));
    EXPECT_EQ(rig.chosen(), QStringLiteral("add a network"));
    // The new network's hidden values start as port 80 and "1.6 JSON"; the visible ones start
    // empty.
    EXPECT_EQ(rig.model.shownNetwork().portModem, QStringLiteral("80"));
    EXPECT_EQ(rig.model.shownNetwork().ocpp, QStringLiteral("1.6 JSON"));
    EXPECT_TRUE(rig.model.shownNetwork().apnName.isEmpty());
    rig.model.setValue(Field::Name, QStringLiteral("Fresh"));
    rig.model.setValue(Field::ApnName, QStringLiteral("fresh.apn"));
    rig.model.setValue(Field::Url, QStringLiteral("ws://fresh.example/ocpp/"));
    RecordingObserver observer;
    // The defaults pass Program's checks, so only the three typed values are needed.
    ASSERT_EQ(rig.program(observer), Outcome::Complete);
    EXPECT_TRUE(rig.prompter.shown.empty());
    const network::Layout l = network::layoutFor(1061);
    // The port block as the default port was stored for this layout.
    EXPECT_EQ(rig.station.eeprom(0x80, l.portAddress, static_cast<int>(l.portLength)),
              QByteArray("\x04\"80\"\0\0\0\0\0\0\0\xA1\0\0\0", 16));

    // Clear starts a new network the same way: its hidden values are the new network's, and it can be added.
    rig.model.Clear();
    // Unlike choosing "add a network", Clear leaves nothing selected.
    EXPECT_EQ(rig.model.selected(), -1);
    EXPECT_TRUE(rig.model.shownNetwork().apnName.isEmpty());
    EXPECT_EQ(rig.model.shownNetwork().portModem, QStringLiteral("80"));
    EXPECT_EQ(rig.model.shownNetwork().ocpp, QStringLiteral("1.6 JSON"));
    rig.model.setValue(Field::Name, QStringLiteral("Cleared"));
    rig.model.setValue(Field::ApnName, QStringLiteral("c.apn"));
    rig.model.setValue(Field::Url, QStringLiteral("ws://c/"));
    ASSERT_TRUE(rig.model.Add());
    // The saved line has an empty user and password and both flags at 0.
    EXPECT_TRUE(rig.model.networks().contains(QStringLiteral("Cleared,c.apn,,0,,0,80,1.6 JSON,ws://c/")));
}

TEST(NetworkModel, DefaultFillsTheDeploymentNetworkAndCountsAsRead) {
    NetworkModelRig rig;
    // Also hides the info label once.
    rig.model.Nwk_Default_Button_OnClick();
    EXPECT_EQ(rig.main.hidden, 1);
    const network::NetworkLine& shown = rig.model.shownNetwork();
    EXPECT_EQ(shown.name, QStringLiteral("Kelvra Backoffice"));
    EXPECT_EQ(shown.portModem, QStringLiteral("80"));
    EXPECT_EQ(shown.ocpp, QStringLiteral("1.6 JSON"));
    EXPECT_EQ(shown.url, QStringLiteral("ws://backoffice.kelvra.com/ocpp/"));
    // The filled network is not chosen from the file; "add a network" stays chosen.
    EXPECT_EQ(rig.chosen(), QStringLiteral("add a network"));
    // Right after Default, its values are the baseline, as after a read, so none is marked changed
    // until it is edited.
    EXPECT_FALSE(rig.model.changed(Field::ApnName));
    rig.model.setValue(Field::ApnName, QStringLiteral("x"));
    EXPECT_TRUE(rig.model.changed(Field::ApnName));
    // The name is never marked.
    rig.model.setValue(Field::Name, QStringLiteral("y"));
    EXPECT_FALSE(rig.model.changed(Field::Name));
}

TEST(NetworkModel, ConfigurationFilesOfBothLayoutsFillTheEditedValues) {
    struct Case {
        const char* name;
        QString text;
        // Selects the older layout's [APN] and [Server] sections, where the APN's name is stored
        // under "Name".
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
        NetworkModelRig rig({kOtherNetwork});
        rig.model.ConFileToNetwork(IniDocument::fromText(c.text), c.oldTool);
        // A name that is in the file chooses that network, yet the shown values are the
        // configuration file's own, as the "Lab" case shows.
        EXPECT_EQ(rig.chosen(), c.chosen);
        const network::NetworkLine& shown = rig.model.shownNetwork();
        EXPECT_EQ(shown.apnName, c.apn);
        EXPECT_EQ(shown.user, c.user);
        EXPECT_EQ(shown.portModem, c.port);
        EXPECT_EQ(shown.ocpp, c.ocpp);
        EXPECT_EQ(shown.url, c.url);
        // The values go to the editors, and the stored-data document stays empty.
        EXPECT_TRUE(rig.model.memData().ReadSections().isEmpty());  // the edited values, not the store
    }
}

TEST(NetworkModel, AConfigurationFileGetsTheEditedNetworkOrItsProblems) {
    NetworkModelRig rig;
    network::NetworkLine n = network::fromLine(kOtherNetwork);
    rig.model.showNetwork(n);
    IniDocument file;
    // Succeeds for valid values and fills the document; the expected list ends with an empty line.
    ASSERT_TRUE(rig.model.NetworkToConFile(file));
    // An adjustable user or password is left out.
    EXPECT_EQ(file.GetStrings(),
              (QStringList{
                  QStringLiteral("[Network]"), QStringLiteral("Name=Lab"), QStringLiteral("apnName=lab.apn"),
                  QStringLiteral("User="), QStringLiteral("Pass="), QStringLiteral("OCPP=1.6 JSON"),
                  QStringLiteral("PortModem=80"), QStringLiteral("URL=ws://lab.example/ocpp/"), QString()}));

    rig.model.setValue(Field::PortModem, QString());
    rig.model.setValue(Field::ApnName, QString());
    rig.model.setValue(Field::Url, QStringLiteral("lab.example/ocpp/"));  // Program's rule, not Save's
    IniDocument refused;
    Problems problems;
    // Refused with the problems collected, and the document left empty.
    EXPECT_FALSE(rig.model.NetworkToConFile(refused, &problems));
    EXPECT_TRUE(refused.ReadSections().isEmpty());
    // Only the APN and the port are refused; the URL without a scheme passes this check.
    EXPECT_EQ(rig.invalid, (std::set<Field>{Field::ApnName, Field::PortModem}));
    // Every refused value is named with its value and the rule.
    EXPECT_EQ(describe(problems), (QStringList{QStringLiteral("APN Name: \"\" (must not be empty)"),
                                               QStringLiteral("Port On Modem: \"\" (must not be empty)")}));
}

TEST(NetworkModel, BrowseLoadsTheChosenFileAndRemembersIt) {
    NetworkModelRig rig({kOtherNetwork});
    const QString other = rig.dir.filePath(QStringLiteral("site"));
    writeNetworkFile(other + QStringLiteral(".dat"), {kStationNetwork});
    // Answered without the extension; the model adds ".dat" and loads that file.
    rig.files.answers = {other};  // chosen without its extension
    rig.model.Browse();
    ASSERT_EQ(rig.files.requests.size(), 1u);
    EXPECT_EQ(rig.files.requests.at(0).title, QStringLiteral("Load network file"));
    EXPECT_EQ(rig.model.networkFile(), other + QStringLiteral(".dat"));
    EXPECT_EQ(rig.model.networks(), QStringList{kStationNetwork});
    // The settings keep the file name and its folder apart, the folder being the rig's own.
    EXPECT_EQ(rig.settings.get_name(QStringLiteral("network_file_dir")), QStringLiteral("site.dat"));
    EXPECT_EQ(QDir(rig.settings.get_path(QStringLiteral("network_file_dir"))), QDir(rig.dir.path()));
}

}  // namespace
}  // namespace sd
