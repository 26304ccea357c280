// What every fuzz target shares: the input as Qt types, a scratch folder for the parsers that read files, a
// prompter that says yes to everything, and the failed property that libFuzzer records as a crash.
#pragma once

#include "platform/Prompter.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace sd::fuzz {

inline QByteArray bytesOf(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// Some parsers reach Qt's event machinery (timers of the HID manager); one application for the whole run.
inline void ensureApplication() {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static const std::unique_ptr<QCoreApplication> app =
        QCoreApplication::instance() ? nullptr : std::make_unique<QCoreApplication>(argc, argv);
}

// A property that does not hold: say which and abort, so that libFuzzer keeps the input.
[[noreturn]] inline void fail(const char* property, const QString& detail = {}) {
    std::fprintf(stderr, "property broken: %s\n%s\n", property, qPrintable(detail));
    std::abort();
}
#define SD_FUZZ_CHECK(condition, detail)          \
    do {                                          \
        if (!(condition))                         \
            ::sd::fuzz::fail(#condition, detail); \
    } while (false)

// A folder for the run; each input overwrites the same files. In memory where the system offers it: the
// atomic saves flush to disk, which would otherwise set the pace.
inline QString scratchPath(const QString& fileName) {
    static QTemporaryDir dir(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                 ? QStringLiteral("/dev/shm/stationdesk-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/stationdesk-fuzz-XXXXXX"));
    return dir.filePath(fileName);
}
inline QString writeScratch(const QString& fileName, const QByteArray& bytes) {
    const QString path = scratchPath(fileName);
    QFile::remove(path + QStringLiteral(".lock"));
    QFile file(path);
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        fail("the scratch file can be written", path);
    return path;
}

class YesPrompter : public Prompter {
  public:
    void message(Kind, const QString&) override {}
    bool confirm(const QString&, Default) override { return true; }
};

}  // namespace sd::fuzz
