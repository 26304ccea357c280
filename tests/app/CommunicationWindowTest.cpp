// The communication window against a HID manager driven by a scripted adaptor: the log as a user sees it,
// saving, clearing and copying it, the device list, the clocks and the layout; the decoded view, its filter
// and export, and the support bundle.
#include "app/CommunicationWindow.h"
#include "link/Communicatie.h"
#include "link/USBHIDCtrl.h"
#include "station/SupportBundle.h"
#include "support/ScriptedAdaptor.h"
#include "support/ScriptedFileChooser.h"
#include "support/ScriptedPrompter.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace sd {
namespace {

using test::ScriptedAdaptor;
using test::ScriptedFileChooser;
using test::ScriptedPrompter;

// The product name the scripted adaptor reports. It appears in the arrival line, in the device
// list and in every logged frame.
const QString kProduct = QStringLiteral("KELVRA USB-to-ChargeStation-LM");
// The prefix of every history line: the fixed clock at the HidLog below (3 December 2026,
// 09:05:07.042) shown as day-month-two-digit-year and time to the millisecond, followed by two
// spaces.
const QString kStamp = QStringLiteral("03-12-26 09:05:07.042  ");
// What the log holds once the device is plugged, with the serial the fixture registers.
const QString kArrival =
    kStamp + QStringLiteral("Arrival of ") + kProduct + QStringLiteral(" (Serial=QRT-130212)");
// A reply frame as it comes in: STX … ETX 0xFF, then the report's zero padding.
const QByteArray kReply = QByteArray(
    "\x02"
    "FD80EB0102A1B2\x03\xFF");
// An incoming report as the log and the clipboard keep it: stamp, product, "  RD 00  " and the
// frame's bytes as Latin-1. The view shows the same line with its control bytes replaced.
const QString kReplyLine = kStamp + kProduct + QStringLiteral("  RD 00  ") + QString::fromLatin1(kReply);

// One HID manager over a scripted adaptor, with one registered device. The window exists only
// after open(), so a test can log lines before it is built.
class CommWindow : public ::testing::Test {
  protected:
    CommWindow() {
        // Registers the device the adaptor plugs, under the serial that kArrival names. The
        // callback given does nothing.
        EXPECT_TRUE(hid.AddDevice(0x04D8, 0x003F, QStringLiteral("QRT-130212"), [](const QString&) {}));
    }
    CommunicationWindow& open() {
        // Each call builds a new window over the shared log, prompter and file chooser, held by
        // owner. A window built after lines were logged must still show them.
        window = std::make_unique<CommunicationWindow>(hid, log, prompter, files, &owner);
        return *window;
    }
    template <typename T>
    T* child(const char* name) const {
        // Looks a widget up by its object name and returns nullptr when none has it. The tests
        // depend on these names.
        return window->findChild<T*>(QString::fromLatin1(name));
    }
    QListWidget* history() const { return child<QListWidget>("HistoryListBox"); }
    QStringList texts(const QListWidget* list) const {
        QStringList out;
        for (int row = 0; row < list->count(); ++row)
            out << list->item(row)->text();
        return out;
    }
    // These lines reach only the log. The view shows them after flush() or after its batch timer
    // fires.
    void appendLines(int count) {
        for (int i = 0; i < count; ++i)
            log.AddHistoryLine(QStringLiteral("line %1").arg(i));
    }
    // What the batch timer does, then the view lays out its new rows.
    void flush() {
        window->flushPendingLines();
        // Lets the list lay out its new rows, so the scroll bars and visualItemRect reflect them.
        QCoreApplication::processEvents();
    }
    void addLines(int count) {
        appendLines(count);
        flush();
    }

