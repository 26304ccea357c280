/*
 * Writes and reads the tool's CSV text: field quotes a value for writing, lines turns a file's
 * bytes into lines, and splitLine cuts one line into fields. Lines are split on '\n' before fields
 * are, so a quoted field holding a line break reaches splitLine as two lines, and the first of
 * them fails with an open quote.
 */
#include "platform/Csv.h"

namespace sd::csv {

QString field(const QString& text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    // Each quote is doubled inside the surrounding quotes: say "hi" becomes "say ""hi""".
    return QLatin1Char('"') + QString(text).replace(QLatin1String("\""), QLatin1String("\"\"")) +
           QLatin1Char('"');
}

// One line's fields; a quoted field may hold commas and doubled quotes. False on a broken quote.
bool splitLine(const QString& line, QStringList* fields) {
    fields->clear();
    QString field;
    bool quoted = false;
    bool wasQuoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == QLatin1Char(',')) {
            *fields << field;
            field.clear();
            wasQuoted = false;
        } else if (c == QLatin1Char('"') && field.isEmpty() && !wasQuoted) {
            quoted = true;
            wasQuoted = true;
        } else if (wasQuoted) {
            return false;  // text after a closing quote
        } else {
            field += c;
        }
    }
    *fields << field;
    // An empty line yields one empty field and "a," yields "a" plus an empty field; an unclosed
    // quote fails with the fields left partly filled.
    return !quoted;
}

bool lines(const QByteArray& bytes, QStringList* out) {
    const QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    const QString text = QString::fromUtf8(body);
    // Invalid UTF-8 decodes to replacement characters, so the round trip differs and the bytes are
    // refused with *out untouched.
    if (text.toUtf8() != body)
        return false;
    *out = text.split(QLatin1Char('\n'));
    for (QString& l : *out) {
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    }
    while (!out->isEmpty() && out->last().isEmpty())
        out->removeLast();
    return true;
}

}  // namespace sd::csv
