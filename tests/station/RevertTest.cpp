// A snapshot puts every byte back: on a virtual station given odd memory (erased key fields, a flag no editor
// offers, boxes whose keys differ from the ChargePoint's, texts with bytes 0x80-0x9F, a whitelist of version
// 7 with empty group ids), each write followed by revert leaves every unit's memory and every box's address
// as they were before the write. Snapshots that cannot be proven stop the write. Virtual time.
#include "link/StationCommands.h"
#include "station/Revert.h"
#include "station/SettingsRecords.h"
#include "station/Snapshots.h"
#include "station/StationSet.h"
#include "station/WhitelistRecords.h"
#include "support/ContextRig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace sd {
namespace {

// Every unit's memory and each box's address.
struct Memory {
    // Whole ChargePoint EEPROM as read from the virtual station, sized by
    // sim::kChargePointEepromSize.
    QByteArray chargePoint;
    // Keyed by box address, so the defaulted equality fails when a box moves to another address,
    // changes serial, or is added or removed, not only when a byte changes.
    std::map<int, std::pair<quint32, QByteArray>> boxes;  // address: serial, EEPROM
    bool operator==(const Memory&) const = default;
};

// Reads every unit in full rather than only the areas a write touches, so a revert that misses a
// byte anywhere leaves the two Memory values unequal.
Memory memoryOf(const sim::VirtualStation& s) {
    Memory m;
    m.chargePoint = s.eeprom(kChargePointAddress, 0, int(sim::kChargePointEepromSize));
    for (int a : s.boxAddresses())
        m.boxes[a] = {s.boxSerial(a), s.eeprom(a, 0, int(sim::kBoxEepromSize))};
    return m;
}

// Where two memories first differ, for a failure message.
std::string firstDifference(const Memory& a, const Memory& b) {
    // Both arrays come from memoryOf with the same size constant, so indexing b by a's length
    // stays in range; the first differing byte is given as offset and old → new value in hex, in
    // the form "ChargePoint 0x0010: 00 → 01".
    for (int i = 0; i < a.chargePoint.size(); ++i) {
        if (a.chargePoint[i] != b.chargePoint[i])
            return QStringLiteral("ChargePoint 0x%1: %2 → %3")
                .arg(i, 4, 16, QLatin1Char('0'))
                .arg(quint8(a.chargePoint[i]), 2, 16, QLatin1Char('0'))
                .arg(quint8(b.chargePoint[i]), 2, 16, QLatin1Char('0'))
                .toStdString();
    }
    // A box of a that b lacks, or that sits at the same address with another serial, is reported
    // before any of its bytes are compared.
    for (const auto& [address, box] : a.boxes) {
        const auto other = b.boxes.find(address);
        if (other == b.boxes.end() || other->second.first != box.first)
            return QStringLiteral("box address %1 held %2").arg(address).arg(box.first).toStdString();
        // Box EEPROMs are likewise of one size, both read with sim::kBoxEepromSize.
        for (int i = 0; i < box.second.size(); ++i) {
            if (box.second[i] != other->second.second[i])
                return QStringLiteral("box %1 byte 0x%2").arg(address).arg(i, 0, 16).toStdString();
        }
    }
    // Reached only when every box of a matches; b may still hold more boxes, e.g. a with boxes at
    // 1 and 2 and b with 1, 2 and 3 gives "another number of boxes".
    return a.boxes.size() == b.boxes.size() ? "equal" : "another number of boxes";
}

// Overwrites in place: each pair puts its text at its index over as many characters as the text
// has, so {0, "2D"} replaces the first two characters and the record keeps its length.
QString withDigits(QString record, const std::vector<std::pair<int, QString>>& digits) {
    for (const auto& [at, text] : digits)
        record.replace(at, text.size(), text);
    return record;
}

// The built-in station of the firmware's range, made odd.
sim::Scenario oddStation(unsigned sw) {
    // Firmware below 1024 takes the fw-256-1023 scenario, 255 included; swVersion is then set to
    // the version asked for, so a 255 station holds that scenario's memory under version 255.
    sim::Scenario s =
        *sim::Scenario::builtIn(sw >= 1024 ? QStringLiteral("default") : QStringLiteral("fw-256-1023"));
    s.swVersion = sw;
    // A model byte 0x80 and a password of the UTF-8 bytes of "ß".
    s.model = QString(QChar(0x80)) + QStringLiteral("KV-Duo");
    // fromLatin1 turns the two bytes into two characters, so the password held is the UTF-8
    // encoding read as Latin-1 text, not a single ß.
    s.network->password = QString::fromLatin1("\xC3\x9F");
    // The boxes' own light intensity, ramp-up and serial-as-id differ from what the keys give them.
    for (sim::BoxSetup& b : s.boxes) {
        // Only box configurations of exactly 86 characters are altered; any other length stays as
        // the scenario gives it.
        if (b.config.size() == 86)
            b.config = withDigits(b.config, {{0, QStringLiteral("2D")},
                                             {30, QStringLiteral("01")},
                                             {80, QStringLiteral("01")},
                                             {84, QStringLiteral("01")}});
    }
    // The same 1024 boundary that picks the scenario picks which set of offsets the odd fields are
    // written at.
    const bool upper = sw >= 1024;
    const QByteArray erased4(4, '\xFF');
    // Fields the station holds erased, and a one-byte flag beyond its editor's choices.
    s.eeprom.push_back({upper ? 0x0470 : 0x02F0, erased4});
    s.eeprom.push_back({upper ? 0x2404 : 0x0804, erased4});
    s.eeprom.push_back({upper ? 0x2670 : 0x0970, QByteArray(24, '\xFF')});
    s.eeprom.push_back({upper ? 0x2608 : 0x0908, QByteArray(1, '\xC3')});
    return s;
}

struct RevertRig : test::ContextRig {
    explicit RevertRig(unsigned sw) : ContextRig(oddStation(sw)) {
        // The whitelist: version 7, and its first two cards without a group id.
        const whitelist::Layout& l = whitelist::layoutFor(sw);
        // Decodes the 6-byte header at the layout's offset, changes only its version and writes it
        // back, so its position and other fields stay as the scenario set them.
        whitelist::Header h = whitelist::decodeHeader(station.eeprom(kChargePointAddress, l.header, 6));
        h.version = 7;
        station.setEeprom(kChargePointAddress, l.header, whitelist::encodeHeader(h));
        // Cards are decoded with the header's position; only the first two are rewritten, and the
        // bound on entries.size() stops at fewer when the list holds fewer.
        const auto cards = whitelist::decodeArea(
            station.eeprom(kChargePointAddress, l.area, int(l.readBytes)), sw, h.position);
        for (int k = 0; k < 2 && k < int(cards.entries.size()); ++k) {
            // Each card goes back at area + k × kEntryBytes, e.g. the second at l.area +
            // kEntryBytes, encoded for the firmware given.
            whitelist::Entry e = cards.entries[std::size_t(k)];
            e.groupId.clear();
            station.setEeprom(kChargePointAddress, l.area + k * whitelist::kEntryBytes,
                              whitelist::encodeEntry(e, sw));
        }
        // guard is already built here, since members are initialized before the constructor body
        // runs; setting ctx.writes sends the pages' writes through it, so each is reviewed and
        // snapshotted.
        ctx.writes = &guard;
        models.join();
        prompter.answerUnscripted = true;
    }
    // Unlike GuardRig's read this leaves the station counters as the read left them; tests that
    // count writes reset them themselves.
    Outcome read() {
        ReadPlan plan = config::readPlan(models);
        RecordingObserver o;
        return runRead(ctx, plan, o);
    }

