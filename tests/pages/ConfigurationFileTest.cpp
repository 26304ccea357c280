// The envelope of configuration files: the integrity code, the name check, the re-seal, and default.dat.
#include "pages/ConfigurationFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace sd::config {
namespace {

// Parses the text as Latin-1, with the \r\n line ends a file on disk has.
IniDocument doc(const char* text) {
    return IniDocument::fromText(QString::fromLatin1(text));
}

// Worked out apart from this code: the CRC (generator 0x8005, low 16 bits) of "Edit=1\r\nName=a.kvr\r\n" for
// section File without its Code line, then of "URL=x\r\n", then the checksum of those eight digits.
const char* const kSmall = "[Network]\r\nURL=x\r\n[File]\r\nName=a.kvr\r\nCode=027A3B4DC775\r\nEdit=1\r\n";

// The integrity code must match kSmall's worked-out value and not depend on the order sections or
// lines are written in.
TEST(ConfigurationFileTest, CodeIsComputedOverSortedSectionsAndLines) {
    IniDocument file = doc(kSmall);
    EXPECT_EQ(integrityCode(file, false), QStringLiteral("027A3B4DC775"));
    // Legal because the code matches and File/Name equals the name the file was opened under.
    EXPECT_EQ(checkOpened(file, QStringLiteral("a.kvr")), Verdict::Legal);

    // Sections sort by their lower-cased names ("a_x" before "B", unlike a plain comparison).
    EXPECT_EQ(integrityCode(doc("[B]\r\nk=2\r\n[a_x]\r\nk=1\r\n"), false), QStringLiteral("76C6713EC604"));
    // Neither the order of sections nor that of lines within one matters.
    EXPECT_EQ(integrityCode(doc("[File]\r\nEdit=1\r\nName=a.kvr\r\n[Network]\r\nURL=x\r\n"), false),
              QStringLiteral("027A3B4DC775"));
}

TEST(ConfigurationFileTest, SealedFileReopensAndChangesAreRefused) {
    IniDocument file =
        doc("[Network]\r\nName=Depot\r\nURL=wss://cs\r\n[Settings]\r\nLightIntensity=80\r\n"
            "[Connector1]\r\nAvailable=1\r\n[Connector3]\r\nAvailable=1\r\n");
    // These two sections are added after parsing so the seal also covers sections written by code,
    // not only parsed ones.
    file.WriteString(QStringLiteral("ProgramCards"), QStringLiteral("Usage"), QStringLiteral("0"));
    file.WriteString(QStringLiteral("ChargeStation"), QStringLiteral("Model"), QStringLiteral("K2"));
    // Sealing writes File with Name and Code; the size check below counts it as the seventh
    // section.
    seal(file, QStringLiteral("site.kvr"));
    // Seven sections: four digits each and four more.
    EXPECT_EQ(file.ReadString(QStringLiteral("File"), QStringLiteral("Code"), {}).size(), 32);

    // Reopened from its text, so the check covers what survives writing to and reading from a
    // file.
    IniDocument reopened = IniDocument::fromText(file.toText());
    EXPECT_EQ(checkOpened(reopened, QStringLiteral("site.kvr")), Verdict::Legal);

    struct Case {
        const char* what;
        QString name;
        std::function<void(IniDocument&)> edit;
    };
    const Case cases[] = {
        {"renamed on disk", QStringLiteral("site2.kvr"), [](IniDocument&) {}},
        {"name differs in case", QStringLiteral("Site.kvr"), [](IniDocument&) {}},
        {"edited by hand", QStringLiteral("site.kvr"),
         [](IniDocument& d) {
             d.WriteString(QStringLiteral("Settings"), QStringLiteral("LightIntensity"), "81");
         }},
        {"File without Code", QStringLiteral("site.kvr"),
         [](IniDocument& d) { d.DeleteKey(QStringLiteral("File"), QStringLiteral("Code")); }},
        {"neither File/Name nor ConfigurationFile", QStringLiteral("site.kvr"),
         [](IniDocument& d) { d.EraseSection(QStringLiteral("File")); }},
    };
    for (const Case& c : cases) {
        // Each case edits its own copy, so one case's change cannot make the next fail for the
        // wrong reason.
        IniDocument changed = reopened;
        c.edit(changed);
        EXPECT_EQ(checkOpened(changed, c.name), Verdict::NotLegal) << c.what;
    }
}

// The marker in Code is replaced by the computed code; it equals kSmall's, which has the same
// lines, so the Code line itself is left out of the computation.
TEST(ConfigurationFileTest, ResealMarkerIsReplacedByTheComputedCode) {
    IniDocument file =
        doc("[Network]\r\nURL=x\r\n[File]\r\nName=a.kvr\r\nEdit=1\r\nCode=RESEAL-STATIONDESK!\r\n");
    EXPECT_EQ(checkOpened(file, QStringLiteral("a.kvr")), Verdict::Resealed);
    EXPECT_EQ(file.ReadString(QStringLiteral("File"), QStringLiteral("Code"), {}),
              QStringLiteral("027A3B4DC775"));
    IniDocument again = IniDocument::fromText(file.toText());
    // After the marker is replaced the file is an ordinary sealed file and opens as Legal without
    // being resealed.
    EXPECT_EQ(checkOpened(again, QStringLiteral("a.kvr")), Verdict::Legal);

    // A marked file under another name is still refused, and not sealed for it.
    IniDocument misnamed = doc("[File]\r\nName=a.kvr\r\nCode=RESEAL-STATIONDESK!\r\n");
    // The marker does not bypass the name check: a file named a.kvr opened as b.kvr is refused.
    EXPECT_EQ(checkOpened(misnamed, QStringLiteral("b.kvr")), Verdict::NotLegal);
}

TEST(ConfigurationFileTest, OlderLayoutKeepsItsEnvelope) {
    IniDocument old =
        doc("[ConfigurationFile]\r\nName=old.kvr\r\nCode=RESEAL-STATIONDESK!\r\n[Settings]\r\nA=1\r\n");
    // The older layout keeps Name and Code in a ConfigurationFile section instead of File.
    EXPECT_TRUE(isOldLayout(old));
    EXPECT_EQ(checkOpened(old, QStringLiteral("old.kvr")), Verdict::Resealed);
    // Sealed where its code was: no File section appears, so the file stays legal when opened again.
    EXPECT_FALSE(old.SectionExists(QStringLiteral("File")));
    IniDocument again = IniDocument::fromText(old.toText());
    EXPECT_TRUE(isOldLayout(again));
    EXPECT_EQ(checkOpened(again, QStringLiteral("old.kvr")), Verdict::Legal);
}

// Points default.dat at a temporary directory for each test; dir is declared before path because
// path's initializer uses it.
struct DefaultFileFixture : ::testing::Test {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("default.dat"));
    void SetUp() override { overrideDefaultFilePath(path); }
    // An empty path undoes the override so later tests see the usual location.
    void TearDown() override { overrideDefaultFilePath({}); }
    void write(IniDocument file) {
        QString error;
        // ASSERT in a void helper ends only this helper; the test goes on, and its next checks
        // fail instead.
        ASSERT_TRUE(file.saveToFile(path, &error)) << error.toStdString();
    }
};

