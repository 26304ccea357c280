#include "link/AdaptorLock.h"

#include <QDir>
#include <QStandardPaths>

namespace sd {

namespace {
// The serial comes from the device: only characters that are safe in a file name reach the path.
QString fileSafe(const QString& serial) {
    QString out;
    for (const QChar c : serial) {
        const bool safe = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                          (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                          (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || c == QLatin1Char('-') ||
                          c == QLatin1Char('.') || c == QLatin1Char('_');
        out += safe ? c : QLatin1Char('_');
    }
    return out.isEmpty() ? QStringLiteral("_") : out;
}
}  // namespace

QString AdaptorLock::lockPath(const QString& serial) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return QDir(folder).filePath(QStringLiteral("stationdesk-adaptor-%1.lock").arg(fileSafe(serial)));
}

AdaptorLock::AdaptorLock(const QString& path) : file_(path) {
    // A lock is stale only when its process is gone, never by age: a GUI keeps its adaptor for hours.
    file_.setStaleLockTime(0);
}

AdaptorLock::~AdaptorLock() = default;

std::unique_ptr<AdaptorLock> AdaptorLock::acquire(const QString& serial, QString* whyNot) {
    const QString path = lockPath(serial);
    std::unique_ptr<AdaptorLock> lock(new AdaptorLock(path));
    if (lock->file_.tryLock(0))
        return lock;
    QString text;
    qint64 pid = 0;
    QString host;
    QString app;
    if (lock->file_.error() != QLockFile::LockFailedError) {
        text = QStringLiteral("not usable: its lock file %1 cannot be created")
                   .arg(QDir::toNativeSeparators(path));
    } else if (lock->file_.getLockInfo(&pid, &host, &app)) {
        QStringList who;
        if (!app.isEmpty())
            who << app;
        if (!host.isEmpty())
            who << QStringLiteral("on ") + host;
        text = QStringLiteral("in use by process %1").arg(pid);
        if (!who.isEmpty())
            text += QStringLiteral(" (%1)").arg(who.join(QLatin1Char(' ')));
    } else {
        text = QStringLiteral("in use by another process");
    }
    if (whyNot)
        *whyNot = text;
    return nullptr;
}

}  // namespace sd
