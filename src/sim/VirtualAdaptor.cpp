#include "sim/VirtualAdaptor.h"

#include "link/Communicatie.h"
#include "link/Runtime.h"
#include "sim/FrameClockEndpoint.h"
#include "sim/VirtualStation.h"

#include <QObject>

#include <algorithm>
#include <cmath>
#include <optional>

namespace sd::sim {

const QString VirtualAdaptor::kNotConnectedText = QStringLiteral("The device is not connected.");

namespace {
const QString kBadLengthText = QStringLiteral("The parameter is incorrect.");
constexpr quint32 kBadLengthCode = 0x57;
// A frame start without an end for this long is noise; the adaptor starts over.
constexpr qsizetype kLongestFrame = 4096;
constexpr char kStxByte = 0x02;
constexpr char kEtxByte = 0x03;
}  // namespace

struct VirtualAdaptor::Core {
    // The endpoint thread hands reports over as events queued to `context`, which only a Qt event loop
    // delivers; in virtual time the frames stay slots on the runtime's clock.
    Core(Runtime& rt, VirtualStation* st)
        : runtime(rt), station(st), endpointThread(dynamic_cast<QtRuntime*>(&rt) != nullptr) {}
    Runtime& runtime;
    VirtualStation* station;
    HidDeviceInfo info;
    HidListener* listener = nullptr;
    bool plugged = true;
    // Raised by every unplug: devices and reports of an earlier plug-in are dead.
    quint64 generation = 1;
    HidDevice* reading = nullptr;
    QByteArray received;  // characters from the tool that do not make a whole frame yet
    bool frameClock = false;
    qint64 toStationFree = 0;  // first millisecond a report may move in that direction (frame clock)
    qint64 toToolFree = 0;
    int fromTool = 0;
    int toTool = 0;
    bool endpointThread;
    std::unique_ptr<FrameTiming> endpointTiming;   // a test's, until the endpoint starts
    QObject context;                               // on the tool's thread
    std::unique_ptr<FrameClockEndpoint> endpoint;  // after `context`: joined before it goes
    std::optional<qint64> answering;               // the frame of the request the station takes now

    // The endpoint that moves reports now, started on first use; none unless the frame clock is kept on a
    // thread.
    FrameClockEndpoint* liveEndpoint(const std::shared_ptr<Core>& self) {
        if (!frameClock || !endpointThread)
            return nullptr;
        if (!endpoint) {
            auto timing = endpointTiming ? std::move(endpointTiming) : steadyFrameTiming();
            endpoint = std::make_unique<FrameClockEndpoint>(
                std::move(timing), [ctx = &context, weak = std::weak_ptr<Core>(self)](
                                       FrameClockEndpoint::Way way, FrameClockEndpoint::Report r) {
                    // A copy per report in a queued call, as the hidapi backend's I/O thread hands them over.
                    QMetaObject::invokeMethod(
                        ctx,
                        [weak, way, r] {
                            if (auto core = weak.lock()) {
                                if (way == FrameClockEndpoint::Way::ToStation)
                                    core->reportToStation(r.tag, r.data, r.frame);
                                else
                                    core->reportToTool(r.tag, r.data);
                            }
                        },
                        Qt::QueuedConnection);
                });
        }
        return endpoint.get();
    }

    // Delay until a report that is ready `readyIn` ms from now has moved, claiming its 1 ms slot.
    // Slots lie on the millisecond grid of the runtime's clock, as USB frames do; the delay is rounded to the
    // nearest millisecond so that timer wake-ups do not add up from one report to the next.
    int slot(qint64& free, int readyIn) {
        if (!frameClock)
            return readyIn;
        const double now = runtime.nowPreciseMs();
        const qint64 start = std::max(static_cast<qint64>(std::ceil(now + readyIn)), free);
        free = start + 1;
        return std::max(0, static_cast<int>(std::lround(static_cast<double>(free) - now)));
    }

