// One adaptor, one process, as two processes meet: this test holds the adaptor's lock as the GUI or another
// stationdesk-cli would, and starts the command line on its real HID path with a fake adaptor plugged in at
// the device path the test gives it.
#include "cli/CliRun.h"
#include "link/AdaptorLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using sd::test::cli;
using sd::test::CliRun;

// Two processes with their own runtime folders (a user's session and sudo) meet at the adaptor: at its lock
// file in the folder they share when the device path has no node, and at the device node itself even when
// their lock folders differ.
TEST(AdaptorInUse, SecondProcessIsToldWhoHasTheAdaptorAndExits3) {
#ifndef SD_FAKEHID_PRELOAD
    GTEST_SKIP() << "starting a process with the fake hidapi needs LD_PRELOAD";
#else
    QTemporaryDir dir;
    const QString standIn = dir.filePath(QStringLiteral("hidraw-standin"));
    ASSERT_TRUE(QFile(standIn).open(QIODevice::WriteOnly));
    const QString ownLocks = dir.filePath(QStringLiteral("locks"));
    ASSERT_TRUE(QDir().mkpath(ownLocks));
    const struct {
        const char* what;
        QString devicePath;
        QString childLockFolder;  // empty: the one this process uses
    } cases[] = {
        {"a path without a node, the shared lock folder", QStringLiteral("/dev/hidraw-fake"), {}},
        {"a device node, another lock folder", standIn, ownLocks},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QProcessEnvironment env = sd::test::fakeHidEnvironment();
        env.insert(QStringLiteral("FAKEHID_PATH"), c.devicePath);
        const QTemporaryDir childRuntime;
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), childRuntime.path());
        if (!c.childLockFolder.isEmpty())
            env.insert(QStringLiteral("STATIONDESK_LOCK_DIR"), c.childLockFolder);

        const CliRun free = cli({QStringLiteral("devices")}, {}, env);
        ASSERT_EQ(free.status, 0) << free.err.toStdString();
        EXPECT_TRUE(free.out.contains(QStringLiteral("Station adaptor: LM"))) << free.out.toStdString();

        QString whyNot;
        auto lock = sd::AdaptorLock::acquire(c.devicePath, &whyNot);
        ASSERT_TRUE(lock) << whyNot.toStdString();
        const QString held =
            QStringLiteral("KELVRA USB-to-ChargeStation-LM (Serial=QRT-130212) is in use by process %1 (")
                .arg(QCoreApplication::applicationPid());

        const CliRun version = cli({QStringLiteral("version")}, {}, env);
        EXPECT_EQ(version.status, 3);
        EXPECT_TRUE(version.err.startsWith(QStringLiteral("error: ") + held)) << version.err.toStdString();
        EXPECT_TRUE(version.out.isEmpty()) << version.out.toStdString();

        const CliRun devices = cli({QStringLiteral("--json"), QStringLiteral("devices")}, {}, env);
        EXPECT_EQ(devices.status, 3);
        EXPECT_TRUE(devices.out.contains(QStringLiteral("(Serial=QRT-130212): in use by process %1")
                                             .arg(QCoreApplication::applicationPid())))
            << devices.out.toStdString();

        lock.reset();
        const CliRun again = cli({QStringLiteral("devices")}, {}, env);
        EXPECT_EQ(again.status, 0) << again.err.toStdString();
    }
#endif
}

}  // namespace
