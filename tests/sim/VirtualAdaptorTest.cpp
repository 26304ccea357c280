// The virtual adaptor as the HID layer sees it: one device, reports in and out, pacing, plugging.
#include "SimRig.h"

using namespace sd;
using namespace sd::test;

namespace {

// With zero latency, replies come within the same few milliseconds of virtual time as their
// requests.
const char* kPlain = R"({"latencyMs": 0})";

// A frame is its payload plus seven framing characters, so "80FDEB" gives 13 bytes and a
// 176-character payload gives 183.
QByteArray frameBytes(const QString& payload) {
    return BuildFrame(payload).toLatin1();
}

}  // namespace

TEST(SimAdaptor, PresentsOneAdaptorOfTheScenariosKindOnceTheEventLoopRuns) {
    struct Case {
        const char* json;
        QString product;
    };
    const Case cases[] = {
        {R"({"adaptor": "lm"})", kLmProductString},
        {R"({"adaptor": "basic"})", QStringLiteral("KELVRA USB-to-ChargeStation")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        VirtualRuntime rt;
        sim::VirtualStation station(rt, scenarioFrom(c.json));
        sim::VirtualAdaptor adaptor(rt, station);
        struct Counting : HidListener {
            int arrivals = 0, changes = 0;
            void hidDeviceChange() override { ++changes; }
            void hidArrival(const HidDeviceInfo&) override { ++arrivals; }
            void hidRemoval(const HidDeviceInfo&) override {}
            void hidInputReport(HidDevice*, quint8, const QByteArray&) override {}
            void hidReadError(HidDevice*, const QString&, quint32) override {}
        } listener;
        adaptor.setListener(&listener);
        EXPECT_EQ(listener.changes, 0);  // posted, not called from inside setListener
        // Running the runtime delivers the posted arrival and device change, once each.
        rt.advance(0);
        EXPECT_EQ(listener.arrivals, 1);
        EXPECT_EQ(listener.changes, 1);

        const auto devices = adaptor.checkOutDevices();
        ASSERT_EQ(devices.size(), 1u);
        const HidDeviceInfo& info = devices[0]->info();
        EXPECT_EQ(info.vendorId, 0x04D8);
        EXPECT_EQ(info.productId, 0x003F);
        EXPECT_EQ(info.serialNumber, QStringLiteral("QRT-130212"));
        EXPECT_EQ(info.productName, c.product);
        EXPECT_EQ(info.inputLength, 65);
        EXPECT_EQ(info.outputLength, 65);
        EXPECT_TRUE(devices[0]->hasReadWriteAccess());
        // The listener is a local declared after the adaptor, so it is destroyed first; detaching
        // it keeps the adaptor from calling into a dead object.
        adaptor.setListener(nullptr);
    }
}

TEST(SimAdaptor, CutsALongReplyIntoFullReportsWithZeroPaddingOnlyInTheLast) {
    RawRig rig(scenarioFrom(kPlain));
    QByteArray data;
    for (int i = 0; i < 100; ++i)
        data.append(static_cast<char>(i + 1));
    rig.station.setFlash(0x1000, data);

    ASSERT_TRUE(rig.tool.send(QStringLiteral("80FDF30000100064")));
    rig.rt.advance(10);

    const QByteArray frame =
        frameBytes(QStringLiteral("FD80F30000100064") + QString::fromLatin1(data.toHex().toUpper()));
    ASSERT_EQ(frame.size(), 223);  // three full reports and 31 characters
    // Input reports carry 64 characters each. The 223 characters fill three reports and leave 31
    // for a fourth, which is padded with 33 zeros; the full reports must carry no padding.
    ASSERT_EQ(rig.tool.reports.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rig.tool.reports[i].data, frame.mid(64 * i, 64));
    }
    EXPECT_EQ(rig.tool.reports[3].data, frame.mid(192) + QByteArray(33, '\0'));
}

TEST(SimAdaptor, FrameClockMovesOneReportPerMillisecondEachWay) {
    struct Case {
        bool frameClock;
        int latencyMs;
        std::vector<qint64> replyReportTimes;
    };
    // A 3-report write (1-report acknowledgement) then a 1-report flash read (4-report reply), written at 0
    // ms.
    const Case cases[] = {
        {false, 0, {0, 0, 0, 0, 0}},
        {false, 2, {2, 2, 2, 2, 2}},
        {true, 0, {4, 5, 6, 7, 8}},
        {true, 2, {6, 7, 8, 9, 10}},
    };
    // The 183-character write goes out as three reports of up to 63 characters and the read as
    // one, so four reports go out. The replies are a one-report acknowledgement and 223 characters
    // in four reports. With the frame clock and no latency, the write's third report arrives in
    // the third millisecond, the acknowledgement leaves at 4 and the read's reply reports at 5 to
    // 8. A latency of 2 moves each of these by 2. Without the clock, all five come together after
    // the latency.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "frame clock " << c.frameClock << ", latency " << c.latencyMs);
        RawRig rig(scenarioFrom(kPlain));
        rig.adaptor.setFrameClock(c.frameClock);
        rig.station.setLatency(c.latencyMs);
        const QString write = QStringLiteral("80FDF90000300050") + QString(2 * 0x50, QLatin1Char('7'));
        ASSERT_EQ(frameBytes(write).size(), 183);
        ASSERT_TRUE(rig.tool.send(write));
        ASSERT_TRUE(rig.tool.send(QStringLiteral("80FDF30000100064")));
        if (c.frameClock) {
            rig.rt.advance(2);
            EXPECT_EQ(rig.station.received(0xF9), 0);  // its third report moves in the third millisecond
            rig.rt.advance(1);
            EXPECT_EQ(rig.station.received(0xF9), 1);
        }
        // 100 ms is well past the last expected report, so every reply has arrived.
        rig.rt.advance(100);
        std::vector<qint64> times;
        for (const auto& r : rig.tool.reports)
            times.push_back(r.at);
        EXPECT_EQ(times, c.replyReportTimes);
        EXPECT_EQ(rig.adaptor.reportsFromTool(), 4);
        EXPECT_EQ(rig.adaptor.reportsToTool(), 5);
    }
}

