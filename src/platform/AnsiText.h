// Text files as the earlier Windows tool wrote them: Windows-1252, CR LF line ends. Reading accepts LF too.
// Every save is atomic: a complete new file or the old one, never a truncated one.
#pragma once

#include "platform/SafeFile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace sd {

// Characters without a Windows-1252 code become '?'.
QByteArray toWindows1252(const QString& text);
QString fromWindows1252(const QByteArray& bytes);
bool fitsWindows1252(const QString& text);

// The lines, each ended by CR LF, as a file holds them.
QByteArray textFile(const QStringList& lines);
// Writes the lines, each ended by CR LF, as files::writeOutput writes: on failure the old file is kept and
// *error names the file and the system's reason.
bool saveLines(const QString& path, const QStringList& lines, QString* error);
// Reads the lines of a file ended by CR LF or LF; false when it cannot be read, is not a regular file or is
// larger than limit (the configuration files' limit unless the format has its own).
bool loadLines(const QString& path, QStringList* lines, QString* error,
               qint64 limit = files::kConfigurationLimit);

}  // namespace sd
