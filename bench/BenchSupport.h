// Shared pieces of the benchmarks: a silent prompter and an adaptor that answers every request.
#pragma once

#include "link/Communicatie.h"
#include "link/HidBackend.h"
#include "link/Runtime.h"
#include "link/USBHIDCtrl.h"
#include "platform/Prompter.h"

#include <QList>

namespace sd::bench {

class QuietPrompter : public Prompter {
  public:
    void message(Kind, const QString&) override {}
    using Prompter::confirm;
    bool confirm(const QString&, Default) override { return false; }
};

// One device that answers every request synchronously with a prepared reply report.
class EchoAdaptor : public HidBackend, public HidDevice {
  public:
    explicit EchoAdaptor(const QString& replyPayload) {
        info_.vendorId = kAdaptorVendorId;
        info_.productId = kAdaptorProductId;
        info_.serialNumber = kAdaptorSerial;
        info_.productName = kLmProductString;
        info_.inputLength = info_.outputLength = 65;
        const QByteArray frame = BuildFrame(replyPayload).toLatin1();
        for (qsizetype i = 0; i < frame.size(); i += 64) {
            QByteArray r = frame.mid(i, 64);
            r.append(QByteArray(64 - r.size(), '\0'));
            replies_ << r;
        }
    }
    void setListener(HidListener* l) override { listener_ = l; }
    std::vector<std::unique_ptr<HidDevice>> checkOutDevices() override {
        std::vector<std::unique_ptr<HidDevice>> v;
        v.push_back(std::make_unique<Proxy>(*this));
        return v;
    }
    void plug() { listener_->hidDeviceChange(); }
    const HidDeviceInfo& info() const override { return info_; }
    bool hasReadWriteAccess() const override { return true; }
    void startReading() override {}
    // Without a runtime the reply comes back inside the write; with one, after the latency.
    void answerAfter(Runtime* rt, int latencyMs) {
        rt_ = rt;
        latencyMs_ = latencyMs;
    }
    bool silent = false;
    bool writeReport(const QByteArray&, QString*, quint32*) override {
        if (silent)
            return true;
        if (!rt_) {
            deliver();
        } else {
            rt_->post(latencyMs_, [this] { deliver(); });
        }
        return true;
    }
    void deliver() {
        for (const auto& r : replies_)
            listener_->hidInputReport(device_, 0, r);
    }
    HidDevice* device_ = nullptr;

  private:
    struct Proxy : HidDevice {
        explicit Proxy(EchoAdaptor& a) : a_(a) { a_.device_ = this; }
        const HidDeviceInfo& info() const override { return a_.info(); }
        bool hasReadWriteAccess() const override { return true; }
        void startReading() override {}
        bool writeReport(const QByteArray& r, QString* t, quint32* c) override {
            return a_.writeReport(r, t, c);
        }
        EchoAdaptor& a_;
    };
    HidDeviceInfo info_;
    HidListener* listener_ = nullptr;
    QList<QByteArray> replies_;
    Runtime* rt_ = nullptr;
    int latencyMs_ = 0;
};

// The tool's side of a benchmark: the HID manager with its log, and the station link.
struct BenchLink {
    BenchLink(HidBackend& backend, Runtime& rt) : hid(backend, prompter, log), com(hid, rt, prompter) {}
    QuietPrompter prompter;
    HidLog log;
    TUSB_HID_Control hid;
    TComChargeStation com;
};

}  // namespace sd::bench
