// Runs the built stationdesk-cli as a user does and collects what it said.
#pragma once

#include "sim/BuiltInScenarios.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace sd::test {

struct CliRun {
    int status = -1;
    QString out, err;
};

// Waits for a started stationdesk-cli and collects what it said.
inline CliRun finish(QProcess& p) {
    EXPECT_TRUE(p.waitForFinished(60000)) << p.arguments().join(QLatin1Char(' ')).toStdString();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
}

inline CliRun cli(const QStringList& args, const QString& workingDir = {},
                  const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    if (!workingDir.isEmpty())
        p.setWorkingDirectory(workingDir);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(SD_CLI_PATH), args);
    return finish(p);
}

// A writing command's answer without the changes it lists before it writes (a page's name, then its
// indented values) and without the line naming the snapshot it kept.
inline QString withoutChanges(const QString& out) {
    static const QStringList pages{QStringLiteral("keys"), QStringLiteral("network"),
                                   QStringLiteral("connectors"), QStringLiteral("whitelist"),
                                   QStringLiteral("No changes.")};
    QStringList kept;
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        if (!pages.contains(line) && !line.startsWith(QLatin1String("  ")) &&
            !line.startsWith(QLatin1String("Snapshot ")))
            kept << line;
    }
    return kept.join(QLatin1Char('\n'));
}

inline QStringList simulated(const QStringList& args) {
    return QStringList{QStringLiteral("--simulate"), QStringLiteral("--virtual-time")} + args;
}

#ifdef SD_FAKEHID_PRELOAD
// The environment for a stationdesk-cli on its real HID path, with the fake hidapi preloaded in place of the
// library. A sanitizer build wants its runtime first among the preloaded libraries; the fake comes first
// here.
inline QProcessEnvironment fakeHidEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(SD_FAKEHID_PRELOAD));
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
    return env;
}
#endif

// A test with a temporary folder for the files the tool reads and writes.
class CliTestBase : public ::testing::Test {
  protected:
    // A scenario file for --simulate=FILE.
    QString scenarioFile(const QString& name, const QByteArray& json) {
        const QString path = dir.filePath(name + QStringLiteral(".json"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(json);
        return path;
    }
    // A built-in station with some of its keys replaced (faults, say), as a scenario file.
    QString builtInWith(const QString& name, const char* builtIn, const QJsonObject& changes) {
        for (const sim::BuiltInScenario& s : sim::kBuiltInScenarios) {
            if (QLatin1String(s.name) != QLatin1String(builtIn))
                continue;
            QJsonObject o = QJsonDocument::fromJson(QByteArray(s.json)).object();
            for (auto it = changes.begin(); it != changes.end(); ++it)
                o[it.key()] = it.value();
            return scenarioFile(name, QJsonDocument(o).toJson());
        }
        ADD_FAILURE() << "no built-in scenario " << builtIn;
        return {};
    }
    QTemporaryDir dir;
};

}  // namespace sd::test
