// Inputs within their limits and regular, outputs regular and whole: what the tool reads and writes on disk.
#include "platform/SafeFile.h"

#include "support/FileBytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace sd::test {

namespace {

// An unreadable file yields a marker, so a lost file cannot pass as empty content.
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

// The names in a folder: a failed save leaves no temporary file behind.
QStringList entries(const QTemporaryDir& dir) {
    // System makes FIFOs and sockets appear in the list too, and sorting by name keeps comparisons
    // stable.
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
}

}  // namespace

// An error for 1048577 bytes, one over the limit, puts the limit at 1048576 bytes, which the
// message gives as 1 MiB.
TEST(SafeFileInput, AFileOfExactlyItsLimitIsReadAndOneByteMoreIsRefusedNamingFileLimitAndSize) {
    QTemporaryDir dir;
    const QString atLimit = dir.filePath(QStringLiteral("at.kvr"));
    const QString over = dir.filePath(QStringLiteral("over.kvr"));
    sizedFile(atLimit, files::kConfigurationLimit);
    sizedFile(over, files::kConfigurationLimit + 1);

    QString error;
    const auto read = files::readInput(atLimit, files::kConfigurationLimit, &error);
    ASSERT_TRUE(read) << error.toStdString();
    EXPECT_EQ(read->size(), files::kConfigurationLimit);

    EXPECT_FALSE(files::readInput(over, files::kConfigurationLimit, &error));
    EXPECT_TRUE(error.contains(over)) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("1048577 bytes"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("1 MiB"))) << error.toStdString();
}

TEST(SafeFileInput, WhatIsNotARegularFileIsRefusedWithoutReadingIt) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("cards.csv"));
    // A FIFO with no writer; the refusal must come from inspecting it, not from opening it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString link = dir.filePath(QStringLiteral("zero.kvr"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), link));
    const struct {
        QString path;
        const char* kind;
    } cases[] = {{QStringLiteral("/dev/zero"), "a character device"},
                 {link, "a character device"},  // a link is judged by what it leads to
                 {fifo, "a FIFO"},              // opening it would wait for a writer forever
                 {dir.path(), "a folder"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QString error;
        EXPECT_FALSE(files::readInput(c.path, files::kFirmwareLimit, &error));
        EXPECT_TRUE(error.contains(c.path)) << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.kind))) << error.toStdString();
        // The message names the limit even when the size never matters.
        EXPECT_TRUE(error.contains(QStringLiteral("4 MiB"))) << error.toStdString();
    }
}

TEST(SafeFileOutput, ADeviceAFifoOrASocketIsRefusedAndLeftInPlace) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("out.csv"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString socket = dir.filePath(QStringLiteral("out.kvr"));
    const int fd = socketAt(socket);
    ASSERT_GE(fd, 0);
    // A copy of /dev/null where the system lets this user make one (root, outside a locked-down container).
    const QString device = dir.filePath(QStringLiteral("out.xls"));
    // Creating a device needs privileges; where mknod fails, the device case is simply not run.
    const bool hasDevice = ::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    struct Case {
        QString path;
        const char* kind;
    };
    std::vector<Case> cases{{fifo, "a FIFO"}, {socket, "a socket"}, {dir.path(), "a folder"}};
    if (hasDevice)
        cases.push_back({device, "a character device"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_TRUE(files::outputProblem(c.path).contains(QLatin1String(c.kind)))
            << files::outputProblem(c.path).toStdString();
        QString error;
        EXPECT_FALSE(files::writeOutput(c.path, "saved\r\n", &error));
        EXPECT_TRUE(error.contains(c.path) && error.contains(QLatin1String(c.kind))) << error.toStdString();
        // A refused path is not replaced by a regular file.
        EXPECT_FALSE(QFileInfo(c.path).isFile());
    }
    ::close(fd);
}

TEST(SafeFileOutput, ALinkIsWrittenThroughAndStaysALink) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("real.kvr"));
    const QString link = dir.filePath(QStringLiteral("link.kvr"));
    writeBytes(target, "old\r\n");
    ASSERT_TRUE(QFile::link(target, link));
    // A link to a regular file is accepted as output.
    EXPECT_TRUE(files::outputProblem(link).isEmpty());
    QString error;
    ASSERT_TRUE(files::writeOutput(link, "new\r\n", &error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(contents(target), QByteArray("new\r\n"));
}

// Checking a target must neither change an existing file nor leave a new one behind.
TEST(SafeFileOutput, AProbeProvesTheFolderAndChangesNothing) {
    QTemporaryDir dir;
    const QString kept = dir.filePath(QStringLiteral("kept.csv"));
    writeBytes(kept, "card_id\r\n");
    EXPECT_TRUE(files::outputProblem(kept).isEmpty());
    EXPECT_TRUE(files::outputProblem(dir.filePath(QStringLiteral("new.csv"))).isEmpty());
    EXPECT_EQ(contents(kept), QByteArray("card_id\r\n"));
    EXPECT_EQ(entries(dir), QStringList{QStringLiteral("kept.csv")});
    // A target in a missing folder is reported with its path.
    const QString nowhere = dir.filePath(QStringLiteral("missing/new.csv"));
    EXPECT_TRUE(files::outputProblem(nowhere).contains(nowhere))
        << files::outputProblem(nowhere).toStdString();
}

// The process may write no file past a size: the system then refuses the write as a full disk does.
class FileSizeLimit {
  public:
    // SIGXFSZ is ignored so a write past the limit fails with an error instead of ending the
    // process; only the soft limit is lowered.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lower = old_;
        lower.rlim_cur = bytes;
        ok_ = ::setrlimit(RLIMIT_FSIZE, &lower) == 0;
    }
    // Restores the limit and the handler the constructor replaced.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    // Not copyable, so the old limit is restored exactly once.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool ok() const { return ok_; }

  private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
    bool ok_ = false;
};

TEST(SafeFileOutput, AWriteTheSystemRefusesIsAnErrorNamingTheFileAndTheOldFileStays) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("station.kvr"));
    writeBytes(path, "[Old]\r\n");
    const QByteArray large(256 * 1024, 'x');  // past any write buffer, so the write itself fails
    QString error;
    bool written = true;
    {
        // 64 KiB against 256 KiB of data, so the write must fail partway.
        FileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(limit.ok());
        written = files::writeOutput(path, large, &error);
    }
    EXPECT_FALSE(written);
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("kept"))) << error.toStdString();
    EXPECT_EQ(contents(path), QByteArray("[Old]\r\n"));
    // No partial or temporary file is left beside the kept one.
    EXPECT_EQ(entries(dir), QStringList{QStringLiteral("station.kvr")});
}

// A 64k tmpfs with 128 KiB to write runs out of space during the write.
TEST(SafeFileOutput, AFullFileSystemKeepsTheOldFile) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    QTemporaryDir dir;
    const QByteArray mountPoint = QFile::encodeName(dir.path());
    if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "the system refused to mount a tmpfs: " << std::strerror(errno);
    const QString path = dir.filePath(QStringLiteral("diagnostics.xls"));
    writeBytes(path, "kept\r\n");
    QString error;
    const bool written = files::writeOutput(path, QByteArray(128 * 1024, 'x'), &error);
    // The content and folder list are taken before unmounting, since the tmpfs and its files
    // vanish with it.
    const QByteArray after = contents(path);
    const QStringList left = entries(dir);
    ::umount(mountPoint.constData());
    EXPECT_FALSE(written);
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    EXPECT_EQ(after, QByteArray("kept\r\n"));
    EXPECT_EQ(left, QStringList{QStringLiteral("diagnostics.xls")});
}

}  // namespace sd::test
