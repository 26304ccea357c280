// An INI document held in memory: the page data stores, the configuration files and the tool settings are
// made of it. No file behind it; it touches the disk only in loadFromFile/saveToFile.
//
// Section and key names are compared without regard to case and kept in the order they arrived. Each section
// keeps its lines as read, so a document read and written again gives the same key lines: the integrity code
// of configuration files is computed over exactly those lines.
#pragma once

#include "platform/SafeFile.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace sd {

class IniDocument {
  public:
    // Values come back as stored. A key line "Key=Value" has the key before the first '=' (surrounding
    // blanks ignored) and the value after it, unchanged.
    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
    // Replaces the value of an existing key in its line (the key keeps its spelling and place); a new key
    // goes to the end of its section, a new section to the end of the document.
    void WriteString(const QString& section, const QString& key, const QString& value);

    // Decimal, or hexadecimal after "0x" or "$"; anything else, or a number outside int, gives the default.
    int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
    void WriteInteger(const QString& section, const QString& key, int value);  // decimal text
    // An integer other than 0 is true; a value that is not a number gives the default.
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;
    void WriteBool(const QString& section, const QString& key, bool value);  // "1" or "0"

    // Whether two section or key names are one to the document: case and surrounding blanks do not count.
    static bool sameName(QStringView a, QStringView b);

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    // Section names, each once, in document order.
    QStringList ReadSections() const;
    // Key names of the section, each once, in the section's order.
    QStringList ReadSection(const QString& section) const;
    // Every line the section holds, in order: its "key=value" lines (a repeated key too) and any other
    // non-comment line it was read with.
    QStringList ReadSectionValues(const QString& section) const;
    void EraseSection(const QString& section);
    // Removes every line of the key from the section.
    void DeleteKey(const QString& section, const QString& key);
    void Clear();

    // The document as written: "[Section]", its lines, one empty line after each section.
    QStringList GetStrings() const;
    // Replaces the content. Lines are trimmed; empty lines, lines starting with ';' and lines before the
    // first section are dropped.
    void SetStrings(const QStringList& lines);

    // The written lines, each ended by CR LF.
    QString toText() const;
    // Reads text with CR LF or LF line ends.
    static IniDocument fromText(const QString& text);

    // Windows-1252 text with CR LF line ends; reading accepts LF. On failure the document is unchanged and
    // the reason is given. A file larger than limit, or not a regular file, is not read.
    bool loadFromFile(const QString& path, QString* error, qint64 limit = files::kConfigurationLimit);
    // Atomic: the file is either the complete new document or left as it was.
    bool saveToFile(const QString& path, QString* error) const;

  private:
    struct Line {
        QString text;
        QString foldedKey;  // empty for a line that is not a key line
    };
    struct Section {
        QString name;
        std::vector<Line> lines;
        QHash<QString, qsizetype> firstKeyLine;  // folded key -> index of its first line
        void reindex();
    };

    const Section* find(const QString& name) const;
    Section* find(const QString& name);
    const Line* findLine(const QString& section, const QString& key) const;
    void reindex();

    std::vector<Section> sections_;
    QHash<QString, qsizetype> firstSection_;  // folded name -> index of its first section
};

}  // namespace sd
