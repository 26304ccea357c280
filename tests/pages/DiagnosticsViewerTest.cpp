// The diagnostics viewer: its filter, the table on a saved file (filter controls, numeric and time sorting)
// and the signal plot drawn offscreen for an empty and a full log.
#include "pages/DiagnosticsViewer.h"
#include "platform/AnsiText.h"

#include "sim/DiagnosticsLogImage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace sd {
namespace {

using diagnostics::Row;

// Newest first, as the export writes them; one record without a real time, one without signals.
const QStringList kFile{
    diagnostics::kHeader,
    QStringLiteral("2024-03-06T08:00:00Z\t9\t-71\tWi-Fi & Cellular.\t2\tWi-Fi connection changed.Connected"),
    QStringLiteral("2024-03-05T23:59:59Z\t96\t-50\tWi-Fi & Cellular.\t1\tCharging"),
    QStringLiteral("2024-03-05T10:00:00Z\t10\t0\tCellular.\t0\tHard reset."),
    QStringLiteral("2024-13-40T10:00:00Z\t0\t0\tNone.\t2\tGeneral Exeption 00000000_00000001_00000002"),
    QStringLiteral("2024-03-04T06:00:00Z\t33\t-88\tWi-Fi.\t1\tDebug information.\t000109C8\tAvailable\t"
                   "Occupied\tNo error.1\tGreen\t1\t29\t17201\t1\t0000\t116\t"),
};

// savedRows writes kFile with saveLines to log.xls in the given directory and reads it back with
// diagnostics::loadLog. Failures are recorded without stopping the test. If loading fails, an
// empty list comes back, so the caller's size check ends the test. ViewerRig later opens the same
// path, so the directory must outlive every use of the rows.
QList<Row> savedRows(QTemporaryDir& dir) {
    const QString path = dir.filePath(QStringLiteral("log.xls"));
    EXPECT_TRUE(saveLines(path, kFile, nullptr));
    QString error;
    const auto rows = diagnostics::loadLog(path, &error);
    EXPECT_TRUE(rows) << error.toStdString();
    return rows.value_or(QList<Row>());
}

// Builds a time in March 2024 in UTC to match the Z times in kFile; for example, utc(5, 23, 59,
// 59) is exactly the time of row 1.
QDateTime utc(int day, int hour, int minute, int second) {
    return QDateTime(QDate(2024, 3, day), QTime(hour, minute, second), Qt::UTC);
}

TEST(DiagnosticsFilter, AcceptsByChargeBoxTextAndTimeRange) {
    QTemporaryDir dir;
    const QList<Row> rows = savedRows(dir);
    ASSERT_EQ(rows.size(), 5);
    // accepted lists the row indices, in file order, that the filter must pass. The filter's brace
    // order is box, text, from, to. Row 3 holds the impossible date 2024-13-40, so it never falls
    // inside a range. "wi-fi" passes only row 0 even though rows 1 and 4 show Wi-Fi in their
    // connection column, so the text is not matched against that column. Both range ends are
    // inclusive: moving either end one second inward loses rows 1 and 2.
    const struct Case {
        const char* name;
        DiagnosticsFilter filter;
        QList<int> accepted;
    } cases[] = {
        {"nothing set", {}, {0, 1, 2, 3, 4}},
        {"ChargeBox 2", {2, {}, {}, {}}, {0, 3}},
        {"ChargeBox 0, the ChargePoint", {0, {}, {}, {}}, {2}},
        {"text in any case", {{}, QStringLiteral("wi-fi"), {}, {}}, {0}},
        {"text inside a debug record", {{}, QStringLiteral("green"), {}, {}}, {4}},
        {"range with both ends on a record", {{}, {}, utc(5, 10, 0, 0), utc(5, 23, 59, 59)}, {1, 2}},
        {"range a second short of each", {{}, {}, utc(5, 10, 0, 1), utc(5, 23, 59, 58)}, {}},
        {"only a start", {{}, {}, utc(5, 23, 59, 59), {}}, {0, 1}},
        {"box, text and range together", {1, QStringLiteral("charg"), utc(4, 0, 0, 0), utc(7, 0, 0, 0)}, {1}},
    };
    // Each case runs the filter over all five rows; SCOPED_TRACE puts the case name on any
    // failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<int> accepted;
        for (int i = 0; i < rows.size(); ++i) {
            if (c.filter.accepts(rows.at(i)))
                accepted << i;
        }
        EXPECT_EQ(accepted, c.accepted);
    }
}

