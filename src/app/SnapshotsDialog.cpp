/*
 * Lists the snapshots kept for the connected station, shows what putting one back would change,
 * and puts it back. refresh() asks the station for its serial record and fills listed_ from the
 * store: that station's snapshots, or every station's when no record comes back. It then rebuilds
 * the table so that row i shows listed_[i]; selected() relies on that match. showChanges() and
 * revert() both go through revertSnapshot, the first in Preview mode, and revert() ends with
 * refresh() so the list shows what the store holds afterwards.
 */
#include "app/SnapshotsDialog.h"

#include "link/Communicatie.h"
#include "platform/Prompter.h"
#include "station/Revert.h"
#include "station/StationContext.h"
#include "station/StationSet.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace sd {

SnapshotsDialog::SnapshotsDialog(StationContext& ctx, SnapshotStore& store, QWidget* parent)
    : QDialog(parent), ctx_(ctx), store_(store) {
    setObjectName(QStringLiteral("SnapshotsDialog"));
    setWindowTitle(QStringLiteral("Snapshots"));
    auto* layout = new QVBoxLayout(this);
    station_ = new QLabel(this);
    station_->setObjectName(QStringLiteral("Snapshots_Station"));
    station_->setWordWrap(true);
    layout->addWidget(station_);

    // Two columns, time and operation. Rows are added only by refresh(), one for each entry of
    // listed_ and in the same order.
    table_ = new QTableWidget(0, 2, this);
    table_->setObjectName(QStringLiteral("Snapshots_Table"));
    table_->setAccessibleName(QStringLiteral("Snapshots"));
    table_->setHorizontalHeaderLabels({QStringLiteral("Time"), QStringLiteral("Operation")});
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    table_->verticalHeader()->hide();
    // One whole row at a time and no editing, so the first selected item's row is the selected
    // snapshot.
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(table_, 1);

    changes_ = new QPlainTextEdit(this);
    changes_->setObjectName(QStringLiteral("Snapshots_Changes"));
    changes_->setAccessibleName(QStringLiteral("Changes"));
    changes_->setReadOnly(true);
    changes_->setPlaceholderText(
        QStringLiteral("Show changes lists what putting the snapshot back would change."));
    layout->addWidget(changes_, 1);

    result_ = new QLabel(this);
    result_->setObjectName(QStringLiteral("Snapshots_Result"));
    result_->setWordWrap(true);
    layout->addWidget(result_);

    auto* buttons = new QHBoxLayout;
    showButton_ = new QPushButton(QStringLiteral("&Show changes"), this);
    showButton_->setObjectName(QStringLiteral("Snapshots_Show"));
    revertButton_ = new QPushButton(QStringLiteral("&Revert"), this);
    revertButton_->setObjectName(QStringLiteral("Snapshots_Revert"));
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    close->setObjectName(QStringLiteral("Snapshots_Close"));
    buttons->addWidget(showButton_);
    buttons->addWidget(revertButton_);
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(showButton_, &QPushButton::clicked, this, [this] { showChanges(); });
    connect(revertButton_, &QPushButton::clicked, this, [this] { revert(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // Show changes and Revert are enabled only while a row is selected; refresh() sets them the
    // same way after it rebuilds the list.
    connect(table_, &QTableWidget::itemSelectionChanged, this, [this] {
        showButton_->setEnabled(selected() != nullptr);
        revertButton_->setEnabled(selected() != nullptr);
    });
    resize(520, 420);
}

void SnapshotsDialog::refresh() {
    // A firmware version of 0 is taken to mean that no station answers, and the serial record is
    // not read at all.
    const unsigned sw = ctx_.com.GetFirmwareVersions(true);
    const QString record = sw == 0 ? QString() : StationModel::ReadSerialRecord(ctx_.com, sw);
    // An empty record, whether from no answer or from a failed read, falls back to the store's
    // full list across all stations.
    if (record.isEmpty()) {
        listed_ = store_.list();
        station_->setText(QStringLiteral("No ChargeStation answers: the snapshots of every station in %1.")
                              .arg(QDir::toNativeSeparators(store_.root())));
    } else {
        // The serial may come back empty. The store is then still asked with that empty serial,
        // and the label says "without a serial".
        const QString serial = StationModel::serialOf(record);
        listed_ = store_.list(serial);
        station_->setText(QStringLiteral("The snapshots of ChargeStation %1, newest first.")
                              .arg(serial.isEmpty() ? QStringLiteral("without a serial") : serial));
    }
    // setRowCount drops the rows left over from a longer earlier list. Each kept cell gets a new
    // item, which the table then owns.
    table_->setRowCount(int(listed_.size()));
    for (int row = 0; row < int(listed_.size()); ++row) {
        const SnapshotInfo& s = listed_[std::size_t(row)];
        table_->setItem(row, 0, new QTableWidgetItem(s.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
        table_->setItem(row, 1, new QTableWidgetItem(s.operation));
    }
    // result_ is overwritten only when the list is empty. Otherwise it keeps the last revert
    // message.
    if (listed_.empty())
        result_->setText(QStringLiteral("No snapshots yet: one is kept before each write to the station."));
    // The first row is the newest snapshot. Setting the buttons here as well keeps them right even
    // when the selection does not change and no selection signal fires.
    select(listed_.empty() ? -1 : 0);
    showButton_->setEnabled(selected() != nullptr);
    revertButton_->setEnabled(selected() != nullptr);
}

void SnapshotsDialog::select(int row) {
    if (row < 0)
        table_->clearSelection();
    else
        table_->selectRow(row);
}

const SnapshotInfo* SnapshotsDialog::selected() const {
    const QList<QTableWidgetItem*> items = table_->selectedItems();
    if (items.isEmpty())
        return nullptr;
    const int row = items.constFirst()->row();
    // The row is checked against listed_ so that a stale item can never index past it. The pointer
    // is valid only until the next refresh() replaces listed_.
    return row >= 0 && row < int(listed_.size()) ? &listed_[std::size_t(row)] : nullptr;
}

void SnapshotsDialog::showChanges() {
    const SnapshotInfo* s = selected();
    if (!s)
        return;
    RecordingObserver observer;
    // Preview only works out the changes. Any outcome other than Complete leaves the box empty and
    // shows no message.
    const RevertResult preview = revertSnapshot(ctx_, *s, {}, observer, RevertMode::Preview);
    if (preview.outcome != Outcome::Complete) {
        changes_->clear();
        return;
    }
    changes_->setPlainText(preview.changes.empty()
                               ? QStringLiteral("The ChargeStation holds what the snapshot holds.")
                               : describe(preview.changes).join(QLatin1Char('\n')));
}

Outcome SnapshotsDialog::revert() {
    const SnapshotInfo* s = selected();
    if (!s)
        return Outcome::Declined;
    // A copy, so the flow and the message below do not depend on listed_, which refresh()
    // rebuilds.
    const SnapshotInfo snapshot = *s;
    RecordingObserver observer;
    const RevertResult r = revertSnapshot(ctx_, snapshot, {}, observer);
    // The label text follows the outcome. On a failure it lists the differing entries joined by ";
    // ", for example "a; b". When there are none, it falls back to the observer's last status.
    result_->setText(
        r.outcome == Outcome::Complete ? QStringLiteral("Snapshot %1 was put back.").arg(snapshot.id)
        : r.outcome == Outcome::Unconfirmed
            ? QStringLiteral("Snapshot %1 was put back; the ChargeStation did not confirm its restart.")
                  .arg(snapshot.id)
        : r.outcome == Outcome::Declined
            ? QStringLiteral("Not put back.")
            : QStringLiteral("Putting snapshot %1 back failed: %2")
                  .arg(snapshot.id, r.differing.isEmpty() ? observer.lastStatus()
                                                          : r.differing.join(QStringLiteral("; "))));
    // Rereads the station and the list. If the list then comes back empty, the "No snapshots yet"
    // text replaces the revert message.
    refresh();
    return r.outcome;
}

}  // namespace sd
