// The communication window: the present HID devices, the communication log (save, clear, copy a line) and
// a clock beside it; the log raw or decoded (filtered, exported as JSON Lines), and the support bundle. It
// only shows the log model and the device list; it owns neither, and closing it only hides it, so it lives
// as long as the main window that owns it.
#pragma once

#include "link/ProtocolDecoder.h"

#include <QDateTime>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QFrame;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabBar;
class QTableView;
class QTimer;

namespace sd {

namespace bundle {
struct Input;
}
class DecodedLogModel;
class DecodedLogFilter;

class FileChooser;
class HidLog;
class Prompter;
class TUSB_HID_Control;

// Where the clocks take the time from; tests give a fixed time.
using TimeSource = std::function<QDateTime()>;

// A clock that reads its time source once a second while it is shown.
class ClockWidget : public QWidget {
    Q_OBJECT
  public:
    explicit ClockWidget(QString dateFormat, QWidget* parent = nullptr);
    void setTimeSource(TimeSource source);
    const QString& dateFormat() const { return dateFormat_; }
    QDateTime shownTime() const { return time_; }
    QString dateText() const { return time_.toString(dateFormat_); }
    // Reads the time source now and repaints.
    void refresh();

    static constexpr int kTickMs = 1000;

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // Called after each read of the time source.
    virtual void timeChanged() {}

  private:
    QString dateFormat_;
    TimeSource source_;
    QDateTime time_;
    QTimer* timer_;
};

// Hour, minute and second hands on a round face; the date is its tool tip.
class AnalogClock : public ClockWidget {
    Q_OBJECT
  public:
    explicit AnalogClock(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void timeChanged() override;
};

// The time above the date.
class DigitalClock : public ClockWidget {
    Q_OBJECT
  public:
    explicit DigitalClock(QWidget* parent = nullptr);
    QString timeText() const { return shownTime().toString(QStringLiteral("hh:mm:ss")); }

  protected:
    void paintEvent(QPaintEvent* event) override;
};

class CommunicationWindow : public QWidget {
    Q_OBJECT
  public:
    CommunicationWindow(TUSB_HID_Control& hid, HidLog& log, Prompter& prompter, FileChooser& files,
                        QWidget* parent = nullptr);
    // Both clocks read this source from now on (and at once).
    void setTimeSource(const TimeSource& source);
    // Moves the lines logged since the last flush into the view, laid out once.
    void flushPendingLines();
    // What the window cannot know itself for a support bundle (the settings file, the snapshots, the last
    // read and the secrets the pages hold): the main window fills it in.
    using BundleSource = std::function<void(bundle::Input&)>;
    void setBundleSource(BundleSource source) { bundleSource_ = std::move(source); }
    // The decoded entries the filter shows, in log order.
    std::vector<protocol::Entry> shownEntries() const;

    static constexpr int kClientWidth = 934;
    static constexpr int kClientHeight = 592;
    // New lines wait this long to join the view together: a transfer logs a report a millisecond, and every
    // insert into a shown list costs a layout of the whole list.
    static constexpr int kBatchMs = 40;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void addLine(const QString& line);
    void clearView();
    void rebuildDeviceList();
    // The file a save goes to, asked in the current folder; nothing when the user cancels.
    std::optional<QString> askSavePath(const QString& title, const QString& filter, const QString& extension);
    void saveHistory();
    void copySelectedLine();
    QStringList shownLines() const;
    void showView(int index);
    void applyFilter();
    void exportJsonLines();
    void saveSupportBundle();

    TUSB_HID_Control& hid_;
    HidLog& log_;
    Prompter& prompter_;
    FileChooser& files_;

    QListWidget* devList_;
    QFrame* clockPanel_;
    AnalogClock* analogClock_;
    DigitalClock* digitalClock_;
    QPushButton* saveButton_;
    QPushButton* clearButton_;
    QCheckBox* autoScroll_;
    QListWidget* history_;
    QTabBar* viewTabs_;
    QPushButton* bundleButton_;
    QWidget* decodedView_;
    QComboBox* unitFilter_;
    QComboBox* commandFilter_;
    QLineEdit* textFilter_;
    QPushButton* exportButton_;
    QTableView* decodedTable_;
    DecodedLogModel* decodedModel_;
    DecodedLogFilter* decodedFilter_;
    protocol::LogDecoder decoder_;
    BundleSource bundleSource_;
    // Logged but not yet in the view; while hidden, the window keeps them here until it is shown.
    QStringList pending_;
    QTimer* flushTimer_;

    // Grows to the widest line shown (plus a margin) and only shrinks when the log is cleared.
    int scrollWidth_ = 0;
    int rowHeight_ = 0;
    // The log's font draws STX and ETX as pictures; otherwise they are written <STX> and <ETX>.
    bool controlPictures_ = false;
};

}  // namespace sd
