#include "link/AdaptorLock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <utility>

namespace sd {

namespace {

const char* const kLockFolderVariable = "STATIONDESK_LOCK_DIR";
const char* const kSharedFolders[] = {"/run/lock", "/var/lock", "/tmp"};
constexpr mode_t kLockFileMode = 0644;
// Longer names are shortened and told apart by a hash of the whole path.
constexpr int kLongestKey = 100;

// The device path comes from the system: only characters that are safe in a file name reach the file name.
QString fileSafe(const QString& path) {
    QString out;
    for (const QChar c : path) {
        const bool safe = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                          (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                          (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || c == QLatin1Char('-') ||
                          c == QLatin1Char('.') || c == QLatin1Char('_');
        out += safe ? c : QLatin1Char('_');
    }
    if (out.size() > kLongestKey) {
        const QByteArray hash = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex();
        out = out.right(kLongestKey - 17) + QLatin1Char('-') + QString::fromLatin1(hash.left(16));
    }
    return out.isEmpty() ? QStringLiteral("_") : out;
}

// A folder any user's process can create files in, where none can remove another's (sticky).
bool sharedFolder(const char* path) {
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_IWOTH) &&
           (st.st_mode & S_ISVTX) && ::access(path, W_OK | X_OK) == 0;
}

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Who holds a flock on this open file: the kernel lists every lock, with its process, in /proc/locks
// ("1: FLOCK  ADVISORY  WRITE 1234 08:02:131 0 EOF"); a waiting lock's line has "->" after the number.
QString holderOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return {};
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return {};
    const QString id = QStringLiteral("%1:%2:%3")
                           .arg(major(st.st_dev), 2, 16, QLatin1Char('0'))
                           .arg(minor(st.st_dev), 2, 16, QLatin1Char('0'))
                           .arg(quint64(st.st_ino));
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 6 || f[1] != "FLOCK" || f[5] != id.toLatin1())
            continue;
        const QByteArray pid = f[4];
        QStringList about;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(QString::fromLatin1(pid)));
        if (comm.open(QIODevice::ReadOnly))
            about << QString::fromLocal8Bit(comm.readAll().trimmed());
        struct stat proc {};
        if (::stat(QByteArray("/proc/" + pid).constData(), &proc) == 0) {
            struct passwd entry {};
            struct passwd* found = nullptr;
            char buffer[1024];
            if (::getpwuid_r(proc.st_uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
                about << QStringLiteral("user ") + QString::fromLocal8Bit(found->pw_name);
        }
        QString text = QStringLiteral("in use by process %1").arg(QString::fromLatin1(pid));
        if (!about.isEmpty())
            text += QStringLiteral(" (%1)").arg(about.join(QStringLiteral(", ")));
        return text;
    }
    return {};
}

enum class Taken { Yes, Held, Failed };

Taken lockExclusive(int fd, QString* whyNot) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return Taken::Yes;
    const int error = errno;
    if (error != EWOULDBLOCK) {
        *whyNot = QStringLiteral("not usable: it cannot be locked (%1)").arg(systemError(error));
        return Taken::Failed;
    }
    *whyNot = holderOf(fd);
    if (whyNot->isEmpty())
        *whyNot = QStringLiteral("in use by another process");
    return Taken::Held;
}

// Opens the lock file without following a link planted in the shared folder, and creates it when it is not
// there. An existing file is opened without O_CREAT: where the system protects regular files in sticky
// folders, O_CREAT on another user's file is refused even when its mode lets us read it.
int openLockFile(const QByteArray& path, QString* whyNot) {
    constexpr int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = ::open(path.constData(), flags);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(path.constData(), flags | O_CREAT | O_EXCL, kLockFileMode);
            if (fd < 0 && errno == EEXIST)
                continue;  // made by another process meanwhile
            // Other users' processes open it too, whatever our umask.
            if (fd >= 0)
                ::fchmod(fd, kLockFileMode);
        }
        if (fd < 0) {
            *whyNot = QStringLiteral("not usable: its lock file %1 cannot be opened (%2)")
                          .arg(QString::fromLocal8Bit(path), systemError(errno));
            return -1;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            *whyNot = QStringLiteral("not usable: its lock file %1 is not a regular file")
                          .arg(QString::fromLocal8Bit(path));
            return -1;
        }
        return fd;
    }
    *whyNot =
        QStringLiteral("not usable: its lock file %1 cannot be created").arg(QString::fromLocal8Bit(path));
    return -1;
}

// The device node itself, when the path names one this user may open; hidapi opens it later. Only a device
// or a plain file is opened (a stand-in node in tests is a file).
int openNode(const QString& devicePath) {
    if (!QDir::isAbsolutePath(devicePath))
        return -1;
    const int fd =
        ::open(QFile::encodeName(devicePath).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !(S_ISCHR(st.st_mode) || S_ISREG(st.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

QString AdaptorLock::lockFolder() {
    const QString chosen = qEnvironmentVariable(kLockFolderVariable);
    if (!chosen.isEmpty())
        return chosen;
    for (const char* folder : kSharedFolders) {
        if (sharedFolder(folder))
            return QString::fromLatin1(folder);
    }
    return QStringLiteral("/tmp");
}

QString AdaptorLock::lockPath(const QString& devicePath) {
    return QDir(lockFolder())
        .filePath(QStringLiteral("stationdesk-adaptor-%1.lock").arg(fileSafe(devicePath)));
}

AdaptorLock::~AdaptorLock() {
    // Closing drops the flock; the file stays, since removing it would let a third process lock a new file
    // while a second still waits on the old one.
    for (int fd : {node_, file_}) {
        if (fd >= 0)
            ::close(fd);
    }
}

std::unique_ptr<AdaptorLock> AdaptorLock::acquire(const QString& devicePath, QString* whyNot) {
    QString reason;
    std::unique_ptr<AdaptorLock> lock(new AdaptorLock);
    lock->file_ = openLockFile(QFile::encodeName(lockPath(devicePath)), &reason);
    if (lock->file_ >= 0 && lockExclusive(lock->file_, &reason) == Taken::Yes) {
        lock->node_ = openNode(devicePath);
        const Taken node = lock->node_ < 0 ? Taken::Yes : lockExclusive(lock->node_, &reason);
        if (node == Taken::Failed) {
            // A node that takes no flock leaves the lock file to keep other processes away.
            ::close(std::exchange(lock->node_, -1));
        }
        if (node != Taken::Held)
            return lock;
    }
    if (whyNot)
        *whyNot = reason;
    return nullptr;
}

}  // namespace sd
