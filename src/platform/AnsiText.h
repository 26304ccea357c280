// Text files as the earlier Windows tool wrote them: Windows-1252, CR LF line ends. Reading accepts LF too.
// Every save is atomic: a complete new file or the old one, never a truncated one.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace sd {

// Characters without a Windows-1252 code become '?'.
QByteArray toWindows1252(const QString& text);
QString fromWindows1252(const QByteArray& bytes);
bool fitsWindows1252(const QString& text);

// Writes the lines, each ended by CR LF. On failure gives the system's reason.
bool saveLines(const QString& path, const QStringList& lines, QString* error);
// Reads the lines of a file ended by CR LF or LF; false when it cannot be read.
bool loadLines(const QString& path, QStringList* lines, QString* error);

}  // namespace sd
