// The Station page's diagnostics panel against the virtual station: the export (file, label, progress,
// Cancel midway), the label as a link, and a saved file opened again into the viewer.
#include "link/StationCommands.h"
#include "pages/DiagnosticsViewer.h"
#include "pages/Station.h"
#include "platform/AnsiText.h"
#include "support/AppRig.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace sd {
namespace {

using test::AppRig;

// Collects the five diagnostics widgets by object name, so each test reaches the panel the same
// way; a name that is not found leaves its pointer null.
struct Panel {
    explicit Panel(AppRig& rig)
        : get(rig.find<QPushButton>(QStringLiteral("Stn_Diagnostics_Button"))),
          cancel(rig.find<QPushButton>(QStringLiteral("Stn_cancelDiagnostics_Button"))),
          open(rig.find<QPushButton>(QStringLiteral("Stn_OpenDiagnostics_Button"))),
          label(rig.find<QLabel>(QStringLiteral("Stn_Diag_Label"))),
          bar(rig.find<QProgressBar>(QStringLiteral("Stn_Diag_ProgressBar"))) {}
    // True only when all five widgets were found; tests that dereference several of them check it
    // first so a renamed widget fails with a clear assertion instead of a crash.
    bool whole() const { return get && cancel && open && label && bar; }
    QPushButton *get, *cancel, *open;
    QLabel* label;
    QProgressBar* bar;
};

// What the export reads and writes for each firmware range is tested on the flow (tests/station); here the
// panel shows it.
TEST(StationDiagnostics, ExportLinksTheSavedFileAndShowsIt) {
    AppRig rig;
    Panel panel(rig);
    ASSERT_TRUE(panel.whole());
    // The rig's folder is per rig, so each test saves into a fresh place.
    const QString path = rig.dir.filePath(QStringLiteral("log.xls"));
    // Queues the path that the rig's save dialog returns on its next request; without an answer
    // queued the export would have no file to write.
    rig.files.answers.push_back(path);
    panel.get->click();

    // Exactly one save dialog per click, titled for diagnostics.
    ASSERT_EQ(rig.files.requests.size(), 1u);
    EXPECT_EQ(rig.files.requests.front().title, QStringLiteral("Save Diagnostics"));
    // Every flash read is recorded by the rig as a payload, so the count of reads equals the
    // number of chunks the export asked for.
    const int requests = int(rig.payloads(cmdReadFlash).size());
    EXPECT_EQ(requests, 1286);
    EXPECT_TRUE(QFile::exists(path));

    EXPECT_EQ(panel.label->text(), path);
    EXPECT_TRUE(panel.label->font().underline());
    // Three steps of its own and one per chunk read.
    EXPECT_EQ(panel.bar->maximum(), 3 + requests);
    // With 1286 reads the bar ends at 3 + 1286 = 1289, its own maximum, once the export is
    // complete.
    EXPECT_EQ(panel.bar->value(), panel.bar->maximum());
    EXPECT_TRUE(panel.cancel->isHidden());
    EXPECT_TRUE(panel.get->isEnabled());
    // The cancel flag on the link stays clear after an export that ran to its end.
    EXPECT_FALSE(rig.main.com().CancelRequested);
    // A successful export shows no message.
    EXPECT_TRUE(rig.prompter.shown.empty());

    // The viewer shows what was saved.
    DiagnosticsViewer* viewer = rig.main.FormStation()->diagnosticsViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->isVisible());
    QString error;
    // The file is read back through the log loader, so the comparison below checks the viewer
    // against what is on disk rather than against the export's own data.
    const auto saved = diagnostics::loadLog(path, &error);
    ASSERT_TRUE(saved) << error.toStdString();
    EXPECT_EQ(viewer->rows(), *saved);
}

// A chosen name with no extension gets ".xls" added, and the label shows the extended name, not
// the typed one.
TEST(StationDiagnostics, ANameWithoutExtensionGetsXls) {
    AppRig rig;
    rig.files.answers.push_back(rig.dir.filePath(QStringLiteral("station-7")));
    // A fresh Panel is built each time; it only looks the widgets up again by name.
    Panel(rig).get->click();
    EXPECT_TRUE(QFile::exists(rig.dir.filePath(QStringLiteral("station-7.xls"))));
    EXPECT_EQ(Panel(rig).label->text(), rig.dir.filePath(QStringLiteral("station-7.xls")));
}

