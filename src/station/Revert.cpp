/*
 * Puts a kept snapshot back into the ChargeStation, or in Preview mode works out what doing so
 * would change. Snapshots without an image file are loaded as values and written through each
 * page's Program, in the order keys, network, connectors, whitelist. Image snapshots are compared
 * with a fresh read of the station. planOf lists the differing areas, the connector-list moves and
 * the box records to rewrite, and revertSnapshot writes them in that order, reads them back and
 * restarts the station. Both paths bracket their writing with a WriteGate's begin and end when a
 * guard is there, and take the kept snapshot from it. A preview, or a write with no context guard,
 * uses a temporary guard.
 */
#include "station/Revert.h"

#include "link/Communicatie.h"
#include "link/ConnectorForms.h"
#include "platform/Prompter.h"
#include "station/ConnectorRecords.h"
#include "station/ConnectorsModel.h"
#include "station/SettingsRecords.h"
#include "station/StationContext.h"
#include "station/StationSet.h"
#include "station/WhitelistRecords.h"

#include <QDir>

#include <algorithm>
#include <functional>
#include <memory>

namespace sd {

namespace {

const QString kEarlierSnapshot = QStringLiteral(
    "Snapshot %1 was kept by an earlier version of the tool: it holds the values, not the bytes. The pages "
    "are put back through their Programs, so the order of the ChargeBoxes, values the station held erased "
    "and the ChargeBoxes' own keys cannot be put back exactly.");
const QString kOtherStation =
    QStringLiteral("Snapshot %1 was taken of %2; this station is %3. Nothing was written.");
const QString kOtherFirmware = QStringLiteral(
    "Snapshot %1 was taken at firmware %2; this station runs firmware %3, which keeps its values elsewhere. "
    "Nothing was written.");
// Used in the other-station message, so an empty serial on either side still reads as a phrase.
QString named(const QString& serial) {
    return serial.isEmpty() ? QStringLiteral("a station without a serial") : serial;
}

// Keys, Network and Connectors are matched by name; every other page name, the whitelist among
// them, is captioned Whitelist.
QString pageCaption(const QString& page) {
    if (page == image::kKeys)
        return QStringLiteral("Keys");
    if (page == image::kNetwork)
        return QStringLiteral("Network");
    if (page == image::kConnectors)
        return QStringLiteral("Connectors");
    return QStringLiteral("Whitelist");
}

QString boxName(quint32 serial) {
    return QStringLiteral("ChargeBox %1").arg(connectors::serialText(serial, 8));
}

// The address a box has in a decoded list, or 0 when the list does not hold its serial; BoxMove
// and planOf read 0 as "not listed".
int positionOf(const std::vector<ImageBox>& boxes, quint32 serial) {
    const auto it =
        std::find_if(boxes.begin(), boxes.end(), [serial](const ImageBox& b) { return b.serial == serial; });
    return it == boxes.end() ? 0 : it->address;
}

// One connector-list change: box `serial` goes from its current address `from` to `to`, the
// address the snapshot lists it at; `version` is the snapshot's and is handed to the move.
struct BoxMove {
    quint32 serial;
    int from;  // 0: not in the station's list now
    int to;
    unsigned version;
};

// What putting the snapshot back writes, worked out from what the station holds now.
struct Plan {
    QStringList pages;                    // chosen and held by the snapshot, in writing order
    std::vector<const ImageArea*> areas;  // the snapshot's areas that differ from the station's
    std::vector<BoxMove> moves;
    std::vector<ImageBox> boxWrites;  // records to write, at the address the box has once moved
    QStringList cannot;               // boxes whose keys cannot be put back (not in either list)
    // A page is written when one of its areas differs, when it is Connectors and boxes move, or
    // when it is Keys and box records are written; pages for which this is false are reported as
    // already matching the snapshot.
    bool writes(const QString& page) const {
        return std::any_of(areas.begin(), areas.end(), [&](const ImageArea* a) { return a->page == page; }) ||
               (page == image::kConnectors && !moves.empty()) || (page == image::kKeys && !boxWrites.empty());
    }
};

// Compares the snapshot `then` with the station's current image page by page: areas byte for byte,
// the connector list box by box by address, and box records through VerifyConConfig.
Plan planOf(const StationImage& now, const StationImage& then, const QStringList& chosen) {
    Plan p;
    for (const QString& page : then.pages()) {
        // An empty choice takes every page the snapshot holds, in the snapshot's order.
        if (chosen.isEmpty() || chosen.contains(page))
            p.pages << page;
    }
    for (const QString& page : p.pages) {
        for (const ImageArea& a : then.areas) {
            if (a.page != page)
                continue;
            const ImageArea* current = now.area(a.name);
            // An area the station image lacks counts as empty bytes, so it differs from any
            // non-empty snapshot area and is written.
            const QByteArray held = current ? current->bytes : QByteArray();
            if (held == a.bytes)
                continue;
            p.areas.push_back(&a);
        }
        const ImageArea* list = now.area(image::kListArea);
        const std::vector<ImageBox> listedNow =
            list ? image::listedBoxes(list->bytes, now.firmware) : std::vector<ImageBox>{};
        const ImageArea* listThen = then.area(image::kListArea);
        const std::vector<ImageBox> listedThen =
            listThen ? image::listedBoxes(listThen->bytes, then.firmware) : std::vector<ImageBox>{};
        if (page == image::kConnectors) {
            // Each box the snapshot lists whose current address differs becomes a move; a box not
            // in the current list has from 0. Example: listed at 3 in the snapshot and at 5 now
            // gives a move from 5 to 3. Boxes listed now but not in the snapshot get no move.
            for (const ImageBox& b : listedThen) {
                const int from = positionOf(listedNow, b.serial);
                if (from == b.address)
                    continue;
                p.moves.push_back({b.serial, from, b.address, b.version});
            }
        }
        if (page == image::kKeys) {
            // When the connector list is also put back, boxes are moved before their records are
            // written, so each record goes to the snapshot's address; otherwise it goes where the
            // box is listed now.
            const bool moved = p.pages.contains(image::kConnectors);
            for (const ImageBox& b : then.boxes) {
                // Boxes without a stored record have nothing to put back.
                if (b.record.isEmpty())
                    continue;
                const auto held = std::find_if(now.boxes.begin(), now.boxes.end(),
                                               [&b](const ImageBox& n) { return n.serial == b.serial; });
                const bool same =
                    held != now.boxes.end() &&
                    connectors::VerifyConConfig(held->record, b.record, settings::kBoxConfigKind, b.version);
                if (same)
                    continue;
                const int at = moved ? b.address : positionOf(listedNow, b.serial);
                // An address of 0 cannot be written to: the box is named in `cannot` and left out
                // of the writes.
                if (at == 0) {
                    p.cannot << boxName(b.serial);
                    continue;
                }
                ImageBox write = b;
                write.address = at;
                p.boxWrites.push_back(write);
            }
        }
    }
    return p;
}

// Uppercase hex, two digits per byte, the text form WriteEEPROM is given here.
QString hexOf(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex().toUpper());
}

// The whitelist as the Clear and Program flows write it: the header saying "no entries" first, the erase,
// the entries, the header last; only the bytes that the erase does not already leave as the snapshot holds
// them are written.
bool writeWhitelist(StationContext& ctx, unsigned sw, const ImageArea& header, const ImageArea* entries,
                    const QByteArray& entriesNow) {
    const whitelist::Layout& l = whitelist::layoutFor(sw);
    // Without `entries` only the header is rewritten. With them, the header is first written with
    // the snapshot's version and a count of 0, then the area is erased.
    if (entries) {
        const whitelist::Header h = whitelist::decodeHeader(header.bytes);
        if (!ctx.com.WriteEEPROM(kChargePointAddress, sw, header.address, header.bytes.size(),
                                 hexOf(whitelist::encodeHeader({h.version, 0}))))
            return false;
        if (!ctx.com.EraseEEPROM(kChargePointAddress, sw, l.area, l.area + l.eraseBytes))
            return false;
        // Models the entries area after the erase: the current bytes, cut or padded with FF to the
        // snapshot's length, with the first eraseBytes + 1 bytes set to FF (both capped at the
        // length). Example: current 10 bytes, snapshot 16, eraseBytes 7: bytes 0-7 are FF, 8-9
        // keep their values, 10-15 are FF.
        QByteArray erased = entriesNow.leftJustified(entries->bytes.size(), '\xFF', true);
        erased.replace(0, int(std::min<qint64>(l.eraseBytes + 1, erased.size())),
                       QByteArray(int(std::min<qint64>(l.eraseBytes + 1, erased.size())), '\xFF'));
        // Only the span from the first to the last byte differing from that model is written, in
        // one write; matching bytes inside the span are rewritten with the same value. With no
        // difference the entries write is skipped.
        int first = -1;
        int last = -1;
        for (int i = 0; i < entries->bytes.size(); ++i) {
            if (erased[i] != entries->bytes[i]) {
                if (first < 0)
                    first = i;
                last = i;
            }
        }
        if (first >= 0 &&
            !ctx.com.WriteEEPROM(kChargePointAddress, sw, entries->address + first, last - first + 1,
                                 hexOf(entries->bytes.mid(first, last - first + 1))))
            return false;
    }
    // The snapshot's own header goes last, whether or not entries were written.
    return ctx.com.WriteEEPROM(kChargePointAddress, sw, header.address, header.bytes.size(),
                               hexOf(header.bytes));
}

// A snapshot of an earlier version: its configuration file (and whitelist) through the page Programs.
RevertResult revertByValues(StationContext& ctx, const SnapshotInfo& snapshot, const QStringList& chosen,
                            FlowObserver& observer, RevertMode mode) {
    // Values are re-encoded by the Programs, so the result is always inexact; the outcome stays
    // Failed until a later step sets it.
    RevertResult r;
    r.exact = false;
    StationModels models(ctx);
    models.join();
    std::optional<std::vector<whitelist::Entry>> cards;
    QString error;
    // loadSnapshot fills the changes and possibly the cards; a refusal without text returns
    // silently with the outcome still Failed.
    switch (loadSnapshot(ctx, models, snapshot, &r.changes, &cards, &error)) {
        case SnapshotLoad::Loaded:
            break;
        case SnapshotLoad::NoStation:
            r.outcome = Outcome::NoStation;
            return r;
        case SnapshotLoad::Refused:
            if (!error.isEmpty())
                ctx.prompter.error(error);
            return r;
    }
    const auto wanted = [&](const QString& page) { return chosen.isEmpty() || chosen.contains(page); };
    // Changes to pages not chosen are dropped, so both the preview and the per-page "as in the
    // snapshot" test see only chosen pages.
    std::erase_if(r.changes, [&](const Change& c) { return !wanted(c.page); });
    // A preview stops here: no warning, no guard, no write.
    if (mode == RevertMode::Preview) {
        r.outcome = Outcome::Complete;
        return r;
    }
    ctx.prompter.warning(kEarlierSnapshot.arg(snapshot.id));
    const auto differs = [&r](const QString& page) {
        return std::any_of(r.changes.begin(), r.changes.end(),
                           [&page](const Change& c) { return c.page == page; });
    };
    // ctx.writes may be null; then nothing is begun or ended and r.kept stays empty.
    WriteGate* guard = ctx.writes;
    if (guard)
        guard->begin(QStringLiteral("revert"));
    r.outcome = Outcome::Complete;
    // The Programs run in a fixed order. The connector Program runs only when connectorRead()
    // holds, otherwise that page counts as Complete.
    const std::pair<QString, std::function<Outcome()>> steps[] = {
        {image::kKeys, [&] { return models.keys.program(observer); }},
        {image::kNetwork, [&] { return models.network.program(observer); }},
        {image::kConnectors,
         [&] {
             return models.connectors.connectorRead() ? models.connectors.program(observer)
                                                      : Outcome::Complete;
         }},
        {image::kWhitelist, [&] { return cards ? models.cards.WlProgram(observer) : Outcome::Complete; }},
    };
    for (const auto& [page, program] : steps) {
        // The whitelist is skipped outright when no cards were loaded.
        if (!wanted(page) || (page == image::kWhitelist && !cards))
            continue;
        // An unconfirmed restart is the next page's too: the pages go on.
        if (!written(r.outcome))
            break;
        // A page with no change is reported as matching without its Program running, and the
        // outcome carried to the next page is left as it was.
        if (!differs(page)) {
            r.pages << QStringLiteral("%1: as in the snapshot").arg(pageCaption(page));
            continue;
        }
        // Each Program's outcome replaces the running one; the next page runs only if written()
        // accepts it.
        r.outcome = program();
        r.pages << QStringLiteral("%1: %2").arg(
            pageCaption(page),
            written(r.outcome) ? QStringLiteral("put back from its values") : QStringLiteral("not put back"));
    }
    if (guard) {
        r.kept = guard->lastSnapshot();
        guard->end();
    }
    return r;
}

// Only what revert needs of a guard when it previews: the station read, nothing kept.
class NoReview : public ChangeReview {
  public:
    // Declines every set of changes, so the temporary guard used for previews approves nothing.
    bool approve(const Changes&) override { return false; }
};

}  // namespace

