/*
 * Reads and writes production mode's two files. ValuesFile::parse checks a CSV of per-serial
 * values, stopping at the first problem, and indexes its rows by serial. unknownColumn then checks
 * those columns against a template and the programmed sections, and withValues lays one row over
 * the template. ResultsFile::open reads what earlier runs left, collects the done serials through
 * doneSerials and decides how the next append must repair a cut-off end. append writes and syncs
 * each line and adds done serials to the set.
 */
#include "station/Production.h"

#include "platform/Csv.h"
#include "platform/SafeFile.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace sd::production {

namespace {

QString at(int line, int column = 0) {
    return column > 0 ? QStringLiteral("line %1 column %2: ").arg(line).arg(column)
                      : QStringLiteral("line %1: ").arg(line);
}

// Detects leading or trailing whitespace; an empty text has none.
bool hasOuterBlanks(const QString& text) {
    return !text.isEmpty() && (text.front().isSpace() || text.back().isSpace());
}

// A whole line on disk before the call returns: a power cut after it cannot take the line back.
bool synced(QFile& file) {
    // flush only hands Qt's buffer to the system; _commit on Windows, or fsync elsewhere, then
    // asks the system to put the data on disk.
    if (!file.flush())
        return false;
#ifdef Q_OS_WIN
    return _commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

}  // namespace

std::optional<ValuesFile> ValuesFile::parse(const QByteArray& bytes, QString* error) {
    // Sets *error when a pointer is given and yields nothing, so each check below ends the parse
    // at the first problem.
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QStringList lines;
    if (!csv::lines(bytes, &lines))
        return fail(at(1) + QStringLiteral("the file is not UTF-8 text."));
    QStringList header;
    // The first header field must equal kSerialColumn exactly, case included.
    if (lines.isEmpty() || !csv::splitLine(lines.constFirst(), &header) ||
        header.constFirst() != kSerialColumn)
        return fail(at(1, 1) + QStringLiteral("the first column must be \"%1\".").arg(kSerialColumn));
    ValuesFile file;
    for (qsizetype i = 1; i < header.size(); ++i) {
        // Columns are 1-based in messages, so header index 1 is column 2.
        const int column = static_cast<int>(i + 1);
        const QString& name = header[i];
        const QStringList parts = name.split(QLatin1Char('/'));
        // A name needs exactly one slash with non-blank parts and no outer blanks: Network/Url
        // passes, while Network/Url/x and Network/ fail.
        if (parts.size() != 2 || parts[0].trimmed().isEmpty() || parts[1].trimmed().isEmpty() ||
            hasOuterBlanks(parts[0]) || hasOuterBlanks(parts[1]))
            return fail(at(1, column) +
                        QStringLiteral("\"%1\" is not a configuration key written Section/Key.").arg(name));
        // Duplicates are compared without case, so network/url after Network/Url is refused,
        // naming the earlier column.
        for (const Value& before : file.columns_) {
            if (before.section.compare(parts[0], Qt::CaseInsensitive) == 0 &&
                before.key.compare(parts[1], Qt::CaseInsensitive) == 0)
                return fail(at(1, column) +
                            QStringLiteral("%1 is named in column %2 already.").arg(name).arg(before.column));
        }
        // Columns keep the file's spelling; their value stays empty and is filled only in rows.
        file.columns_.push_back({parts[0], parts[1], {}, column});
    }
    for (qsizetype n = 1; n < lines.size(); ++n) {
        const int line = static_cast<int>(n + 1);
        QStringList fields;
        if (!csv::splitLine(lines[n], &fields))
            return fail(at(line) + QStringLiteral("a quoted field is not closed as it should be."));
        // A row with more or fewer fields than the header is refused rather than padded.
        if (fields.size() != header.size())
            return fail(at(line) + QStringLiteral("%1 fields where the first line has %2.")
                                       .arg(fields.size())
                                       .arg(header.size()));
        StationValues row{fields.constFirst(), line, {}};
        if (row.serial.isEmpty() || hasOuterBlanks(row.serial))
            return fail(at(line, 1) +
                        QStringLiteral("the serial \"%1\" is empty or has blanks at its start or end.")
                            .arg(row.serial));
        // Unlike column names, serials are compared with case; the message names the line of the
        // row that already holds the serial.
        if (const auto before = file.bySerial_.constFind(row.serial); before != file.bySerial_.constEnd())
            return fail(at(line, 1) + QStringLiteral("serial %1 has a row at line %2 already.")
                                          .arg(row.serial)
                                          .arg(file.rows_[static_cast<std::size_t>(*before)].line));
        for (const Value& column : file.columns_) {
            // column.column is 1-based, so the field is at column.column - 1.
            const QString& value = fields[column.column - 1];
            if (value.isEmpty())
                continue;  // nothing of its own: the template's value stays
            if (hasOuterBlanks(value))
                return fail(
                    at(line, column.column) +
                    QStringLiteral("\"%1\" has blanks at its start or end, which a configuration file "
                                   "does not keep.")
                        .arg(value));
            row.values.push_back({column.section, column.key, value, column.column});
        }
        // The stored index is the row's position in rows_, taken before the push_back.
        file.bySerial_.insert(row.serial, static_cast<qsizetype>(file.rows_.size()));
        file.rows_.push_back(std::move(row));
    }
    return file;
}

const StationValues* ValuesFile::find(const QString& serial) const {
    const auto it = bySerial_.constFind(serial);
    // The pointer points into rows_, so it is only good while this ValuesFile lives unchanged.
    return it == bySerial_.constEnd() ? nullptr : &rows_[static_cast<std::size_t>(*it)];
}

QString unknownColumn(const ValuesFile& values, const IniDocument& templ, const QStringList& sections) {
    // Columns are checked in file order, the template's key before the section, so the first
    // failing column decides the message.
    for (const Value& column : values.columns()) {
        const QString name = column.section + QLatin1Char('/') + column.key;
        if (!templ.ValueExists(column.section, column.key))
            return at(1, column.column) + QStringLiteral("the template has no key %1.").arg(name);
        // Sections match the programmed pages without regard to case.
        const bool programmed = std::any_of(sections.begin(), sections.end(), [&column](const QString& s) {
            return column.section.compare(s, Qt::CaseInsensitive) == 0;
        });
        if (!programmed)
            return at(1, column.column) +
                   QStringLiteral("%1 belongs to a page that is not programmed (--pages).").arg(name);
    }
    return {};
}

IniDocument withValue(const IniDocument& templ, const Value& value) {
    IniDocument out = templ;
    out.WriteString(value.section, value.key, value.value);
    return out;
}

// Works on a copy, so the template is unchanged. A row holds only non-empty fields, so an empty
// cell leaves the template's value.
IniDocument withValues(const IniDocument& templ, const StationValues& row) {
    IniDocument out = templ;
    for (const Value& v : row.values)
        out.WriteString(v.section, v.key, v.value);
    return out;
}

QString resultLine(const Result& r) {
    // Serial, message and snapshot go through csv::field, while time and outcome are written as
    // they are; the five fields follow kResultsHeader.
    return QStringList{r.time.toUTC().toString(Qt::ISODateWithMs), csv::field(r.serial), r.outcome,
                       csv::field(r.message), csv::field(r.snapshot)}
        .join(QLatin1Char(','));
}

std::optional<QSet<QString>> doneSerials(const QByteArray& bytes, QString* error) {
    QStringList lines;
    // A line is whole once its line end is written.
    const QByteArray whole = bytes.left(bytes.lastIndexOf('\n') + 1);
    if (!csv::lines(whole, &lines)) {
        if (error)
            *error = QStringLiteral("it is not UTF-8 text.");
        return std::nullopt;
    }
    QSet<QString> done;
    // An empty file, or one whose header was cut off, counts as a results file with nothing done.
    if (lines.isEmpty())
        return done;
    if (lines.constFirst() != kResultsHeader) {
        if (error)
            *error = QStringLiteral("its first line is not \"%1\".").arg(kResultsHeader);
        return std::nullopt;
    }
    // A later failed line does not remove a serial: once done, it stays done.
    for (qsizetype n = 1; n < lines.size(); ++n) {
        QStringList fields;
        // A line a power cut cut off and the next run completed is no result of anything.
        if (csv::splitLine(lines[n], &fields) && fields.size() == 5 && isDone(fields[2]))
            done.insert(fields[1]);
    }
    return done;
}

// error must not be null, because the failures below write to it directly.
bool ResultsFile::open(const QString& path, QString* error) {
    path_ = path;
    QFile file(path);
    QByteArray bytes;
    // A missing file reads as empty bytes; an existing one is read within kResultsLimit.
    if (QFileInfo::exists(path)) {
        const auto read = files::readInput(path, files::kResultsLimit, error);
        if (!read)
            return false;
        bytes = *read;
    }
    QString why;
    const auto done = doneSerials(bytes, &why);
    if (!done) {
        *error = QStringLiteral("%1 is not a results file: %2").arg(path, why);
        return false;
    }
    done_ = *done;
    const QByteArray whole = bytes.left(bytes.lastIndexOf('\n') + 1);
    QStringList lines;
    // With no whole line, the header is still to be written. For example, bytes "time,ser" leave
    // no whole line, so the header is needed, and because bytes exist the first append truncates
    // the file.
    needsHeader_ = csv::lines(whole, &lines) && lines.isEmpty();
    // Not even its header was written whole: the file starts again.
    startOver_ = needsHeader_ && !bytes.isEmpty();
    // Example: a whole header, then "…,S7,o" without a line end. The header stays, and the next
    // append first ends that fragment so the new result starts on its own line.
    needsLineEnd_ = !startOver_ && !bytes.isEmpty() && !bytes.endsWith('\n');
    // Opening for append here only checks that the path can be written; the QFile closes at the
    // end of scope, and append reopens the path each time.
    if (!file.open(QIODevice::Append)) {
        *error = QStringLiteral("%1 cannot be written: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool ResultsFile::append(const Result& result, QString* error) {
    QByteArray text;
    // The order matters: first end the cut-off line, then write the header if no whole line
    // exists, then the result.
    if (needsLineEnd_)
        text += "\r\n";
    if (needsHeader_)
        text += kResultsHeader.toUtf8() + "\r\n";
    text += resultLine(result).toUtf8() + "\r\n";
    QFile file(path_);
    // A failed open, write or sync leaves the flags as they were, so the next append repeats the
    // same repair.
    if (!file.open(startOver_ ? QIODevice::WriteOnly | QIODevice::Truncate : QIODevice::Append) ||
        file.write(text) != text.size() || !synced(file)) {
        *error = QStringLiteral("%1 cannot be written: %2").arg(path_, file.errorString());
        return false;
    }
    // After one synced write the file ends whole, so later appends add only their own line.
    needsHeader_ = false;
    needsLineEnd_ = false;
    startOver_ = false;
    // Only done outcomes enter the set; failed and skipped stations still answer false to done.
    if (isDone(result.outcome))
        done_.insert(result.serial);
    return true;
}

}  // namespace sd::production
