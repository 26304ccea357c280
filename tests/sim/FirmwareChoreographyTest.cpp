// The virtual station's side of a firmware update, driven through the tool's own link primitives in virtual
// time: the flash erase and raw writes, the image check at the firmware information, and the unsolicited
// messages and flags of each firmware range, in order and on time, with their faults.
#include "link/StationCommands.h"
#include "sim/FirmwareChoreography.h"
#include "station/FirmwareFile.h"
#include "support/FirmwareImages.h"

#include "SimRig.h"

#include <gtest/gtest.h>

namespace sd {
namespace {

using sim::FirmwareChoreography;
using test::Rig;
using test::scenarioFrom;

// Two boxes at 1 and 3; the station version is set per test.
sim::Scenario stationWithBoxes(unsigned swVersion) {
    sim::Scenario s = scenarioFrom(R"({"boxes": [{"address": 1, "serial": "20230042", "version": 282},
                                                {"address": 3, "serial": "20230043", "version": 282}]})");
    // Only the station version changes per test, and it picks the firmware range whose replies,
    // messages and flags the virtual station uses.
    s.swVersion = swVersion;
    return s;
}

// A Rig that drives the tool's link calls the way an update does: erase, transfer and firmware
// information, each waiting for its answer in virtual time.
struct Update : Rig {
    explicit Update(unsigned swVersion) : Rig(stationWithBoxes(swVersion)) {}

    bool awaitReply() {
        // Virtual time runs only while the link still waits. The result is false when the wait
        // ended without a reply, for example after a dropped request.
        rt.waitWhile([&] { return com.WaitForReply(); });
        return com.ReplyReceived();
    }
    bool erase(const FirmwareModule& m) {
        // One erase per block, stopping at the first unanswered one. With three blocks it erases
        // flashStart, flashStart + kFirmwareEraseBlockBytes and flashStart + 2 *
        // kFirmwareEraseBlockBytes.
        for (int k = 0; k < m.blocks; ++k) {
            com.EraseLocFlash(m.flashStart + k * kFirmwareEraseBlockBytes, kFirmwareEraseBlockCode);
            if (!awaitReply())
                return false;
        }
        return true;
    }
    bool transfer(const FirmwareModule& m, const QString& text) {
        // Each piece goes right after the previous one, advancing by its length at one byte per
        // character; the bus must be free before each write.
        qint64 address = m.flashStart;
        for (const QString& piece : firmwarePieces(text)) {
            rt.waitWhile([&] { return com.BusUsed(); });
            com.WriteLocFlashRaw(address, piece);
            if (!awaitReply())
                return false;
            address += piece.size();
        }
        return true;
    }
    // Erase, transfer and the firmware information; true when every request was answered as it should be.
    bool upload(int module, const QString& text) {
        const FirmwareModule* m = firmwareModule(module);
        if (!m || !erase(*m) || !transfer(*m, text))
            return false;
        // Sends the station's own version, the module and the address where its image starts.
        com.WriteFirmwareInfo(station.swVersion(), module, m->flashStart);
        infoAt = rt.nowMs();
        // In ranges where the firmware information gets no reply, sending it counts as done; in
        // the others it must be answered.
        return !TComChargeStation::FirmwareInfoAnswered(station.swVersion()) || awaitReply();
    }
    // Waits for the awaited message at most `limitMs`; its data, or none.
    std::optional<QString> awaitMessage(qint64 limitMs) {
        // The deadline is virtual: the wait ends on a message or once the virtual clock passes
        // end, whichever comes first.
        const qint64 end = rt.nowMs() + limitMs;
        rt.waitWhile([&] { return com.WaitForMessage() && rt.nowMs() < end; });
        if (!com.MessageReceived())
            return std::nullopt;
        return com.MessageData();
    }
    // Payloads of the station's unsolicited messages so far, in the order sent.
    QStringList sentPayloads() {
        QStringList out;
        for (const auto& s : station.firmware().sent())
            out << s.payload;
        return out;
    }

    // Virtual time at which upload sent the firmware information; message times are measured from
    // it.
    qint64 infoAt = 0;
};

QString imageText(unsigned cp, unsigned cb, int lines = 3) {
    return firmwareText(test::stationImage(cp, cb, lines));
}

