// Station-wide commands: the whole-station read (read, with the configuration saved as Save Configuration
// saves it), a configuration file programmed page by page (program), the station compared with a file (diff),
// and the integrity check of a configuration or network file (check). They run the main window's own
// configuration code (station/StationSet) on the station's models.
#include "cli/Commands.h"

#include "link/Communicatie.h"
#include "platform/AnsiText.h"
#include "platform/HexDigit.h"
#include "station/ConfigurationKeysModel.h"
#include "station/ConnectorsModel.h"
#include "station/NetworkFile.h"
#include "station/NetworkModel.h"
#include "station/NetworkRecords.h"
#include "station/ProgramCardsModel.h"
#include "station/Revert.h"
#include "station/SettingsRecords.h"
#include "station/Snapshots.h"
#include "station/StationModel.h"
#include "station/StationSet.h"
#include "station/WhitelistRecords.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonValue>
#include <QSet>

namespace sd::cli {

namespace {

const QString kSettings = QStringLiteral("Settings");

// The pages a file programs, in the order they are programmed.
constexpr ProgrammedPage kProgrammedPages[] = {
    {"keys", "Configuration Keys"}, {"network", "Network"}, {"connectors", "Connectors"}};

}  // namespace

// Opens the session with the adaptor, so a present adaptor held by another process ends here with
// status 3. The firmware version is asked before the read, so a station that does not answer stops
// the command before any bar is drawn. The read plan is built from the same joined models that are
// returned, so the caller finds what was read in them.
StationModels& readStation(Context& c, unsigned* swVersion) {
    Session& s = c.station();
    StationModels& pages = s.models();
    const unsigned sw = stationVersion(c);
    if (swVersion)
        *swVersion = sw;
    CliProgress progress(c.err);
    ReadPlan plan = config::readPlan(pages);
    // Any outcome but Complete becomes a CommandFailed carrying exitStatus's mapping: 3 when the
    // flow's version query got no answer, 1 for the other failures.
    const Outcome outcome = runRead(s.context(), plan, progress);
    if (outcome != Outcome::Complete)
        throw CommandFailed(exitStatus(outcome));
    return pages;
}

namespace {

// Any password that is set shows as the same eight stars, whatever its length, so neither the text
// nor its length is printed; an empty one stays empty, so a blank field still reads as blank.
QString shownPassword(const QString& pass) {
    return pass.isEmpty() ? QString() : QStringLiteral("********");
}

// The four pages as read, for the summary and --json.
void summarise(Context& c, StationModels& pages) {
    // Goes through c.station() again, which gives back the same session readStation opened, so
    // these are the values just read.
    const StationModel& model = c.station().stationModel();
    QJsonObject station{{QStringLiteral("serial"), model.serial()},
                        {QStringLiteral("version"), model.version()},
                        {QStringLiteral("identity"), model.identity()},
                        {QStringLiteral("model"), model.modelText()}};
    // The text is filled from the JSON object rather than from the model, so the terminal summary
    // and --json always give the same four values.
    c.line(QStringLiteral("Station\n  Serial:   %1\n  Version:  %2\n  Identity: %3\n  Model:    %4")
               .arg(station[QStringLiteral("serial")].toString(),
                    station[QStringLiteral("version")].toString(),
                    station[QStringLiteral("identity")].toString(),
                    station[QStringLiteral("model")].toString()));

    // An empty name means the shown values match no known network: the text says so, while JSON
    // keeps the empty name as it is.
    const network::NetworkLine n = pages.network.shownNetwork();
    QJsonObject net{{QStringLiteral("name"), n.name},
                    {QStringLiteral("apn"), n.apnName},
                    {QStringLiteral("user"), n.user},
                    {QStringLiteral("passwordSet"), !n.pass.isEmpty()},
                    {QStringLiteral("portModem"), n.portModem},
                    {QStringLiteral("ocpp"), n.ocpp},
                    {QStringLiteral("url"), n.url}};
    // The password appears only as stars here, and JSON carries only passwordSet, a boolean.
    c.line(QStringLiteral(
               "Network %1\n  APN:      %2\n  User:     %3\n  Password: %4\n  Port:     %5\n  OCPP:     "
               "%6\n  URL:      %7")
               .arg(n.name.isEmpty() ? QStringLiteral("(not a known network)") : n.name, n.apnName, n.user,
                    shownPassword(n.pass), n.portModem, n.ocpp, n.url));

    QJsonObject keys;
    QStringList keyLines{QStringLiteral("Configuration keys")};
    // As the page and `keys show` give them (an erased heartbeat as 900); a firmware that keeps no keys
    // leaves the store empty.
    const ConfigurationKeysModel& keysModel = c.station().keys();
    // An empty Settings section means no keys were read. The text says "(not read)" and the JSON
    // "keys" object stays empty, rather than listing every key as not programmed.
    if (keysModel.memData().ReadSection(kSettings).isEmpty()) {
        keyLines << QStringLiteral("  (not read)");
    } else {
        for (const auto& [key, value] : keysModel.shownSection()) {
            // A key with no value becomes JSON null and "(not programmed)" in the text, so a key
            // left unprogrammed is not mistaken for one set to an empty string.
            keys[key] = value ? QJsonValue(*value) : QJsonValue();
            keyLines << QStringLiteral("  %1=%2").arg(key,
                                                      value.value_or(QStringLiteral("(not programmed)")));
        }
    }
    c.line(keyLines.join(QLatin1Char('\n')));

    QJsonArray connectors;
    QStringList conLines{QStringLiteral("Connectors")};
    const ConnectorsModel& con = c.station().connectors();
    // Listing starts at row 1, so row 0 is never shown. A row whose ConSerial is 0 is left out of
    // both the text and JSON.
    for (int row = 1; row < con.ConListCount(); ++row) {
        if (con.conList().GetItems(row).ConSerial == 0)
            continue;
        // Column 6 is not taken as cell text: the cable lock comes from cableLockShown, a boolean
        // in JSON and "yes"/"no" in the text.
        QJsonObject o{{QStringLiteral("position"), row},
                      {QStringLiteral("serial"), con.cellText(row, 1)},
                      {QStringLiteral("version"), con.cellText(row, 2)},
                      {QStringLiteral("phase"), con.cellText(row, 3)},
                      {QStringLiteral("meter"), con.cellText(row, 4)},
                      {QStringLiteral("relay"), con.cellText(row, 5)},
                      {QStringLiteral("cableLock"), con.cableLockShown(row)},
                      {QStringLiteral("input1"), con.cellText(row, 7)},
                      {QStringLiteral("input2"), con.cellText(row, 8)}};
        connectors.append(o);
        // arg(row, 2) right-aligns the position in two places, e.g. row 3 gives " 3", so rows 1 to
        // 99 line up.
        conLines << QStringLiteral("  %1  %2  %3  %4  %5  %6  cable lock %7  %8 / %9")
                        .arg(row, 2)
                        .arg(con.cellText(row, 1), con.cellText(row, 2), con.cellText(row, 3),
                             con.cellText(row, 4), con.cellText(row, 5),
                             con.cableLockShown(row) ? QStringLiteral("yes") : QStringLiteral("no"),
                             con.cellText(row, 7), con.cellText(row, 8));
    }
    // The check is on the JSON array, so "(none)" appears exactly when every row had serial 0.
    if (connectors.isEmpty())
        conLines << QStringLiteral("  (none)");
    c.line(conLines.join(QLatin1Char('\n')));

    // The four objects go into the answer together, after all the text lines are queued.
    c.json[QStringLiteral("station")] = station;
    c.json[QStringLiteral("network")] = net;
    c.json[QStringLiteral("keys")] = keys;
    c.json[QStringLiteral("connectors")] = connectors;
}

}  // namespace

// The checks run from cheapest to fullest: existence, readability, then not blank, and only then
// the configuration check. Each one ends the command with status 2 before the station is touched.
// Every refusal prints its own message, except a result other than Loaded or Declined, which adds
// no message of its own here.
config::OpenResult checkedFile(Context& c, const QString& path) {
    if (!QFileInfo::exists(path)) {
        c.prompter.error(QStringLiteral("There is no file %1.").arg(path));
        throw CommandFailed(kUsage);
    }
    QStringList lines;
    QString error;
    if (!loadLines(path, &lines, &error)) {
        c.prompter.error(QStringLiteral("The file %1 cannot be read.\r\n\r\n%2").arg(path, error));
        throw CommandFailed(kUsage);
    }
    // Nothing but line ends is no configuration of any age, not one to offer as an older one.
    if (std::all_of(lines.begin(), lines.end(), [](const QString& l) { return l.trimmed().isEmpty(); })) {
        c.prompter.error(QStringLiteral("%1 holds no configuration: it is empty.").arg(path));
        throw CommandFailed(kUsage);
    }
    config::OpenResult r = config::checkConfiguration(c.prompter, path);
    // Declined: the older layout was not accepted at its question. CliPrompter takes only --yes or
    // a typed 'y' as Yes, hence the hint.
    if (r.result == config::Opened::Declined) {
        c.prompter.error(QStringLiteral("%1 is a configuration of V010; --yes loads it.").arg(path));
        throw CommandFailed(kUsage);
    }
    if (r.result != config::Opened::Loaded)
        throw CommandFailed(kUsage);
    return r;
}

// The value is split on commas, dropping empty parts, and each name is trimmed. "network, keys"
// gives both pages, returned as keys then network, because the output follows kProgrammedPages and
// not the order given. Duplicates collapse: "keys,keys" gives keys once. A blank part such as in
// "keys, ,network" survives the split as a space, trims to "" and is refused as a page named "".
// Names in allowedOthers that are not pages go to *others in the order given.
QList<const ProgrammedPage*> chosenPages(const QString& value, QStringList* others,
                                         const QStringList& allowedOthers) {
    QStringList names = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (QString& n : names)
        n = n.trimmed();
    if (names.isEmpty())
        throw UsageError(QStringLiteral("--pages needs one or more of keys, network, connectors"));
    QList<const ProgrammedPage*> out;
    // This pass only validates names and collects the others. The result is built afterwards from
    // the table, so no unknown name reaches it.
    for (const QString& name : names) {
        const auto* it =
            std::find_if(std::begin(kProgrammedPages), std::end(kProgrammedPages),
                         [&name](const ProgrammedPage& p) { return name == QLatin1String(p.name); });
        if (it == std::end(kProgrammedPages) && allowedOthers.contains(name)) {
            *others << name;
            continue;
        }
        if (it == std::end(kProgrammedPages))
            throw UsageError(
                QStringLiteral("--pages: there is no page \"%1\" (keys, network, connectors)").arg(name));
    }
    for (const ProgrammedPage& p : kProgrammedPages) {
        if (names.contains(QLatin1String(p.name)))
            out << &p;
    }
    return out;
}

namespace {

// Keys and connectors come from the session's accessors, which hold the keys joined to the
// connectors as the desktop application does. The network comes from the station set. Only the
// three table names reach this, so anything not keys or network is connectors.
Outcome programPage(Session& s, StationModels& pages, const ProgrammedPage& p, FlowObserver& observer) {
    const QString name = QLatin1String(p.name);
    if (name == QLatin1String("keys"))
        return s.keys().program(observer);
    if (name == QLatin1String("network"))
        return pages.network.program(observer);
    return s.connectors().program(observer);
}

}  // namespace

// Only keys and network can add lines here; a chosen connectors page adds none. Keys are checked
// only when settings::transfersKeys(sw) holds for this firmware; otherwise that page contributes
// nothing.
QStringList refusedValues(StationModels& pages, const QList<const ProgrammedPage*>& chosen, unsigned sw) {
    QStringList lines;
    for (const ProgrammedPage* p : chosen) {
        const QString page = QLatin1String(p->caption);
        if (QLatin1String(p->name) == QLatin1String("keys") && settings::transfersKeys(sw)) {
            for (const QString& line : describe(pages.keys.programProblems(sw)))
                lines << page + QStringLiteral(": ") + line;
        } else if (QLatin1String(p->name) == QLatin1String("network")) {
            // The network is checked as the page shows it, after the file's values were
            // distributed, against the record layout of this firmware version.
            const network::NetworkLine shown = pages.network.shownNetwork();
            const network::NetworkValues values = network::valuesOf(shown);
            // Maps each problem's field back to the value that was checked, so the line quotes
            // exactly what would be written. The trailing empty string covers a field outside the
            // switch.
            const auto valueOf = [&values](network::Field f) {
                switch (f) {
                    case network::Field::Name:
                        return values.name;
                    case network::Field::ApnName:
                        return values.apnName;
                    case network::Field::User:
                        return values.user;
                    case network::Field::Pass:
                        return values.pass;
                    case network::Field::PortModem:
                        return values.portModem;
                    case network::Field::Ocpp:
                        return values.ocpp;
                    case network::Field::Url:
                        return values.url;
                }
                return QString();
            };
            // Each problem gives one line, e.g. Network: APN: "x" (reason), with the caption taken
            // from network::caption.
            for (const network::FieldProblem& f : network::checkValues(values, network::layoutFor(sw)))
                lines << QStringLiteral("%1: %2: \"%3\" (%4)")
                             .arg(page, network::caption(f.field), valueOf(f.field), f.reason);
        }
    }
    return lines;
}

namespace {

// Returns 1 when the file repeats an entry or is not legal, and 0 otherwise. Repeats are checked
// first, so such a file gets only file, kind and legal=false in JSON, with no sections or layout.
int checkConfigurationFile(Context& c, const QString& path, const QStringList& lines) {
    IniDocument file;
    file.SetStrings(lines);
    const QString fileName = QFileInfo(path).fileName();
    c.json[QStringLiteral("file")] = path;
    c.json[QStringLiteral("kind")] = QStringLiteral("configuration");
    if (const QString repeated = config::whyRepeated(lines); !repeated.isEmpty()) {
        c.json[QStringLiteral("legal")] = false;
        c.prompter.error(QStringLiteral("%1 is not a legal configuration file: %2.").arg(fileName, repeated));
        return kFailed;
    }
    const bool old = config::isOldLayout(file);
    IniDocument checked = file;  // the check may seal this copy; the file on disk stays as it is
    const config::Verdict verdict = config::checkOpened(checked, fileName);
    // Sections are read from the unsealed document, so they list what is on disk.
    const QStringList sections = file.ReadSections();
    c.json[QStringLiteral("oldLayout")] = old;
    // A Resealed verdict still counts as legal; it is reported separately below as the marker.
    c.json[QStringLiteral("legal")] = verdict != config::Verdict::NotLegal;
    if (verdict == config::Verdict::NotLegal) {
        c.prompter.error(QStringLiteral("%1 is not a legal configuration file: %2.")
                             .arg(fileName, config::whyNotLegal(file, fileName)));
        return kFailed;
    }
    c.line(QStringLiteral("%1: a legal configuration file%2")
               .arg(fileName, old ? QStringLiteral(" (V010)") : QString()));
    c.line(QStringLiteral("Sections: %1").arg(sections.join(QStringLiteral(", "))));
    c.json[QStringLiteral("name")] = fileName;
    c.json[QStringLiteral("sections")] = QJsonArray::fromStringList(sections);
    c.json[QStringLiteral("resealMarker")] = verdict == config::Verdict::Resealed;
    if (verdict == config::Verdict::Resealed)
        c.line(QStringLiteral("It carries the re-seal marker: opening it in the tool seals it."));
    return kOk;
}

// A network file: its first line is the integrity line over the others (20 hex digits) or the marker.
bool looksLikeNetworkFile(const QStringList& lines) {
    if (lines.isEmpty())
        return true;
    const QString& first = lines.constFirst();
    if (first == network::kResealMarker)
        return true;
    return first.size() == network::integrityLine({}).size() &&
           std::all_of(first.begin(), first.end(), [](QChar ch) { return hexDigitValue(ch) >= 0; });
}

// cmdCheck loaded the file under the firmware limit, so the smaller network-file limit is applied
// here, with status 2 when it is exceeded.
int checkNetworkFile(Context& c, const QString& path, QStringList lines) {
    if (const QString problem = files::inputProblem(path, files::kNetworkFileLimit); !problem.isEmpty()) {
        c.prompter.error(QStringLiteral("The file %1 cannot be read.\r\n\r\n%2").arg(path, problem));
        return kUsage;
    }
    const QString fileName = QFileInfo(path).fileName();
    c.json[QStringLiteral("file")] = path;
    c.json[QStringLiteral("kind")] = QStringLiteral("network");
    // The first line is taken off, so the integrity line is compared against the remaining lines
    // only.
    const QString first = lines.isEmpty() ? QString() : lines.takeFirst();
    const bool marked = first == network::kResealMarker;
    // A blank first line is legal only when nothing follows it, i.e. the empty file. Otherwise the
    // marker, or an integrity line equal to the one computed over the rest, makes it legal.
    const bool legal = first.isEmpty() ? lines.isEmpty() : marked || first == network::integrityLine(lines);
    c.json[QStringLiteral("legal")] = legal;
    if (!legal) {
        c.prompter.error(
            QStringLiteral("%1 is not a legal network file: its integrity line does not match its "
                           "networks (it was changed after it was saved).")
                .arg(fileName));
        return kFailed;
    }
    // Sentinel lines are dropped only after the integrity check, so they are covered by it but
    // never listed as networks.
    lines.removeAll(network::kSentinelLine);
    QStringList names;
    for (const QString& line : lines)
        names << network::nameOf(line);
    // An empty network file is a valid empty list, and says so.
    c.line(QStringLiteral("%1: %2").arg(fileName, first.isEmpty() ? QStringLiteral("an empty network file")
                                                                  : QStringLiteral("a legal network file")));
    c.line(QStringLiteral("Networks: %1")
               .arg(names.isEmpty() ? QStringLiteral("(none)") : names.join(QStringLiteral(", "))));
    c.json[QStringLiteral("name")] = fileName;
    c.json[QStringLiteral("networks")] = QJsonArray::fromStringList(names);
    c.json[QStringLiteral("resealMarker")] = marked;
    if (marked)
        c.line(QStringLiteral("It carries the re-seal marker: opening it in the tool seals it."));
    return kOk;
}

}  // namespace

// Both forms of the -o name are checked before the station is read. A refused output then ends
// with status 2 before the long read instead of after it.
int cmdRead(Context& c) {
    const QString output = c.value(QStringLiteral("o"));
    if (c.isSet(QStringLiteral("o"))) {
        // The name as given first: an empty one or a folder is no file name, with or without .kvr.
        checkOutput(output);
        checkOutput(config::withConfigurationExtension(output));
    }
    // A failed read throws out of here, so nothing is summarised or saved.
    StationModels& pages = readStation(c);
    summarise(c, pages);
    if (output.isEmpty())
        return kOk;
    // The extension is added here too, so the file written is the one checkOutput allowed.
    const QString path = config::withConfigurationExtension(output);
    IniDocument file;
    QString why;
    // Assembling can fail without a reason; the standard not-saved text is then shown alone. This
    // is status 1, while a write failure below is status 2, a file error.
    if (!config::assemble(pages, &file, &why)) {
        c.prompter.error(why.isEmpty() ? config::kNotSavedText
                                       : config::kNotSavedText + QStringLiteral("\r\n") + why);
        return kFailed;
    }
    QString error;
    if (!config::writeConfiguration(pages, &file, path, &error)) {
        c.prompter.error(QStringLiteral("The configuration could not be saved.\r\n\r\n%1").arg(error));
        return kUsage;
    }
    c.line(QStringLiteral("Saved %1").arg(path));
    c.json[QStringLiteral("saved")] = path;
    // The unprogrammed warning comes only after a successful save and does not change the status.
    if (const QString unprogrammed = config::notProgrammedWarning(pages); !unprogrammed.isEmpty())
        c.prompter.warning(unprogrammed);
    return kOk;
}

// The order of steps is: decide on connectors, distribute the file into the models, check every
// chosen page's values, then program page by page. Nothing is written until all checks pass. The
// status returned is the last page's: keys unconfirmed (4) then network done (0) gives 0, while
// keys done then network unconfirmed gives 4.
int programFile(Context& c, const config::OpenResult* opened, const QList<const ProgrammedPage*>& chosen,
                bool pagesNamed, unsigned sw, StationModels& pages) {
    // The tool does not read the connector list of this firmware, so it writes none either: asked for by
    // name, nothing is written; among the default pages, the others are.
    const auto connectorsChosen = std::find_if(chosen.begin(), chosen.end(), [](const ProgrammedPage* p) {
        return QLatin1String(p->name) == QLatin1String("connectors");
    });
    // Connectors are skipped only when they were chosen and the firmware carries no connector
    // data. An explicit --pages naming them fails with status 1; the default set only warns and
    // goes on.
    const bool skipConnectors = connectorsChosen != chosen.end() && !ConnectorsModel::hasConnectorData(sw);
    const QString cannotTransfer =
        QStringLiteral("The Connectors page cannot be transferred with this firmware (%1).").arg(sw);
    if (skipConnectors && pagesNamed) {
        c.prompter.error(cannotTransfer + QStringLiteral(" Nothing was programmed."));
        return kFailed;
    }
    if (skipConnectors)
        c.prompter.warning(cannotTransfer + QStringLiteral(" The page is skipped."));
    // With opened null the models already hold what is to be written, so distribution is skipped.
    // A distribution that fails ends with status 2.
    if (opened && !config::distribute(pages, c.prompter, opened->file, opened->oldLayout))
        return kUsage;
    // Every chosen page's values are checked before the first page writes: a refused value found by a later
    // page would leave the station half programmed.
    if (const QStringList refused = refusedValues(pages, chosen, sw); !refused.isEmpty()) {
        c.prompter.error(QStringLiteral("These values cannot be programmed; nothing was written:\r\n%1")
                             .arg(refused.join(QStringLiteral("\r\n"))));
        return kUsage;
    }
    QJsonArray results;
    // A page whose restart was not confirmed is written: the next page goes on, and its restart puts both
    // in use. Only the last restart decides whether the station still needs one.
    int status = kOk;
    for (const ProgrammedPage* p : chosen) {
        if (skipConnectors && p == *connectorsChosen)
            continue;
        c.line(QStringLiteral("%1:").arg(QLatin1String(p->caption)));
        status = runPageProgram(
            c, [&](FlowObserver& observer) { return programPage(c.station(), pages, *p, observer); });
        // Each page's entry copies whatever c.json holds under "result" right after that page's
        // run. Every page therefore keeps its own result, even though the next page overwrites the
        // key.
        results.append(QJsonObject{{QStringLiteral("page"), QLatin1String(p->name)},
                                   {QStringLiteral("result"), c.json.value(QStringLiteral("result"))}});
        c.stationHolds << QStringLiteral("%1: %2").arg(QLatin1String(p->caption),
                                                       c.json.value(QStringLiteral("result")).toString());
        // "pages" is rewritten on every pass, so a stop at a later page still leaves the pages run
        // so far in the answer.
        c.json[QStringLiteral("pages")] = results;
        // Only 0 and 4 go on to the next page; 1 or 3 stops here, and the pages already written
        // stay written.
        if (status != kOk && status != kUnconfirmed) {
            c.prompter.error(
                QStringLiteral("Programming stopped at the %1 page.").arg(QLatin1String(p->caption)));
            return status;
        }
    }
    return status;
}

// Taking the guard from c.station() opens the adaptor session if it is not yet open. begin here
// and end in the destructor bracket everything the command writes, including when a CommandFailed
// leaves the scope.
GuardedOperation::GuardedOperation(Context& c, const QString& name) : guard_(c.station().guard()) {
    guard_.begin(name);
}

GuardedOperation::~GuardedOperation() {
    guard_.end();
}

// Nothing is added when the guard kept no snapshot. The path uses the platform's separators.
void reportSnapshot(Context& c) {
    if (const auto& kept = c.station().guard().lastSnapshot()) {
        c.line(QStringLiteral("Snapshot %1 kept: %2").arg(kept->id, QDir::toNativeSeparators(kept->file)));
        c.json[QStringLiteral("snapshot")] = kept->id;
    }
}

int cmdProgram(Context& c) {
    const bool pagesNamed = c.isSet(QStringLiteral("pages"));
    const QList<const ProgrammedPage*> chosen = chosenPages(
        pagesNamed ? c.value(QStringLiteral("pages")) : QStringLiteral("keys,network,connectors"));
    // The file is refused before readStation, so a bad file never touches the station.
    const config::OpenResult opened = checkedFile(c, c.arg(0));
    // The station is read first, as an engineer does before opening a file: boxes the file does not name keep
    // their place, and every page programs on top of what the station holds.
    unsigned sw = 0;
    StationModels& pages = readStation(c, &sw);
    // The operation opens after the read, so only the writes belong to it. reportSnapshot runs
    // while it is still open.
    GuardedOperation operation(c, QStringLiteral("program"));
    const int status = programFile(c, &opened, chosen, pagesNamed, sw, pages);
    reportSnapshot(c);
    return status;
}

int cmdRevert(Context& c) {
    QStringList pages;
    // --pages may also name whitelist, which comes back in pages. A missing or empty value ends in
    // chosenPages' usage error.
    const QList<const ProgrammedPage*> chosen =
        chosenPages(c.value(QStringLiteral("pages")), &pages, QStringList{QStringLiteral("whitelist")});
    // Prepending reverses the table order ahead of the others. E.g. keys,network,whitelist gives
    // network, keys, whitelist.
    for (const ProgrammedPage* p : chosen)
        pages.prepend(QLatin1String(p->name));
    // The snapshot is looked up by its id before any flow runs; an unknown id is status 2.
    const auto snapshot = c.station().snapshots().find(c.arg(0));
    if (!snapshot) {
        c.prompter.error(
            QStringLiteral("There is no snapshot %1 (snapshots list names them).").arg(c.arg(0)));
        return kUsage;
    }
    RevertResult result;
    const int status = runPageProgram(
        c,
        [&](FlowObserver& observer) {
            result = revertSnapshot(c.station().context(), *snapshot, pages, observer);
            return result.outcome;
        },
        [&] {
            for (const QString& line : result.pages)
                c.line(line);
            c.json[QStringLiteral("pages")] = QJsonArray::fromStringList(result.pages);
            if (!result.differing.isEmpty())
                c.json[QStringLiteral("differing")] = QJsonArray::fromStringList(result.differing);
            c.json[QStringLiteral("exact")] = result.exact;
        });
    // A decline that came neither from a dry run nor after the review was shown any changes is
    // treated as an unanswered confirmation, hence the hint.
    if (result.outcome == Outcome::Declined && !c.options.dryRun && !c.station().review().reviewed())
        c.prompter.error(
            QStringLiteral("The snapshot was not put back: confirm on a terminal or give --yes."));
    // A kept snapshot is reported whatever the status, so it can still be found after a failed
    // revert.
    if (result.kept) {
        c.line(QStringLiteral("Snapshot %1 kept: %2")
                   .arg(result.kept->id, QDir::toNativeSeparators(result.kept->file)));
        c.json[QStringLiteral("snapshot")] = result.kept->id;
    }
    return status;
}

int cmdDiff(Context& c) {
    const QString path = c.arg(0);
    const config::OpenResult opened = checkedFile(c, path);
    // 1 is kept for "they differ": a station that could not be read is 3, however the read failed.
    StationModels* read = nullptr;
    // Only a usage failure keeps status 2; version, adaptor or read failures all become 3.
    try {
        read = &readStation(c);
    } catch (const CommandFailed& e) {
        throw CommandFailed(e.status == kUsage ? kUsage : kNoStation);
    }
    StationModels& pages = *read;
    const QStringList compared{QStringLiteral("network"), QStringLiteral("keys"),
                               QStringLiteral("connectors")};
    // The station's values are captured before distribute overwrites the same models with the
    // file's. Reversing the two would compare the file with itself and always agree. Nothing is
    // sent to the station: distribute changes only the models.
    const IniDocument station = config::comparable(pages, compared);
    if (!config::distribute(pages, c.prompter, opened.file, opened.oldLayout))
        return kUsage;
    // Each change gives one line and one JSON entry, with the station's value under "station" and
    // the file's under "file".
    const Changes changes = compareValues(station, config::comparable(pages, compared));
    for (const QString& line : describe(changes))
        c.line(line);
    QJsonArray differences;
    for (const Change& d : changes)
        differences.append(QJsonObject{{QStringLiteral("page"), d.page},
                                       {QStringLiteral("section"), d.section},
                                       {QStringLiteral("key"), d.key},
                                       {QStringLiteral("station"), d.station},
                                       {QStringLiteral("file"), d.proposed}});
    c.json[QStringLiteral("differences")] = differences;
    if (changes.empty()) {
        c.line(QStringLiteral("The station and %1 agree.").arg(QFileInfo(path).fileName()));
        return kOk;
    }
    // E.g. three changed values give "differ in 3 values" and status 1.
    c.prompter.error(QStringLiteral("The station and %1 differ in %2 values.")
                         .arg(QFileInfo(path).fileName())
                         .arg(changes.size()));
    return kFailed;
}

int cmdCheck(Context& c) {
    const QString path = c.arg(0);
    if (!QFileInfo::exists(path)) {
        c.prompter.error(QStringLiteral("There is no file %1.").arg(path));
        return kUsage;
    }
    QStringList lines;
    QString error;
    // The largest of the three kinds' limits; a configuration or network file is then held to its own.
    if (!loadLines(path, &lines, &error, files::kFirmwareLimit)) {
        c.prompter.error(QStringLiteral("The file %1 cannot be read.\r\n\r\n%2").arg(path, error));
        return kUsage;
    }
    // A configuration file is INI text: its first line that counts opens a section.
    const auto firstLine = std::find_if(lines.begin(), lines.end(), [](const QString& l) {
        const QString t = l.trimmed();
        return !t.isEmpty() && !t.startsWith(QLatin1Char(';'));
    });
    if (firstLine != lines.end() && firstLine->trimmed().startsWith(QLatin1Char('[')))
        return checkConfigurationFile(c, path, lines);
    // A file whose lines are all blank or ';' finds no first line and goes on to the network test.
    // An empty file passes it and is reported as an empty network file.
    if (looksLikeNetworkFile(lines))
        return checkNetworkFile(c, path, lines);
    // Whatever is neither a configuration nor a network file is checked as a firmware image, which
    // returns 0, 1 or 2.
    return checkFirmwareImage(c, path);
}

}  // namespace sd::cli
