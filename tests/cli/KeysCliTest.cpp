// The configuration key commands as a user runs them: the built executable against the virtual station in
// virtual time, the keys as text and JSON, keys set and programmed, and what is refused before the station
// is touched.
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTemporaryDir>

#include "cli/CliRun.h"

#include <gtest/gtest.h>

namespace {

using sd::test::cli;
using sd::test::CliRun;
using sd::test::simulated;

// Prefixes the arguments with the scenario and virtual time, then keys. Global options such as
// --json or --log must be placed before this list.
QStringList keys(const QStringList& args, const QString& scenario = QStringLiteral("default")) {
    return QStringList{QStringLiteral("--simulate=") + scenario, QStringLiteral("--virtual-time"),
                       QStringLiteral("keys")} +
           args;
}

TEST(KeysCli, ShowPrintsTheSettingsSectionAsThePageHoldsItAfterARead) {
    const CliRun text = cli(keys({QStringLiteral("show")}));
    ASSERT_EQ(text.status, 0) << text.err.toStdString();
    const QStringList lines = text.out.trimmed().split(QLatin1Char('\n'));
    // Exactly 35 keys. The first and last lines also fix the order in which the settings section
    // is printed.
    ASSERT_EQ(lines.size(), 35) << text.out.toStdString();
    EXPECT_EQ(lines.first(), QStringLiteral("PhaseCurrentMaximum=32.0"));
    EXPECT_EQ(lines.last(), QStringLiteral("UseBackend=1"));
    // The LED times come out as HH:MM, and the tag as uppercase hex.
    for (const char* line :
         {"LedIdleState=1", "LedIdleTimeOn=06:30", "LightIntensity=80", "AmountOfConnectors=4",
          "TagIdAutoStart=04A1B2C3", "CarReconnectCharge=0", "SecurityLabel=0"})
        EXPECT_TRUE(lines.contains(QLatin1String(line))) << line;

    // --json is a global option, so it goes before --simulate and keys.
    const CliRun json = cli(QStringList{QStringLiteral("--json")} + keys({QStringLiteral("show")}));
    ASSERT_EQ(json.status, 0) << json.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(json.out.toUtf8()).object();
    EXPECT_EQ(o.value(QStringLiteral("LedIdleTimeOff")).toString(), QStringLiteral("22:15"));
    EXPECT_EQ(o.value(QStringLiteral("PhaseCurrentMinimum")).toString(), QStringLiteral("8.0"));
    // As the page shows it (No: the station does not continue charging); only files keep it inverted.
    EXPECT_EQ(o.value(QStringLiteral("CarReconnectCharge")).toString(), QStringLiteral("0"));
    // The JSON object carries the exit status alongside the keys.
    EXPECT_EQ(o.value(QStringLiteral("status")).toInt(), 0);
}

// The ChargePoint's memory writes of a JSON Lines log: address and data of each request sent.
QMap<QString, QString> writesIn(const QString& log) {
    QFile f(log);
    QMap<QString, QString> out;
    // A log that cannot be opened gives an empty map. The caller reads that as nothing written,
    // which is what a refusal before the station was touched leaves.
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& line : f.readAll().split('\n')) {
        // Lines that are not JSON, such as the empty piece after the last newline, give an empty
        // object and fail the checks below.
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.value(QStringLiteral("dir")) == QLatin1String("sent") &&
            o.value(QStringLiteral("code")) == QLatin1String("F9"))
            out.insert(
                o.value(QStringLiteral("params")).toObject().value(QStringLiteral("address")).toString(),
                o.value(QStringLiteral("data")).toString());
    }
    return out;
}

