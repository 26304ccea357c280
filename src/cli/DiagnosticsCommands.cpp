// The diagnostics command: the ChargePoint's log read and decoded by the same read as the Station page's
// export, printed or saved as the tab-separated file the desktop application saves.
#include "cli/Commands.h"

#include "platform/SafeFile.h"
#include "station/Diagnostics.h"
#include "station/DiagnosticsLog.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

namespace sd::cli {

namespace {

QJsonValue number(const std::optional<int>& value) {
    return value ? QJsonValue(*value) : QJsonValue();
}

// Named fields with typed values; a logged time that is no real time stays as logged, beside a null time.
QJsonObject recordJson(const diagnostics::Row& row) {
    QJsonObject o{{QStringLiteral("time"),
                   row.time.isValid() ? QJsonValue(row.time.toString(Qt::ISODate)) : QJsonValue()},
                  {QStringLiteral("rssiCellular"), number(row.cellular)},
                  {QStringLiteral("rssiWifi"), number(row.wifi)},
                  {QStringLiteral("onlineType"), row.onlineType},
                  {QStringLiteral("chargeBox"), number(row.box)},
                  {QStringLiteral("event"), row.event}};
    if (!row.time.isValid())
        o[QStringLiteral("loggedTime")] = row.dateTime;
    return o;
}

}  // namespace

int cmdDiagnostics(Context& c) {
    const QString output = c.value(QStringLiteral("output"));
    const bool toFile = c.isSet(QStringLiteral("output"));
    if (toFile)
        checkOutput(output, c.options.json ? StandardOutput::Refused : StandardOutput::Allowed);
    const unsigned sw = stationVersion(c);
    DiagnosticsRead read;
    {
        CliProgress progress(c.err);
        read = readDiagnostics(c.station().com(), c.prompter, sw, progress);
    }
    if (read.outcome != Outcome::Complete)
        return exitStatus(read.outcome);  // the link or the decoder has said why
    const QList<diagnostics::Row>& rows = read.rows;
    if (toFile) {
        QString error;
        const bool saved = output == files::kStandardOutput
                               ? writeStandardOutput(c.out, diagnostics::exportFile(rows), &error)
                               : diagnostics::saveLog(output, rows, &error);
        if (!saved) {
            c.prompter.error(
                QStringLiteral("The diagnostics log was read but could not be saved: %1").arg(error));
            return kFailed;
        }
        const QString done = QStringLiteral("%1 records saved as %2").arg(rows.size()).arg(output);
        if (output == files::kStandardOutput)
            c.prompter.information(done);
        else
            c.line(done);
        c.json[QStringLiteral("file")] = output;
    } else {
        for (const QString& line : diagnostics::exportLines(rows))
            c.line(line);
    }
    QJsonArray records;
    for (const diagnostics::Row& row : rows)
        records.append(recordJson(row));
    c.json[QStringLiteral("records")] = records;
    return kOk;
}

}  // namespace sd::cli
