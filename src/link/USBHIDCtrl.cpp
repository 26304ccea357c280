/*
 * Manages the HID adaptors of the station link: a registry of wanted devices (Devices_) is bound
 * to the backend's present devices (DevList_), and after every device change all bindings are
 * dropped and made again. Write packs a character string into one output report and logs it. Each
 * input report is logged, then handed as text to the callback of the record bound to its device.
 * Each direction passes through its own FrameMasker, and both share logFirmware_, so the secret
 * digits stay masked even when a frame spans several reports. HidLog stamps every line with local
 * time and formats the date-and-second part only once per second.
 */
#include "link/USBHIDCtrl.h"

#include "platform/Prompter.h"

#include <algorithm>

namespace sd {

namespace {
// The device path is not compared, so two adaptors with one serial both match the same
// registration.
bool sameIds(const TUSB_HID_Device& rec, const HidDeviceInfo& info) {
    return rec.VendorID == info.vendorId && rec.ProductID == info.productId &&
           rec.SerialNo == info.serialNumber;
}
// Lowercase, always two digits: 0x0A gives "0a"; used for the report id in log lines.
QString hex2(quint8 v) {
    constexpr char kDigits[] = "0123456789abcdef";
    const QChar pair[2] = {QLatin1Char(kDigits[v >> 4]), QLatin1Char(kDigits[v & 0xF])};
    return QString(pair, 2);
}
// One character per byte, no conversion.
QString bytesToText(const QByteArray& bytes) {
    // Each byte 0–255 becomes the character of the same code, so Write's `& 0xFF` recovers exactly
    // these bytes.
    return QString::fromLatin1(bytes);
}
}  // namespace

// With no clock given, wall-clock time is used; a caller can pass its own clock to get fixed
// stamps.
HidLog::HidLog(Clock clock, QObject* parent) : QObject(parent), clock_(std::move(clock)) {
    if (!clock_)
        clock_ = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

QString HidLog::stamp(qint64 msecs) {
    const qint64 second = msecs / 1000;
    // The cached prefix is reused while the second is unchanged; for 1234 ms the prefix of second
    // 1 is followed by "234".
    if (second != stampSecond_) {
        stampSecond_ = second;
        stampPrefix_ =
            QDateTime::fromMSecsSinceEpoch(second * 1000).toString(QStringLiteral("dd-MM-yy hh:mm:ss."));
    }
    // Milliseconds are zero-padded to three digits: 7 gives "007".
    const int ms = static_cast<int>(msecs % 1000);
    QString out = stampPrefix_;
    out += QLatin1Char(static_cast<char>('0' + ms / 100));
    out += QLatin1Char(static_cast<char>('0' + ms / 10 % 10));
    out += QLatin1Char(static_cast<char>('0' + ms % 10));
    return out;
}

void HidLog::AddHistoryLine(const QString& text) {
    QString line = stamp(clock_());
    line.reserve(line.size() + 2 + text.size());
    line += QLatin1String("  ");
    line += text;
    lines_.append(line);
    Q_EMIT lineAdded(line);
}

void HidLog::clear() {
    lines_.clear();
    Q_EMIT cleared();
}

TUSB_HID_Control::TUSB_HID_Control(HidBackend& backend, Prompter& prompter, HidLog& log, QObject* parent)
    : QObject(parent), backend_(backend), prompter_(prompter), log_(log) {
    // The destructor clears this listener again, so the backend does not call into a destroyed
    // control.
    backend_.setListener(this);
}

TUSB_HID_Control::~TUSB_HID_Control() {
    backend_.setListener(nullptr);
}

bool TUSB_HID_Control::AddDevice(quint16 vid, quint16 pid, const QString& serial, TUSB_HID_OnRead onRead) {
    for (const auto& rec : Devices_) {
        if (rec->VendorID == vid && rec->ProductID == pid && rec->SerialNo == serial) {
            prompter_.error(QStringLiteral("Not adding device again !!!"));
            return false;
        }
    }
    // Binding right after registration picks up a matching device that is already present.
    Devices_.push_back(std::make_unique<TUSB_HID_Device>(vid, pid, serial, std::move(onRead)));
    BindDevices();
    return true;
}

QString TUSB_HID_Control::ProductName(quint16 vid, quint16 pid, const QString& serial) const {
    QString name;
    // Every match overwrites the last, so the last listed device wins.
    for (const auto& dev : DevList_) {
        const auto& info = dev->info();
        if (info.vendorId == vid && info.productId == pid && info.serialNumber == serial)
            name = info.productName;
    }
    return name;
}

void TUSB_HID_Control::Write(const QString& serial, quint8 reportId, const QString& data) {
    auto rec =
        std::find_if(Devices_.begin(), Devices_.end(), [&](const auto& r) { return r->SerialNo == serial; });
    // A missing registration or an unbound one drops the data silently; only the first
    // registration with this serial is ever looked at.
    if (rec == Devices_.end() || !(*rec)->Device)
        return;
    HidDevice* device = (*rec)->Device;
    const int outputLength = device->info().outputLength;
    // Byte 0 holds the report id, so data must be shorter than the report: with an output length
    // of 65, at most 64 characters fit.
    if (outputLength == 0 || !device->hasReadWriteAccess() || data.size() >= outputLength)
        return;
    // The buffer is zero-padded to at least 65 bytes, then cut to the device's length: an output
    // length of 9 sends 9 bytes.
    QByteArray report(std::max(kReportBufferSize, outputLength), '\0');
    report[0] = static_cast<char>(reportId);
    for (qsizetype i = 0; i < data.size(); ++i)
        report[i + 1] = static_cast<char>(data[i].unicode() & 0xFF);
    report.truncate(outputLength);
    QString errorText;
    quint32 errorCode = 0;
    // Only a report the device took is counted and logged; a failure logs its error code in hex.
    if (device->writeReport(report, &errorText, &errorCode)) {
        ++reportsWritten_;
        log_.AddHistoryLine(device->info().productName + QLatin1String("  WR ") + hex2(reportId) +
                            QLatin1String("  ") + sentMasker_.maskReport(data));
    } else {
        log_.AddHistoryLine(QStringLiteral("WRITE ERROR: %1 (%2)").arg(errorText).arg(errorCode, 0, 16));
    }
}

QString TUSB_HID_Control::DeviceDisplayName(const HidDeviceInfo& info) {
    QString name = info.productName;
    if (name.isEmpty()) {
        name = QStringLiteral("Device VID=%1 PID=%2")
                   .arg(info.vendorId, 4, 16, QLatin1Char('0'))
                   .arg(info.productId, 4, 16, QLatin1Char('0'));
    }
    if (!info.serialNumber.isEmpty())
        name += QStringLiteral(" (Serial=%1)").arg(info.serialNumber);
    return name;
}

QStringList TUSB_HID_Control::deviceList() const {
    QStringList names;
    for (const auto& dev : DevList_) {
        // simplified() turns a multi-line reason into one line with single spaces.
        const QString busy = dev->busyReason();
        // One line per device: a reason's line breaks are for its message box.
        names << DeviceDisplayName(dev->info()) +
                     (busy.isEmpty() ? QString() : QStringLiteral(": ") + busy.simplified());
    }
    return names;
}

QStringList TUSB_HID_Control::adaptorPaths() const {
    QStringList paths;
    for (const auto& dev : DevList_) {
        const HidDeviceInfo& info = dev->info();
        if (std::any_of(Devices_.begin(), Devices_.end(), [&](const auto& r) { return sameIds(*r, info); }))
            paths << info.path;
    }
    return paths;
}

void TUSB_HID_Control::hidDeviceChange() {
    // Bound pointers are cleared first, because clearing DevList_ hands those devices back and
    // would leave the pointers dangling.
    for (auto& rec : Devices_)
        rec->Device = nullptr;
    DevList_.clear();  // returns every device to the backend
    DevList_ = backend_.checkOutDevices();
    BindDevices();
    Q_EMIT deviceListChanged();
}

void TUSB_HID_Control::BindDevices() {
    for (auto& dev : DevList_) {
        const HidDeviceInfo& info = dev->info();
        auto rec =
            std::find_if(Devices_.begin(), Devices_.end(), [&](const auto& r) { return sameIds(*r, info); });
        if (rec == Devices_.end())
            continue;  // listed, but not used
        // With a path set, only the device at that path is bound; adaptors at other paths are left
        // untouched.
        if (!devicePath_.isEmpty() && info.path != devicePath_)
            continue;  // another line's adaptor: neither opened nor locked
        TUSB_HID_Device& r = **rec;
        if (r.Device)
            continue;  // the first adaptor found is the one used
        // Write reads its lengths from the device info, not from these copies.
        r.Version = info.version;
        r.VendorName = info.vendorName;
        r.ProductName = info.productName;
        r.InputLength = static_cast<quint8>(info.inputLength);
        r.OutputLength = static_cast<quint8>(info.outputLength);
        r.FeatureLength = static_cast<quint8>(info.featureLength);
        r.Device = dev.get();
        // Reading starts only once the record points at the device, so the first report already
        // finds its callback.
        dev->startReading();
        // A device that another process holds stays bound, but its reason is both logged and shown
        // to the user.
        if (const QString busy = dev->busyReason(); !busy.isEmpty()) {
            const QString text = DeviceDisplayName(info) + QStringLiteral(" is ") + busy + QLatin1Char('.');
            log_.AddHistoryLine(text);
            prompter_.error(text);
        }
    }
}

void TUSB_HID_Control::hidArrival(const HidDeviceInfo& info) {
    log_.AddHistoryLine(QStringLiteral("Arrival of ") + DeviceDisplayName(info));
}

void TUSB_HID_Control::hidRemoval(const HidDeviceInfo& info) {
    log_.AddHistoryLine(QStringLiteral("Removal of ") + DeviceDisplayName(info));
    for (auto& rec : Devices_) {
        // Two adaptors may carry one serial: only the one at this path went.
        if (sameIds(*rec, info) && rec->Device && rec->Device->info().path == info.path)
            rec->Device = nullptr;
    }
}

void TUSB_HID_Control::hidInputReport(HidDevice* device, quint8 reportId, const QByteArray& data) {
    HidDataRelay(device, reportId, data);
}

void TUSB_HID_Control::hidReadError(HidDevice*, const QString& text, quint32 code) {
    log_.AddHistoryLine(QStringLiteral("READ ERROR: %1 (%2)").arg(text).arg(code, 0, 16));
}

void TUSB_HID_Control::HidDataRelay(HidDevice* device, quint8 reportId, const QByteArray& data) {
    // Every report is logged, even one from a device no record is bound to; the masker keeps state
    // between reports to mask a frame split across them.
    const QString text = bytesToText(data);
    log_.AddHistoryLine(device->info().productName + QLatin1String("  RD ") + hex2(reportId) +
                        QLatin1String("  ") + receivedMasker_.maskReport(text));
    for (auto& rec : Devices_) {
        // Only the first record bound to this device receives the text.
        if (rec->Device == device) {
            if (rec->OnRead)
                rec->OnRead(text);
            return;
        }
    }
}

}  // namespace sd
