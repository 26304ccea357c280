// The rows of stationdesk-cli's command table and the handlers they name. A command group is one file of
// handlers (DeviceCommands.cpp, NetworkCommands.cpp, …) plus its rows in Cli.cpp; parsing, usage errors and
// help come from the rows alone, so a handler only ever sees a command line that fits its row.
#pragma once

#include "cli/CliSession.h"

#include <QCommandLineOption>
#include <QList>
#include <QString>

namespace sd::cli {

struct Argument {
    enum class Arity { One, Optional, Repeated };
    QString name;  // as shown in help: UNIT, NAME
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
int cmdDiff(Context& c);
int cmdCheck(Context& c);

}  // namespace sd::cli
