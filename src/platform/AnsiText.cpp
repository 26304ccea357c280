/*
 * Converts between Qt strings and Windows-1252 bytes one character at a time, and builds the CR LF
 * text files that saveLines and loadLines pass through the files layer. toCode is the one encoder:
 * toWindows1252 writes '?' for exactly the characters fitsWindows1252 rejects. fromWindows1252 has
 * no failure case and maps every byte to some character.
 */
#include "platform/AnsiText.h"

#include "platform/SafeFile.h"

#include <array>

namespace sd {

namespace {
// 0x80..0x9F of Windows-1252; 0 marks the five codes it leaves undefined.
constexpr std::array<char16_t, 32> kHighControls{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Bytes 0x00..0x7F and 0xA0..0xFF share their values with Unicode, so é (U+00E9) is the byte 0xE9
// directly. Only the remaining characters are searched in the table, where index i gives the byte
// 0x80 + i.
int toCode(char16_t u) {
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == u && u != 0)
            return static_cast<int>(0x80 + i);
    }
    // The undefined codes read back as themselves; keep them byte-exact.
    if (u >= 0x80 && u <= 0x9F && kHighControls[u - 0x80] == 0)
        return u;
    // -1 means the character has no byte: toWindows1252 writes '?' for it and fitsWindows1252
    // rejects the text.
    return -1;
}
}  // namespace

QByteArray toWindows1252(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        const int code = toCode(c.unicode());
        out.append(static_cast<char>(code < 0 ? '?' : code));
    }
    return out;
}

QString fromWindows1252(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        // A zero entry means the byte has no defined character, so byte b becomes the code point
        // of the same number, which toCode turns back into b.
        const char16_t mapped = b >= 0x80 && b <= 0x9F ? kHighControls[b - 0x80] : 0;
        out += QChar(mapped ? mapped : char16_t{b});
    }
    return out;
}

bool fitsWindows1252(const QString& text) {
    for (QChar c : text) {
        if (toCode(c.unicode()) < 0)
            return false;
    }
    return true;
}

QByteArray textFile(const QStringList& lines) {
    QByteArray bytes;
    for (const auto& line : lines) {
        bytes += toWindows1252(line);
        bytes += "\r\n";
    }
    return bytes;
}

bool saveLines(const QString& path, const QStringList& lines, QString* error) {
    return files::writeOutput(path, textFile(lines), error);
}

bool loadLines(const QString& path, QStringList* lines, QString* error, qint64 limit) {
    const std::optional<QByteArray> read = files::readInput(path, limit, error);
    if (!read)
        return false;
    const QByteArray& all = *read;
    // Cleared only after the read succeeded, so on failure the caller's list is left as it was.
    lines->clear();
    qsizetype start = 0;
    // A final '\n' ends the loop without adding an empty last line. "a\r\nb" gives "a" and "b",
    // and an empty file gives no lines.
    while (start < all.size()) {
        qsizetype end = all.indexOf('\n', start);
        if (end < 0)
            end = all.size();
        QByteArray line = all.mid(start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        lines->append(fromWindows1252(line));
        start = end + 1;
    }
    return true;
}

}  // namespace sd
