// Putting a snapshot back: the operation both front ends run (the desktop's Snapshots dialog and `revert`).
// The page Programs re-encode values and so cannot write back an erased field, a flag no editor offers, a
// box's own keys or a whitelist header; revert writes the snapshot's bytes instead, with the commands,
// chunking, address changes, verify and restart the Programs use, and is complete only when every area it
// wrote reads back as the snapshot holds it. No widgets here.
#pragma once

#include "station/Changes.h"
#include "station/Flow.h"
#include "station/Snapshots.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace sd {

struct StationContext;

struct RevertResult {
    Outcome outcome = Outcome::Failed;
    // One line per page chosen: "Keys: put back", "Network: as in the snapshot", …
    QStringList pages;
    // What it would write, or wrote: the areas and boxes that differed from the snapshot.
    Changes changes;
    // After the read-back: the areas and boxes that still differ from the snapshot (a failed revert).
    QStringList differing;
    // The snapshot of what the station held before the revert wrote, when one was kept.
    std::optional<SnapshotInfo> kept;
    // A snapshot of an earlier version holds values only: put back through the page Programs, inexactly.
    bool exact = true;
};

inline const QString kRevertQuestion = QStringLiteral(
    "Put snapshot %1 back into the ChargeStation?\r\n\r\nWhat it holds now is kept as a snapshot first.");
inline const QString kRevertIncomplete = QStringLiteral(
    "Snapshot %1 was written, but these areas do not read back as the snapshot holds them:\r\n%2");

enum class RevertMode {
    Write,   // asks, shows the changes, keeps a snapshot, writes, verifies, restarts
    Preview  // reads the station and works out the changes; asks nothing, writes nothing
};

// `pages` limits what is put back (keys, network, connectors, whitelist); empty: everything the snapshot
// holds. Messages go through the context's prompter; the flow's status through the observer.
RevertResult revertSnapshot(StationContext& ctx, const SnapshotInfo& snapshot, const QStringList& pages,
                            FlowObserver& observer, RevertMode mode = RevertMode::Write);

}  // namespace sd
