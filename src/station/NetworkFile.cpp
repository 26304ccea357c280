#include "station/NetworkFile.h"

#include "link/Conversie.h"
#include "platform/AnsiText.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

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

QString nameOf(const QString& line) {
    QString name;
    readField(line, 0, &name);
    return name;
}

QString withoutName(const QString& line) {
    // From the comma that ends the name, so that a quoted name holding a comma is skipped whole.
    QString name;
    return line.mid(readField(line, 0, &name));
}

NetworkValues valuesOf(const NetworkLine& line) {
    return {line.name, line.apnName, line.user, line.pass, line.portModem, line.ocpp, line.url};
}

QString integrityLine(const QStringList& lines) {
    qsizetype length = 0;
    for (const auto& line : lines)
        length += line.size() + kLineEnd.size();
    const QString crcAndLength =
        FormatHex(7, 8, TextCrcOfLines(lines, kCrcGenerator)) + FormatHex(7, 8, quint64(length));
    return FormatHex(3, 8, TextChecksum(crcAndLength, 0, QChar(0))) + crcAndLength;
}

void sortLines(QStringList& lines) {
    // Lines that differ only in case keep one fixed order, whatever order they came in.
    std::sort(lines.begin(), lines.end(), [](const QString& a, const QString& b) {
        const int folded = QString::compare(a, b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : QString::compare(a, b, Qt::CaseSensitive) < 0;
    });
}

namespace {

// Held for one read-modify-write only, never across a question to the user: a lock older than QLockFile's
// stale time (30 s) may be taken over.
constexpr int kLockWaitMs = 10000;

bool lock(QLockFile& file, const QString& path, const QString& what, QString* error) {
    if (file.tryLock(kLockWaitMs))
        return true;
    if (error) {
        qint64 pid = 0;
        QString host, program;
        if (file.error() == QLockFile::LockFailedError && file.getLockInfo(&pid, &host, &program)) {
            *error = QStringLiteral("The network file %1 is in use by %2 (process %3); try again.")
                         .arg(QDir::toNativeSeparators(path), program)
                         .arg(pid);
        } else {
            *error = withReason(what, path, QStringLiteral("no lock file can be made beside it"));
        }
    }
    return false;
}

enum class Content { Sealed, Resealed, Rejected };

// The networks of a file's lines (integrity line first), sorted and without the sentinel.
Content networksOf(QStringList fileLines, QStringList* networks) {
    networks->clear();
    if (fileLines.isEmpty())
        return Content::Sealed;
    const QString first = fileLines.takeFirst();
    const bool marked = first == kResealMarker;
    if (!marked && first != integrityLine(fileLines))
        return Content::Rejected;
    fileLines.removeAll(kSentinelLine);
    sortLines(fileLines);
    *networks = std::move(fileLines);
    return marked ? Content::Resealed : Content::Sealed;
}

// The file's bytes beside it under a name no other file has, before the file is replaced.
bool keepRejected(const QString& path, QString* keptAs, QString* error) {
    const QString stem = path + QStringLiteral(".rejected-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = stem;
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = stem + QStringLiteral("-%1").arg(n);
    QFile file(path);
    if (!file.copy(name)) {
        if (error)
            *error = withReason(QStringLiteral("Cannot keep a copy of the network file"), path,
                                file.errorString());
        return false;
    }
    *keptAs = name;
    return true;
}

bool readLines(const QString& path, QStringList* lines, QString* error) {
    QString reason;
    if (!loadLines(path, lines, &reason, files::kNetworkFileLimit)) {
        if (error)
            *error = withReason(QStringLiteral("Cannot read the network file"), path, reason);
        return false;
    }
    // Saved as UTF-16 (or not text at all): read as Windows-1252 it would only fail its check, and every
    // network would seem to be missing from it.
    for (qsizetype n = 0; n < lines->size(); ++n) {
        if (lines->at(n).contains(QChar(0))) {
            if (error)
                *error = QStringLiteral(
                             "%1 is not a network file: line %2 holds a NUL byte, so it is not "
                             "Windows-1252 text (UTF-16 text holds them).")
                             .arg(QDir::toNativeSeparators(path))
                             .arg(n + 1);
            lines->clear();
            return false;
        }
    }
    return true;
}

}  // namespace

bool loadNetworkFile(const QString& path, LoadResult* result, QString* error) {
    *result = LoadResult{};
    if (!QFileInfo::exists(path)) {
        // Loading writes nothing: the first change creates the file. In a folder that is not there it never
        // could be, which is said now rather than at the first Add.
        if (!QFileInfo(path).absoluteDir().exists()) {
            if (error)
                *error = withReason(QStringLiteral("Cannot create the network file"), path,
                                    QStringLiteral("its folder does not exist"));
            return false;
        }
        result->missing = true;
        return true;
    }
    QStringList fileLines;
    if (!readLines(path, &fileLines, error))
        return false;
    switch (networksOf(fileLines, &result->lines)) {
        case Content::Sealed:
            return true;
        case Content::Rejected:
            // The file stays as it is until the next change, which keeps a copy of it first.
            result->rejected = true;
            return true;
        case Content::Resealed:
            break;
    }
    UpdateResult sealed;
    if (!updateNetworkFile(
            path, [](QStringList&, QString*) { return true; }, &sealed, error))
        return false;
    result->lines = sealed.lines;
    result->resealed = true;
    return true;
}

bool updateNetworkFile(const QString& path, const ListChange& change, UpdateResult* result, QString* error) {
    *result = UpdateResult{};
    QLockFile lockFile(path + QStringLiteral(".lock"));
    if (!lock(lockFile, path, QStringLiteral("Cannot write the network file"), error))
        return false;
    QStringList fileLines;
    if (QFileInfo::exists(path) && !readLines(path, &fileLines, error))
        return false;
    QStringList lines;
    const bool rejected = networksOf(fileLines, &lines) == Content::Rejected;
    if (!change(lines, &result->refusal)) {
        result->lines = lines;
        return false;
    }
    if (rejected && !keepRejected(path, &result->keptAs, error))
        return false;
    lines.removeAll(kSentinelLine);
    sortLines(lines);
    if (!saveNetworkFile(path, lines, error))
        return false;
    result->lines = std::move(lines);
    return true;
}

bool saveNetworkFile(const QString& path, QStringList lines, QString* error) {
    lines.removeAll(kSentinelLine);
    for (const auto& line : lines) {
        // Stored otherwise, the line would not read back as it is: a '?' in place of a character, or two
        // lines, and the file would fail its own check.
        if (!fitsWindows1252(line) || line.contains(u'\r') || line.contains(u'\n')) {
            if (error)
                *error =
                    withReason(QStringLiteral("Cannot write the network file"), path,
                               QStringLiteral("a network holds a line break or a character the file cannot "
                                              "store"));
            return false;
        }
    }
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

QString failedCheckText(const QString& path) {
    return QStringLiteral(
               "The network file %1 failed its integrity check: it has been changed outside this "
               "tool, so its networks are not shown.")
        .arg(QDir::toNativeSeparators(path));
}

QString keptText(const QString& path, const QString& keptAs) {
    return QStringLiteral(
               "The network file %1 had failed its integrity check. Its former content has been "
               "kept as %2.")
        .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(keptAs));
}

}  // namespace sd::network
