#include "pages/NetworkFile.h"

#include "link/Conversie.h"
#include "platform/AnsiText.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace sd::network {

namespace {

constexpr int kFieldCount = 9;
constexpr std::uint32_t kCrcGenerator = 0x04C11DB7;
constexpr QChar kComma = u',';
constexpr QChar kQuote = u'"';
const QString kLineEnd = QStringLiteral("\r\n");
const QString kOne = QStringLiteral("1");
const QString kZero = QStringLiteral("0");

// Reads the field that starts at `pos` into `value`; gives the index of the comma that ends it, or the line's
// length. A quoted field without its closing quote runs to the end of the line.
qsizetype readField(const QString& line, qsizetype pos, QString* value) {
    value->clear();
    if (pos < line.size() && line.at(pos) == kQuote) {
        ++pos;
        while (pos < line.size()) {
            const QChar c = line.at(pos++);
            if (c != kQuote) {
                value->append(c);
            } else if (pos < line.size() && line.at(pos) == kQuote) {
                value->append(kQuote);
                ++pos;
            } else {
                break;
            }
        }
    }
    const qsizetype comma = line.indexOf(kComma, pos);
    const qsizetype end = comma < 0 ? line.size() : comma;
    value->append(QStringView(line).mid(pos, end - pos));
    return end;
}

QString quoted(const QString& field) {
    if (!field.contains(kComma) && !field.contains(kQuote))
        return field;
    QString inner = field;
    inner.replace(kQuote, QStringLiteral("\"\""));
    return kQuote + inner + kQuote;
}

QString withReason(const QString& what, const QString& path, const QString& reason) {
    return QStringLiteral("%1 %2: %3").arg(what, QDir::toNativeSeparators(path), reason);
}

}  // namespace

QStringList NetworkLine::fields() const {
    return {name,      apnName, user, userAdjustable ? kOne : kZero, pass, passAdjustable ? kOne : kZero,
            portModem, ocpp,    url};
}

NetworkLine NetworkLine::fromFields(const QStringList& fields) {
    const auto field = [&fields](qsizetype i) { return i < fields.size() ? fields.at(i) : QString(); };
    NetworkLine n;
    n.name = field(0);
    n.apnName = field(1);
    n.user = field(2);
    n.userAdjustable = field(3) == kOne;
    n.pass = field(4);
    n.passAdjustable = field(5) == kOne;
    n.portModem = field(6);
    n.ocpp = field(7);
    n.url = field(8);
    return n;
}

QString joinFields(const QStringList& fields) {
    QStringList out;
    out.reserve(fields.size());
    for (const auto& field : fields)
        out << quoted(field);
    return out.join(kComma);
}

QStringList splitFields(const QString& line) {
    QStringList fields;
    QString value;
    qsizetype pos = 0;
    for (;;) {
        pos = readField(line, pos, &value);
        fields << value;
        if (pos >= line.size())
            break;
        ++pos;
    }
    return fields;
}

QString toLine(const NetworkLine& network) {
    return joinFields(network.fields());
}

NetworkLine fromLine(const QString& line) {
    QStringList fields = splitFields(line);
    while (fields.size() < kFieldCount)
        fields << QString();
    return NetworkLine::fromFields(fields);
}

QString withoutName(const QString& line) {
    // From the comma that ends the name, so that a quoted name holding a comma is skipped whole.
    QString name;
    return line.mid(readField(line, 0, &name));
}

QString integrityLine(const QStringList& lines) {
    QString text;
    for (const auto& line : lines)
        text += line + kLineEnd;
    // Over the file's bytes: a character such as '€' is the byte 0x80 in the file, not its low 8 bits.
    text = QString::fromLatin1(toWindows1252(text));
    const QString crcAndLength =
        FormatHex(7, 8, TextCrc(text, 0, kCrcGenerator)) + FormatHex(7, 8, quint64(text.size()));
    return FormatHex(3, 8, TextChecksum(crcAndLength, 0, QChar(0))) + crcAndLength;
}

void sortLines(QStringList& lines) {
    // Lines that differ only in case keep one fixed order, whatever order they came in.
    std::sort(lines.begin(), lines.end(), [](const QString& a, const QString& b) {
        const int folded = QString::compare(a, b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : QString::compare(a, b, Qt::CaseSensitive) < 0;
    });
}

bool loadNetworkFile(const QString& path, LoadResult* result, QString* error) {
    *result = LoadResult{};
    QString reason;
    if (!QFileInfo::exists(path)) {
        if (!saveLines(path, {}, &reason)) {
            if (error)
                *error = withReason(QStringLiteral("Cannot create the network file"), path, reason);
            return false;
        }
        result->created = true;
        return true;
    }
    QStringList lines;
    if (!loadLines(path, &lines, &reason)) {
        if (error)
            *error = withReason(QStringLiteral("Cannot read the network file"), path, reason);
        return false;
    }
    if (lines.isEmpty())
        return true;
    const QString first = lines.takeFirst();
    if (first == kResealMarker) {
        if (!saveNetworkFile(path, lines, error))
            return false;
        result->resealed = true;
    } else if (first != integrityLine(lines)) {
        // The file stays as it is: the next save replaces it with the list then shown.
        result->rejected = true;
        return true;
    }
    lines.removeAll(kSentinelLine);
    sortLines(lines);
    result->lines = lines;
    return true;
}

bool saveNetworkFile(const QString& path, QStringList lines, QString* error) {
    lines.removeAll(kSentinelLine);
    // Sealed over the characters the file will hold, so that it passes its own check when read back.
    for (auto& line : lines)
        line = fromWindows1252(toWindows1252(line));
    sortLines(lines);
    lines.prepend(integrityLine(lines));
    QString reason;
    if (!saveLines(path, lines, &reason)) {
        if (error)
            *error = withReason(QStringLiteral("Cannot write the network file"), path, reason);
        return false;
    }
    return true;
}

}  // namespace sd::network
