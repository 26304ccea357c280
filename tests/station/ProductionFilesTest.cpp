// Production mode's files: the stations' values refused where they are wrong (line and column named), put on
// top of the template, and the results file that keeps every whole line through a cut.
#include "station/Production.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace sd::production {
namespace {

// The file may start with a UTF-8 byte-order mark and mix CR LF and LF line ends; a quoted cell
// keeps its comma, and each column after serial names a Section/Key.
TEST(ValuesFile, RowsByTheirSerialWithTheColumnsTheyFill) {
    const QByteArray csv =
        "\xEF\xBB\xBF"
        "serial,Network/URL,Settings/TagIdAutoStart\r\n"
        "20240001,\"ws://cs.example/ocpp/a,b\",0A0B0C01\r\n"
        "20240002,ws://cs.example/ocpp/2,\n";
    QString error;
    const auto file = ValuesFile::parse(csv, &error);
    ASSERT_TRUE(file) << error.toStdString();
    ASSERT_EQ(file->rows().size(), 2u);
    // find looks a row up by its serial text and gives nullptr when none matches, as for 20240003.
    const StationValues* first = file->find(QStringLiteral("20240001"));
    ASSERT_TRUE(first);
    ASSERT_EQ(first->values.size(), 2u);
    EXPECT_EQ(first->values[0].value, QStringLiteral("ws://cs.example/ocpp/a,b"));
    EXPECT_EQ(first->values[1].section, QStringLiteral("Settings"));
    // Columns are counted from 1 with the serial in column 1, so the tag id is column 3.
    EXPECT_EQ(first->values[1].column, 3);
    // An empty cell keeps the template's value.
    EXPECT_EQ(file->find(QStringLiteral("20240002"))->values.size(), 1u);
    EXPECT_EQ(file->find(QStringLiteral("20240003")), nullptr);

    IniDocument templ;
    templ.WriteString(QStringLiteral("Network"), QStringLiteral("URL"), QStringLiteral("ws://template"));
    templ.WriteString(QStringLiteral("Settings"), QStringLiteral("TagIdAutoStart"), QStringLiteral("FFFF"));
    // withValues writes the row's values onto a copy of the template and leaves the template as it
    // was, which the last check confirms.
    const IniDocument own = withValues(templ, *first);
    EXPECT_EQ(own.ReadString(QStringLiteral("Network"), QStringLiteral("URL"), {}),
              QStringLiteral("ws://cs.example/ocpp/a,b"));
    EXPECT_EQ(own.ReadString(QStringLiteral("Settings"), QStringLiteral("TagIdAutoStart"), {}),
              QStringLiteral("0A0B0C01"));
    EXPECT_EQ(templ.ReadString(QStringLiteral("Network"), QStringLiteral("URL"), {}),
              QStringLiteral("ws://template"));
}

TEST(ValuesFile, RefusesWhatItCannotPlaceNamingLineAndColumn) {
    const struct {
        const char* what;
        QByteArray csv;
        const char* error;
    } cases[] = {
        {"no serial column", "card,Network/URL\n1,x\n",
         "line 1 column 1: the first column must be \"serial\"."},
        {"empty file", "", "line 1 column 1: the first column must be \"serial\"."},
        {"not UTF-8", "serial\n\xFF\xFE\n", "line 1: the file is not UTF-8 text."},
        {"key without section", "serial,URL\n1,x\n",
         "line 1 column 2: \"URL\" is not a configuration key written Section/Key."},
        {"two slashes", "serial,Network/URL/x\n1,x\n",
         "line 1 column 2: \"Network/URL/x\" is not a configuration key written Section/Key."},
        {"a column twice, other case", "serial,Network/URL,network/url\n1,x,y\n",
         "line 1 column 3: network/url is named in column 2 already."},
        {"too few fields", "serial,Network/URL\n1,x\n2\n", "line 3: 1 fields where the first line has 2."},
        // An unquoted comma in a URL: taking the first fields would program a cut URL.
        {"too many fields", "serial,Network/URL\n1,ws://cs.example/ocpp/a,b\n",
         "line 2: 3 fields where the first line has 2."},
        {"broken quote", "serial,Network/URL\n1,\"x\n",
         "line 2: a quoted field is not closed as it should be."},
        {"empty serial", "serial,Network/URL\n,x\n",
         "line 2 column 1: the serial \"\" is empty or has blanks at its start or end."},
        {"a serial twice", "serial,Network/URL\n1,x\n1,y\n",
         "line 3 column 1: serial 1 has a row at line 2 already."},
        {"a value a file cannot keep", "serial,Network/URL\n1,x \n",
         "line 2 column 2: \"x \" has blanks at its start or end, which a configuration file does not keep."},
    };
    // An empty file fails like a missing serial column, a repeated column is found whatever its
    // letter case, and each row must have exactly as many fields as the header.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        EXPECT_FALSE(ValuesFile::parse(c.csv, &error));
        EXPECT_EQ(error, QLatin1String(c.error));
    }
}

