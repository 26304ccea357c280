#include "link/HidApiBackend.h"

#include "link/AdaptorLock.h"

#include <QLoggingCategory>
#include <QObject>
#include <QSet>

#include <hidapi.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace sd {

namespace {

Q_LOGGING_CATEGORY(lcHid, "sd.hidapi")

// hidapi 0.13 does not tell report lengths. A full-speed HID interrupt report carries at most 64 bytes; with
// the report-id byte hidapi expects in front of every output report that makes 65.
constexpr int kReportLength = 65;
// A blocking read would hold up closing and queued writes (the tool waits for each write), so reads wait
// briefly and the loop goes round.
constexpr int kIdleReadTimeoutMs = 20;
// Right after a write a reply is due and more writes may follow: poll fast for a while.
constexpr int kBusyReadTimeoutMs = 1;
constexpr std::chrono::milliseconds kBusyWindow{1000};

const QString kNotOpen = QStringLiteral("device not open");

// hidraw nodes belong to root until a udev rule hands them to the user at the seat. The package installs that
// rule; a tool built by hand needs its one line, the same as in packaging/70-stationdesk.rules.
const QString kAccessDenied = QStringLiteral(
    "not accessible to this user (permission denied). Install the stationdesk package, whose udev rule "
    "70-stationdesk.rules gives the user at the seat access to the adaptor, or put the rule's one line into "
    "/etc/udev/rules.d/70-stationdesk.rules:\r\n\r\n"
    "KERNEL==\"hidraw*\", ATTRS{idVendor}==\"04d8\", ATTRS{idProduct}==\"003f\", MODE=\"0660\", "
    "TAG+=\"uaccess\"\r\n\r\n"
    "Then unplug the adaptor and plug it in again");

QString wide(const wchar_t* text) {
    return text ? QString::fromWCharArray(text) : QString();
}

// hidapi's text for the last error on this device (or, for nullptr, of the last open or enumeration).
QString errorText(hid_device* device) {
    const QString text = wide(hid_error(device));
    return text.isEmpty() ? QStringLiteral("unknown HID error") : text;
}

// -1 is hidapi's only error value and it carries no code; errno holds the system's where the backend sets it.
quint32 lastErrorCode() {
    return errno != 0 ? static_cast<quint32>(errno) : 1u;
}

HidDeviceInfo toInfo(const hid_device_info& d) {
    HidDeviceInfo info;
    info.path = QString::fromUtf8(d.path ? d.path : "");
    info.vendorId = d.vendor_id;
    info.productId = d.product_id;
    info.version = d.release_number;
    info.vendorName = wide(d.manufacturer_string);
    info.productName = wide(d.product_string);
    info.serialNumber = wide(d.serial_number);
    info.inputLength = kReportLength;
    info.outputLength = kReportLength;
    info.featureLength = 0;
    return info;
}

bool listsPath(const std::vector<HidDeviceInfo>& list, const QString& path) {
    return std::any_of(list.begin(), list.end(), [&](const HidDeviceInfo& i) { return i.path == path; });
}

}  // namespace

// hidapi from hid_init to hid_exit, shared by the backend and every device it handed out.
struct HidApiBackend::Session {
    Session() : initialized(hid_init() == 0) {
        if (!initialized)
            qCWarning(lcHid) << "hid_init failed:" << errorText(nullptr);
    }
    ~Session() {
        if (initialized && hid_exit() != 0)
            qCWarning(lcHid, "hid_exit failed");
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const bool initialized;
    // Tool's thread only.
    HidListener* listener = nullptr;
    // Devices whose reading failed. A path still listed at the next scan belongs to a device plugged in again
    // (the system reuses paths), so it is reported as removed and arrived and the manager opens it anew.
    QSet<QString> failedPaths;
    // The adaptor locks this process holds, by device path: taken when a device is first opened, kept while
    // the device stays plugged in (it is checked out anew on every device change), released when it goes.
    std::map<QString, std::unique_ptr<AdaptorLock>> locks;
    // Devices left closed because another process held their adaptor. Every scan asks for the lock again;
    // once it is free the device is reported as plugged in anew and the manager opens it.
    QSet<QString> busyPaths;

    // Tool's thread only. False, and the reason, when another process holds the adaptor.
    bool holdLock(const QString& path, QString* whyNot) {
        if (locks.count(path))
            return true;
        auto lock = AdaptorLock::acquire(path, whyNot);
        if (!lock)
            return false;
        locks[path] = std::move(lock);
        return true;
    }
};

class HidApiBackend::Device final : public HidDevice {
  public:
    Device(std::shared_ptr<Session> session, HidDeviceInfo info)
        : session_(std::move(session)), info_(std::move(info)) {}

    ~Device() override {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        if (io_.joinable())
            io_.join();
    }

    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    const HidDeviceInfo& info() const override { return info_; }