    void post(int delayMs, std::function<void(Core&)> fn, const std::shared_ptr<Core>& self) {
        runtime.post(delayMs, [weak = std::weak_ptr<Core>(self), fn = std::move(fn)] {
            if (auto core = weak.lock())
                fn(*core);
        });
    }

    // A report of plug-in `gen` arrives; those of an earlier plug-in are dead.
    void reportToStation(quint64 gen, const QByteArray& data, std::optional<qint64> frame = std::nullopt) {
        if (!plugged || generation != gen)
            return;
        // The station answers on the tool's thread, yet a device answers from the frame the request came in.
        answering = frame;
        takeReport(data);
        answering.reset();
    }
    void reportToTool(quint64 gen, const QByteArray& data) {
        if (!plugged || generation != gen || !listener || !reading)
            return;
        ++toTool;
        listener->hidInputReport(reading, 0, data);
    }

    void takeReport(const QByteArray& data) {
        ++fromTool;
        // The report carries characters up to its first zero byte; the rest is padding.
        received += data.left(data.indexOf('\0') < 0 ? data.size() : data.indexOf('\0'));
        const quint64 gen = generation;
        while (generation == gen) {
            const qsizetype stx = received.indexOf(kStxByte);
            if (stx < 0) {
                received.clear();  // the 0xFF after a frame, or noise
                return;
            }
            received.remove(0, stx);
            const qsizetype etx = received.indexOf(kEtxByte);
            if (etx < 0) {
                if (received.size() > kLongestFrame)
                    received.clear();
                return;
            }
            const QString frame = QString::fromLatin1(received.left(etx + 1));
            received.remove(0, etx + 1);
            if (station)
                station->handleFrame(frame);
        }
    }
};

class VirtualAdaptor::Device final : public HidDevice {
  public:
    Device(const std::shared_ptr<Core>& core)
        : core_(core), generation_(core->generation), info_(core->info) {}
    ~Device() override {
        if (auto core = core_.lock(); core && core->reading == this)
            core->reading = nullptr;
    }
    const HidDeviceInfo& info() const override { return info_; }
    bool hasReadWriteAccess() const override { return true; }
    void startReading() override {
        if (auto core = live())
            core->reading = this;
    }
    bool writeReport(const QByteArray& report, QString* errorText, quint32* errorCode) override {
        auto core = live();
        if (!core)
            return fail(kNotConnectedText, kNotConnectedCode, errorText, errorCode);
        if (report.size() != kReportLength)
            return fail(kBadLengthText, kBadLengthCode, errorText, errorCode);
        if (FrameClockEndpoint* endpoint = core->liveEndpoint(core)) {
            endpoint->queue(FrameClockEndpoint::Way::ToStation, report.mid(1), generation_);
            return true;
        }
        const int delay = core->slot(core->toStationFree, 0);
        core->post(
            delay, [gen = generation_, data = report.mid(1)](Core& c) { c.reportToStation(gen, data); },
            core);
        return true;
    }

  private:
    // The adaptor, while this device's plug-in lasts.
    std::shared_ptr<Core> live() const {
        auto core = core_.lock();
        return core && core->plugged && core->generation == generation_ ? core : nullptr;
    }
    static bool fail(const QString& text, quint32 code, QString* errorText, quint32* errorCode) {
        if (errorText)
            *errorText = text;
        if (errorCode)
            *errorCode = code;
        return false;
    }

