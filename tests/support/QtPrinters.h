// Readable Qt values in test failure messages. Every test executable gets this header before its own code
// (tests/CMakeLists.txt), so each comparison of Qt strings prints the same way.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <ostream>

namespace sd::test {

// Quoted; control characters (the frame's STX and ETX, padding zeros, 0xFF) and quotes escaped, everything
// else as UTF-8.
inline void printQuoted(const QString& s, std::ostream* os) {
    *os << '"';
    for (QChar c : s) {
        const char16_t u = c.unicode();
        char escape[8];
        if (u == u'"' || u == u'\\') {
            *os << '\\' << static_cast<char>(u);
        } else if (u == u'\r') {
            *os << "\\r";
        } else if (u == u'\n') {
            *os << "\\n";
        } else if (u < 0x20 || u == 0x7F || u == 0xFF) {
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(u));
            *os << escape;
        } else {
            *os << QString(c).toStdString();
        }
    }
    *os << '"';
}

}  // namespace sd::test

inline void PrintTo(const QString& s, std::ostream* os) {
    sd::test::printQuoted(s, os);
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '{';
    for (qsizetype i = 0; i < l.size(); ++i) {
        *os << (i ? ", " : "");
        sd::test::printQuoted(l[i], os);
    }
    *os << '}';
}
inline void PrintTo(const QByteArray& b, std::ostream* os) {
    *os << "hex " << b.toHex(' ').toStdString();
}
