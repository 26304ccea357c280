// The command table and its dispatcher: global options first, then a command of the table with its own
// options and arguments. Everything a command line can get wrong is refused here, before a handler runs and
// before anything is sent to the station.
#include "cli/Cli.h"

#include "cli/Commands.h"
#include "link/Conversie.h"
#include "link/ProtocolDecoder.h"
#include "link/USBHIDCtrl.h"
#include "platform/AnsiText.h"
#include "platform/SafeFile.h"
#include "platform/ToolSettings.h"
#include "sim/Scenario.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace sd::cli {

namespace {

using Arity = Argument::Arity;

// Takes the value name before the help text and passes them to QCommandLineOption in its own
// order: name, description, value name, default.
QCommandLineOption valued(const QString& name, const QString& valueName, const QString& help,
                          const QString& defaultValue = {}) {
    return QCommandLineOption(name, help, valueName, defaultValue);
}

// Declared ahead because the command table names it as the handler of help, while its body needs
// helpers that come after the table.
int cmdHelp(Context& c);

// The commands that write to a station, which --dry-run goes with.
bool writesToStation(const Command& cmd) {
    // Matched on the whole command name. Besides the --dry-run check in run, doneOnStation uses
    // this list to word a late failure. batch and restart are not in it, so --dry-run is refused
    // with them.
    static const QStringList names{QStringLiteral("program"),
                                   QStringLiteral("revert"),
                                   QStringLiteral("keys program"),
                                   QStringLiteral("network program"),
                                   QStringLiteral("connectors program"),
                                   QStringLiteral("whitelist program"),
                                   QStringLiteral("whitelist clear"),
                                   QStringLiteral("firmware")};
    return names.contains(cmd.name);
}

// Every command, once: the order is the order of the help.
const QList<Command>& commandTable() {
    // Built once, on first use. findCommand and groupCommands hand out pointers into it, which
    // stay valid because it is a function-local static that is never changed. Each entry gives
    // name, arguments, options, help and handler. A name of several words is matched word by word,
    // and its first word also serves as a group word for help. An option entry's second field
    // marks it required; its third lets it be given more than once.
    static const QList<Command> table{
        {QStringLiteral("devices"),
         {},
         {},
         QStringLiteral("the HID devices present, and whether the station adaptor is among them"),
         cmdDevices},
        {QStringLiteral("version"),
         {},
         {},
         QStringLiteral("ChargePoint version (hex and decimal), connector version, build number, adaptor"),
         cmdVersion},
        {QStringLiteral("restart"), {}, {}, QStringLiteral("restart the station's controllers"), cmdRestart},
        {QStringLiteral("eeprom read"),
         {{QStringLiteral("UNIT"), QStringLiteral("0x80 the ChargePoint, 1 to 20 a charge box")},
          {QStringLiteral("ADDR"), QStringLiteral("first address")},
          {QStringLiteral("LEN"), QStringLiteral("number of bytes")}},
         {},
         QStringLiteral("hex dump of a controller's EEPROM"),
         cmdEepromRead},
        {QStringLiteral("flash read"),
         {{QStringLiteral("ADDR"), QStringLiteral("first address")},
          {QStringLiteral("LEN"), QStringLiteral("number of bytes")}},
         {},
         QStringLiteral("hex dump of the ChargePoint's flash"),
         cmdFlashRead},
        {QStringLiteral("network list"),
         {},
         {},
         QStringLiteral("the networks of the network file"),
         cmdNetworkList},
        {QStringLiteral("network add"),
         {{QStringLiteral("NAME"), QStringLiteral("the network's name")}},
         {{valued(QStringLiteral("apn"), QStringLiteral("APN"), QStringLiteral("the APN name")), true},
          {valued(QStringLiteral("user"), QStringLiteral("USER"), QStringLiteral("the APN user"))},
          {valued(QStringLiteral("pass"), QStringLiteral("PASSWORD"), QStringLiteral("the APN password"))},
          {valued(QStringLiteral("port"), QStringLiteral("PORT"), QStringLiteral("the modem's server port"),
                  QStringLiteral("80"))},
          {valued(QStringLiteral("ocpp"), QStringLiteral("VERSION"),
                  QStringLiteral("1.2 SOAP, 1.5 SOAP, 1.5+ SOAP, 1.6 JSON or 1.6 SOAP"),
                  QStringLiteral("1.6 JSON"))},
          {valued(QStringLiteral("url"), QStringLiteral("URL"), QStringLiteral("the back-office URL")),
           true}},
         QStringLiteral("add a network to the network file"),
         cmdNetworkAdd},
        {QStringLiteral("network remove"),
         {{QStringLiteral("NAME"), QStringLiteral("the network's name")}},
         {},
         QStringLiteral("remove a network from the network file"),
         cmdNetworkRemove},
        {QStringLiteral("network program"),
         {{QStringLiteral("NAME"), QStringLiteral("the network's name")}},
         {},
         QStringLiteral("program that network into the station: write, verify, restart"),
         cmdNetworkProgram},
        {QStringLiteral("network show"),
         {},
         {},
         QStringLiteral("the station's network (and the name of the matching known network)"),
         cmdNetworkShow},
        {QStringLiteral("connectors show"),
         {},
         {},
         QStringLiteral("the station's connector list: position, serial, version, phase, meter, relay, cable "
                        "lock, inputs"),
         cmdConnectorsShow},
        {QStringLiteral("connectors program"),
         {{QStringLiteral("EDIT"),
           QStringLiteral("add | remove N | up N | down N | top N | bottom N, applied in order to the list "
                          "read from the station, as the page's list buttons do (N: position 1 to 20)"),
           Arity::Repeated}},
         {},
         QStringLiteral("program the connector list (edited) into the station: write, address changes, "
                        "verify, restart"),
         cmdConnectorsProgram},
        {QStringLiteral("keys show"),
         {},
         {},
         QStringLiteral("the station's configuration keys as the Configuration Keys page holds them, one "
                        "Key=Value a line"),
         cmdKeysShow},
        {QStringLiteral("keys program"),
         {{QStringLiteral("KEY=VALUE"),
           QStringLiteral("a key Program writes, set as in its editor: a choice by its text or index, a time "
                          "as HH:MM, a current as 16.0"),
           Arity::OneOrMore}},
         {},
         QStringLiteral("program the configuration keys (changed as given) into the station and every box: "
                        "write, verify, restart"),
         cmdKeysProgram},
        {QStringLiteral("whitelist read"),
         {},
         {{QCommandLineOption(
             {QStringLiteral("o"), QStringLiteral("output")},
             QStringLiteral("save the whitelist as CSV (UTF-8, header card_id,expiry,group_id,"
                            "pause_s,max_current_a) instead of printing it"),
             QStringLiteral("FILE.csv"))}},
         QStringLiteral(
             "read the ChargePoint's whitelist: card id, expiry, group id, pause, maximum current"),
         cmdWhitelistRead},
        {QStringLiteral("whitelist clear"),
         {},
         {},
         QStringLiteral(
             "remove every card from the ChargePoint's whitelist, then restart (asks unless --yes)"),
         cmdWhitelistClear},
        {QStringLiteral("whitelist program"),
         {{QStringLiteral("FILE.csv"),
           QStringLiteral("the cards, as \"whitelist read -o\" saves them (an empty max_current_a: no "
                          "limitation)")}},
         {},
         QStringLiteral("replace the ChargePoint's whitelist by the cards of a CSV file, then restart (asks "
                        "unless --yes)"),
         cmdWhitelistProgram},
        {QStringLiteral("diagnostics"),
         {},
         {{QCommandLineOption({QStringLiteral("o"), QStringLiteral("output")},
                              QStringLiteral("save the log as the tab-separated file (CR LF) instead of "
                                             "printing it"),
                              QStringLiteral("FILE.xls"))}},
         QStringLiteral("read and decode the ChargePoint's diagnostics log, newest event first"),
         cmdDiagnostics},
        {QStringLiteral("firmware"),
         {{QStringLiteral("IMAGE"), QStringLiteral("the firmware image file (.kvr)")}},
         {},
         QStringLiteral("update the station's firmware: check the image, erase, transfer, follow the "
                        "installation on the ChargeBoxes and the ChargePoint (asks first unless --yes)"),
         cmdFirmware},
        {QStringLiteral("read"),
         {},
         {{QCommandLineOption({QStringLiteral("o"), QStringLiteral("output")},
                              QStringLiteral("also save the configuration as Save Configuration does (a name "
                                             "without .kvr gets it appended)"),
                              QStringLiteral("FILE.kvr"))}},
         QStringLiteral("read the whole station (Read ChargeStation) and show its station, network, keys and "
                        "connectors"),
         cmdRead},
        {QStringLiteral("program"),
         {{QStringLiteral("FILE.kvr"),
           QStringLiteral("a configuration file, checked as Open Configuration checks "
                          "it (an older V010 file needs --yes)")}},
         {{QCommandLineOption(QStringLiteral("pages"),
                              QStringLiteral("the pages to program, in the order keys, network, connectors"),
                              QStringLiteral("PAGES"), QStringLiteral("keys,network,connectors"))}},
         QStringLiteral(
             "read the station, load the file into its pages and program each chosen page; stops at "
             "the first page that fails"),
         cmdProgram},
        {QStringLiteral("diff"),
         {{QStringLiteral("FILE.kvr"), QStringLiteral("a configuration file")}},
         {},
         QStringLiteral("read the station and list, page by page, each value where it differs from the file "
                        "(status 0 when they agree, 1 when they differ, 3 when the station cannot be read)"),
         cmdDiff},
        {QStringLiteral("snapshots list"),
         {},
         {{QCommandLineOption(QStringLiteral("serial"), QStringLiteral("only this ChargePoint serial's"),
                              QStringLiteral("SERIAL"))}},
         QStringLiteral("the snapshots kept before each write to a station, newest first"),
         cmdSnapshotsList},
        {QStringLiteral("snapshots show"),
         {{QStringLiteral("ID"), QStringLiteral("a snapshot's id, as snapshots list gives it")}},
         {},
         QStringLiteral("what a snapshot holds: the configuration file's values and the whitelist"),
         cmdSnapshotsShow},
        {QStringLiteral("revert"),
         {{QStringLiteral("ID"), QStringLiteral("a snapshot of the connected station")}},
         {{QCommandLineOption(QStringLiteral("pages"),
                              QStringLiteral("the pages to put back: keys, network, connectors, whitelist"),
                              QStringLiteral("PAGES"), QStringLiteral("keys,network,connectors,whitelist"))}},
         QStringLiteral("program a snapshot back into the station it was taken from (asks first unless "
                        "--yes): a snapshot of now first, then write, verify, restart"),
         cmdRevert},
        {QStringLiteral("batch"),
         {{QStringLiteral("TEMPLATE.kvr"),
           QStringLiteral("the configuration every station gets, checked as Open Configuration checks it")}},
         {{QCommandLineOption(QStringLiteral("values"),
                              QStringLiteral("each station's own values: a CSV whose header is serial, then "
                                             "configuration keys written Section/Key (Network/URL, ...); one "
                                             "row per ChargePoint serial, an empty cell keeps the template's "
                                             "value; a station without a row is skipped"),
                              QStringLiteral("STATIONS.csv"))},
          {QCommandLineOption(QStringLiteral("results"),
                              QStringLiteral("append one line per station (time,serial,outcome,message,"
                                             "snapshot); a serial it holds as ok is not programmed again"),
                              QStringLiteral("RESULTS.csv"))},
          {QCommandLineOption(QStringLiteral("pages"),
                              QStringLiteral("the pages to program: keys, network, connectors"),
                              QStringLiteral("PAGES"), QStringLiteral("keys,network"))},
          {QCommandLineOption(
              QStringLiteral("count"),
              QStringLiteral("stop after this many stations (programmed or skipped); "
                             "otherwise at Ctrl+C, SIGTERM or SIGHUP, after the station in progress"),
              QStringLiteral("N"))}},
         QStringLiteral(
             "production mode: wait for a station, program it from the template and its own "
             "values, verify, restart, log the result; then the next (exit 0 when every programmed "
             "station ended ok, 1 when one failed)"),
         cmdBatch},
        {QStringLiteral("check"),
         {{QStringLiteral("FILE"),
           QStringLiteral(
               "a configuration file (.kvr, default.dat), a network file (.dat) or a firmware image")}},
         {},
         QStringLiteral(
             "check a file without a station: a configuration's or network file's name and integrity code, a "
             "firmware image's versions and checks; never changes the file"),
         cmdCheck},
        {QStringLiteral("support-bundle"),
         {},
         {{QCommandLineOption({QStringLiteral("o"), QStringLiteral("output")},
                              QStringLiteral("the zip file to write"), QStringLiteral("FILE.zip")),
           true},
          {QCommandLineOption(QStringLiteral("log"),
                              QStringLiteral("a communication log saved by --log or Save History, included "
                                             "decoded (may be given more than once)"),
                              QStringLiteral("FILE")),
           false, true}},
         QStringLiteral("write a zip for the vendor: versions, platform, HID devices, tool settings, decoded "
                        "logs, the station's configuration without the APN user and password (when a station "
                        "answers) and the snapshots' names"),
         cmdSupportBundle},
        {QStringLiteral("help"),
         {{QStringLiteral("COMMAND"), QStringLiteral("a command or a group word (network, eeprom, ...)"),
           Arity::Repeated}},
         {},
         QStringLiteral("this text, or the help of one command or group"),
         cmdHelp},
    };
    return table;
}

// The global options, before the command.
struct Globals {
    // Each Globals builds its options anew. A bare --simulate is turned into --simulate=default by
    // run before parsing, so in practice its value is optional, and optionSynopsis shows it as
    // [=SCENARIO].
    QCommandLineOption simulate{
        QStringLiteral("simulate"),
        QStringLiteral("run against the virtual station (SCENARIO: a built-in name or a "
                       "JSON file)"),
        QStringLiteral("SCENARIO")};
    // run refuses this option without --simulate.
    QCommandLineOption virtualTime{
        QStringLiteral("virtual-time"),
        QStringLiteral("with --simulate: time-outs and waits take no wall-clock time")};
    QCommandLineOption log{QStringLiteral("log"),
                           QStringLiteral("save the communication log when the command ends"),
                           QStringLiteral("FILE")};
    // run refuses an unknown format name, and a format given without --log.
    QCommandLineOption logFormat{QStringLiteral("log-format"),
                                 QStringLiteral("the form of the --log file: raw (the communication window's "
                                                "lines, the default), decoded (one frame a line) or jsonl "
                                                "(one JSON object a line)"),
                                 QStringLiteral("FORMAT")};
    QCommandLineOption settings{QStringLiteral("settings"), QStringLiteral("use this tool settings file"),
                                QStringLiteral("FILE")};
    QCommandLineOption networkFile{
        QStringLiteral("network-file"),
        QStringLiteral("the network commands use this file, not the one of the tool "
                       "settings"),
        QStringLiteral("FILE")};
    // run also answers every question with yes under --dry-run.
    QCommandLineOption yes{QStringLiteral("yes"), QStringLiteral("answer every question with yes")};
    // run accepts this option only with a command that writesToStation names.
    QCommandLineOption dryRun{
        QStringLiteral("dry-run"),
        QStringLiteral("with a command that writes to the station: read it, show what would change, write "
                       "nothing")};
    QCommandLineOption snapshots{QStringLiteral("snapshots"),
                                 QStringLiteral("keep the snapshots taken before each write in this folder"),
                                 QStringLiteral("DIR")};
    // run refuses an empty path, as given by --adaptor=.
    QCommandLineOption adaptor{
        QStringLiteral("adaptor"),
        QStringLiteral(
            "use the station adaptor at this device path (devices lists them); the others are left "
            "to other processes"),
        QStringLiteral("PATH")};
    // run prints the object after the log is written, adding the final status and, on failure, the
    // last error.
    QCommandLineOption json{QStringLiteral("json"), QStringLiteral("print one JSON object on stdout")};
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("this text")};
    QCommandLineOption version{QStringLiteral("version"), QStringLiteral("the tool's version")};

