// The station firmware update as a flow: check the image, read the connector table, erase the ChargePoint's
// image area, transfer the image, have the station check it, then follow the ChargeBoxes and the ChargePoint
// while they install it. No widgets here: what a user sees (step statuses, the bar, a row per ChargeBox,
// the message and the Station page's label) goes out through UpdateObserver, so the update dialog and the
// command line drive the same phases. Every wait goes through the link's Runtime, so a whole update runs in
// virtual time in tests.
#pragma once

#include "station/FirmwareFile.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

namespace sd {

class TComChargeStation;

// The dialog's step lines, in their order.
enum class UpdateStep { ReadFile, Prepare, SendFile, Check, ProgramChargeBox, ProgramChargePoint };
inline constexpr int kUpdateStepCount = 6;

// The captions of the steps, as the dialog shows them.
QString updateStepCaption(UpdateStep step);

// Messages of the update and the Station page's labels.
inline const QString kNoFileMessage = QStringLiteral("No firmware file selected.\r\nSelect a file.");
inline const QString kWrongFileMessage =
    QStringLiteral("Selected file does not contain correct firmware.\r\nSelect another file.");
inline const QString kCommunicationMessage =
    QStringLiteral("Communication with the charge station failed.\r\nCheck the connection and retry.");
inline const QString kDataTransferMessage =
    QStringLiteral("Data transfer failed.\r\nUpdate shall not proceed.");
inline const QString kNoUpdatesMessage = QStringLiteral("Programming finished.\r\nNone updates done.");
inline const QString kProgrammingFailedMessage =
    QStringLiteral("Programming failed.\r\nReset the ChargeStation.");
inline const QString kFinishedMessage = QStringLiteral("Update finished.");
// Once the station has been told to install, a Cancel no longer stops the update: only the following does.
inline const QString kContinuesMessage =
    QStringLiteral("The ChargeStation continues the update.\r\nThis tool no longer follows it.");

inline const QString kLabelNoFile = QStringLiteral("Update failed, No file selected.");
inline const QString kLabelWrongFile = QStringLiteral("Update failed, Wrong file.");
inline const QString kLabelCommunication = QStringLiteral("Update failed, communication lost.");
inline const QString kLabelErase = QStringLiteral("Update failed, could not erease flash.");
inline const QString kLabelTransfer = QStringLiteral("Update failed, file not transferred.");
inline const QString kLabelCheck = QStringLiteral("Update failed, could not check flash.");
inline const QString kLabelNoUpdates = QStringLiteral("None updates done.");
inline const QString kLabelChargePoint = QStringLiteral("Update failed, Chargepoint could not update");
inline const QString kLabelChargeBox = QStringLiteral("Update failed, ChargeBox could not update");
inline const QString kLabelCancelled = QStringLiteral("Update cancelled!");
inline const QString kLabelContinues = QStringLiteral("Update continues on the ChargeStation.");
inline const QString kLabelSucceeded = QStringLiteral("Update succeeded!");

// Time limits the station gives the tool no end for: a ChargeBox that stops reporting while it is programmed,
// and a station from 1025 on that never reports the end of its installation.
inline constexpr int kBoxSilenceLimitS = 90;
inline constexpr int kInstallCountUpLimitS = 30 * 60;
// The ChargePoint's own installation up to 1024, counted down.
inline constexpr int kChargePointCountdownS = 90;

// What the update shows, as it happens. Every call has a default that ignores it.
class UpdateObserver {
  public:
    virtual ~UpdateObserver() = default;
    // A step line enabled (or disabled) with its status text.
    virtual void stepEnabled(UpdateStep step, bool enabled) {
        (void)step;
        (void)enabled;
    }
    // For ReadFile the text is the whole line ("Checking file : ...\name"), for the others the status.
    virtual void stepStatus(UpdateStep step, const QString& text) {
        (void)step;
        (void)text;
    }
    // The bar; secondsLeft while the step counts down or an estimate can be made.
    virtual void progress(UpdateStep step, int position, int maximum, std::optional<int> secondsLeft) {
        (void)step;
        (void)position;
        (void)maximum;
        (void)secondsLeft;
    }
    // The row of ChargeBox `index` (0 the unknown box, 1-20) appears in place of the ChargeBox step line.
    virtual void boxRow(int index, const QString& caption, const QString& status) {
        (void)index;
        (void)caption;
        (void)status;
    }
    virtual void boxStatus(int index, const QString& status) {
        (void)index;
        (void)status;
    }
    // The dialog's message; `failed` shows it red.
    virtual void message(const QString& text, bool failed) {
        (void)text;
        (void)failed;
    }
    // The Station page's firmware label.
    virtual void pageLabel(const QString& text) { (void)text; }
    // A phase ended well and the update goes on (not after a failure, nor while cancelled): the Station
    // page's firmware bar steps once.
    virtual void phasePassed(UpdateStep step) { (void)step; }
};

class FirmwareUpdate {
  public:
    enum class Outcome {
        Succeeded,
        Failed,
        Cancelled,           // before the station was told to install: nothing installs
        ContinuesOnStation,  // cancelled after it was told: the station goes on installing
        Killed,
    };
    struct Entry {  // one connector-table entry; 0 where the field is absent
        quint32 serial = 0;
        quint16 version = 0;
    };