    ScriptedPrompter prompter;
    ScriptedFileChooser files;
    // A fixed clock, so every line's stamp equals kStamp.
    HidLog log{[] { return QDateTime(QDate(2026, 12, 3), QTime(9, 5, 7, 42)).toMSecsSinceEpoch(); }};
    ScriptedAdaptor adaptor{ScriptedAdaptor::adaptorInfo(kProduct)};
    // Members are built in declaration order, so adaptor, prompter and log exist before hid uses
    // them. window is declared last, so it is destroyed first, before the manager and the log it
    // reads.
    TUSB_HID_Control hid{adaptor, prompter, log};
    QWidget owner;
    std::unique_ptr<CommunicationWindow> window;
};

TEST_F(CommWindow, ControlsKeepTheirPlacesAndFollowTheEdgesOnResize) {
    open();
    window->show();
    EXPECT_TRUE(window->isWindow());  // its own window although the main window owns it
    EXPECT_EQ(window->windowTitle(), QStringLiteral("USB HID Control"));
    EXPECT_EQ(window->size(), QSize(934, 592));
    EXPECT_EQ(window->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_EQ(child<QPushButton>("Button_Save")->text(), QStringLiteral("Save History"));
    EXPECT_EQ(child<QPushButton>("Button_Clear")->text(), QStringLiteral("Clear History"));
    EXPECT_EQ(child<QCheckBox>("AutoScroll_CheckBox")->text(), QStringLiteral("AutoScroll"));
    EXPECT_TRUE(child<QCheckBox>("AutoScroll_CheckBox")->isChecked());
    EXPECT_EQ(history()->font().family(), QStringLiteral("Courier New"));
    EXPECT_EQ(history()->font().pixelSize(), 12);
    EXPECT_EQ(history()->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(child<ClockWidget>("JvClock_Analoog")->dateFormat(), QStringLiteral("d-M-yyyy"));
    EXPECT_EQ(child<ClockWidget>("JvClock_Digitaal")->dateFormat(), QStringLiteral("dd-MM-yyyy"));

    struct Case {
        const char* name;
        // atStart is the geometry at the default size of 934×592. grownBy100 is the geometry after
        // the window grows by 100 each way. For example, HistoryListBox at x=8 with width 918 ends
        // 8 px from the right edge (8+918=926), and after the resize its width is 1018. Buttons
        // anchored right move from x=826 to 926, while DevListBox and Panel_Clock stay where they
        // are.
        QRect atStart, grownBy100;
    } cases[] = {
        {"DevListBox", {8, 8, 720, 90}, {8, 8, 720, 90}},
        {"Panel_Clock", {732, 8, 90, 90}, {732, 8, 90, 90}},
        {"Button_Save", {826, 8, 100, 25}, {926, 8, 100, 25}},
        {"Button_Clear", {826, 37, 100, 25}, {926, 37, 100, 25}},
        {"AutoScroll_CheckBox", {826, 66, 100, 20}, {926, 66, 100, 20}},
        {"Button_SupportBundle", {776, 106, 150, 25}, {876, 106, 150, 25}},
        {"HistoryListBox", {8, 139, 918, 445}, {8, 139, 1018, 545}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(child<QWidget>(c.name), nullptr);
        EXPECT_EQ(child<QWidget>(c.name)->geometry(), c.atStart);
    }
    // The analogue clock above the digital one, inside the panel.
    const QRect analog = child<QWidget>("JvClock_Analoog")->geometry();
    const QRect digital = child<QWidget>("JvClock_Digitaal")->geometry();
    EXPECT_LE(analog.bottom(), digital.top());
    // Child geometry is relative to the panel, so both clocks together must fit in the panel's own
    // 90×90 rectangle.
    EXPECT_TRUE(QRect(QPoint(0, 0), QSize(90, 90)).contains(analog.united(digital)));

    // 100 wider and 100 taller than the 934×592 checked above.
    window->resize(1034, 692);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(child<QWidget>(c.name)->geometry(), c.grownBy100);
    }
}

TEST_F(CommWindow, ShowsEveryLineUpToItsPaddingAndLeavesTheLogAlone) {
    adaptor.plug();
    // Already in the log when the window opens: the window must pick up what came before it.
    adaptor.deliver(kReply);  // logged before the window exists
    open();
    adaptor.deliver("OK");
    // Moves the pending lines into the view at once, without waiting for the timer.
    window->flushPendingLines();
    // Pictures where the log's font has them, names otherwise: never an empty box; the frame's 0xFF trailer
    // is not shown (the saved history keeps it).
    const QFontMetrics metrics(history()->font());
    // The expected text depends on the installed font: the control pictures for STX and ETX are
    // used only when the font has both glyphs.
    const bool pictures = metrics.inFontUcs4(0x2402) && metrics.inFontUcs4(0x2403);
    const QString stx = pictures ? QString(QChar(0x2402)) : QStringLiteral("<STX>");
    const QString etx = pictures ? QString(QChar(0x2403)) : QStringLiteral("<ETX>");
    EXPECT_EQ(texts(history()), (QStringList{kArrival,
                                             kStamp + kProduct + QStringLiteral("  RD 00  ") + stx +
                                                 QStringLiteral("FD80EB0102A1B2") + etx,
                                             kStamp + kProduct + QStringLiteral("  RD 00  OK")}));
    // The model keeps the whole report, padding included.
    ASSERT_EQ(log.lines().size(), 3);
    // The report is 64 bytes and kReply is 17 (STX, 14 characters, ETX, 0xFF), so the log line
    // ends in 47 NUL characters.
    EXPECT_EQ(log.lines()[1], kReplyLine + QString(64 - kReply.size(), QChar(0)));
}

TEST_F(CommWindow, AutoScrollKeepsTheNewestLineInViewOnlyWhenChecked) {
    open();
    window->show();
    // 100 rows, enough for a vertical scroll range beyond 10.
    addLines(100);
    QScrollBar* bar = history()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 10);

    child<QCheckBox>("AutoScroll_CheckBox")->setChecked(false);
    bar->setValue(10);
    addLines(5);
    EXPECT_EQ(bar->value(), 10);
    // Row 104 is the last of the 105 rows. With AutoScroll off the position stays at 10 and that
    // row stays out of view.
    EXPECT_FALSE(history()->viewport()->rect().intersects(history()->visualItemRect(history()->item(104))));

    child<QCheckBox>("AutoScroll_CheckBox")->setChecked(true);
    addLines(1);
    EXPECT_EQ(bar->value(), bar->maximum());
    // Row 105 is the newest line. AutoScroll brings it into view without selecting anything.
    EXPECT_TRUE(history()->viewport()->rect().contains(history()->visualItemRect(history()->item(105))));
    EXPECT_TRUE(history()->selectedItems().isEmpty());
}

TEST_F(CommWindow, NewLinesJoinTheViewInOneBatchScrolledOnceToTheNewest) {
    open();
    window->show();
    addLines(10);
    auto* timer = window->findChild<QTimer*>(QStringLiteral("HistoryFlushTimer"));
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(timer->isActive());
    // Counts how often the current row moves, to show that a batch of lines scrolls once and not
    // once per line.
    QSignalSpy currentRows(history(), &QListWidget::currentRowChanged);

    appendLines(500);
    // The 500 new lines wait for the timer; the view still has its first 10 rows.
    EXPECT_EQ(history()->count(), 10);
    EXPECT_TRUE(timer->isActive());
    EXPECT_TRUE(timer->isSingleShot());
    EXPECT_EQ(timer->interval(), 40);

    // Fires the timer's signal directly, without waiting the 40 ms.
    QMetaObject::invokeMethod(timer, "timeout");
    QCoreApplication::processEvents();
    ASSERT_EQ(history()->count(), 510);
    EXPECT_EQ(history()->item(509)->text(), QStringLiteral("03-12-26 09:05:07.042  line 499"));
    EXPECT_EQ(currentRows.size(), 1);
    EXPECT_EQ(history()->currentRow(), 509);
    EXPECT_TRUE(history()->selectedItems().isEmpty());
    EXPECT_TRUE(history()->viewport()->rect().contains(history()->visualItemRect(history()->item(509))));
    // The single-shot timer is not restarted after it fires. Only a new line starts it again.
    EXPECT_FALSE(timer->isActive());

    appendLines(1);  // the next line starts the next batch
    EXPECT_TRUE(timer->isActive());
}

TEST_F(CommWindow, ClearEmptiesViewAndLogAndForgetsTheWidestLine) {
    open();
    window->show();
    QScrollBar* bar = history()->horizontalScrollBar();
    const QString longText(300, QLatin1Char('A'));
    log.AddHistoryLine(longText);
    log.AddHistoryLine(QStringLiteral("short"));  // a shorter line does not narrow the range
    flush();
    const int textWidth = history()->fontMetrics().horizontalAdvance(kStamp + longText);
    // The horizontal range covers the widest line seen, with a 16 px margin: the scroll maximum
    // plus the viewport width must reach the text's width plus 16.
    EXPECT_GE(bar->maximum() + history()->viewport()->width(), textWidth + 16);

    log.AddHistoryLine(longText);  // still waiting for its batch: the clear drops it too
    QTest::mouseClick(child<QPushButton>("Button_Clear"), Qt::LeftButton);
    EXPECT_EQ(history()->count(), 0);
    EXPECT_TRUE(log.lines().isEmpty());
    log.AddHistoryLine(QStringLiteral("short"));
    flush();
    EXPECT_EQ(texts(history()), QStringList{kStamp + QStringLiteral("short")});
    // After the clear only "short" is left, and it fits, so the earlier wide line no longer widens
    // the range.
    EXPECT_EQ(bar->maximum(), 0);
}

TEST_F(CommWindow, SaveHistoryWritesTheShownLinesAtomically) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("history.txt"));
    // The file holds the log's lines, each ended by CRLF. The frame keeps its control bytes and
    // 0xFF trailer but not its zero padding.
    const QByteArray kShownFile =
        "03-12-26 09:05:07.042  Arrival of KELVRA USB-to-ChargeStation-LM (Serial=QRT-130212)\r\n"
        "03-12-26 09:05:07.042  KELVRA USB-to-ChargeStation-LM  RD 00  \x02"
        "FD80EB0102A1B2\x03\xFF\r\n";
    // Longer than the new content, so a file overwritten in place without truncation would keep
    // its tail.
    const QByteArray kOld = "an older and longer history that must not survive in part\r\n";
    struct Case {
        const char* name;
        std::optional<QString> answer;
        QByteArray expectedFile;  // empty: the old file stays
        bool expectError;
    } cases[] = {
        {"saved over an older file", target, kShownFile, false},
        {"cancelled", std::nullopt, {}, false},
        {"folder missing", dir.filePath(QStringLiteral("gone/history.txt")), {}, true},
    };
    adaptor.plug();
    open();
    adaptor.deliver(kReply);  // not yet in the view: saving takes it all the same
    ASSERT_EQ(history()->count(), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the old file.
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write(kOld);
        old.close();
        prompter.shown.clear();
        files.requests.clear();
        // nullopt stands for a cancelled dialog.
        files.answers = {c.answer};

        QTest::mouseClick(child<QPushButton>("Button_Save"), Qt::LeftButton);

        ASSERT_EQ(files.requests.size(), 1u);
        const auto& r = files.requests[0];
        EXPECT_EQ(r.title, QStringLiteral("Save USB HID History"));
        EXPECT_EQ(r.filter, QStringLiteral("Tekst (*.txt)|*.txt"));
        EXPECT_EQ(r.defaultExtension, QStringLiteral("txt"));
        EXPECT_EQ(r.initialDir, QDir::currentPath());
        EXPECT_TRUE(r.overwritePrompt);
        QFile saved(target);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        // An empty expectation means the old content must be untouched.
        EXPECT_EQ(saved.readAll(), c.expectedFile.isEmpty() ? kOld : c.expectedFile);
        ASSERT_EQ(prompter.shown.size(), c.expectError ? 1u : 0u);
        if (c.expectError) {
            EXPECT_EQ(prompter.shown[0].kind, Prompter::Kind::Error);
            // The error message names the path that was chosen.
            EXPECT_TRUE(prompter.shown[0].text.contains(*c.answer));
        }
    }
    // After all three saves, including the failed one, no file other than the target remains in
    // the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("history.txt")});
}