    // The order of the overview's listing; the global parser takes them in the same order.
    QList<QCommandLineOption> all() const {
        return {simulate, virtualTime, log,     logFormat, settings, networkFile, yes,
                dryRun,   snapshots,   adaptor, json,      help,     version};
    }
};

// Used as the program name for both parsers, in every usage line, and in the revert command that
// interruptedText suggests.
const char kProgram[] = "stationdesk-cli";

// One-letter names take "-" and longer ones "--", so {"o","output"} with FILE.zip gives "-o,
// --output FILE.zip". An option without a value name gives its names only.
QString optionSynopsis(const QCommandLineOption& o) {
    QStringList names;
    for (const QString& n : o.names())
        names << (n.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + n;
    QString s = names.join(QStringLiteral(", "));
    // simulate is shown as --simulate[=SCENARIO] because its value can only be attached with "=":
    // run rewrites a bare --simulate.
    if (!o.valueName().isEmpty())
        s += (o.names().constFirst() == QLatin1String("simulate") ? QStringLiteral("[=%1]")
                                                                  : QStringLiteral(" %1"))
                 .arg(o.valueName());
    return s;
}

// NAME for One, [NAME] for Optional, [NAME...] for Repeated and NAME... for OneOrMore.
QString argumentSynopsis(const Argument& a) {
    switch (a.arity) {
        case Arity::One:
            return a.name;
        case Arity::Optional:
            return QStringLiteral("[%1]").arg(a.name);
        case Arity::Repeated:
            return QStringLiteral("[%1...]").arg(a.name);
        case Arity::OneOrMore:
            return QStringLiteral("%1...").arg(a.name);
    }
    // Reached only with a value outside the four cases.
    return a.name;
}

// "eeprom read UNIT ADDR LEN", "network add NAME --apn APN --url URL [--user USER] ..."
QString synopsis(const Command& cmd) {
    // Arguments come first, then required options, then optional ones in brackets, each group in
    // table order: "network add NAME --apn APN --url URL [--user USER] [--pass PASSWORD] [--port
    // PORT] [--ocpp VERSION]".
    QStringList parts{cmd.name};
    for (const Argument& a : cmd.arguments)
        parts << argumentSynopsis(a);
    for (const Option& o : cmd.options) {
        if (o.required)
            parts << optionSynopsis(o.option);
    }
    for (const Option& o : cmd.options) {
        if (!o.required)
            parts << QStringLiteral("[%1]").arg(optionSynopsis(o.option));
    }
    return parts.join(QLatin1Char(' '));
}

// The help text starts at column width + 2. A left part of width characters or more goes on a line
// of its own, and the help follows on the next line, indented to the same column. With width 30,
// "-h, --help" is padded to 30 characters and "this text" follows on the same line.
QString row(const QString& left, const QString& right, int width) {
    if (left.size() >= width)
        return QStringLiteral("  %1\n  %2%3").arg(left, QString(width, QLatin1Char(' ')), right);
    return QStringLiteral("  %1%2").arg(left.leftJustified(width), right);
}

// The width of the left column in every help listing.
constexpr int kColumn = 30;

// The command list gives only names and arguments, with "[options]" for a command that has any;
// commandHelp shows the options themselves.
QString overview() {
    QStringList lines;
    lines << QStringLiteral("usage: %1 [GLOBAL OPTIONS] COMMAND [ARGS]").arg(QLatin1String(kProgram));
    lines << QString() << QStringLiteral("global options (before the command):");
    // A fresh Globals supplies the options, so this listing and the parser in run share their
    // names and texts.
    for (const QCommandLineOption& o : Globals().all())
        lines << row(optionSynopsis(o), o.description(), kColumn);
    lines << QString()
          << QStringLiteral("commands (\"%1 help COMMAND\" for the options of one):")
                 .arg(QLatin1String(kProgram));
    for (const Command& cmd : commandTable()) {
        QStringList parts{cmd.name};
        for (const Argument& a : cmd.arguments)
            parts << argumentSynopsis(a);
        if (!cmd.options.isEmpty())
            parts << QStringLiteral("[options]");
        lines << row(parts.join(QLatin1Char(' ')), cmd.help, kColumn);
    }
    // run keeps the meanings stated here: status 2 is turned into 1 once a report has been sent,
    // and an interrupt replaces any status.
    lines
        << QString()
        << QStringLiteral("Numbers are decimal or 0x-hex. Built-in scenarios: %1.")
               .arg(sim::Scenario::builtInNames().join(QStringLiteral(", ")))
        << QStringLiteral(
               "Exit status: 0 success, 1 the operation failed, 2 usage or file error (nothing was "
               "sent to the station), 3 no adaptor or no station, or the adaptor is in use by another "
               "process, 130 interrupted (SIGINT, SIGTERM or SIGHUP: the write under way finishes, no other "
               "begins).");
    return lines.join(QLatin1Char('\n'));
}

// A required option is marked (required). An optional one with a default shows it, with several
// defaults joined by commas, as in "(default: 80)" for --port.
QString commandHelp(const Command& cmd) {
    QStringList lines;
    lines << QStringLiteral("usage: %1 [GLOBAL OPTIONS] %2").arg(QLatin1String(kProgram), synopsis(cmd));
    lines << cmd.help;
    if (!cmd.arguments.isEmpty()) {
        lines << QString() << QStringLiteral("arguments:");
        for (const Argument& a : cmd.arguments)
            lines << row(a.name, a.help, kColumn);
    }
    if (!cmd.options.isEmpty()) {
        lines << QString() << QStringLiteral("options:");
        for (const Option& o : cmd.options) {
            QString text = o.option.description();
            if (o.required)
                text += QStringLiteral(" (required)");
            else if (!o.option.defaultValues().isEmpty())
                text += QStringLiteral(" (default: %1)").arg(o.option.defaultValues().join(QLatin1Char(',')));
            lines << row(optionSynopsis(o.option), text, kColumn);
        }
    }
    return lines.join(QLatin1Char('\n'));
}

// "connectors program" gives ["connectors", "program"].
QStringList words(const Command& cmd) {
    return cmd.name.split(QLatin1Char(' '));
}

// The command whose words start these arguments (the longest such name), or nothing.
const Command* findCommand(const QStringList& args) {
    // Each name is compared word for word with the start of args, and among the matches the one
    // with more words wins. "network add home --apn x" finds "network add"; "network" alone finds
    // nothing, since no command is named by that word only.
    const Command* found = nullptr;
    for (const Command& cmd : commandTable()) {
        const QStringList w = words(cmd);
        if (args.size() >= w.size() && args.mid(0, w.size()) == w &&
            (!found || w.size() > words(*found).size()))
            found = &cmd;
    }
    return found;
}

// The commands of a group word ("network"), in table order.
QList<const Command*> groupCommands(const QString& word) {
    QList<const Command*> out;
    // Only names of two words or more belong to a group: "network" gives network list, add,
    // remove, program and show, in table order.
    for (const Command& cmd : commandTable()) {
        if (words(cmd).size() > 1 && words(cmd).constFirst() == word)
            out << &cmd;
    }
    return out;
}

QString groupHelp(const QString& word) {
    QStringList lines{QStringLiteral("commands of %1:").arg(word)};
    for (const Command* cmd : groupCommands(word))
        lines << row(synopsis(*cmd), cmd->help, kColumn);
    return lines.join(QLatin1Char('\n'));
}

// Help is an answer: on stdout, status 0.
int cmdHelp(Context& c) {
    // The words after "help"; empty when help is given alone.
    const QStringList topic = c.args();
    QString text;
    if (topic.isEmpty()) {
        text = overview();
    } else if (const Command* cmd = findCommand(topic); cmd && words(*cmd).size() == topic.size()) {
        // The word counts must be equal, so "help network add extra" is not taken as help for
        // network add and ends in the error below.
        text = commandHelp(*cmd);
    } else if (topic.size() == 1 && !groupCommands(topic.constFirst()).isEmpty()) {
        // A single group word such as "eeprom" lists the group's commands with their full
        // synopses.
        text = groupHelp(topic.constFirst());
    } else {
        throw UsageError(QStringLiteral("there is no command \"%1\"").arg(topic.join(QLatin1Char(' '))));
    }
    // The text becomes the answer on stdout, or the help field of the JSON object under --json.
    c.line(text);
    c.json[QStringLiteral("help")] = text;
    return kOk;
}

// Looks for a global option's name in single quotes within the parser's error text, which is how
// that text names an unknown option. A global option written after the command reaches the
// command's parser, which does not know it.
bool isGlobalOption(const QString& errorText) {
    for (const QCommandLineOption& o : Globals().all()) {
        for (const QString& n : o.names()) {
            if (errorText.contains(QLatin1Char('\'') + n + QLatin1Char('\'')))
                return true;
        }
    }
    return false;
}

// Every refusal of the command line ends here: the error, then a hint (the help pointer, the usage
// line or the group's listing), both on err, with status kUsage.
int usageError(std::FILE* err, const QString& text, const QString& hint) {
    std::fprintf(err, "error: %s\n%s\n", qPrintable(text), qPrintable(hint));
    return kUsage;
}

// What a command that went well did on the station, for a failure that comes after it.
QString doneOnStation(const Command& cmd, bool dryRun) {
    // Used only by lateFailure, and only when a report was sent and the command itself ended well.
    static const QList<std::pair<QString, QString>> kDone{
        {QStringLiteral("firmware"), QStringLiteral("The station's firmware was updated")},
        {QStringLiteral("whitelist clear"), QStringLiteral("The station's whitelist was cleared")},
        {QStringLiteral("revert"), QStringLiteral("The snapshot was put back into the station")},
        {QStringLiteral("restart"), QStringLiteral("The station was restarted")}};
    // restart is not among writesToStation's commands, so it is worded here, through its being the
    // last entry of kDone. Any other command that does not write, and any dry run, has only read
    // the station.
    if (!writesToStation(cmd) || dryRun)
        return cmd.name == QLatin1String("restart") ? kDone.constLast().second
                                                    : QStringLiteral("The station was read");
    // A writing command without its own entry, such as program or keys program, has programmed the
    // station.
    for (const auto& [name, text] : kDone) {
        if (name == cmd.name)
            return text;
    }
    return QStringLiteral("The station was programmed");
}

// What an interrupt left: the writes finished (their results), the snapshot taken before the first and the
// command that puts it back; or that nothing was written.
QString interruptedText(int signal, Context& c) {
    QString text = QStringLiteral("Interrupted by %1.").arg(signalName(signal));
    // openSession gives nothing when the command never opened a session, and then no snapshot can
    // exist.
    Session* s = c.openSession();
    const std::optional<SnapshotInfo> kept = s ? s->guard().lastSnapshot() : std::nullopt;
    // With no snapshot kept, no write is taken to have begun, as a snapshot is kept before each
    // write.
    if (!kept)
        return text + QStringLiteral(" No write to the station had begun: it holds what it held before.");
    // The id also goes into the JSON answer, so a script can revert with it.
    c.json[QStringLiteral("snapshot")] = kept->id;
    // What the station now holds, as the command recorded it; without that, the command's own
    // result text.
    QStringList holds = c.stationHolds;
    if (holds.isEmpty())
        holds << c.json.value(QStringLiteral("result")).toString();
    text += QStringLiteral(" The write under way was finished: %1").arg(holds.join(QLatin1Char(' ')));
    // The review records that the questions after the finished write were declined because of the
    // interrupt.
    if (s->review().declinedForInterrupt())
        text += QStringLiteral(" Nothing after it was written.");
    return text + QStringLiteral(
                      "\r\nSnapshot %1 holds what the station held before: \"%2 revert %1\" puts it back.")
                      .arg(kept->id, QLatin1String(kProgram));
}

// A failure after the command's own outcome: with something sent it is status 1 and says first what the
// station went through; with nothing sent, status 2.
int lateFailure(CliPrompter& prompter, const Command& cmd, const GlobalOptions& options, int status,
                bool sent, const QString& what) {
    // A status that has already failed is kept; the late problem is added to the errors with its
    // first letter made upper-case, which needs what to be non-empty.
    if (status != kOk) {
        prompter.error(what.at(0).toUpper() + what.mid(1));
        return status;
    }
    // Nothing reached the station, so status 2 still holds.
    if (!sent) {
        prompter.error(what.at(0).toUpper() + what.mid(1));
        return kUsage;
    }
    // The command went well but the station was reached, so the status becomes 1 and the text
    // starts with what happened: "The station was programmed; the log could not be written: ...".
    prompter.error(QStringLiteral("%1; %2").arg(doneOnStation(cmd, options.dryRun), what));
    return kFailed;
}

// What a non-zero status means, for the rare failure that has not said why itself.
QString fallbackReason(int status) {
    // Only for a status no error has explained; kUsage and any other value fall to the default
    // text.
    switch (status) {
        case kFailed:
            return QStringLiteral("the operation failed");
        case kNoStation:
            return QStringLiteral("no station adaptor or no station");
        default:
            return QStringLiteral("the command could not be run");
    }
}

}  // namespace

