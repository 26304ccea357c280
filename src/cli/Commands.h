// The rows of stationdesk-cli's command table and the handlers they name. A command group is one file of
// handlers (DeviceCommands.cpp, NetworkCommands.cpp, …) plus its rows in Cli.cpp; parsing, usage errors and
// help come from the rows alone, so a handler only ever sees a command line that fits its row.
#pragma once

#include "cli/CliSession.h"

#include <QCommandLineOption>
#include <QList>
#include <QString>

namespace sd::config {
struct OpenResult;
}

namespace sd::cli {

struct Argument {
    enum class Arity { One, Optional, Repeated, OneOrMore };  // Repeated: any number, none too
    QString name;                                             // as shown in help: UNIT, NAME
    QString help;
    Arity arity = Arity::One;
};

struct Option {
    QCommandLineOption option;
    bool required = false;
    bool repeatable = false;  // a valued option that may be given more than once (each value is used)
};

using Handler = int (*)(Context&);

struct Command {
    QString name;  // its words, group word first: "eeprom read", "network add"
    QList<Argument> arguments;
    QList<Option> options;
    QString help;  // one line
    Handler handler;
};

// Device and memory commands (DeviceCommands.cpp)
int cmdDevices(Context& c);
int cmdVersion(Context& c);
int cmdRestart(Context& c);
int cmdEepromRead(Context& c);
int cmdFlashRead(Context& c);

// Network commands (NetworkCommands.cpp)
int cmdNetworkList(Context& c);
int cmdNetworkAdd(Context& c);
int cmdNetworkRemove(Context& c);
int cmdNetworkProgram(Context& c);
int cmdNetworkShow(Context& c);

// Connector commands (ConnectorCommands.cpp)
int cmdConnectorsShow(Context& c);
int cmdConnectorsProgram(Context& c);

// Configuration key commands (KeysCommands.cpp)
int cmdKeysShow(Context& c);
// The station's configuration keys into the model, as Read ChargeStation reads them (the connector list's
// "Connector List:" gate needs them too). Throws CommandFailed when they cannot be read.
void readKeys(Context& c, ConfigurationKeysModel& model);
int cmdKeysProgram(Context& c);
// Whitelist commands (WhitelistCommands.cpp)
int cmdWhitelistRead(Context& c);
int cmdWhitelistClear(Context& c);
int cmdWhitelistProgram(Context& c);

// Snapshots (SnapshotCommands.cpp)
int cmdSnapshotsList(Context& c);
int cmdSnapshotsShow(Context& c);
int cmdRevert(Context& c);

// Diagnostics (DiagnosticsCommands.cpp)
int cmdDiagnostics(Context& c);

// Firmware (FirmwareCommands.cpp)
int cmdFirmware(Context& c);
// A firmware image's versions and whether its checks pass: 0 when they do, 1 when not, 2 when unreadable.
// The check command hands it what is neither a configuration nor a network file.
int checkFirmwareImage(Context& c, const QString& path);
// The support bundle (SupportCommands.cpp)
int cmdSupportBundle(Context& c);

// Station-wide commands and configuration files (ConfigurationCommands.cpp)
int cmdRead(Context& c);
int cmdProgram(Context& c);

// A configuration programmed page by page, shared by program and batch (ConfigurationCommands.cpp).
struct ProgrammedPage {
    const char* name;
    const char* caption;
};
// --pages: a comma-separated choice of keys, network and connectors (and of allowedOthers, given back in
// *others); programmed in the order keys, network, connectors.
QList<const ProgrammedPage*> chosenPages(const QString& value, QStringList* others = nullptr,
                                         const QStringList& allowedOthers = {});
// The file checked as Open checks it, before the station is touched: a refused file ends the command with
// status 2.
config::OpenResult checkedFile(Context& c, const QString& path);
// Read ChargeStation on the session's models, its bar drawn on stderr. A failed read ends the command; the
// flow has said why. *swVersion, when asked, is the station's firmware version.
StationModels& readStation(Context& c, unsigned* swVersion = nullptr);
// The values the chosen pages' Program would refuse at this firmware, one line each: page, key, value, why.
QStringList refusedValues(StationModels& pages, const QList<const ProgrammedPage*>& chosen, unsigned sw);
// A checked configuration file programmed page by page on top of the station as read, as one operation of
// the write guard (one snapshot before its first write). Stops at the first page that fails. `opened` null:
// the pages hold what is to be written already.
int programFile(Context& c, const config::OpenResult* opened, const QList<const ProgrammedPage*>& chosen,
                bool pagesNamed, unsigned sw, StationModels& pages);
// The snapshot the write guard kept for the operation, as a line of the answer and in --json.
void reportSnapshot(Context& c);

// One operation of the write guard, whichever way the command ends.
class GuardedOperation {
  public:
    GuardedOperation(Context& c, const QString& name);
    ~GuardedOperation();
    GuardedOperation(const GuardedOperation&) = delete;
    GuardedOperation& operator=(const GuardedOperation&) = delete;

  private:
    WriteGuard& guard_;
};

// Production mode (BatchCommands.cpp)
int cmdBatch(Context& c);
int cmdDiff(Context& c);
int cmdCheck(Context& c);

}  // namespace sd::cli
