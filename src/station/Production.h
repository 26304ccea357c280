// Production mode's files: the stations' own values (a CSV of serial and configuration-file keys written
// Section/Key, one row per ChargePoint serial) put on top of a template, and the results file a line appends
// one line per station to, synced line by line so a power cut costs at most the station in progress.
#pragma once

#include "platform/IniDocument.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace sd::production {

// One value of a station's row, and where it stands in the file (1-based).
struct Value {
    QString section;
    QString key;
    QString value;
    int column = 0;
};

struct StationValues {
    QString serial;
    int line = 0;
    std::vector<Value> values;
};

inline const QString kSerialColumn = QStringLiteral("serial");

class ValuesFile {
  public:
    // The rows of a values file. On a file that is not one, *error says where ("line 3 column 2: ...").
    static std::optional<ValuesFile> parse(const QByteArray& bytes, QString* error);
    // The row of this serial, or none.
    const StationValues* find(const QString& serial) const;
    const std::vector<StationValues>& rows() const { return rows_; }
    // The Section/Key of each column after the serial, in file order.
    const std::vector<Value>& columns() const { return columns_; }

  private:
    std::vector<Value> columns_;
    std::vector<StationValues> rows_;
    QHash<QString, qsizetype> bySerial_;
};

// The first column whose key the template does not carry, or whose section is not one of `sections`
// (the pages being programmed): "line 1 column 3: ..."; empty when every column is one of them.
QString unknownColumn(const ValuesFile& values, const IniDocument& templ, const QStringList& sections);

// The template with a station's values in place.
IniDocument withValues(const IniDocument& templ, const StationValues& row);
// The template with one value in place.
IniDocument withValue(const IniDocument& templ, const Value& value);

inline const QString kResultsHeader = QStringLiteral("time,serial,outcome,message,snapshot");
inline const QString kOk = QStringLiteral("ok");
inline const QString kFailed = QStringLiteral("failed");
inline const QString kSkipped = QStringLiteral("skipped");
// Written and verified, but the station did not confirm its restart: done, it restarts with its values.
inline const QString kUnconfirmed = QStringLiteral("unconfirmed");
// Whether a station with this outcome is done: it is not programmed again.
inline bool isDone(const QString& outcome) {
    return outcome == kOk || outcome == kUnconfirmed;
}

struct Result {
    QDateTime time;
    QString serial;
    QString outcome;  // kOk, kUnconfirmed, kFailed or kSkipped
    QString message;
    QString snapshot;  // the snapshot's id, when one was kept
};

// The result as a line of the results file (no line end); the time in UTC, ISO 8601.
QString resultLine(const Result& result);

// The serials a results file holds as done (outcome ok or unconfirmed). Only whole lines count: a last line
// without its line end was cut off. A file whose first line is not the header is refused (*error says why).
std::optional<QSet<QString>> doneSerials(const QByteArray& bytes, QString* error);

// The results file of a line: what it held when opened, and each new line appended, flushed and synced
// before append returns.
class ResultsFile {
  public:
    // Reads what the file holds (a missing file is an empty one) and checks it can be appended to.
    bool open(const QString& path, QString* error);
    bool done(const QString& serial) const { return done_.contains(serial); }
    bool append(const Result& result, QString* error);

  private:
    QString path_;
    QSet<QString> done_;
    bool needsHeader_ = true;
    bool needsLineEnd_ = false;  // the file ends in a line a power cut cut off
    bool startOver_ = false;
};

}  // namespace sd::production
