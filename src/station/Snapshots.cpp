/*
 * Keeps a copy of what a ChargeStation holds before anything is written to it, and loads such a
 * copy back. SnapshotStore gives each station a folder under its root, named by serial. Each
 * snapshot there is a .kvr configuration file, an optional .csv whitelist and an .image file that
 * seals both with hashes and a sequence number; writing checks that the files reopen as intended,
 * then prunes old snapshots. WriteGuard reads the station once per operation through a silent
 * prompter, checks it is still the same station, has the change approved, then writes one snapshot
 * per operation. loadSnapshot brings a snapshot back into the page models, and PromptingReview
 * asks the user to approve changes.
 */
#include "station/Snapshots.h"

#include "link/Communicatie.h"
#include "platform/AnsiText.h"
#include "platform/Prompter.h"
#include "station/StationContext.h"
#include "station/StationModel.h"
#include "station/StationSet.h"
#include "station/WhitelistRecords.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace sd {

namespace {

// Every snapshot name starts with this 19-character stamp, then '-', then the operation, so infoOf
// finds the operation from index 20 on.
const QString kTimeFormat = QStringLiteral("yyyyMMdd-HHmmss-zzz");
const QString kCsv = QStringLiteral("csv");
const QString kImage = QStringLiteral("image");
// Snapshots and their folders are readable and writable by the owner alone.
constexpr QFileDevice::Permissions kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kPrivateFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// The sequence an image names, read without checking its seal: enough to order the files (a changed image
// is refused whole when it is opened).
quint64 sequenceOf(const QString& imageFile) {
    // An unreadable image or a missing "sequence=" line gives 0, which list sorts after every
    // numbered snapshot.
    QFile f(imageFile);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // The first line is skipped; the sequence is expected on the second.
    f.readLine();
    const QByteArray line = f.readLine().trimmed();
    // "sequence=" is 9 characters long; a value that is not a number also gives 0.
    return line.startsWith("sequence=") ? line.mid(9).toULongLong() : 0;
}

// Returns nothing for a name that does not start with a valid stamp and '-'. The size test also
// refuses an empty operation, because a 20-character name is rejected.
std::optional<SnapshotInfo> infoOf(const QFileInfo& file) {
    const QString base = file.completeBaseName();
    if (base.size() <= kTimeFormat.size() + 1 || base.at(kTimeFormat.size()) != QLatin1Char('-'))
        return std::nullopt;
    const QDateTime time = QDateTime::fromString(base.left(kTimeFormat.size()), kTimeFormat);
    if (!time.isValid())
        return std::nullopt;
    SnapshotInfo info;
    info.id = base;
    info.time = time;
    info.operation = base.mid(kTimeFormat.size() + 1);
    // The folder name is the serial; the kNoSerial folder stands for a station without one.
    const QString folder = file.dir().dirName();
    info.serial = folder == SnapshotStore::kNoSerial ? QString() : folder;
    info.file = file.absoluteFilePath();
    // The companions are found by their existence alone; open checks their bytes against the seal.
    const QString csv = file.dir().filePath(base + QLatin1Char('.') + kCsv);
    if (QFileInfo::exists(csv))
        info.whitelistFile = csv;
    const QString image = file.dir().filePath(base + QLatin1Char('.') + kImage);
    if (QFileInfo::exists(image)) {
        info.imageFile = image;
        info.sequence = sequenceOf(image);
    }
    return info;
}

// Atomic, the user's alone from the first byte, and every byte accounted for.
bool writePrivate(const QString& path, const QByteArray& bytes, QString* why) {
    // QSaveFile writes to a temporary file and replaces the target only on commit. A failed or
    // short write skips the commit, so no partial file appears under the path. Permissions are set
    // before the first byte is written.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || !f.setPermissions(kPrivateFile) || f.write(bytes) != bytes.size() ||
        !f.commit()) {
        *why = f.errorString();
        return false;
    }
    return true;
}

// The ok flag tells an unreadable file apart from an empty one, since both return no bytes.
QByteArray readWhole(const QString& path, bool* ok) {
    QFile f(path);
    *ok = f.open(QIODevice::ReadOnly);
    return *ok ? f.readAll() : QByteArray();
}

