// The station firmware update dialog ("Updating ChargeStation"): the update flow's step lines, countdowns and
// percentages, a row per ChargeBox as the boxes report, the message, Cancel and close; it also drives the
// Station page's firmware bar and label. The phases themselves are FirmwareUpdate's.
#pragma once

#include "station/FirmwareUpdate.h"

#include <QDialog>
#include <QPointer>

#include <array>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace sd {

class TComChargeStation;

class TForm_UpdCS : public QDialog, public UpdateObserver {
    Q_OBJECT
  public:
    // The page's bar and label may be null (the dialog alone).
    TForm_UpdCS(TComChargeStation& com, QString fileName, unsigned swVersion, int module,
                QProgressBar* pageBar, QLabel* pageLabel, QWidget* parent = nullptr);
    ~TForm_UpdCS() override;

    // Runs the whole update, waits for close (or Cancel, or the kill switch) and hides the dialog.
    FirmwareUpdate::Outcome UpdateStation();
    // The main window's close request.
    void kill();
    FirmwareUpdate& flow() { return *flow_; }
    // The message as the update gave it (the label shows its line breaks).
    const QString& messageText() const { return messageText_; }

    // UpdateObserver
    void stepEnabled(UpdateStep step, bool enabled) override;
    void stepStatus(UpdateStep step, const QString& text) override;
    void progress(UpdateStep step, int position, int maximum, std::optional<int> secondsLeft) override;
    void boxRow(int index, const QString& caption, const QString& status) override;
    void boxStatus(int index, const QString& status) override;
    void message(const QString& text, bool failed) override;
    void pageLabel(const QString& text) override;
    void phasePassed(UpdateStep step) override;

  protected:
    // Escape and the window's close act as Cancel while the update runs and as close afterwards.
    void reject() override;

  private:
    void onClose();
    void onCancel();

    TComChargeStation& com_;
    std::unique_ptr<FirmwareUpdate> flow_;
    QPointer<QProgressBar> pUpd_ProgressBar;
    QPointer<QLabel> StnFwLabel;
    std::array<QLabel*, kUpdateStepCount> captions_{};
    std::array<QLabel*, kUpdateStepCount> statuses_{};
    std::array<QWidget*, 21> rows_{};
    std::array<QLabel*, 21> upd_Labels{};
    std::array<QLabel*, 21> upd_LabelStatus{};
    QVBoxLayout* rowsLayout_ = nullptr;
    QWidget* chargeBoxLine_ = nullptr;
    int shownRows_ = 0;
    QLabel* Label_Message;
    QString messageText_;
    QProgressBar* ProgressBar;
    QPushButton* Button_Close;
    QPushButton* Button_Cancel;
    bool running_ = false;
    bool upd_CloseClicked = false;
};

}  // namespace sd
