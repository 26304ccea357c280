// What the HID manager needs from a HID layer: enumeration, per-device reading and writing, change events.
// Implemented by the hidapi backend (real adaptors) and by the virtual station's adaptor.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace sd {

struct HidDeviceInfo {
    QString path;  // the backend's identity of the device
    quint16 vendorId = 0;
    quint16 productId = 0;
    quint16 version = 0;
    QString vendorName;
    QString productName;
    QString serialNumber;
    // Report lengths including the report-id byte; 0 when the device has no such report.
    int inputLength = 0;
    int outputLength = 0;
    int featureLength = 0;
};

class HidDevice {
  public:
    virtual ~HidDevice() = default;
    virtual const HidDeviceInfo& info() const = 0;
    // False when the device could not be opened for reading and writing (no access rights, gone).
    virtual bool hasReadWriteAccess() const = 0;
    // Why this process may not use the device: another one has it ("in use by process 1234 (…)"), or the
    // system denies access (with the fix); empty when it may.
    virtual QString busyReason() const { return {}; }
    // Starts delivering this device's input reports to the backend's listener.
    virtual void startReading() = 0;
    // Writes one output report; byte 0 is the report id. On failure gives the system's text and code.
    virtual bool writeReport(const QByteArray& report, QString* errorText, quint32* errorCode) = 0;
};

// Events of the HID layer, always delivered on the tool's thread.
class HidListener {
  public:
    virtual ~HidListener() = default;
    virtual void hidDeviceChange() = 0;
    virtual void hidArrival(const HidDeviceInfo& info) = 0;
    virtual void hidRemoval(const HidDeviceInfo& info) = 0;
    // `data` holds every data byte after the report id, zero padding included.
    virtual void hidInputReport(HidDevice* device, quint8 reportId, const QByteArray& data) = 0;
    virtual void hidReadError(HidDevice* device, const QString& text, quint32 code) = 0;
};

class HidBackend {
  public:
    virtual ~HidBackend() = default;
    // Set once; the backend raises one device change as soon as the event loop runs, as a HID controller
    // does.
    virtual void setListener(HidListener* listener) = 0;
    // Every device present now. The caller owns them; releasing one closes it.
    virtual std::vector<std::unique_ptr<HidDevice>> checkOutDevices() = 0;
};

}  // namespace sd
