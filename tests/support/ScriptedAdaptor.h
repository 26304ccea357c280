// A HID layer with one scripted device: records the output reports, delivers input reports on demand.
#pragma once

#include "link/HidBackend.h"

#include <QList>

namespace sd::test {

class ScriptedAdaptor : public HidBackend {
  public:
    explicit ScriptedAdaptor(HidDeviceInfo info);
    static HidDeviceInfo adaptorInfo(const QString& productName, int reportLength = 65);

    void setListener(HidListener* listener) override { listener_ = listener; }
    std::vector<std::unique_ptr<HidDevice>> checkOutDevices() override;

    // Device set changes, as the HID layer reports them.
    void plug();
    void unplug();
    // One input report (data bytes after the report id; padded with zeros to the report length).
    void deliver(const QByteArray& data, quint8 reportId = 0);
    // A whole frame text, cut into reports as the adaptor does.
    void deliverFrame(const QString& frame);

    QList<QByteArray> written;  // whole output reports, report id first
    bool failWrites = false;
    bool readWrite = true;

  private:
    class Device;
    HidDeviceInfo info_;
    bool present_ = false;
    HidListener* listener_ = nullptr;
    Device* current_ = nullptr;
};

}  // namespace sd::test
