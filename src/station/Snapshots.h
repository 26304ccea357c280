// What a station held before the tool changed it: before the first write of an operation the station is
// read (every page this firmware transfers, and the whitelist when the operation touches it), the user sees
// what the write would change, and the station as read is kept: a configuration file `check` and Open
// Configuration take, the whitelist as CSV, and the image of every byte the operation may write, sealed over
// all three and proven by reopening before the first write. No widgets here.
#pragma once

#include "station/Changes.h"
#include "station/Flow.h"
#include "station/StationImage.h"
#include "station/WhitelistRecords.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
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
    QString imageFile;      // the bytes as read, sealed; empty for a snapshot of an earlier version
    quint64 sequence = 0;   // the station's count of snapshots when it was kept; 0 without an image
};

// A snapshot opened whole: its image checked against its seal and its companions' bytes.
struct OpenedSnapshot {
    SnapshotInfo info;
    StationImage image;
    QByteArray configuration;  // the configuration file's bytes
};

// The snapshot folder: one folder per ChargePoint serial ("no-serial" for none), the newest kKept each by
// their sequence (a clock set ahead once must not make the next snapshots the oldest). Files are the user's
// alone (0600), and so are the folders the store makes (0700); a folder it did not make keeps its mode.
class SnapshotStore {
  public:
    static constexpr int kKept = 50;
    static inline const QString kNoSerial = QStringLiteral("no-serial");
    // An empty root is the platform's folder for application data (…/stationdesk/snapshots).
    explicit SnapshotStore(const QString& root = {});
    static QString defaultRoot();
    const QString& root() const { return root_; }

    // Writes the station as read, its image (and its whitelist, when given) atomically, then reopens every
    // file and compares it with what was meant; only then do the oldest beyond kKept go (never the one just
    // written). False with the reason, naming the folder, when it cannot be written or does not reopen
    // identically; nothing of it is left then.
    bool write(StationModels& read, const StationImage& image, const QString& operation,
               const QByteArray* whitelistCsv, SnapshotInfo* written, QString* error);
    // Reads a snapshot whole. Nothing (and *error) when a file is missing, cut or changed.
    static std::optional<OpenedSnapshot> open(const SnapshotInfo& info, QString* error);

    // How a file reaches the disk; a test puts a full or failing disk in its place.
    using FileWriter = std::function<bool(const QString& path, const QByteArray& bytes, QString* why)>;
    void setFileWriter(FileWriter writer) { writer_ = std::move(writer); }
    // The snapshots of one station (every station when serial is null), newest first.
    std::vector<SnapshotInfo> list(const QString& serial = QString()) const;
    std::optional<SnapshotInfo> find(const QString& id) const;

  private:
    QString folderOf(const QString& serial) const;
    QString root_;
    FileWriter writer_;
};

// What an operation is about to write, for the guard.
struct WriteIntent {
    QString operation;  // its name in the snapshot's file name: program, keys-program, whitelist-clear, …
    QStringList pages;  // the pages compared: keys, network, connectors, whitelist
    IniDocument proposed;    // the values that would be written, as comparable() gives them
    bool whitelist = false;  // the snapshot keeps the whitelist too
    // What the review is shown when the operation works out its changes itself (revert); otherwise the
    // changes the write makes to the station as read, when the operation says what it writes (`after`
    // turns the image read into the one it leaves); otherwise the pages' values compared with `proposed`.
    std::optional<Changes> changes;
    std::function<void(StationImage& image)> after;
    // A station that cannot be read for the snapshot: ask whether to go on without one (a firmware
    // update), rather than fail.
    bool snapshotOptional = false;
};

inline const QString kStationChanged =
    QStringLiteral("The ChargeStation changed during programming (%1 → %2). Nothing more was written.");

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

    // The station as this operation read it (once), with the whitelist when asked: for an operation that
    // works out its writes from what the station holds (revert). Nothing, with the reason, when it cannot
    // be read.
    const StationImage* readImage(StationContext& ctx, bool withWhitelist, QString* errorText);
    const StationModels* readModels() const { return read_.get(); }

    // Whether the station that answers is the one this operation read (its serial; for a station without
    // one, its model and firmware), asked before each page's first write and after the last verify. A
    // change is told as kStationChanged (*errorText) and remembered for the rest of the operation; a
    // station that does not answer is no change. True outside an operation that read the station.
    bool sameStation(StationContext& ctx, QString* errorText);
    bool stationChanged() const { return changed_; }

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
    StationImage image_;
    bool whitelistRead_ = false;
    bool changed_ = false;
    // The station this operation read, kept past a single write's end() for the checks that follow it.
    bool identityKnown_ = false;
    std::optional<SnapshotInfo> last_;
};

// The context's guard's sameStation, true without a guard.
bool sameStation(StationContext& ctx, QString* errorText);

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
    // Once the user asked the tool to stop (a close during a transfer), no further write begins: the review
    // declines without asking.
    void setStopRequest(std::function<bool()> asked) { stopAsked_ = std::move(asked); }

  private:
    class Prompter& prompter_;
    std::function<bool()> stopAsked_;
};

}  // namespace sd
