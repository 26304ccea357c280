/*
 * Drives the two station flows that a page's model plugs into. runRead reads every page of a
 * ReadPlan, converts it and shows it; runProgram turns a ProgramPlan's edits into records, writes
 * them, verifies them and restarts the station. Both hold a BusyScope for their whole run and ask
 * the firmware version first, where zero means no station. They run the station work inside
 * guarded, so a conversion error becomes the run's single error text. Only then do they set the
 * status, show that error once and finish the pages' work, calling the plan's callbacks in an
 * order the flows fix.
 */
#include "station/Operations.h"

#include "link/Communicatie.h"
#include "link/Conversie.h"
#include "platform/Prompter.h"
#include "station/ChargePointSerial.h"
#include "station/StationContext.h"
#include "station/WriteGate.h"

#include <algorithm>
#include <optional>

namespace sd {

namespace {

// Runs a handler body; a conversion error ends it with the conversion's message, a silent abort quietly.
template <typename Body>
void guarded(QString& errorText, Body&& body) {
    // Only SilentAbort and ConversionError are caught; any other exception leaves through the
    // caller, and BusyScope still ends the busy state while unwinding.
    try {
        body();
    } catch (const SilentAbort&) {
    } catch (const ConversionError& e) {
        errorText = QString::fromLocal8Bit(e.what());
    }
}

}  // namespace

// Each problem becomes one line, key: "value" (why), in the order given.
QStringList describe(const Problems& problems) {
    QStringList lines;
    for (const Problem& p : problems)
        lines << QStringLiteral("%1: \"%2\" (%3)").arg(p.key, p.value, p.why);
    return lines;
}

// Made at the start of a flow so the main state is reset before any step; the destructor ends the
// busy state on every return path.
BusyScope::BusyScope(StationContext& ctx) : ctx_(ctx) {
    ctx_.main.ResetAll();
}

// The observer is detached from the link first, so later traffic cannot step the bar of a flow
// that has ended; then the action stops.
BusyScope::~BusyScope() {
    ctx_.com.setComProgressBar(nullptr);
    ctx_.main.StopAction();
}

Outcome runRead(StationContext& ctx, ReadPlan& plan, FlowObserver& observer) {
    BusyScope busy(ctx);
    // Missing orders default to reading order: when either list is empty, each list shorter than
    // the pages gets indexes 0, 1, … appended until it has one per page.
    if (plan.conversionOrder.empty() || plan.refreshOrder.empty()) {
        for (int i = 0; i < static_cast<int>(plan.pages.size()); ++i) {
            if (plan.conversionOrder.size() < plan.pages.size())
                plan.conversionOrder.push_back(i);
            if (plan.refreshOrder.size() < plan.pages.size())
                plan.refreshOrder.push_back(i);
        }
    }
    observer.status(kReading);
    // One step after the accounting, one between conversions, three at the end, and the pages' own.
    int maximum = 1 + std::max(0, static_cast<int>(plan.pages.size()) - 1) + 3;
    for (const auto& page : plan.pages)
        maximum += page.extraSteps;
    observer.setMaximum(maximum);
    observer.setPosition(0);
    if (plan.beforeStart)
        plan.beforeStart();
    // Pages start from empty StationData, so nothing from an earlier run is converted.
    for (auto& page : plan.pages)
        page.StationData.clear();

    QString errorText;
    unsigned sw = 0;
    Outcome outcome = Outcome::NoStation;
    guarded(errorText, [&] {
        sw = ctx.com.GetFirmwareVersions(true);
        // A version of zero means no station answered: the outcome stays NoStation and nothing is
        // read.
        if (sw == 0)
            return;
        // From here, any early return leaves the run Failed.
        outcome = Outcome::Failed;
        // The serial that the pages' stores are read from, before the bar counts the pages' own blocks.
        const auto serialPage = std::find_if(plan.pages.begin(), plan.pages.end(),
                                             [](const PageRead& p) { return bool(p.serialRead); });
        // The flow reads the serial itself only when no page reads it and some page tracks its
        // source. An empty record ends the run before any page is read.
        if (serialPage == plan.pages.end() && std::any_of(plan.pages.begin(), plan.pages.end(),
                                                          [](const PageRead& p) { return p.tracksSource; })) {
            const QString record = chargepoint::readSerialRecord(ctx.com, sw);
            if (record.isEmpty()) {
                errorText = chargepoint::kReadError;
                return;
            }
            for (auto& page : plan.pages)
                page.serial = chargepoint::serialOf(record);
        }
        ctx.com.setComProgressBar(&observer);
        // Each page accounts for its own blocks before the first step is taken.
        for (auto& page : plan.pages)
            page.progress(sw);
        observer.step();
        for (auto& page : plan.pages) {
            // The first page that fails ends the read with its own errorText; later pages are not
            // read and no page is converted.
            if (!page.read(page, sw)) {
                errorText = page.errorText;
                return;
            }
        }
        // A page that reads the serial is asked for it only after every read succeeded, and its
        // answer goes to all pages.
        if (serialPage != plan.pages.end()) {
            const QString serial = serialPage->serialRead(*serialPage);
            for (auto& page : plan.pages)
                page.serial = serial;
        }
        // Conversions run in conversionOrder, with a step between two conversions but none after
        // the last.
        for (std::size_t n = 0; n < plan.conversionOrder.size(); ++n) {
            PageRead& page = plan.pages[static_cast<std::size_t>(plan.conversionOrder[n])];
            page.fromStation(page, sw);
            if (n + 1 < plan.conversionOrder.size())
                observer.step();
        }
        for (int i = 0; i < 3; ++i)
            observer.step();
        outcome = Outcome::Complete;
    });

    observer.status(outcome == Outcome::Complete ? kReadingComplete : kReadingFailed);
    if (!errorText.isEmpty())
        ctx.prompter.error(errorText);
    // Controls are refreshed whatever the outcome, NoStation included, in which case sw is zero.
    for (int index : plan.refreshOrder)
        plan.pages[static_cast<std::size_t>(index)].toUI(sw);
    // StationData is dropped again so the raw records do not outlive the run.
    for (auto& page : plan.pages)
        page.StationData.clear();
    if (plan.atFinish)
        plan.atFinish(sw);
    return outcome;
}

Outcome runProgram(StationContext& ctx, const ProgramPlan& plan, FlowObserver& observer) {
    BusyScope busy(ctx);
    QStringList data;
    observer.setMaximum(plan.maximum);
    observer.setPosition(0);
    observer.status(kProgramming);
    QString errorText;
    Outcome outcome = Outcome::NoStation;
    guarded(errorText, [&] {
        const unsigned sw = ctx.com.GetFirmwareVersions(true);
        if (sw == 0)
            return;
        outcome = Outcome::Failed;
        // With a source set, the station's serial decides whether this store may go there. A store
        // that came from another station, or from nowhere, first asks to read this station, and
        // the default answer is No.
        if (plan.source) {
            const QString record = chargepoint::readSerialRecord(ctx.com, sw);
            if (record.isEmpty()) {
                errorText = chargepoint::kReadError;
                return;
            }
            const QString serial = chargepoint::serialOf(record);
            if (!plan.source->writableTo(serial)) {
                // Refusing ends the run as Declined, with nothing read or written.
                if (!ctx.prompter.confirm(kNotReadQuestion, Prompter::Default::No)) {
                    outcome = Outcome::Declined;
                    return;
                }
                // readStore sets errorText itself on failure. On success, the source names this
                // station, so the next Program here does not ask again.
                if (!plan.readStore(sw, serial, &errorText))
                    return;
                *plan.source = StoreSource::station(serial);
            }
        }
        ctx.com.setComProgressBar(&observer);
        plan.progress(false, false, sw);
        plan.progress(true, false, sw);
        observer.step();
        // The store is copied before fromUI fills it, so a refused write can put the earlier
        // values back.
        const std::optional<IniDocument> storeBefore =
            plan.store ? std::optional<IniDocument>(*plan.store) : std::nullopt;
        // A false fromUI fails the run without an error text of the flow's own.
        if (!plan.fromUI(sw))
            return;
        // The records first: a store the records cannot hold is refused before anything is read or asked.
        plan.toStation(data, sw);
        // The write guard runs only when the context has one and the plan states its proposal. The
        // after callback captures data and sw by reference; both live until runProgram returns.
        if (ctx.writes && plan.proposed) {
            WriteIntent intent;
            intent.operation = plan.page + QStringLiteral("-program");
            intent.pages = QStringList{plan.page};
            plan.proposed(intent.proposed);
            if (plan.written)
                intent.after = [&](StationImage& image) { plan.written(data, sw, image); };
            // Any outcome other than Complete ends the run with exactly that outcome.
            const Outcome guarded = ctx.writes->beforeWrite(ctx, sw, intent, &errorText);
            if (guarded != Outcome::Complete) {
                // Nothing is written: the store holds the station's values again, the edits stay edits.
                if (storeBefore)
                    *plan.store = *storeBefore;
                outcome = guarded;
                return;
            }
            ctx.com.setComProgressBar(&observer);
        }
        // The station is checked to be the same one before anything is written, and checked again
        // after the verify.
        if (!sameStation(ctx, &errorText))
            return;
        // When programErrorOf is given, it replaces the fixed programError.
        if (!plan.program(data, sw)) {
            errorText = plan.programErrorOf ? plan.programErrorOf() : plan.programError;
            return;
        }
        observer.status(kVerifying);
        const bool verified = plan.verify(data, sw);
        // Another station is not restarted: what was written is on the one the operation read.
        if (!sameStation(ctx, &errorText))
            return;
        if (!verified) {
            errorText = plan.verifyErrorOf ? plan.verifyErrorOf() : plan.verifyError;
            // Even with restartAfterFailedVerify, the run stays Failed; the restart only adds its
            // step.
            if (plan.restartAfterFailedVerify) {
                ctx.com.RestartStation();
                observer.step();
            }
            return;
        }
        // The restart is part of every write: values the station does not restart with are not in use yet,
        // but they are written and verified, which a failure would deny.
        const bool restarted = ctx.com.RestartStation();
        observer.step();
        // A restart the station does not confirm gives Unconfirmed, not Failed.
        outcome = restarted ? Outcome::Complete : Outcome::Unconfirmed;
    });
    // Declined wrote nothing: no result to show.
    switch (outcome) {
        case Outcome::Complete:
            observer.status(kProgrammingComplete);
            break;
        case Outcome::Unconfirmed:
            observer.status(kProgrammingUnconfirmed);
            // Unconfirmed is the only outcome that also raises a warning box, and it comes before
            // any error box.
            ctx.prompter.warning(kProgrammingUnconfirmed);
            break;
        case Outcome::Declined:
            observer.status(QString());
            break;
        case Outcome::NoStation:
        case Outcome::Failed:
            observer.status(kProgrammingFailed);
            break;
    }
    // There is at most one error box per run, shown after the status is set.
    if (!errorText.isEmpty())
        ctx.prompter.error(errorText);
    return outcome;
}

}  // namespace sd