    // Declared before review and guard, and review before guard, because members are built in
    // declaration order and guard is constructed from both.
    SnapshotStore store{dir.filePath(QStringLiteral("snapshots"))};
    struct Approve : ChangeReview {
        // Records every change list shown and always approves, so writes go ahead and the lists
        // can be compared with what the station really received.
        bool approve(const Changes& changes) override {
            shown.push_back(changes);
            return true;
        }
        std::vector<Changes> shown;
    } review;
    WriteGuard guard{store, review};
    StationModels models{ctx};
    RecordingObserver observer;
};

// One edit flow that is written and then reverted, run the same way at each firmware version.
struct Operation {
    const char* name;
    bool needsKeys;  // keys and connector list: firmware 256 and above
    std::function<Outcome(RevertRig&)> run;
    // An added box is unknown: its position keeps the bytes the station has there, which may be all it has.
    bool mayChangeNothing = false;
};

// Selects the row, applies the given ConnectorsModel edit through a member-function pointer,
// expects it to be accepted, and returns the outcome of programming the list.
Outcome connectorEdit(RevertRig& r, int row, bool (ConnectorsModel::*edit)()) {
    r.models.connectors.setRowPosition(row);
    EXPECT_TRUE((r.models.connectors.*edit)());
    return r.models.connectors.program(r.observer);
}

// Keys, network, four connector list edits and two whitelist writes; each lambda returns the
// outcome of its program call.
const Operation kOperations[] = {
    {"keys", true,
     [](RevertRig& r) {
         r.models.keys.setValue(QStringLiteral("LightIntensity"), QStringLiteral("61"));
         return r.models.keys.program(r.observer);
     }},
    {"network", false,
     [](RevertRig& r) {
         // The password as read holds characters the page refuses: it is typed anew, as a user must.
         r.models.network.setValue(network::Field::Url, QStringLiteral("ws://elsewhere.example.net/ocpp"));
         r.models.network.setValue(network::Field::Pass, QStringLiteral("secret"));
         return r.models.network.program(r.observer);
     }},
    {"connectors top 3", true, [](RevertRig& r) { return connectorEdit(r, 3, &ConnectorsModel::ToTop); }},
    {"connectors up 2", true, [](RevertRig& r) { return connectorEdit(r, 2, &ConnectorsModel::MoveUp); }},
    {"connectors remove 5", true, [](RevertRig& r) { return connectorEdit(r, 5, &ConnectorsModel::Remove); }},
    {"connectors add", true, [](RevertRig& r) { return connectorEdit(r, 4, &ConnectorsModel::Add); }, true},
    {"whitelist clear", false,
     [](RevertRig& r) {
         // The whitelist is read before it is cleared or programmed; that read is checked, but the
         // lambda returns the write's outcome.
         EXPECT_EQ(r.models.cards.WlRead(r.observer), Outcome::Complete);
         return r.models.cards.WlClear(r.observer);
     }},
    {"whitelist program", false,
     [](RevertRig& r) {
         EXPECT_EQ(r.models.cards.WlRead(r.observer), Outcome::Complete);
         whitelist::Entry e;
         e.cardId = QStringLiteral("04A1B2C3D4");
         // One card with a fixed UTC expiry replaces the entries read before WlProgram writes
         // them.
         e.expiry = QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC);
         r.models.cards.setEntries({e});
         return r.models.cards.WlProgram(r.observer);
     }},
};