// The configuration file's bytes as IniDocument::saveToFile writes them.
QByteArray fileBytes(const IniDocument& file) {
    // Each line is encoded as Windows-1252 and ended with CRLF, so these bytes can be compared
    // with a saved configuration file.
    QByteArray out;
    for (const QString& line : file.GetStrings())
        out += toWindows1252(line) + "\r\n";
    return out;
}

// Makes the folder and every missing one above it, each the user's alone; folders that exist keep their mode.
bool makePrivatePath(const QString& folder) {
    // Walks upward from the cleaned absolute path and prepends each missing folder, so they are
    // created top-down. The walk stops at the first existing folder or at the root. mkdir fails if
    // the folder appeared in the meantime.
    QStringList missing;
    for (QDir d(QDir::cleanPath(QDir(folder).absolutePath())); !d.exists();
         d.setPath(QFileInfo(d.path()).path())) {
        missing.prepend(d.path());
        if (d.isRoot())
            break;
    }
    for (const QString& m : missing) {
        if (!QDir().mkdir(m) || !QFile::setPermissions(m, kPrivateFolder))
            return false;
    }
    return QFileInfo(folder).isDir();
}

}  // namespace

// ---------------------------------------------------------------- the store

SnapshotStore::SnapshotStore(const QString& root)
    : root_(root.isEmpty() ? defaultRoot() : root), writer_(writePrivate) {}

// Used when the store is built with an empty root.
QString SnapshotStore::defaultRoot() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("stationdesk/snapshots"));
}

// Stations without a serial all share the kNoSerial folder.
QString SnapshotStore::folderOf(const QString& serial) const {
    return QDir(root_).filePath(serial.isEmpty() ? kNoSerial : serial);
}

// Order: make the folder, pick the sequence and name, build the files, write them all, reopen and
// compare, then prune. Any failure removes every file of this snapshot, and the message says
// nothing was written to the station.
bool SnapshotStore::write(StationModels& read, const StationImage& image, const QString& operation,
                          const QByteArray* whitelistCsv, SnapshotInfo* written, QString* error) {
    const QString folder = folderOf(image.serial);
    const auto failed = [&](const QString& why) {
        *error = QStringLiteral(
                     "No snapshot could be kept in the folder %1: %2\r\n\r\nNothing was written to "
                     "the ChargeStation.")
                     .arg(QDir::toNativeSeparators(folder), why);
        return false;
    };
    // The files hold what the station holds, its network password included: for this user's eyes only.
    if (!makePrivatePath(folder))
        return failed(QStringLiteral("the folder cannot be made."));
    const std::vector<SnapshotInfo> before = list(image.serial.isEmpty() ? kNoSerial : image.serial);
    // The new sequence is one above the highest this station has. With sequences 3 and 7 it is 8;
    // snapshots without an image count as 0, which gives 1.
    quint64 sequence = 1;
    for (const SnapshotInfo& s : before)
        sequence = std::max(sequence, s.sequence + 1);
    // On a name clash, a number from 2 upward is added after the operation, and the time is read
    // again on each try.
    QString base = QDateTime::currentDateTime().toString(kTimeFormat) + QLatin1Char('-') + operation;
    // Two operations within one millisecond (a fast virtual station) keep both.
    for (int n = 2; QFileInfo::exists(QDir(folder).filePath(base + QStringLiteral(".kvr"))); ++n)
        base = QDateTime::currentDateTime().toString(kTimeFormat) + QLatin1Char('-') + operation +
               QString::number(n);
    const QString path = QDir(folder).filePath(base + QStringLiteral(".kvr"));
    const QString csvPath = QDir(folder).filePath(base + QLatin1Char('.') + kCsv);
    const QString imagePath = QDir(folder).filePath(base + QLatin1Char('.') + kImage);

    // The configuration is built from the models as read, then given its own file name.
    IniDocument file = config::assembleAsRead(read);
    config::complete(read, &file, QFileInfo(path).fileName());
    std::vector<std::pair<QString, QByteArray>> files{{path, fileBytes(file)}};
    if (whitelistCsv)
        files.emplace_back(csvPath, *whitelistCsv);
    // The image seals the configuration and whitelist by file name and bytes. It goes last in the
    // list, so it is written after the files it names.
    std::vector<std::pair<QString, QByteArray>> companions;
    for (const auto& [p, bytes] : files)
        companions.emplace_back(QFileInfo(p).fileName(), bytes);
    files.emplace_back(imagePath, image::encode(image, sequence, operation, companions));

    // Removes every path in the list, including ones not yet written when the failure came.
    const auto removeAll = [&files] {
        for (const auto& f : files)
            QFile::remove(f.first);
    };
    QString why;
    for (const auto& [p, bytes] : files) {
        if (!writer_(p, bytes, &why)) {
            removeAll();
            return failed(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(p), why));
        }
    }
    // Proven before the first write: what reopens is what was meant, byte for byte.
    const auto info = infoOf(QFileInfo(path));
    QString reason;
    const auto opened = info ? open(*info, &reason) : std::nullopt;
    // The reopened image must equal the one read from the station, and the configuration must
    // equal the bytes written.
    if (!opened || opened->image != image || opened->configuration != files.front().second) {
        removeAll();
        return failed(QStringLiteral("the snapshot written does not read back as it was meant%1")
                          .arg(reason.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + reason));
    }
    if (written)
        *written = opened->info;
    // The newest kKept stay, by their sequence; the one just written is never among those that go.
    std::vector<SnapshotInfo> all = list(image.serial.isEmpty() ? kNoSerial : image.serial);
    std::erase_if(all, [&](const SnapshotInfo& s) { return s.id == info->id; });
    for (std::size_t i = kKept - 1; i < all.size(); ++i) {
        for (const QString& f : {all[i].file, all[i].whitelistFile, all[i].imageFile}) {
            if (!f.isEmpty())
                QFile::remove(f);
        }
    }
    return true;
}

