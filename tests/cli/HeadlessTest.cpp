// The command line on a machine without a desktop: no display, and a platform plugin that does not exist.
#include "cli/CliRun.h"

namespace sd::test {
namespace {

QProcessEnvironment withoutDisplay() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("none"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

class Headless : public CliTestBase {};

TEST_F(Headless, StationAndFileCommandsRunWithoutADisplayPlatform) {
    const CliRun read = cli(
        simulated({QStringLiteral("read"), QStringLiteral("-o"), dir.filePath(QStringLiteral("site.kvr"))}),
        {}, withoutDisplay());
    EXPECT_EQ(read.status, 0) << read.err.toStdString();
    const CliRun check =
        cli({QStringLiteral("check"), dir.filePath(QStringLiteral("site.kvr"))}, {}, withoutDisplay());
    EXPECT_EQ(check.status, 0) << check.err.toStdString();
}

}  // namespace
}  // namespace sd::test
