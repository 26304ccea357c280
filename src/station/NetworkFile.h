// The network file: named network settings, one comma-separated line each, guarded by an integrity line.
// No widgets: the Network page and the command line share it.
#pragma once

#include "station/ConfigurationFile.h"
#include "station/NetworkRecords.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace sd::network {

// Written on the first line of a file in place of the integrity line, it makes the tool accept the file and
// seal it (for files prepared by hand or by a script).
using config::kResealMarker;
// The last item of the network chooser, "add a network", stands for this line in the list.
inline const QString kSentinelLine = QStringLiteral(",,,0,,0,,,");

// The nine fields of a network line, in file order.
struct NetworkLine {
    QString name, apnName, user;
    bool userAdjustable = false;
    QString pass;
    bool passAdjustable = false;
    QString portModem, ocpp, url;

    QStringList fields() const;
    static NetworkLine fromFields(const QStringList& fields);
};

// Fields joined by commas; a field holding a comma or a double quote is quoted, inner quotes doubled.
QString joinFields(const QStringList& fields);
QStringList splitFields(const QString& line);
QString toLine(const NetworkLine& network);
NetworkLine fromLine(const QString& line);
// The first field alone.
QString nameOf(const QString& line);
// The line from its first comma on: what two networks must share to be the same configuration.
QString withoutName(const QString& line);

// The values of the line as the page's store names them.
NetworkValues valuesOf(const NetworkLine& line);

// C (4 hex digits), R (8), L (8) over the lines, each followed by CR LF.
QString integrityLine(const QStringList& lines);
// Sorted without regard to case.
void sortLines(QStringList& lines);

// Every change of the file is made under a lock file beside it (path + ".lock"), on what the file holds at
// that moment, so that two programs adding at once both keep their networks.
struct LoadResult {
    QStringList lines;      // the networks, sorted; empty when the integrity check failed
    bool missing = false;   // the file does not exist (yet): an empty list, the first change creates it
    bool resealed = false;  // the file carried the re-seal marker and has been sealed
    bool rejected = false;  // the integrity line did not match: the list is empty, the file unchanged
};
// Loads the file; writes only to seal a file that carries the re-seal marker. A missing file is an empty
// list. False (with the reason) when it cannot be read, or is missing from a folder that does not exist.
bool loadNetworkFile(const QString& path, LoadResult* result, QString* error);

// Changes the list of networks; false (with a reason) leaves the file as it is.
using ListChange = std::function<bool(QStringList& lines, QString* refusal)>;
struct UpdateResult {
    QStringList lines;  // what the file holds afterwards, sorted
    QString keptAs;     // a file that failed its check was kept under this name before it was replaced
    QString refusal;    // why the change left the file alone
};
// Locks the file, reads it again, applies the change and saves. A file that fails its integrity check counts
// as an empty list, but its bytes are first kept as <file>.rejected-<yyyymmdd-hhmmss> beside it. False when
// the file could not be locked, read or written (the reason in error) or the change declined
// (result->refusal).
bool updateNetworkFile(const QString& path, const ListChange& change, UpdateResult* result, QString* error);

// Writes the integrity line and the sorted lines (the sentinel is never stored), atomically. The caller holds
// the lock (or owns the file alone). Lines that the file cannot hold as they are are refused.
bool saveNetworkFile(const QString& path, QStringList lines, QString* error);

// What the page and the command line say about a file that failed its integrity check.
QString failedCheckText(const QString& path);
QString keptText(const QString& path, const QString& keptAs);

}  // namespace sd::network
