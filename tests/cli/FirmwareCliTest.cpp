// stationdesk-cli firmware and check against the virtual station: the exit statuses, the lines on stderr when
// it is no terminal, and an image refused before anything is sent.
#include "platform/AnsiText.h"
#include "support/FirmwareImages.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cli/CliRun.h"

#include <gtest/gtest.h>

namespace {

using sd::test::cli;
using sd::test::CliRun;
using sd::test::simulated;

class FirmwareCli : public sd::test::CliTestBase {
  protected:
    // Writes the lines to the fixture's directory and returns the path. A failed save fails the
    // test through EXPECT_TRUE but still returns the path, so the later command reports the
    // missing file.
    QString image(const QStringList& lines, const QString& name = QStringLiteral("image.kvr")) {
        const QString path = dir.filePath(name);
        QString error;
        EXPECT_TRUE(sd::saveLines(path, lines, &error));
        return path;
    }
    // An image whose ChargePoint version is 0x500 and ChargeBox version is 0x120. The check test
    // below reads these back as 1280 and 288.
    QString goodImage() { return image(sd::test::stationImage(0x500, 0x120)); }
    QString spoiltImage() {
        QStringList lines = sd::test::stationImage(0x500, 0x120);
        // Puts '#' in the fifth character of the second line. Check reports this image as failing
        // its body check. It gets its own file name so it does not overwrite a good image made in
        // the same test.
        lines[1][4] = QLatin1Char('#');
        return image(lines, QStringLiteral("spoilt.kvr"));
    }
};

// A full update on the simulated station, confirmed with --yes. Stdout holds only the result line;
// the progress goes to stderr.
TEST_F(FirmwareCli, UpdateSucceedsWithOneLinePerStep) {
    const QString log = dir.filePath(QStringLiteral("comm.txt"));
    const CliRun run = cli(simulated(
        {QStringLiteral("--yes"), QStringLiteral("--log"), log, QStringLiteral("firmware"), goodImage()}));
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("Update succeeded!\n"));
    // SkipEmptyParts drops the empty piece after the final newline, so the list holds only real
    // lines.
    const QStringList lines = run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // No bar and no carriage returns when stderr is no terminal: each step once, with its last status.
    EXPECT_FALSE(run.err.contains(QLatin1Char('\r')));
    // The comparison is exact and in order. ChargeBox appears twice: first as Installing, then OK
    // once ChargePoint has finished.
    EXPECT_EQ(lines, (QStringList{"Checking file : ...\\image.kvr", "Preparing ChargeStation: 100 %",
                                  "Transfering file to ChargeStation: 100 %",
                                  "Checking transfered file in ChargeStation: OK",
                                  "Programming ChargeBox: Installing", "Programming ChargePoint: OK",
                                  "Programming ChargeBox: OK"}));
}

TEST_F(FirmwareCli, JsonHasTheStepsAndTheResult) {
    const CliRun run = cli(simulated(
        {QStringLiteral("--yes"), QStringLiteral("--json"), QStringLiteral("firmware"), goodImage()}));
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(run.out.toUtf8()).object();
    EXPECT_EQ(o.value(QStringLiteral("result")).toString(), QStringLiteral("Update succeeded!"));
    const QJsonArray steps = o.value(QStringLiteral("steps")).toArray();
    // Guards the steps[3] index below. More than six steps are allowed.
    ASSERT_GE(steps.size(), 6);
    // The fourth step is the check of the transferred file. The whole object is compared, so any
    // extra field in a step fails.
    EXPECT_EQ(steps[3].toObject(),
              (QJsonObject{{"step", "Checking transfered file in ChargeStation"}, {"status", "OK"}}));
}

