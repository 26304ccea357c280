// Replies that count only when whole and well formed: short, garbled or empty data, replies meant for an
// earlier request, and bytes left over from an earlier frame, against the virtual station in virtual time.
#include "link/StationCommands.h"
#include "support/StationRig.h"

#include <gtest/gtest.h>

#include <functional>

namespace sd {
namespace {

using sim::Fault;
using test::StationRig;

// The firmware version given to every rig's scenario; a version read that gets a whole reply
// returns it, which is why the retry case expects "320".
constexpr unsigned kSw = 320;
// A box address other than the ChargePoint's; a failure on it is reported with BoxFailedText for
// this number instead of kStationFailedText.
constexpr int kBox = 2;

// Upper-case hex with no separators, the form the read calls return: bytes 0x30 and 0x31 give
// "3031", so a whole read can be compared with hexOf of the bytes placed in the station.
QString hexOf(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex().toUpper());
}

// Bytes that differ from one position to the next, so data from the wrong place shows.
QByteArray counting(int length, int from = 0) {
    // With the defaults, counting(3, 0x30) gives 0x30, 0x31, 0x32: a shifted, cut or repeated
    // chunk changes the hex that comes back.
    QByteArray out;
    for (int i = 0; i < length; ++i)
        out.append(static_cast<char>(from + i));
    return out;
}

// Each case builds a fresh rig and one fault, runs one command, then checks the result, how often
// the station got the faulted command, the virtual time spent and the messages shown.
TEST(WellFormedReplies, AMalformedReplyCountsAsNoReply) {
    const QByteArray memory = counting(10, 0x30);
    struct Case {
        const char* name;
        Fault fault;
        // Runs the command under test against the rig's link and turns its result into text so
        // reads and version numbers compare the same way.
        std::function<QString(TComChargeStation&)> op;
        QString result;
        // Requests the station received for the fault's command: 3 where every reply is spoiled, 2
        // where only the first is.
        int sendings;
        qint64 elapsedMs;  // without the station's latency where a reply was taken
        // Empty when the command finally got a whole reply; otherwise the one text the prompter
        // showed.
        QStringList messages;
    };
    const auto eeprom = [](TComChargeStation& c) {
        return c.ReadEEPROM(kChargePointAddress, kSw, 0x100, 10);
    };
    const auto version = [](TComChargeStation& c) { return QString::number(c.GetFirmwareVersions(true)); };
    const QStringList failed{kStationFailedText};
    // Given as the fault's count so it spoils every reply to the command; the last two cases give
    // 1 so only the first reply is spoiled.
    const int all = -1;
    // For ShortData the last number is how many hex digits are cut off the reply: 2 for a byte
    // short, 1 for a single digit.
    const Case cases[] = {
        {"memory read a byte short",
         {Fault::Kind::ShortData, cmdReadEeprom32, -1, 0, all, 0, 2},
         eeprom,
         {},
         3,
         3000,
         failed},
        {"memory read a digit short",
         {Fault::Kind::ShortData, cmdReadEeprom32, -1, 0, all, 0, 1},
         eeprom,
         {},
         3,
         3000,
         failed},
        {"memory read with a non-hex digit",
         {Fault::Kind::NonHexData, cmdReadEeprom32, -1, 0, all},
         eeprom,
         {},
         3,
         3000,
         failed},
        {"memory read without data",
         {Fault::Kind::EmptyData, cmdReadEeprom32, -1, 0, all},
         eeprom,
         {},
         3,
         3000,
         failed},
        {"memory read from a box without data",
         {Fault::Kind::EmptyData, cmdReadEeprom32, kBox, 0, all},
         [](TComChargeStation& c) { return c.ReadEEPROM(kBox, kSw, 0, 4); },
         {},
         3,
         3000,
         {BoxFailedText(kBox)}},
        {"flash read a byte short",
         {Fault::Kind::ShortData, cmdReadFlash, -1, 0, all, 0, 2},
         [](TComChargeStation& c) { return c.ReadFlash(kChargePointAddress, kSw, 0, 10); },
         {},
         3,
         3000,
         failed},
        {"version reply FD80EB01",
         {Fault::Kind::ShortData, cmdVersions, -1, 0, all, 0, 8},
         version,
         "0",
         3,
         3000,
         failed},
        {"version with a non-hex digit",
         {Fault::Kind::NonHexData, cmdVersions, -1, 0, all},
         version,
         "0",
         3,
         3000,
         failed},
        {"connector version without data",
         {Fault::Kind::EmptyData, cmdVersions, -1, 0, all},
         [](TComChargeStation& c) { return QString::number(c.GetFirmwareVersionconn()); },
         "0",
         3,
         3000,
         failed},
        {"build number a digit short",
         {Fault::Kind::ShortData, cmdVersions, -1, 0, all, 0, 1},
         [](TComChargeStation& c) { return c.GetFirmwareVersionBuildnr(kSw); },
         {},
         3,
         3000,
         failed},
        {"build-number text without its dot",
         {Fault::Kind::ShortData, cmdBuildNumber, -1, 0, all, 0, 2},
         [](TComChargeStation& c) { return c.GetFirmwareVersionBuildnr(315); },
         {},
         3,
         3000,
         failed},
        {"memory read short once, whole on the retry",
         {Fault::Kind::ShortData, cmdReadEeprom32, -1, 0, 1, 0, 2},
         eeprom,
         hexOf(memory),
         2,
         1000,
         {}},
        {"version garbled once, whole on the retry",
         {Fault::Kind::NonHexData, cmdVersions, -1, 0, 1},
         version,
         "320",
         2,
         1000,
         {}},
    };
    // A fresh rig per case keeps the station's counters, its faults and the virtual clock from
    // leaking between cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StationRig rig(StationRig::scenario(QStringLiteral("lm"), kSw));
        // Placed at 0x100, where the eeprom lambda reads its 10 bytes, so a whole retry returns
        // hexOf(memory).
        rig.station.setEeprom(kChargePointAddress, 0x100, memory);
        // Gives the build-number cases something to read; with a spoiled reply they still expect
        // an empty string.
        rig.station.setBuildNumber(7);
        rig.station.addFault(c.fault);
        const qint64 start = rig.rt.nowMs();
        EXPECT_EQ(c.op(rig.com), c.result);
        EXPECT_EQ(rig.station.received(c.fault.command), c.sendings);
        // The station's latency counts only when a reply was taken: a retry case takes 1000 ms for
        // the spoiled try plus one latency for the whole reply, while three spoiled tries take
        // 3000 ms flat.
        const qint64 latency = c.messages.isEmpty() ? rig.station.latency() : 0;
        EXPECT_EQ(rig.rt.nowMs() - start, c.elapsedMs + latency);
        EXPECT_EQ(rig.prompter.texts(), c.messages);
    }
}