TEST(Revert, EveryWriteRevertedGivesBackEveryByteAndEveryBoxAddress) {
    // Versions on either side of 256 and of 1024, the boundaries for the keys and for the scenario
    // and offsets; operations needing keys are skipped at any version settings::transfersKeys
    // rejects.
    for (const unsigned sw : {255u, 256u, 1023u, 1024u, 1060u, 1061u}) {
        for (const Operation& op : kOperations) {
            if (op.needsKeys && !settings::transfersKeys(sw))
                continue;
            SCOPED_TRACE(
                QStringLiteral("%1 at firmware %2").arg(QLatin1String(op.name)).arg(sw).toStdString());
            // A fresh rig per case, so no snapshot or memory change carries over from another
            // operation or version.
            RevertRig rig(sw);
            ASSERT_EQ(rig.read(), Outcome::Complete);
            const Memory before = memoryOf(rig.station);
            ASSERT_EQ(op.run(rig), Outcome::Complete) << rig.prompter.texts().join('|').toStdString();
            // Memory defines only operator==, hence the negation.
            const bool changed = !(memoryOf(rig.station) == before);
            // A write that changed nothing would let the revert pass trivially, so this is allowed
            // only for the operation marked mayChangeNothing.
            ASSERT_TRUE(changed || op.mayChangeNothing) << "the write changed nothing";
            const std::vector<SnapshotInfo> kept = rig.store.list(rig.models.station.serial());
            // One guarded write takes exactly one snapshot under this station's serial.
            ASSERT_EQ(kept.size(), 1u);
            // The configuration beside the bytes still opens.
            test::ScriptedPrompter quiet;
            EXPECT_EQ(config::checkConfiguration(quiet, kept[0].file).result, config::Opened::Loaded)
                << quiet.texts().join('|').toStdString();

            // Besides equal memory, the result must be exact and list nothing in differing.
            const RevertResult r = revertSnapshot(rig.ctx, kept[0], {}, rig.observer);
            ASSERT_EQ(r.outcome, Outcome::Complete) << rig.prompter.texts().join('|').toStdString();
            EXPECT_TRUE(r.exact);
            EXPECT_TRUE(r.differing.isEmpty());
            const Memory after = memoryOf(rig.station);
            EXPECT_TRUE(after == before) << firstDifference(before, after);
            // What the revert replaced was kept first; a station that holds the snapshot is not written.
            EXPECT_EQ(rig.store.list(rig.models.station.serial()).size(), changed ? 2u : 1u);
        }
    }
}