// Exit status 1 means the update ran and failed or was not confirmed, 2 means the image was
// refused, and 3 means the station could not be reached. Every case must also leave stdout empty.
TEST_F(FirmwareCli, ExitStatuses) {
    // A scenario in which the station does not answer. It is used for the status 3 case.
    const QString silent = scenarioFile(QStringLiteral("silent"), R"({"silentUnits": [128]})");
    // A fault that drops every 0xF5 request. In the first case this makes the data transfer fail
    // with status 1.
    const QString noErase = scenarioFile(QStringLiteral("noerase"),
                                         R"({"faults": [{"kind": "drop", "command": "0xF5", "count": -1}]})");
    struct Case {
        const char* name;
        QStringList args;
        int status;
        QString err;  // part of what stderr says
    };
    // These two cases give --simulate with their own scenario file and --virtual-time by hand
    // instead of going through simulated().
    const Case cases[] = {
        {"failed",
         {"--simulate=" + noErase, "--virtual-time", "--yes", "firmware", goodImage()},
         1,
         "error: Data transfer failed.\nUpdate shall not proceed."},
        {"not confirmed", simulated({"firmware", goodImage()}), 1, "nothing was erased"},
        {"image fails its check", simulated({"--yes", "firmware", spoiltImage()}), 2,
         "Selected file does not contain correct firmware."},
        {"no such image", simulated({"--yes", "firmware", dir.filePath("none.kvr")}), 2, "cannot be read"},
        {"no station",
         {"--simulate=" + silent, "--virtual-time", "--yes", "firmware", goodImage()},
         3,
         "Communication with the charge station failed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun run = cli(c.args);
        EXPECT_EQ(run.status, c.status) << run.err.toStdString();
        // Each expected text is only part of stderr, so contains() is used rather than equality.
        EXPECT_TRUE(run.err.contains(c.err)) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    }
}

// A refused image sends nothing: not even the version query opens the adaptor.
TEST_F(FirmwareCli, ARefusedImageSendsNothing) {
    const QString log = dir.filePath(QStringLiteral("comm.txt"));
    const CliRun run = cli(simulated(
        {QStringLiteral("--yes"), QStringLiteral("--log"), log, QStringLiteral("firmware"), spoiltImage()}));
    EXPECT_EQ(run.status, 2);
    // The log file is created only when the adaptor is opened, so its absence shows that nothing
    // was sent.
    EXPECT_FALSE(QFile::exists(log));
}

TEST_F(FirmwareCli, CheckReportsVersionsAndChecks) {
    // Check reads only the image file and is given no simulated station.
    const CliRun good = cli({QStringLiteral("check"), goodImage()});
    ASSERT_EQ(good.status, 0) << good.err.toStdString();
    EXPECT_TRUE(good.out.contains(QStringLiteral("ChargePoint version: 1280 (0x0500)")))
        << good.out.toStdString();
    EXPECT_TRUE(good.out.contains(QStringLiteral("ChargeBox version: 288 (0x0120)")));
    EXPECT_TRUE(good.out.contains(QStringLiteral("checks: pass")));

    const CliRun bad = cli({QStringLiteral("--json"), QStringLiteral("check"), spoiltImage()});
    EXPECT_EQ(bad.status, 1);
    const QJsonObject o = QJsonDocument::fromJson(bad.out.toUtf8()).object();
    // The default of true makes a missing checksPass key fail the test as well.
    EXPECT_FALSE(o.value(QStringLiteral("checksPass")).toBool(true));
    // Even when the body check fails, the versions are still reported.
    EXPECT_EQ(o.value(QStringLiteral("chargePointVersion")).toInt(), 0x500);
    EXPECT_TRUE(o.value(QStringLiteral("error")).toString().contains(QStringLiteral("body check")));

    const CliRun older = cli(
        {QStringLiteral("check"), image(sd::test::firmwareImage(QStringLiteral("00E1CHARGEBOX")), "cb.kvr")});
    ASSERT_EQ(older.status, 0) << older.err.toStdString();
    EXPECT_TRUE(
        older.out.contains(QStringLiteral("CHARGEBOX image for stations below 256, version 225 (0x00E1)")))
        << older.out.toStdString();
}

}  // namespace
