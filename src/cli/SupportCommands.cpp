// The support bundle: what the tool, the machine and the connected station say about a problem, in one zip
// file a service engineer can send on. The bundle's contents and its secret checks are the station layer's
// (SupportBundle.h); this gathers them from the session.
#include "cli/Commands.h"

#include "link/Communicatie.h"
#include "link/USBHIDCtrl.h"
#include "platform/AnsiText.h"
#include "platform/ToolSettings.h"
#include "station/StationContext.h"
#include "station/StationSet.h"
#include "station/SupportBundle.h"

#include <QFileInfo>
#include <QJsonArray>

namespace sd::cli {

namespace {

// Reads the station as Read ChargeStation does, when one answers; otherwise says why there is no
// configuration in the bundle.
void addStation(Context& c, Session& s, bundle::Input* in) {
    if (!s.adaptorUnusable().isEmpty()) {
        in->noConfiguration = QStringLiteral("the station adaptor is in use or cannot be opened.");
        return;
    }
    if (!s.adaptorPresent()) {
        in->noConfiguration = QStringLiteral("no station adaptor was connected.");
        return;
    }
    if (s.com().GetFirmwareVersions(false) == 0) {
        in->noConfiguration = QStringLiteral("no station answered.");
        return;
    }
    StationModels& models = s.models();
    CliProgress progress(c.err);
    ReadPlan plan = config::readPlan(models);
    if (runRead(s.context(), plan, progress) != Outcome::Complete) {
        in->noConfiguration = QStringLiteral("the station could not be read.");
        return;
    }
    in->configuration = bundle::configurationFor(models);
    in->secrets << bundle::secretsOf(models);
}

}  // namespace

int cmdSupportBundle(Context& c) {
    const QString output = c.value(QStringLiteral("o"));
    checkOutput(output);
    bundle::Input in;
    in.program = QStringLiteral("stationdesk-cli");
    // Every log is read before the station is: a misspelt name ends the command with nothing sent.
    for (const QString& path : c.parser.values(QStringLiteral("log"))) {
        bundle::Log log{QFileInfo(path).fileName(), {}};
        QString error;
        if (!loadLines(path, &log.lines, &error, files::kLogLimit))
            throw UsageError(QStringLiteral("the log \"%1\" cannot be read: %2").arg(path, error));
        in.logs.push_back(std::move(log));
    }

    Session& s = c.station(false);
    addStation(c, s, &in);
    in.devices = s.hid().deviceList();
    in.settingsFile = s.context().settings.filePath();
    in.snapshots = bundle::snapshotNames(s.snapshots());
    if (!s.log().lines().isEmpty())
        in.logs.push_back({QStringLiteral("this-run"), s.log().lines()});

    const std::vector<bundle::File> files = bundle::files(in);
    QString error;
    if (!bundle::writeZip(output, files, &error)) {
        c.prompter.error(
            QStringLiteral("The support bundle %1 could not be written.\r\n\r\n%2").arg(output, error));
        return kUsage;
    }
    QJsonArray names;
    for (const bundle::File& f : files)
        names.append(f.name);
    c.line(QStringLiteral("Saved %1").arg(output));
    if (!in.configuration)
        c.line(QStringLiteral("Without the station's configuration: %1").arg(in.noConfiguration));
    c.json[QStringLiteral("saved")] = output;
    c.json[QStringLiteral("files")] = names;
    return kOk;
}

}  // namespace sd::cli