TEST(Revert, TheChangesShownBeforeAWriteAreTheChangesItMakes) {
    for (const unsigned sw : {320u, 1061u}) {
        for (const Operation& op : kOperations) {
            SCOPED_TRACE(
                QStringLiteral("%1 at firmware %2").arg(QLatin1String(op.name)).arg(sw).toStdString());
            RevertRig rig(sw);
            ASSERT_EQ(rig.read(), Outcome::Complete);
            const QString page = QString::fromLatin1(op.name).section(QLatin1Char(' '), 0, 0);
            const QStringList all{image::kKeys, image::kNetwork, image::kConnectors, image::kWhitelist};
            StationImage before;
            StationImage after;
            QString error;
            // Images are read directly over rig.com, outside the guarded flow, so they show the
            // station before and after independently of what the guard computed.
            ASSERT_TRUE(image::read(rig.com, sw, all, &before, &error)) << error.toStdString();
            ASSERT_EQ(op.run(rig), Outcome::Complete) << rig.prompter.texts().join('|').toStdString();
            ASSERT_TRUE(image::read(rig.com, sw, all, &after, &error)) << error.toStdString();
            ASSERT_EQ(rig.review.shown.size(), 1u);
            // The changes really made, derived from the two images over the same four areas, must
            // describe the same as the list the review approved.
            const Changes made = image::changes(before, after, all);
            EXPECT_EQ(describe(rig.review.shown[0]), describe(made));
        }
    }
}

struct SnapshotRig : RevertRig {
    // Reads at construction, at firmware 1061, so every test built on it starts from a station
    // already read.
    SnapshotRig() : RevertRig(1061) { EXPECT_EQ(read(), Outcome::Complete); }
    Outcome programKeys() {
        models.keys.setValue(QStringLiteral("LightIntensity"), QStringLiteral("61"));
        return models.keys.program(observer);
    }
    int writes() const { return writesReceived(); }
    // Snapshots of a station go in a folder named by its serial under the store's root.
    QString folder() const { return QDir(store.root()).filePath(models.station.serial()); }
};

