/*
 * Tests ToolSettings against an INI file inside a fresh QTemporaryDir, in a folder that does not
 * exist until the first write. Reads never create the file. A missing file or section, or an empty
 * value, reads as a default: the current folder for a path, "network.dat" for a name, or the
 * caller's fallback. Section and key names match in any case, and blanks around values are
 * dropped. set_path, set_name and setValue write CRLF lines and leave the file mode 0444, yet the
 * next write still succeeds. A FIFO or an unreachable folder makes a write fail with an error that
 * names the file.
 */
#include "platform/ToolSettings.h"

#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace sd {
namespace {

// The file's mode bits only: the "User" flags tell what this process may do, and root may write anything.
QFileDevice::Permissions modeOf(const QString& file) {
    return QFile::permissions(file) &
           ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
}
// Read-only for owner, group and others: the mode every successful write must leave, compared
// through modeOf so the result does not depend on who runs the tests.
constexpr QFileDevice::Permissions kMode0444 =
    QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;

// Every literal in these tests is plain ASCII, so Latin-1 conversion gives the intended text.
QString text(const char* latin1) {
    return QString::fromLatin1(latin1);
}

// The default a path read falls back to is the working folder at the time of the call, so a test
// that changes folder must call this after the change.
QString currentDir() {
    return QDir::toNativeSeparators(QDir::currentPath());
}

// Never the user's real configuration folder: every file lives in a temporary folder, below a folder that
// does not exist yet.
class ToolSettingsFile : public testing::Test {
  protected:
    // Members are built in declaration order, so dir_ exists before filePath is asked and file_ is
    // set before settings_ is built from it.
    ToolSettingsFile()
        : file_(dir_.filePath(text("config/kelvra_chargestation_config.ini"))), settings_(file_) {}