TEST(SimAdaptor, UnplugEndsTheDevicesOfThatPlugIn) {
    RawRig rig(scenarioFrom(R"({"latencyMs": 5})"));
    ASSERT_TRUE(rig.tool.send(QStringLiteral("80FDEB")));
    // After 1 ms the reply, held back by the 5 ms latency, is still pending when the adaptor is
    // unplugged.
    rig.rt.advance(1);
    // The device is moved out so that the tool's own reset of its pointer on the device change
    // leaves this one alive for the write checks.
    auto old = std::move(rig.tool.device);
    rig.adaptor.unplug();
    QString text;
    quint32 code = 0;
    const QByteArray report(65, '\0');
    EXPECT_FALSE(old->writeReport(report, &text, &code));
    EXPECT_EQ(text, QStringLiteral("The device is not connected."));
    EXPECT_EQ(code, 0x48Fu);
    // Removal and device change are posted, so they reach the tool only once the runtime runs.
    rig.rt.advance(0);
    EXPECT_EQ(rig.tool.removals, 1);
    EXPECT_EQ(rig.tool.device, nullptr) << "no device is listed while unplugged";

    rig.adaptor.plug();
    rig.rt.advance(0);
    // One arrival comes from the first plug-in when the rig was built and one from this plug-in.
    EXPECT_EQ(rig.tool.arrivals, 2);
    ASSERT_NE(rig.tool.device, nullptr);
    rig.rt.advance(100);
    EXPECT_TRUE(rig.tool.reports.empty())
        << "the reply in flight was lost with the adaptor, though it is back";
    EXPECT_FALSE(old->writeReport(report, &text, &code)) << "a device of an earlier plug-in stays dead";
    // A fresh exchange after replugging is answered, so the adaptor works again.
    EXPECT_EQ(rig.exchange(QStringLiteral("80FDEB")).size(), 1);
}

// Either side may be destroyed first. With the station gone, the adaptor still accepts a report
// and the runtime runs its scheduled work. With the adaptor gone, the device only refuses writes.
// The device is released last.
TEST(SimAdaptor, DevicesAndStationMayOutliveEachOther) {
    VirtualRuntime rt;
    auto station = std::make_unique<sim::VirtualStation>(rt, scenarioFrom(kPlain));
    auto adaptor = std::make_unique<sim::VirtualAdaptor>(rt, *station);
    auto device = std::move(adaptor->checkOutDevices().front());
    device->startReading();
    QByteArray report(65, '\0');
    // The 13-character frame goes after the report ID at byte 0.
    report.replace(1, 13, frameBytes(QStringLiteral("80FDEB")));

    station.reset();
    EXPECT_TRUE(device->writeReport(report, nullptr, nullptr)) << "the adaptor still takes reports";
    rt.advance(10);

    adaptor.reset();
    QString text;
    quint32 code = 0;
    EXPECT_FALSE(device->writeReport(report, &text, &code));
    EXPECT_EQ(text, QStringLiteral("The device is not connected."));
    rt.advance(10);
    device.reset();
}

TEST(SimAdaptor, PicksFramesOutOfTheReportStream) {
    const QByteArray version = frameBytes(QStringLiteral("80FDEB"));
    QByteArray badChecksum = version;
    // Index 8 is the second checksum character, after STX at 0 and the six payload characters;
    // swapping it between '0' and '1' always changes it.
    badChecksum[8] = badChecksum[8] == '0' ? '1' : '0';
    struct Case {
        const char* name;
        QByteArray text;
        int piece;
        int answered;
        int badFrames;
    };
    const Case cases[] = {
        {"whole in one report", version, 63, 1, 0},
        {"noise before the frame", QByteArray("\xFF\x7F") + version, 63, 1, 0},
        {"five characters per report", version, 5, 1, 0},
        {"0xFF alone in the next report", version + version, 12, 2, 0},
        {"two frames in one report", version + version, 63, 2, 0},
        {"checksum wrong", badChecksum, 63, 0, 1},
        {"bad frame then a good one", badChecksum + version, 63, 1, 1},
    };
    // With 12 characters per report, each 13-character frame leaves its last character alone in
    // the next report, and the second frame must still be found.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawRig rig(scenarioFrom(kPlain));
        ASSERT_TRUE(rig.tool.sendText(c.text, c.piece));
        rig.rt.advance(10);
        EXPECT_EQ(rig.tool.replies().size(), static_cast<size_t>(c.answered));
        EXPECT_EQ(rig.station.received(0xEB), c.answered);
        // Frames with a wrong checksum are counted and not answered, and a bad frame does not keep
        // the good one after it from being answered.
        EXPECT_EQ(rig.station.badFrames(), c.badFrames);
    }
}

// A 64-byte report is one short of the device's 65-byte output length.
TEST(SimAdaptor, RefusesAReportOfTheWrongLength) {
    RawRig rig(scenarioFrom(kPlain));
    QString text;
    quint32 code = 0;
    EXPECT_FALSE(rig.tool.device->writeReport(QByteArray(64, '\0'), &text, &code));
    EXPECT_EQ(text, QStringLiteral("The parameter is incorrect."));
    EXPECT_EQ(code, 0x57u);
}