TEST(StationDiagnostics, CancelMidwayLeavesNoFileAndThePlainLabel) {
    AppRig rig;
    Panel panel(rig);
    ASSERT_TRUE(panel.whole());
    const QString path = rig.dir.filePath(QStringLiteral("log.xls"));
    rig.files.answers.push_back(path);
    bool cancelShown = false;
    // The user presses Cancel while the read is under way (the bar counts its chunks).
    QObject::connect(panel.bar, &QProgressBar::valueChanged, [&](int value) {
        if (value == 100) {
            // At that moment Cancel must be visible and enabled and the export button disabled, so
            // a second export cannot start on top of the first.
            cancelShown = !panel.cancel->isHidden() && panel.cancel->isEnabled() && !panel.get->isEnabled();
            panel.cancel->click();
        }
    });
    panel.get->click();

    EXPECT_TRUE(cancelShown);
    const int reads = int(rig.payloads(cmdReadFlash).size());
    // A range instead of an exact count: the test only requires that reads stop soon after Cancel,
    // not at a fixed chunk.
    EXPECT_GE(reads, 99);
    EXPECT_LT(reads, 110);
    EXPECT_FALSE(QFile::exists(path));
    // The pattern also matches names that go on after ".xls", so any leftover file written beside
    // the target under such a name fails the test too.
    EXPECT_EQ(QDir(rig.dir.path()).entryList({QStringLiteral("*.xls*")}, QDir::Files), QStringList());
    EXPECT_EQ(panel.label->text(), kNoDiagnosticsSaved);
    EXPECT_FALSE(panel.label->font().underline());
    EXPECT_TRUE(panel.cancel->isHidden());
    // The flag is clear again once the cancelled export ends, so the next export does not start
    // cancelled.
    EXPECT_FALSE(rig.main.com().CancelRequested);
    EXPECT_TRUE(panel.get->isEnabled());
    EXPECT_TRUE(rig.prompter.shown.empty());
    // A cancelled export opens no viewer.
    EXPECT_EQ(rig.main.FormStation()->diagnosticsViewer(), nullptr);
}

// An empty dialog answer ends the export before any flash read; the label is left with empty text
// and still underlined, unlike the other failure cases, which reset it to kNoDiagnosticsSaved.
TEST(StationDiagnostics, ACancelledDialogLeavesAnEmptyLinkAndReadsNothing) {
    AppRig rig;
    Panel panel(rig);
    rig.files.answers.push_back(std::nullopt);
    panel.get->click();
    EXPECT_EQ(rig.payloads(cmdReadFlash).size(), 0);
    EXPECT_EQ(panel.label->text(), QString());
    EXPECT_TRUE(panel.label->font().underline());
    EXPECT_TRUE(panel.cancel->isHidden());
}

// A unit that does not answer at the charge point address stops the export before the save dialog
// is ever asked for, and the panel returns to its idle state.
TEST(StationDiagnostics, ASilentStationEndsBeforeTheDialog) {
    AppRig rig;
    rig.station.setSilentUnit(kChargePointAddress, true);
    Panel panel(rig);
    panel.get->click();
    EXPECT_TRUE(rig.files.requests.empty());
    EXPECT_EQ(panel.label->text(), kNoDiagnosticsSaved);
    EXPECT_TRUE(panel.cancel->isHidden());
    EXPECT_TRUE(panel.get->isEnabled());
}

// A path inside a folder that does not exist cannot be written; the failure is shown once, naming
// the path, and the label is not turned into a link.
TEST(StationDiagnostics, AFileThatCannotBeWrittenIsReportedAndNotLinked) {
    AppRig rig;
    Panel panel(rig);
    const QString path = rig.dir.filePath(QStringLiteral("no-such-folder/log.xls"));
    rig.files.answers.push_back(path);
    panel.get->click();
    ASSERT_EQ(rig.prompter.shown.size(), 1u);
    EXPECT_TRUE(rig.prompter.shown.front().text.startsWith(
        QStringLiteral("The diagnostics could not be saved as ") + path))
        << rig.prompter.shown.front().text.toStdString();
    EXPECT_EQ(panel.label->text(), kNoDiagnosticsSaved);
    EXPECT_FALSE(panel.label->font().underline());
}

