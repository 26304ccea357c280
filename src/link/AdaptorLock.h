// One adaptor, one process — whatever its user or runtime folder: while the tool uses a station adaptor it
// holds an advisory lock (flock) on the adaptor's device node, as serial tools lock their tty, and on a lock
// file named after the device's path in a folder every user can write (a path without a node has only that
// one). Every adaptor carries the same serial, so the path is what tells two adaptors apart. A second process
// is refused and told which process holds the adaptor. The kernel drops the locks with the process, so a
// process that died leaves nothing to clean up.
#pragma once

#include <QString>

#include <memory>

namespace sd {

class AdaptorLock {
  public:
    // The folder of the lock files: STATIONDESK_LOCK_DIR when set (tests give each run its own), else the
    // first of /run/lock, /var/lock and /tmp that is a world-writable folder with the sticky bit.
    static QString lockFolder();
    // The lock file of the adaptor at this device path.
    static QString lockPath(const QString& devicePath);
    // Takes both locks; when another process has either, returns nothing and *whyNot says which process
    // ("in use by process 1234 (stationdesk-cli, user alice)").
    static std::unique_ptr<AdaptorLock> acquire(const QString& devicePath, QString* whyNot);

    ~AdaptorLock();
    AdaptorLock(const AdaptorLock&) = delete;
    AdaptorLock& operator=(const AdaptorLock&) = delete;

  private:
    AdaptorLock() = default;
    int node_ = -1;
    int file_ = -1;
};

}  // namespace sd
