// stationdesk-cli diagnostics against the virtual station: the lines, the saved file and the JSON records.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "cli/CliRun.h"

#include <gtest/gtest.h>

namespace {

using sd::test::cli;
using sd::test::CliRun;
using sd::test::simulated;

// The tab-separated header, expected as the first printed line.
const QString kHeader = QStringLiteral("Date/Time\trssi cellular\trssi Wi-Fi\tOnline Type\tChargeBox\tError");

TEST(DiagnosticsCli, PrintsTheLinesOrSavesThemAsTheFile) {
    const CliRun text = cli(simulated({QStringLiteral("diagnostics")}));
    ASSERT_EQ(text.status, 0) << text.err.toStdString();
    // SkipEmptyParts drops blank lines. The saved file must then match these lines exactly, which
    // also means it may contain no blank lines.
    const QStringList lines = text.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GT(lines.size(), 200);
    EXPECT_EQ(lines.front(), kHeader);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.xls"));
    const CliRun saved = cli(simulated({QStringLiteral("diagnostics"), QStringLiteral("-o"), path}));
    ASSERT_EQ(saved.status, 0) << saved.err.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The same lines as printed, with CR LF.
    EXPECT_EQ(bytes, (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1());
}

// Both the default scenario and "fw-below-256" must give the same record shape.
TEST(DiagnosticsCli, JsonHasOneRecordPerEventWithNamedTypedFields) {
    for (const char* scenario : {"default", "fw-below-256"}) {
        SCOPED_TRACE(scenario);
        const CliRun run =
            cli({QStringLiteral("--simulate=%1").arg(QLatin1String(scenario)),
                 QStringLiteral("--virtual-time"), QStringLiteral("--json"), QStringLiteral("diagnostics")});
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        const QJsonObject o = QJsonDocument::fromJson(run.out.toUtf8()).object();
        EXPECT_EQ(o.value(QStringLiteral("status")).toInt(-1), 0);
        const QJsonArray records = o.value(QStringLiteral("records")).toArray();
        ASSERT_GT(records.size(), 200);
        // Times are UTC to the second in one fixed-width form. That is why comparing the strings
        // below orders them in time.
        const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"));
        QString previous;
        for (const QJsonValue& v : records) {
            const QJsonObject r = v.toObject();
            const QString time = r.value(QStringLiteral("time")).toString();
            ASSERT_TRUE(iso.match(time).hasMatch()) << time.toStdString();
            // Each time may not be later than the one before it, so equal times are allowed.
            EXPECT_TRUE(previous.isEmpty() || time <= previous) << "newest first";
            previous = time;
            EXPECT_TRUE(r.value(QStringLiteral("rssiCellular")).isDouble());
            EXPECT_TRUE(r.value(QStringLiteral("rssiWifi")).isDouble());
            // The Wi-Fi value must be zero or below.
            EXPECT_LE(r.value(QStringLiteral("rssiWifi")).toInt(), 0);
            EXPECT_TRUE(r.value(QStringLiteral("chargeBox")).isDouble());
            EXPECT_TRUE(r.value(QStringLiteral("onlineType")).toString().endsWith(QLatin1Char('.')));
            EXPECT_TRUE(r.value(QStringLiteral("event")).isString());
        }
    }
}

TEST(DiagnosticsCli, AnOutputThatCannotBeWrittenIsRefusedBeforeTheRead) {
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("comm.txt"));
    // The two outputs are a path in a folder that does not exist and an existing directory. Both
    // must be refused with status 2 and an error that names them.
    for (const QString& output : {dir.filePath(QStringLiteral("missing/log.xls")), dir.path()}) {
        SCOPED_TRACE(output.toStdString());
        const CliRun run = cli(simulated(
            {QStringLiteral("--log"), log, QStringLiteral("diagnostics"), QStringLiteral("-o"), output}));
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.err.contains(output)) << run.err.toStdString();
        // The log file is never created, which shows the refusal came before any session.
        EXPECT_FALSE(QFile::exists(log)) << "no session was opened, nothing was sent";
    }
}

}  // namespace
