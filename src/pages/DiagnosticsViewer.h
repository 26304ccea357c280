// The diagnostics viewer: a saved or just exported log as a sortable, filterable table under a time plot of
// the cellular and Wi-Fi signal with the events marked on the time axis. What an engineer reads to find out
// why a station went offline. It only shows rows; reading the station and the files is the page's job.
#pragma once

#include "station/DiagnosticsLog.h"

#include <QDateTime>
#include <QList>
#include <QWidget>

#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTableView;

namespace sd {

// Which rows the table shows. Empty parts let every row pass; a time range lets only rows with a real
// time inside it pass (both ends included).
struct DiagnosticsFilter {
    std::optional<int> chargeBox;
    QString text;  // part of the event text, in any case
    QDateTime from, to;
    bool accepts(const diagnostics::Row& row) const;
};

// The signal plot, drawn with QPainter: rssi cellular on the left axis, rssi Wi-Fi (dBm) on the right, over
// the time of the records; a tick per marked event below the time axis. Records without a real time are
// left out; a signal the record does not hold ("0") is a gap in its line.
class DiagnosticsPlot : public QWidget {
    Q_OBJECT
  public:
    explicit DiagnosticsPlot(QWidget* parent = nullptr);

    void setRows(const QList<diagnostics::Row>& rows);
    // The rows whose events are marked (indexes into the rows); all of them until set.
    void setMarked(const std::vector<bool>& marked);
    // The time window shown; invalid ends follow the records.
    void setWindow(const QDateTime& from, const QDateTime& to);
    void setHighlighted(int row);

    // The row drawn nearest to this x within a few pixels, or -1.
    int rowAt(const QPoint& pos) const;
    QRect plotArea() const;

    QSize sizeHint() const override { return {720, 240}; }
    QSize minimumSizeHint() const override { return {320, 160}; }

  Q_SIGNALS:
    void hovered(int row);
    void clicked(int row);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    bool shown(int row) const;
    qint64 firstMs() const;
    qint64 lastMs() const;
    double xOf(qint64 ms) const;

    QList<diagnostics::Row> rows_;
    std::vector<bool> marked_;
    QDateTime from_, to_;
    int highlighted_ = -1;
    int hovered_ = -1;
};

class DiagnosticsViewer : public QWidget {
    Q_OBJECT
  public:
    // A window of its own, owned by `parent`.
    explicit DiagnosticsViewer(QWidget* parent = nullptr);

    void setLog(const QString& path, const QList<diagnostics::Row>& rows);
    const QList<diagnostics::Row>& rows() const { return rows_; }
    DiagnosticsFilter filter() const;
    // The rows the table shows, in its current order (indexes into rows()).
    QList<int> shownRows() const;

  private:
    void applyFilter();

    QList<diagnostics::Row> rows_;
    DiagnosticsPlot* plot_;
    QComboBox* box_;
    QLineEdit* text_;
    QCheckBox* range_;
    QDateTimeEdit* from_;
    QDateTimeEdit* to_;
    QLabel* count_;
    QTableView* table_;
    QStandardItemModel* model_;
    QSortFilterProxyModel* proxy_;
};

}  // namespace sd
