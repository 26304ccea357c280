// Runs the built stationdesk-cli as a user does and collects what it said.
#pragma once

#include "support/QtPrinters.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <gtest/gtest.h>

namespace sd::test {

struct CliRun {
    int status = -1;
    QString out, err;
};

inline CliRun cli(const QStringList& args, const QString& workingDir = {},
                  const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    if (!workingDir.isEmpty())
        p.setWorkingDirectory(workingDir);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(SD_CLI_PATH), args);
    EXPECT_TRUE(p.waitForFinished(60000)) << args.join(QLatin1Char(' ')).toStdString();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
}

inline QStringList simulated(const QStringList& args) {
    return QStringList{QStringLiteral("--simulate"), QStringLiteral("--virtual-time")} + args;
}

}  // namespace sd::test