TEST_F(CommWindow, RightClickCopiesTheSelectedLineOnly) {
    adaptor.plug();
    adaptor.deliver(kReply);
    open();
    window->show();
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The click lands on row 0 while row 1 is selected. The copy must follow the selection, not
    // the mouse.
    const QPoint onFirstLine = history()->visualItemRect(history()->item(0)).center();

    history()->setCurrentRow(1);
    QTest::mouseClick(history()->viewport(), Qt::RightButton, {}, onFirstLine);
    // The selected line, not the one under the mouse; cut at its padding, control bytes as received.
    EXPECT_EQ(clipboard->text(), kReplyLine + QStringLiteral("\r\n"));
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].kind, Prompter::Kind::Information);
    EXPECT_EQ(prompter.shown[0].text, QStringLiteral("Copied :)"));
    EXPECT_EQ(history()->currentRow(), 1);

    // With nothing selected, a right click neither copies nor shows a message.
    history()->clearSelection();
    clipboard->setText(QStringLiteral("untouched"));
    QTest::mouseClick(history()->viewport(), Qt::RightButton, {}, onFirstLine);
    EXPECT_EQ(clipboard->text(), QStringLiteral("untouched"));
    EXPECT_EQ(prompter.shown.size(), 1u);
}

TEST_F(CommWindow, DeviceListFollowsPlugAndUnplug) {
    open();
    auto* devices = child<QListWidget>("DevListBox");
    EXPECT_EQ(devices->count(), 0);
    adaptor.plug();
    EXPECT_EQ(texts(devices), QStringList{kProduct + QStringLiteral(" (Serial=QRT-130212)")});
    adaptor.unplug();
    EXPECT_EQ(devices->count(), 0);
}

