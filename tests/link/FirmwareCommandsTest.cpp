// The firmware transfer primitives against a scripted adaptor: what each sends, which reply it arms, the
// awaited message by its start and the two flag sets. None of them waits.
#include "link/Communicatie.h"
#include "link/Conversie.h"
#include "link/Runtime.h"
#include "link/USBHIDCtrl.h"
#include "support/ScriptedAdaptor.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <functional>

namespace sd {
namespace {

using test::ScriptedAdaptor;
using test::ScriptedPrompter;

class FirmwareCommands : public ::testing::Test {
  protected:
    FirmwareCommands()
        : adaptor(ScriptedAdaptor::adaptorInfo(kLmProductString)), hid(adaptor, prompter, log) {
        adaptor.plug();
        com = std::make_unique<TComChargeStation>(hid, rt, prompter);
        rt.advance(kBusFreeIntervalMs);
    }

    // The frames sent, as their payloads.
    QStringList sentPayloads() const {
        // Joins each report's data after its id byte, removes all NUL padding, then splits at
        // 0xFF, so each piece is one frame.
        QByteArray all;
        for (const auto& r : adaptor.written)
            all += r.mid(1);
        all.replace('\0', QByteArray());
        QStringList out;
        for (const QByteArray& f : all.split('\xFF')) {
            // A frame piece loses its STX and its last five characters (four checksum digits and
            // ETX), leaving the payload. The empty piece after the final 0xFF fails this length
            // test and is dropped.
            if (f.size() > 6)
                out << QString::fromLatin1(f.mid(1, f.size() - 6));
        }
        return out;
    }
    void deliver(const QString& payload, const QString& after = {}) {
        // Drops BuildFrame's last character, the 0xFF after ETX, and puts `after` in its place, so
        // a test can place any bytes after the ETX. With the default, the frame ends at ETX.
        adaptor.deliverFrame(BuildFrame(payload).chopped(1) + after);
    }

