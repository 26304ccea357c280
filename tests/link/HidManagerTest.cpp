// The HID manager: registry, binding, report buffer rules and the communication log.
#include "link/USBHIDCtrl.h"
#include "support/ScriptedAdaptor.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

namespace sd {
namespace {

using test::ScriptedAdaptor;
using test::ScriptedPrompter;

// Registration is by this serial, and the scripted adaptor reports the same one, as the arrival
// log line shows.
const QString kSerial = QStringLiteral("QRT-130212");

class HidManager : public ::testing::Test {
  protected:
    HidManager() : adaptor(ScriptedAdaptor::adaptorInfo(QStringLiteral("KELVRA USB-to-ChargeStation-LM"))) {}
    void registerAdaptor() {
        // An ASSERT in a void helper returns only from the helper. The callback collects each
        // received report's data as text.
        ASSERT_TRUE(hid.AddDevice(0x04D8, 0x003F, kSerial, [this](const QString& d) { received << d; }));
    }

    ScriptedPrompter prompter;
    HidLog log{[] { return QDateTime(QDate(2026, 12, 3), QTime(9, 5, 7, 42)).toMSecsSinceEpoch(); }};
    ScriptedAdaptor adaptor;
    TUSB_HID_Control hid{adaptor, prompter, log};
    QStringList received;
};

TEST_F(HidManager, RegisteringTwiceIsRefusedAndKeepsTheFirst) {
    registerAdaptor();
    // Same vendor, product and serial: refused with a prompt, and this empty callback is not kept.
    EXPECT_FALSE(hid.AddDevice(0x04D8, 0x003F, kSerial, {}));
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("Not adding device again !!!")});
    ASSERT_EQ(hid.Devices().size(), 1u);
    adaptor.plug();
    // Only after plugging is the record bound, so only then does a report reach the callback.
    adaptor.deliver("x");
    EXPECT_EQ(received.size(), 1);  // the first record's callback still gets the reports
}

TEST_F(HidManager, WriteFillsTheReportBufferOrDropsTooLongData) {
    registerAdaptor();
    adaptor.plug();
    // 63 characters leave one zero byte after them in the 65-byte report that starts with the
    // report id.
    hid.Write(kSerial, 0, QString(63, QLatin1Char('A')));
    ASSERT_EQ(adaptor.written.size(), 1);
    EXPECT_EQ(adaptor.written[0], QByteArray(1, '\0') + QByteArray(63, 'A') + QByteArray(1, '\0'));
    hid.Write(kSerial, 0, QString(64, QLatin1Char('B')));  // the longest that fits
    ASSERT_EQ(adaptor.written.size(), 2);
    EXPECT_EQ(adaptor.written[1], QByteArray(1, '\0') + QByteArray(64, 'B'));
    const auto logged = log.lines().size();
    // 65 characters exceed the 64 available, so the write is dropped without sending or logging.
    hid.Write(kSerial, 0, QString(65, QLatin1Char('A')));
    EXPECT_EQ(adaptor.written.size(), 2);
    EXPECT_EQ(log.lines().size(), logged);
    // Only the low byte of a character goes out.
    hid.Write(kSerial, 7, QString(QChar(0x0102)));
    ASSERT_EQ(adaptor.written.size(), 3);
    EXPECT_EQ(adaptor.written[2].left(3), QByteArray("\x07\x02\x00", 3));
}

TEST_F(HidManager, WriteDoesNothingWithoutABoundWritableDevice) {
    hid.Write(kSerial, 0, QStringLiteral("A"));  // nothing registered
    registerAdaptor();
    hid.Write(kSerial, 0, QStringLiteral("A"));  // registered, not present
    hid.Write(QStringLiteral("other"), 0, QStringLiteral("A"));
    adaptor.readWrite = false;
    adaptor.plug();
    hid.Write(kSerial, 0, QStringLiteral("A"));  // present without read/write access
    EXPECT_TRUE(adaptor.written.isEmpty());
    // None of the refused writes produced a WR log line.
    EXPECT_EQ(log.lines().filter(QStringLiteral(" WR ")).size(), 0);
}

