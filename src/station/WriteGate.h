// What a flow asks before it writes to a station, and what it may ask after: the interface of the write guard
// (Snapshots.h builds it), so that the flows and the page models below it need nothing above them. No
// widgets here.
#pragma once

#include "station/Changes.h"
#include "station/Flow.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace sd {

struct StationContext;
struct StationImage;
class SnapshotStore;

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

// Before the first write of every operation that changes a station: the station read, the changes shown, a
// snapshot kept (once per operation); before each page's first write and its restart, the station confirmed.
class WriteGate {
  public:
    virtual ~WriteGate() = default;
    // An operation of several writes (a configuration file's pages): one read, one snapshot.
    virtual void begin(const QString& operation) = 0;
    virtual void end() = 0;
    // Complete: write. Declined: the review said no (nothing written). Failed: *errorText says why (the
    // station could not be read, or the snapshot not kept).
    virtual Outcome beforeWrite(StationContext& ctx, unsigned sw, const WriteIntent& intent,
                                QString* errorText) = 0;
    // The snapshot kept by the last operation, if one was.
    virtual const std::optional<SnapshotInfo>& lastSnapshot() const = 0;
    // The station as this operation read it (once), with the whitelist when asked: for an operation that
    // works out its writes from what the station holds (revert). Nothing, with the reason, when it cannot
    // be read.
    virtual const StationImage* readImage(StationContext& ctx, bool withWhitelist, QString* errorText) = 0;
    // Whether the station that answers is the one this operation read (its serial; for a station without
    // one, its model and firmware), asked before each page's first write and after the last verify. A
    // change is told as kStationChanged (*errorText) and remembered for the rest of the operation; a
    // station that does not answer is no change. True outside an operation that read the station.
    virtual bool sameStation(StationContext& ctx, QString* errorText) = 0;
    virtual bool stationChanged() const = 0;
    // Where its snapshots are kept.
    virtual SnapshotStore& snapshots() = 0;
};

// The context's guard's sameStation, true without a guard.
bool sameStation(StationContext& ctx, QString* errorText);

// Before a firmware update erases the image area: the station kept as a snapshot through the context's
// guard (a station that cannot be read asks whether to go on without one). Complete: go on.
Outcome keepBeforeUpdate(StationContext& ctx, unsigned sw);

}  // namespace sd
