// Firmware image files made for tests as the image maker makes them: the header's length, body check and
// header check computed over the text, so a test can build any image and then spoil one thing in it.
#pragma once

#include "link/Conversie.h"

#include <QString>
#include <QStringList>

namespace sd::test {

// `headerRest` follows the length field: the ChargePoint and ChargeBox versions (4 hex digits each) and
// whatever the maker writes after them. `lengthError` is added to the length the header states.
inline QStringList firmwareImage(const QString& headerRest, const QStringList& lines = {},
                                 int lengthError = 0) {
    QString body = QStringLiteral("00000000") + headerRest + QStringLiteral("\r\n");
    for (const auto& l : lines)
        body += l + QStringLiteral("\r\n");
    body.replace(0, 8, FormatHex(7, 8, static_cast<std::uint64_t>(body.size() + lengthError)));
    const QString crc = FormatHex(7, 8, TextCrc(body, 0, 0x04C11DB7));
    const QString headerTail = crc + body.section(QStringLiteral("\r\n"), 0, 0);
    QStringList out{FormatHex(3, 8, TextChecksum(headerTail, 0, QChar(0))) + headerTail};
    out += lines;
    return out;
}

// A station image with `count` lines of program text after the header.
inline QStringList stationImage(unsigned cpVersion, unsigned cbVersion, int count = 3) {
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("S1%1%2")
                     .arg(i, 4, 16, QLatin1Char('0'))
                     .arg(QString(30, QLatin1Char('A' + i % 6)));
    return firmwareImage(FormatHex(3, 8, cpVersion) + FormatHex(3, 8, cbVersion) + QStringLiteral(" KV"),
                         lines);
}

}  // namespace sd::test