TEST_F(HidManager, LogLinesCarryTimeProductAndData) {
    registerAdaptor();
    adaptor.plug();
    hid.Write(kSerial, 0,
              QStringLiteral("\x02"
                             "80FDEB790D\x03"));
    // The received report is logged and passed on as 64 characters: "AB" followed by 62 NULs.
    adaptor.deliver("AB", 0);
    // The next write fails; its log line is a WRITE ERROR with no product name.
    adaptor.failWrites = true;
    hid.Write(kSerial, 0, QStringLiteral("X"));
    adaptor.unplug();
    const QString product = QStringLiteral("KELVRA USB-to-ChargeStation-LM");
    // Time stamps read day-month-year, hours:minutes:seconds.milliseconds, followed by two spaces.
    const QString stamp = QStringLiteral("03-12-26 09:05:07.042  ");
    EXPECT_EQ(log.lines(),
              (QStringList{
                  stamp + QStringLiteral("Arrival of ") + product + QStringLiteral(" (Serial=QRT-130212)"),
                  stamp + product +
                      QStringLiteral("  WR 00  \x02"
                                     "80FDEB790D\x03"),
                  stamp + product + QStringLiteral("  RD 00  AB") + QString(62, QChar(0)),
                  stamp + QStringLiteral("WRITE ERROR: The device is not connected. (48f)"),
                  stamp + QStringLiteral("Removal of ") + product + QStringLiteral(" (Serial=QRT-130212)")}));
    EXPECT_EQ(received, QStringList{QStringLiteral("AB") + QString(62, QChar(0))});
}

TEST_F(HidManager, ProductNameFollowsTheDeviceList) {
    registerAdaptor();
    EXPECT_EQ(hid.ProductName(0x04D8, 0x003F, kSerial), QString());
    adaptor.plug();
    EXPECT_EQ(hid.ProductName(0x04D8, 0x003F, kSerial), QStringLiteral("KELVRA USB-to-ChargeStation-LM"));
    // The product id must match as well.
    EXPECT_EQ(hid.ProductName(0x04D8, 0x0040, kSerial), QString());
    adaptor.unplug();
    EXPECT_EQ(hid.ProductName(0x04D8, 0x003F, kSerial), QString());
    ASSERT_EQ(hid.Devices().size(), 1u);
    // Unplugging unbinds the device but keeps the registered record.
    EXPECT_EQ(hid.Devices()[0]->Device, nullptr);
    adaptor.plug();  // bound again by the rebuild
    EXPECT_NE(hid.Devices()[0]->Device, nullptr);
    // 65 = report id plus 64 data bytes.
    EXPECT_EQ(hid.Devices()[0]->OutputLength, 65);
}

TEST(DeviceDisplayName, ProductOrIdsThenSerial) {
    struct Case {
        QString product, serial, expected;
    } cases[] = {
        {QString(), QStringLiteral("QRT-130212"),
         QStringLiteral("Device VID=04d8 PID=003f (Serial=QRT-130212)")},
        {QString(), QString(), QStringLiteral("Device VID=04d8 PID=003f")},
        {QStringLiteral("Pad"), QString(), QStringLiteral("Pad")},
    };
    for (const auto& c : cases) {
        HidDeviceInfo info;
        // 1240 and 63 appear as "04d8" and "003f": four lower-case hex digits each.
        info.vendorId = 1240;
        info.productId = 63;
        info.productName = c.product;
        info.serialNumber = c.serial;
        // A product name is used alone, serial or not. Without one, the ids come first, then the
        // serial if there is one.
        EXPECT_EQ(TUSB_HID_Control::DeviceDisplayName(info), c.expected);
    }
}

}  // namespace
}  // namespace sd
