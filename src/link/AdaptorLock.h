// One adaptor, one process: while the tool uses a station adaptor it holds an exclusive lock file named after
// the adaptor's serial number, so a second process is refused instead of interleaving its frames with ours.
// A lock left by a process that died is taken over (QLockFile checks whether its process still runs).
#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

namespace sd {

class AdaptorLock {
  public:
    // The lock file of the adaptor with this serial number: in the user's runtime folder, else the temp
    // folder.
    static QString lockPath(const QString& serial);
    // Takes the lock; when another process has it, returns nothing and *whyNot says which process
    // ("in use by process 1234 (stationdesk-cli on host)").
    static std::unique_ptr<AdaptorLock> acquire(const QString& serial, QString* whyNot);

    ~AdaptorLock();
    AdaptorLock(const AdaptorLock&) = delete;
    AdaptorLock& operator=(const AdaptorLock&) = delete;

  private:
    explicit AdaptorLock(const QString& path);
    QLockFile file_;
};

}  // namespace sd
