// Every file the tool reads or writes goes through here. Inputs are regular files within their format's limit
// (a device or FIFO would be read without end); outputs are regular files written whole or not at all, each
// write, flush and sync checked, so a full disk is an error naming the file and the old file stays. No
// station and no widget here.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace sd::files {

constexpr qint64 kMiB = 1024 * 1024;
// What each input may hold: several times what the tool itself writes into it, far below what would strain
// the tool's memory.
constexpr qint64 kConfigurationLimit = 1 * kMiB;  // configuration (.kvr, default.dat), snapshot
constexpr qint64 kNetworkFileLimit = 1 * kMiB;
constexpr qint64 kWhitelistCsvLimit = 1 * kMiB;
constexpr qint64 kScenarioLimit = 1 * kMiB;
constexpr qint64 kToolSettingsLimit = 1 * kMiB;
constexpr qint64 kValuesLimit = 16 * kMiB;
constexpr qint64 kResultsLimit = 64 * kMiB;
constexpr qint64 kFirmwareLimit = 4 * kMiB;
// A saved diagnostics export: the 64 KiB log decodes to well under a mebibyte.
constexpr qint64 kDiagnosticsLimit = 4 * kMiB;
// A communication log (--log, Save History) of a long production run.
constexpr qint64 kLogLimit = 64 * kMiB;

// "-" as an output: standard output.
inline const QString kStandardOutput = QStringLiteral("-");

// Why this path cannot be read as an input of at most limit bytes (not there, not a regular file, larger
// than the limit: the file, the limit and its size named); empty when it can.
QString inputProblem(const QString& path, qint64 limit);
// The whole file, when inputProblem has nothing against it and it reads; otherwise *error says why.
std::optional<QByteArray> readInput(const QString& path, qint64 limit, QString* error);

// Why this path cannot take a save (its folder missing or not writable, a folder, a device, FIFO or socket
// in its place, a file that may not be replaced); empty when it can. Proven by making the temporary file the
// save would make, and taking it away again: nothing at the path changes.
QString outputProblem(const QString& path);
// Writes bytes as the whole new content of path (a symbolic link is written through), or leaves the file as
// it was and says why in *error, naming the file.
bool writeOutput(const QString& path, const QByteArray& bytes, QString* error);

}  // namespace sd::files