TEST(FirmwareStation, EraseThenWritesLandInFlashByteForByte) {
    Update u(200);
    const FirmwareModule& m = *firmwareModule(2);
    // Whatever an earlier image left behind, the whole area reads erased afterwards.
    u.station.setFlash(m.flashStart, QByteArray(100, '\x5A'));
    // Two bytes across the third block's end, one its last byte and one the first byte past it, so
    // the erase must stop exactly at the block boundary.
    u.station.setFlash(m.flashStart + 3 * kFirmwareEraseBlockBytes - 1, QByteArray(2, '\x5A'));
    ASSERT_TRUE(u.erase(m));
    EXPECT_EQ(u.station.flash(m.flashStart, 3 * kFirmwareEraseBlockBytes),
              QByteArray(3 * kFirmwareEraseBlockBytes, '\xFF'));
    EXPECT_EQ(u.station.flash(m.flashStart + 3 * kFirmwareEraseBlockBytes, 1), QByteArray("\x5A"));

    // The comment line carries non-ASCII and control characters, so raw writes are checked to keep
    // Latin-1 bytes unchanged.
    const QString text = firmwareText(test::firmwareImage(
        QStringLiteral("00E1CHARGEBOX"), {QStringLiteral("; \xE9t\xE9 \x01\x7F\xFE"), "S1"}));
    ASSERT_TRUE(checkFirmwareText(text).ok());
    ASSERT_TRUE(u.transfer(m, text));
    EXPECT_EQ(u.station.flash(m.flashStart, static_cast<int>(text.size())), text.toLatin1());
    EXPECT_EQ(u.station.flash(m.flashStart + text.size(), 1), QByteArray("\xFF"));
    EXPECT_EQ(u.station.received(cmdEraseLocFlash), 3);
    // One raw write per piece of at most 44 characters, so the count rounds up; for example, 100
    // characters take 3 writes.
    EXPECT_EQ(u.station.received(cmdWriteLocFlashRaw), (text.size() + 43) / 44);
    EXPECT_EQ(u.station.badFrames(), 0);
}

TEST(FirmwareStation, WritesOverAnUnerasedAreaSpoilTheImage) {
    Update u(1061);
    const FirmwareModule& m = *firmwareModule(4);
    const QString text = imageText(0x500, 0);
    // A byte already set inside the area, with no erase before the transfer, spoils the image; the
    // status query then answers "01", as for a bad image.
    u.station.setFlash(m.flashStart + 30, QByteArray(1, '\x40'));
    ASSERT_TRUE(u.transfer(m, text));  // no erase
    u.com.WriteFirmwareInfo(1061, 4, m.flashStart);
    ASSERT_TRUE(u.awaitReply());
    u.com.GetFirmwareStatus();
    EXPECT_EQ(u.awaitMessage(10000), QStringLiteral("01"));
}

