#include "station/ConfigurationFile.h"

#include "platform/AnsiText.h"

#include "link/Conversie.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <optional>

namespace sd::config {

namespace {

const QString kFile = QStringLiteral("File");
const QString kOldEnvelope = QStringLiteral("ConfigurationFile");
const QString kName = QStringLiteral("Name");
const QString kCode = QStringLiteral("Code");
constexpr std::uint32_t kGenerator = 0x8005;

QString overriddenDefaultPath;

bool isCodeLine(const QString& line) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq >= 0 && line.left(eq).trimmed().compare(kCode, Qt::CaseInsensitive) == 0;
}

// The order of the lower-cased texts; equal texts keep their order.
void sortFolded(QStringList& texts) {
    std::stable_sort(texts.begin(), texts.end(),
                     [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
}

QString hex4(unsigned value) {
    return QStringLiteral("%1").arg(value & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

QString integrityCode(const IniDocument& file, bool alsoOldEnvelope) {
    QStringList sections = file.ReadSections();
    sortFolded(sections);
    QString code;
    for (const QString& section : sections) {
        // Over the lines as a reader gets them back: reading trims every line, so a value ending in a space
        // (which no file keeps) must not make the saved file's code differ from the opened one's; and a
        // character Windows-1252 has no code for comes back as the '?' the file holds.
        QStringList lines = file.ReadSectionValues(section);
        for (QString& line : lines)
            line = fromWindows1252(toWindows1252(line)).trimmed();
        // Named as the document finds it: "[File ]" is the section File whose Code a seal writes.
        const bool envelope = IniDocument::sameName(section, kFile) ||
                              (alsoOldEnvelope && IniDocument::sameName(section, kOldEnvelope));
        if (envelope)
            lines.removeIf(isCodeLine);
        sortFolded(lines);
        code += hex4(TextCrcOfLines(lines, kGenerator));
    }
    return code + hex4(TextChecksum(code, 0, QChar(0)));
}

bool isOldLayout(const IniDocument& file) {
    return file.ReadString(kFile, kName, {}).isEmpty();
}

Verdict checkOpened(IniDocument& file, const QString& fileName) {
    const bool old = isOldLayout(file);
    const QString name = old ? file.ReadString(kOldEnvelope, kName, {}) : file.ReadString(kFile, kName, {});
    // The code is read where it is stored and, when re-sealed, written back there: a code written into a new
    // File section of an older file would change the sections it is computed over.
    QString codeSection = kFile;
    QString stored = file.ReadString(kFile, kCode, {});
    if (stored.isEmpty()) {
        codeSection = kOldEnvelope;
        stored = file.ReadString(kOldEnvelope, kCode, {});
    }
    const QString computed = integrityCode(file, true);
    Verdict sealed = Verdict::Legal;
    if (stored == kResealMarker) {
        stored = computed;
        file.WriteString(codeSection, kCode, computed);
        sealed = Verdict::Resealed;
    }
    if (name != fileName || stored != computed)
        return Verdict::NotLegal;
    return sealed;
}

QString whyNotLegal(const IniDocument& file, const QString& fileName) {
    IniDocument copy = file;
    if (checkOpened(copy, fileName) != Verdict::NotLegal)
        return {};
    const bool old = isOldLayout(file);
    const QString name = old ? file.ReadString(kOldEnvelope, kName, {}) : file.ReadString(kFile, kName, {});
    if (name.isEmpty())
        return QStringLiteral("it names itself nowhere (no File/Name, no ConfigurationFile/Name)");
    if (name != fileName)
        return QStringLiteral("it was saved as \"%1\", not as \"%2\"").arg(name, fileName);
    const QString section = old ? kOldEnvelope : kFile;
    if (file.ReadString(kFile, kCode, {}).isEmpty() && file.ReadString(kOldEnvelope, kCode, {}).isEmpty())
        return QStringLiteral("section %1 holds no Code").arg(section);
    return QStringLiteral("its code does not match its content: it was changed after it was saved");
}

QString whyRepeated(const QStringList& lines) {
    std::optional<QString> section;  // none before the first: the reader ignores those lines
    QSet<QString> seen;
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.size() >= 2 && line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!section || line.startsWith(QLatin1Char(';')) || eq <= 0)
            continue;
        const QString key = *section + QLatin1Char('/') + line.left(eq).trimmed();
        const QString folded = key.toCaseFolded();
        if (seen.contains(folded))
            return QStringLiteral("it names %1 more than once").arg(key);
        seen.insert(folded);
    }
    return {};
}

void seal(IniDocument& file, const QString& fileName) {
    file.WriteString(kFile, kName, fileName);
    file.WriteInteger(kFile, QStringLiteral("Edit"), 1);
    file.WriteString(kFile, kCode, integrityCode(file, false));
}

QString defaultFilePath() {
    if (!overriddenDefaultPath.isEmpty())
        return overriddenDefaultPath;
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(kDefaultFileName);
    if (QFileInfo::exists(beside))
        return beside;
    QString installed = QStandardPaths::locate(QStandardPaths::AppDataLocation, kDefaultFileName);
    if (installed.isEmpty()) {
        // An installation's share folder, whatever the organisation name makes of AppDataLocation.
        const QString share = QDir(QCoreApplication::applicationDirPath())
                                  .filePath(QStringLiteral("../share/stationdesk/") + kDefaultFileName);
        if (QFileInfo::exists(share))
            installed = QFileInfo(share).canonicalFilePath();
    }
    return installed;
}

DefaultFile openDefaultFile(IniDocument* file) {
    file->Clear();
    const QString path = defaultFilePath();
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return DefaultFile::Missing;
    IniDocument read;
    QString error;
    if (!read.loadFromFile(path, &error))
        return DefaultFile::NotLegal;
    const bool marked = read.ReadString(kFile, kCode, {}) == kResealMarker;
    const QString computed = integrityCode(read, false);
    if (marked)
        read.WriteString(kFile, kCode, computed);
    if (read.ReadString(kFile, kName, {}) != kDefaultFileName ||
        read.ReadString(kFile, kCode, {}) != computed)
        return DefaultFile::NotLegal;
    // An installed default.dat may sit in a folder the user cannot write: the sealed document still serves.
    if (marked)
        read.saveToFile(path, &error);
    *file = read;
    return DefaultFile::Accepted;
}

void overrideDefaultFilePath(const QString& path) {
    overriddenDefaultPath = path;
}

}  // namespace sd::config
