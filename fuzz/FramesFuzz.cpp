// The link's receive side: input reports in, frames reassembled, replies matched to the request that awaits
// them. The input is a choice of request followed by the reports the adaptor delivers after each output
// report; a reply must never be taken unless it has its command's shape.
#include "FuzzSupport.h"
#include "link/Communicatie.h"
#include "link/HidBackend.h"
#include "link/Runtime.h"
#include "link/USBHIDCtrl.h"

#include <QDateTime>

namespace sd::fuzz {
namespace {

constexpr int kReportLength = 65;  // report id and 64 data bytes

// One adaptor whose input reports come from the fuzz input: after every output report, the next group.
class FuzzAdaptor : public HidBackend {
  public:
    FuzzAdaptor(VirtualRuntime& runtime, QByteArray input) : runtime_(runtime), input_(std::move(input)) {
        info_.path = QStringLiteral("fuzz:0");
        info_.vendorId = kAdaptorVendorId;
        info_.productId = kAdaptorProductId;
        info_.productName = kLmProductString;
        info_.serialNumber = kAdaptorSerial;
        info_.inputLength = kReportLength;
        info_.outputLength = kReportLength;
    }
    void setListener(HidListener* listener) override { listener_ = listener; }
    std::vector<std::unique_ptr<HidDevice>> checkOutDevices() override {
        std::vector<std::unique_ptr<HidDevice>> out;
        out.push_back(std::make_unique<Device>(*this));
        return out;
    }
    void plug() {
        listener_->hidArrival(info_);
        listener_->hidDeviceChange();
    }

  private:
    class Device : public HidDevice {
      public:
        explicit Device(FuzzAdaptor& owner) : owner_(owner) {}
        ~Device() override {
            if (owner_.current_ == this)
                owner_.current_ = nullptr;
        }
        const HidDeviceInfo& info() const override { return owner_.info_; }
        bool hasReadWriteAccess() const override { return true; }
        void startReading() override { owner_.current_ = this; }
        bool writeReport(const QByteArray&, QString*, quint32*) override {
            owner_.runtime_.post(1, [this] { owner_.answer(); });
            return true;
        }

      private:
        FuzzAdaptor& owner_;
    };

    // A group: a count byte, then that many reports, each a length byte and its data (padded with zeros).
    void answer() {
        if (at_ >= input_.size() || !current_ || !listener_)
            return;
        const int reports = static_cast<quint8>(input_[at_++]) % 4;
        for (int r = 0; r < reports && at_ < input_.size(); ++r) {
            const int length = static_cast<quint8>(input_[at_++]) % kReportLength;
            QByteArray data = input_.mid(at_, length);
            at_ += data.size();
            data.append(QByteArray(kReportLength - 1 - data.size(), '\0'));
            listener_->hidInputReport(current_, 0, data);
        }
    }

    VirtualRuntime& runtime_;
    QByteArray input_;
    qsizetype at_ = 0;
    HidDeviceInfo info_;
    HidListener* listener_ = nullptr;
    HidDevice* current_ = nullptr;
};

bool isHexText(const QString& text) {
    for (QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

}  // namespace
}  // namespace sd::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sd;
    fuzz::ensureApplication();
    if (size < 1)
        return 0;
    VirtualRuntime rt;
    fuzz::YesPrompter prompter;
    HidLog log{[] { return qint64(0); }};
    fuzz::FuzzAdaptor adaptor(rt, fuzz::bytesOf(data + 1, size - 1));
    TUSB_HID_Control hid(adaptor, prompter, log);
    adaptor.plug();
    TComChargeStation com(hid, rt, prompter);
    rt.advance(kBusFreeIntervalMs);
    // Frames the firmware update flags, so that exact-frame matching runs too.
    com.SetMessageFlags({BuildFrame(QStringLiteral("FD80EC01")), BuildFrame(QStringLiteral("FD80EC02"))});

    constexpr qint64 kLength = 20;
    switch (data[0] % 8) {
        case 0:
            com.GetFirmwareVersions(false);
            break;
        case 1: {
            const QString read = com.ReadEEPROM(kChargePointAddress, 1061, 0x100, kLength);
            SD_FUZZ_CHECK(read.isEmpty() || (read.size() == 2 * kLength && fuzz::isHexText(read)), read);
            break;
        }
        case 2: {
            const QString read = com.ReadEEPROM(kChargePointAddress, 200, 0x100, kLength);
            SD_FUZZ_CHECK(read.isEmpty() || (read.size() == 2 * kLength && fuzz::isHexText(read)), read);
            break;
        }
        case 3: {
            const QString read = com.ReadFlash(kChargePointAddress, 1061, 0x7F0000, kLength);
            SD_FUZZ_CHECK(read.isEmpty() || (read.size() == 2 * kLength && fuzz::isHexText(read)), read);
            break;
        }
        case 4:
            com.ReadConConfig(1, 1061);
            break;
        case 5:
            com.ReadCCID(1, 1061);
            break;
        case 6:
            com.GetFirmwareVersionBuildnr(1061);
            break;
        default:
            com.WatchMessage(QStringLiteral("FD80EC"));
            com.GetFirmwareStatus();
            rt.advance(3 * kReplyIntervalMs);
            break;
    }
    return 0;
}