TEST_F(CommWindow, ClosingOnlyHidesAndTheLogGoesOn) {
    open();
    window->show();
    // close() returns false because the window only hides itself.
    EXPECT_FALSE(window->close());
    EXPECT_FALSE(window->isVisible());
    adaptor.plug();
    appendLines(100);
    window->show();
    QCoreApplication::processEvents();
    // 101 rows: the arrival line and the 100 lines logged while the window was hidden, added when
    // it is shown again.
    ASSERT_EQ(history()->count(), 101);
    EXPECT_EQ(history()->item(0)->text(), kArrival);
    // Lines that came while hidden: showing the window brings the newest into view.
    EXPECT_TRUE(history()->viewport()->rect().contains(history()->visualItemRect(history()->item(100))));
}

TEST_F(CommWindow, ClocksTickOnceASecondWhileShown) {
    QDateTime now(QDate(2026, 3, 4), QTime(9, 5, 7));
    // open() returns the window, so the fixed time source is set before any clock ticks.
    open().setTimeSource([&now] { return now; });
    auto* analog = child<ClockWidget>("JvClock_Analoog");
    auto* digital = child<DigitalClock>("JvClock_Digitaal");
    // 4 March 2026 in the analogue clock's d-M-yyyy format and in the digital clock's dd-MM-yyyy
    // format.
    EXPECT_EQ(analog->dateText(), QStringLiteral("4-3-2026"));
    EXPECT_EQ(analog->toolTip(), QStringLiteral("4-3-2026"));
    EXPECT_EQ(digital->dateText(), QStringLiteral("04-03-2026"));
    EXPECT_EQ(digital->timeText(), QStringLiteral("09:05:07"));

    // For each clock in turn: its timer runs only while the window is shown, and each firing reads
    // the time source again.
    for (ClockWidget* clock : {analog, static_cast<ClockWidget*>(digital)}) {
        auto* timer = clock->findChild<QTimer*>();
        ASSERT_NE(timer, nullptr);
        EXPECT_FALSE(timer->isActive());
        window->show();
        EXPECT_TRUE(timer->isActive());
        EXPECT_EQ(timer->interval(), 1000);
        // One second per clock. After both clocks the time is 09:05:07 + 2 s, as the check after
        // the loop expects.
        now = now.addSecs(1);
        QMetaObject::invokeMethod(timer, "timeout");
        EXPECT_EQ(clock->shownTime(), now);
        window->hide();
        EXPECT_FALSE(timer->isActive());
    }
    EXPECT_EQ(digital->timeText(), QStringLiteral("09:05:09"));
}

