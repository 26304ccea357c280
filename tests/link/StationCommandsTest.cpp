// Version queries, address change and resets against the virtual station.
#include "support/StationRig.h"

#include <gtest/gtest.h>

namespace sd {
namespace {

using test::StationRig;

// The virtual station's firmware, connector version and build number must come back from the three
// version calls.
TEST(Versions, DecodeTheReplyFields) {
    struct Case {
        unsigned sw, conn;
        int build;
    } cases[] = {{320, 0x0140, 7}, {1024, 1061, 255}, {1, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sw);
        StationRig rig(StationRig::scenario(QStringLiteral("lm"), c.sw));
        rig.station.setConnectorVersion(c.conn);
        rig.station.setBuildNumber(c.build);
        EXPECT_EQ(rig.com.GetFirmwareVersions(true), c.sw);
        EXPECT_EQ(rig.com.GetFirmwareVersionconn(), c.conn);
        // Firmware 1 has no build number to ask for.
        EXPECT_EQ(rig.com.GetFirmwareVersionBuildnr(static_cast<int>(c.sw)),
                  c.sw == 1 ? QString() : QString::number(c.build));
    }
}

// From the rows: below 311 nothing is sent and the result is empty; 311 to 319 and 1024 to 1060
// ask with command 0x40; 320 to 1023 and 1061 send 0xEB instead.
TEST(Versions, BuildNumberCommandByFirmwareVersion) {
    struct Case {
        int sw;
        int command;  // 0: nothing is sent
        QString result;
    } cases[] = {{300, 0, {}},       {310, 0, {}},      {311, 0x40, "42"},  {315, 0x40, "42"},
                 {319, 0x40, "42"},  {320, 0xEB, "42"}, {1023, 0xEB, "42"}, {1024, 0x40, "42"},
                 {1060, 0x40, "42"}, {1061, 0xEB, "42"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sw);
        StationRig rig(StationRig::scenario(QStringLiteral("lm"), static_cast<unsigned>(c.sw)));
        rig.station.setBuildNumber(42);
        EXPECT_EQ(rig.com.GetFirmwareVersionBuildnr(c.sw), c.result);
        // Exactly one frame reaches the station when a command is sent, and none when it is not.
        EXPECT_EQ(rig.station.receivedPayloads().size(), c.command ? 1 : 0);
        if (c.command) {
            EXPECT_EQ(rig.station.received(c.command), 1);
        }
    }
}

// A silent ChargePoint: without errormsg the query is sent twice and shows nothing; with it, three
// times and one message. Time on the rig's clock grows by kReplyIntervalMs for each sending.
TEST(Versions, NoStationGivesZeroAfterItsRetries) {
    struct Case {
        bool errormsg;
        int sendings;
        int messages;
    } cases[] = {{false, 2, 0}, {true, 3, 1}};
    for (const auto& c : cases) {
        StationRig rig(StationRig::scenario(QStringLiteral("lm"), 320));
        rig.station.setSilentUnit(kChargePointAddress, true);
        const qint64 start = rig.rt.nowMs();
        EXPECT_EQ(rig.com.GetFirmwareVersions(c.errormsg), 0u);
        EXPECT_EQ(rig.station.received(0xEB), c.sendings);
        EXPECT_EQ(rig.rt.nowMs() - start, c.sendings * kReplyIntervalMs);
        EXPECT_EQ(static_cast<int>(rig.prompter.shown.size()), c.messages);
    }
    // The build-number query against a silent station gives an empty string and shows
    // kStationFailedText once.
    StationRig rig(StationRig::scenario(QStringLiteral("lm"), 320));
    rig.station.setSilentUnit(kChargePointAddress, true);
    EXPECT_EQ(rig.com.GetFirmwareVersionBuildnr(320), QString());
    EXPECT_EQ(rig.prompter.texts(), QStringList{kStationFailedText});
}

TEST(ChangeAdress, SerialFormAndWhetherTheAnnouncementIsAwaited) {
    struct Case {
        quint32 serial;
        int version;
        QString payload;
        int sendings;
        qint64 elapsedMs;
    } cases[] = {
        // No box has these serials: a box of 275..1023 is waited for through the retries.
        {161061273, 300, QStringLiteral("BCFD1199999990303"), 3, 3000},
        {161061274, 300, QStringLiteral("BCFD110999999A0304"), 3, 3000},
        {161061273, 275, QStringLiteral("BCFD1199999990303"), 3, 3000},
        {161061273, 1023, QStringLiteral("BCFD1199999990303"), 3, 3000},
        {161061273, 274, QStringLiteral("BCFD1199999990303"), 1, 50},
        {161061273, 1024, QStringLiteral("BCFD1199999990303"), 1, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload.toStdString() + " v" + std::to_string(c.version));
        StationRig rig(StationRig::scenario(QStringLiteral("lm"), 320));
        const qint64 start = rig.rt.nowMs();
        rig.com.ChangeAdress(c.serial, 3, c.version);
        EXPECT_EQ(rig.rt.nowMs() - start, c.elapsedMs);
        // The station sees the request only once the rig's event loop runs.
        rig.rt.advance(0);  // the pause handled no events; let the station see the request
        EXPECT_EQ(rig.station.receivedPayloads(), QStringList(c.sendings, c.payload));
    }
}

// Uses a real box's serial, so the box answers: the reply is noted and its serial is now found at
// address 17.
TEST(ChangeAdress, TheBoxTakesItsNewAddressAndAnnouncesItself) {
    StationRig rig(StationRig::scenario(QStringLiteral("lm"), 320));
    const QList<int> boxes = rig.station.boxAddresses();
    ASSERT_FALSE(boxes.isEmpty());
    const quint32 serial = rig.station.boxSerial(boxes.first());
    rig.com.ChangeAdress(serial, 17, 300);
    EXPECT_TRUE(rig.com.ReplyReceived());
    EXPECT_EQ(rig.station.boxSerial(17), serial);
}

TEST(Resets, FramesAndTheRestartSequence) {
    StationRig rig(StationRig::scenario(QStringLiteral("lm"), 320));
    QList<qint64> writes;
    // Notes the rig clock at each WR line, to check the spacing of the restart's frames.
    QObject::connect(&rig.log, &HidLog::lineAdded, [&](const QString& line) {
        if (line.contains(QLatin1String("  WR 00  ")))
            writes << rig.rt.nowMs();
    });
    // The built frame is STX, the payload, four checksum digits, ETX and kFrameEnd.
    EXPECT_EQ(BuildFrame(QStringLiteral("80FDFB0C")),
              QString(kSTX) + QStringLiteral("80FDFB0CED7D") + kETX + kFrameEnd);
    const qint64 start = rig.rt.nowMs();
    // The restart sends the connector reset to all boxes twice and then reset all, each 100 ms
    // after the one before.
    rig.com.RestartStation();
    EXPECT_EQ(
        rig.station.receivedPayloads(),
        (QStringList{QStringLiteral("BCFD350C"), QStringLiteral("BCFD350C"), QStringLiteral("80FDFB0C")}));
    EXPECT_EQ(writes, (QList<qint64>{start, start + 100, start + 200}));
    // The ChargePoint answers the reset all; WaitForReply is then false.
    EXPECT_TRUE(rig.com.ReplyReceived());
    EXPECT_FALSE(rig.com.WaitForReply());
}

}  // namespace
}  // namespace sd