// Each payload is checked against the shape registered for its command, with no station involved;
// lower-case hex passes, an EEPROM reply with more data than asked fails, while a version reply
// with extra digits still passes.
TEST(WellFormedReplies, ReplyShapesAtTheirEdges) {
    struct Case {
        int command;
        const char* payload;
        bool whole;
    } cases[] = {
        {cmdReadEeprom16, "FD80F0001002ABCD", true},
        {cmdReadEeprom16, "FD80F0001002abcd", true},
        {cmdReadEeprom16, "FD80F0001002ABCDEF", false},  // more than was asked for is not that memory either
        {cmdReadEeprom16, "FD80F0001000", true},
        {cmdReadEeprom32, "FD80F80000001002ABC", false},
        {cmdVersions, "FD80EB0140014007", true},
        {cmdVersions, "FD80EB01400140070000", true},
        {cmdVersions, "FD80EB014001400", false},
        {cmdBuildNumber, "FD8040KV-CP fw build 7.0", true},
        {cmdBuildNumber, "FD8040KV-CP fw build .0", false},
        {cmdBuildNumber, "FD8040KV-CP fw build 7", false},
        {cmdResetAll, "FD80FB", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        // The payload is taken as Latin-1 text, so the build-number replies are checked with their
        // readable text as well as the hex prefix.
        EXPECT_EQ(replyHoldsItsData(replyShapeFor(c.command), QString::fromLatin1(c.payload)), c.whole);
    }
}

// A late or repeated reply to the previous chunk echoes the previous address: never the answer to this one.
TEST(WellFormedReplies, AReplyToAnEarlierRequestIsNotTheAnswer) {
    // Each case reads 102 bytes in two chunks with the listed faults; the result must still be the
    // whole memory with no message.
    struct Case {
        const char* name;
        std::vector<Fault> faults;
        // Requests for cmdReadEeprom32: 2 means the duplicate cost no retry, 4 that the lost chunk
        // was asked for again.
        int sendings;
        qint64 elapsedMs;  // in latencies, plus whole milliseconds
        int latencies;
    } cases[] = {
        {"the first chunk's reply twice", {{Fault::Kind::Duplicate, cmdReadEeprom32, -1, 0, 1}}, 2, 0, 2},
        {"the first chunk's reply late, while the second's is lost",
         {{Fault::Kind::Late, cmdReadEeprom32, -1, 0, 1, 1500},
          {Fault::Kind::Drop, cmdReadEeprom32, -1, 2, 1}},
         4,
         2000,
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StationRig rig(StationRig::scenario(QStringLiteral("lm"), kSw));
        const QByteArray memory =
            counting(102);  // two chunks of 51 bytes: the replies are alike but for the echo
        // Placed at address 0 so the two chunks start at different addresses and their replies
        // differ in the echo.
        rig.station.setEeprom(kChargePointAddress, 0, memory);
        for (const Fault& f : c.faults)
            rig.station.addFault(f);
        const qint64 start = rig.rt.nowMs();
        // Both chunks must come back in order; taking the first chunk's reply for the second would
        // repeat the first 51 bytes.
        EXPECT_EQ(rig.com.ReadEEPROM(kChargePointAddress, kSw, 0, 102), hexOf(memory));
        EXPECT_EQ(rig.station.received(cmdReadEeprom32), c.sendings);
        // For the duplicate, two latencies and nothing more: the stray copy is dropped without
        // waiting. For the late reply, 2000 ms are added because it must not stand in for the lost
        // one.
        EXPECT_EQ(rig.rt.nowMs() - start, c.elapsedMs + c.latencies * rig.station.latency());
        EXPECT_TRUE(rig.prompter.shown.empty());
    }
}

TEST(WellFormedReplies, TheTrailerOfAFrameThatFilledItsReportCostsTheNextReplyNothing) {
    StationRig rig(StationRig::scenario(QStringLiteral("lm"), kSw));
    // 21 bytes: STX, 16 header and echo digits, 42 data digits, checksum and ETX make 64 characters, so each
    // reply's 0xFF arrives alone in a report of its own, just after the next request has gone out.
    const QByteArray memory = counting(42);
    rig.station.setEeprom(kChargePointAddress, 0, memory);
    // Counted from here so only the reports of the two reads are checked.
    const int reportsBefore = rig.adaptor.reportsToTool();
    const qint64 start = rig.rt.nowMs();
    // The second read starts right after the first reply's report, while its trailing byte is
    // still on its way.
    EXPECT_EQ(rig.com.ReadEEPROM(kChargePointAddress, kSw, 0, 21), hexOf(memory.left(21)));
    EXPECT_EQ(rig.com.ReadEEPROM(kChargePointAddress, kSw, 21, 21), hexOf(memory.mid(21)));
    EXPECT_EQ(rig.station.received(cmdReadEeprom32), 2);
    // Exactly two latencies: the leftover trailer neither spoils the second reply nor makes it
    // wait or resend.
    EXPECT_EQ(rig.rt.nowMs() - start, 2 * rig.station.latency());
    EXPECT_TRUE(rig.prompter.shown.empty());
    // Runs what is due at the current virtual time, so the last trailer's report is delivered
    // before counting.
    rig.rt.advance(0);
    // Two reports per reply: the full one of 64 characters and the trailer's own.
    EXPECT_EQ(rig.adaptor.reportsToTool() - reportsBefore, 4);
}

}  // namespace
}  // namespace sd