// A ChargePoint read of the APN user's first bytes and a box's configuration read, through the HID manager.
void converse(TUSB_HID_Control& hid, ScriptedAdaptor& adaptor) {
    const QString serial = QStringLiteral("QRT-130212");
    // A write to the ChargePoint and its reply, then a write to a box and its reply: four frames
    // in all. The reply's last four digits, "6361", are the data the views must mask.
    hid.Write(serial, 0, BuildFrame(QStringLiteral("80FDF80000028002")));
    adaptor.deliverFrame(BuildFrame(QStringLiteral("FD80F80000028002") + QStringLiteral("6361")));
    hid.Write(serial, 0, BuildFrame(QStringLiteral("01FD33")));
    adaptor.deliverFrame(BuildFrame(QStringLiteral("FD0133") + QString(86, QLatin1Char('0'))));
}

TEST_F(CommWindow, TheDecodedViewShowsEachFrameFiltersItAndExportsWhatItShows) {
    adaptor.plug();
    open();
    window->show();
    converse(hid, adaptor);
    flush();
    // The raw view keeps its lines, the APN user's digits masked.
    const QString raw = texts(history()).join(QLatin1Char('\n'));
    EXPECT_FALSE(raw.contains(QLatin1String("6361"))) << raw.toStdString();
    // The raw view replaces each of the four data digits with kMaskedDigit.
    EXPECT_TRUE(raw.contains(QString(4, protocol::kMaskedDigit)));

    child<QTabBar>("HistoryViewTabs")->setCurrentIndex(1);
    EXPECT_FALSE(history()->isVisible());
    EXPECT_TRUE(child<QWidget>("DecodedView")->isVisible());
    auto* table = child<QTableView>("DecodedTable");
    // Rows 0 to 4: the arrival line, then the request and reply for each of the two exchanges.
    ASSERT_EQ(table->model()->rowCount(), 5);  // the arrival and four frames
    const auto cell = [table](int row, const char* column) {
        // Finds a column by its title, so the test does not depend on column order.
        const int c = static_cast<int>(protocol::columnTitles().indexOf(QLatin1String(column)));
        return table->model()->index(row, c).data().toString();
    };
    // Row 2 is the ChargePoint's reply, the second frame after the arrival line.
    EXPECT_EQ(cell(2, "Unit"), QStringLiteral("ChargePoint"));
    EXPECT_EQ(cell(2, "Command"), QStringLiteral("read EEPROM (32-bit) reply"));
    EXPECT_EQ(cell(2, "Parameters"), QStringLiteral("address=0x00000280 length=2"));
    EXPECT_EQ(cell(2, "Data"), protocol::kMask);
    EXPECT_EQ(cell(2, "Answers"), QStringLiteral("#2"));

    auto* units = child<QComboBox>("DecodedUnitFilter");
    units->setCurrentIndex(units->findText(QStringLiteral("ChargeBox 1")));
    // Only the box exchange is left, its request first.
    ASSERT_EQ(table->model()->rowCount(), 2);
    EXPECT_EQ(cell(0, "Command"), QStringLiteral("read connector configuration"));
    // Index 0 lifts the unit filter, as the next count shows.
    units->setCurrentIndex(0);
    auto* commands = child<QComboBox>("DecodedCommandFilter");
    commands->setCurrentIndex(commands->findText(QStringLiteral("read EEPROM (32-bit)")));
    // The command filter keeps the request and its reply.
    EXPECT_EQ(table->model()->rowCount(), 2);
    commands->setCurrentIndex(0);
    // The text filter matches the address in the parameters. It stays set, so the export below
    // sees only these two rows.
    QTest::keyClicks(child<QLineEdit>("DecodedTextFilter"), QStringLiteral("0x00000280"));
    EXPECT_EQ(table->model()->rowCount(), 2);

    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("log.jsonl"));
    files.answers = {target};
    QTest::mouseClick(child<QPushButton>("Button_ExportJsonl"), Qt::LeftButton);
    ASSERT_EQ(files.requests.size(), 1u);
    EXPECT_EQ(files.requests[0].defaultExtension, QStringLiteral("jsonl"));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // split() leaves an empty last part after the final line break, so there are three parts for
    // two rows.
    ASSERT_EQ(lines.size(), 3);  // the two rows shown, each ended by a line break
    for (int i = 0; i < 2; ++i) {
        const QJsonObject o = QJsonDocument::fromJson(lines[i]).object();
        EXPECT_EQ(o.value(QStringLiteral("params")).toObject().value(QStringLiteral("address")).toString(),
                  QStringLiteral("0x00000280"));
        EXPECT_FALSE(lines[i].contains("6361")) << lines[i].toStdString();
    }

    // Clear History empties the decoded view and its filters too.
    QTest::mouseClick(child<QPushButton>("Button_Clear"), Qt::LeftButton);
    // The text filter is emptied as well, so a zero row count comes from the clear and not from
    // the filter.
    child<QLineEdit>("DecodedTextFilter")->clear();
    EXPECT_EQ(table->model()->rowCount(), 0);
    // Only the combo box's first entry is left, because no units remain to choose from.
    EXPECT_EQ(units->count(), 1);
}