// Refuses a snapshot without an image, with an image that does not decode, with a companion whose
// bytes do not match its hash, with a wrong number of companions, or whose image names a different
// serial than its folder.
std::optional<OpenedSnapshot> SnapshotStore::open(const SnapshotInfo& info, QString* error) {
    const auto refused = [&](const QString& why) {
        *error = QStringLiteral("The snapshot %1 cannot be used: %2.").arg(info.id, why);
        return std::nullopt;
    };
    if (info.imageFile.isEmpty())
        return refused(QStringLiteral("it keeps no image of the station's bytes"));
    bool ok = false;
    const QByteArray text = readWhole(info.imageFile, &ok);
    if (!ok)
        return refused(QStringLiteral("its image cannot be read"));
    QString why;
    const auto decoded = image::decode(text, &why);
    if (!decoded)
        return refused(QStringLiteral("its image %1").arg(why));
    OpenedSnapshot out{info, decoded->image, {}};
    // The sequence from the checked image replaces the unchecked one that infoOf read.
    out.info.sequence = decoded->sequence;
    // Every companion the image names is there with the bytes it was sealed with, and none is added.
    const QStringList present{
        QFileInfo(info.file).fileName(),
        info.whitelistFile.isEmpty() ? QString() : QFileInfo(info.whitelistFile).fileName()};
    // Counting matches against the files present (1, or 2 with a whitelist) rejects a seal that
    // leaves one out. The null-configuration test requires the .kvr itself to be among them.
    int matched = 0;
    for (const auto& [name, hash] : decoded->companions) {
        const QString path = QDir(QFileInfo(info.imageFile).path()).filePath(name);
        const QByteArray bytes = readWhole(path, &ok);
        if (!ok || !present.contains(name) || image::sha256(bytes) != hash)
            return refused(QStringLiteral("%1 is missing, cut or changed").arg(name));
        // present[0] is the .kvr, so only its bytes become the configuration.
        if (name == present[0])
            out.configuration = bytes;
        ++matched;
    }
    if (matched != (info.whitelistFile.isEmpty() ? 1 : 2) || out.configuration.isNull())
        return refused(QStringLiteral("its files are not the ones it was sealed with"));
    if (out.image.serial != info.serial)
        return refused(QStringLiteral("it lies in the folder of another station"));
    return out;
}