TEST_F(DefaultFileFixture, AcceptsOnlyALegalFileNamedDefaultDat) {
    IniDocument read;
    // Nothing has been written yet, so the file is reported Missing rather than NotLegal.
    EXPECT_EQ(openDefaultFile(&read), DefaultFile::Missing);

    IniDocument legal = doc("[Settings]\r\nLightIntensity=70\r\n[ProgramCards]\r\nUsage=1\r\n");
    seal(legal, QStringLiteral("default.dat"));
    write(legal);
    ASSERT_EQ(openDefaultFile(&read), DefaultFile::Accepted);
    EXPECT_EQ(read.ReadString(QStringLiteral("Settings"), QStringLiteral("LightIntensity"), {}), "70");

    IniDocument renamed = legal;
    // Sealed as Default.dat: the name check is case-sensitive, so the file written as default.dat
    // is refused.
    seal(renamed, QStringLiteral("Default.dat"));
    write(renamed);
    EXPECT_EQ(openDefaultFile(&read), DefaultFile::NotLegal);
    // A refused file leaves the output document empty, not holding the earlier accepted one.
    EXPECT_TRUE(read.ReadSections().isEmpty());

    IniDocument edited = legal;
    // Changed after sealing, so the stored code no longer matches.
    edited.WriteString(QStringLiteral("Settings"), QStringLiteral("LightIntensity"), QStringLiteral("71"));
    write(edited);
    EXPECT_EQ(openDefaultFile(&read), DefaultFile::NotLegal);
}

TEST_F(DefaultFileFixture, MarkedDefaultFileIsSealedOnDisk) {
    IniDocument marked =
        doc("[Settings]\r\nLightIntensity=70\r\n[File]\r\nName=default.dat\r\nEdit=1\r\n"
            "Code=RESEAL-STATIONDESK!\r\n");
    write(marked);
    IniDocument read;
    // Accepted while the marker is replaced by the code on disk, not only in the read document.
    ASSERT_EQ(openDefaultFile(&read), DefaultFile::Accepted);
    IniDocument onDisk;
    QString error;
    ASSERT_TRUE(onDisk.loadFromFile(path, &error));
    EXPECT_EQ(onDisk.ReadString(QStringLiteral("File"), QStringLiteral("Code"), {}),
              integrityCode(onDisk, false));
    // The second open meets an ordinary sealed file and is accepted again.
    EXPECT_EQ(openDefaultFile(&read), DefaultFile::Accepted);
}

}  // namespace
}  // namespace sd::config
