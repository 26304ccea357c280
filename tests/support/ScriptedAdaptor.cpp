/*
 * A scripted HID adaptor for tests. checkOutDevices hands out a Device only while plugged, and
 * plug and unplug tell the listener of the arrival or removal. deliver passes input reports to the
 * device that last called startReading. Every Device reads the owner's info, access flag and write
 * log, and writes are appended to written unless failWrites is set.
 */
#include "support/ScriptedAdaptor.h"

namespace sd::test {

class ScriptedAdaptor::Device : public HidDevice {
  public:
    Device(ScriptedAdaptor& owner) : owner_(owner) {}
    ~Device() override {
        // Only the current device clears current_, so destroying an older checked-out device
        // leaves a newer reader in place.
        if (owner_.current_ == this)
            owner_.current_ = nullptr;
    }
    const HidDeviceInfo& info() const override { return owner_.info_; }
    bool hasReadWriteAccess() const override { return owner_.readWrite; }
    void startReading() override { owner_.current_ = this; }
    bool writeReport(const QByteArray& report, QString* errorText, quint32* errorCode) override {
        // While failWrites is set, each write fails with this text and code and nothing is logged.
        if (owner_.failWrites) {
            *errorText = QStringLiteral("The device is not connected.");
            *errorCode = 0x48f;
            return false;
        }
        owner_.written << report;
        return true;
    }

  private:
    ScriptedAdaptor& owner_;
};

ScriptedAdaptor::ScriptedAdaptor(HidDeviceInfo info) : info_(std::move(info)) {}

HidDeviceInfo ScriptedAdaptor::adaptorInfo(const QString& productName, int reportLength) {
    HidDeviceInfo info;
    info.path = QStringLiteral("scripted:0");
    info.vendorId = 0x04D8;
    info.productId = 0x003F;
    info.version = 1;
    info.vendorName = QStringLiteral("Kelvra");
    info.productName = productName;
    info.serialNumber = QStringLiteral("QRT-130212");
    info.inputLength = reportLength;
    info.outputLength = reportLength;
    return info;
}

std::vector<std::unique_ptr<HidDevice>> ScriptedAdaptor::checkOutDevices() {
    std::vector<std::unique_ptr<HidDevice>> out;
    if (present_)
        out.push_back(std::make_unique<Device>(*this));
    return out;
}

void ScriptedAdaptor::plug() {
    present_ = true;
    if (listener_) {
        listener_->hidArrival(info_);
        listener_->hidDeviceChange();
    }
}

void ScriptedAdaptor::unplug() {
    present_ = false;
    if (listener_) {
        listener_->hidRemoval(info_);
        listener_->hidDeviceChange();
    }
}

void ScriptedAdaptor::deliver(const QByteArray& data, quint8 reportId) {
    // Input is dropped while there is no listener or no device has started reading.
    if (!listener_ || !current_)
        return;
    QByteArray padded = data;
    // Short input is zero-padded to inputLength - 1 bytes, and longer data passes unchanged; with
    // inputLength 65, a 10-byte report arrives as 64 bytes.
    if (padded.size() < info_.inputLength - 1)
        padded.append(QByteArray(info_.inputLength - 1 - padded.size(), '\0'));
    listener_->hidInputReport(current_, reportId, padded);
}

void ScriptedAdaptor::deliverFrame(const QString& frame) {
    const QByteArray bytes = frame.toLatin1();
    // A frame is cut into pieces of inputLength - 1 bytes; at length 65, a 100-byte frame goes as
    // 64 bytes, then 36 padded to 64.
    const int piece = info_.inputLength - 1;
    for (qsizetype i = 0; i < bytes.size(); i += piece)
        deliver(bytes.mid(i, piece));
}

}  // namespace sd::test