int run(const QStringList& arguments, std::FILE* out, std::FILE* err) {
    const QString helpHint =
        QStringLiteral("\"%1 help\" lists the commands and options").arg(QLatin1String(kProgram));
    // "--simulate" alone is allowed: give it its value before parsing, as the desktop application does.
    QStringList args{QLatin1String(kProgram)};
    for (const QString& a : arguments)
        args << (a == QLatin1String("--simulate") ? QStringLiteral("--simulate=default") : a);

    Globals g;
    QCommandLineParser global;
    // The first positional word, the command, ends option parsing: the command's own options stay
    // positional and reach the second parser unparsed.
    global.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    global.addOptions(g.all());
    // Fails on an unknown option before the command, or on a global option that lacks its value.
    if (!global.parse(args))
        return usageError(err, global.errorText(), helpHint);
    // --version wins over --help and over any command that follows.
    if (global.isSet(g.version)) {
        std::fprintf(out, "%s %s\n", kProgram, SD_VERSION);
        return kOk;
    }
    if (global.isSet(g.help)) {
        std::fprintf(out, "%s\n", qPrintable(overview()));
        return kOk;
    }
    GlobalOptions options;
    options.simulate = global.isSet(g.simulate);
    options.scenario = global.value(g.simulate);
    // Set whether or not --simulate is given: without it, and with --simulate= alone, the value is
    // empty and becomes "default".
    if (options.scenario.isEmpty())
        options.scenario = QStringLiteral("default");
    options.virtualTime = global.isSet(g.virtualTime);
    options.logFile = global.value(g.log);
    // The format name is checked first, then that a --log file goes with it.
    if (global.isSet(g.logFormat)) {
        const QString name = global.value(g.logFormat);
        const auto format = protocol::logFormatNamed(name);
        if (!format)
            return usageError(
                err, QStringLiteral("--log-format is raw, decoded or jsonl, not \"%1\"").arg(name), helpHint);
        if (!global.isSet(g.log))
            return usageError(err, QStringLiteral("--log-format goes with --log"), helpHint);
        options.logFormat = *format;
    }
    options.settingsFile = global.value(g.settings);
    options.networkFile = global.value(g.networkFile);
    options.yes = global.isSet(g.yes);
    options.json = global.isSet(g.json);
    options.dryRun = global.isSet(g.dryRun);
    options.snapshotsDir = global.value(g.snapshots);
    options.adaptorPath = global.value(g.adaptor);
    // The parser accepts "--adaptor=" with an empty value; that is refused here, as "--snapshots="
    // is below.
    if (global.isSet(g.adaptor) && options.adaptorPath.isEmpty())
        return usageError(err, QStringLiteral("--adaptor needs a device path"), helpHint);
    if (global.isSet(g.snapshots) && options.snapshotsDir.isEmpty())
        return usageError(err, QStringLiteral("--snapshots needs a folder"), helpHint);
    if (options.virtualTime && !options.simulate)
        return usageError(err, QStringLiteral("--virtual-time needs --simulate"), helpHint);

    const QStringList positional = global.positionalArguments();
    // With no command, the overview goes to stderr with status 2, whereas --help prints it on
    // stdout with status 0.
    if (positional.isEmpty()) {
        std::fprintf(err, "%s\n", qPrintable(overview()));
        return kUsage;
    }
    const Command* cmd = findCommand(positional);
    // No command matches, but the first word may still be a group word, which gets its own
    // answers.
    if (!cmd) {
        const QString word = positional.constFirst();
        const QList<const Command*> group = groupCommands(word);
        if (group.isEmpty())
            return usageError(err, QStringLiteral("unknown command %1").arg(word), helpHint);
        const QString rest = positional.value(1);
        // "network --help" lists the group on stdout with status 0. "network" alone, or "network"
        // followed by an unknown word, is refused with the group's listing as the hint.
        if (rest == QLatin1String("--help") || rest == QLatin1String("-h")) {
            std::fprintf(out, "%s\n", qPrintable(groupHelp(word)));
            return kOk;
        }
        return usageError(err,
                          rest.isEmpty() ? QStringLiteral("%1 needs a command").arg(word)
                                         : QStringLiteral("unknown command %1 %2").arg(word, rest),
                          groupHelp(word));
    }

    // The command's own options and arguments.
    const qsizetype wordCount = words(*cmd).size();
    const QString usage =
        QStringLiteral("usage: %1 [GLOBAL OPTIONS] %2").arg(QLatin1String(kProgram), synopsis(*cmd));
    // This parser sees the program name and every positional word, the command's words included;
    // they come back as its first positional arguments and are dropped by mid(wordCount).
    QCommandLineParser parser;
    // -h and --help after the command show that command's help. This description is never shown,
    // as commandHelp lists only the table's options.
    const QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QString()};
    parser.addOption(help);
    for (const Option& o : cmd->options)
        parser.addOption(o.option);
    // A global option after the command is unknown here; the added hint says where it belongs.
    if (!parser.parse(QStringList{QLatin1String(kProgram)} + positional)) {
        QString text = parser.errorText();
        if (isGlobalOption(text))
            text += QStringLiteral(" Global options go before the command.");
        return usageError(err, text, usage);
    }
    if (parser.isSet(help)) {
        std::fprintf(out, "%s\n", qPrintable(commandHelp(*cmd)));
        return kOk;
    }
    // The parser keeps the last of a repeated value: which one was meant is not for the tool to guess.
    for (const Option& o : cmd->options) {
        // Flags have no value name and are exempt, and an option marked repeatable, such as
        // support-bundle's --log, may appear any number of times.
        if (!o.option.valueName().isEmpty() && !o.repeatable && parser.values(o.option).size() > 1)
            return usageError(err, QStringLiteral("%1 is given more than once").arg(optionSynopsis(o.option)),
                              usage);
    }
    // Drops the command's words: "eeprom read 0x80 0 16" leaves 0x80, 0 and 16.
    const QStringList given = parser.positionalArguments().mid(wordCount);
    // A repeated argument is the last one and takes any number.
    qsizetype least = 0;
    // Without a repeated argument, no more words are taken than there are arguments.
    const qsizetype most = cmd->arguments.size();
    bool unbounded = false;
    for (const Argument& a : cmd->arguments) {
        // One and OneOrMore each need a word; Optional and Repeated need none. "eeprom read" needs
        // and takes 3 words; "keys program" needs 1 and takes any number.
        least += a.arity == Arity::One || a.arity == Arity::OneOrMore ? 1 : 0;
        unbounded = unbounded || a.arity == Arity::Repeated || a.arity == Arity::OneOrMore;
    }
    // given.size() is below least, which is at most the number of arguments, so
    // cmd->arguments[given.size()] is the first missing one: "eeprom read 0x80" says "eeprom read
    // needs ADDR".
    if (given.size() < least) {
        return usageError(
            err, QStringLiteral("%1 needs %2").arg(cmd->name, argumentSynopsis(cmd->arguments[given.size()])),
            usage);
    }
    // given[most] is the first word beyond the last argument.
    if (!unbounded && given.size() > most)
        return usageError(err, QStringLiteral("unexpected argument \"%1\"").arg(given[most]), usage);
    for (const Option& o : cmd->options) {
        // Checked only once the arguments pass, so a command missing both reports the argument
        // first.
        if (o.required && !parser.isSet(o.option))
            return usageError(err, QStringLiteral("%1 needs %2").arg(cmd->name, optionSynopsis(o.option)),
                              usage);
    }

    // With a command that does not write, a dry run would mean nothing, so it is refused before
    // anything runs.
    if (options.dryRun && !writesToStation(*cmd))
        return usageError(
            err,
            QStringLiteral("--dry-run goes with a command that writes to the station, not %1").arg(cmd->name),
            helpHint);
    // A dry run writes nothing, whatever the answers: its questions go on to show what would change.
    CliPrompter prompter(err, options.yes || options.dryRun);
    // Every file the run reads or writes besides the command's own is judged before the station is reached.
    const QString settingsFile =
        options.settingsFile.isEmpty() ? ToolSettings::defaultFilePath() : options.settingsFile;
    // A settings file that does not exist is not judged here; one that exists must pass
    // inputProblem within kToolSettingsLimit.
    if (QFileInfo::exists(settingsFile)) {
        if (const QString problem = files::inputProblem(settingsFile, files::kToolSettingsLimit);
            !problem.isEmpty())
            return usageError(err, QStringLiteral("the tool settings file: %1").arg(problem), helpHint);
    }
    // Both the log sent to standard output and the JSON answer would go to out, mixing the two.
    if (options.logFile == files::kStandardOutput && options.json)
        return usageError(err, QStringLiteral("--log - and --json would both print on standard output"),
                          helpHint);
    // A log path that cannot be written is found now, with status 2, rather than after the station
    // has been written.
    if (!options.logFile.isEmpty() && options.logFile != files::kStandardOutput) {
        if (const QString problem = files::outputProblem(options.logFile); !problem.isEmpty())
            return usageError(err, QStringLiteral("--log: %1").arg(problem), helpHint);
    }
    Context context(options, parser, prompter, err);
    // Lets the command find its own arguments after its words among the parser's positional
    // arguments.
    context.wordCount = wordCount;
    // The command's answer and any lines it prints as it goes use this stream; errors go to err.
    context.out = out;
    int status = kOk;
    bool explained = false;
    InterruptScope interrupts;
    try {
        // Each exception maps to a status. UsageError and FileError set explained, so no fallback
        // reason is added for them.
        status = cmd->handler(context);
    } catch (const UsageError& e) {
        prompter.error(QString::fromStdString(e.what()));
        // The usage line follows a UsageError's message, so the form the command expects is shown
        // with it.
        std::fprintf(err, "%s\n", qPrintable(usage));
        status = kUsage;
        explained = true;
    } catch (const FileError&) {
        status = kUsage;  // the page has said why
        explained = true;
    } catch (const CommandFailed& e) {
        status = e.status;
    } catch (const SilentAbort&) {
        // SilentAbort carries no message, so one is given here.
        prompter.error(QStringLiteral("A reply of the station could not be decoded."));
        status = kFailed;
    } catch (const std::exception& e) {
        prompter.error(QString::fromLocal8Bit(e.what()));
        status = kFailed;
    }
    // Status 2 promises that nothing reached the station; a refusal after the first report is a failure.
    Session* opened = context.openSession();
    // Any report written to the adaptor counts as having reached the station.
    const bool sent = opened && opened->hid().reportsWritten() > 0;
    // A handler that reads the station and then throws UsageError ends with status 1, since its
    // read has already sent reports.
    if (status == kUsage && sent)
        status = kFailed;
    // An interrupt replaces any status, kOk included, with kInterrupted, and its text tells what
    // the station now holds.
    if (const int signal = interruptSignal(); signal != 0) {
        status = kInterrupted;
        prompter.error(interruptedText(signal, context));
    }
    // Added only when nothing has explained the status: no UsageError or FileError, and no error
    // reported.
    if (status != kOk && !explained && prompter.lastError().isEmpty())
        prompter.error(QStringLiteral("%1: %2").arg(cmd->name, fallbackReason(status)));

    // The log, then the answer: --json prints the status once nothing can change it any more.
    if (opened && !options.logFile.isEmpty()) {
        // Rendered in the --log-format chosen, or in the format GlobalOptions holds when none was
        // given.
        const QByteArray log = protocol::decodedFile(opened->log().lines(), options.logFormat);
        QString error;
        const bool written = options.logFile == files::kStandardOutput
                                 ? writeStandardOutput(out, log, &error)
                                 : files::writeOutput(options.logFile, log, &error);
        if (!written)
            status = lateFailure(prompter, *cmd, options, status, sent,
                                 QStringLiteral("the log could not be written: %1").arg(error));
    }
    // ferror stays set after any failed write on out, including lines a command printed as it
    // went, such as batch's result lines.
    if (std::ferror(out))  // a command that answered as it went
        status = lateFailure(prompter, *cmd, options, status, sent,
                             QStringLiteral("standard output could not be written"));
    // Only a run whose changes were reviewed lists them. A connectors change keeps its section in
    // the key, since the same key recurs in each connector's section.
    if (opened && opened->review().reviewed()) {
        QJsonArray changes;
        for (const Change& ch : opened->review().all())
            changes.append(QJsonObject{
                {QStringLiteral("page"), ch.page},
                {QStringLiteral("key"),
                 ch.page == QLatin1String("connectors") ? ch.section + QLatin1Char('/') + ch.key : ch.key},
                {QStringLiteral("station"), ch.station},
                {QStringLiteral("new"), ch.proposed}});
        context.json[QStringLiteral("changes")] = changes;
    }
    QByteArray answer;
    if (options.json) {
        QJsonObject json = context.json;
        // The status is added last, once nothing can change it.
        json[QStringLiteral("status")] = status;
        if (status != kOk && !prompter.lastError().isEmpty())
            json[QStringLiteral("error")] = prompter.lastError();
        answer = QJsonDocument(json).toJson(QJsonDocument::Compact) + '\n';
    } else if (!context.text().isEmpty()) {
        // Without --json, the collected text lines go out as one block in the local 8-bit
        // encoding.
        answer = context.text().join(QLatin1Char('\n')).toLocal8Bit() + '\n';
    }
    QString error;
    // Nothing more is written to an out already in error, since that error was reported at the
    // ferror check above.
    if (!answer.isEmpty() && !std::ferror(out) && !writeStandardOutput(out, answer, &error))
        status = lateFailure(prompter, *cmd, options, status, sent, error);
    return status;
}

}  // namespace sd::cli
