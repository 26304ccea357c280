/*
 * Runs the diagnostics flows over the station link, the file dialogs and the tool settings.
 * readDiagnostics attaches the observer to the link, reads the log area that the firmware version
 * selects and hands the hex to the log decoder. exportDiagnostics asks for the version, then the
 * save path, then reads and writes the file, taking its outcome from the read. openDiagnostics
 * loads a chosen file back. Save and open share one dialog request, and both remember the chosen
 * folder under the same settings key.
 */
#include "station/Diagnostics.h"

#include "link/Communicatie.h"
#include "platform/FileChooser.h"
#include "platform/Prompter.h"
#include "platform/ToolSettings.h"
#include "station/StationContext.h"

#include <QFileInfo>
#include <QScopeGuard>

namespace sd {

namespace {

const QString kDiagnosticsFilter = QStringLiteral("Diagnostics (*.xls)|*.xls");
const QString kDiagnosticsExtension = QStringLiteral("xls");
// Version query, flash read, decode and save.
constexpr int kDiagnosticsSteps = 3;

// A name typed without an extension gets the default one, as the save dialog adds it.
QString withDefaultExtension(const QString& path) {
    // Only the file name's suffix counts: "log" becomes "log.xls", while "log.txt" is kept as
    // typed.
    return QFileInfo(path).suffix().isEmpty() ? path + QLatin1Char('.') + kDiagnosticsExtension : path;
}

FileChooser::Request diagnosticsRequest(const QString& title, const ToolSettings& settings) {
    FileChooser::Request request;
    request.title = title;
    request.initialDir = settings.get_path(QLatin1String(ToolSettings::kDiagnosticDir));
    request.filter = kDiagnosticsFilter;
    request.defaultExtension = kDiagnosticsExtension;
    return request;
}

}  // namespace

DiagnosticsRead readDiagnostics(TComChargeStation& com, Prompter& prompter, unsigned swVersion,
                                FlowObserver& observer) {
    DiagnosticsRead read;
    com.setComProgressBar(&observer);
    // The guard detaches the observer on each of the three returns below, so the link keeps no
    // pointer to the caller's bar after the read.
    const auto detach = qScopeGuard([&com] { com.setComProgressBar(nullptr); });
    const diagnostics::LogArea area = diagnostics::logAreaFor(swVersion);
    com.ProgressFlashLength(swVersion, area.address, diagnostics::kLogBytes, true);
    const QString hex = com.ReadFlash(kChargePointAddress, swVersion, area.address, diagnostics::kLogBytes);
    // An empty read is a failure; only a set Cancel flag turns it into Declined, otherwise the
    // outcome stays at its default Failed.
    if (hex.isEmpty()) {
        if (com.CancelRequested)
            read.outcome = Outcome::Declined;
        return read;
    }
    QString error;
    const auto records = diagnostics::cutRecords(hex, swVersion, &error);
    // A read of the wrong length or with a non-hex character is reported here, and the outcome
    // stays Failed.
    if (!records) {
        prompter.error(error);
        return read;
    }
    read.rows = diagnostics::decodeLog(*records);
    read.outcome = Outcome::Complete;
    return read;
}

DiagnosticsExport exportDiagnostics(StationContext& ctx, FlowObserver& observer) {
    DiagnosticsExport result;
    observer.setMaximum(kDiagnosticsSteps);
    observer.setPosition(0);
    // Clears the Cancel flag on every exit, the early NoStation and Declined returns included, so
    // the next flow does not start cancelled.
    const auto end = qScopeGuard([&ctx] { ctx.com.CancelRequested = false; });

    const unsigned sw = ctx.com.GetFirmwareVersions(true);
    // A zero version means no station answered; the outcome keeps its default NoStation and no
    // dialog is shown.
    if (sw == 0)
        return result;
    observer.step();

    FileChooser::Request request = diagnosticsRequest(QStringLiteral("Save Diagnostics"), ctx.settings);
    request.overwritePrompt = true;
    // The dialog comes before the read, so a cancelled dialog costs no flash read.
    const auto chosen = ctx.files.saveFile(request);
    if (!chosen) {
        result.outcome = Outcome::Declined;
        return result;
    }
    result.path = withDefaultExtension(*chosen);
    QString error;
    // The export goes on: only the next dialog starts in another folder.
    if (!ctx.settings.set_path(QLatin1String(ToolSettings::kDiagnosticDir), result.path, &error))
        ctx.prompter.error(error);
    DiagnosticsRead read = readDiagnostics(ctx.com, ctx.prompter, sw, observer);
    result.outcome = read.outcome;
    if (read.outcome != Outcome::Complete)
        return result;
    observer.step();
    if (!diagnostics::saveLog(result.path, read.rows, &error)) {
        ctx.prompter.error(
            QStringLiteral("The diagnostics could not be saved as %1.\r\n\r\n%2").arg(result.path, error));
        result.outcome = Outcome::Failed;
        return result;
    }
    observer.step();
    // The rows are handed over only once the file has been written.
    result.rows = std::move(read.rows);
    return result;
}

std::optional<DiagnosticsFile> openDiagnostics(StationContext& ctx) {
    const auto chosen =
        ctx.files.openFile(diagnosticsRequest(QStringLiteral("Open Diagnostics"), ctx.settings));
    if (!chosen)
        return std::nullopt;
    QString error;
    auto rows = diagnostics::loadLog(*chosen, &error);
    if (!rows) {
        ctx.prompter.error(
            QStringLiteral("The diagnostics file %1 could not be opened.\r\n\r\n%2").arg(*chosen, error));
        return std::nullopt;
    }
    // The folder is remembered only for a file that loaded as a log.
    if (!ctx.settings.set_path(QLatin1String(ToolSettings::kDiagnosticDir), *chosen, &error))
        ctx.prompter.error(error);
    return DiagnosticsFile{*chosen, std::move(*rows)};
}

}  // namespace sd