    void writeFile(const QByteArray& bytes) {
        // The fixture path starts below a folder that does not exist yet. An ASSERT here returns
        // only from this helper, not from the calling test.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file_).absolutePath()));
        QFile f(file_);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Returns raw bytes with their CRLFs so tests compare the exact layout; the marker keeps an
    // unreadable or missing file distinct from an empty one.
    QByteArray fileBytes() const {
        QFile f(file_);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }

    QTemporaryDir dir_;
    QString file_;
    ToolSettings settings_;
};

TEST_F(ToolSettingsFile, AMissingFileReadsAsDefaultsAndIsNotCreatedByReading) {
    EXPECT_EQ(settings_.get_path(text(ToolSettings::kLastUsedDir)), currentDir());
    EXPECT_EQ(settings_.get_name(text(ToolSettings::kNetworkFileDir)), text("network.dat"));
    EXPECT_EQ(settings_.value(text("tool"), text("homepage"), text("fallback")), text("fallback"));
    // Three reads have run, and still neither the file nor its folder exists.
    EXPECT_FALSE(QFile::exists(file_));
    EXPECT_TRUE(ToolSettings::defaultFilePath().endsWith(text("/kelvra_chargestation_config.ini")));
}

TEST_F(ToolSettingsFile, AFileWithoutTheSectionOrWithAnEmptyValueReadsAsDefaults) {
    // network_file_dir has an empty name and no path, update_dir has an empty path, and
    // Diagnostic_dir is absent. Each of these reads as its default, while the uppercase
    // LAST_USED_DIR still finds the lowercase section.
    writeFile(
        "[last_used_dir]\r\npath=/srv/configs\r\n\r\n[update_dir]\r\npath=\r\n\r\n"
        "[network_file_dir]\r\nname=\r\n\r\n");
    EXPECT_EQ(settings_.get_name(text("network_file_dir")), text("network.dat"));
    EXPECT_EQ(settings_.get_path(text("network_file_dir")), currentDir());
    EXPECT_EQ(settings_.get_path(text("update_dir")), currentDir());
    EXPECT_EQ(settings_.get_name(text("Diagnostic_dir")), text("network.dat"));
    EXPECT_EQ(settings_.get_path(text("LAST_USED_DIR")), text("/srv/configs"));
}

TEST_F(ToolSettingsFile, TheDefaultFolderIsTheCurrentOneAtTheTimeOfTheRead) {
    const QString before = QDir::currentPath();
    QTemporaryDir elsewhere;
    // The expected value is taken while still in the other folder. The old folder is restored
    // before the EXPECTs so later tests run where they began, even if one fails.
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    const QString read = settings_.get_path(text("update_dir"));
    const QString expected = currentDir();
    QDir::setCurrent(before);
    EXPECT_EQ(read, expected);
    EXPECT_NE(read, QDir::toNativeSeparators(before));
}

TEST_F(ToolSettingsFile, ValuesEditedByHandWithBlanksAroundThemAreRead) {
    // LF endings, a leading comment line, blanks on both sides of the equals sign and trailing
    // blanks; the value comes back trimmed and is found with differently cased names.
    writeFile(
        "; edited by hand\n[tool]\nhomepage = https://example.org/service  \n[Diagnostic_dir]\n path= "
        "/data\n");
    EXPECT_EQ(settings_.value(text("Tool"), text("HOMEPAGE"), QString()),
              text("https://example.org/service"));
    EXPECT_EQ(settings_.get_path(text("Diagnostic_dir")), text("/data"));
}

TEST_F(ToolSettingsFile, SetPathStoresTheFolderWithoutTrailingSeparatorAndSetNameTheBareFileName) {
    struct Case {
        const char* pathname;
        const char* storedPath;  // the "path" line as written
        const char* storedName;  // the "name" line as written
    };
    // The stored path loses trailing separators and keeps a lone root. For example,
    // "/home/eng/configs//" stores "/home/eng/configs" with an empty name, "/site.kvr" stores "/",
    // and a bare "site.kvr" stores an empty path that reads back as currentDir().
    const Case cases[] = {
        {"/home/eng/configs/site.kvr", "/home/eng/configs", "site.kvr"},
        {"/home/eng/configs/", "/home/eng/configs", ""},
        {"/home/eng/configs//", "/home/eng/configs", ""},
        {"relative/site.kvr", "relative", "site.kvr"},
        {"/site.kvr", "/", "site.kvr"},
        {"site.kvr", "", "site.kvr"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pathname " << c.pathname);
        ASSERT_TRUE(settings_.set_path(text("network_file_dir"), text(c.pathname)));
        ASSERT_TRUE(settings_.set_name(text("network_file_dir"), text(c.pathname)));
        // Every case rewrites the same section, so the whole file is always that one section
        // followed by a blank line.
        EXPECT_EQ(fileBytes(), QByteArray("[network_file_dir]\r\npath=") + c.storedPath +
                                   "\r\nname=" + c.storedName + "\r\n\r\n");
        const QString path = text(c.storedPath);
        EXPECT_EQ(settings_.get_path(text("network_file_dir")), path.isEmpty() ? currentDir() : path);
    }
}

// Four writes, the last naming the section in another case: it updates network_file_dir in place
// and adds no section, and last_used_dir is appended after it. Each write succeeds although the
// one before left the file 0444.
TEST_F(ToolSettingsFile, EveryWriteLeavesTheFileReadOnlyAndTheNextWriteStillSucceeds) {
    QString error;
    ASSERT_TRUE(settings_.set_path(text("network_file_dir"), text("/srv/net/site.dat"), &error))
        << error.toStdString();
    EXPECT_EQ(modeOf(file_), kMode0444);

    ASSERT_TRUE(settings_.set_name(text("network_file_dir"), text("/srv/net/site.dat"), &error))
        << error.toStdString();
    ASSERT_TRUE(settings_.set_path(text("last_used_dir"), text("/home/eng/a.kvr"), &error))
        << error.toStdString();
    ASSERT_TRUE(settings_.set_path(text("Network_File_Dir"), text("/srv/other/x.dat"), &error))
        << error.toStdString();
    EXPECT_EQ(modeOf(file_), kMode0444);
    EXPECT_EQ(fileBytes(), QByteArray("[network_file_dir]\r\n"
                                      "path=/srv/other\r\n"
                                      "name=site.dat\r\n"
                                      "\r\n"
                                      "[last_used_dir]\r\n"
                                      "path=/home/eng\r\n"
                                      "\r\n"));
    EXPECT_EQ(settings_.get_name(text("network_file_dir")), text("site.dat"));
}

TEST_F(ToolSettingsFile, ASettingsFileThatIsNoRegularFileIsNeitherWrittenNorMadeReadOnly) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file_).absolutePath()));
    // A FIFO takes the settings file's place. setValue must refuse it, naming its kind, and leave
    // the mode as mkfifo and the umask set it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(file_).constData(), 0666), 0);
    const QFileDevice::Permissions before = modeOf(file_);
    QString error;
    EXPECT_FALSE(settings_.setValue(text("tool"), text("homepage"), text("x"), &error));
    EXPECT_TRUE(error.contains(text("a FIFO"))) << error.toStdString();
    EXPECT_EQ(modeOf(file_), before);
    EXPECT_FALSE(QFileInfo(file_).isFile());
}

TEST_F(ToolSettingsFile, AWriteThatCannotBeDoneSaysWhichFile) {
    writeFile("");
    // This path lies below a plain file, so its folder can never be made. The error names the
    // file, and a later read gives the caller's fallback.
    ToolSettings blocked(file_ + text("/inside/settings.ini"));  // a folder below a plain file
    QString error;
    EXPECT_FALSE(blocked.setValue(text("tool"), text("homepage"), text("x"), &error));
    EXPECT_TRUE(error.contains(text("settings.ini"))) << error.toStdString();
    EXPECT_EQ(blocked.value(text("tool"), text("homepage"), text("d")), text("d"));
}

}  // namespace
}  // namespace sd