// The first message after the firmware information tells how the check went, by station range.
TEST(FirmwareStation, ImageCheckAnswersByRange) {
    // Per case: the version and module, whether a byte is spoiled after the transfer, the query
    // the dialog would send, the data expected back, and whether the firmware information is
    // answered.
    struct Case {
        const char* name;
        unsigned sw;
        int module;
        bool spoil;
        void (TComChargeStation::*get)();
        std::optional<QString> data;  // none: nothing comes
        bool infoAnswered;
    };
    const Case cases[] = {
        {"1061 good", 1061, 4, false, &TComChargeStation::GetFirmwareStatus, QStringLiteral("07"), true},
        {"1061 bad", 1061, 4, true, &TComChargeStation::GetFirmwareStatus, QStringLiteral("01"), true},
        {"1060 good", 1060, 4, false, &TComChargeStation::GetFirmwareInfo, QStringLiteral("07"), false},
        {"1025 bad", 1025, 4, true, &TComChargeStation::GetFirmwareInfo, QStringLiteral("01"), false},
        {"1024 good", 1024, 4, false, &TComChargeStation::GetFirmwareStart, QStringLiteral("01"), false},
        {"1023 good", 1023, 3, false, &TComChargeStation::GetFirmwareStart, QStringLiteral("01"), true},
        {"320 bad", 320, 3, true, &TComChargeStation::GetFirmwareStart, std::nullopt, true},
        {"256 good", 256, 3, false, &TComChargeStation::GetFirmwareStart, QStringLiteral("01"), true},
        {"200 ChargePoint image", 200, 1, false, &TComChargeStation::GetFirmwareStart, QStringLiteral("80"),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Update u(c.sw);
        const FirmwareModule& m = *firmwareModule(c.module);
        // Module 1 gets an image with its own header; the other modules get a station image.
        const QString text = c.module == 1
                                 ? firmwareText(test::firmwareImage(QStringLiteral("00F0CHARGEPOINT")))
                                 : imageText(0x500, 0x120);
        ASSERT_TRUE(u.erase(m));
        ASSERT_TRUE(u.transfer(m, text));
        // Sets the third byte from the image end to zero after the transfer, so the image check
        // sees a changed image.
        if (c.spoil)
            u.station.setFlash(m.flashStart + text.size() - 3, QByteArray(1, '\0'));
        const qint64 infoAt = u.rt.nowMs();
        u.com.WriteFirmwareInfo(c.sw, c.module, m.flashStart);
        // Right after sending, WaitForReply is true only in ranges that answer the firmware
        // information.
        EXPECT_EQ(u.com.WaitForReply(), c.infoAnswered);
        if (c.infoAnswered) {
            EXPECT_TRUE(u.awaitReply());
        }
        ((u.com).*c.get)();
        EXPECT_EQ(u.awaitMessage(100000), c.data);
        if (c.data) {
            // Any message comes exactly checkMs after the firmware information. In the 320 bad
            // case none comes, and the wait runs out.
            EXPECT_EQ(u.rt.nowMs() - infoAt, u.station.firmware().timing().checkMs);
        }
        EXPECT_EQ(u.station.firmware().imageGood(), !c.spoil);
    }
}

// Everything a station up to 1024 says while it installs an image with both parts on two boxes and itself,
// with its times after the firmware information.
TEST(FirmwareStation, FollowedUpdateSendsEveryStepOnTime) {
    for (unsigned sw : {256u, 1024u}) {
        SCOPED_TRACE(sw);
        Update u(sw);
        const FirmwareChoreography::Timing& t = u.station.firmware().timing();
        ASSERT_TRUE(u.upload(3, imageText(0x500, 0x120, 2)));
        u.rt.advance(200000);
        const auto& sent = u.station.firmware().sent();
        QStringList expected;
        for (const char* box : {"01", "03"}) {
            // Each box gets startRepeats copies of its start message, then the sequence below. The
            // station's own start repeats and final message follow both boxes.
            for (int r = 0; r < t.startRepeats; ++r)
                expected << QStringLiteral("BC80E0") + QLatin1String(box);
            expected << QStringLiteral("8070E1");
            for (int c = 0; c < 3; ++c)  // header and two lines: a station image without a ChargeBox section
                expected << QStringLiteral("7080E2%1").arg(c, 4, 10, QLatin1Char('0'));
            expected << QStringLiteral("8070E3") << QStringLiteral("8070E4AA00");
        }
        for (int r = 0; r < t.startRepeats; ++r)
            expected << QStringLiteral("BC80E080");
        expected << QStringLiteral("BC80E5");
        EXPECT_EQ(u.sentPayloads(), expected);
        ASSERT_EQ(sent.size(), static_cast<std::size_t>(expected.size()));
        // One box's time, from its first start message to the next box's first: two repeat gaps,
        // an answer, four block gaps, programming and another answer.
        const qint64 box = 2 * t.repeatMs + t.answerMs + 4 * t.blockMs + t.boxProgramMs + t.answerMs;
        EXPECT_EQ(sent.front().at - u.infoAt, t.checkMs);
        EXPECT_EQ(sent[1].at - sent[0].at, t.repeatMs);
        EXPECT_EQ(sent[3].at - u.infoAt, t.checkMs + 2 * t.repeatMs + t.answerMs);
        EXPECT_EQ(sent[9].at - u.infoAt, t.checkMs + box);  // the second box's first start
        // The last message follows both boxes, the station's own start repeats and answer, and
        // then installMs.
        EXPECT_EQ(sent.back().at - u.infoAt, t.checkMs + 2 * box + 2 * t.repeatMs + t.answerMs + t.installMs);
        EXPECT_EQ(u.station.firmware().boxesUpdated(), (QList<int>{1, 3}));
        EXPECT_TRUE(u.station.firmware().chargePointInstalled());
        // Installing its own part gives the station the image's version.
        EXPECT_EQ(u.station.swVersion(), 0x500u);
    }
}

// Which messages open and close an update, by range and by the parts the image header holds; only
// the first ones and the last are compared.
TEST(FirmwareStation, WhatEachImageKindStartsWith) {
    struct Case {
        const char* name;
        unsigned sw;
        int module;
        QString header;
        QStringList first;  // the first messages
        QString last;
    };
    const Case cases[] = {
        {"ChargePoint image below 256", 200, 1, "00F0CHARGEPOINT", {"BC80E080", "BC80E080"}, "BC80E5"},
        {"ChargeBox image below 256", 200, 2, "00E1CHARGEBOX", {"BC80E001", "BC80E001"}, "BC80E5"},
        {"station image without a box part", 320, 3, "05000000", {"BC80E080"}, "BC80E5"},
        {"station image without a ChargePoint part", 320, 3, "00000120", {"BC80E001"}, "BC80E5"},
        {"1040, both parts", 1040, 4, "05000120", {"FD80EC07", "BC80E001"}, "FD80ED11"},
        {"1061, box part only", 1061, 4, "00000120", {"FD80ED07", "BC80E001"}, "FD80ED11"},
        {"1061, neither part", 1061, 4, "00000000", {"FD80ED07", "FD80ED11"}, "FD80ED11"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Update u(c.sw);
        ASSERT_TRUE(u.upload(c.module, firmwareText(test::firmwareImage(c.header, {"S1AA", "S1BB"}))));
        u.rt.advance(200000);
        const QStringList sent = u.sentPayloads();
        ASSERT_GE(sent.size(), c.first.size());
        EXPECT_EQ(sent.mid(0, c.first.size()), c.first);
        EXPECT_EQ(sent.back(), c.last);
    }
}

// The tool's flags and awaited messages see a followed update as the dialog follows it.
TEST(FirmwareStation, LinkFollowsTheChargeBoxesAndTheChargePoint) {
    // Follows an update at 320 as the dialog would: the check message, the box flags, the
    // ChargePoint flag, then a final query.
    Update u(320);
    ASSERT_TRUE(u.upload(3, imageText(0x500, 0x120, 2)));
    u.com.GetFirmwareStart();
    ASSERT_EQ(u.awaitMessage(90000), QStringLiteral("01"));  // the check passed
    u.com.FlagFirmwareCBEnable();
    QStringList seen;  // what the dialog would react to, in order
    // A second start query opens the box phase. Each message is then taken with GetFirmwareData
    // and each flag cleared, and 228 also asks for the next start.
    u.com.GetFirmwareStart();
    // The guard of 100 rounds turns a stuck exchange into a failure instead of a hang.
    for (int guard = 0; guard < 100; ++guard) {
        u.rt.waitWhile([&] { return u.com.WaitForMessage() && u.com.FlagFirmwareCBCheck() == 0; });
        if (u.com.MessageReceived()) {
            seen << QStringLiteral("msg ") + u.com.MessageData();
            u.com.GetFirmwareData();
            continue;
        }
        const int id = u.com.FlagFirmwareCBCheck();
        seen << QString::number(id);
        if (id == 224 || id == 229)
            break;
        u.com.FlagFirmwareCBClear(id);
        if (id == 228)
            u.com.GetFirmwareStart();
    }
    u.com.FlagFirmwareCBDisable();
    // Each box shows 225, data messages 0000 to 0002, then 227 and 228. Message 03 comes between
    // the boxes, and message 80 and 224 come after them.
    EXPECT_EQ(seen, (QStringList{"msg 01", "225", "msg 0000", "msg 0001", "msg 0002", "227", "228", "msg 03",
                                 "225", "msg 0000", "msg 0001", "msg 0002", "227", "228", "msg 80", "224"}));
    u.com.FlagFirmwareCPEnable();
    u.rt.waitWhile([&] { return u.com.FlagFirmwareCPCheck() == 0; });
    // 224 here, where Faults expects 239 when the ChargePoint part fails.
    EXPECT_EQ(u.com.FlagFirmwareCPCheck(), 224);
    u.com.FlagFirmwareCPDisable();
    u.com.GetFirmwareAfgerond();
    EXPECT_TRUE(u.awaitMessage(90000));
}

TEST(FirmwareStation, Faults) {
    {
        SCOPED_TRACE("no reply to an erase");
        Update u(1061);
        u.station.addFault({sim::Fault::Kind::Drop, cmdEraseLocFlash, -1, 1, 3});
        const FirmwareModule& m = *firmwareModule(4);
        const qint64 start = u.rt.nowMs();
        EXPECT_FALSE(u.erase(m));
        EXPECT_EQ(u.station.received(cmdEraseLocFlash), 1 + 3);  // the second block is asked three times
        // The answered first block costs one latency, and each of the three unanswered tries for
        // the second block costs a full kReplyIntervalMs.
        EXPECT_EQ(u.rt.nowMs() - start, 3 * kReplyIntervalMs + u.station.latency());
    }
    {
        SCOPED_TRACE("a lost write reply is sent again");
        Update u(1061);
        const QString text = imageText(0x500, 0);
        u.station.addFault({sim::Fault::Kind::Drop, cmdWriteLocFlashRaw, -1, 2, 1});
        ASSERT_TRUE(u.upload(4, text));
        // One piece is written twice after its lost reply. Flash still reads back the exact image
        // from address 0, where module 4's image starts here.
        EXPECT_EQ(u.station.received(cmdWriteLocFlashRaw), (text.size() + 43) / 44 + 1);
        EXPECT_EQ(u.station.flash(0, static_cast<int>(text.size())), text.toLatin1());
    }
    {
        SCOPED_TRACE("a write reply lost three times ends the transfer");
        Update u(1061);
        u.station.addFault({sim::Fault::Kind::Drop, cmdWriteLocFlashRaw, -1, 0, 3});
        EXPECT_FALSE(u.upload(4, imageText(0x500, 0)));
        // upload stops at the first write left unanswered after three tries.
        EXPECT_EQ(u.station.received(cmdWriteLocFlashRaw), 3);
    }
    {
        SCOPED_TRACE("bad check status");
        Update u(1061);
        u.station.firmware().setBadCheckStatus(true);
        ASSERT_TRUE(u.upload(4, imageText(0x500, 0x120)));
        u.rt.advance(200000);
        // With a bad check status, the station sends one message and nothing more, whatever the
        // image holds.
        EXPECT_EQ(u.sentPayloads(), QStringList{"FD80ED01"});
    }
    // The ChargePoint part fails in each range: every range gets its own check query, then the
    // ChargePoint flag reads 239 and the version stays unchanged.
    for (unsigned sw : {320u, 1040u, 1061u}) {
        SCOPED_TRACE(sw);
        Update u(sw);
        u.station.firmware().setChargePointFails(true);
        ASSERT_TRUE(u.upload(sw < 1024 ? 3 : 4, imageText(0x500, 0)));
        // The dialog's check message, then the ChargePoint set.
        if (sw <= 1024) {
            u.com.GetFirmwareStart();
        } else if (sw <= 1060) {
            u.com.GetFirmwareInfo();
        } else {
            u.com.GetFirmwareStatus();
        }
        ASSERT_TRUE(u.awaitMessage(90000));
        u.com.FlagFirmwareCPEnable();
        u.rt.waitWhile([&] { return u.com.FlagFirmwareCPCheck() == 0; });
        EXPECT_EQ(u.com.FlagFirmwareCPCheck(), 239);
        EXPECT_FALSE(u.station.firmware().chargePointInstalled());
        EXPECT_EQ(u.station.swVersion(), sw);
    }
}

// Malformed or out-of-range requests are fed straight into handleFrame. Each one raises
// ignoredRequests by one, gets no reply and is not counted as a bad frame.
TEST(FirmwareStation, RequestsOutsideTheFlashOrWithBadParametersAreIgnored) {
    Rig u(stationWithBoxes(1061));
    const char* payloads[] = {
        "80FDF5007F000103",  // the block would end past the flash
        "80FDF50000000002",  // a block size the station does not know
        "80FDF5000000000",   // short
        "80FDF7000000",      // a write without data
        "80FDF77FFFFFab",    // a write past the flash
        "80FDEC0500000000",  // module 5
        "80FDEC0400800000",  // an image that starts past the flash
        "80FDEC040000000",   // short
    };
    for (const char* p : payloads) {
        SCOPED_TRACE(p);
        const int before = u.station.ignoredRequests();
        u.station.handleFrame(BuildFrame(QString::fromLatin1(p)).chopped(1));
        EXPECT_EQ(u.station.ignoredRequests(), before + 1);
    }
    EXPECT_EQ(u.station.repliesSent(), 0);
    EXPECT_EQ(u.station.badFrames(), 0);
}

}  // namespace
}  // namespace sd
