// The virtual station's USB adaptor, as the HID layer sees it: one device (vendor 0x04D8, product 0x003F,
// serial "QRT-130212", product string by adaptor kind) with 65-byte reports, plugged in at the start.
// Output reports are taken apart into frames for the station; the station's frames come back cut into 64-byte
// input reports, every one full except the last, which is zero-padded.
// Everything reaches the listener on the tool's thread, never from inside a call of the tool, as a real HID
// layer delivers. Frame-clock mode moves at most one report per millisecond in each direction, like a
// full-speed interrupt endpoint, so the tool's speed can be measured against that floor: on the Qt event loop
// an endpoint thread keeps the frames and hands reports over as queued events, as the hidapi backend's I/O
// thread does; in virtual time the frames are slots on the runtime's clock, on the tool's thread alone.
#pragma once

#include "link/HidBackend.h"

#include <memory>

namespace sd {
class Runtime;
}

namespace sd::sim {

class FrameTiming;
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
    // Keeps the frame clock on an endpoint thread with this timing from now on; chosen by itself on the Qt
    // event loop (steady clock). The tool's thread must run a Qt event loop to receive the reports.
    void useEndpointThread(std::unique_ptr<FrameTiming> timing);
    // How many frames late the endpoint thread handed reports to the tool, summed (0 without one).
    qint64 framesLate() const;

    // The cable moves to another station (none: it hangs free). The adaptor stays plugged in.
    void moveCable(VirtualStation* station);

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
