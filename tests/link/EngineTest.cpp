// The transaction engine against a scripted adaptor: frame bytes, report cutting, reassembly, matching,
// retries and time-outs, bus-busy and cancel, in virtual time.
#include "link/Communicatie.h"
#include "link/Conversie.h"
#include "link/Runtime.h"
#include "link/USBHIDCtrl.h"
#include "support/ScriptedAdaptor.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

namespace sd {
namespace {

using test::ScriptedAdaptor;
using test::ScriptedPrompter;

// Adds STX and ETX only, without the 0xFF that BuildFrame frames carry after ETX; where a whole
// sent frame is expected, kFrameEnd is appended separately.
QString stx(const QString& body) {
    return kSTX + body + kETX;
}

// Members are initialised in declaration order, so rt, prompter, log and adaptor exist before hid
// takes references to them. com is made in the constructor body, after the adaptor is plugged.
class Engine : public ::testing::Test {
  protected:
    Engine() : adaptor(ScriptedAdaptor::adaptorInfo(kLmProductString)), hid(adaptor, prompter, log) {
        adaptor.plug();
        com = std::make_unique<TComChargeStation>(hid, rt, prompter);
        rt.advance(kBusFreeIntervalMs);  // the bus counts as busy for the first 100 ms
    }

    // Output reports' data as text, report id and zero padding removed.
    QStringList sentPieces() const {
        // For each written report, skips the report id byte and keeps the characters up to the
        // first NUL, or all 64 when the report has no padding; a piece would end early if its data
        // held a NUL.
        QStringList out;
        for (const auto& r : adaptor.written)
            out << QString::fromLatin1(
                r.mid(1).left(r.mid(1).indexOf('\0') < 0 ? 64 : r.mid(1).indexOf('\0')));
        return out;
    }
    // Replies after `delayMs` of virtual time.
    void replyLater(int delayMs, const QString& payload) {
        // The delivery is queued on the virtual runtime, so it lands while a blocking call such as
        // GetFirmwareVersions is waiting, not before the request is sent.
        rt.post(delayMs, [this, payload] { adaptor.deliverFrame(BuildFrame(payload)); });
    }