TEST(Revert, ASnapshotCutOrChangedAnywhereIsRefusedWholeAndNothingIsWritten) {
    struct Case {
        const char* what;
        std::function<void(const SnapshotInfo&)> spoil;
    };
    // Truncates a snapshot file to keep bytes, leaving a file that exists but is short.
    const auto cut = [](const QString& path, qint64 keep) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(keep));
    };
    const Case cases[] = {
        {"whitelist cut after its first card",
         [&](const SnapshotInfo& s) {
             QFile f(s.whitelistFile);
             ASSERT_TRUE(f.open(QIODevice::ReadOnly));
             const QList<QByteArray> lines = f.readAll().split('\n');
             f.close();
             // Keeps the first two lines and their two newline bytes: lines of 20 and 30 bytes
             // leave 52.
             cut(s.whitelistFile, lines[0].size() + lines[1].size() + 2);
         }},
        {"image cut before its seal",
         [&](const SnapshotInfo& s) { cut(s.imageFile, QFileInfo(s.imageFile).size() / 2); }},
        {"configuration file cut", [&](const SnapshotInfo& s) { cut(s.file, 40); }},
        {"image byte changed",
         [](const SnapshotInfo& s) {
             QFile f(s.imageFile);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             QByteArray text = f.readAll();
             // Flips one character 60 past "area=" between A and B, so it differs whatever it
             // held, and the file keeps its length.
             const qsizetype at = text.indexOf("area=") + 60;
             text[at] = text[at] == 'A' ? 'B' : 'A';
             ASSERT_TRUE(f.seek(0));
             f.write(text);
         }},
        {"image gone", [](const SnapshotInfo& s) { ASSERT_TRUE(QFile::remove(s.imageFile)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SnapshotRig rig;
        ASSERT_EQ(rig.models.cards.WlRead(rig.observer), Outcome::Complete);
        ASSERT_EQ(rig.models.cards.WlClear(rig.observer), Outcome::Complete);
        // The only snapshot: the read takes none, the clear takes one.
        const SnapshotInfo s = rig.store.list().front();
        c.spoil(s);
        // Looked up again after spoiling, so the entry reflects the files as they are now.
        const SnapshotInfo listed = *rig.store.find(s.id);
        // Reset here so writes() counts only what the revert sends.
        rig.station.resetCounters();
        const Memory before = memoryOf(rig.station);
        const RevertResult r = revertSnapshot(rig.ctx, listed, {}, rig.observer);
        // Removing the image leaves imageFile empty in the listing; that case goes the values
        // path, and its outcome is not checked.
        if (listed.imageFile.isEmpty()) {
            // Without its image it is a snapshot of values: put back through the Programs, and said so.
            EXPECT_FALSE(r.exact);
            EXPECT_TRUE(rig.prompter.texts().join('|').contains(QStringLiteral("cannot be put back exactly")))
                << rig.prompter.texts().join('|').toStdString();
            continue;
        }
        // Every other spoiled case fails before its first write, leaves memory as it was and names
        // the snapshot id in its message.
        EXPECT_EQ(r.outcome, Outcome::Failed);
        EXPECT_EQ(rig.writes(), 0);
        EXPECT_TRUE(memoryOf(rig.station) == before);
        ASSERT_FALSE(rig.prompter.shown.empty());
        EXPECT_TRUE(rig.prompter.shown.back().text.contains(s.id))
            << rig.prompter.shown.back().text.toStdString();
    }
}

TEST(Revert, ASnapshotThatDoesNotReadBackAsMeantStopsTheWriteBeforeItsFirstByte) {
    struct Case {
        const char* what;
        SnapshotStore::FileWriter writer;
    };
    const Case cases[] = {
        // A full disk: the file is made, nothing lands in it, and nobody says so.
        {"full disk",
         [](const QString& path, const QByteArray&, QString*) {
             QFile f(path);
             return f.open(QIODevice::WriteOnly);
         }},
        {"write refused",
         [](const QString&, const QByteArray&, QString* why) {
             *why = QStringLiteral("No space left on device");
             return false;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SnapshotRig rig;
        rig.store.setFileWriter(c.writer);
        rig.station.resetCounters();
        const Memory before = memoryOf(rig.station);
        // Whether the writer reports its failure or not, the keys write fails, no command reaches
        // the station and no snapshot is listed.
        EXPECT_EQ(rig.programKeys(), Outcome::Failed);
        EXPECT_EQ(rig.writes(), 0);
        EXPECT_TRUE(memoryOf(rig.station) == before);
        EXPECT_TRUE(rig.store.list().empty());
        ASSERT_FALSE(rig.prompter.shown.empty());
        EXPECT_TRUE(rig.prompter.shown.back().text.contains(QStringLiteral("Nothing was written")))
            << rig.prompter.shown.back().text.toStdString();
    }
}

// The owner's, group's and others' bits.
int modeOf(const QString& path) {
    // 0x7077 keeps QFileDevice's owner, group and other bits and drops the user bits, which depend
    // on who runs the process.
    return int(QFile::permissions(path)) & 0x7077;
}

TEST(Revert, SnapshotsAreTheUsersAloneInFoldersOfTheirOwnAndAFolderGivenKeepsItsMode) {
    SnapshotRig rig;
    // The root exists already, shared: its mode is not the tool's to change.
    const QFileDevice::Permissions shared = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    // The root is made and opened to others before the first write, so the store finds it already
    // there.
    ASSERT_TRUE(QDir().mkpath(rig.store.root()));
    ASSERT_TRUE(QFile::setPermissions(rig.store.root(), shared));
    ASSERT_EQ(rig.programKeys(), Outcome::Complete);
    // An existing root keeps the mode it was given.
    EXPECT_EQ(modeOf(rig.store.root()), int(shared));
    const QFileDevice::Permissions owner =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // The serial folder the store makes itself is the owner's only: read, write and search.
    EXPECT_EQ(modeOf(rig.folder()), int(owner));
    const SnapshotInfo s = rig.store.list().front();
    for (const QString& f : {s.file, s.imageFile})
        EXPECT_EQ(modeOf(f), int(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) << f.toStdString();
}

TEST(Revert, FiftySnapshotsDatedAheadDoNotPushOutTheOneJustWritten) {
    SnapshotRig rig;
    // A clock once set ahead left fifty snapshots with later times in their names.
    for (int n = 0; n < SnapshotStore::kKept; ++n) {
        ASSERT_EQ(rig.programKeys(), Outcome::Complete);
        const SnapshotInfo s = rig.store.list().front();
        const QString ahead = QStringLiteral("2099%1%2").arg(s.id.mid(4)).arg(n);
        for (const QString& f : {s.file, s.imageFile})
            ASSERT_TRUE(QFile::rename(f, QString(f).replace(s.id, ahead)));
    }
    // 62 rather than 61, so the last write changes a value the station now holds.
    rig.models.keys.setValue(QStringLiteral("LightIntensity"), QStringLiteral("62"));
    ASSERT_EQ(rig.models.keys.program(rig.observer), Outcome::Complete);
    const std::vector<SnapshotInfo> kept = rig.store.list(rig.models.station.serial());
    ASSERT_EQ(int(kept.size()), SnapshotStore::kKept);
    EXPECT_FALSE(kept.front().id.startsWith(QStringLiteral("2099")));
    // The fifty earlier writes come before it, so it is number kKept + 1 = 51; the newest is found
    // by this sequence, not by the time in the name.
    EXPECT_EQ(kept.front().sequence, quint64(SnapshotStore::kKept + 1));
}

}  // namespace
}  // namespace sd