TEST(StationDiagnostics, TheLabelIsALinkOnlyOnceAFileIsSaved) {
    AppRig rig;
    Panel panel(rig);
    QStringList opened;
    // The opener records each path it is given and reports success, so the test can see exactly
    // what a click on the label would open.
    rig.main.FormStation()->setFileOpener([&opened](const QString& p) {
        opened << p;
        return true;
    });
    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    // The label's normal text colour, taken before any hover, is what it must return to.
    const QColor text = panel.label->palette().color(QPalette::WindowText);

    // Nothing saved: no hover look, a click opens nothing.
    QCoreApplication::sendEvent(panel.label, &enter);
    EXPECT_EQ(panel.label->palette().color(QPalette::WindowText), text);
    QTest::mouseClick(panel.label, Qt::LeftButton);
    EXPECT_TRUE(opened.isEmpty());

    const QString path = rig.dir.filePath(QStringLiteral("log.xls"));
    rig.files.answers.push_back(path);
    panel.get->click();
    // After a save, hovering changes colour and makes the text bold; leaving restores the colour
    // and weight but keeps the underline.
    QCoreApplication::sendEvent(panel.label, &enter);
    // TColor 3254839 holds red in its lowest byte: RGB(55, 170, 49).
    EXPECT_EQ(panel.label->palette().color(QPalette::WindowText), QColor(55, 170, 49));
    EXPECT_TRUE(panel.label->font().bold());
    EXPECT_TRUE(panel.label->font().underline());
    QCoreApplication::sendEvent(panel.label, &leave);
    EXPECT_EQ(panel.label->palette().color(QPalette::WindowText), text);
    EXPECT_FALSE(panel.label->font().bold());
    EXPECT_TRUE(panel.label->font().underline());
    QTest::mouseClick(panel.label, Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{path});

    // A file nothing can open is said so.
    rig.main.FormStation()->setFileOpener([](const QString&) { return false; });
    QTest::mouseClick(panel.label, Qt::LeftButton);
    ASSERT_EQ(rig.prompter.shown.size(), 1u);
    EXPECT_EQ(rig.prompter.shown.front().text, QStringLiteral("No program could open %1.").arg(path));
}

TEST(StationDiagnostics, OpenDiagnosticsShowsASavedFileAndRefusesOthers) {
    AppRig rig;
    Panel panel(rig);
    const QString saved = rig.dir.filePath(QStringLiteral("earlier.xls"));
    // A header line followed by tab-separated rows, the form the viewer accepts; the first row's
    // last field is the event and its fourth numeric field the Wi-Fi value.
    ASSERT_TRUE(
        saveLines(saved,
                  {diagnostics::kHeader, QStringLiteral("2024-03-05T10:11:12Z\t96\t-50\tWi-Fi.\t2\tCharging"),
                   QStringLiteral("2024-03-05T09:00:00Z\t0\t0\tNone.\t0\tHard reset.")},
                  nullptr));
    const QString other = rig.dir.filePath(QStringLiteral("other.xls"));
    // A file lacking the header is refused with a message and no viewer is opened.
    ASSERT_TRUE(saveLines(other, {QStringLiteral("not a log")}, nullptr));

    rig.files.answers.push_back(other);
    panel.open->click();
    ASSERT_EQ(rig.prompter.shown.size(), 1u);
    EXPECT_TRUE(rig.prompter.shown.front().text.startsWith(
        QStringLiteral("The diagnostics file %1 could not be opened.").arg(other)));
    EXPECT_EQ(rig.main.FormStation()->diagnosticsViewer(), nullptr);

    rig.files.answers.push_back(saved);
    panel.open->click();
    ASSERT_EQ(rig.files.requests.size(), 2u);
    // The filter string is in "description|pattern" form.
    EXPECT_EQ(rig.files.requests.back().filter, QStringLiteral("Diagnostics (*.xls)|*.xls"));
    DiagnosticsViewer* viewer = rig.main.FormStation()->diagnosticsViewer();
    ASSERT_NE(viewer, nullptr);
    ASSERT_EQ(viewer->rows().size(), 2);
    EXPECT_EQ(viewer->rows().at(0).event, QStringLiteral("Charging"));
    EXPECT_EQ(viewer->rows().at(1).wifi, 0);
    EXPECT_TRUE(viewer->windowTitle().contains(QStringLiteral("earlier.xls")));
    // Opening a saved file reads nothing from the station.
    EXPECT_EQ(rig.payloads(cmdReadFlash).size(), 0);
}

}  // namespace
}  // namespace sd
