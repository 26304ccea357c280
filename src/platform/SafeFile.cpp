#include "platform/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>

namespace sd::files {

namespace {

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

QString limitText(qint64 limit) {
    return limit % kMiB == 0 ? QStringLiteral("%1 MiB").arg(limit / kMiB)
                             : QStringLiteral("%1 bytes").arg(limit);
}

// What stands at the path (a link followed) when it is neither a regular file nor a folder.
QString kindOf(const QString& path) {
#ifndef Q_OS_WIN
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        if (S_ISCHR(st.st_mode))
            return QStringLiteral("a character device");
        if (S_ISBLK(st.st_mode))
            return QStringLiteral("a block device");
        if (S_ISFIFO(st.st_mode))
            return QStringLiteral("a FIFO");
        if (S_ISSOCK(st.st_mode))
            return QStringLiteral("a socket");
    }
#endif
    return QStringLiteral("not a regular file");
}

// A regular file, a link to one, or nothing at all; otherwise what is there.
QString notRegular(const QFileInfo& info) {
    if (!info.exists() || info.isFile())
        return {};
    if (info.isDir())
        return QStringLiteral("a folder");
    return kindOf(info.absoluteFilePath());
}

// QSaveFile's commit flushes but takes a failed sync for "not supported": a disk that refuses the data at
// the sync would still report a saved file.
bool synced(QSaveFile& file, QString* reason) {
    if (!file.flush()) {
        *reason = file.errorString();
        return false;
    }
#ifdef Q_OS_WIN
    if (_commit(file.handle()) == 0)
        return true;
#else
    if (::fsync(file.handle()) == 0 || errno == EINVAL)  // EINVAL: a file system without sync
        return true;
#endif
    *reason = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

}  // namespace

QString inputProblem(const QString& path, qint64 limit) {
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("%1 does not exist.").arg(shown(path));
    if (const QString kind = notRegular(info); !kind.isEmpty())
        return QStringLiteral("%1 is %2, not a regular file; only a regular file of at most %3 is read.")
            .arg(shown(path), kind, limitText(limit));
    if (info.size() > limit)
        return QStringLiteral("%1 is too large: %2 bytes, more than its limit of %3.")
            .arg(shown(path))
            .arg(info.size())
            .arg(limitText(limit));
    return {};
}

std::optional<QByteArray> readInput(const QString& path, qint64 limit, QString* error) {
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (const QString problem = inputProblem(path, limit); !problem.isEmpty())
        return fail(problem);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("%1 cannot be read: %2").arg(shown(path), file.errorString()));
    // One byte past the limit: a file that grew since it was looked at is still refused, and never read
    // without end.
    QByteArray bytes = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError)
        return fail(QStringLiteral("%1 cannot be read: %2").arg(shown(path), file.errorString()));
    if (bytes.size() > limit)
        return fail(
            QStringLiteral("%1 is too large: more than its limit of %2.").arg(shown(path), limitText(limit)));
    return bytes;
}

QString outputProblem(const QString& path) {
    if (path.isEmpty())
        return QStringLiteral("no file name was given.");
    const QFileInfo info(path);
    if (const QString kind = notRegular(info); !kind.isEmpty())
        return QStringLiteral("%1 is %2; the tool saves only to a regular file%3.")
            .arg(shown(path), kind,
                 kind == QLatin1String("a folder") ? QString()
                                                   : QStringLiteral(" (\"-\" is standard output)"));
    if (!info.absoluteDir().exists())
        return QStringLiteral("the folder of %1 does not exist.").arg(shown(path));
    QSaveFile probe(path);
    if (!probe.open(QIODevice::WriteOnly))
        return QStringLiteral("%1 cannot be written: %2").arg(shown(path), probe.errorString());
    probe.cancelWriting();
    return {};
}

bool writeOutput(const QString& path, const QByteArray& bytes, QString* error) {
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // Checked first: a save beside a device would rename a regular file over it.
    if (const QString kind = notRegular(QFileInfo(path)); !kind.isEmpty())
        return fail(
            QStringLiteral("%1 is %2; the tool saves only to a regular file.").arg(shown(path), kind));
    const bool existed = QFileInfo::exists(path);
    const QString kept = existed ? QStringLiteral(" The file as it was is kept.") : QString();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("%1 cannot be written: %2.%3").arg(shown(path), file.errorString(), kept));
    QString reason;
    if (file.write(bytes) != bytes.size()) {
        reason = file.errorString();
    } else if (synced(file, &reason) && file.commit()) {
        return true;
    } else if (reason.isEmpty()) {
        reason = file.errorString();
    }
    file.cancelWriting();
    return fail(QStringLiteral("%1 could not be written: %2.%3").arg(shown(path), reason, kept));
}

}  // namespace sd::files
