/*
 * Drives a charging station over a USB HID adaptor with a request-and-reply protocol of text
 * frames: STX, a payload led by destination, source and command, four checksum digits and ETX. A
 * request is framed, armed with the reply start it expects and written in report-sized pieces; the
 * HID callback gathers incoming text into frames, checks them and ends a matching reply wait, a
 * watched message or raises a flag. Callers block in the runtime until a timer or the callback
 * drops a flag, then read ComReplyData; all requests share one set of reply state, so one reply is
 * awaited at a time. On top sit chunked memory reads, writes and erases chosen by firmware version
 * and adaptor, version queries, resets, connector records and the firmware-transfer watches.
 */
#include "link/Communicatie.h"

#include "link/ConnectorForms.h"
#include "link/Conversie.h"
#include "link/Progress.h"
#include "link/Runtime.h"
#include "link/StationCommands.h"
#include "link/USBHIDCtrl.h"
#include "link/VersionTable.h"
#include "platform/Prompter.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>

namespace sd {

namespace {

// Fixed-width hex fields for the payloads; memory data also takes two characters a byte, which is
// why reads and writes count 2 * n characters for n bytes.
QString hex2(qint64 v) {
    return FormatHex(1, 8, static_cast<std::uint64_t>(v));
}
QString hex4(qint64 v) {
    return FormatHex(3, 8, static_cast<std::uint64_t>(v));
}
QString hex8(qint64 v) {
    return FormatHex(7, 8, static_cast<std::uint64_t>(v));
}

// Payload start of a request from the tool and of its reply.
QString requestHead(int unit, int command) {
    // Destination, source, command: a request goes from the tool to the unit.
    return hex2(unit) + hex2(kToolAddress) + hex2(command);
}
// A reply swaps the two addresses, so it starts with the tool as destination.
QString replyHead(int unit, int command) {
    return hex2(kToolAddress) + hex2(unit) + hex2(command);
}

// A silent ChargePoint is asked 23 times, 20 s apart, for a 16-bit erase.
constexpr int kErase16Retries = 22;
// From this firmware version on, chunkRuleFor uses the larger or 32-bit chunk rules.
constexpr unsigned kFirstVersion256 = 256;
// On the basic adaptor with newer firmware, addresses from here up take 32-bit requests.
constexpr qint64 kSixteenBitLimit = 0x10000;
// Serials up to this value go out in the shorter serial field followed by 3, larger ones in eight
// digits followed by 4.
constexpr quint32 kShortSerialLimit = 0x9999999;
constexpr int kRestartPauseMs = 100;
constexpr int kChangeAddressPauseMs = 50;

// The chunked kinds erase in many small requests under the usual reply time-out; the single kinds
// send one request for the whole range and wait replyIntervalMs for each attempt.
struct EraseMethod {
    unsigned fromVersion;  // inclusive lower bound of the range
    enum Kind { Chunked16, Single16, Chunked32, Single32 } kind;
    int replyIntervalMs;
};
// By ChargePoint firmware version, lowest range first. Firmware 256 takes the rules of the range its
// memory layout belongs to (256-1023): an erase it skipped left a cleared whitelist's cards in place.
constexpr EraseMethod kEraseMethods[] = {
    {0, EraseMethod::Chunked16, kReplyIntervalMs},
    {80, EraseMethod::Single16, 20000},
    {256, EraseMethod::Chunked32, kReplyIntervalMs},
    {289, EraseMethod::Single32, 20000},
    {1024, EraseMethod::Single32, 30000},
};

// The fields a partial configuration write touches, by kind; the tool writes only kind 4 (light intensity,
// auto start and the two bytes the Configuration keys page adds).
struct ConfigWriteKind {
    int kind;
    quint32 mask;
};
// The mask goes out as eight hex digits ahead of the record; any send_request not listed here
// makes WriteConConfig refuse the write.
constexpr ConfigWriteKind kConfigWriteKinds[] = {{4, 0x28001001}};
// Retries after the first request: a record read goes out at most twice, a write at most three
// times.
constexpr int kConConfigReadRetries = 1;
constexpr int kConConfigWriteRetries = 2;
// A version 279 box answers the CCID query from the ChargePoint's side.
constexpr unsigned kCcidFromChargePointVersion = 279;
constexpr int kCcidDigits = 18;
// On a failed query ReadCCID returns this many zeros instead of the 18 CCID digits.
constexpr int kCcidFailureDigits = 60;
// The ChargePoint's connector table: 48-byte records at 1024 for module 3, 14-byte records at 140 otherwise.
struct ConTableForm {
    qint64 address;
    int recordBytes;
};
// The module number that picks the wide 48-byte table below firmware 1024.
constexpr int kConTableWideModule = 3;
constexpr ConTableForm kConTableWide{1024, 48};
constexpr ConTableForm kConTableNarrow{140, 14};
// From firmware 1024 the ChargePoint keeps its list at 3328, 256 bytes an entry, serial first: the layout
// the Connectors page reads, whatever the module.
constexpr unsigned kConTableUpperFrom = 1024;
constexpr ConTableForm kConTableUpper{3328, 256};
constexpr int kConTableBytes = 10;  // serial and version of one entry, in either order

const EraseMethod& eraseMethodFor(unsigned swVer) {
    return rowForVersion(kEraseMethods, swVer);
}

}  // namespace

// Used for EEPROM reads from a box; reads from the ChargePoint and flash reads report
// kStationFailedText instead.
QString BoxFailedText(int unitAddr) {
    return QStringLiteral("Communication with charge box ") + QString::number(unitAddr) +
           QStringLiteral(" failed.\r\n") + QStringLiteral("\r\n") + QStringLiteral("Check the connection.");
}

// The checksum covers the payload only; FrameChecksumValid recomputes it from what lies between
// STX and the four digits before ETX.
QString BuildFrame(const QString& payload) {
    return kSTX + payload + hex4(FrameChecksum(payload)) + kETX + kFrameEnd;
}

// Size and width depend on the address, so callers ask again for each chunk. Example: basic
// adaptor, firmware 300, EEPROM read of 40 bytes at 0xFFF0: the first chunk is a 16-bit one of 22
// bytes, which brings the address to 0x10006, so the second is a 32-bit one of the remaining 18.
ChunkRule chunkRuleFor(Transfer transfer, unsigned swVer, bool lmAdaptor, qint64 address) {
    const bool newer = swVer >= kFirstVersion256;
    switch (transfer) {
        case Transfer::FlashRead:
            return {lmAdaptor ? (newer ? 51 : 32) : 20, true};
        case Transfer::EepromRead:
        case Transfer::EepromWrite:
            if (!newer)
                return {lmAdaptor ? 31 : 21, false};
            if (lmAdaptor)
                return {transfer == Transfer::EepromRead ? 51 : 50, true};
            // The basic adaptor keeps every request within one report: short 16-bit requests below 64 KiB.
            return address < kSixteenBitLimit ? ChunkRule{22, false} : ChunkRule{20, true};
    }
    // A Transfer value outside the cases ends here with one-byte 16-bit chunks.
    return {1, false};
}

TComChargeStation::TComChargeStation(TUSB_HID_Control& hid, Runtime& runtime, Prompter& prompter)
    : hid_(hid), runtime_(runtime), prompter_(prompter) {
    // Incoming adaptor data arrives through Ontvangst_Afhandeling, the one path by which replies,
    // watched messages and flags are taken.
    hid_.AddDevice(kAdaptorVendorId, kAdaptorProductId, kAdaptorSerial,
                   [this](const QString& data) { Ontvangst_Afhandeling(data); });
    // The bus counts as used from the start, so the first WaitBusFree lasts one interval; each
    // incoming piece of data restarts this timer.
    ComBusFreeTimeOut = runtime_.createTimer(kBusFreeIntervalMs, [this] { BusFreeElapsed(); });
    ComBusFreeTimeOut->start();
    ComBusUsed = true;  // busy for the first 100 ms
    // Created stopped: Arm starts it for each request.
    ComReplyTimeOut = runtime_.createTimer(kReplyIntervalMs, [this] { ReplyTimeOutElapsed(); });
    // The tick only sets TimeonehundredSecond, which EraseSingle consumes to move the progress bar
    // during a long erase.
    onehundredsecondtimer = runtime_.createTimer(kTickIntervalMs, [this] { TickElapsed(); });
    onehundredsecondtimer->start();
}

TComChargeStation::~TComChargeStation() = default;

QString TComChargeStation::adaptorProductName() const {
    return hid_.ProductName(kAdaptorVendorId, kAdaptorProductId, kAdaptorSerial);
}

// Each call asks the HID layer for the product name again; memory transfers ask once at their
// start.
bool TComChargeStation::isLmAdaptor() const {
    return adaptorProductName() == kLmProductString;
}

// Only an opened device (non-null Device) with the adaptor's vendor, product and serial counts.
bool TComChargeStation::adaptorPresent() const {
    return std::any_of(hid_.Devices().begin(), hid_.Devices().end(), [](const auto& rec) {
        return rec->Device != nullptr && rec->VendorID == kAdaptorVendorId &&
               rec->ProductID == kAdaptorProductId && rec->SerialNo == kAdaptorSerial;
    });
}

void TComChargeStation::SetReplyInterval(int ms) {
    ComReplyTimeOut->setInterval(ms);
}

// ---------------------------------------------------------------- engine

void TComChargeStation::Send(const QString& payload) {
    // Nothing is armed: no reply is expected, and the reply state stays as the last request left
    // it.
    DataSend = BuildFrame(payload);
    TransmitFrame();
}

void TComChargeStation::Request(int unit, int command, const QString& params, int retries) {
    // The expected reply echoes the first shape.echoDigits characters of the parameters, so a
    // reply from another unit, to another command or about another address or length is not taken.
    const ReplyShape& shape = replyShapeFor(command);
    Arm(requestHead(unit, command) + params, replyHead(unit, command) + params.left(shape.echoDigits), shape,
        retries);
}

// No unit answers the broadcast address, so such a request is only sent; callers skip WaitReply
// for it.
void TComChargeStation::RequestUnlessBroadcast(int unit, int command, const QString& params, int retries) {
    if (unit == kBroadcastAddress)
        Send(requestHead(unit, command) + params);
    else
        Request(unit, command, params, retries);
}

void TComChargeStation::Arm(const QString& payload, const QString& replyHeader, const ReplyShape& shape,
                            int retries) {
    DataSend = BuildFrame(payload);
    // Compared with the start of each checked payload; an empty header accepts any valid frame.
    ComReplyHeader = replyHeader;
    ComReplyShape = &shape;
    ComReplyReceived = false;
    ComWaitForReply = true;
    ComReplyTimeOut->start();  // a running timer keeps its period
    // Retries count resends after the first frame: with 2, the frame goes out at most three times
    // and the wait ends after the third time-out.
    ComRetryCount = retries;
    TransmitFrame();
}

void TComChargeStation::TransmitFrame() {
    // After a cancel nothing is written but the wait stays armed; the reply time-out then runs
    // down the retries without sending, which ends the wait.
    if (CancelRequested)
        return;
    // The frame goes out in pieces of at most kReportPieceLength characters, the last one possibly
    // shorter.
    for (qsizetype i = 0; i < DataSend.size(); i += kReportPieceLength)
        hid_.Write(kAdaptorSerial, 0, DataSend.mid(i, kReportPieceLength));
}

// Any data marks the bus used and restarts the bus-free timer, so WaitBusFree returns only after
// the line has been quiet for a whole interval.
void TComChargeStation::Ontvangst_Afhandeling(const QString& DataIn) {
    ComBusFreeTimeOut->stop();
    ComBusUsed = true;
    ComBusFreeTimeOut->start();

    ComDataReceived += DataIn;
    // A frame starts at STX: what came before it (the 0xFF and padding after an earlier frame whose ETX ended
    // a report, or noise) is no part of it and would spoil its checksum.
    const qsizetype etx = ComDataReceived.indexOf(kETX);
    // The frame is the text from the last STX before the first ETX; an earlier STX belonged to a
    // frame cut short and is dropped with its text.
    const qsizetype stx =
        etx < 0 ? ComDataReceived.lastIndexOf(kSTX) : ComDataReceived.lastIndexOf(kSTX, etx);
    // No STX anywhere: nothing buffered can start a frame.
    if (stx < 0) {
        ComDataReceived.clear();
        return;
    }
    // A frame still coming in: only its text from STX on is kept for the next call.
    if (etx < 0) {
        ComDataReceived.remove(0, stx);
        return;
    }
    // Anything after the ETX, the start of a following frame included, goes with it.
    const QString frame = ComDataReceived.mid(stx, etx - stx + 1);
    ComDataReceived.clear();
    // A frame with a wrong checksum ends no wait; the reply time-out then resends the request.
    if (!FrameChecksumValid(frame))
        return;
    // The payload lies between STX and the four checksum digits before ETX, six characters fewer
    // than the frame.
    const QStringView payload = QStringView(frame).mid(1, frame.size() - 6);
    // Payload after its three header bytes, without checksum and ETX.
    const QString data = frame.size() >= 12 ? frame.mid(7, frame.size() - 12) : QString();

    // Besides the header the reply must pass replyHoldsItsData for its shape; on a match the bus
    // is marked free at once, so the next request need not wait out the bus interval.
    if (ComWaitForReply && payload.startsWith(ComReplyHeader) &&
        (!ComReplyShape || replyHoldsItsData(*ComReplyShape, payload))) {
        ComReplyData = data;
        ComReplyHeader.clear();
        ComReplyReceived = true;
        ComWaitForReply = false;
        ComReplyTimeOut->stop();
        ComBusFreeTimeOut->stop();
        ComBusUsed = false;
    }
    // One frame can answer the reply and the watched message at once; the watch has no time-out
    // and stays armed until a frame matches or another watch replaces it.
    if (ComWaitForMessage && payload.startsWith(ComMessageHeader)) {
        ComMessageData = data;
        ComMessageHeader.clear();
        ComMessageReceived = true;
        ComWaitForMessage = false;
    }
    // Flags compare the whole frame up to its ETX, checksum included; only the first equal entry
    // is raised.
    for (auto& flag : ComMessageFlags) {
        if (flag.Msg == frame) {
            flag.Flag = true;
            break;
        }
    }
}

bool TComChargeStation::FrameChecksumValid(const QString& frame) {
    const qsizetype etx = frame.indexOf(kETX);  // 0-based; the 1-based position is etx + 1
    // Fewer than five characters before ETX cannot hold STX and four checksum digits. Example:
    // STX, "0180", "ABCD", ETX puts ETX at 9, so the payload is frame.mid(1, 4) and the checksum
    // frame.mid(5, 4).
    if (etx < 5)
        return false;
    const QString payload = frame.mid(1, etx - 5);
    const QString checksum = frame.mid(etx - 4, 4);
    return HexToInt(checksum) == FrameChecksum(payload);
}

// DataSend goes out again as it stands; once the retries are spent the wait ends with
// ComReplyReceived false and no data, which callers take as failure.
void TComChargeStation::ReplyTimeOutElapsed() {
    ComReplyTimeOut->stop();
    if (ComRetryCount > 0) {
        --ComRetryCount;
        TransmitFrame();
        ComReplyTimeOut->start();
    } else {
        ComReplyData.clear();
        ComReplyHeader.clear();
        ComReplyReceived = false;
        ComWaitForReply = false;
    }
}

void TComChargeStation::BusFreeElapsed() {
    ComBusFreeTimeOut->stop();
    ComBusUsed = false;
}

void TComChargeStation::TickElapsed() {
    TimeonehundredSecond = 1;
}

// Blocks in the runtime until the flag drops; while it waits only the HID callback and the timers
// change it.
void TComChargeStation::WaitBusFree() {
    runtime_.waitWhile([this] { return ComBusUsed; });
}

// With no request armed this returns at once; it has no cancel check of its own, since after a
// cancel the reply time-out finishes the wait.
void TComChargeStation::WaitReply() {
    runtime_.waitWhile([this] { return ComWaitForReply; });
}

void TComChargeStation::StepProgress() {
    if (pCom_ProgressBar)
        pCom_ProgressBar->step();
}

// Only arms the watch; nothing is sent.
void TComChargeStation::WatchMessage(const QString& header) {
    ComMessageHeader = header;
    ComMessageReceived = false;
    ComWaitForMessage = true;
}

// ComFlagSet goes back to None; EnableFlags sets it after this call.
void TComChargeStation::SetMessageFlags(const QStringList& frames) {
    ComMessageFlags.clear();
    ComFlagSet = FlagSet::None;
    for (const auto& f : frames)
        ComMessageFlags.push_back({f, false});
}

// ---------------------------------------------------------------- memory

void TComChargeStation::ReadEEPROM16(int UnitAddr, qint64 EEAddr, int EELen) {
    RequestUnlessBroadcast(UnitAddr, cmdReadEeprom16, hex4(EEAddr) + hex2(EELen), kDefaultRetries);
}

void TComChargeStation::ReadEEPROM32(int UnitAddr, qint64 EEAddr, int EELen) {
    RequestUnlessBroadcast(UnitAddr, cmdReadEeprom32, hex8(EEAddr) + hex2(EELen), kDefaultRetries);
}

void TComChargeStation::WriteEEPROM16(int UnitAddr, qint64 EEAddr, int EELen, const QString& EEData) {
    RequestUnlessBroadcast(UnitAddr, cmdWriteEeprom16, hex4(EEAddr) + hex2(EELen) + EEData, kDefaultRetries);
}

void TComChargeStation::WriteEEPROM32(int UnitAddr, qint64 EEAddr, int EELen, const QString& EEData) {
    RequestUnlessBroadcast(UnitAddr, cmdWriteEeprom32, hex8(EEAddr) + hex2(EELen) + EEData, kDefaultRetries);
}

// An erase carries start and end addresses, the end being EEAddr + EELen, not a length; the 16-bit
// erase gets its own, larger retry count.
void TComChargeStation::EraseEEPROM16(int UnitAddr, qint64 EEAddr, qint64 EELen) {
    RequestUnlessBroadcast(UnitAddr, cmdEraseEeprom16, hex4(EEAddr) + hex4(EEAddr + EELen), kErase16Retries);
}

void TComChargeStation::EraseEEPROM32(int UnitAddr, qint64 EEAddr, qint64 EELen) {
    RequestUnlessBroadcast(UnitAddr, cmdEraseEeprom32, hex8(EEAddr) + hex8(EEAddr + EELen), kDefaultRetries);
}

// Walks the addresses the transfer will use, since chunk size depends on the address, and counts a
// last partial chunk as one. Example: firmware below 256, basic adaptor, 50 bytes: chunks of 21,
// 21 and 8 give 3.
int TComChargeStation::chunkCount(Transfer transfer, unsigned swVer, qint64 addr, qint64 len) const {
    const bool lm = isLmAdaptor();
    int count = 0;
    for (qint64 a = addr; a < addr + len; ++count)
        a += chunkRuleFor(transfer, swVer, lm, a).size;
    return count;
}

void TComChargeStation::ProgressEEPROMLength(unsigned SwVer, qint64 EEAddr, qint64 EELen, bool EERead) {
    if (!pCom_ProgressBar)
        return;
    const Transfer t = EERead ? Transfer::EepromRead : Transfer::EepromWrite;
    // Adds to the maximum, so transfers announced one after another share one bar.
    pCom_ProgressBar->setMaximum(pCom_ProgressBar->maximum() + chunkCount(t, SwVer, EEAddr, EELen));
}

void TComChargeStation::ProgressFlashLength(unsigned SwVer, qint64 FlsAddr, qint64 FlsLen, bool) {
    if (!pCom_ProgressBar)
        return;
    pCom_ProgressBar->setMaximum(pCom_ProgressBar->maximum() +
                                 chunkCount(Transfer::FlashRead, SwVer, FlsAddr, FlsLen));
}

QString TComChargeStation::MemoryRead(Transfer transfer, int UnitAddr, unsigned SwVer, qint64 addr,
                                      qint64 len) {
    const bool flash = transfer == Transfer::FlashRead;
    // Flash reads and reads from the ChargePoint report the station text; reads from a box name
    // that box.
    const QString failure =
        flash || UnitAddr == kChargePointAddress ? kStationFailedText : BoxFailedText(UnitAddr);
    const bool lm = isLmAdaptor();
    // One bus-free wait before the first chunk; between chunks the matched reply itself marks the
    // bus free.
    WaitBusFree();
    QString collected;
    collected.reserve(static_cast<qsizetype>(2 * std::max<qint64>(len, 0)));
    for (qint64 a = addr; a < addr + len;) {
        const ChunkRule rule = chunkRuleFor(transfer, SwVer, lm, a);
        // The last chunk is cut to what remains of the range.
        const int n = static_cast<int>(std::min<qint64>(rule.size, addr + len - a));
        int command = rule.wide32 ? cmdReadEeprom32 : cmdReadEeprom16;
        // Flash is always read from the ChargePoint; a broadcast unit address only turns the
        // request into an unanswered send.
        if (flash) {
            command = cmdReadFlash;
            const QString params = hex8(a) + hex2(n);
            if (UnitAddr == kBroadcastAddress)
                Send(requestHead(kChargePointAddress, command) + params);
            else
                Request(kChargePointAddress, command, params, kDefaultRetries);
        } else if (rule.wide32) {
            ReadEEPROM32(UnitAddr, a, n);
        } else {
            ReadEEPROM16(UnitAddr, a, n);
        }
        if (UnitAddr != kBroadcastAddress) {
            WaitReply();
            // A failed chunk ends the whole read with an empty string, which callers take as
            // failure; quietReadFailure_ only silences the message.
            if (!ComReplyReceived) {
                if (!quietReadFailure_)
                    prompter_.error(failure);
                return {};
            }
        }
        // The engine took the reply only with exactly n bytes of data after the echoed address and length.
        collected += ComReplyData.mid(replyShapeFor(command).echoDigits, 2 * n);
        StepProgress();
        a += n;
        // A cancel also returns empty, after the current chunk.
        if (CancelRequested)
            return {};
    }
    // Example: 40 bytes with firmware below 256 on the basic adaptor take 16-bit reads of 21 and
    // 19 bytes and give 80 hex digits.
    return collected;
}

QString TComChargeStation::ReadEEPROM(int UnitAddr, unsigned SwVer, qint64 EEAddr, qint64 EELen) {
    return MemoryRead(Transfer::EepromRead, UnitAddr, SwVer, EEAddr, EELen);
}

// Version 0 picks the old 16-bit chunk rules, so this works before the firmware version is known;
// a zero length also reports false.
bool TComChargeStation::UnitAnswers(int UnitAddr, qint64 EEAddr, qint64 EELen) {
    // Quiet until the read ends, an exception included.
    struct Quiet {
        bool& flag;
        ~Quiet() { flag = false; }
    } quiet{quietReadFailure_ = true};
    return !MemoryRead(Transfer::EepromRead, UnitAddr, 0, EEAddr, EELen).isEmpty();
}

QString TComChargeStation::ReadFlash(int UnitAddr, unsigned SwVer, qint64 FlsAddr, qint64 FlsLen) {
    return MemoryRead(Transfer::FlashRead, UnitAddr, SwVer, FlsAddr, FlsLen);
}

bool TComChargeStation::WriteEEPROM(int UnitAddr, unsigned SwVer, qint64 EEAddr, qint64 EELen,
                                    const QString& EEData,
                                    const std::function<qint64(qint64)>& endAfterChunk) {
    const bool lm = isLmAdaptor();
    WaitBusFree();
    qsizetype pos = 0;
    for (qint64 a = EEAddr; a < EEAddr + EELen;) {
        const ChunkRule rule = chunkRuleFor(Transfer::EepromWrite, SwVer, lm, a);
        const int n = static_cast<int>(std::min<qint64>(rule.size, EEAddr + EELen - a));
        // EEData is hex, two characters a byte, taken in step with the address.
        const QString piece = EEData.mid(pos, 2 * n);
        if (rule.wide32)
            WriteEEPROM32(UnitAddr, a, n, piece);
        else
            WriteEEPROM16(UnitAddr, a, n, piece);
        if (UnitAddr != kBroadcastAddress) {
            WaitReply();
            if (!ComReplyReceived) {
                // The station text is shown even for a box, and the chunks before this one stay
                // written.
                prompter_.error(kStationFailedText);
                return false;
            }
        }
        pos += 2 * n;
        StepProgress();
        a += n;
        // After each chunk endAfterChunk gets the bytes written so far and may shorten the write,
        // never lengthen it or end it before those bytes. Example: EELen 100 with 50 written: 60
        // leaves one 10-byte chunk, 30 is raised to 50 and ends the loop, 200 stays 100.
        if (endAfterChunk)
            EELen = std::clamp<qint64>(endAfterChunk(a - EEAddr), a - EEAddr, EELen);
    }
    return true;
}

// The unit address is ignored: each erase goes to the ChargePoint, and eeEnd is the end address
// sent.
bool TComChargeStation::EraseEEPROM(int, unsigned SwVer, qint64 EEAddr, qint64 eeEnd) {
    // Lets a request still waiting finish or time out before the erase reuses the reply state.
    WaitReply();
    const EraseMethod& method = eraseMethodFor(SwVer);
    switch (method.kind) {
        case EraseMethod::Chunked16:
        case EraseMethod::Chunked32:
            return EraseChunked(SwVer, EEAddr, eeEnd, method.kind == EraseMethod::Chunked32);
        case EraseMethod::Single16:
        case EraseMethod::Single32:
            return EraseSingle(EEAddr, eeEnd, method.kind == EraseMethod::Single32, method.replyIntervalMs);
    }
    return false;
}

bool TComChargeStation::EraseChunked(unsigned, qint64 EEAddr, qint64 eeEnd, bool wide32) {
    const qint64 span = wide32 ? 64 : 32;
    // Each request erases first..first+span inclusive. The range is erased through eeEnd itself, so a range
    // whose last chunk would start exactly at eeEnd still gets its last byte erased.
    for (qint64 first = EEAddr; first <= eeEnd;) {
        // Example: EEAddr 0, eeEnd 100, 16-bit: requests erase 0..32, 33..65 and 66..98; at 99 the
        // test 99 < 68 fails, so the last request erases 99..100 and the loop ends. A start beyond
        // eeEnd sends nothing and reports success.
        const bool whole = first < eeEnd - span;
        const qint64 len = whole ? span : eeEnd - first;
        if (wide32)
            EraseEEPROM32(kChargePointAddress, first, len);
        else
            EraseEEPROM16(kChargePointAddress, first, len);
        WaitReply();
        if (!ComReplyReceived) {
            prompter_.error(kStationFailedText);
            return false;
        }
        StepProgress();
        if (!whole)
            break;
        first += span + 1;
    }
    return true;
}

bool TComChargeStation::EraseSingle(qint64 EEAddr, qint64 eeEnd, bool wide32, int intervalMs) {
    // The one request may take long, so its time-out is lengthened for this erase and put back
    // before the result is checked, success or not.
    SetReplyInterval(intervalMs);
    if (wide32)
        EraseEEPROM32(kChargePointAddress, EEAddr, eeEnd - EEAddr);
    else
        EraseEEPROM16(kChargePointAddress, EEAddr, eeEnd - EEAddr);
    // While waiting, each tick moves the bar one step but keeps it at least two below its maximum;
    // a successful erase sets it to that point.
    runtime_.waitWhile([this] {
        if (TimeonehundredSecond != 0) {
            TimeonehundredSecond = 0;
            if (pCom_ProgressBar && pCom_ProgressBar->position() < pCom_ProgressBar->maximum() - 2)
                pCom_ProgressBar->step();
        }
        return ComWaitForReply;
    });
    SetReplyInterval(kReplyIntervalMs);
    if (!ComReplyReceived) {
        prompter_.error(kStationFailedText);
        return false;
    }
    if (pCom_ProgressBar)
        pCom_ProgressBar->setPosition(pCom_ProgressBar->maximum() - 2);
    return true;
}

// ---------------------------------------------------------------- versions and control

unsigned TComChargeStation::GetFirmwareVersions(bool errormsg) {
    WaitBusFree();
    // Retries after the first: two when an error is to be shown, else one.
    Request(kChargePointAddress, cmdVersions, {}, errormsg ? 2 : 1);
    // A cancel ends this wait early while the request is still armed; zero retries make it end at
    // its next time-out instead of resending.
    runtime_.waitWhile([this] { return ComWaitForReply && !CancelRequested; });
    if (ComWaitForReply && CancelRequested)
        ComRetryCount = 0;  // gives up at its next time-out
    if (ComReplyReceived)
        return static_cast<unsigned>(HexToInt(ComReplyData.mid(0, 4)));
    if (errormsg)
        prompter_.error(kStationFailedText);
    return 0;
}

unsigned TComChargeStation::GetFirmwareVersionconn() {
    WaitBusFree();
    Request(kChargePointAddress, cmdVersions, {}, kDefaultRetries);
    WaitReply();
    if (ComReplyReceived)
        return static_cast<unsigned>(HexToInt(ComReplyData.mid(4, 4)));
    prompter_.error(kStationFailedText);
    return 0;
}

QString TComChargeStation::GetFirmwareVersionBuildnr(int swVersion) {
    WaitBusFree();
    int command = cmdBuildNumber;
    // Versions 320-1023 and from 1061 carry the build number in the versions reply; up to 310
    // there is none and nothing is sent; 311-319 and 1024-1060 ask with cmdBuildNumber, so 315 and
    // 1030 both take the text reply.
    if ((swVersion >= 320 && swVersion <= 1023) || swVersion >= 1061)
        command = cmdVersions;
    else if (swVersion <= 310)
        return {};
    Request(kChargePointAddress, command, {}, kDefaultRetries);
    WaitReply();
    if (!ComReplyReceived) {
        prompter_.error(kStationFailedText);
        return {};
    }
    if (command == cmdVersions)
        return QString::number(HexToInt(ComReplyData.mid(8, 2)));
    // The 0x40 reply is text, not hex: a fixed prefix, the build number, then a dot (its shape holds both).
    const int prefix = replyShapeFor(cmdBuildNumber).digits;
    const qsizetype dot = ComReplyData.indexOf(QLatin1Char('.'), prefix);
    return ComReplyData.mid(prefix, dot - prefix);
}

void TComChargeStation::ChangeAdress(quint32 Serienr, int Adress, int version) {
    QString params;
    if (Serienr <= kShortSerialLimit)
        params = FormatHex(6, 8, Serienr) + hex2(Adress) + hex2(3);
    else
        params = hex8(Serienr) + hex2(Adress) + hex2(4);
    // The box answers from the ChargePoint's side under its new address.
    Arm(requestHead(kBroadcastAddress, cmdChangeAddress) + params,
        hex2(kChargePointAddress) + hex2(Adress) + hex2(cmdAddressAnnounce), replyShapeFor(cmdChangeAddress),
        kDefaultRetries);
    // Only boxes from 275 to 1023 are waited for; the others get a fixed pause.
    if (version >= 275 && version <= 1023) {
        WaitReply();
    } else {
        // Older boxes do not announce themselves; the request stays armed until the next command replaces it.
        runtime_.sleep(kChangeAddressPauseMs);
    }
}

void TComChargeStation::ResetAll(TCSStatus ReserType) {
    // The reset type goes out as its TCSStatus ordinal in two hex digits.
    Request(kChargePointAddress, cmdResetAll, hex2(ReserType), kDefaultRetries);
    WaitReply();
}

void TComChargeStation::ResetConnectors(TCSStatus ReserType) {
    // The reply start stays as it is (empty after a finished request): the next valid frame ends the wait.
    DataSend = BuildFrame(requestHead(kBroadcastAddress, cmdResetConnectors) + hex2(ReserType));
    ComReplyShape = &replyShapeFor(cmdResetConnectors);
    ComReplyReceived = false;
    ComWaitForReply = true;
    ComReplyTimeOut->start();
    // No retries: the first time-out ends the wait, and nothing here waits for it; the next armed
    // request replaces it.
    ComRetryCount = 0;
    TransmitFrame();
}

bool TComChargeStation::RestartStation() {
    ResetConnectors(csstHard);
    runtime_.sleep(kRestartPauseMs);
    ResetConnectors(csstHard);
    runtime_.sleep(kRestartPauseMs);
    ResetAll(csstHard);
    // Every call arms afresh and ResetAll waits, so the result is whether the final reset of all
    // was answered.
    return ComReplyReceived;
}

// ---------------------------------------------------------------- connectors

QString TComChargeStation::ReadConConfig(int ConIndex, unsigned swVersion) {
    if (isLmAdaptor() && swVersion >= connectors::kConConfigCommandFromVersion) {
        // One retry; a failed or malformed reply shows a warning, not an error, and yields the
        // empty record from noConData.
        Request(ConIndex, cmdReadConConfig, {}, kConConfigReadRetries);
        WaitReply();
        if (ComReplyReceived) {
            // The engine took the reply only with its 86 hex digits.
            if (const auto conData = connectors::conDataFromReply(ComReplyData))
                return *conData;
        }
        prompter_.warning(BoxFailedText(ConIndex));
        return connectors::noConData();
    }
    // Older boxes and the basic adaptor: the record is rebuilt from the box's EEPROM, without a progress bar.
    ProgressBar* const bar = pCom_ProgressBar;
    pCom_ProgressBar = nullptr;
    const QString image =
        ReadEEPROM(ConIndex, 0, connectors::kConEepromAddress, connectors::kConEepromLength);
    pCom_ProgressBar = bar;
    if (image.isEmpty())
        return connectors::noConData();
    return connectors::conDataFromEeprom(image).value_or(connectors::noConData());
}

bool TComChargeStation::WriteConConfig(int ConIndex, const QString& ConData, int send_request,
                                       unsigned swVersion) {
    if (!isLmAdaptor() || swVersion < connectors::kConConfigCommandFromVersion)
        return true;  // kind 4 has no EEPROM form: the box keeps what it has and the verify says so
    const ConfigWriteKind* kind = nullptr;
    for (const auto& k : kConfigWriteKinds) {
        // A kind is found only if listed; with one entry, only send_request 4 passes.
        if (k.kind == send_request)
            kind = &k;
    }
    // Nothing goes out that the box could take for a record: an unknown kind or a record that is not whole
    // hex of at most 86 digits.
    if (!kind || ConData.isEmpty() || ConData.size() > connectors::kConDataDigits ||
        ConData.size() % 2 != 0 || !isHexText(ConData))
        return false;
    const QString params = hex8(kind->mask) + ConData;
    // A broadcast write gets no reply and counts as done.
    if (ConIndex == kBroadcastAddress) {
        Send(requestHead(kBroadcastAddress, cmdWriteConConfig) + params);
        return true;
    }
    Request(ConIndex, cmdWriteConConfig, params, kConConfigWriteRetries);
    WaitReply();
    return ComReplyReceived;
}

QString TComChargeStation::ReadCCID(int ConIndex, unsigned version) {
    // The first address of the expected reply is the ChargePoint for version 279 and the tool
    // otherwise.
    const int from = version == kCcidFromChargePointVersion ? kChargePointAddress : kToolAddress;
    Arm(requestHead(ConIndex, cmdReadCcid), hex2(from) + hex2(ConIndex) + hex2(cmdReadCcid),
        replyShapeFor(cmdReadCcid), kDefaultRetries);
    WaitReply();
    if (!ComReplyReceived)
        return QString(kCcidFailureDigits, QLatin1Char('0'));
    return ComReplyData.left(kCcidDigits);
}

bool TComChargeStation::conTableSerialFirst(int Module, unsigned SwVer) {
    // The upper and wide tables put the serial first; the narrow table holds the same ten bytes in
    // the other order.
    return SwVer >= kConTableUpperFrom || Module == kConTableWideModule;
}

void TComChargeStation::ReadConTable(int ConNr, int Module, unsigned SwVer) {
    // Entries 0 (the ChargePoint) through kPositions are allowed; anything else throws.
    if (ConNr < 0 || ConNr > connectors::kPositions)
        throw std::out_of_range("connector table entry " + std::to_string(ConNr));
    const ConTableForm& form = SwVer >= kConTableUpperFrom     ? kConTableUpper
                               : Module == kConTableWideModule ? kConTableWide
                                                               : kConTableNarrow;
    // Only issues the read: the caller waits and takes the record from ComReplyData. Example:
    // module 3 at firmware 300, entry 2 reads 10 bytes at 1024 + 2 * 48 = 1120; from 1024, entry 1
    // reads at 3328 + 256 = 3584.
    ReadEEPROM16(kChargePointAddress, form.address + qint64(ConNr) * form.recordBytes, kConTableBytes);
}

bool TComChargeStation::WriteConnectorList(int UnitAddr, unsigned SwVer, qint64 EEAddr, qint64,
                                           const QString& EEData) {
    // The length argument is ignored; each write's length comes from its data, two hex characters
    // a byte.
    const auto writes = connectors::connectorListWrites(EEData, SwVer, EEAddr);
    if (!writes)
        return false;  // not a whole list block for this firmware: nothing is written
    // The first failed write ends the list: its message is the one box the user sees, and a silent station
    // is not asked 21 times over.
    for (const auto& w : *writes) {
        if (!WriteEEPROM(UnitAddr, SwVer, w.address, w.data.size() / 2, w.data))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------- firmware transfer

namespace {

// Watched messages by their start: destination, source, command.
const QString kFirmwareStartHeader = QStringLiteral("BC80E0");
const QString kFirmwareDataHeader = QStringLiteral("7080E2");
const QString kFirmwareAfgerondHeader = QStringLiteral("BC80E5");
const QString kFirmwareInfoHeader = QStringLiteral("FD80EC");
const QString kFirmwareStatusHeader = QStringLiteral("FD80ED");

// The payload is framed by EnableFlags; checkId is what the checks report while its flag is
// raised.
struct FirmwareFlag {
    const char* payload;
    int checkId;
};
// In the order of the entries, which is also the order the checks report them in.
constexpr FirmwareFlag kChargeBoxFlags[] = {
    {"8070E1", 225}, {"8070E3", 227}, {"8070E4AA00", 228}, {"BC80E5", 229}, {"BC80E080", 224},
};
constexpr FirmwareFlag kChargePointFlags[] = {
    {"BC80E080", 224},
    {"FD80ED11", 238},
    {"FD80ED10", 239},
};

// Stations from 1024 to 1060 answer the firmware information only with the watched EC message.
constexpr unsigned kInfoUnansweredFrom = 1024;
constexpr unsigned kInfoUnansweredTo = 1060;

}  // namespace

void TComChargeStation::EraseLocFlash(qint64 SFAddr, int SFBlock) {
    Request(kChargePointAddress, cmdEraseLocFlash, hex8(SFAddr) + hex2(SFBlock), kDefaultRetries);
}

void TComChargeStation::WriteLocFlashRaw(qint64 SFAddr, const QString& SFData) {
    Request(kChargePointAddress, cmdWriteLocFlashRaw,
            FormatHex(5, 8, static_cast<std::uint64_t>(SFAddr)) + SFData, kDefaultRetries);
}

bool TComChargeStation::FirmwareInfoAnswered(unsigned swVersion) {
    // Versions 1024 to 1060 inclusive get the information unarmed; their answer has to come
    // through GetFirmwareInfo's watch.
    return swVersion < kInfoUnansweredFrom || swVersion > kInfoUnansweredTo;
}

void TComChargeStation::WriteFirmwareInfo(unsigned swVersion, int FWType, qint64 FWAddr) {
    const QString params = hex2(FWType) + hex8(FWAddr);
    if (FirmwareInfoAnswered(swVersion))
        Request(kChargePointAddress, cmdWriteFirmwareInfo, params, kDefaultRetries);
    else
        Send(requestHead(kChargePointAddress, cmdWriteFirmwareInfo) + params);
}

// Each of these only arms the message watch with its header, replacing any earlier watch; nothing
// is sent.
void TComChargeStation::GetFirmwareStart() {
    WatchMessage(kFirmwareStartHeader);
}
void TComChargeStation::GetFirmwareData() {
    WatchMessage(kFirmwareDataHeader);
}
void TComChargeStation::GetFirmwareAfgerond() {
    WatchMessage(kFirmwareAfgerondHeader);
}
void TComChargeStation::GetFirmwareInfo() {
    WatchMessage(kFirmwareInfoHeader);
}
void TComChargeStation::GetFirmwareStatus() {
    WatchMessage(kFirmwareStatusHeader);
}

void TComChargeStation::EnableFlags(FlagSet set) {
    QStringList frames;
    const auto add = [&](const auto& table) {
        for (const FirmwareFlag& f : table) {
            QString frame = BuildFrame(QString::fromLatin1(f.payload));
            frame.chop(1);  // the flags hold frames up to their ETX
            frames << frame;
        }
    };
    // Any set other than ChargeBox gets the ChargePoint frames.
    if (set == FlagSet::ChargeBox)
        add(kChargeBoxFlags);
    else
        add(kChargePointFlags);
    SetMessageFlags(frames);
    // Set after SetMessageFlags, which resets it to None; the checks and the ChargeBox clear act
    // only while their set is recorded here.
    ComFlagSet = set;
}

int TComChargeStation::FlagCheck(FlagSet set) const {
    // Returns the checkId of the first raised flag in table order, or 0 when none is raised or
    // another set is enabled. Example: ChargeBox flags with 8070E3 and BC80E5 raised give 227.
    if (ComFlagSet != set)
        return 0;
    const auto first = [&](const auto& table) {
        for (std::size_t i = 0; i < ComMessageFlags.size() && i < std::size(table); ++i) {
            if (ComMessageFlags[i].Flag)
                return table[i].checkId;
        }
        return 0;
    };
    return set == FlagSet::ChargeBox ? first(kChargeBoxFlags) : first(kChargePointFlags);
}

void TComChargeStation::FlagFirmwareCBEnable() {
    EnableFlags(FlagSet::ChargeBox);
}
void TComChargeStation::FlagFirmwareCPEnable() {
    EnableFlags(FlagSet::ChargePoint);
}
int TComChargeStation::FlagFirmwareCBCheck() const {
    return FlagCheck(FlagSet::ChargeBox);
}
int TComChargeStation::FlagFirmwareCPCheck() const {
    return FlagCheck(FlagSet::ChargePoint);
}

void TComChargeStation::FlagFirmwareCBClear(int check_id) {
    // Lowers every ChargeBox flag with that id; does nothing unless the ChargeBox set is enabled.
    if (ComFlagSet != FlagSet::ChargeBox)
        return;
    for (std::size_t i = 0; i < ComMessageFlags.size() && i < std::size(kChargeBoxFlags); ++i) {
        if (kChargeBoxFlags[i].checkId == check_id)
            ComMessageFlags[i].Flag = false;
    }
}

void TComChargeStation::FlagFirmwareCBDisable() {
    ClearMessageFlags();
}
void TComChargeStation::FlagFirmwareCPDisable() {
    ClearMessageFlags();
}

}  // namespace sd
