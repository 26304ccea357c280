// What a station held before the tool changed it: before the first write of an operation the station is
// read (every page this firmware transfers, and the whitelist when the operation touches it), the user sees
// what the write would change, and the station as read is kept as a sealed configuration file, so that
// `check`, Open Configuration and `revert` take it. No widgets here.
#pragma once

#include "station/Changes.h"
#include "station/Flow.h"
#include "station/WhitelistRecords.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace sd {

struct StationContext;
class StationModels;

struct SnapshotInfo {
    QString id;      // the file's base name: yyyyMMdd-HHmmss-zzz-operation
    QString serial;  // the ChargePoint's serial; empty for a station without one
    QDateTime time;
    QString operation;
    QString file;           // the configuration file
    QString whitelistFile;  // the whitelist as CSV, when the operation touched it; empty otherwise
};

// The snapshot folder: one folder per ChargePoint serial ("no-serial" for none), the newest kKept each.
class SnapshotStore {
  public:
    static constexpr int kKept = 50;
    static inline const QString kNoSerial = QStringLiteral("no-serial");
    // An empty root is the platform's folder for application data (…/stationdesk/snapshots).
    explicit SnapshotStore(const QString& root = {});
    static QString defaultRoot();
    const QString& root() const { return root_; }

    // Writes the station as read (and its whitelist, when given) atomically; the older ones beyond kKept
    // go. False with the reason, naming the folder, when it cannot be written.
    bool write(StationModels& read, const QString& serial, const QString& operation,
               const QByteArray* whitelistCsv, SnapshotInfo* written, QString* error);
    // The snapshots of one station (every station when serial is null), newest first.
    std::vector<SnapshotInfo> list(const QString& serial = QString()) const;
    std::optional<SnapshotInfo> find(const QString& id) const;

  private:
    QString folderOf(const QString& serial) const;
    QString root_;
};

// What an operation is about to write, for the guard.
struct WriteIntent {
    QString operation;  // its name in the snapshot's file name: program, keys-program, whitelist-clear, …
    QStringList pages;  // the pages compared: keys, network, connectors, whitelist
    IniDocument proposed;    // the values that would be written, as comparable() gives them
    bool whitelist = false;  // the snapshot keeps the whitelist too
    // A station that cannot be read for the snapshot: ask whether to go on without one (a firmware
    // update), rather than fail.
    bool snapshotOptional = false;
};

inline const QString kNoSnapshotQuestion = QStringLiteral(
    "The ChargeStation could not be read, so no snapshot of what it holds can be kept.\r\n\r\nGo on without "
    "a snapshot?");

// Before the first write of every operation that changes a station: the station read (once per operation),
// the changes shown to the review, the snapshot kept (once per operation). Both front ends hold one and put
// it in the context; flows without it write as they always did.
class WriteGuard {
  public:
    WriteGuard(SnapshotStore& store, ChangeReview& review);
    ~WriteGuard();
    WriteGuard(const WriteGuard&) = delete;
    WriteGuard& operator=(const WriteGuard&) = delete;

    // An operation of several writes (a configuration file's pages): one read, one snapshot.
    void begin(const QString& operation);
    void end();

    // Complete: write. Declined: the review said no (nothing written). Failed: *errorText says why (the
    // station could not be read, or the snapshot not kept).
    Outcome beforeWrite(StationContext& ctx, unsigned sw, const WriteIntent& intent, QString* errorText);

    // The snapshot kept by the last operation, if one was.
    const std::optional<SnapshotInfo>& lastSnapshot() const { return last_; }
    SnapshotStore& store() { return store_; }

  private:
    bool readStation(StationContext& ctx, bool withWhitelist, QString* errorText);

    SnapshotStore& store_;
    ChangeReview& review_;
    QString operation_;
    bool inOperation_ = false;
    bool kept_ = false;
    class Quiet;
    std::unique_ptr<Quiet> quiet_;
    // What the station held when the operation read it, read through a context of its own: the
    // operation's buttons stay locked, its bar and messages untouched.
    std::unique_ptr<StationContext> readContext_;
    std::unique_ptr<StationModels> read_;
    bool whitelistRead_ = false;
    std::optional<SnapshotInfo> last_;
};

// Before a firmware update erases the image area: the station kept as a snapshot through the context's
// guard (a station that cannot be read asks whether to go on without one). Complete: go on.
Outcome keepBeforeUpdate(StationContext& ctx, unsigned sw);

// What putting a snapshot back would change: the station read into `models`, whose pages then hold the
// snapshot's values (its whitelist into *cards, when it keeps one). Refuses a snapshot of another station
// (or a file that no longer opens) with the reason in *error; the pages are then as read.
enum class SnapshotLoad { Loaded, NoStation, Refused };
SnapshotLoad loadSnapshot(StationContext& ctx, StationModels& models, const SnapshotInfo& snapshot,
                          Changes* changes, std::optional<std::vector<whitelist::Entry>>* cards,
                          QString* error);

// The desktop tool's review: a question listing the changes (No the default); when nothing would change, a
// question whether to program anyway (No the default).
class PromptingReview : public ChangeReview {
  public:
    explicit PromptingReview(class Prompter& prompter) : prompter_(prompter) {}
    bool approve(const Changes& changes) override;

  private:
    class Prompter& prompter_;
};

}  // namespace sd
