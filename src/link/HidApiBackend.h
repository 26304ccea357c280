// The HID layer for real adaptors, over hidapi: enumeration polled for hot-plug on the tool's thread, and one
// I/O thread per opened device that makes every hidapi call for it. hidapi and Qt only: no platform calls
// here.
#pragma once

#include "link/HidBackend.h"

#include <QTimer>

#include <memory>
#include <vector>

namespace sd {

class HidApiBackend final : public HidBackend {
  public:
    // Released hidapi raises no hot-plug events, so the device set is polled.
    static constexpr int kPollIntervalMs = 1000;

    // With pollIntervalMs 0 nothing polls: only rescan() finds changes.
    explicit HidApiBackend(int pollIntervalMs = kPollIntervalMs);
    // Devices still checked out keep hidapi initialised until they are released.
    ~HidApiBackend() override;
    HidApiBackend(const HidApiBackend&) = delete;
    HidApiBackend& operator=(const HidApiBackend&) = delete;

    // The version of hidapi the tool was built with.
    static QString hidapiVersion();

    void setListener(HidListener* listener) override;
    // The devices of the last scan; empty until the first device change has been raised.
    std::vector<std::unique_ptr<HidDevice>> checkOutDevices() override;

    // Enumerates once; when the set of devices changed, reports each removal and arrival, then one device
    // change.
    void rescan();

  private:
    struct Session;
    class Device;

    std::vector<HidDeviceInfo> enumerate() const;
    void report(std::vector<HidDeviceInfo> now, bool alwaysChange);

    std::shared_ptr<Session> session_;
    std::vector<HidDeviceInfo> present_;
    int pollIntervalMs_;
    QTimer poll_;  // also the context of the posted first device change
};

}  // namespace sd
