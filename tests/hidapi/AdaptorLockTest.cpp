// One adaptor, one process: the lock itself, and the hidapi backend that takes it when it opens the adaptor.
// A second holder in this process stands for a second process: a flock belongs to the open file, so a second
// open of the same file in this process is refused as another process's would be. (Two real processes meet
// in the command line's tests.)
#include "hidapi/FakeHidapi.h"
#include "link/AdaptorLock.h"
#include "link/HidApiBackend.h"
#include "link/USBHIDCtrl.h"
#include "support/ScriptedPrompter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

namespace sd {
namespace {

const QString kSerial = QStringLiteral("QRT-130212");
const QString kPath = QStringLiteral("/dev/hidraw3");
const fakehid::DeviceSpec kAdaptor{"/dev/hidraw3",       0x04d8,       0x003f, 0x0102, L"Kelvra",
                                   L"Kelvra LM Adaptor", L"QRT-130212"};
const QString kAdaptorName = QStringLiteral("Kelvra LM Adaptor (Serial=QRT-130212)");

QString heldByUs() {
    return QStringLiteral("in use by process %1").arg(QCoreApplication::applicationPid());
}

TEST(AdaptorLock, OneHolderPerDevicePathUntilReleased) {
    QString whyNot;
    auto first = AdaptorLock::acquire(kPath, &whyNot);
    ASSERT_TRUE(first) << whyNot.toStdString();

    auto second = AdaptorLock::acquire(kPath, &whyNot);
    EXPECT_FALSE(second);
    EXPECT_TRUE(whyNot.startsWith(heldByUs() + QStringLiteral(" ("))) << whyNot.toStdString();
    EXPECT_TRUE(whyNot.contains(QCoreApplication::applicationName())) << whyNot.toStdString();

    // Every adaptor has the same serial: another path is another adaptor.
    QString other;
    EXPECT_TRUE(AdaptorLock::acquire(QStringLiteral("/dev/hidraw4"), &other)) << other.toStdString();

    first.reset();
    EXPECT_TRUE(AdaptorLock::acquire(kPath, &whyNot)) << whyNot.toStdString();
}

// Sets an environment variable for one scope.
struct ScopedVariable {
    ScopedVariable(const char* name, const QByteArray& value) : name_(name), old_(qgetenv(name)) {
        value.isNull() ? qunsetenv(name) : qputenv(name, value);
    }
    ~ScopedVariable() { old_.isNull() ? qunsetenv(name_) : qputenv(name_, old_); }
    const char* name_;
    QByteArray old_;
};

TEST(AdaptorLock, LivesInAFolderEveryUserSharesUnderASafeName) {
    {
        // Not the user's runtime folder: a process of another user (sudo) has its own.
        ScopedVariable unset("STATIONDESK_LOCK_DIR", QByteArray());
        EXPECT_TRUE((QStringList{"/run/lock", "/var/lock", "/tmp"}.contains(AdaptorLock::lockFolder())))
            << AdaptorLock::lockFolder().toStdString();
    }
    const QString folder = qEnvironmentVariable("STATIONDESK_LOCK_DIR");
    ASSERT_FALSE(folder.isEmpty());
    const QFileInfo plain(AdaptorLock::lockPath(kPath));
    EXPECT_EQ(plain.absolutePath(), QDir(folder).absolutePath());
    EXPECT_EQ(plain.fileName(), QStringLiteral("stationdesk-adaptor-_dev_hidraw3.lock"));
    const QFileInfo odd(AdaptorLock::lockPath(QStringLiteral("../x/y")));
    EXPECT_EQ(odd.absolutePath(), QDir(folder).absolutePath());
    EXPECT_EQ(odd.fileName(), QStringLiteral("stationdesk-adaptor-.._x_y.lock"));
    const QFileInfo longPath(AdaptorLock::lockPath(QStringLiteral("/dev/") + QString(300, QLatin1Char('h'))));
    EXPECT_EQ(longPath.absolutePath(), QDir(folder).absolutePath());
    EXPECT_LT(longPath.fileName().size(), 130);
    EXPECT_NE(longPath.fileName(),
              QFileInfo(AdaptorLock::lockPath(QStringLiteral("/dev/") + QString(301, QLatin1Char('h'))))
                  .fileName());
}

// The shared folder is writable by everyone: a link or a folder planted at the lock file's name is refused,
// naming the file, and nothing is created where the link points.
TEST(AdaptorLock, RefusesWhatAnotherUserPlantedAtTheLockFile) {
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("target"));
    const struct {
        const char* what;
        std::function<bool(const QString&)> plant;
    } cases[] = {
        {"a link", [&](const QString& at) { return QFile::link(target, at); }},
        {"a folder", [](const QString& at) { return QDir().mkdir(at); }},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = QStringLiteral("/dev/planted%1").arg(++n);
        const QString lockFile = AdaptorLock::lockPath(path);
        ASSERT_TRUE(c.plant(lockFile));
        QString whyNot;
        EXPECT_FALSE(AdaptorLock::acquire(path, &whyNot));
        EXPECT_TRUE(whyNot.startsWith(QStringLiteral("not usable: its lock file ") + lockFile))
            << whyNot.toStdString();
        EXPECT_FALSE(QFileInfo::exists(target));
    }
}

// The device node is locked as well: a process whose lock folder is another (another user's settings, an
// older tool) still finds the adaptor held.
TEST(AdaptorLock, TheDeviceNodeItselfIsLocked) {
    QTemporaryDir dir;
    const QString node = dir.filePath(QStringLiteral("hidraw-standin"));
    ASSERT_TRUE(QFile(node).open(QIODevice::WriteOnly));
    QString whyNot;
    auto held = AdaptorLock::acquire(node, &whyNot);
    ASSERT_TRUE(held) << whyNot.toStdString();
    {
        ScopedVariable otherFolder("STATIONDESK_LOCK_DIR", QFile::encodeName(dir.path()));
        EXPECT_FALSE(AdaptorLock::acquire(node, &whyNot));
        EXPECT_TRUE(whyNot.startsWith(heldByUs() + QStringLiteral(" ("))) << whyNot.toStdString();
        held.reset();
        EXPECT_TRUE(AdaptorLock::acquire(node, &whyNot)) << whyNot.toStdString();
    }
}

// Pumps the event loop until done() holds; false after 5 s.
bool waitUntil(const std::function<bool()>& done) {
    const QDeadlineTimer deadline(5000);
    QTimer wake;
    wake.setSingleShot(true);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        wake.start(std::max(1, static_cast<int>(deadline.remainingTime())));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The tool's HID side as the GUI and the CLI build it: backend, manager, the adaptor registered.
struct Tool {
    Tool() : control(backend, prompter, log) {
        int changes = 0;
        QObject::connect(&control, &TUSB_HID_Control::deviceListChanged, [&changes] { ++changes; });
        EXPECT_TRUE(waitUntil([&changes] { return changes > 0; }));
        QObject::disconnect(&control, &TUSB_HID_Control::deviceListChanged, nullptr, nullptr);
        EXPECT_TRUE(control.AddDevice(kAdaptor.vendorId, kAdaptor.productId, kSerial, {}));
    }
    HidDevice* adaptor() { return control.Devices().empty() ? nullptr : control.Devices()[0]->Device; }

    test::ScriptedPrompter prompter;
    HidLog log;
    HidApiBackend backend{0};
    TUSB_HID_Control control;
};

TEST(AdaptorLock, SecondUserOfTheAdaptorIsToldWhoHasIt) {
    fakehid::reset();
    fakehid::plug(kAdaptor);
    auto first = std::make_unique<Tool>();
    ASSERT_NE(first->adaptor(), nullptr);
    EXPECT_TRUE(first->adaptor()->hasReadWriteAccess());
    EXPECT_EQ(first->control.deviceList(), QStringList{kAdaptorName});

    {
        Tool second;
        HidDevice* device = second.adaptor();
        ASSERT_NE(device, nullptr);
        EXPECT_FALSE(device->hasReadWriteAccess());
        EXPECT_TRUE(device->busyReason().startsWith(heldByUs())) << device->busyReason().toStdString();
        ASSERT_EQ(second.control.deviceList().size(), 1);
        EXPECT_TRUE(
            second.control.deviceList()[0].startsWith(kAdaptorName + QStringLiteral(": ") + heldByUs()))
            << second.control.deviceList()[0].toStdString();
        ASSERT_EQ(second.prompter.shown.size(), 1u);
        EXPECT_TRUE(
            second.prompter.shown[0].text.startsWith(kAdaptorName + QStringLiteral(" is ") + heldByUs()));
        EXPECT_EQ(fakehid::handles(kAdaptor.path).size(), 1u);  // the second never opened it

        second.control.Write(kSerial, 0, QStringLiteral("A"));
        EXPECT_TRUE(fakehid::written(kAdaptor.path).empty());

        // Still held at the next scan: nothing changes, nothing is said again.
        second.backend.rescan();
        EXPECT_FALSE(second.adaptor()->hasReadWriteAccess());
        EXPECT_EQ(second.prompter.shown.size(), 1u);
    }

    // A device change (another device plugged in) checks the adaptor out anew: the holder keeps its lock.
    fakehid::plug({"/dev/hidraw9", 0x1234, 0x0001, 0, L"", L"Mouse", std::nullopt});
    first->backend.rescan();
    ASSERT_NE(first->adaptor(), nullptr);
    EXPECT_TRUE(first->adaptor()->hasReadWriteAccess());
    QString whyNot;
    EXPECT_FALSE(AdaptorLock::acquire(kPath, &whyNot));

    // The holder goes: the next one may use the adaptor.
    first.reset();
    Tool third;
    ASSERT_NE(third.adaptor(), nullptr);
    EXPECT_TRUE(third.adaptor()->hasReadWriteAccess());
    EXPECT_TRUE(third.prompter.shown.empty());
}

TEST(AdaptorLock, WaitingUserOpensTheAdaptorAtTheFirstScanAfterTheHolderLetGo) {
    fakehid::reset();
    fakehid::plug(kAdaptor);
    auto holder = std::make_unique<Tool>();
    Tool waiting;
    ASSERT_NE(waiting.adaptor(), nullptr);
    ASSERT_FALSE(waiting.adaptor()->hasReadWriteAccess());

    holder.reset();
    waiting.backend.rescan();
    ASSERT_NE(waiting.adaptor(), nullptr);
    EXPECT_TRUE(waiting.adaptor()->hasReadWriteAccess());
    EXPECT_EQ(waiting.control.deviceList(), QStringList{kAdaptorName});
    waiting.control.Write(kSerial, 0, QStringLiteral("A"));
    EXPECT_EQ(fakehid::written(kAdaptor.path).size(), 1u);
}

TEST(AdaptorLock, ReleasedWhenTheAdaptorIsUnplugged) {
    fakehid::reset();
    fakehid::plug(kAdaptor);
    Tool tool;
    ASSERT_NE(tool.adaptor(), nullptr);
    QString whyNot;
    EXPECT_FALSE(AdaptorLock::acquire(kPath, &whyNot));
    fakehid::unplug(kAdaptor.path);
    tool.backend.rescan();
    EXPECT_TRUE(AdaptorLock::acquire(kPath, &whyNot)) << whyNot.toStdString();
}

}  // namespace
}  // namespace sd
