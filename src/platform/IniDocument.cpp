/*
 * Keeps an INI document as sections of raw lines, with hash indexes from folded names to the first
 * section of each name and the first line of each key. ReadString, WriteString and the other
 * lookups go through find and findLine, so they see only the first of repeated sections or keys.
 * The repeats stay in the lines and GetStrings writes them back. EraseSection, DeleteKey and
 * SetStrings rebuild the index they shift, while WriteString only appends and extends the index in
 * place.
 */
#include "platform/IniDocument.h"

#include "platform/HexDigit.h"

#include "platform/AnsiText.h"

#include <limits>
#include <optional>

namespace sd {

namespace {

// Trims before folding, so " Port " and "port" are one name.
QString fold(QStringView name) {
    return name.trimmed().toString().toCaseFolded();
}

// "=value" has no name and is kept as a plain line, like any line without '='.
QString foldedKeyOf(const QString& line) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : fold(QStringView(line).left(eq));
}

std::optional<QString> sectionNameOf(const QString& line) {
    if (line.size() < 2 || !line.startsWith(QLatin1Char('[')) || !line.endsWith(QLatin1Char(']')))
        return std::nullopt;
    // The name is kept untrimmed, so "[ A ]" gives " A ", and "[]" is a section with an empty
    // name; lookups trim and fold anyway.
    return line.mid(1, line.size() - 2);
}

// Hand-written so that only ASCII digits count and a hex number never takes a sign.
std::optional<int> parseInteger(QStringView text) {
    // Only the outer blanks go: "- 5" fails, and so does "-0x10", since after the sign the 'x' is
    // no decimal digit.
    text = text.trimmed();
    int base = 10;
    bool negative = false;
    if (text.startsWith(u"0x", Qt::CaseInsensitive)) {
        base = 16;
        text = text.mid(2);
    } else if (text.startsWith(u'$')) {
        base = 16;
        text = text.mid(1);
    } else if (text.startsWith(u'-') || text.startsWith(u'+')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    // A bare "0x", "$", "+" or "-" fails here.
    if (text.isEmpty())
        return std::nullopt;
    // 2^31 lets "-2147483648" through. Checking after each digit keeps value small enough that
    // value * 16 + 15 never overflows qint64. "2147483648" passes this loop only to fail the range
    // check below.
    constexpr qint64 kLimit = qint64{std::numeric_limits<int>::max()} + 1;
    qint64 value = 0;
    for (QChar c : text) {
        const int digit = hexDigitValue(c);
        if (digit < 0 || digit >= base)
            return std::nullopt;
        value = value * base + digit;
        if (value > kLimit)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

}  // namespace

void IniDocument::Section::reindex() {
    firstKeyLine.clear();
    for (qsizetype i = 0; i < static_cast<qsizetype>(lines.size()); ++i) {
        // The first line of a key wins; later lines of the same key stay in lines but lookups
        // never reach them.
        if (!lines[i].foldedKey.isEmpty() && !firstKeyLine.contains(lines[i].foldedKey))
            firstKeyLine.insert(lines[i].foldedKey, i);
    }
}

void IniDocument::reindex() {
    firstSection_.clear();
    for (qsizetype i = 0; i < static_cast<qsizetype>(sections_.size()); ++i) {
        const QString folded = fold(sections_[i].name);
        // A repeated section name keeps pointing at its first section; later sections of that name
        // are only written back.
        if (!firstSection_.contains(folded))
            firstSection_.insert(folded, i);
    }
}

const IniDocument::Section* IniDocument::find(const QString& name) const {
    const auto it = firstSection_.constFind(fold(name));
    // The pointer points into sections_ and stays valid only until that vector next grows or
    // shrinks.
    return it == firstSection_.cend() ? nullptr : &sections_[*it];
}

IniDocument::Section* IniDocument::find(const QString& name) {
    const auto it = firstSection_.constFind(fold(name));
    return it == firstSection_.cend() ? nullptr : &sections_[*it];
}

const IniDocument::Line* IniDocument::findLine(const QString& section, const QString& key) const {
    const Section* s = find(section);
    if (!s)
        return nullptr;
    const auto it = s->firstKeyLine.constFind(fold(key));
    return it == s->firstKeyLine.cend() ? nullptr : &s->lines[*it];
}

QString IniDocument::ReadString(const QString& section, const QString& key,
                                const QString& defaultValue) const {
    const Line* line = findLine(section, key);
    if (!line)
        return defaultValue;
    // Everything after the first '=' is returned untouched: "Key = v" reads " v", and "a=b=c"
    // reads "b=c" under the key a.
    return line->text.mid(line->text.indexOf(QLatin1Char('=')) + 1);
}

void IniDocument::WriteString(const QString& section, const QString& key, const QString& value) {
    Section* s = find(section);
    if (!s) {
        // The new section keeps the name as given, indexed under its folded form; s is taken from
        // back() because push_back may have moved the vector.
        sections_.push_back(Section{section, {}, {}});
        firstSection_.insert(fold(section), static_cast<qsizetype>(sections_.size()) - 1);
        s = &sections_.back();
    }
    const QString folded = fold(key);
    const auto it = s->firstKeyLine.constFind(folded);
    if (it != s->firstKeyLine.cend()) {
        Line& line = s->lines[*it];
        // Keeps the text up to and including the first '=': "Port = 5" written with 7 becomes
        // "Port =7".
        line.text = line.text.left(line.text.indexOf(QLatin1Char('=')) + 1) + value;
        return;
    }
    s->lines.push_back(Line{key + QLatin1Char('=') + value, folded});
    if (!folded.isEmpty())
        s->firstKeyLine.insert(folded, static_cast<qsizetype>(s->lines.size()) - 1);
}

int IniDocument::ReadInteger(const QString& section, const QString& key, int defaultValue) const {
    const Line* line = findLine(section, key);
    if (!line)
        return defaultValue;
    const QStringView value = QStringView(line->text).mid(line->text.indexOf(QLatin1Char('=')) + 1);
    // A malformed or out-of-range value gives the default, not a partial number: "12ab" gives
    // defaultValue.
    return parseInteger(value).value_or(defaultValue);
}

void IniDocument::WriteInteger(const QString& section, const QString& key, int value) {
    WriteString(section, key, QString::number(value));
}

bool IniDocument::ReadBool(const QString& section, const QString& key, bool defaultValue) const {
    const Line* line = findLine(section, key);
    if (!line)
        return defaultValue;
    const QStringView value = QStringView(line->text).mid(line->text.indexOf(QLatin1Char('=')) + 1);
    const std::optional<int> number = parseInteger(value);
    // "2" and "-1" are true and "0x0" is false; "yes" or "true" gives the default.
    return number ? *number != 0 : defaultValue;
}

void IniDocument::WriteBool(const QString& section, const QString& key, bool value) {
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniDocument::SectionExists(const QString& section) const {
    return find(section) != nullptr;
}

bool IniDocument::ValueExists(const QString& section, const QString& key) const {
    return findLine(section, key) != nullptr;
}

QStringList IniDocument::ReadSections() const {
    QStringList names;
    for (qsizetype i = 0; i < static_cast<qsizetype>(sections_.size()); ++i) {
        // Only the section the index names is listed, so the first spelling of a repeated name is
        // the one shown.
        if (firstSection_.value(fold(sections_[i].name)) == i)
            names.append(sections_[i].name);
    }
    return names;
}

QStringList IniDocument::ReadSection(const QString& section) const {
    QStringList keys;
    if (const Section* s = find(section)) {
        for (qsizetype i = 0; i < static_cast<qsizetype>(s->lines.size()); ++i) {
            const Line& line = s->lines[i];
            // The same first-line rule applies to keys; the names are trimmed, so "Port =5" lists
            // "Port".
            if (!line.foldedKey.isEmpty() && s->firstKeyLine.value(line.foldedKey) == i)
                keys.append(line.text.left(line.text.indexOf(QLatin1Char('='))).trimmed());
        }
    }
    return keys;
}

QStringList IniDocument::ReadSectionValues(const QString& section) const {
    QStringList lines;
    if (const Section* s = find(section)) {
        for (const Line& line : s->lines)
            lines.append(line.text);
    }
    return lines;
}

void IniDocument::EraseSection(const QString& section) {
    const QString folded = fold(section);
    // Every section of that name goes, repeats included, and because the positions shift the whole
    // index is rebuilt.
    std::erase_if(sections_, [&](const Section& s) { return fold(s.name) == folded; });
    reindex();
}

void IniDocument::DeleteKey(const QString& section, const QString& key) {
    Section* s = find(section);
    if (!s)
        return;
    const QString folded = fold(key);
    // Only the first section of that name is searched, so a repeated section keeps its lines of
    // the key.
    std::erase_if(s->lines, [&](const Line& line) { return line.foldedKey == folded; });
    s->reindex();
}

void IniDocument::Clear() {
    sections_.clear();
    firstSection_.clear();
}

QStringList IniDocument::GetStrings() const {
    QStringList out;
    for (const Section& s : sections_) {
        out.append(QLatin1Char('[') + s.name + QLatin1Char(']'));
        for (const Line& line : s.lines)
            out.append(line.text);
        // An empty document gives no lines. The empty line after each section is dropped again on
        // reading, so a document written and read back keeps its sections and lines.
        out.append(QString());
    }
    return out;
}

bool IniDocument::sameName(QStringView a, QStringView b) {
    return fold(a) == fold(b);
}

void IniDocument::SetStrings(const QStringList& lines) {
    Clear();
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        // Only ';' marks a comment; a line starting with '#' is kept as a plain line of its
        // section.
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (const std::optional<QString> name = sectionNameOf(line)) {
            // Sections are collected unindexed and indexed once all the lines are in; a repeated
            // header starts a new, separate section.
            sections_.push_back(Section{*name, {}, {}});
            continue;
        }
        if (sections_.empty())
            continue;
        sections_.back().lines.push_back(Line{line, foldedKeyOf(line)});
    }
    for (Section& s : sections_)
        s.reindex();
    reindex();
}

QString IniDocument::toText() const {
    QString text;
    for (const QString& line : GetStrings())
        text += line + QLatin1String("\r\n");
    return text;
}

IniDocument IniDocument::fromText(const QString& text) {
    // The empty piece after a final '\n' is dropped by SetStrings like any other empty line.
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    IniDocument doc;
    doc.SetStrings(lines);
    return doc;
}

bool IniDocument::loadFromFile(const QString& path, QString* error, qint64 limit) {
    QStringList lines;
    if (!loadLines(path, &lines, error, limit))
        return false;
    SetStrings(lines);
    return true;
}

bool IniDocument::saveToFile(const QString& path, QString* error) const {
    // Characters without a Windows-1252 code are saved as '?', so such a value does not read back
    // as it was written.
    return saveLines(path, GetStrings(), error);
}

}  // namespace sd
