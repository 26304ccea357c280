// "Snapshots": what the connected station held before each write the tool made to it, newest first; the
// changes putting one back would make, and putting it back (through the same guarded Program flows, with a
// snapshot of now first). The flows are the station layer's (loadSnapshot, the pages' models); this dialog
// only lists and shows.
#pragma once

#include "station/Snapshots.h"

#include <QDialog>

#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace sd {

struct StationContext;

class SnapshotsDialog : public QDialog {
    Q_OBJECT
  public:
    SnapshotsDialog(StationContext& ctx, SnapshotStore& store, QWidget* parent = nullptr);

    // Asks the station for its serial and lists its snapshots (every station's when none answers).
    void refresh();
    // For the selected snapshot: the changes, in the text box; the revert, with its result in the label.
    void showChanges();
    Outcome revert();

    const std::vector<SnapshotInfo>& listed() const { return listed_; }
    void select(int row);

  private:
    const SnapshotInfo* selected() const;

    StationContext& ctx_;
    SnapshotStore& store_;
    std::vector<SnapshotInfo> listed_;
    QLabel* station_ = nullptr;
    QTableWidget* table_ = nullptr;
    QPlainTextEdit* changes_ = nullptr;
    QLabel* result_ = nullptr;
    QPushButton* showButton_ = nullptr;
    QPushButton* revertButton_ = nullptr;
};

}  // namespace sd
