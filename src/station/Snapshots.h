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
#include "station/WriteGate.h"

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

inline const QString kNoSnapshotQuestion = QStringLiteral(
    "The ChargeStation could not be read, so no snapshot of what it holds can be kept.\r\n\r\nGo on without "
    "a snapshot?");

// Before the first write of every operation that changes a station: the station read (once per operation),
// the changes shown to the review, the snapshot kept (once per operation). Both front ends hold one and put
// it in the context; flows without it write as they always did.
class WriteGuard : public WriteGate {
  public:
    WriteGuard(SnapshotStore& store, ChangeReview& review);
    ~WriteGuard() override;
    WriteGuard(const WriteGuard&) = delete;
    WriteGuard& operator=(const WriteGuard&) = delete;

    void begin(const QString& operation) override;
    void end() override;
    Outcome beforeWrite(StationContext& ctx, unsigned sw, const WriteIntent& intent,
                        QString* errorText) override;
    const std::optional<SnapshotInfo>& lastSnapshot() const override { return last_; }
    const StationImage* readImage(StationContext& ctx, bool withWhitelist, QString* errorText) override;
    bool sameStation(StationContext& ctx, QString* errorText) override;
    bool stationChanged() const override { return changed_; }

    SnapshotStore& snapshots() override { return store_; }
    SnapshotStore& store() { return store_; }
    const StationModels* readModels() const { return read_.get(); }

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
