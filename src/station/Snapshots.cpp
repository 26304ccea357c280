#include "station/Snapshots.h"

#include "link/Communicatie.h"
#include "platform/Prompter.h"
#include "station/StationContext.h"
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

const QString kTimeFormat = QStringLiteral("yyyyMMdd-HHmmss-zzz");
const QString kCsv = QStringLiteral("csv");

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
    const QString folder = file.dir().dirName();
    info.serial = folder == SnapshotStore::kNoSerial ? QString() : folder;
    info.file = file.absoluteFilePath();
    const QString csv = file.dir().filePath(base + QLatin1Char('.') + kCsv);
    if (QFileInfo::exists(csv))
        info.whitelistFile = csv;
    return info;
}

}  // namespace

// ---------------------------------------------------------------- the store

SnapshotStore::SnapshotStore(const QString& root) : root_(root.isEmpty() ? defaultRoot() : root) {}

QString SnapshotStore::defaultRoot() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("stationdesk/snapshots"));
}

QString SnapshotStore::folderOf(const QString& serial) const {
    return QDir(root_).filePath(serial.isEmpty() ? kNoSerial : serial);
}

bool SnapshotStore::write(StationModels& read, const QString& serial, const QString& operation,
                          const QByteArray* whitelistCsv, SnapshotInfo* written, QString* error) {
    const QString folder = folderOf(serial);
    const auto failed = [&](const QString& why) {
        *error = QStringLiteral(
                     "No snapshot could be kept in the folder %1: %2\r\n\r\nNothing was written to "
                     "the ChargeStation.")
                     .arg(QDir::toNativeSeparators(folder), why);
        return false;
    };
    // The files hold what the station holds, its network password included: for this user's eyes only.
    if (!QDir().mkpath(folder))
        return failed(QStringLiteral("the folder cannot be made."));
    QFile::setPermissions(root_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QString base = QDateTime::currentDateTime().toString(kTimeFormat) + QLatin1Char('-') + operation;
    // Two operations within one millisecond (a fast virtual station) keep both.
    for (int n = 2; QFileInfo::exists(QDir(folder).filePath(base + QStringLiteral(".kvr"))); ++n)
        base = QDateTime::currentDateTime().toString(kTimeFormat) + QLatin1Char('-') + operation +
               QString::number(n);
    const QString path = QDir(folder).filePath(base + QStringLiteral(".kvr"));
    QString why;
    if (whitelistCsv) {
        QSaveFile csv(QDir(folder).filePath(base + QLatin1Char('.') + kCsv));
        if (!csv.open(QIODevice::WriteOnly) || csv.write(*whitelistCsv) < 0 || !csv.commit())
            return failed(csv.errorString());
    }
    IniDocument file = config::assembleAsRead(read);
    if (!config::writeConfiguration(read, &file, path, &why))
        return failed(why);
    const auto info = infoOf(QFileInfo(path));
    if (written && info)
        *written = *info;
    // The newest kKept stay.
    const std::vector<SnapshotInfo> all = list(serial.isEmpty() ? kNoSerial : serial);
    for (std::size_t i = kKept; i < all.size(); ++i) {
        QFile::remove(all[i].file);
        if (!all[i].whitelistFile.isEmpty())
            QFile::remove(all[i].whitelistFile);
    }
    return true;
}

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
    std::sort(out.begin(), out.end(), [](const SnapshotInfo& a, const SnapshotInfo& b) {
        return a.time != b.time ? a.time > b.time : a.id > b.id;
    });
    return out;
}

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
    void message(Kind kind, const QString& text) override {
        if (kind == Kind::Error)
            lastError = text;
    }
    using Prompter::confirm;
    bool confirm(const QString&, Default) override { return false; }
    QString lastError;
    NoBusySwitching noBusy;
};

WriteGuard::WriteGuard(SnapshotStore& store, ChangeReview& review)
    : store_(store), review_(review), quiet_(std::make_unique<Quiet>()) {}

WriteGuard::~WriteGuard() = default;

void WriteGuard::begin(const QString& operation) {
    operation_ = operation;
    inOperation_ = true;
    kept_ = false;
    read_.reset();
    whitelistRead_ = false;
    last_.reset();
}

void WriteGuard::end() {
    inOperation_ = false;
    read_.reset();
}

bool WriteGuard::readStation(StationContext& ctx, bool withWhitelist, QString* errorText) {
    quiet_->lastError.clear();
    if (!read_) {
        readContext_ = std::make_unique<StationContext>(
            StationContext{ctx.com, ctx.runtime, *quiet_, ctx.files, ctx.settings, quiet_->noBusy});
        auto models = std::make_unique<StationModels>(*readContext_);
        models->join();
        RecordingObserver observer;
        ReadPlan plan = config::readPlan(*models);
        if (runRead(*readContext_, plan, observer) != Outcome::Complete) {
            *errorText = quiet_->lastError;
            return false;
        }
        read_ = std::move(models);
    }
    if (withWhitelist && !whitelistRead_) {
        RecordingObserver observer;
        if (read_->cards.WlRead(observer) != Outcome::Complete) {
            *errorText = quiet_->lastError;
            return false;
        }
        whitelistRead_ = true;
    }
    return true;
}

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
        if (intent.snapshotOptional && ctx.prompter.confirm(kNoSnapshotQuestion, Prompter::Default::No))
            return Outcome::Complete;
        *errorText = QStringLiteral(
                         "The ChargeStation could not be read for a snapshot of what it holds, so "
                         "nothing was written.%1")
                         .arg(why.isEmpty() ? QString() : QStringLiteral("\r\n\r\n") + why);
        return intent.snapshotOptional ? Outcome::Declined : Outcome::Failed;
    }
    if (!intent.pages.isEmpty() &&
        !review_.approve(compareValues(config::comparable(*read_, intent.pages), intent.proposed)))
        return Outcome::Declined;
    if (kept_)
        return Outcome::Complete;
    std::optional<QByteArray> csv;
    if (intent.whitelist) {
        const auto entries = read_->cards.entries();
        csv = whitelist::toCsv(entries ? *entries : std::vector<whitelist::Entry>{});
    }
    SnapshotInfo info;
    if (!store_.write(*read_, read_->station.serial(), operation_, csv ? &*csv : nullptr, &info, errorText))
        return Outcome::Failed;
    kept_ = true;
    last_ = info;
    return Outcome::Complete;
}

Outcome keepBeforeUpdate(StationContext& ctx, unsigned sw) {
    if (!ctx.writes)
        return Outcome::Complete;
    WriteIntent intent;
    intent.operation = QStringLiteral("firmware");
    intent.snapshotOptional = true;
    QString error;
    const Outcome outcome = ctx.writes->beforeWrite(ctx, sw, intent, &error);
    if (!error.isEmpty())
        ctx.prompter.error(error);
    return outcome;
}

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
    if (changes.empty())
        return prompter_.confirm(kNoChangesQuestion, Prompter::Default::No);
    return prompter_.confirm(kChangesQuestion.arg(describe(changes).join(QStringLiteral("\r\n"))),
                             Prompter::Default::No);
}

}  // namespace sd