TEST_F(CommWindow, SaveSupportBundleHoldsTheWindowsLogDecodedAndWhatTheMainWindowGives) {
    adaptor.plug();
    open();
    converse(hid, adaptor);
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("bundle.zip"));
    files.answers = {zip};
    // Adds what the main window would contribute, here one snapshot name, to the bundle's input.
    window->setBundleSource([](bundle::Input& in) { in.snapshots = {QStringLiteral("20230017/one")}; });
    QTest::mouseClick(child<QPushButton>("Button_SupportBundle"), Qt::LeftButton);
    ASSERT_EQ(files.requests.size(), 1u);
    EXPECT_EQ(files.requests[0].title, QStringLiteral("Save Support Bundle"));
    EXPECT_TRUE(prompter.shown.empty());

    QProcess unzip;
    // Uses the system's unzip tool, so the test needs it on the path.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-q"), zip, QStringLiteral("-d"), dir.path()});
    ASSERT_TRUE(unzip.waitForFinished(60000));
    ASSERT_EQ(unzip.exitCode(), 0);
    const auto read = [&dir](const char* name) {
        QFile f(dir.filePath(QLatin1String(name)));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        return QString::fromUtf8(f.readAll());
    };
    const QString log = read("logs/1-communication-window.decoded.txt");
    EXPECT_TRUE(log.contains(QStringLiteral("read connector configuration reply"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QLatin1String("6361")));
    // Each snapshot name is followed by CRLF.
    EXPECT_EQ(read("snapshots.txt"), QStringLiteral("20230017/one\r\n"));
    EXPECT_TRUE(read("devices.txt").contains(kProduct));
    const QString readme = read("README.txt");
    // The bundle explains why station.kvr is absent: this session never read the whole station.
    EXPECT_TRUE(
        readme.contains(QStringLiteral("station.kvr: the station was not read as a whole in this session.")))
        << readme.toStdString();
}

}  // namespace
}  // namespace sd
