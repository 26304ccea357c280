// The restart is part of every write: a ChargePoint that never confirms its reset ends each writing command
// with status 1 and the reason, not with its "complete". On a virtual station in virtual time.
#include "cli/CliRun.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using sd::test::cli;
using sd::test::CliRun;

class RestartCli : public sd::test::CliTestBase {
  protected:
    CliRun on(const QString& scenario, const QStringList& args) {
        return cli(QStringList{QStringLiteral("--simulate=") + scenario, QStringLiteral("--virtual-time"),
                               QStringLiteral("--settings"), dir.filePath(QStringLiteral("settings.ini")),
                               QStringLiteral("--snapshots"), dir.filePath(QStringLiteral("snapshots")),
                               QStringLiteral("--yes")} +
                   args);
    }
};

TEST_F(RestartCli, AnUnconfirmedRestartFailsEveryWritingCommand) {
    const QString cards = dir.filePath(QStringLiteral("cards.csv"));
    ASSERT_EQ(on(QStringLiteral("default"),
                 {QStringLiteral("whitelist"), QStringLiteral("read"), QStringLiteral("-o"), cards})
                  .status,
              0);
    const QString noReset =
        builtInWith(QStringLiteral("no-reset"), "default",
                    {{QStringLiteral("faults"),
                      QJsonArray{QJsonObject{{QStringLiteral("kind"), QStringLiteral("drop")},
                                             {QStringLiteral("command"), QStringLiteral("0xFB")},
                                             {QStringLiteral("count"), -1}}}}});
    const QList<QStringList> commands = {
        {QStringLiteral("keys"), QStringLiteral("program"), QStringLiteral("PhaseCurrentMaximum=16,5")},
        {QStringLiteral("connectors"), QStringLiteral("program"), QStringLiteral("top"), QStringLiteral("3")},
        {QStringLiteral("whitelist"), QStringLiteral("program"), cards},
        {QStringLiteral("whitelist"), QStringLiteral("clear")},
    };
    for (const QStringList& command : commands) {
        SCOPED_TRACE(command.join(QLatin1Char(' ')).toStdString());
        const CliRun r = on(noReset, command);
        EXPECT_EQ(r.status, 1) << r.out.toStdString() << r.err.toStdString();
        EXPECT_FALSE(r.out.contains(QStringLiteral("complete"))) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("did not confirm its restart"))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("effect when the station restarts")))
            << r.err.toStdString();
    }
}

}  // namespace