    // `swVersion` is the station's version (`upd_fwVersion`), `module` the image kind (1-4).
    FirmwareUpdate(TComChargeStation& com, UpdateObserver& observer, QString fileName, unsigned swVersion,
                   int module);
    FirmwareUpdate(const FirmwareUpdate&) = delete;
    FirmwareUpdate& operator=(const FirmwareUpdate&) = delete;

    // Phases 1-6, then the final texts. Returns when the update has ended one way or another.
    Outcome run();

    // Cancel: the running phase returns at its wait (an outstanding request is answered or times out first)
    // and no later phase runs. Kill: the same without waiting for the outstanding request.
    void cancel() { upd_CancelClicked = true; }
    void kill() { upd_KillSwitch = true; }
    bool cancelled() const { return upd_CancelClicked; }
    bool killed() const { return upd_KillSwitch; }

    // After run(): the failure's message and page label (empty unless Failed).
    const QString& failureMessage() const { return failMessage_; }
    const QString& failureLabel() const { return failLabel_; }
    const std::array<Entry, 21>& conList() const { return upd_ConList; }
    unsigned versionChargePoint() const { return upd_VersionCP; }
    unsigned versionChargeBox() const { return upd_VersionCB; }

    // A connector-table field: absent (0) when erased (all F) or zero, otherwise its value.
    static quint32 presentField(const QString& hex);
    // The divisor of the ChargeBox percentages and the number of data lines a box gets. A station image names
    // its ChargeBox section ("CHARGEBOX" at position 17, up to the next line starting with ';'); without one
    // the whole file goes to the boxes, as with the other modules, so the divisor never becomes 0.
    struct BoxSteps {
        int steps;
        int lines;
    };
    static BoxSteps boxSteps(const QStringList& lines, int module);

  private:
    bool fail(const QString& message, const QString& label);
    // An unplugged adaptor stops every wait at once: nothing it waits for can come any more.
    bool stopped() const;
    enum class Wait { Arrived, TimedOut, Stopped };
    // Waits until `arrived` holds; once per whole second of the wait `onSecond` gets the elapsed seconds and
    // ends the wait as timed out by returning false.
    Wait waitCounting(const std::function<bool()>& arrived,
                      const std::function<bool(int elapsedS)>& onSecond);
    // The same with a plain limit.
    Wait waitAtMost(const std::function<bool()>& arrived, int limitS);
    // Waits for the outstanding request's reply; false when it did not come (or the update was killed).
    bool awaitReply();
    // False when the update was stopped first.
    bool awaitBus();
    void setBar(int position, int maximum, std::optional<int> secondsLeft = std::nullopt);
    void stepBar(std::optional<int> secondsLeft = std::nullopt);
    void status(UpdateStep step, const QString& text);
    QString boxCaption(int index) const;
    // The ChargeBox percentage after `units` of the box's steps.
    int percent(qint64 units) const;
    void boxProgress(int row, qint64 units);

    bool checkFile();
    bool prepare();
    bool transfer();
    bool checkInStation();
    bool programChargeBoxes();
    bool programChargePoint();
    void finish(Outcome outcome);

    TComChargeStation& com_;
    UpdateObserver& observer_;
    QString upd_FileName;
    unsigned upd_fwVersion;
    int upd_Module;
    const FirmwareModule* module_ = nullptr;
    QStringList upd_StrList;
    QString text_;
    unsigned upd_VersionCP = 0;
    unsigned upd_VersionCB = 0;
    std::array<Entry, 21> upd_ConList{};
    bool upd_CancelClicked = false;
    bool upd_KillSwitch = false;
    bool installRequested_ = false;
    UpdateStep step_ = UpdateStep::ReadFile;
    std::array<QString, kUpdateStepCount> status_;
    int barPosition_ = 0;
    int barMaximum_ = 0;
    BoxSteps boxSteps_{1, 0};
    QString failMessage_;
    QString failLabel_;
};

}  // namespace sd
