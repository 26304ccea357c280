// The ChargePoint's side of a firmware update in the virtual station: the local flash erase and raw writes,
// the check of the stored image at the firmware-information command, and then, on the station's own clock,
// the unsolicited messages by which the tool follows the station installing the image on its ChargeBoxes and
// on itself. What it sends, and when, depends on the station's firmware range, as the tool's rules do.
// No widgets and no real time: every message is scheduled on the Runtime.
#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace sd::sim {

class VirtualStation;

class FirmwareChoreography {
  public:
    // How long the station takes, in milliseconds.
    struct Timing {
        int checkMs = 3000;    // checking the stored image after the firmware information
        int repeatMs = 1000;   // a start message comes again this often until it is answered
        int startRepeats = 3;  // start messages before a box (or the ChargePoint) answers
        int answerMs = 100;    // a box answering, and the pause between two stages
        int blockMs = 20;      // between the data blocks sent to a box
        int boxProgramMs = 2000;
        int installMs = 20000;  // the ChargePoint installing its own part
    };
    // Status bytes of the image check.
    static constexpr int kImageGood = 0x07;
    static constexpr int kImageGoodToo = 0x50;
    static constexpr int kImageBad = 0x01;

    explicit FirmwareChoreography(VirtualStation& station);
    ~FirmwareChoreography();
    FirmwareChoreography(const FirmwareChoreography&) = delete;
    FirmwareChoreography& operator=(const FirmwareChoreography&) = delete;

    // A request's reply payload; `accepted` false for a request the station ignores (wrong parameters,
    // outside the flash).
    struct Answer {
        bool accepted = true;
        std::optional<QString> reply;
    };
    Answer eraseLocFlash(const QString& params);
    Answer writeLocFlashRaw(const QString& params);
    Answer writeFirmwareInfo(const QString& params);

    void setTiming(const Timing& timing) { timing_ = timing; }
    const Timing& timing() const { return timing_; }
    // Faults: the check reports a bad image whatever was stored; the ChargePoint reports that its own
    // installation failed (239) instead of installing.
    void setBadCheckStatus(bool on) { badCheckStatus_ = on; }
    // The status byte the check reports for a good image (kImageGood; firmware above 1060 also knows 0x50).
    // The station installs only what it reports as good (0x07 or 0x50).
    void setGoodCheckStatus(int status) { goodCheckStatus_ = status; }
    void setChargePointFails(bool on) { chargePointFails_ = on; }

    // What the last update did, for tests.
    struct Sent {
        qint64 at;
        QString payload;
    };
    const std::vector<Sent>& sent() const { return sent_; }
    std::optional<bool> imageGood() const { return imageGood_; }
    QList<int> boxesUpdated() const { return boxesUpdated_; }
    bool chargePointInstalled() const { return chargePointInstalled_; }
    // Data blocks the station sends to each box for this image and module.
    static int blocksFor(const QString& text, int module);

  private:
    void start(const QString& text, int module);
    void schedule(qint64 atMs, const QString& payload);
    void scheduleAction(qint64 atMs, std::function<void()> fn);
    void cancel();

    VirtualStation& station_;
    Timing timing_;
    bool badCheckStatus_ = false;
    int goodCheckStatus_ = kImageGood;
    bool chargePointFails_ = false;
    // Scheduled steps of an update hold a weak reference: a new update, or the station going, ends them.
    std::shared_ptr<int> run_;
    std::vector<Sent> sent_;
    std::optional<bool> imageGood_;
    QList<int> boxesUpdated_;
    bool chargePointInstalled_ = false;
};

}  // namespace sd::sim