    bool hasReadWriteAccess() const override {
        const State s = state_.load();
        return s == State::Open || s == State::Gone;
    }

    QString busyReason() const override { return busyReason_; }

    void startReading() override {
        if (state_.load() != State::Closed)
            return;
        if (!session_->holdLock(info_.path, &busyReason_)) {
            state_ = State::Busy;  // the HID manager tells the user
            session_->busyPaths.insert(info_.path);
            return;
        }
        state_ = State::Opening;
        std::promise<void> opened;
        std::future<void> result = opened.get_future();
        {
            std::lock_guard lock(mutex_);
            ioRunning_ = true;
        }
        io_ = std::thread([this, p = std::move(opened)]() mutable { run(p); });
        result.wait();
        if (state_.load() != State::Failed)
            return;
        if (openDenied_)
            busyReason_ = kAccessDenied;  // the HID manager tells the user, as for a busy adaptor
        else
            qCWarning(lcHid) << "cannot open" << info_.path << ":" << openError_;
    }

    bool writeReport(const QByteArray& report, QString* errorText, quint32* errorCode) override {
        auto write = std::make_shared<Write>();
        write->report = report;
        std::future<Result> done = write->done.get_future();
        {
            std::lock_guard lock(mutex_);
            if (!ioRunning_)
                return settle({false, kNotOpen, 1}, errorText, errorCode);
            writes_.push_back(write);
        }
        wake_.notify_all();
        return settle(done.get(), errorText, errorCode);
    }

  private:
    enum class State { Closed, Busy, Opening, Open, Failed, Gone };
    struct Result {
        bool ok = false;
        QString text;
        quint32 code = 0;
    };
    struct Write {
        QByteArray report;
        std::promise<Result> done;
    };

    // The write's outcome as writeReport gives it.
    static bool settle(const Result& r, QString* errorText, quint32* errorCode) {
        if (!r.ok) {
            if (errorText)
                *errorText = r.text;
            if (errorCode)
                *errorCode = r.code;
        }
        return r.ok;
    }

    // The I/O thread: owns the hid_device from open to close.
    void run(std::promise<void>& opened) {
        errno = 0;
        hid_device* device = hid_open_path(info_.path.toUtf8().constData());
        if (!device) {
            const int code = errno;
            openError_ = errorText(nullptr);
            openDenied_ = code == EACCES || code == EPERM;
            finish();
            state_ = State::Failed;
            opened.set_value();
            return;
        }
        state_ = State::Open;
        opened.set_value();

        std::vector<unsigned char> buffer(static_cast<size_t>(info_.inputLength - 1));
        auto busyUntil = std::chrono::steady_clock::time_point{};
        bool reading = true;
        for (;;) {
            std::deque<std::shared_ptr<Write>> batch;
            {
                std::unique_lock lock(mutex_);
                if (!reading)
                    wake_.wait(lock, [this] { return stop_ || !writes_.empty(); });
                if (stop_)
                    break;
                batch.swap(writes_);
            }
            for (const auto& w : batch) {
                errno = 0;
                const int n = hid_write(device, reinterpret_cast<const unsigned char*>(w->report.constData()),
                                        static_cast<size_t>(w->report.size()));
                if (n < 0) {
                    const quint32 code = lastErrorCode();
                    w->done.set_value({false, errorText(device), code});
                } else {
                    w->done.set_value({true, {}, 0});
                    busyUntil = std::chrono::steady_clock::now() + kBusyWindow;
                }
            }
            if (!reading)
                continue;
            const int timeout =
                std::chrono::steady_clock::now() < busyUntil ? kBusyReadTimeoutMs : kIdleReadTimeoutMs;
            errno = 0;
            const int n = hid_read_timeout(device, buffer.data(), buffer.size(), timeout);
            if (n > 0) {
                // hidapi leaves out the report id of unnumbered reports on every platform; the adaptor's are.
                QByteArray data(reinterpret_cast<const char*>(buffer.data()), n);
                data.append(QByteArray(static_cast<qsizetype>(buffer.size()) - n, '\0'));
                deliverReport(std::move(data));
            } else if (n < 0) {
                // Nearly always the device went away; the next scan reports its removal.
                const quint32 code = lastErrorCode();
                deliverReadError(errorText(device), code);
                state_ = State::Gone;
                reading = false;
            }
        }
        finish();
        hid_close(device);
    }

    // No more writes are taken; any still queued fail.
    void finish() {
        std::deque<std::shared_ptr<Write>> left;
        {
            std::lock_guard lock(mutex_);
            ioRunning_ = false;
            left.swap(writes_);
        }
        for (const auto& w : left)
            w->done.set_value({false, kNotOpen, 1});
    }