// Builds a DiagnosticsViewer on the saved log and looks up its controls by object name. findChild
// returns null for a name it cannot find, so tests assert whole() before using any pointer. dir is
// declared first, so it is constructed before the constructor body writes into it.
struct ViewerRig {
    ViewerRig() {
        rows = savedRows(dir);
        viewer.setLog(dir.filePath(QStringLiteral("log.xls")), rows);
        table = viewer.findChild<QTableView*>(QStringLiteral("Diag_Table"));
        box = viewer.findChild<QComboBox*>(QStringLiteral("Diag_ChargeBox_ComboBox"));
        text = viewer.findChild<QLineEdit*>(QStringLiteral("Diag_Event_Edit"));
        range = viewer.findChild<QCheckBox*>(QStringLiteral("Diag_TimeRange_CheckBox"));
        from = viewer.findChild<QDateTimeEdit*>(QStringLiteral("Diag_From_Edit"));
        to = viewer.findChild<QDateTimeEdit*>(QStringLiteral("Diag_To_Edit"));
        count = viewer.findChild<QLabel*>(QStringLiteral("Diag_Count_Label"));
    }
    bool whole() const { return table && box && text && range && from && to && count; }
    QTemporaryDir dir;
    QList<Row> rows;
    DiagnosticsViewer viewer;
    QTableView* table;
    QComboBox* box;
    QLineEdit* text;
    QCheckBox* range;
    QDateTimeEdit *from, *to;
    QLabel* count;
};

