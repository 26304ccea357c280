// The support bundle: what a service engineer sends a vendor when something went wrong, as one zip file.
// The tool's version and platform, the HID devices seen, the tool settings file, the decoded communication
// logs, the station's configuration without the APN user and password (sealed again) and the names of the
// snapshots, with a README naming every file and what was removed. No secret leaves, and nothing is altered
// to that end: the configuration is built without the APN user and password before it is sealed, the logs
// are masked where they are made, and a file that still holds a known secret is left out and named. Written
// with libarchive. No widgets.
#pragma once

#include "platform/IniDocument.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace sd {

class SnapshotStore;
class StationModels;

namespace bundle {

inline const QString kConfigurationName = QStringLiteral("station.kvr");

struct Log {
    QString name;       // where it came from: a file name, "communication window"
    QStringList lines;  // as HidLog holds them (or a saved raw log)
};

struct Input {
    QString program;  // "stationdesk-cli", "stationdesk"
    QStringList devices;
    QString settingsFile;  // the tool settings file's path
    std::vector<Log> logs;
    // The station's configuration (configurationFor), or nothing with the reason.
    std::optional<IniDocument> configuration;
    QString noConfiguration;
    QStringList snapshots;  // names only
    // Texts that must not leave in any form (the APN user and password as the tool knows them).
    QStringList secrets;
};

struct File {
    QString name;  // inside the archive
    QString what;  // its line in the README
    QByteArray bytes;
};

// The configuration the pages hold as read, with the APN user and password emptied, completed and sealed
// under kConfigurationName.
IniDocument configurationFor(StationModels& models);
// The secrets of what the pages hold: the APN user and password.
QStringList secretsOf(const StationModels& models);

// The snapshots of the store by name only: "SERIAL/ID", newest first.
QStringList snapshotNames(const SnapshotStore& store);

// Version, platform, Qt and hidapi, one per line.
QString aboutText(const QString& program);

// Every file of the bundle, the README first. A file holding a secret is left out (named in the README).
std::vector<File> files(const Input& input);
// Whether a text holds one of the secrets: as the whole value of a key=value line or a whole field of a log
// line, or as the hex of its bytes where a frame carries them as a text field of their own. Secrets shorter
// than kShortestChecked are left to the log's masking by address: that short, they would be found in
// ordinary text.
inline constexpr int kShortestChecked = 4;
bool holdsSecret(const QString& text, const QStringList& secrets);

// Writes the files as a zip archive, atomically. False with the reason.
bool writeZip(const QString& path, const std::vector<File>& files, QString* error);

}  // namespace bundle
}  // namespace sd