    // Handed over in queued calls on context_, which lives on the tool's thread and dies with this device, so
    // nothing arrives for a device that has been released.
    void deliverReport(QByteArray data) {
        QMetaObject::invokeMethod(
            &context_,
            [this, data = std::move(data)] {
                if (session_->listener)
                    session_->listener->hidInputReport(this, 0, data);
            },
            Qt::QueuedConnection);
    }

    void deliverReadError(QString text, quint32 code) {
        QMetaObject::invokeMethod(
            &context_,
            [this, text = std::move(text), code] {
                session_->failedPaths.insert(info_.path);
                if (session_->listener)
                    session_->listener->hidReadError(this, text, code);
            },
            Qt::QueuedConnection);
    }

    const std::shared_ptr<Session> session_;
    const HidDeviceInfo info_;
    std::atomic<State> state_{State::Closed};
    QString openError_;        // written by the I/O thread before it reports the open result
    bool openDenied_ = false;  // likewise
    QString busyReason_;

    std::mutex mutex_;
    std::condition_variable wake_;  // writes queued or stop; waited on only once reading has ended
    std::deque<std::shared_ptr<Write>> writes_;
    bool stop_ = false;
    bool ioRunning_ = false;

    QObject context_;
    std::thread io_;  // last: joined in the destructor before the members it uses go
};

QString HidApiBackend::hidapiVersion() {
    return QStringLiteral(HID_API_VERSION_STR);
}

HidApiBackend::HidApiBackend(int pollIntervalMs)
    : session_(std::make_shared<Session>()), pollIntervalMs_(pollIntervalMs) {
    QObject::connect(&poll_, &QTimer::timeout, &poll_, [this] { rescan(); });
}

HidApiBackend::~HidApiBackend() {
    session_->listener = nullptr;
}

void HidApiBackend::setListener(HidListener* listener) {
    session_->listener = listener;
    if (!listener) {
        poll_.stop();
        return;
    }
    // As a HID controller does when it is created: one device change once the event loop runs, with an
    // arrival for every device present.
    QMetaObject::invokeMethod(
        &poll_,
        [this] {
            present_.clear();
            report(enumerate(), true);
        },
        Qt::QueuedConnection);
    if (pollIntervalMs_ > 0)
        poll_.start(pollIntervalMs_);
}

std::vector<std::unique_ptr<HidDevice>> HidApiBackend::checkOutDevices() {
    std::vector<std::unique_ptr<HidDevice>> devices;
    for (const HidDeviceInfo& info : present_)
        devices.push_back(std::make_unique<Device>(session_, info));
    return devices;
}

void HidApiBackend::rescan() {
    report(enumerate(), false);
}

std::vector<HidDeviceInfo> HidApiBackend::enumerate() const {
    std::vector<HidDeviceInfo> list;
    if (!session_->initialized)
        return list;
    // nullptr is both "no devices" and a failed enumeration; either way there is nothing to offer.
    hid_device_info* all = hid_enumerate(0, 0);
    for (const hid_device_info* d = all; d; d = d->next)
        list.push_back(toInfo(*d));
    if (all)
        hid_free_enumeration(all);
    return list;
}

void HidApiBackend::report(std::vector<HidDeviceInfo> now, bool alwaysChange) {
    // A busy adaptor whose lock has come free is reported as plugged in anew; one that went is forgotten.
    auto& busy = session_->busyPaths;
    for (auto it = busy.begin(); it != busy.end();) {
        if (!listsPath(now, *it)) {
            it = busy.erase(it);
        } else if (session_->holdLock(*it, nullptr)) {
            session_->failedPaths.insert(*it);
            it = busy.erase(it);
        } else {
            ++it;
        }
    }
    const QSet<QString> failed = std::exchange(session_->failedPaths, {});
    std::vector<HidDeviceInfo> gone;
    std::vector<HidDeviceInfo> arrived;
    for (const HidDeviceInfo& before : present_) {
        if (!listsPath(now, before.path) || failed.contains(before.path))
            gone.push_back(before);
    }
    for (const HidDeviceInfo& info : now) {
        if (!listsPath(present_, info.path) || failed.contains(info.path))
            arrived.push_back(info);
    }
    for (const HidDeviceInfo& info : gone) {
        // A device plugged in again at its path (failed reading) keeps its lock: no other process gets in
        // between.
        if (!listsPath(now, info.path))
            session_->locks.erase(info.path);
    }
    present_ = std::move(now);
    for (const HidDeviceInfo& info : gone) {
        if (session_->listener)
            session_->listener->hidRemoval(info);
    }
    for (const HidDeviceInfo& info : arrived) {
        if (session_->listener)
            session_->listener->hidArrival(info);
    }
    if ((alwaysChange || !gone.empty() || !arrived.empty()) && session_->listener)
        session_->listener->hidDeviceChange();
}

}  // namespace sd
