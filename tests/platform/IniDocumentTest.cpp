/*
 * Tests IniDocument, a sectioned key=value text that keeps every line it read and writes back only
 * what was changed. Text comes in through fromText, SetStrings or loadFromFile and goes out
 * through toText, GetStrings or saveToFile; files are Windows-1252 with CRLF line ends, and a
 * loaded file saved again is byte for byte the same. Section and key names match regardless of
 * case but keep their first spelling and place, and when a name repeats, only the first occurrence
 * is read, written or deleted by key operations. New keys go to the end of their section and new
 * sections to the end of the document. ReadInteger and ReadBool accept only whole decimal or
 * "0x"/"$" hex text within the int range and return the caller's default for anything else.
 */
#include "platform/IniDocument.h"

#include "platform/AnsiText.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>

namespace sd {
namespace {

// Latin-1 maps each byte to one character, so the test texts are plain ASCII input.
QString text(const char* latin1) {
    return QString::fromLatin1(latin1);
}

IniDocument parse(const char* latin1) {
    return IniDocument::fromText(text(latin1));
}

// Each test gets its own temporary folder, removed with the fixture.
class IniFile : public testing::Test {
  protected:
    QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
    // The assertion inside makes the calling test stop if the file cannot be created.
    static void writeBytes(const QString& file, const QByteArray& bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QByteArray readBytes(const QString& file) {
        QFile f(file);
        // An unreadable file yields a marker instead of empty bytes, so it can never match an
        // expected empty content.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }

  private:
    QTemporaryDir dir_;
};

TEST_F(IniFile, WrittenLayoutIsHeaderKeyLinesAndOneEmptyLineAfterEverySection) {
    IniDocument doc;
    doc.WriteString(text("Station"), text("Model"), QStringLiteral("KX-22 caf\u00e9 \u20ac"));
    doc.WriteInteger(text("Station"), text("Count"), -15);
    doc.WriteBool(text("Network"), text("Roaming"), true);
    doc.WriteBool(text("Network"), text("Dhcp"), false);
    doc.WriteString(text("Empty"), text("Value"), QString());

    const QString file = path("layout.kvr");
    QString error;
    ASSERT_TRUE(doc.saveToFile(file, &error)) << error.toStdString();
    // Each section is its header, its key lines and one empty line; booleans are written as 1 and
    // 0, and an empty value leaves nothing after '='.
    const QByteArray expected(
        "[Station]\r\n"
        "Model=KX-22 caf\xE9 \x80\r\n"
        "Count=-15\r\n"
        "\r\n"
        "[Network]\r\n"
        "Roaming=1\r\n"
        "Dhcp=0\r\n"
        "\r\n"
        "[Empty]\r\n"
        "Value=\r\n"
        "\r\n");
    EXPECT_EQ(readBytes(file), expected);
    // toText equals the written bytes decoded as Windows-1252, so the file encoding and the text
    // form agree.
    EXPECT_EQ(doc.toText(), fromWindows1252(expected));
    // A new document holds no lines at all, not even an empty one.
    EXPECT_EQ(IniDocument().GetStrings(), QStringList());
}

TEST_F(IniFile, GoldenRoundTripIsByteIdentical) {
    // Kept as read: a line without '=', a repeated key, blanks inside a key line, a second section of the
    // same name, Windows-1252 characters.
    const QByteArray golden(
        "[File]\r\n"
        "Name=site.kvr\r\n"
        "Edit=1\r\n"
        "Code=1A2B3C4D\r\n"
        "\r\n"
        "[Network]\r\n"
        "APNName=m\xFC\x6E\x63hen.\x80net\r\n"
        "URL=ws://backoffice:8080/ocpp=x\r\n"
        "loose line\r\n"
        "Port = 8080\r\n"
        "Port=9090\r\n"
        "\r\n"
        "[file]\r\n"
        "Name=other.kvr\r\n"
        "\r\n");
    const QString in = path("in.kvr");
    const QString out = path("out.kvr");
    writeBytes(in, golden);
    IniDocument doc;
    QString error;
    ASSERT_TRUE(doc.loadFromFile(in, &error)) << error.toStdString();
    ASSERT_TRUE(doc.saveToFile(out, &error)) << error.toStdString();
    // Nothing read is normalised on save: odd lines, repeats and blanks come back unchanged.
    EXPECT_EQ(readBytes(out), golden);

    EXPECT_EQ(doc.ReadString(text("Network"), text("APNName"), QString()),
              QStringLiteral("m\u00fcnchen.\u20acnet"));
    // Only the first '=' splits a line, so the rest of the URL stays in the value.
    EXPECT_EQ(doc.ReadString(text("Network"), text("URL"), QString()), text("ws://backoffice:8080/ocpp=x"));
    // Both "[File]" and "[file]" match "FILE"; the first one wins, giving site.kvr.
    EXPECT_EQ(doc.ReadString(text("FILE"), text("name"), QString()), text("site.kvr"));
}

// Lines are trimmed of surrounding blanks; comment lines, blank lines and anything before the
// first header are dropped; each section is stored followed by one empty line.
TEST_F(IniFile, ReadingAcceptsLfAndSkipsCommentsBlankLinesAndTextBeforeTheFirstSection) {
    const QString file = path("hand.kvr");
    writeBytes(file, QByteArray("Orphan=1\n"
                                "; comment before\n"
                                "\n"
                                "  [Station]  \n"
                                "\t Model=KX  \n"
                                "; Model=commented\n"
                                "   ;indented comment\n"
                                "\n"
                                "\n"
                                "Serial=42\n"
                                "[Network]\n"
                                "[]\n"
                                "[half\n"
                                "=nameless\n"));
    IniDocument doc;
    ASSERT_TRUE(doc.loadFromFile(file, nullptr));
    EXPECT_EQ(doc.GetStrings(), (QStringList{text("[Station]"), text("Model=KX"), text("Serial=42"),
                                             QString(), text("[Network]"), QString(), text("[]"),
                                             text("[half"), text("=nameless"), QString()}));
    EXPECT_FALSE(doc.ValueExists(text("Station"), text("Orphan")));
    // "[]" opens a section whose name is empty, listed like any other.
    EXPECT_EQ(doc.ReadSections(), (QStringList{text("Station"), text("Network"), QString()}));
    // Neither a broken header nor a line without a key name is a key.
    EXPECT_EQ(doc.ReadSection(QString()), QStringList());
    EXPECT_EQ(doc.ReadSectionValues(QString()), (QStringList{text("[half"), text("=nameless")}));
}

// A failed load reports why and leaves the previous content in place.
TEST_F(IniFile, LoadingAMissingFileFailsWithAReasonAndKeepsTheDocument) {
    IniDocument doc = parse("[Station]\nModel=KX\n");
    QString error;
    EXPECT_FALSE(doc.loadFromFile(path("missing.kvr"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(doc.ReadString(text("Station"), text("Model"), QString()), text("KX"));
}

// "KEY" finds "Key" and replaces its value in place; "New" has no match and is appended after
// "Other"; "Connector1" is new and goes at the end.
TEST(IniDocument, NamesAreMatchedWithoutRegardToCaseAndKeepTheirSpellingAndPlace) {
    IniDocument doc = parse("[Station]\r\nKey=1\r\nOther=2\r\n\r\n[Network]\r\nAPN=a\r\n\r\n");
    doc.WriteString(text("station"), text("KEY"), text("5"));
    doc.WriteString(text("STATION"), text("New"), text("n"));
    doc.WriteString(text("network"), text("apn"), text("b"));
    doc.WriteString(text("Connector1"), text("Available"), text("1"));

    EXPECT_EQ(doc.toText(), text("[Station]\r\nKey=5\r\nOther=2\r\nNew=n\r\n\r\n"
                                 "[Network]\r\nAPN=b\r\n\r\n"
                                 "[Connector1]\r\nAvailable=1\r\n\r\n"));
    EXPECT_EQ(doc.ReadString(text("sTaTiOn"), text("kEy"), QString()), text("5"));
    EXPECT_TRUE(doc.SectionExists(text("CONNECTOR1")));
    EXPECT_TRUE(doc.ValueExists(text("connector1"), text("AVAILABLE")));
    EXPECT_FALSE(doc.ValueExists(text("Network"), text("Key")));
    EXPECT_FALSE(doc.SectionExists(text("Connector")));
}

// Order is the order of first writing, never sorted; rewriting "b" changes the existing "B" line
// and keeps its spelling.
TEST(IniDocument, SectionsAndKeysStayInInsertionOrder) {
    IniDocument doc;
    for (const char* section : {"Zulu", "alpha", "Mike"}) {
        for (const char* key : {"z", "B", "a"})
            doc.WriteString(text(section), text(key), text(section));
    }
    doc.WriteString(text("ALPHA"), text("b"), text("again"));
    EXPECT_EQ(doc.ReadSections(), (QStringList{text("Zulu"), text("alpha"), text("Mike")}));
    EXPECT_EQ(doc.ReadSection(text("alpha")), (QStringList{text("z"), text("B"), text("a")}));
    EXPECT_EQ(doc.ReadSectionValues(text("Alpha")),
              (QStringList{text("z=alpha"), text("B=again"), text("a=alpha")}));
    EXPECT_EQ(doc.ReadSection(text("missing")), QStringList());
    EXPECT_EQ(doc.ReadSectionValues(text("missing")), QStringList());
}

TEST(IniDocument, TheFirstOfARepeatedKeyOrSectionIsReadAndWrittenAndTheOthersStay) {
    IniDocument doc = parse("[Net]\nPort=1\nport=2\nHost=h\n[Cards]\nA=1\n[NET]\nPort=3\nExtra=e\n");
    // Of "Port=1" and "port=2" the first is read, giving 1.
    EXPECT_EQ(doc.ReadInteger(text("net"), text("Port"), 0), 1);
    // "Extra" lives only in the second "[NET]" section, which key lookups never reach.
    EXPECT_FALSE(doc.ValueExists(text("Net"), text("Extra")));
    EXPECT_EQ(doc.ReadSections(), (QStringList{text("Net"), text("Cards")}));
    // ReadSection lists each key name once, while ReadSectionValues returns every line of the
    // first section, the hidden repeat included.
    EXPECT_EQ(doc.ReadSection(text("Net")), (QStringList{text("Port"), text("Host")}));
    EXPECT_EQ(doc.ReadSectionValues(text("Net")),
              (QStringList{text("Port=1"), text("port=2"), text("Host=h")}));

    doc.WriteInteger(text("Net"), text("PORT"), 7);
    doc.WriteString(text("Net"), text("Extra"), text("x"));
    EXPECT_EQ(doc.toText(), text("[Net]\r\nPort=7\r\nport=2\r\nHost=h\r\nExtra=x\r\n\r\n"
                                 "[Cards]\r\nA=1\r\n\r\n"
                                 "[NET]\r\nPort=3\r\nExtra=e\r\n\r\n"));

    // Deleting must not uncover the repeat that was hidden behind the first.
    doc.DeleteKey(text("net"), text("port"));
    EXPECT_FALSE(doc.ValueExists(text("Net"), text("Port")));
    EXPECT_EQ(doc.ReadString(text("Net"), text("Host"), QString()), text("h"));
    // Erasing by name removes both "[Net]" and "[NET]", leaving only "[Cards]".
    doc.EraseSection(text("Net"));
    EXPECT_FALSE(doc.SectionExists(text("Net")));
    EXPECT_EQ(doc.toText(), text("[Cards]\r\nA=1\r\n\r\n"));
}

// Deleting a missing key or a key of a missing section changes nothing; a key written again after
// deletion goes to the end of its section, and an erased section written again goes to the end of
// the document.
TEST(IniDocument, EraseDeleteAndClearLeaveTheRestInPlace) {
    IniDocument doc = parse("[A]\nx=1\ny=2\nz=3\n[B]\nx=4\n[C]\nx=5\n");
    doc.DeleteKey(text("A"), text("Y"));
    doc.DeleteKey(text("A"), text("absent"));
    doc.DeleteKey(text("absent"), text("x"));
    doc.EraseSection(text("b"));
    doc.WriteString(text("A"), text("y"), text("new"));
    doc.WriteString(text("B"), text("x"), text("back"));
    EXPECT_EQ(doc.toText(),
              text("[A]\r\nx=1\r\nz=3\r\ny=new\r\n\r\n[C]\r\nx=5\r\n\r\n[B]\r\nx=back\r\n\r\n"));
    EXPECT_EQ(doc.ReadString(text("C"), text("x"), QString()), text("5"));

    // After Clear the document behaves as new and can be written again.
    doc.Clear();
    EXPECT_EQ(doc.GetStrings(), QStringList());
    EXPECT_FALSE(doc.SectionExists(text("A")));
    doc.WriteString(text("A"), text("x"), text("after"));
    EXPECT_EQ(doc.toText(), text("[A]\r\nx=after\r\n\r\n"));
}

TEST(IniDocument, SetStringsReplacesTheWholeContent) {
    IniDocument doc = parse("[Old]\nk=v\n");
    doc.SetStrings({text("[New]"), text("k=w")});
    EXPECT_FALSE(doc.SectionExists(text("Old")));
    EXPECT_EQ(doc.ReadString(text("New"), text("K"), QString()), text("w"));
}

// The key is trimmed for matching, but the value is everything after the first '=', so its leading
// blank stays.
TEST(IniDocument, StringValuesKeepEverythingAfterTheFirstEqualsSign) {
    IniDocument doc = parse("[S]\nKey = spaced\nurl=a=b\nempty=\n");
    EXPECT_EQ(doc.ReadString(text("S"), text("Key"), text("d")), text(" spaced"));
    EXPECT_EQ(doc.ReadString(text("S"), text("url"), text("d")), text("a=b"));
    EXPECT_EQ(doc.ReadString(text("S"), text("empty"), text("d")), QString());
    EXPECT_EQ(doc.ReadString(text("S"), text("missing"), text("d")), text("d"));
    // In place means the line's own key text stays, blanks included.
    doc.WriteString(text("S"), text("key"), text("x"));
    EXPECT_EQ(doc.ReadSectionValues(text("S")).front(), text("Key =x"));
    EXPECT_EQ(doc.ReadSection(text("S")).front(), text("Key"));
}

TEST(IniDocument, IntegersAreDecimalOrPrefixedHexAndAnythingElseGivesTheDefault) {
    struct Case {
        const char* value;
        int expected;  // kDefault where the text is not an integer
    };
    constexpr int kDefault = -777;
    // Leading zeros, a sign and surrounding blanks are accepted in decimal; hex needs "0x", "0X"
    // or "$" and no sign; text past the int range, including hex above 0x7FFFFFFF, gives the
    // default instead of wrapping, and a partly numeric text gives the default, not its leading
    // number.
    const Case cases[] = {
        {"42", 42},
        {"-42", -42},
        {"+5", 5},
        {"007", 7},
        {" 12 ", 12},
        {"0x1F", 31},
        {"0X1f", 31},
        {"$FF", 255},
        {"$0", 0},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"$7FFFFFFF", INT_MAX},
        {"2147483648", kDefault},
        {"-2147483649", kDefault},
        {"99999999999999999999", kDefault},
        {"$80000000", kDefault},
        {"0xFFFFFFFF", kDefault},
        {"", kDefault},
        {"-", kDefault},
        {"0x", kDefault},
        {"$", kDefault},
        {"12abc", kDefault},
        // A letter right after a good digit: not a decimal digit, and no hex without its prefix.
        {"1a", kDefault},
        {"9A", kDefault},
        {"-1a", kDefault},
        {"0x1g", kDefault},
        {"1.5", kDefault},
        {"1 2", kDefault},
        {"abc", kDefault},
        {"$-5", kDefault},
        {"-0x5", kDefault},
        {"0xG", kDefault},
        {"\xd9\xa3", kDefault},  // ARABIC-INDIC DIGIT THREE
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "value \"" << c.value << '"');
        IniDocument doc;
        doc.WriteString(text("S"), text("k"), QString::fromUtf8(c.value));
        EXPECT_EQ(doc.ReadInteger(text("S"), text("k"), kDefault), c.expected);
    }
    // A missing key gives the default as well.
    EXPECT_EQ(IniDocument().ReadInteger(text("S"), text("k"), kDefault), kDefault);

    IniDocument doc;
    // WriteInteger stores plain decimal text, and each extreme reads back unchanged.
    for (int value : {0, -1, INT_MAX, INT_MIN}) {
        doc.WriteInteger(text("S"), text("k"), value);
        EXPECT_EQ(doc.ReadString(text("S"), text("k"), QString()), QString::number(value));
        EXPECT_EQ(doc.ReadInteger(text("S"), text("k"), kDefault), value);
    }
}

TEST(IniDocument, BooleansAreAnyNonZeroIntegerAndANonNumberGivesTheDefault) {
    struct Case {
        const char* value;  // nullptr: the key is missing
        int expected;       // -1: the default, whichever it is
    };
    // Any integer ReadInteger accepts decides the result by being zero or not, e.g. "0x10" is
    // true; text that is no integer gives the default.
    const Case cases[] = {
        {"1", 1},     {"0", 0},    {"2", 1},    {"-1", 1},  {"$0", 0},  {"0x10", 1},   {"", -1},
        {"true", -1}, {"Yes", -1}, {"1.0", -1}, {"1a", -1}, {"0a", -1}, {nullptr, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << (c.value ? c.value : "(missing)"));
        IniDocument doc;
        if (c.value)
            doc.WriteString(text("S"), text("k"), text(c.value));
        for (bool defaultValue : {false, true}) {
            // A case marked -1 must return the default given, e.g. "true" read with default false
            // gives false.
            const bool expected = c.expected < 0 ? defaultValue : c.expected == 1;
            EXPECT_EQ(doc.ReadBool(text("S"), text("k"), defaultValue), expected);
        }
    }

    IniDocument doc;
    doc.WriteBool(text("S"), text("on"), true);
    doc.WriteBool(text("S"), text("off"), false);
    // WriteBool stores 1 and 0, in the order written.
    EXPECT_EQ(doc.ReadSectionValues(text("S")), (QStringList{text("on=1"), text("off=0")}));
}

}  // namespace
}  // namespace sd
