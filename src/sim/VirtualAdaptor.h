// The virtual station's USB adaptor, as the HID layer sees it: one device (vendor 0x04D8, product 0x003F,
// serial "QRT-130212", product string by adaptor kind) with 65-byte reports, plugged in at the start.
// Output reports are taken apart into frames for the station; the station's frames come back cut into 64-byte
// input reports, every one full except the last, which is zero-padded.
// Everything reaches the listener through Runtime::post, never from inside a call of the tool, as a real
// HID layer delivers on the tool's thread. Frame-clock mode moves at most one report per millisecond in each
// direction, like a full-speed interrupt endpoint, so the tool's speed can be measured against that floor.
#pragma once

#include "link/HidBackend.h"

#include <memory>

namespace sd {
class Runtime;
}

namespace sd::sim {

class VirtualStation;

class VirtualAdaptor final : public HidBackend {
  public:
    static constexpr int kReportLength = 65;  // report id + 64 data bytes
    static constexpr int kReportDataLength = kReportLength - 1;
    // The text and code a write to a vanished device fails with.
    static const QString kNotConnectedText;
    static constexpr quint32 kNotConnectedCode = 0x48F;

    VirtualAdaptor(Runtime& runtime, VirtualStation& station);
    ~VirtualAdaptor() override;
    VirtualAdaptor(const VirtualAdaptor&) = delete;
    VirtualAdaptor& operator=(const VirtualAdaptor&) = delete;

    // HidBackend
    void setListener(HidListener* listener) override;
    std::vector<std::unique_ptr<HidDevice>> checkOutDevices() override;

    const HidDeviceInfo& deviceInfo() const;
    bool isPlugged() const;
    // Raise removal (or arrival) and a device change. Devices handed out before an unplug stay dead.
    void unplug();
    void plug();
    void setFrameClock(bool on);
    bool frameClock() const;

    // A whole frame text from the station to the tool, delayMs from now.
    void sendFrame(const QString& frame, int delayMs);

    // Reports moved so far: output reports taken from the tool, input reports delivered to it.
    int reportsFromTool() const;
    int reportsToTool() const;

  private:
    friend class VirtualStation;
    void detachStation();
    struct Core;
    class Device;
    std::shared_ptr<Core> core_;
};

}  // namespace sd::sim
