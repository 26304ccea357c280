// The diagnostics flows on the virtual station, without widgets: the log read of each firmware range, the
// Get Diagnostic export (dialog, read, file) and every way it ends, Cancel midway, and a saved log opened.
#include "link/Communicatie.h"
#include "link/StationCommands.h"
#include "platform/AnsiText.h"
#include "platform/ToolSettings.h"
#include "sim/DiagnosticsLogImage.h"
#include "station/Diagnostics.h"
#include "support/ContextRig.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace sd {
namespace {

using test::ContextRig;

// Copies the built-in "default" scenario and changes only its firmware version. Each case then
// differs just in the firmware range, which sets the log address and record size the export has to
// use.
sim::Scenario scenario(unsigned sw) {
    sim::Scenario s = *sim::Scenario::builtIn(QStringLiteral("default"));
    s.swVersion = sw;
    return s;
}

// Reads the whole file back. A file that cannot be opened gives an empty array, so the header and
// line-count checks below fail instead of the test crashing.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The records from the start of the station's log area up to its first erased one: the newest lies just
// before that run, so these are what the export shows, newest first.
// Every record of the log area that is not erased: the virtual station's log has wrapped.
int writtenRecords(const sim::VirtualStation& station, unsigned sw) {
    // The record size and log address both depend on sw, so this count walks the same layout the
    // export reads.
    const int size = sim::diagnosticsRecordBytes(sw);
    const QByteArray area = station.flash(sim::diagnosticsLogAddress(sw), int(sim::kDiagnosticsLogBytes));
    int n = 0;
    // Steps one record at a time. A record counts when its first byte is not 0xFF, the erased
    // value of flash, wherever it lies in the area.
    for (int at = 0; at < area.size(); at += size)
        n += quint8(area.at(at)) != 0xFF;
    return n;
}

// Cancel pressed once the read has stepped the bar this far.
class CancellingObserver : public RecordingObserver {
  public:
    // The observer holds the link by reference, so it must not outlive the rig that owns that
    // link.
    CancellingObserver(TComChargeStation& com, int at) : com_(com), at_(at) {}
    void setPosition(int value) override {
        RecordingObserver::setPosition(value);
        // Sets the flag only when the position equals at_ exactly, so a bar that jumped past that
        // value would never raise Cancel.
        if (value == at_)
            com_.CancelRequested = true;
    }

  private:
    TComChargeStation& com_;
    int at_;
};

TEST(DiagnosticsRead, ExportSavesTheDecodedLogOfEachFirmwareRange) {
    // For 65536 bytes, 32-byte chunks give 2048 requests and 51-byte chunks give 1286 (65536 / 51
    // rounded up). Firmware 255 uses the first and 256 and up use the second. The start address
    // moves at 1024.
    const struct Case {
        unsigned sw;
        const char* address;  // of the first flash request
        int requests;         // 65536 bytes in 51- or 32-byte chunks (LM adaptor)
    } cases[] = {
        {255, "00040000", 2048}, {256, "00040000", 1286}, {1023, "00040000", 1286}, {1024, "007F0000", 1286}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sw);
        // A fresh rig for each case, so the reads, dialogs and boxes counted below belong to this
        // firmware alone.
        ContextRig rig(scenario(c.sw));
        const QString path = rig.dir.filePath(QStringLiteral("log.xls"));
        // Queues the answer the save dialog will give. The single request checked below consumes
        // it.
        rig.files.answers.push_back(path);
        RecordingObserver observer;
        const DiagnosticsExport result = exportDiagnostics(rig.ctx, observer);
        ASSERT_EQ(result.outcome, Outcome::Complete);
        EXPECT_EQ(result.path, path);

        ASSERT_EQ(rig.files.requests.size(), 1u);
        const auto& request = rig.files.requests.front();
        EXPECT_EQ(request.title, QStringLiteral("Save Diagnostics"));
        EXPECT_EQ(request.filter, QStringLiteral("Diagnostics (*.xls)|*.xls"));
        EXPECT_EQ(request.defaultExtension, QStringLiteral("xls"));
        EXPECT_TRUE(request.overwritePrompt);

        const QStringList reads = rig.payloads(cmdReadFlash);
        ASSERT_EQ(reads.size(), c.requests);
        // Characters 6 to 13 of the first read payload hold the flash address as eight hex digits,
        // as the expected strings show.
        EXPECT_EQ(reads.front().mid(6, 8), QLatin1String(c.address));

        // Header, then one line per record from the newest down, each with CR LF.
        const QByteArray bytes = fileBytes(path);
        EXPECT_TRUE(
            bytes.startsWith("Date/Time\trssi cellular\trssi Wi-Fi\tOnline Type\tChargeBox\tError\r\n"));
        EXPECT_TRUE(bytes.endsWith("\r\n"));
        // One CR LF per written record plus one for the header. For example, 300 written records
        // give 301 line ends.
        EXPECT_EQ(bytes.count("\r\n"), writtenRecords(rig.station, c.sw) + 1);
        // Equal counts mean the file has no bare LF.
        EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n"));
        // Keeps a nearly empty log from passing the count checks trivially.
        EXPECT_GT(bytes.count("\r\n"), 200);
        // The rows given back are what was saved.
        QString error;
        const auto saved = diagnostics::loadLog(path, &error);
        ASSERT_TRUE(saved) << error.toStdString();
        // The rows returned and the file written must decode to the same thing.
        EXPECT_EQ(result.rows, *saved);

        // Three steps of its own and one per chunk read.
        EXPECT_EQ(observer.maximum(), 3 + c.requests);
        EXPECT_EQ(observer.position(), observer.maximum());
        EXPECT_EQ(rig.com.comProgressBar(), nullptr);
        EXPECT_FALSE(rig.com.CancelRequested);
        EXPECT_TRUE(rig.prompter.shown.empty());
        // A completed save records the chosen folder, in native separators, as the diagnostics
        // directory.
        EXPECT_EQ(rig.settings.get_path(QLatin1String(ToolSettings::kDiagnosticDir)),
                  QDir::toNativeSeparators(rig.dir.path()));
    }
}