// Image snapshots are put back byte for byte; snapshots without an image file go through
// revertByValues. The steps: open, confirm (Write only), read the station under a guard, refuse
// another serial or firmware, plan, then preview or write, read back and restart.
RevertResult revertSnapshot(StationContext& ctx, const SnapshotInfo& snapshot, const QStringList& pages,
                            FlowObserver& observer, RevertMode mode) {
    if (snapshot.imageFile.isEmpty())
        return revertByValues(ctx, snapshot, pages, observer, mode);
    RevertResult r;
    QString error;
    // A snapshot that cannot be opened ends the call with its error shown and the default Failed
    // outcome, before any question or read.
    const std::optional<OpenedSnapshot> opened = SnapshotStore::open(snapshot, &error);
    if (!opened) {
        ctx.prompter.error(error);
        return r;
    }
    const StationImage& then = opened->image;
    if (mode == RevertMode::Write &&
        !ctx.prompter.confirm(kRevertQuestion.arg(snapshot.id), Prompter::Default::No)) {
        r.outcome = Outcome::Declined;
        return r;
    }

    BusyScope busy(ctx);
    observer.status(mode == RevertMode::Write ? kProgramming : kReading);
    // 0 from GetFirmwareVersions is taken as no station answering.
    const unsigned sw = ctx.com.GetFirmwareVersions(true);
    if (sw == 0) {
        r.outcome = Outcome::NoStation;
        observer.status(mode == RevertMode::Write ? kProgrammingFailed : kReadingFailed);
        return r;
    }
    // Revert reads through the operation's guard, which keeps what the station holds now before writing.
    SnapshotStore previewStore(QDir::tempPath());
    NoReview noReview;
    std::unique_ptr<WriteGuard> previewGuard;
    WriteGate* guard = ctx.writes;
    // Previews, and writes without an operation guard, use a throwaway guard over a store in the
    // temp directory whose review approves nothing.
    if (!guard || mode == RevertMode::Preview) {
        previewGuard = std::make_unique<WriteGuard>(previewStore, noReview);
        guard = previewGuard.get();
    }
    guard->begin(QStringLiteral("revert"));
    // Ends the guard on every return from here on. Declared after previewGuard, it is destroyed
    // first, so end() runs while the temporary guard still exists.
    struct End {
        WriteGate& guard;
        ~End() { guard.end(); }
    } end{*guard};
    // The station's whitelist is read only when the snapshot holds one and the whitelist page is
    // chosen.
    const bool withWhitelist =
        then.holds(image::kWhitelist) && (pages.isEmpty() || pages.contains(image::kWhitelist));
    // Shows the text when there is any, sets the failed status and returns a copy of r marked
    // Failed; callers pass empty text when a message was already shown.
    const auto fail = [&](const QString& text) {
        if (!text.isEmpty())
            ctx.prompter.error(text);
        observer.status(mode == RevertMode::Write ? kProgrammingFailed : kReadingFailed);
        r.outcome = Outcome::Failed;
        return r;
    };
    const StationImage* now = guard->readImage(ctx, withWhitelist, &error);
    if (!now)
        return fail(QStringLiteral("The ChargeStation could not be read, so nothing was written.%1")
                        .arg(error.isEmpty() ? QString() : QStringLiteral("\r\n\r\n") + error));
    // A different serial or firmware refuses before any plan is made, so nothing is written to a
    // station the snapshot was not taken of.
    if (now->serial != then.serial)
        return fail(kOtherStation.arg(snapshot.id, named(then.serial), named(now->serial)));
    if (now->firmware != then.firmware)
        return fail(kOtherFirmware.arg(snapshot.id).arg(then.firmware).arg(now->firmware));

    const Plan plan = planOf(*now, then, pages);
    r.changes = image::changes(*now, then, plan.pages);
    // Boxes whose keys cannot be written are added as Keys changes, so a preview lists them with
    // the reason.
    for (const QString& name : plan.cannot)
        r.changes.push_back({image::kKeys,
                             {},
                             name,
                             QStringLiteral("not in the station's list"),
                             QStringLiteral("its keys cannot be put back")});
    if (mode == RevertMode::Preview) {
        r.outcome = Outcome::Complete;
        observer.status(kReadingComplete);
        return r;
    }
    // Pages already matching are reported before writing; written pages are reported after the
    // read-back.
    for (const QString& page : plan.pages) {
        if (!plan.writes(page))
            r.pages << QStringLiteral("%1: as in the snapshot").arg(pageCaption(page));
    }
    // Nothing to write means no guard snapshot, no write and no restart. The result is Complete
    // only when every box could be placed; otherwise the unplaceable boxes are reported as
    // differing and the outcome is Failed.
    if (plan.areas.empty() && plan.moves.empty() && plan.boxWrites.empty()) {
        r.outcome = plan.cannot.isEmpty() ? Outcome::Complete : Outcome::Failed;
        r.differing = plan.cannot;
        if (!plan.cannot.isEmpty())
            ctx.prompter.error(kRevertIncomplete.arg(snapshot.id, plan.cannot.join(QStringLiteral("\r\n"))));
        observer.status(r.outcome == Outcome::Complete ? kProgrammingComplete : kProgrammingFailed);
        return r;
    }

    WriteIntent intent;
    intent.operation = QStringLiteral("revert");
    intent.pages = plan.pages;
    intent.whitelist = withWhitelist;
    intent.changes = r.changes;
    // Failed shows the guard's error; any other outcome besides Complete returns quietly with the
    // status cleared.
    const Outcome guarded = guard->beforeWrite(ctx, sw, intent, &error);
    if (guarded != Outcome::Complete) {
        r.outcome = guarded;
        if (guarded == Outcome::Failed)
            return fail(error);
        observer.status(QString());
        return r;
    }
    r.kept = guard->lastSnapshot();
    // Checks once more that the station is the one read before the first write goes out.
    if (!guard->sameStation(ctx, &error))
        return fail(error);

    // Written in the Programs' order: keys, network, the connector list and its boxes' addresses, the boxes'
    // own records at their addresses, the whitelist.
    const int steps = int(plan.areas.size() + plan.moves.size() + plan.boxWrites.size()) + 2;
    observer.setMaximum(steps);
    observer.setPosition(0);
    // Once a write is not answered, `written` stays false and every later write and the read-back
    // are skipped; the restart still runs.
    bool written = true;
    QStringList differing = plan.cannot;
    const auto writeArea = [&](const ImageArea& a) {
        written = ctx.com.WriteEEPROM(kChargePointAddress, sw, a.address, a.bytes.size(), hexOf(a.bytes));
        observer.step();
    };
    // Areas go out page by page in the Programs' order; whitelist areas are not written here but
    // by writeWhitelist below.
    for (const QString& page : {image::kKeys, image::kNetwork, image::kConnectors}) {
        for (const ImageArea* a : plan.areas) {
            if (written && a->page == page)
                writeArea(*a);
        }
    }
    // Moves leave `written` as it is: a box that did not take its new address is found by the
    // answersAt check after all moves.
    for (const BoxMove& m : plan.moves) {
        if (!written)
            break;
        ConnectorsModel::moveBox(ctx, m.serial, m.to, m.version);
        observer.step();
    }
    // A box that does not answer at its new address is recorded as differing, but its record is
    // still written.
    for (const BoxMove& m : plan.moves) {
        if (written && !ConnectorsModel::answersAt(ctx, m.to))
            differing
                << QStringLiteral("%1 did not answer at its address %2").arg(boxName(m.serial)).arg(m.to);
    }
    // The first box record that fails stops the rest, with an error naming its address.
    for (const ImageBox& b : plan.boxWrites) {
        if (!written)
            break;
        written = ctx.com.WriteConConfig(b.address, b.record, settings::kBoxConfigKind, b.version);
        if (!written)
            ctx.prompter.error(BoxFailedText(b.address));
        observer.step();
    }
    const ImageArea* header = then.area(image::kWhitelistHeader);
    const auto inPlan = [&plan](const QString& name) {
        return std::any_of(plan.areas.begin(), plan.areas.end(),
                           [&](const ImageArea* a) { return a->name == name; });
    };
    // The whitelist is written only when the snapshot holds a header and the header or entries
    // differ; entries are passed only when they differ, so a header-only change rewrites just the
    // header.
    if (written && header && (inPlan(image::kWhitelistHeader) || inPlan(image::kWhitelistEntries))) {
        const ImageArea* entriesNow = now->area(image::kWhitelistEntries);
        written =
            writeWhitelist(ctx, sw, *header,
                           inPlan(image::kWhitelistEntries) ? then.area(image::kWhitelistEntries) : nullptr,
                           entriesNow ? entriesNow->bytes : QByteArray());
        observer.step();
    }

    // The read-back: every area written, and every box written to, as the snapshot holds it.
    observer.status(kVerifying);
    if (written) {
        for (const ImageArea* a : plan.areas) {
            // The read-back must give the snapshot's bytes and exactly two hex digits per byte;
            // the length check rejects an answer of the wrong size.
            const QString back = ctx.com.ReadEEPROM(kChargePointAddress, sw, a->address, a->bytes.size());
            if (QByteArray::fromHex(back.toLatin1()) != a->bytes || back.size() != 2 * a->bytes.size())
                differing
                    << QStringLiteral("the %1 at 0x%2").arg(a->name).arg(a->address, 4, 16, QLatin1Char('0'));
        }
        // Box records are compared through VerifyConConfig, as when planning.
        for (const ImageBox& b : plan.boxWrites) {
            if (!connectors::VerifyConConfig(ctx.com.ReadConConfig(b.address, b.version), b.record,
                                             settings::kBoxConfigKind, b.version))
                differing << QStringLiteral("the configuration of %1").arg(boxName(b.serial));
        }
    }
    observer.step();
    // Before restarting, the guard checks again that the station is the one written to.
    if (!guard->sameStation(ctx, &error))
        return fail(error);
    // What was written is in the station's memory: it restarts with it, whatever the read-back found.
    const bool restarted = ctx.com.RestartStation();
    observer.step();
    // A written page counts as put back only when every write answered and nothing differs, even
    // when the difference lies on another page.
    for (const QString& page : plan.pages) {
        if (plan.writes(page))
            r.pages << QStringLiteral("%1: %2").arg(pageCaption(page), written && differing.isEmpty()
                                                                           ? QStringLiteral("put back")
                                                                           : QStringLiteral("not put back"));
    }
    r.differing = differing;
    // The error is shown here, so fail gets empty text and adds no second message.
    if (!written) {
        ctx.prompter.error(kRevertIncomplete.arg(snapshot.id, QStringLiteral("a write was not answered")));
        return fail({});
    }
    if (!differing.isEmpty())
        return fail(kRevertIncomplete.arg(snapshot.id, differing.join(QStringLiteral("\r\n"))));
    // Everything verified but the restart was not confirmed: the outcome is Unconfirmed with a
    // warning, not a failure.
    if (!restarted) {
        r.outcome = Outcome::Unconfirmed;
        observer.status(kProgrammingUnconfirmed);
        ctx.prompter.warning(kProgrammingUnconfirmed);
        return r;
    }
    r.outcome = Outcome::Complete;
    observer.status(kProgrammingComplete);
    return r;
}

}  // namespace sd