// A null serial lists every station's folder; an empty serial lists the kNoSerial folder. Files
// whose names do not parse are skipped.
std::vector<SnapshotInfo> SnapshotStore::list(const QString& serial) const {
    std::vector<SnapshotInfo> out;
    QStringList folders;
    if (serial.isNull())
        folders = QDir(root_).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    else
        folders << (serial.isEmpty() ? kNoSerial : serial);
    for (const QString& f : folders) {
        const QDir dir(QDir(root_).filePath(f));
        for (const QFileInfo& file : dir.entryInfoList({QStringLiteral("*.kvr")}, QDir::Files)) {
            if (auto info = infoOf(file))
                out.push_back(*info);
        }
    }
    // Newest first: one station's by their sequence (older ones without one last), then by the time in
    // their names; every station's by time.
    const bool bySequence = !serial.isNull();
    // Within one station, the higher sequence comes first; equal sequences fall back to time, then
    // id, both descending.
    std::sort(out.begin(), out.end(), [bySequence](const SnapshotInfo& a, const SnapshotInfo& b) {
        if (bySequence && a.sequence != b.sequence)
            return a.sequence > b.sequence;
        return a.time != b.time ? a.time > b.time : a.id > b.id;
    });
    return out;
}

// Searches every station's snapshots and returns the first with this id in list's order.
std::optional<SnapshotInfo> SnapshotStore::find(const QString& id) const {
    for (const SnapshotInfo& s : list()) {
        if (s.id == id)
            return s;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- the guard

// Messages of the station read made for a snapshot: kept, not shown; the guard reports them as its own.
class WriteGuard::Quiet : public Prompter {
  public:
    // Only errors are kept, the last one overwriting earlier ones; other kinds are dropped.
    void message(Kind kind, const QString& text) override {
        if (kind == Kind::Error)
            lastError = text;
    }
    using Prompter::confirm;
    // Every question asked during the snapshot read is answered no.
    bool confirm(const QString&, Default) override { return false; }
    QString lastError;
    NoBusySwitching noBusy;
};

WriteGuard::WriteGuard(SnapshotStore& store, ChangeReview& review)
    : store_(store), review_(review), quiet_(std::make_unique<Quiet>()) {}

WriteGuard::~WriteGuard() = default;

// Starts an operation: the next beforeWrite reads the station again and writes a new snapshot.
void WriteGuard::begin(const QString& operation) {
    operation_ = operation;
    inOperation_ = true;
    kept_ = false;
    read_.reset();
    image_ = {};
    whitelistRead_ = false;
    changed_ = false;
    identityKnown_ = false;
    last_.reset();
}

// The models are dropped, but the image and identity stay, so sameStation can still compare after
// the operation.
void WriteGuard::end() {
    inOperation_ = false;
    read_.reset();
}

// The first call in an operation builds its own context with the silent prompter. It reads the
// models, then the key, network and connector bytes. The whitelist is read at most once, when
// first asked for, and its areas are appended. On failure read_ stays empty, so the next call
// tries again; the error text may be empty.
bool WriteGuard::readStation(StationContext& ctx, bool withWhitelist, QString* errorText) {
    quiet_->lastError.clear();
    if (!read_) {
        readContext_ = std::make_unique<StationContext>(
            StationContext{ctx.com, ctx.runtime, *quiet_, ctx.files, ctx.settings, quiet_->noBusy});
        auto models = std::make_unique<StationModels>(*readContext_);
        models->join();
        RecordingObserver observer;
        ReadPlan plan = config::readPlan(*models);
        if (runRead(*readContext_, plan, observer) != Outcome::Complete || !models->readFirmware) {
            *errorText = quiet_->lastError;
            return false;
        }
        StationImage image;
        if (!image::read(ctx.com, *models->readFirmware, {image::kKeys, image::kNetwork, image::kConnectors},
                         &image, errorText))
            return false;
        image.serial = models->station.serial();
        image.model = models->station.modelText();
        image_ = std::move(image);
        read_ = std::move(models);
        identityKnown_ = true;
    }
    if (withWhitelist && !whitelistRead_) {
        RecordingObserver observer;
        if (read_->cards.WlRead(observer) != Outcome::Complete) {
            *errorText = quiet_->lastError;
            return false;
        }
        StationImage cards;
        if (!image::read(ctx.com, image_.firmware, {image::kWhitelist}, &cards, errorText))
            return false;
        image_.areas.insert(image_.areas.end(), cards.areas.begin(), cards.areas.end());
        whitelistRead_ = true;
    }
    return true;
}

// Returns true when nothing has been read yet, or when the station does not answer (firmware 0 or
// an empty serial record). Only a different station sets changed_.
bool WriteGuard::sameStation(StationContext& ctx, QString* errorText) {
    if (!identityKnown_)
        return true;
    const unsigned sw = ctx.com.GetFirmwareVersions(false);
    const QString record = sw == 0 ? QString() : StationModel::ReadSerialRecord(ctx.com, sw);
    // Silence is a failed write of its own, said by the flow; only another station is a change.
    if (record.isEmpty())
        return true;
    const QString serial = StationModel::serialOf(record);
    const auto named = [](const QString& serial, const QString& model, unsigned firmware) {
        return serial.isEmpty() ? QStringLiteral("%1 without a serial, firmware %2").arg(model).arg(firmware)
                                : serial;
    };
    bool same = serial == image_.serial;
    std::optional<QString> model;
    // Two stations without a serial are told apart by model and firmware; if the model cannot be
    // read, they count as the same.
    if (same && serial.isEmpty()) {
        model = StationModel::ReadModel(ctx.com, sw);
        same = !model || (*model == image_.model && sw == image_.firmware);
    }
    if (same)
        return true;
    changed_ = true;
    *errorText = kStationChanged.arg(named(image_.serial, image_.model, image_.firmware),
                                     named(serial, model.value_or(QString()), sw));
    return false;
}

const StationImage* WriteGuard::readImage(StationContext& ctx, bool withWhitelist, QString* errorText) {
    return readStation(ctx, withWhitelist, errorText) ? &image_ : nullptr;
}

// Called outside begin/end, it runs as its own operation, and EndSingle ends it on every return.
// After the read, one review applies, in this order: explicit changes, else changes worked out by
// applying `after` to a copy of the image, else the proposed values compared with the pages. The
// snapshot is written only once per operation.
Outcome WriteGuard::beforeWrite(StationContext& ctx, unsigned /*sw*/, const WriteIntent& intent,
                                QString* errorText) {
    const bool single = !inOperation_;
    if (single)
        begin(intent.operation);
    struct EndSingle {
        WriteGuard& guard;
        bool single;
        ~EndSingle() {
            if (single)
                guard.end();
        }
    } endSingle{*this, single};

    QString why;
    if (!readStation(ctx, intent.whitelist, &why)) {
        // When the snapshot is optional, the user may go on without one; that returns Complete
        // with nothing kept.
        if (intent.snapshotOptional && ctx.prompter.confirm(kNoSnapshotQuestion, Prompter::Default::No))
            return Outcome::Complete;
        *errorText = QStringLiteral(
                         "The ChargeStation could not be read for a snapshot of what it holds, so "
                         "nothing was written.%1")
                         .arg(why.isEmpty() ? QString() : QStringLiteral("\r\n\r\n") + why);
        // Refusing an optional snapshot is Declined; a required snapshot that cannot be taken is
        // Failed.
        return intent.snapshotOptional ? Outcome::Declined : Outcome::Failed;
    }
    if (intent.changes && !review_.approve(*intent.changes))
        return Outcome::Declined;
    if (!intent.changes && intent.after) {
        StationImage after = image_;
        intent.after(after);
        if (!review_.approve(image::changes(image_, after, intent.pages)))
            return Outcome::Declined;
    }
    if (!intent.changes && !intent.after && !intent.pages.isEmpty() &&
        !review_.approve(compareValues(config::comparable(*read_, intent.pages), intent.proposed)))
        return Outcome::Declined;
    if (kept_)
        return Outcome::Complete;
    std::optional<QByteArray> csv;
    if (intent.whitelist) {
        const auto entries = read_->cards.entries();
        // A whitelist whose entries are unavailable is kept as an empty CSV.
        csv = whitelist::toCsv(entries ? *entries : std::vector<whitelist::Entry>{});
    }
    SnapshotInfo info;
    if (!store_.write(*read_, image_, operation_, csv ? &*csv : nullptr, &info, errorText))
        return Outcome::Failed;
    kept_ = true;
    last_ = info;
    return Outcome::Complete;
}

// The file and whitelist are checked before the station is read. The whitelist is read from the
// station only when *cards holds entries, which happens only if the snapshot has a CSV, so the
// caller's *cards should start empty.
SnapshotLoad loadSnapshot(StationContext& ctx, StationModels& models, const SnapshotInfo& snapshot,
                          Changes* changes, std::optional<std::vector<whitelist::Entry>>* cards,
                          QString* error) {
    RecordingObserver observer;
    const config::OpenResult opened = config::checkConfiguration(ctx.prompter, snapshot.file);
    if (opened.result != config::Opened::Loaded) {
        *error = QStringLiteral("The snapshot %1 does not open as a configuration file.").arg(snapshot.id);
        return SnapshotLoad::Refused;
    }
    if (!snapshot.whitelistFile.isEmpty()) {
        QFile csv(snapshot.whitelistFile);
        QString why;
        if (!csv.open(QIODevice::ReadOnly) || !(*cards = whitelist::fromCsv(csv.readAll(), &why))) {
            *error = QStringLiteral("The snapshot's whitelist %1 cannot be read: %2")
                         .arg(QDir::toNativeSeparators(snapshot.whitelistFile),
                              why.isEmpty() ? csv.errorString() : why);
            return SnapshotLoad::Refused;
        }
    }
    ReadPlan plan = config::readPlan(models);
    const Outcome read = runRead(ctx, plan, observer);
    // A missing station is told apart from the other read failures.
    if (read != Outcome::Complete)
        return read == Outcome::NoStation ? SnapshotLoad::NoStation : SnapshotLoad::Refused;
    if (models.station.serial() != snapshot.serial) {
        const auto named = [](const QString& serial) {
            return serial.isEmpty() ? QStringLiteral("a station without a serial") : serial;
        };
        *error = QStringLiteral("Snapshot %1 was taken of %2; this station is %3. Nothing was written.")
                     .arg(snapshot.id, named(snapshot.serial), named(models.station.serial()));
        return SnapshotLoad::Refused;
    }
    QStringList pages{QStringLiteral("network"), QStringLiteral("keys"), QStringLiteral("connectors")};
    if (*cards) {
        if (models.cards.WlRead(observer) != Outcome::Complete)
            return SnapshotLoad::Refused;
        pages << QStringLiteral("whitelist");
    }
    // The station's values are taken before distribute overwrites the models, so the changes run
    // from the station's values to the snapshot's.
    const IniDocument station = config::comparable(models, pages);
    if (!config::distribute(models, ctx.prompter, opened.file, opened.oldLayout)) {
        *error = QStringLiteral("The snapshot %1 does not fit this station's pages.").arg(snapshot.id);
        return SnapshotLoad::Refused;
    }
    if (*cards)
        models.cards.setEntries(**cards);
    if (changes)
        *changes = compareValues(station, config::comparable(models, pages));
    return SnapshotLoad::Loaded;
}

// ---------------------------------------------------------------- the desktop's review

bool PromptingReview::approve(const Changes& changes) {
    // A requested stop declines without asking. An empty change list gets its own question, and
    // both questions default to No.
    if (stopAsked_ && stopAsked_())
        return false;
    if (changes.empty())
        return prompter_.confirm(kNoChangesQuestion, Prompter::Default::No);
    return prompter_.confirm(kChangesQuestion.arg(describe(changes).join(QStringLiteral("\r\n"))),
                             Prompter::Default::No);
}

}  // namespace sd