TEST(DiagnosticsRead, EveryWayAnExportEndsEarly) {
    const QString saveFailed = QStringLiteral("The diagnostics could not be saved as ");
    struct Case {
        const char* name;
        std::function<void(ContextRig&)> setUp;
        Outcome outcome;
        bool pathChosen;
        int reads;          // -1: some, not all
        QString boxStarts;  // the one box shown; empty: none
    } cases[] = {
        {"silent station", [](ContextRig& r) { r.station.setSilentUnit(kChargePointAddress, true); },
         Outcome::NoStation, false, 0, kStationFailedText},
        {"dialog cancelled",
         [](ContextRig& r) { r.files.answers.push_back(std::nullopt); },
         Outcome::Declined,
         false,
         0,
         {}},
        {"flash read lost",
         [](ContextRig& r) {
             r.files.answers.push_back(r.dir.filePath(QStringLiteral("log.xls")));
             // Drops the link's answers to flash reads. The check below expects more than five
             // reads, so the loss comes after the read has started.
             r.station.addFault({sim::Fault::Kind::Drop, cmdReadFlash, -1, 5, -1, 0});
         },
         Outcome::Failed, true, -1, kStationFailedText},
        {"file cannot be written",
         [](ContextRig& r) {
             // The folder does not exist, so the whole read (1286 chunks on the default station)
             // completes and only the write fails.
             r.files.answers.push_back(r.dir.filePath(QStringLiteral("no-such-folder/log.xls")));
         },
         Outcome::Failed, true, 1286, saveFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ContextRig rig;
        c.setUp(rig);
        RecordingObserver observer;
        const DiagnosticsExport result = exportDiagnostics(rig.ctx, observer);
        EXPECT_EQ(result.outcome, c.outcome);
        // A path is set only in the cases where the save dialog was answered.
        EXPECT_EQ(result.path.isEmpty(), !c.pathChosen);
        // Every early end gives back no rows, even when the read finished before the save failed.
        EXPECT_TRUE(result.rows.isEmpty());
        const qsizetype reads = rig.payloads(cmdReadFlash).size();
        if (c.reads >= 0) {
            EXPECT_EQ(reads, c.reads);
        } else {
            EXPECT_GT(reads, 5);
        }
        // The "*.xls*" pattern also catches any leftover file with a suffix after .xls.
        EXPECT_EQ(QDir(rig.dir.path()).entryList({QStringLiteral("*.xls*")}, QDir::Files), QStringList());
        EXPECT_EQ(rig.com.comProgressBar(), nullptr);
        EXPECT_FALSE(rig.com.CancelRequested);
        if (c.boxStarts.isEmpty()) {
            EXPECT_TRUE(rig.prompter.shown.empty());
            continue;
        }
        ASSERT_EQ(rig.prompter.shown.size(), 1u);
        EXPECT_TRUE(rig.prompter.shown.front().text.startsWith(c.boxStarts))
            << rig.prompter.shown.front().text.toStdString();
        if (c.boxStarts == saveFailed) {
            // The save-failure box must name the path that was chosen.
            EXPECT_TRUE(rig.prompter.shown.front().text.contains(result.path));
        }
    }
}

TEST(DiagnosticsRead, CancelMidwayStopsTheReadAndSavesNothing) {
    ContextRig rig;
    const QString path = rig.dir.filePath(QStringLiteral("log.xls"));
    rig.files.answers.push_back(path);
    // Raises Cancel when the bar reaches 100, well inside the 1289 steps of the default station.
    CancellingObserver observer(rig.com, 100);
    const DiagnosticsExport result = exportDiagnostics(rig.ctx, observer);
    // Cancel midway is reported like a declined dialog, but the chosen path is still returned.
    EXPECT_EQ(result.outcome, Outcome::Declined);
    EXPECT_EQ(result.path, path);
    const int reads = int(rig.payloads(cmdReadFlash).size());
    // The window allows a few chunks between the flag and the stop.
    EXPECT_GE(reads, 99);
    EXPECT_LT(reads, 110);
    EXPECT_FALSE(QFile::exists(path));
    // The flag is cleared again once the cancel has been handled.
    EXPECT_FALSE(rig.com.CancelRequested);
    EXPECT_TRUE(rig.prompter.shown.empty());
}

// The command line's read: the version is known, the observer is the link's bar for the read alone.
TEST(DiagnosticsRead, TheReadAloneAccountsItsChunksAndLetsTheBarGo) {
    ContextRig rig;
    RecordingObserver observer;
    // The version is passed in, so no versions query is needed, as the check below shows.
    const DiagnosticsRead read = readDiagnostics(rig.com, rig.prompter, 1061, observer);
    ASSERT_EQ(read.outcome, Outcome::Complete);
    EXPECT_EQ(read.rows.size(), writtenRecords(rig.station, 1061));
    // 1286 steps, with no extra steps of the export's own.
    EXPECT_EQ(observer.maximum(), 1286);
    EXPECT_EQ(observer.position(), 1286);
    EXPECT_EQ(rig.com.comProgressBar(), nullptr);
    EXPECT_EQ(rig.station.received(cmdVersions), 0);
}

TEST(DiagnosticsRead, OpenShowsASavedFileAndRefusesOthers) {
    ContextRig rig;
    const QString saved = rig.dir.filePath(QStringLiteral("earlier.xls"));
    // A hand-made log: the header and two rows, newest first.
    ASSERT_TRUE(
        saveLines(saved,
                  {diagnostics::kHeader, QStringLiteral("2024-03-05T10:11:12Z\t96\t-50\tWi-Fi.\t2\tCharging"),
                   QStringLiteral("2024-03-05T09:00:00Z\t0\t0\tNone.\t0\tHard reset.")},
                  nullptr));
    const QString other = rig.dir.filePath(QStringLiteral("other.xls"));
    // A file without the log header, which the first open must refuse.
    ASSERT_TRUE(saveLines(other, {QStringLiteral("not a log")}, nullptr));

    rig.files.answers.push_back(other);
    EXPECT_FALSE(openDiagnostics(rig.ctx));
    ASSERT_EQ(rig.prompter.shown.size(), 1u);
    EXPECT_TRUE(rig.prompter.shown.front().text.startsWith(
        QStringLiteral("The diagnostics file %1 could not be opened.").arg(other)));
    // A refused file leaves the diagnostics directory setting unchanged.
    EXPECT_NE(rig.settings.get_path(QLatin1String(ToolSettings::kDiagnosticDir)),
              QDir::toNativeSeparators(rig.dir.path()));

    rig.files.answers.push_back(saved);
    const auto file = openDiagnostics(rig.ctx);
    ASSERT_TRUE(file);
    // Each call to openDiagnostics asks the dialog once.
    ASSERT_EQ(rig.files.requests.size(), 2u);
    EXPECT_EQ(rig.files.requests.back().title, QStringLiteral("Open Diagnostics"));
    EXPECT_EQ(rig.files.requests.back().filter, QStringLiteral("Diagnostics (*.xls)|*.xls"));
    EXPECT_EQ(file->path, saved);
    ASSERT_EQ(file->rows.size(), 2);
    EXPECT_EQ(file->rows.at(0).event, QStringLiteral("Charging"));
    EXPECT_EQ(file->rows.at(1).wifi, 0);
    EXPECT_EQ(rig.settings.get_path(QLatin1String(ToolSettings::kDiagnosticDir)),
              QDir::toNativeSeparators(rig.dir.path()));
    // Opening reads only the file and sends nothing to the station.
    EXPECT_TRUE(rig.station.receivedPayloads().isEmpty());

    rig.files.answers.push_back(std::nullopt);
    EXPECT_FALSE(openDiagnostics(rig.ctx));
    // A cancelled dialog returns nothing and shows no further box.
    EXPECT_EQ(rig.prompter.shown.size(), 1u);
}

}  // namespace
}  // namespace sd
