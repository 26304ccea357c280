// The diagnostics flows of the Station page and the command line: the ChargePoint's log read from flash and
// decoded, the Get Diagnostic export (version, save dialog, read, the .xls written) with its Cancel, and a
// saved log opened again. They report through an observer and return an outcome with the rows; the viewer
// and the labels that show them are the page's. No widgets here.
#pragma once

#include "station/DiagnosticsLog.h"
#include "station/Flow.h"

#include <QList>
#include <QString>

#include <optional>

namespace sd {

class Prompter;
class TComChargeStation;
struct StationContext;

struct DiagnosticsRead {
    // Complete with the rows; Declined when Cancel stopped the read (com.CancelRequested); Failed when the
    // link said why, or (said here) what came back is no whole log.
    Outcome outcome = Outcome::Failed;
    QList<diagnostics::Row> rows;  // newest first
};

// Reads the log of a station with firmware swVersion. The observer is the link's bar for the read (its
// chunks are added to its maximum first) and is detached again at the end.
DiagnosticsRead readDiagnostics(TComChargeStation& com, Prompter& prompter, unsigned swVersion,
                                FlowObserver& observer);

struct DiagnosticsExport {
    // NoStation: no version came back, nothing was asked. Declined: the save dialog was cancelled (path
    // empty) or Cancel stopped the read. Failed: said through the prompter. Complete: saved at path.
    Outcome outcome = Outcome::NoStation;
    QString path;  // the file chosen, with the default extension added to a name without one
    QList<diagnostics::Row> rows;
};

// Get Diagnostic: three steps of its own on the observer (version, read, save) besides the read's chunks.
// Cancel is ctx.com.CancelRequested, cleared again when the export ends. Runs inside the caller's busy
// scope (the page's Cancel button stays enabled in it).
DiagnosticsExport exportDiagnostics(StationContext& ctx, FlowObserver& observer);

struct DiagnosticsFile {
    QString path;
    QList<diagnostics::Row> rows;
};

// Open Diagnostics: a saved log chosen and read back; nothing when the dialog was cancelled or the file is no
// log (said why).
std::optional<DiagnosticsFile> openDiagnostics(StationContext& ctx);

}  // namespace sd