    std::weak_ptr<Core> core_;
    quint64 generation_;
    HidDeviceInfo info_;
};

VirtualAdaptor::VirtualAdaptor(Runtime& runtime, VirtualStation& station)
    : core_(std::make_shared<Core>(runtime, &station)) {
    HidDeviceInfo& info = core_->info;
    info.path = QStringLiteral("virtual:station");
    info.vendorId = kAdaptorVendorId;
    info.productId = kAdaptorProductId;
    info.version = 0x0100;
    info.vendorName = QStringLiteral("Kelvra");
    info.productName = station.scenario().productName();
    info.serialNumber = kAdaptorSerial;
    info.inputLength = kReportLength;
    info.outputLength = kReportLength;
    core_->frameClock = station.scenario().frameClock;
    station.attach(this);
}

VirtualAdaptor::~VirtualAdaptor() {
    core_->endpoint.reset();  // no thread outlives the adaptor
    if (core_->station)
        core_->station->attach(nullptr);
}

void VirtualAdaptor::moveCable(VirtualStation* station) {
    if (core_->station)
        core_->station->attach(nullptr);
    core_->station = station;
    core_->received.clear();  // half a frame is lost with the cable
    if (station)
        station->attach(this);
}

void VirtualAdaptor::detachStation() {
    core_->station = nullptr;
}

void VirtualAdaptor::setListener(HidListener* listener) {
    core_->listener = listener;
    if (!listener)
        return;
    // A HID controller posts itself a device change when it is created.
    core_->post(
        0,
        [](Core& c) {
            if (!c.listener)
                return;
            if (c.plugged)
                c.listener->hidArrival(c.info);
            if (c.listener)
                c.listener->hidDeviceChange();
        },
        core_);
}

std::vector<std::unique_ptr<HidDevice>> VirtualAdaptor::checkOutDevices() {
    std::vector<std::unique_ptr<HidDevice>> devices;
    if (core_->plugged)
        devices.push_back(std::make_unique<Device>(core_));
    return devices;
}

const HidDeviceInfo& VirtualAdaptor::deviceInfo() const {
    return core_->info;
}
bool VirtualAdaptor::isPlugged() const {
    return core_->plugged;
}
void VirtualAdaptor::setFrameClock(bool on) {
    core_->frameClock = on;
}
bool VirtualAdaptor::frameClock() const {
    return core_->frameClock;
}
void VirtualAdaptor::useEndpointThread(std::unique_ptr<FrameTiming> timing) {
    core_->endpoint.reset();
    core_->endpointTiming = std::move(timing);
    core_->endpointThread = true;
}
qint64 VirtualAdaptor::framesLate() const {
    return core_->endpoint ? core_->endpoint->framesLate() : 0;
}
int VirtualAdaptor::reportsFromTool() const {
    return core_->fromTool;
}
int VirtualAdaptor::reportsToTool() const {
    return core_->toTool;
}

void VirtualAdaptor::unplug() {
    if (!core_->plugged)
        return;
    core_->plugged = false;
    ++core_->generation;
    core_->reading = nullptr;
    core_->received.clear();
    if (core_->endpoint)
        core_->endpoint->clear();
    core_->post(
        0,
        [](Core& c) {
            if (c.listener)
                c.listener->hidRemoval(c.info);
            if (c.listener)
                c.listener->hidDeviceChange();
        },
        core_);
}

void VirtualAdaptor::plug() {
    if (core_->plugged)
        return;
    core_->plugged = true;
    core_->post(
        0,
        [](Core& c) {
            if (c.listener)
                c.listener->hidArrival(c.info);
            if (c.listener)
                c.listener->hidDeviceChange();
        },
        core_);
}

void VirtualAdaptor::sendFrame(const QString& frame, int delayMs) {
    if (!core_->plugged)
        return;
    const QByteArray bytes = frame.toLatin1();
    FrameClockEndpoint* endpoint = core_->liveEndpoint(core_);
    for (qsizetype i = 0; i < bytes.size(); i += kReportDataLength) {
        QByteArray data = bytes.mid(i, kReportDataLength);
        data.append(QByteArray(kReportDataLength - data.size(), '\0'));
        if (endpoint) {
            // One frame per millisecond of latency: the reply is ready that many frames later.
            endpoint->queue(FrameClockEndpoint::Way::ToTool, data, core_->generation, delayMs,
                            core_->answering);
            continue;
        }
        const int delay = core_->slot(core_->toToolFree, delayMs);
        core_->post(
            delay, [gen = core_->generation, data](Core& c) { c.reportToTool(gen, data); }, core_);
    }
}

}  // namespace sd::sim
