// One adaptor, one process, as two processes meet: this test holds the adaptor's lock as the GUI or another
// stationdesk-cli would, and starts the command line on its real HID path with a fake adaptor plugged in.
#include "cli/CliRun.h"
#include "link/AdaptorLock.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

using sd::test::cli;
using sd::test::CliRun;

TEST(AdaptorInUse, SecondProcessIsToldWhoHasTheAdaptorAndExits3) {
#ifndef SD_FAKEHID_PRELOAD
    GTEST_SKIP() << "starting a process with the fake hidapi needs LD_PRELOAD";
#else
    QProcessEnvironment env = sd::test::fakeHidEnvironment();
    // The child shares this process's runtime folder (its own per test process), so it meets this lock.

    const CliRun free = cli({QStringLiteral("devices")}, {}, env);
    ASSERT_EQ(free.status, 0) << free.err.toStdString();
    EXPECT_TRUE(free.out.contains(QStringLiteral("Station adaptor: LM"))) << free.out.toStdString();

    QString whyNot;
    const auto lock = sd::AdaptorLock::acquire(QStringLiteral("QRT-130212"), &whyNot);
    ASSERT_TRUE(lock) << whyNot.toStdString();
    const QString held =
        QStringLiteral("KELVRA USB-to-ChargeStation-LM (Serial=QRT-130212) is in use by process %1")
            .arg(QCoreApplication::applicationPid());

    const CliRun version = cli({QStringLiteral("version")}, {}, env);
    EXPECT_EQ(version.status, 3);
    EXPECT_TRUE(version.err.startsWith(QStringLiteral("error: ") + held)) << version.err.toStdString();
    EXPECT_TRUE(version.out.isEmpty()) << version.out.toStdString();

    const CliRun devices = cli({QStringLiteral("--json"), QStringLiteral("devices")}, {}, env);
    EXPECT_EQ(devices.status, 3);
    EXPECT_TRUE(devices.out.contains(
        QStringLiteral("(Serial=QRT-130212): in use by process %1").arg(QCoreApplication::applicationPid())))
        << devices.out.toStdString();
#endif
}

}  // namespace