// unknownColumn gives an empty string when every column is a key the template has and its section
// is among the programmed pages; otherwise it names the first column that breaks this, with its
// line and column.
TEST(ValuesFile, EveryColumnMustBeAKeyOfTheTemplateOnAProgrammedPage) {
    IniDocument templ;
    templ.WriteString(QStringLiteral("Network"), QStringLiteral("URL"), {});
    templ.WriteString(QStringLiteral("Settings"), QStringLiteral("TagIdAutoStart"), {});
    // A header with no rows still parses, and the header is all that these checks need.
    const auto parsed = [](const QByteArray& csv) {
        QString error;
        auto file = ValuesFile::parse(csv, &error);
        EXPECT_TRUE(file) << error.toStdString();
        return *file;
    };
    const QStringList keysAndNetwork{QStringLiteral("Settings"), QStringLiteral("Network")};
    EXPECT_EQ(unknownColumn(parsed("serial,Network/URL,Settings/TagIdAutoStart\n"), templ, keysAndNetwork),
              QString());
    EXPECT_EQ(unknownColumn(parsed("serial,Network/URL,Settings/TagIdAutoStrat\n"), templ, keysAndNetwork),
              QStringLiteral("line 1 column 3: the template has no key Settings/TagIdAutoStrat."));
    EXPECT_EQ(
        unknownColumn(parsed("serial,Network/URL\n"), templ, {QStringLiteral("Settings")}),
        QStringLiteral("line 1 column 2: Network/URL belongs to a page that is not programmed (--pages)."));
}

// A serial counts as done only on a line with outcome ok that has all five fields and ends in CR
// LF. A line cut short, with or without its line end, counts for nothing, and a quoted serial
// comes back unquoted.
TEST(ResultsFile, OnlyWholeOkLinesCountAsDone) {
    const QByteArray head = kResultsHeader.toUtf8() + "\r\n";
    const struct {
        const char* what;
        QByteArray bytes;
        QStringList done;
    } cases[] = {
        {"empty", "", {}},
        {"ok, failed, skipped", head + "t,A,ok,m,s\r\nt,B,failed,m,\r\nt,C,skipped,already done,\r\n", {"A"}},
        {"a quoted serial", head + "t,\"A,1\",ok,m,\r\n", {"A,1"}},
        {"the last line cut off", head + "t,A,ok,m,s\r\nt,B,ok,m", {"A"}},
        {"a cut line completed by the next run", head + "t,A,ok,m\r\nt,B,ok,m,s\r\n", {"B"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        const auto done = doneSerials(c.bytes, &error);
        ASSERT_TRUE(done) << error.toStdString();
        EXPECT_EQ(*done, QSet<QString>(c.done.begin(), c.done.end()));
    }
    QString error;
    // A file whose first line is not the results header is refused rather than read as empty.
    EXPECT_FALSE(doneSerials("card_id,expiry\r\n", &error));
    EXPECT_EQ(error, QStringLiteral("its first line is not \"time,serial,outcome,message,snapshot\"."));
}

// open reads what the file already holds, and append adds each result as one CR LF line. What a
// cut left behind decides whether the old bytes are kept or the file is started again.
TEST(ResultsFile, AppendsWholeLinesAfterWhateverACutLeft) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("results.csv"));
    const QDateTime time =
        QDateTime::fromString(QStringLiteral("2026-12-13T10:00:00.000Z"), Qt::ISODateWithMs);
    const Result a{time, QStringLiteral("A"), kOk, QStringLiteral("programmed keys,network"),
                   QStringLiteral("s1")};
    const Result b{time, QStringLiteral("B"), kFailed, QStringLiteral("no \"reply\""), {}};
    const auto write = [&path](const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    const auto read = [&path] {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    };
    // The time is written with milliseconds, a message holding a comma is quoted, and quotes
    // inside a message are doubled, as line B shows; an empty snapshot leaves the last field
    // empty.
    const QByteArray lineA = "2026-12-13T10:00:00.000Z,A,ok,\"programmed keys,network\",s1\r\n";
    const QByteArray lineB = "2026-12-13T10:00:00.000Z,B,failed,\"no \"\"reply\"\"\",\r\n";
    const QByteArray head = kResultsHeader.toUtf8() + "\r\n";
    const struct {
        const char* what;
        QByteArray before;
        QByteArray after;
    } cases[] = {
        {"a new file gets the header", {}, head + lineA + lineB},
        {"a line cut off is closed first", head + "2026-12-13T09",
         head + "2026-12-13T09\r\n" + lineA + lineB},
        {"a header cut off starts the file again", "time,ser", head + lineA + lineB},
        {"a byte-order mark and an empty line start it again", "\xEF\xBB\xBF\n2", head + lineA + lineB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from its own bytes; a null before means no file at all, which open
        // creates with the header.
        QFile::remove(path);
        if (!c.before.isNull())
            write(c.before);
        ResultsFile results;
        QString error;
        ASSERT_TRUE(results.open(path, &error)) << error.toStdString();
        // No before holds an ok line for A, so A is not done until its own result is appended; B
        // failed and so does not count.
        EXPECT_FALSE(results.done(QStringLiteral("A")));
        ASSERT_TRUE(results.append(a, &error)) << error.toStdString();
        ASSERT_TRUE(results.append(b, &error)) << error.toStdString();
        EXPECT_TRUE(results.done(QStringLiteral("A")));
        EXPECT_FALSE(results.done(QStringLiteral("B")));
        EXPECT_EQ(read(), c.after);
        // A second ResultsFile opened on the written bytes finds A done, showing that the appended
        // line is whole on disk.
        ResultsFile again;
        ASSERT_TRUE(again.open(path, &error));
        EXPECT_TRUE(again.done(QStringLiteral("A")));
    }
}

}  // namespace
}  // namespace sd::production