    VirtualRuntime rt;
    ScriptedPrompter prompter;
    HidLog log;
    ScriptedAdaptor adaptor;
    TUSB_HID_Control hid;
    std::unique_ptr<TComChargeStation> com;
};

TEST_F(FirmwareCommands, RequestsAndTheReplyTheyArm) {
    struct Case {
        const char* name;
        std::function<void(TComChargeStation&)> call;
        QString payload;
        bool awaits;
        QString reply;  // completes the wait
    };
    // WriteFirmwareInfo arms a reply at firmware 320, 1023 and 1061, but not at 1024, 1040 or
    // 1060, where it only sends. The payload does not depend on the firmware number.
    const Case cases[] = {
        {"erase", [](auto& c) { c.EraseLocFlash(0x50000, 3); }, "80FDF50005000003", true, "FD80F50005000003"},
        {"raw write", [](auto& c) { c.WriteLocFlashRaw(0x50010, QStringLiteral("ab;\r\n")); },
         "80FDF7050010ab;\r\n", true, "FD80F7"},
        {"info at 320", [](auto& c) { c.WriteFirmwareInfo(320, 2, 0x50000); }, "80FDEC0200050000", true,
         "FD80EC"},
        {"info at 1023", [](auto& c) { c.WriteFirmwareInfo(1023, 3, 0x200000); }, "80FDEC0300200000", true,
         "FD80EC"},
        {"info at 1024", [](auto& c) { c.WriteFirmwareInfo(1024, 4, 0); }, "80FDEC0400000000", false, {}},
        {"info at 1040",
         [](auto& c) { c.WriteFirmwareInfo(1040, 2, 0x50000); },
         "80FDEC0200050000",
         false,
         {}},
        {"info at 1060", [](auto& c) { c.WriteFirmwareInfo(1060, 4, 0); }, "80FDEC0400000000", false, {}},
        {"info at 1061", [](auto& c) { c.WriteFirmwareInfo(1061, 4, 0); }, "80FDEC0400000000", true,
         "FD80EC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        adaptor.written.clear();
        // None of these calls waits, so the test polls WaitForReply and delivers the completing
        // reply itself. Each case ends its wait before the next case starts on the shared fixture.
        c.call(*com);
        EXPECT_EQ(sentPayloads(), QStringList{c.payload});
        EXPECT_EQ(com->WaitForReply(), c.awaits);
        if (!c.awaits)
            continue;
        // A reply need only carry the expected start: "FD80F7" alone ends the raw write's wait.
        deliver(c.reply);
        EXPECT_FALSE(com->WaitForReply());
        EXPECT_TRUE(com->ReplyReceived());
    }
}

TEST_F(FirmwareCommands, EraseReplyMustEchoAddressAndBlock) {
    com->EraseLocFlash(0x50000, 3);
    // Each of these replies differs from the request's echo in one field, so neither ends the
    // wait.
    deliver(QStringLiteral("FD80F50005000004"));
    deliver(QStringLiteral("FD80F50006000003"));
    EXPECT_TRUE(com->WaitForReply());
    // Unanswered, it is sent three times in all and given up 3 s after the first.
    const qint64 start = rt.nowMs();
    // Time is measured from after the two ignored replies, which took no virtual time.
    rt.waitWhile([&] { return com->WaitForReply(); });
    EXPECT_FALSE(com->ReplyReceived());
    EXPECT_EQ(rt.nowMs() - start, 3 * kReplyIntervalMs);
    EXPECT_EQ(adaptor.written.size(), 3);
}

TEST_F(FirmwareCommands, A44CharacterPieceIsOneFullReport) {
    // Payload "80FDF7" plus the six-digit address (12 characters), 44 data characters, four
    // checksum digits, STX, ETX and 0xFF make 63, one report's data.
    com->WriteLocFlashRaw(0x80000, QString(44, QLatin1Char('x')));
    ASSERT_EQ(adaptor.written.size(), 1);
    // Report id, then 63 characters ending in ETX and 0xFF, and one byte of padding.
    EXPECT_EQ(adaptor.written[0].at(62), '\x03');
    EXPECT_EQ(adaptor.written[0].at(63), '\xFF');
    EXPECT_EQ(adaptor.written[0].at(64), '\0');
}

TEST_F(FirmwareCommands, AwaitedMessageByItsStart) {
    struct Case {
        const char* name;
        // Each of these parameterless members arms a wait for a message with a given start and
        // sends nothing.
        void (TComChargeStation::*get)();
        QString other;    // a message with another start: ignored
        QString message;  // the one awaited
        QString data;
    };
    const Case cases[] = {
        {"start", &TComChargeStation::GetFirmwareStart, "BC80E503", "BC80E003", "03"},
        {"data", &TComChargeStation::GetFirmwareData, "8070E30012", "7080E20012", "0012"},
        {"finished", &TComChargeStation::GetFirmwareAfgerond, "BC80E080", "BC80E5", ""},
        {"info", &TComChargeStation::GetFirmwareInfo, "FD80ED07", "FD80EC07", "07"},
        {"status", &TComChargeStation::GetFirmwareStatus, "FD80EC50", "FD80ED50", "50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ((*com).*c.get)();
        EXPECT_TRUE(com->WaitForMessage());
        EXPECT_FALSE(com->MessageReceived());
        // A message with a different start leaves the wait armed.
        deliver(c.other);
        EXPECT_TRUE(com->WaitForMessage());
        deliver(c.message);
        EXPECT_FALSE(com->WaitForMessage());
        EXPECT_TRUE(com->MessageReceived());
        // MessageData is what follows the awaited start, so "BC80E5" with nothing after it gives
        // empty data.
        EXPECT_EQ(com->MessageData(), c.data);
    }
    EXPECT_TRUE(adaptor.written.isEmpty());  // nothing is requested
}

TEST_F(FirmwareCommands, ChargeBoxFlagsReportTheFirstAndClearOneByOne) {
    // Enables the charge-box flag set; Check gives 0 while no flag is raised.
    com->FlagFirmwareCBEnable();
    EXPECT_EQ(com->FlagFirmwareCBCheck(), 0);
    // Characters after the ETX are no part of the frame.
    deliver(QStringLiteral("8070E1"), QStringLiteral("\xFF\x01zz"));
    // The frame still raises its flag although bytes follow its ETX.
    EXPECT_EQ(com->FlagFirmwareCBCheck(), 225);
    EXPECT_EQ(com->FlagFirmwareCBCheck(), 225);  // reading does not clear
    // Clearing by number lowers only that flag.
    com->FlagFirmwareCBClear(225);
    EXPECT_EQ(com->FlagFirmwareCBCheck(), 0);

    deliver(QStringLiteral("BC80E5"));
    deliver(QStringLiteral("8070E3"));
    // "BC80E5" arrived first, yet 227 is reported: Check follows the set's own order, not the
    // order of arrival.
    EXPECT_EQ(com->FlagFirmwareCBCheck(), 227);
    com->FlagFirmwareCBClear(238);  // no such entry: nothing changes
    EXPECT_EQ(com->FlagFirmwareCBCheck(), 227);
    com->FlagFirmwareCBClear(227);
    // With 227 cleared, the flag raised earlier by "BC80E5" shows.
    EXPECT_EQ(com->FlagFirmwareCBCheck(), 229);
    com->FlagFirmwareCBClear(229);

    // Only the exact frames count: the success byte AA00 and the ChargePoint's own start.
    deliver(QStringLiteral("8070E4AA01"));
    deliver(QStringLiteral("BC80E003"));
    EXPECT_EQ(com->FlagFirmwareCBCheck(), 0);
    deliver(QStringLiteral("BC80E080"));
    EXPECT_EQ(com->FlagFirmwareCBCheck(), 224);
    deliver(QStringLiteral("8070E4AA00"));
    // 224 is still raised, yet 228 is reported ahead of it, again by the set's own order.
    EXPECT_EQ(com->FlagFirmwareCBCheck(), 228);
    EXPECT_EQ(com->FlagFirmwareCPCheck(), 0);  // not the active set

    // Disabling makes Check give 0 and stops later frames from raising flags.
    com->FlagFirmwareCBDisable();
    EXPECT_EQ(com->FlagFirmwareCBCheck(), 0);
    deliver(QStringLiteral("8070E1"));
    EXPECT_EQ(com->FlagFirmwareCBCheck(), 0);
}

TEST_F(FirmwareCommands, ChargePointFlags) {
    struct Case {
        QStringList frames;
        int check;
    };
    // With two flags raised, Check gives the one first in the set: "FD80ED10" then "FD80ED11"
    // gives 238, and "FD80ED11" with "BC80E080" gives 224. The last case raises nothing.
    const Case cases[] = {
        {{}, 0},
        {{"FD80ED10"}, 239},
        {{"FD80ED10", "FD80ED11"}, 238},
        {{"FD80ED11", "BC80E080"}, 224},
        {{"FD80ED12", "8070E1", "BC80E5"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames.join(QLatin1Char(' ')).toStdString());
        com->FlagFirmwareCPEnable();  // a new set, every flag down
        for (const auto& f : c.frames)
            deliver(f);
        EXPECT_EQ(com->FlagFirmwareCPCheck(), c.check);
        // The charge-box set stays at 0 while only the charge-point set is enabled.
        EXPECT_EQ(com->FlagFirmwareCBCheck(), 0);
        com->FlagFirmwareCPDisable();
        EXPECT_EQ(com->FlagFirmwareCPCheck(), 0);
    }
}

TEST_F(FirmwareCommands, OneFrameCanEndTheMessageWaitAndRaiseAFlag) {
    com->FlagFirmwareCBEnable();
    // Arms the wait for messages starting with "BC80E0", as in the table of the test above.
    com->GetFirmwareStart();
    deliver(QStringLiteral("BC80E080"));
    EXPECT_TRUE(com->MessageReceived());
    EXPECT_EQ(com->MessageData(), QStringLiteral("80"));
    // The same frame also raised the charge-box flag; ending the message wait does not consume it.
    EXPECT_EQ(com->FlagFirmwareCBCheck(), 224);
}

}  // namespace
}  // namespace sd