    VirtualRuntime rt;
    ScriptedPrompter prompter;
    // A fixed clock gives the same log time stamps on every run.
    HidLog log{[] { return QDateTime(QDate(2026, 12, 13), QTime(8, 30, 1, 23)).toMSecsSinceEpoch(); }};
    ScriptedAdaptor adaptor;
    TUSB_HID_Control hid;
    std::unique_ptr<TComChargeStation> com;
};

TEST_F(Engine, VersionRequestIsOneFramedReport) {
    replyLater(5, QStringLiteral("FD80EB0140020007"));
    EXPECT_EQ(com->GetFirmwareVersions(true), 320u);
    ASSERT_EQ(adaptor.written.size(), 1);
    const QByteArray report = adaptor.written[0];
    // 65 bytes: report id 0, then STX, ten characters, ETX and 0xFF (14 bytes in all), then 51
    // bytes of zero padding.
    ASSERT_EQ(report.size(), 65);
    EXPECT_EQ(report.left(14), QByteArray("\x00\x02"
                                          "80FDEB790D\x03\xFF",
                                          14));
    EXPECT_EQ(report.mid(14), QByteArray(51, '\0'));
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(Engine, LongFramesAreCutInto63CharacterReports) {
    struct Case {
        int payloadLength;
        QList<int> pieces;
    } cases[] = {{119, {63, 63}}, {120, {63, 63, 1}}, {12, {19}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payloadLength);
        // The fixture is shared across cases, so each case clears the reports written by the one
        // before.
        adaptor.written.clear();
        // Frame = STX + payload + 4 + ETX + FF: 126 and 127 characters for the first two cases.
        com->WriteEEPROM16(kBroadcastAddress, 0, 0, QString(c.payloadLength - 12, QLatin1Char('A')));
        QList<int> lengths;
        for (const auto& p : sentPieces())
            lengths << static_cast<int>(p.size());
        EXPECT_EQ(lengths, c.pieces);
    }
}

TEST_F(Engine, ReplySplitOverReportsMatchesOnTheReportWithEtx) {
    // Arms the reply wait without blocking; the test then feeds reports by hand and polls
    // WaitForReply.
    com->ReadEEPROM16(5, 0x10, 30);
    const QString data = QString(60, QLatin1Char('7'));
    const QString frame = BuildFrame(QStringLiteral("FD05F000101E") + data);  // 79 characters
    // The first 64 characters hold no ETX, so the engine must buffer them and keep waiting instead
    // of matching a partial frame.
    adaptor.deliver(frame.left(64).toLatin1());
    EXPECT_TRUE(com->WaitForReply());
    adaptor.deliver(frame.mid(64).toLatin1());  // ends with ETX, 0xFF, then zero padding
    EXPECT_FALSE(com->WaitForReply());
    EXPECT_TRUE(com->ReplyReceived());
    // ReplyData leaves out the reply's first six characters, "FD05F0", and keeps everything after
    // them.
    EXPECT_EQ(com->ReplyData(), QStringLiteral("00101E") + data);
    EXPECT_FALSE(com->BusUsed());  // a matching reply frees the bus at once
}

TEST_F(Engine, RetriesUntilGivingUp) {
    struct Case {
        const char* name;
        std::function<unsigned(TComChargeStation&)> op;
        int transmissions;
        qint64 giveUpMs;
        int messages;
    } cases[] = {
        {"version with message", [](auto& c) { return c.GetFirmwareVersions(true); }, 3, 3000, 1},
        {"version without message", [](auto& c) { return c.GetFirmwareVersions(false); }, 2, 2000, 0},
        {"connector version", [](auto& c) { return c.GetFirmwareVersionconn(); }, 3, 3000, 1},
    };
    // With the user message the version request goes out three times and is given up after 3000
    // ms; without it, twice and after 2000 ms with no prompt. The connector version behaves like
    // the first case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        adaptor.written.clear();
        prompter.shown.clear();
        const qint64 start = rt.nowMs();
        // Each op returns 0 when it gives up.
        EXPECT_EQ(c.op(*com), 0u);
        EXPECT_EQ(adaptor.written.size(), c.transmissions);
        EXPECT_EQ(rt.nowMs() - start, c.giveUpMs);
        ASSERT_EQ(static_cast<int>(prompter.shown.size()), c.messages);
        if (c.messages) {
            EXPECT_EQ(prompter.shown[0].text, kStationFailedText);
        }
        // every re-send is the identical frame
        for (const auto& r : adaptor.written)
            EXPECT_EQ(r, adaptor.written[0]);
    }
}

TEST_F(Engine, BadChecksumAndForeignRepliesAreIgnored) {
    com->ReadEEPROM16(5, 0, 1);
    QString corrupt = BuildFrame(QStringLiteral("FD05F0000001AB"));
    // Index size - 3 is the last checksum digit, because the frame ends with four checksum digits,
    // ETX and 0xFF. A '0' becomes '1' and any other character becomes '0', so the digit always
    // changes and the checksum fails.
    corrupt[corrupt.size() - 3] =
        corrupt[corrupt.size() - 3] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    adaptor.deliverFrame(corrupt);
    EXPECT_TRUE(com->WaitForReply());
    adaptor.deliverFrame(BuildFrame(QStringLiteral("FD80EB01400200")));  // valid, but not ours
    EXPECT_TRUE(com->WaitForReply());
    // Both frames arrived at the instant of the request, so the bus is busy for exactly
    // kBusFreeIntervalMs: still busy one millisecond before, free at the interval itself.
    EXPECT_TRUE(com->BusUsed());
    rt.advance(kBusFreeIntervalMs - 1);
    EXPECT_TRUE(com->BusUsed());
    rt.advance(1);
    EXPECT_FALSE(com->BusUsed());
    // nothing else arrives: three sendings, given up after 3 s
    rt.waitWhile([&] { return com->WaitForReply(); });
    EXPECT_FALSE(com->ReplyReceived());
    EXPECT_EQ(adaptor.written.size(), 3);
}

TEST_F(Engine, EmptyReplyStartMatchesTheNextValidFrame) {
    // ResetConnectors arms a reply with an empty expected start, so the first valid frame
    // completes it, whatever its content.
    com->ResetConnectors(csstHard);
    EXPECT_TRUE(com->WaitForReply());
    adaptor.deliverFrame(BuildFrame(QStringLiteral("FD0733AABB")));
    EXPECT_FALSE(com->WaitForReply());
    EXPECT_TRUE(com->ReplyReceived());
}

TEST_F(Engine, ResetConnectorsGivesUpAfterOneInterval) {
    const qint64 start = rt.nowMs();
    com->ResetConnectors(csstHard);
    rt.waitWhile([&] { return com->WaitForReply(); });
    // One sending only: the reset is never repeated, and its wait ends after a single
    // kReplyIntervalMs.
    EXPECT_EQ(rt.nowMs() - start, kReplyIntervalMs);
    ASSERT_EQ(adaptor.written.size(), 1);
    // Expected piece: STX, the payload, its checksum formatted by FormatHex, ETX, then kFrameEnd.
    EXPECT_EQ(sentPieces()[0],
              stx(QStringLiteral("BCFD350C") + FormatHex(3, 8, FrameChecksum(QStringLiteral("BCFD350C")))) +
                  kFrameEnd);
}

TEST_F(Engine, CancelStopsSendingAndTheVersionWaitAtOnce) {
    // Set before the call, so the request is never sent and no virtual time passes.
    com->CancelRequested = true;
    const qint64 start = rt.nowMs();
    EXPECT_EQ(com->GetFirmwareVersions(true), 0u);
    EXPECT_EQ(rt.nowMs(), start);
    EXPECT_TRUE(adaptor.written.isEmpty());
    // The request is still armed but gives up at its next time-out, sending nothing more.
    rt.waitWhile([&] { return com->WaitForReply(); });
    EXPECT_EQ(rt.nowMs() - start, kReplyIntervalMs);
    EXPECT_TRUE(adaptor.written.isEmpty());
}

TEST_F(Engine, CancelDuringAReadEndsItAfterTheCurrentChunk) {
    // The cancel comes 10 ms into the first chunk's wait.
    rt.post(10, [this] { com->CancelRequested = true; });
    // Replies to every chunk arrive after 20 ms; the cancel falls within the first.
    rt.post(20, [this] {
        adaptor.deliverFrame(BuildFrame(QStringLiteral("FD80F000001F") + QString(62, QLatin1Char('0'))));
    });
    // On this adaptor a 40-byte read at firmware 100 takes two chunks of at most 31 bytes. The
    // cancel stops the second one, so one report is written, the result is empty and no prompt is
    // shown.
    EXPECT_EQ(com->ReadEEPROM(kChargePointAddress, 100, 0, 40), QString());
    EXPECT_EQ(adaptor.written.size(), 1);
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(Engine, WatchedMessagesAndFlags) {
    // Messages starting with "BC80E1" are captured, and MessageData is what follows that start.
    com->WatchMessage(QStringLiteral("BC80E1"));
    // Flags are matched against whole frames from STX to ETX, so each flag is raised only by its
    // own exact frame.
    com->SetMessageFlags(
        {stx(QStringLiteral("FD80ED01") + FormatHex(3, 8, FrameChecksum(QStringLiteral("FD80ED01")))),
         stx(QStringLiteral("FD80ED02") + FormatHex(3, 8, FrameChecksum(QStringLiteral("FD80ED02"))))});
    adaptor.deliverFrame(BuildFrame(QStringLiteral("BC80E1AABBCC")));
    EXPECT_TRUE(com->MessageReceived());
    EXPECT_FALSE(com->WaitForMessage());
    EXPECT_EQ(com->MessageData(), QStringLiteral("AABBCC"));
    // Only the second registered frame arrives, so only the second flag goes up.
    adaptor.deliverFrame(BuildFrame(QStringLiteral("FD80ED02")));
    ASSERT_EQ(com->MessageFlags().size(), 2u);
    EXPECT_FALSE(com->MessageFlags()[0].Flag);
    EXPECT_TRUE(com->MessageFlags()[1].Flag);
}

TEST_F(Engine, ArmingARunningReplyTimerKeepsItsPeriod) {
    // First arming, at kBusFreeIntervalMs.
    com->ResetConnectors(csstHard);
    rt.advance(600);
    com->ResetConnectors(csstHard);  // re-armed while running: still ends 1000 ms after the first
    rt.waitWhile([&] { return com->WaitForReply(); });
    // Absolute time is the fixture's opening advance plus one reply interval, so the 600 ms
    // already spent is not added again.
    EXPECT_EQ(rt.nowMs(), kBusFreeIntervalMs + kReplyIntervalMs);
}

TEST_F(Engine, CharactersBeforeStxAreNoPartOfTheFrame) {
    // The same reply in every case; only what comes before its STX differs.
    const QString reply = BuildFrame(QStringLiteral("FD05F0000001AB"));
    struct Case {
        const char* name;
        QByteArrayList reports;
    } cases[] = {
        // A reply whose ETX ended its report leaves its 0xFF and the padding in the next one.
        {"trailer of an earlier frame", {QByteArray("\xFF"), reply.toLatin1()}},
        {"noise", {QByteArray("x") + reply.toLatin1()}},
        {"a frame start without an end",
         {QByteArray("\x02"
                     "FD05F0"),
          reply.toLatin1()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Re-arms the same read on the shared fixture; the previous case's reply completed the
        // earlier one.
        com->ReadEEPROM16(5, 0, 1);
        for (const QByteArray& r : c.reports)
            adaptor.deliver(r);
        EXPECT_TRUE(com->ReplyReceived());
        // Whatever precedes the STX is discarded. In the third case the reply's own STX restarts
        // the frame, dropping the unended "\x02FD05F0".
        EXPECT_EQ(com->ReplyData(), QStringLiteral("000001AB"));
    }
}

}  // namespace
}  // namespace sd
