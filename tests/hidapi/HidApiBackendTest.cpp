// The hidapi backend against a fake hidapi library, mostly through the HID manager as the tool uses it.
#include "hidapi/FakeHidapi.h"
#include "link/Communicatie.h"
#include "link/HidApiBackend.h"
#include "link/Runtime.h"
#include "link/USBHIDCtrl.h"
#include "support/ScriptedPrompter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace sd {
namespace {

using fakehid::Bytes;

// Bounds every wait in these tests, including the first device change after start().
constexpr int kWaitMs = 5000;

// Pumps the tool's event loop until done() holds; false after kWaitMs.
bool waitUntil(const std::function<bool()>& done) {
    const QDeadlineTimer deadline(kWaitMs);
    QTimer wake;  // ends a wait that no event ends before the deadline
    wake.setSingleShot(true);
    // Asks for a precise timer so the wake-up does not run past the deadline by a coarse timer's
    // slack.
    wake.setTimerType(Qt::PreciseTimer);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // Restarted on each pass with the time left, but at least 1 ms, so WaitForMoreEvents
        // returns by the deadline even if nothing else posts an event.
        wake.start(std::max(1, static_cast<int>(deadline.remainingTime())));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The adaptor whose display name, product and serial the constants below spell out.
const fakehid::DeviceSpec kAdaptor{"/dev/hidraw3",       0x04d8,       0x003f, 0x0102, L"Kelvra",
                                   L"Kelvra LM Adaptor", L"QRT-130212"};
const std::string& kPath = kAdaptor.path;
const QString kProduct = QStringLiteral("Kelvra LM Adaptor");
const QString kSerial = QStringLiteral("QRT-130212");
const QString kAdaptorName = QStringLiteral("Kelvra LM Adaptor (Serial=QRT-130212)");

// Builds the backend's log form, with the code in hex. kIoError gives "WRITE ERROR: Input/output
// error (5)", and kGone, with ENODEV 19 on Linux, gives "(13)".
QString failureText(const char* prefix, fakehid::Failure f) {
    return QStringLiteral("%1: %2 (%3)").arg(QLatin1String(prefix), QLatin1String(f.text)).arg(f.code, 0, 16);
}

// True when every hidapi call on the handle, open and close included, came from a single thread
// that is not the test's own.
bool calledOnlyFromOneOtherThread(const fakehid::HandleRecord& h) {
    return h.threads.size() == 1 && !h.threads.count(std::this_thread::get_id());
}

// Counts device changes and delivered input reports and ignores the rest.
struct RecordingListener : HidListener {
    void hidDeviceChange() override { ++changes; }
    void hidArrival(const HidDeviceInfo&) override {}
    void hidRemoval(const HidDeviceInfo&) override {}
    void hidInputReport(HidDevice*, quint8, const QByteArray&) override { ++reports; }
    void hidReadError(HidDevice*, const QString&, quint32) override {}
    int changes = 0;
    int reports = 0;
};

class HidApiBackendTest : public ::testing::Test {
  protected:
    void SetUp() override { fakehid::reset(); }

    // Destroys the manager before the backend it was built on, then checks that no handle was left
    // open, hidapi was initialised and exited once, nothing was open at exit, and every
    // enumeration was freed.
    void TearDown() override {
        control.reset();
        backend.reset();
        EXPECT_EQ(fakehid::openHandles(), 0);
        EXPECT_EQ(fakehid::initCalls(), 1);
        EXPECT_EQ(fakehid::exitCalls(), 1);
        EXPECT_EQ(fakehid::openHandlesAtExit(), 0);
        EXPECT_EQ(fakehid::liveEnumerations(), 0);
    }

    // The manager over a backend that does not poll: rescan() stands for the poll timer.
    void start() {
        backend = std::make_unique<HidApiBackend>(0);
        control = std::make_unique<TUSB_HID_Control>(*backend, prompter, log);
        QObject::connect(control.get(), &TUSB_HID_Control::deviceListChanged, [this] { ++changes; });
        // The backend's first scan arrives as a deviceListChanged; registering before it would
        // find no device list.
        ASSERT_TRUE(waitUntil([this] { return changes > 0; })) << "no first device change";
    }

    // The callback records each report and the thread it ran on, so tests can check delivery on
    // the tool's thread.
    void registerAdaptor() {
        ASSERT_TRUE(
            control->AddDevice(kAdaptor.vendorId, kAdaptor.productId, kSerial, [this](const QString& data) {
                reads << data;
                readThreads << QThread::currentThread();
            }));
    }

    QString productName() const {
        return control->ProductName(kAdaptor.vendorId, kAdaptor.productId, kSerial);
    }

    // Counts the log lines that contain part, so a test can require a message exactly once.
    qsizetype logged(const QString& part) const {
        return std::count_if(log.lines().begin(), log.lines().end(),
                             [&](const QString& l) { return l.contains(part); });
    }

    test::ScriptedPrompter prompter;
    HidLog log;
    std::unique_ptr<HidApiBackend> backend;
    std::unique_ptr<TUSB_HID_Control> control;
    int changes = 0;
    QStringList reads;
    QList<QThread*> readThreads;
};

TEST_F(HidApiBackendTest, FirstDeviceChangeListsEveryDeviceWithItsFields) {
    struct Case {
        fakehid::DeviceSpec spec;
        QString displayName;
    };
    // The second device has no manufacturer or product, so its name falls back to the ids in hex
    // (1240 is 0x04d8, 63 is 0x003f). The third has empty strings and no serial, so its name has
    // no "(Serial=…)" part.
    const Case cases[] = {
        {kAdaptor, kAdaptorName},
        {{"/dev/hidraw5", 1240, 63, 0, std::nullopt, std::nullopt, L"A1"},
         "Device VID=04d8 PID=003f (Serial=A1)"},
        {{"/dev/hidraw7", 0x1234, 0xabcd, 0, L"", L"", std::nullopt}, "Device VID=1234 PID=abcd"},
    };
    QStringList names;
    for (const Case& c : cases) {
        fakehid::plug(c.spec);
        names << c.displayName;
    }

    start();
    EXPECT_EQ(control->deviceList(), names);
    ASSERT_EQ(log.lines().size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(log.lines()[i].endsWith("  Arrival of " + names[i])) << log.lines()[i].toStdString();
    for (const Case& c : cases)
        EXPECT_TRUE(fakehid::handles(c.spec.path).empty()) << "listing must not open " << c.spec.path;

    const auto devices = backend->checkOutDevices();
    ASSERT_EQ(devices.size(), 3u);
    const HidDeviceInfo& a = devices[0]->info();
    EXPECT_EQ(a.path, "/dev/hidraw3");
    EXPECT_EQ(a.vendorId, 0x04d8);
    EXPECT_EQ(a.productId, 0x003f);
    EXPECT_EQ(a.version, 0x0102);
    EXPECT_EQ(a.vendorName, "Kelvra");
    EXPECT_EQ(a.productName, kProduct);
    EXPECT_EQ(a.serialNumber, kSerial);
    // hid_device_info carries no report lengths, so 65 and 0 are what the backend assigns.
    EXPECT_EQ(a.inputLength, 65);
    EXPECT_EQ(a.outputLength, 65);
    EXPECT_EQ(a.featureLength, 0);
    EXPECT_TRUE(devices[1]->info().vendorName.isEmpty());
    EXPECT_TRUE(devices[2]->info().serialNumber.isEmpty());
}

TEST_F(HidApiBackendTest, InputReportsReachTheCallbackOnTheToolThreadZeroPadded) {
    fakehid::plug(kAdaptor);
    start();
    registerAdaptor();

    // A 3-byte report is padded with zeros to 64 characters (3 + 61); a full 64-byte report
    // arrives as it is.
    fakehid::queueInput(kPath, {0x02, 'A', 0xFF});
    fakehid::queueInput(kPath, Bytes(64, 0x11));
    ASSERT_TRUE(waitUntil([this] { return reads.size() == 2; }));

    EXPECT_EQ(reads[0], QStringLiteral("\x02"
                                       "A\u00FF") +
                            QString(61, QChar(0)));
    EXPECT_EQ(reads[1], QString(64, QChar(0x11)));
    for (QThread* t : readThreads)
        EXPECT_EQ(t, QCoreApplication::instance()->thread());
    EXPECT_EQ(logged(kProduct + "  RD 00  \x02"
                                "A"),
              1);
    const auto handles = fakehid::handles(kPath);
    ASSERT_EQ(handles.size(), 1u);
    // Open, every read, and later the close all run on the device's own I/O thread.
    EXPECT_TRUE(calledOnlyFromOneOtherThread(handles[0]));
}

TEST_F(HidApiBackendTest, WriteReachesHidapiUnchangedAndEveryCallIsOnTheDeviceThread) {
    fakehid::plug(kAdaptor);
    start();
    registerAdaptor();

    QString data;
    Bytes expected(65, 0);  // report id 0, 63 data bytes, zero fill
    for (int i = 0; i < 63; ++i) {
        data += QChar(0x90 + i);
        expected[static_cast<size_t>(i) + 1] = static_cast<unsigned char>(0x90 + i);
    }
    // Waits until the I/O thread is blocked in a read, so the write below meets a device that is
    // already reading.
    ASSERT_TRUE(fakehid::awaitPendingRead(kPath));
    control->Write(kSerial, 0, data);

    const auto written = fakehid::written(kPath);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0], expected);
    EXPECT_EQ(logged(kProduct + "  WR 00  " + data), 1);

    // The idle read waits long enough not to spin; once a reply is due reads poll, so it and further writes
    // go through at once.
    ASSERT_TRUE(fakehid::awaitPendingRead(kPath));
    ASSERT_EQ(fakehid::handles(kPath).size(), 1u);
    const std::vector<int> timeouts = fakehid::handles(kPath)[0].readTimeouts;
    // The first read is the long idle wait, and the last read is the 1 ms poll after the write.
    EXPECT_GE(timeouts.front(), 10);
    EXPECT_EQ(timeouts.back(), 1);

    control.reset();  // releases the device: its thread closes the handle
    const auto handles = fakehid::handles(kPath);
    ASSERT_EQ(handles.size(), 1u);
    EXPECT_TRUE(handles[0].closed);
    EXPECT_TRUE(calledOnlyFromOneOtherThread(handles[0]));
}

TEST_F(HidApiBackendTest, FailedWriteIsLoggedWithTheSystemsTextAndCode) {
    fakehid::plug(kAdaptor);
    fakehid::failWrites(kPath);
    start();
    registerAdaptor();

    control->Write(kSerial, 0, "A");

    // A failed write is logged exactly once and gets no "WR" line of its own.
    EXPECT_EQ(logged(failureText("WRITE ERROR", fakehid::kIoError)), 1);
    EXPECT_EQ(logged("  WR "), 0);
}

// The rule line of the udev rule the package installs.
QString packagedRuleLine() {
    QFile rules(QStringLiteral(SD_UDEV_RULE_FILE));
    if (!rules.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // The first line that is neither blank nor a comment. An unreadable file gives an empty
    // string, which the startsWith assertion below then rejects.
    for (const QByteArray& line : rules.readAll().split('\n')) {
        if (!line.trimmed().isEmpty() && !line.startsWith('#'))
            return QString::fromUtf8(line.trimmed());
    }
    return {};
}

TEST_F(HidApiBackendTest, DeviceThatCannotBeOpenedIsListedButNeverWritten) {
    // Without access rights the user is told the fix; any other failure to open is only logged by hidapi.
    struct Case {
        const char* name;
        fakehid::Failure failure;
        bool explained;
    };
    // EACCES and EPERM are both explained to the user; EIO is left to hidapi's log.
    const Case cases[] = {
        {"no access rights", fakehid::kNoAccess, true},
        {"not permitted", fakehid::kNotPermitted, true},
        {"input/output error", fakehid::kIoError, false},
    };
    const QString ruleLine = packagedRuleLine();
    ASSERT_TRUE(ruleLine.startsWith(QStringLiteral("KERNEL==\"hidraw*\""))) << ruleLine.toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case rebuilds everything, manager before backend. fakehid::reset zeroes the
        // counters, so TearDown's once-only checks see only the last case's init and exit.
        control.reset();
        backend.reset();
        prompter.shown.clear();
        log.clear();
        changes = 0;
        fakehid::reset();
        fakehid::plug(kAdaptor);
        fakehid::denyOpen(kPath, c.failure);
        start();
        registerAdaptor();

        ASSERT_EQ(control->Devices().size(), 1u);
        HidDevice* device = control->Devices()[0]->Device;
        ASSERT_NE(device, nullptr);
        EXPECT_FALSE(device->hasReadWriteAccess());
        control->Write(kSerial, 0, "A");
        EXPECT_TRUE(fakehid::written(kPath).empty());
        // Without an I/O thread a write fails at once instead of waiting for one.
        QString text;
        quint32 code = 0;
        // Called directly on the device to get the text and code that Write only logs.
        EXPECT_FALSE(device->writeReport(QByteArray(65, '\0'), &text, &code));
        EXPECT_EQ(text, "device not open");
        EXPECT_EQ(code, 1u);

        const QStringList list = control->deviceList();
        ASSERT_EQ(list.size(), 1);
        // An unexplained failure leaves the bare name, no prompt, and only the arrival in the log.
        if (!c.explained) {
            EXPECT_EQ(list[0], kAdaptorName);
            EXPECT_TRUE(prompter.shown.empty());
            EXPECT_EQ(log.lines().size(), 1);  // the arrival only
            continue;
        }
        // The list says it on one line, the one message box with the rule on a line of its own.
        EXPECT_TRUE(list[0].startsWith(kAdaptorName + QStringLiteral(": not accessible to this user")))
            << list[0].toStdString();
        EXPECT_TRUE(list[0].contains(ruleLine)) << list[0].toStdString();
        EXPECT_FALSE(list[0].contains(QLatin1Char('\n')));
        ASSERT_EQ(prompter.shown.size(), 1u);
        const QString message = prompter.shown[0].text;
        EXPECT_TRUE(message.startsWith(kAdaptorName + QStringLiteral(" is not accessible to this user "
                                                                     "(permission denied). Install the "
                                                                     "stationdesk package")))
            << message.toStdString();
        // The rule line sits between blank CRLF lines, so it can be copied on its own.
        EXPECT_TRUE(message.contains(QStringLiteral("\r\n\r\n") + ruleLine + QStringLiteral("\r\n\r\n")))
            << message.toStdString();
        EXPECT_TRUE(message.endsWith(QStringLiteral("Then unplug the adaptor and plug it in again.")))
            << message.toStdString();
        EXPECT_EQ(logged(message), 1);
        EXPECT_TRUE(device->busyReason().startsWith(QStringLiteral("not accessible")));
    }
}

TEST_F(HidApiBackendTest, DeviceThatDisappearsMidTransferIsReportedOnceAndRemovedAtTheNextScan) {
    fakehid::plug(kAdaptor);
    start();
    registerAdaptor();
    // Waiting for a blocked read makes the unplug end that read with -1 and ENODEV.
    ASSERT_TRUE(fakehid::awaitPendingRead(kPath));

    fakehid::unplug(kPath);
    const QString readError = failureText("READ ERROR", fakehid::kGone);
    ASSERT_TRUE(waitUntil([&] { return logged(readError) > 0; }));

    control->Write(kSerial, 0, "A");
    control->Write(kSerial, 0, "B");
    // Each write reports its own error, while the read error is reported only once.
    EXPECT_EQ(logged(failureText("WRITE ERROR", fakehid::kGone)), 2);
    QCoreApplication::processEvents();  // whatever the I/O thread handed over meanwhile
    EXPECT_EQ(logged("READ ERROR"), 1);

    // The rescan removes the device, but the registration stays in Devices() with a null Device.
    backend->rescan();
    EXPECT_EQ(logged("Removal of " + kAdaptorName), 1);
    EXPECT_TRUE(productName().isEmpty());
    EXPECT_TRUE(control->deviceList().isEmpty());
    ASSERT_EQ(control->Devices().size(), 1u);
    EXPECT_EQ(control->Devices()[0]->Device, nullptr);
    EXPECT_EQ(fakehid::openHandles(), 0);  // the rebuild released the device and its thread closed it
}

TEST_F(HidApiBackendTest, HotPlugArrivalIsFoundByRescanAndOpenedOnce) {
    // Nothing is plugged, so only the initial change is counted, and an unchanged scan must leave
    // the count at 1.
    start();
    registerAdaptor();
    backend->rescan();
    EXPECT_EQ(changes, 1) << "no change without a change of devices";

    fakehid::plug(kAdaptor);
    backend->rescan();
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(logged("Arrival of " + kAdaptorName), 1);
    EXPECT_EQ(productName(), kProduct);

    backend->rescan();
    EXPECT_EQ(changes, 2);
    // The second scan saw the same device and reused its open handle.
    EXPECT_EQ(fakehid::handles(kPath).size(), 1u) << "an unchanged scan must not reopen the device";
    control->Write(kSerial, 0, "A");
    EXPECT_EQ(fakehid::written(kPath).size(), 1u);
}

TEST_F(HidApiBackendTest, AdaptorPluggedBackOnTheSamePathBeforeTheScanIsOpenedAnew) {
    fakehid::plug(kAdaptor);
    start();
    registerAdaptor();
    ASSERT_TRUE(fakehid::awaitPendingRead(kPath));
    fakehid::unplug(kPath);
    ASSERT_TRUE(waitUntil([this] { return logged("READ ERROR") > 0; }));

    // A new Device at the same path with the same fields: the rescan must still log a removal and
    // a fresh arrival, so the old, failing handle is closed and a second one opened.
    fakehid::plug(kAdaptor);
    backend->rescan();

    EXPECT_EQ(logged("Removal of " + kAdaptorName), 1);
    EXPECT_EQ(logged("Arrival of " + kAdaptorName), 2);
    control->Write(kSerial, 0, "A");
    EXPECT_EQ(fakehid::written(kPath).size(), 1u);
    EXPECT_EQ(logged("WRITE ERROR"), 0);
    const auto handles = fakehid::handles(kPath);
    ASSERT_EQ(handles.size(), 2u);
    EXPECT_TRUE(handles[0].closed);
}

// The link's checks of what arrives hold on the real path too: reports come from hidapi's thread, as they
// are, zero padding included.
TEST_F(HidApiBackendTest, TheLinkTakesOnlyWholeRepliesAndSkipsTheTrailerOfAFullReport) {
    fakehid::plug(kAdaptor);
    start();
    QtRuntime runtime;
    TComChargeStation com(*control, runtime, prompter);
    ASSERT_TRUE(fakehid::awaitPendingRead(kPath));
    const auto frame = [](const char* payload) {
        const QByteArray bytes = BuildFrame(QString::fromLatin1(payload)).toLatin1();
        return Bytes(bytes.begin(), bytes.end());
    };
    const auto answered = [&] {
        // A reply counts only when the wait has ended and a reply was actually received.
        return waitUntil([&] { return !com.WaitForReply(); }) && com.ReplyReceived();
    };

    // One byte short, then whole: only the whole reply answers.
    com.ReadEEPROM16(kChargePointAddress, 0x10, 2);
    // The short frame must not answer the request; only the whole one that follows does.
    fakehid::queueInput(kPath, frame("FD80F0001002AB"));
    fakehid::queueInput(kPath, frame("FD80F0001002ABCD"));
    ASSERT_TRUE(answered());
    EXPECT_EQ(com.ReplyData(), "001002ABCD");

    // 23 bytes make a 64-character frame up to its ETX; its 0xFF comes alone in the next report.
    com.ReadEEPROM16(kChargePointAddress, 0, 23);
    const Bytes full = frame(
        "FD80F0000017"
        "0102030405060708090A0B0C0D0E0F1011121314151617");
    // The full frame is 65 bytes, so it is split 64 + 1 and its last byte arrives alone in a
    // second report.
    ASSERT_EQ(full.size(), 65u);
    fakehid::queueInput(kPath, Bytes(full.begin(), full.begin() + 64));
    fakehid::queueInput(kPath, Bytes(full.begin() + 64, full.end()));
    ASSERT_TRUE(answered());
    // The next request must be answered by its own frame, which shows the lone trailing byte was
    // skipped and not taken as part of a reply.
    com.ReadEEPROM16(kChargePointAddress, 23, 1);
    fakehid::queueInput(kPath, frame("FD80F00017015A"));
    ASSERT_TRUE(answered());
    EXPECT_EQ(com.ReplyData(), "0017015A");

    // Three requests, three writes: no request was sent again.
    EXPECT_EQ(fakehid::written(kPath).size(), 3u) << "no request was sent again";
    EXPECT_TRUE(prompter.shown.empty());
}

// The backend alone, with a listener that only counts.
class HidApiDeviceTest : public ::testing::Test {
  protected:
    // Without a manager, the device is checked out and reading is started here by hand.
    void SetUp() override {
        fakehid::reset();
        fakehid::plug(kAdaptor);
        backend = std::make_unique<HidApiBackend>(0);
        backend->setListener(&listener);
        ASSERT_TRUE(waitUntil([this] { return listener.changes == 1; }));
        devices = backend->checkOutDevices();
        ASSERT_EQ(devices.size(), 1u);
        devices[0]->startReading();
        ASSERT_TRUE(devices[0]->hasReadWriteAccess());
    }

    RecordingListener listener;
    std::unique_ptr<HidApiBackend> backend;
    std::vector<std::unique_ptr<HidDevice>> devices;
};

TEST_F(HidApiDeviceTest, ReportReadJustBeforeTheDeviceIsReleasedIsNotDelivered) {
    fakehid::queueInput(kPath, {0x01});
    // Once the report is consumed, the I/O thread has it; releasing the devices before the event
    // loop runs must drop it, and processEvents would deliver anything still posted.
    ASSERT_TRUE(fakehid::awaitInputConsumed(kPath));
    devices.clear();
    QCoreApplication::processEvents();
    EXPECT_EQ(listener.reports, 0);
}

TEST_F(HidApiDeviceTest, HidapiStaysInitialisedUntilTheLastDeviceIsReleased) {
    // Destroying the backend must not call hid_exit while a checked-out device is still alive;
    // releasing the last device calls it, with no handle left open.
    backend.reset();
    EXPECT_EQ(fakehid::exitCalls(), 0);
    devices.clear();
    EXPECT_EQ(fakehid::exitCalls(), 1);
    EXPECT_EQ(fakehid::openHandlesAtExit(), 0);
}

}  // namespace
}  // namespace sd