TEST(DiagnosticsViewer, FiltersASavedFileThroughItsControls) {
    ViewerRig rig;
    ASSERT_TRUE(rig.whole());
    // shownRows gives indices into rows in display order; with no filter and no sort, that is file
    // order.
    EXPECT_EQ(rig.viewer.shownRows(), (QList<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(rig.count->text(), QStringLiteral("5 of 5 records"));
    // The boxes that occur, in order.
    QStringList boxes;
    // The chooser lists "All" and then each box number that occurs in the log, in ascending order.
    // Box 0 is labelled as the ChargePoint.
    for (int i = 0; i < rig.box->count(); ++i)
        boxes << rig.box->itemText(i);
    EXPECT_EQ(boxes, (QStringList{QStringLiteral("All"), QStringLiteral("0 (ChargePoint)"),
                                  QStringLiteral("1"), QStringLiteral("2")}));

    // Index 3 is box "2", which keeps rows 0 and 3.
    rig.box->setCurrentIndex(3);
    EXPECT_EQ(rig.viewer.shownRows(), (QList<int>{0, 3}));
    // Typing the upper-case text still matches row 3's "Exeption", so matching ignores case. It
    // also combines with the box filter, which is why only one row is left.
    QTest::keyClicks(rig.text, QStringLiteral("EXEPTION"));
    EXPECT_EQ(rig.viewer.shownRows(), (QList<int>{3}));
    EXPECT_EQ(rig.count->text(), QStringLiteral("1 of 5 records"));
    // The box and text filters are reset so the range checks start from all five rows.
    rig.box->setCurrentIndex(0);
    rig.text->clear();

    // The range editors start at the log's first and last time and take effect once ticked.
    EXPECT_FALSE(rig.from->isEnabled());
    // The editors start at the oldest valid time (row 4) and the newest (row 0); row 3's invalid
    // date is not taken as either end.
    EXPECT_EQ(rig.from->dateTime(), utc(4, 6, 0, 0));
    EXPECT_EQ(rig.to->dateTime(), utc(6, 8, 0, 0));
    EXPECT_EQ(rig.viewer.shownRows().size(), 5);
    rig.range->setChecked(true);
    // Once the range is ticked, row 3, which has no valid time, is dropped even though the range
    // covers the whole log.
    EXPECT_EQ(rig.viewer.shownRows(), (QList<int>{0, 1, 2, 4}));  // the record without a time drops out
    rig.from->setDateTime(utc(5, 10, 0, 0));
    rig.to->setDateTime(utc(5, 23, 59, 59));
    EXPECT_EQ(rig.viewer.shownRows(), (QList<int>{1, 2}));
    rig.range->setChecked(false);
    EXPECT_EQ(rig.viewer.shownRows().size(), 5);
}

TEST(DiagnosticsViewer, SortsNumbersAsNumbersAndTimesAsTimes) {
    ViewerRig rig;
    ASSERT_TRUE(rig.whole());
    // The column is sorted by value. A text sort would give 0, 10, 33, 9, 96; the expected order
    // is row 3 (0), row 0 (9), row 2 (10), row 4 (33), row 1 (96).
    rig.table->sortByColumn(1, Qt::AscendingOrder);  // rssi cellular: 0, 9, 10, 33, 96
    EXPECT_EQ(rig.viewer.shownRows(), (QList<int>{3, 0, 2, 4, 1}));
    rig.table->sortByColumn(2, Qt::AscendingOrder);  // rssi Wi-Fi: -88, -71, -50, 0, 0
    const QList<int> byWifi = rig.viewer.shownRows();
    ASSERT_EQ(byWifi.size(), 5);
    // Rows 2 and 3 tie at 0, so only the first three positions have a fixed order.
    EXPECT_EQ(byWifi.mid(0, 3), (QList<int>{4, 0, 1}));
    rig.table->sortByColumn(0, Qt::AscendingOrder);  // oldest first; the logged non-date apart
    const QList<int> byTime = rig.viewer.shownRows();
    ASSERT_EQ(byTime.size(), 5);
    // Row 3's invalid time may sort anywhere; only the order of the four valid times is checked.
    EXPECT_EQ(byTime.indexOf(4) < byTime.indexOf(2) && byTime.indexOf(2) < byTime.indexOf(1) &&
                  byTime.indexOf(1) < byTime.indexOf(0),
              true);
}

// Pixels of this colour in the picture.
int pixelsOf(const QImage& image, const QColor& color) {
    // Counts pixels whose colour matches exactly, so blended edge pixels of another shade are not
    // counted.
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            n += QColor(image.pixel(x, y)) == color ? 1 : 0;
    }
    return n;
}

TEST(DiagnosticsPlot, DrawsAnEmptyAndAFullLogOffscreen) {
    // These are the exact colours of the cellular and Wi-Fi series, which pixelsOf looks for.
    const QColor cellular(0x1F, 0x6F, 0xC5);
    const QColor wifi(0x31, 0xAA, 0x37);
    DiagnosticsPlot plot;
    plot.resize(800, 260);
    plot.setRows({});
    const QImage empty = plot.grab().toImage();
    ASSERT_FALSE(empty.isNull());
    EXPECT_EQ(pixelsOf(empty, cellular), 0);
    // With no rows there is nothing to hover, so rowAt returns -1 even in the middle of the plot.
    EXPECT_EQ(plot.rowAt(QPoint(400, 100)), -1);

    // The virtual station's whole log, every kind of event, over several days.
    const QByteArray image = sim::diagnosticsLogImage(1061);
    QString error;
    // cutRecords receives the image as upper-case hex text, together with the same count that was
    // passed to diagnosticsLogImage.
    const auto records = diagnostics::cutRecords(QString::fromLatin1(image.toHex().toUpper()), 1061, &error);
    ASSERT_TRUE(records) << error.toStdString();
    const QList<Row> rows = diagnostics::decodeLog(*records);
    ASSERT_GT(rows.size(), 200);
    plot.setRows(rows);
    const QImage full = plot.grab().toImage();
    EXPECT_GT(pixelsOf(full, cellular), 200);
    EXPECT_GT(pixelsOf(full, wifi), 200);

    // Hovering finds the record drawn there: the newest at the right edge, the oldest at the left.
    const QRect area = plot.plotArea();
    // left plus width is one pixel past the area's right(); that point still maps to row 0. Rows
    // run newest first, so time runs from left to right.
    EXPECT_EQ(plot.rowAt(QPoint(area.left() + area.width(), area.center().y())), 0);
    EXPECT_EQ(plot.rowAt(QPoint(area.left(), area.center().y())), rows.size() - 1);
}

}  // namespace
}  // namespace sd
