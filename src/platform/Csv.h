// Comma-separated files as the tool writes and reads them: UTF-8 (a byte-order mark skipped), CR LF or LF,
// a field quoted when it holds a comma, a quote or a line break, a quote inside doubled.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace sd::csv {

// The field as it stands in a line, quoted where it must be.
QString field(const QString& text);
// One line's fields; a quoted field may hold commas and doubled quotes. False on a broken quote.
bool splitLine(const QString& line, QStringList* fields);
// The file's lines without their line ends, the empty lines at its end left out. False when it is not
// UTF-8 text.
bool lines(const QByteArray& bytes, QStringList* out);

}  // namespace sd::csv