// Runs keys program with the settings and reads the ChargePoint memory writes from a JSON Lines
// log. Accepted values are written; values that fail page validation end with status 1 and nothing
// written.
TEST(KeysCli, ProgramSetsKeysAsTheEditorsDoAndRunsTheProgramFlow) {
    const struct Case {
        QStringList settings;
        int status;
        QString err;  // expected in stderr
        // What reaches the station: the first bytes written at an address (none: nothing is written).
        QString address;
        QString written;
    } cases[] = {
        // LED times as hour, minute and two zero bytes each, then the state 2 (Time).
        {{QStringLiteral("LedIdleState=Time"), QStringLiteral("LedIdleTimeOn=08:00"),
          QStringLiteral("LedIdleTimeOff=23:00")},
         0,
         {},
         QStringLiteral("0x00002600"),
         QStringLiteral("080000001700000002")},
        // 16.5 A in tenths, least significant byte first.
        {{QStringLiteral("ledidlestate=2"), QStringLiteral("PhaseCurrentMaximum=16,5")},
         0,
         {},
         QStringLiteral("0x00002614"),
         QStringLiteral("A5000000")},
        // Taken by the editor, refused by the page's validation: nothing is written.
        {{QStringLiteral("PhaseCurrentMinimum=40")},
         1,
         QStringLiteral("Not all submitted values in the configuration keys are valid."),
         {},
         {}},
        {{QStringLiteral("AutoStart=Yes"), QStringLiteral("TagIdAutoStart=1234")},
         1,
         QStringLiteral("Not all submitted values in the configuration keys are valid."),
         {},
         {}},
    };
    // One temporary directory serves every case. The log and the snapshots directory live in it.
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings.join(QLatin1Char(' ')).toStdString());
        const QString log = dir.filePath(QStringLiteral("keys.jsonl"));
        // Removed first, so a case that writes nothing leaves no log. writesIn then finds an empty
        // map instead of the previous case's writes.
        QFile::remove(log);
        const CliRun run = cli(QStringList{QStringLiteral("--log"), log, QStringLiteral("--log-format"),
                                           QStringLiteral("jsonl"), QStringLiteral("--snapshots"),
                                           dir.filePath(QStringLiteral("snapshots"))} +
                               keys(QStringList{QStringLiteral("program")} + c.settings));
        EXPECT_EQ(run.status, c.status) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.err)) << run.err.toStdString();
        const QMap<QString, QString> writes = writesIn(log);
        if (c.address.isEmpty()) {
            EXPECT_TRUE(writes.isEmpty()) << writes.keys().join(' ').toStdString();
        } else {
            // startsWith, because the data written at that address may run on past the bytes the
            // case names.
            EXPECT_TRUE(writes.value(c.address).startsWith(c.written))
                << writes.value(c.address).toStdString();
        }
        // Success and validation failure both end with the program flow's final line. This shows
        // the flow ran in both.
        EXPECT_TRUE(run.out.trimmed().endsWith(c.status == 0 ? QStringLiteral("Programming complete!")
                                                             : QStringLiteral("Programming failed!")))
            << run.out.toStdString();
    }
}

// Values no key editor accepts end with status 2, and the flow never starts: no Programming line
// is printed.
TEST(KeysCli, WhatNoEditorTakesIsAUsageErrorBeforeTheStationIsTouched) {
    const struct Case {
        QStringList settings;
        QString err;
    } cases[] = {
        {{}, QStringLiteral("keys program needs KEY=VALUE...")},
        {{QStringLiteral("HeartBeatInterval=60")}, QStringLiteral("unknown key \"HeartBeatInterval\"")},
        {{QStringLiteral("LedIdleState=Sometimes")}, QStringLiteral("Off (0), On (1), Time (2)")},
        {{QStringLiteral("LedIdleState=3")}, QStringLiteral("LedIdleState cannot take \"3\"")},
        {{QStringLiteral("LedIdleTimeOn=24:00")}, QStringLiteral("HH:MM")},
        {{QStringLiteral("LightIntensity=1000")}, QStringLiteral("up to 3 digits")},
        {{QStringLiteral("PhaseCurrentMaximum=16A")}, QStringLiteral("amperes")},
        {{QStringLiteral("TagIdAutoStart=12G4")}, QStringLiteral("hex digits")},
        {{QStringLiteral("TagIdAutoStart=") + QString(21, QLatin1Char('1'))}, QStringLiteral("up to 20")},
        {{QStringLiteral("UseBackend")}, QStringLiteral("UseBackend=VALUE")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings.join(QLatin1Char(' ')).toStdString());
        const CliRun run = cli(keys(QStringList{QStringLiteral("program")} + c.settings));
        // Status 2 here separates usage errors from the status 1 validation failures of the
        // previous test.
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.err.contains(c.err)) << run.err.toStdString();
        EXPECT_FALSE(run.out.contains(QStringLiteral("Programming"))) << run.out.toStdString();
    }
}

TEST(KeysCli, AStationWithoutKeysOrWithoutAnswerEndsWithItsStatus) {
    // A scenario whose firmware keeps no configuration keys. Show fails with status 1 and names
    // the version.
    const CliRun old = cli(keys({QStringLiteral("show")}, QStringLiteral("fw-below-256")));
    EXPECT_EQ(old.status, 1);
    EXPECT_TRUE(old.err.contains(QStringLiteral("firmware (version 200) keeps no configuration keys")))
        << old.err.toStdString();

    QTemporaryDir dir;
    // This plain TEST has no fixture helper, so the silent-station scenario is written by hand.
    // close() flushes it before the command reads it.
    const QString silent = dir.filePath(QStringLiteral("silent.json"));
    QFile f(silent);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"silentUnits": [128]})");
    f.close();
    const CliRun none = cli(keys({QStringLiteral("program"), QStringLiteral("LedIdleState=On")}, silent));
    // A station that does not answer ends with status 3, the same status the firmware command
    // uses.
    EXPECT_EQ(none.status, 3) << none.err.toStdString();
}

}  // namespace
