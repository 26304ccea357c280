// An adaptor the system will not open for this user: the command line names the fix and exits 3, on its real
// HID path with a fake adaptor whose opening is denied.
#include "cli/CliRun.h"

#include <gtest/gtest.h>

namespace {

using sd::test::cli;
using sd::test::CliRun;

TEST(AdaptorAccessDenied, EveryCommandNamesTheUdevRuleAndExits3) {
#ifndef SD_FAKEHID_PRELOAD
    GTEST_SKIP() << "starting a process with the fake hidapi needs LD_PRELOAD";
#else
    QProcessEnvironment env = sd::test::fakeHidEnvironment();
    env.insert(QStringLiteral("FAKEHID_DENY_OPEN"), QStringLiteral("1"));
    const QString denied = QStringLiteral(
        "KELVRA USB-to-ChargeStation-LM (Serial=QRT-130212) is not accessible to this user (permission "
        "denied).");
    const QString rule = QStringLiteral(
        "KERNEL==\"hidraw*\", ATTRS{idVendor}==\"04d8\", "
        "ATTRS{idProduct}==\"003f\", MODE=\"0660\", TAG+=\"uaccess\"");

    for (const QStringList& args :
         {QStringList{QStringLiteral("devices")}, QStringList{QStringLiteral("version")},
          QStringList{QStringLiteral("eeprom"), QStringLiteral("read"), QStringLiteral("0x80"),
                      QStringLiteral("0"), QStringLiteral("16")}}) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        const CliRun run = cli(args, {}, env);
        EXPECT_EQ(run.status, 3);
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("error: ") + denied)) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("\n\n") + rule + QStringLiteral("\n\n")))
            << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("Then unplug the adaptor and plug it in again.")))
            << run.err.toStdString();
        // The list names it too, on the adaptor's own line.
        if (args.constFirst() == QLatin1String("devices")) {
            EXPECT_TRUE(run.out.contains(QStringLiteral("(Serial=QRT-130212): not accessible to this user")))
                << run.out.toStdString();
        }
    }
#endif
}

}  // namespace
