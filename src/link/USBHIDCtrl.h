// The HID device manager: registry of wanted devices, the list of present ones, report writing and relaying,
// and the communication log. No widgets here: the communication window and --log show the log model.
#pragma once

#include "link/HidBackend.h"
#include "link/ProtocolDecoder.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace sd {

class Prompter;

// The communication log: time-stamped lines, shown by the communication window and written by --log.
class HidLog : public QObject {
    Q_OBJECT
  public:
    // Milliseconds since the epoch; lines show them as local time.
    using Clock = std::function<qint64()>;
    explicit HidLog(Clock clock = {}, QObject* parent = nullptr);
    // Prefixes the local time "dd-MM-yy hh:mm:ss.zzz" and two blanks.
    void AddHistoryLine(const QString& text);
    void clear();
    const QStringList& lines() const { return lines_; }

  Q_SIGNALS:
    void lineAdded(const QString& line);
    void cleared();

  private:
    QString stamp(qint64 msecs);

    Clock clock_;
    QStringList lines_;
    // Every report is logged: the local-time text of the current second is formatted once.
    qint64 stampSecond_ = -1;
    QString stampPrefix_;
};

// Receives each input report as text, one character per byte.
using TUSB_HID_OnRead = std::function<void(const QString& data)>;

// One wanted device and, while it is present, the device bound to it.
struct TUSB_HID_Device {
    TUSB_HID_Device(quint16 vid, quint16 pid, QString serial, TUSB_HID_OnRead onRead)
        : VendorID(vid), ProductID(pid), SerialNo(std::move(serial)), OnRead(std::move(onRead)) {}
    quint16 VendorID;
    quint16 ProductID;
    quint16 Version = 0;
    QString VendorName;
    QString ProductName;
    QString SerialNo;
    quint8 InputLength = 0;
    quint8 OutputLength = 0;
    quint8 FeatureLength = 0;
    TUSB_HID_OnRead OnRead;
    HidDevice* Device = nullptr;
};

class TUSB_HID_Control : public QObject, private HidListener {
    Q_OBJECT
  public:
    TUSB_HID_Control(HidBackend& backend, Prompter& prompter, HidLog& log, QObject* parent = nullptr);
    ~TUSB_HID_Control() override;

    // False (and "Not adding device again !!!") when the same vendor, product and serial is registered.
    bool AddDevice(quint16 vid, quint16 pid, const QString& serial, TUSB_HID_OnRead onRead);
    // The product string of the last present device with these ids, or empty.
    QString ProductName(quint16 vid, quint16 pid, const QString& serial) const;
    // Sends data (one byte per character) as one output report to the device registered under this serial.
    void Write(const QString& serial, quint8 reportId, const QString& data);

    static QString DeviceDisplayName(const HidDeviceInfo& info);
    // Display texts of the present devices, in list order; a device this process may not use says why.
    QStringList deviceList() const;
    const std::vector<std::unique_ptr<TUSB_HID_Device>>& Devices() const { return Devices_; }
    // The device paths of the present devices a registration matches, in list order.
    QStringList adaptorPaths() const;
    // Binds only the device at this path (empty: the first that matches), so that one process per adaptor
    // can run several adaptors of one serial on one PC; the others are neither opened nor locked.
    void setDevicePath(const QString& path) { devicePath_ = path; }
    const QString& devicePath() const { return devicePath_; }
    HidLog& log() { return log_; }
    // Output reports the device took: once one was, something was sent to the station.
    qint64 reportsWritten() const { return reportsWritten_; }

    // Report buffer: one report-id byte and 64 data bytes. A device with longer reports gets a buffer of
    // its own report length rather than being refused.
    static constexpr int kReportBufferSize = 65;

  Q_SIGNALS:
    void deviceListChanged();

  private:
    void hidDeviceChange() override;
    void hidArrival(const HidDeviceInfo& info) override;
    void hidRemoval(const HidDeviceInfo& info) override;
    void hidInputReport(HidDevice* device, quint8 reportId, const QByteArray& data) override;
    void hidReadError(HidDevice* device, const QString& text, quint32 code) override;

    void BindDevices();
    void HidDataRelay(HidDevice* device, quint8 reportId, const QByteArray& data);

    HidBackend& backend_;
    Prompter& prompter_;
    HidLog& log_;
    // The log never holds the APN user and password: their digits are masked in each logged report, at the
    // addresses of the firmware the log last saw in a version reply.
    protocol::Firmware logFirmware_;
    protocol::FrameMasker sentMasker_{&logFirmware_}, receivedMasker_{&logFirmware_};
    std::vector<std::unique_ptr<TUSB_HID_Device>> Devices_;
    std::vector<std::unique_ptr<HidDevice>> DevList_;  // present devices, in the order listed
    QString devicePath_;
    qint64 reportsWritten_ = 0;
};

}  // namespace sd
