/*
 * Simulates a charging station's bus as one ChargePoint unit and a map of boxes, each with its own
 * sparse EEPROM, plus one flash memory that only the ChargePoint serves. The constructor builds
 * every memory image from the Scenario through fillFromScenario. Each frame from the adaptor goes
 * through handleFrame, which checks and parses it into a Request and counts it, then through
 * dispatch, which finds the command's reach rule and handler in a static table. A handler returns
 * an optional reply payload, and reply applies scripted and random faults before transmit hands
 * the frame to the adaptor with a delay. The setters and getters at the end let a test inspect and
 * steer this state between exchanges.
 */
#include "sim/VirtualStation.h"

#include "link/Communicatie.h"
#include "link/Conversie.h"
#include "link/Runtime.h"
#include "link/StationCommands.h"
#include "link/VersionTable.h"
#include "sim/DiagnosticsLogImage.h"
#include "sim/FirmwareChoreography.h"
#include "sim/VirtualAdaptor.h"
#include "sim/WhitelistImage.h"

#include <algorithm>
#include <csignal>
#include <string_view>

namespace sd::sim {

namespace {

// Boxes of this version answer the CCID query as if the ChargePoint sent it.
constexpr unsigned kCcidFromChargePointVersion = 279;
// Length of the all-zero CCID a box gets when its scenario gives none.
constexpr int kCcidDigits = 18;
constexpr qsizetype kShortestFrame = 1 + 6 + 4 + 1;  // STX, three header bytes, checksum, ETX
constexpr int kChecksumDigits = 4;
constexpr int kHeaderDigits = 6;  // destination, source, command
// Only the header and the 6 digits after it are hex-checked and upper-cased in a raw flash write
// (12 digits); everything after them passes unchanged.
constexpr qsizetype kRawWriteHexDigits = kHeaderDigits + 6;

// The build-number reply is text as it stands, not hex: this prefix, the build number, a dot and the minor
// part.
constexpr std::string_view kBuildTextPrefix = "KV-CP fw build ";
// Keeps the prefix's length in step with the reply shape declared for the build-number command, so
// the build fails if either changes alone.
static_assert(kBuildTextPrefix.size() == replyShapeFor(cmdBuildNumber).digits);

// Formats value with the given number of hex digits, passing FormatHex the width as digits - 1.
QString hex(quint64 value, int digits) {
    return FormatHex(static_cast<std::uint8_t>(digits - 1), 0, value);
}

// A reply's 6 header digits: the tool as destination, the answering unit as source, then the
// command echoed back.
QString replyHead(int unit, int command) {
    return hex(kToolAddress, 2) + hex(unit, 2) + hex(command, 2);
}

// 16-bit memory commands carry 4-digit addresses, 32-bit ones 8.
int addressDigits(int command) {
    // Every other command gets 8 digits, cmdReadFlash included, which is how onReadFlash gets
    // 8-digit addresses.
    return command == cmdReadEeprom16 || command == cmdWriteEeprom16 || command == cmdEraseEeprom16 ? 4 : 8;
}

// Low byte first: littleEndian(0x1234, 2) gives the bytes 34 12.
QByteArray littleEndian(quint32 value, int bytes) {
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out;
}

// ChargePoint texts where the Station page reads them, by firmware range.
struct StationTexts {
    unsigned fromVersion;
    qint64 identityAt;
    int identityLength;
};
constexpr qint64 kSerialAt = 0;
constexpr int kSerialLength = 32;
constexpr qint64 kModelAt = 64;
constexpr int kModelLength = 32;
// Rows are in ascending fromVersion and are looked up through rowForVersion with the scenario's
// software version; serial and model keep fixed places in every range.
constexpr StationTexts kStationTexts[] = {{0, 2336, 32}, {256, 128, 64}};

// The network areas of the ChargePoint's EEPROM, by firmware range.
struct NetworkLayout {
    unsigned fromVersion;
    qint64 apnAt;
    int apnField;  // F: the APN name's width; user and password get F/2 each
    qint64 portAt;
    qint64 serverAt;
    int hostWidth;
    int urlWidth;
};
constexpr int kPortFieldWidth = 12;
// Each layout packs its fields back to back: in the first row the APN takes 64 bytes from 0x0600,
// user and password 32 each, ending at 0x0680; the modem port's 12 bytes plus the 4-byte OCPP
// value take 0x06E0 to 0x06EF.
constexpr NetworkLayout kNetworkLayouts[] = {
    {0, 0x0600, 64, 0x06E0, 0x06F4, 64, 128},
    {256, 0x0100, 128, 0x02E0, 0x02F4, 64, 128},
    {1024, 0x0200, 128, 0x0460, 0x0474, 128, 256},
};

// The connector list block: 21 records, entry 0 the ChargePoint, entries 1-20 the positions.
struct ConnectorListLayout {
    unsigned fromVersion;
    qint64 address;
    int recordSize;
    int serialAt;
    int versionAt;
    int counterAt;
};
// Record index equals the box's bus address, so box 5's record starts at 5 * recordSize.
constexpr int kConnectorListRecords = 21;
// Offsets are within one record: in the first row the version takes bytes 0-1, the serial 2-5 and
// the counter 10-13 of a 14-byte record.
constexpr ConnectorListLayout kConnectorListLayouts[] = {
    {0, 140, 14, 2, 0, 10},
    {256, 1024, 48, 0, 4, 6},
    {1024, 3328, 256, 0, 4, 6},
};

// Where the configuration record the tool reads lives in a box's EEPROM: (record digit, EEPROM byte, bytes).
struct ConfigField {
    int recordDigit;
    qint64 eepromByte;
    int bytes;
};
// Each entry maps 2 * bytes record digits to consecutive EEPROM bytes: {2, 92, 4} puts record
// digits 2-9 at bytes 92-95. Together with the time-out's digits 34-41 the entries cover all 86
// record digits, and the last one, bytes 116-122, ends where kConfigBytes ends.
constexpr ConfigField kConfigFields[] = {
    {0, 98, 1}, {2, 92, 4}, {10, 96, 2}, {14, 99, 10}, {42, 84, 4}, {50, 88, 4}, {58, 109, 7}, {72, 116, 7},
};
// The connection time-out is kept in tenths: record digits 35-42 hold the EEPROM's 32-bit value divided
// by 10.
constexpr int kTimeOutDigit = 34;
constexpr qint64 kTimeOutByte = 80;
constexpr int kTimeOutScale = 10;
constexpr qint64 kConfigFirstByte = 80;
// 43 bytes, bytes 80 through 122, read in one piece by boxConfig.
constexpr qint64 kConfigBytes = 123 - kConfigFirstByte;
constexpr int kConfigRecordDigits = 86;
// Boxes before this version know neither 0x33 nor 0x34; the tool reads them through their EEPROM.
constexpr unsigned kConfigCommandsFromVersion = 57;

// A 0x34 write carries a field mask: bit i selects the i-th field of the record, in record order (the unused
// digits 35-38 belong to the time-out's field). The tool's kind 4, 28001001, selects the light intensity,
// auto start and the record's bytes 40 and 42.
struct MaskedField {
    int firstDigit;  // 0-based
    int digits;
};
// 30 fields, so only mask bits 0-29 have an effect; bit 14 is the time-out's 8 digits at 34-41.
constexpr MaskedField kMaskedFields[] = {
    {0, 2},  {2, 2},  {4, 2},  {6, 2},  {8, 2},  {10, 2}, {12, 2}, {14, 2}, {16, 2}, {18, 2},
    {20, 8}, {28, 2}, {30, 2}, {32, 2}, {34, 8}, {42, 8}, {50, 8}, {58, 2}, {60, 2}, {62, 2},
    {64, 2}, {66, 2}, {68, 4}, {72, 2}, {74, 2}, {76, 2}, {78, 2}, {80, 2}, {82, 2}, {84, 2},
};

// Text field with its length in byte 0; the rest of the field zero.
QByteArray countedText(const QString& text, int width, bool quoted) {
    // The text is cut to width - 1 characters so the count byte and the characters fit; for a
    // 256-byte field the count is at most 255 and still fits one byte. Quoting adds two
    // characters: an APN of internet is stored with count 10 and the quotes.
    const QByteArray chars = (quoted ? QStringLiteral("\"%1\"").arg(text) : text).toLatin1().left(width - 1);
    QByteArray field(width, '\0');
    field[0] = static_cast<char>(chars.size());
    std::copy(chars.begin(), chars.end(), field.begin() + 1);
    return field;
}

// Truncated to width with no terminator when full, zero-padded otherwise.
QByteArray paddedText(const QString& text, int width) {
    QByteArray field = text.toLatin1().left(width);
    field.append(QByteArray(width - field.size(), '\0'));
    return field;
}

}  // namespace

// Values the setters may change later (versions, faults, silent units, rates, seed) are held in
// their own members, so scenario_ keeps the starting picture.
VirtualStation::VirtualStation(Runtime& runtime, Scenario scenario)
    : runtime_(runtime),
      scenario_(std::move(scenario)),
      swVersion_(scenario_.swVersion),
      connectorVersion_(scenario_.connectorVersion),
      buildNumber_(scenario_.buildNumber),
      latencyMs_(scenario_.latencyMs),
      chargePoint_(kChargePointEepromSize),
      flash_(kChargePointFlashSize),
      faults_(scenario_.faults),
      silent_(scenario_.silentUnits),
      unplugCountdown_(scenario_.unplugAtExchange),
      dropRate_(scenario_.dropRate),
      corruptRate_(scenario_.corruptRate),
      random_(scenario_.seed),
      firmware_(std::make_unique<FirmwareChoreography>(*this)) {
    // The ChargePoint's address is fixed, unlike the boxes', which come from the scenario and can
    // change through onChangeAddress.
    chargePoint_.address = kChargePointAddress;
    firmware_->setGoodCheckStatus(scenario_.firmwareCheckStatus);
    fillFromScenario();
}

// If the station is still attached, the adaptor is told to let go of it.
VirtualStation::~VirtualStation() {
    if (adaptor_)
        adaptor_->detachStation();
}

// The order of writes matters: generated texts, network, boxes, connector list and whitelist come
// first, and the scenario's raw EEPROM and flash fills come last, so a fill overwrites any
// generated image it overlaps.
void VirtualStation::fillFromScenario() {
    const Scenario& s = scenario_;
    SparseMemory& ee = chargePoint_.eeprom;
    const StationTexts& texts = rowForVersion(kStationTexts, s.swVersion);
    // An empty serial, model or identity leaves that area unwritten rather than zeroed.
    if (!s.serial.isEmpty())
        ee.write(kSerialAt, paddedText(s.serial, kSerialLength));
    if (!s.model.isEmpty())
        ee.write(kModelAt, paddedText(s.model, kModelLength));
    if (!s.identity.isEmpty())
        ee.write(texts.identityAt, paddedText(s.identity, texts.identityLength));

    if (s.network) {
        const NetworkSetup& n = *s.network;
        const NetworkLayout& l = rowForVersion(kNetworkLayouts, s.swVersion);
        ee.write(l.apnAt, countedText(n.apn, l.apnField, true) + countedText(n.user, l.apnField / 2, true) +
                              countedText(n.password, l.apnField / 2, true));
        // The OCPP value follows the 12-byte modem port directly as 4 little-endian bytes.
        ee.write(l.portAt, countedText(n.modemPort, kPortFieldWidth, true) + littleEndian(n.ocpp, 4));
        // The host appears twice: quoted after the server port, then unquoted after the URL.
        ee.write(l.serverAt,
                 countedText(n.serverPort, kPortFieldWidth, true) + countedText(n.host, l.hostWidth, true) +
                     countedText(n.url, l.urlWidth, false) + countedText(n.host, l.hostWidth, false));
    }

    for (const BoxSetup& b : s.boxes) {
        Unit box(kBoxEepromSize);
        box.address = b.address;
        box.serial = b.serial;
        box.version = b.version;
        box.ccid = b.ccid.isEmpty() ? QString(kCcidDigits, QLatin1Char('0')) : b.ccid;
        // The config is stored before the box's raw fills, so a fill over bytes 80-122 wins over
        // the config.
        if (!b.config.isEmpty())
            storeConfig(box, b.config);
        for (const MemoryFill& f : b.eeprom)
            box.eeprom.write(f.address, f.bytes);
        // A later BoxSetup with the same address replaces an earlier one.
        boxes_.insert_or_assign(b.address, std::move(box));
    }

    if (s.connectorList) {
        const ConnectorListLayout& l = rowForVersion(kConnectorListLayouts, s.swVersion);
        // Zero-filled, so records of positions without a box read as serial, version and counter
        // 0.
        QByteArray block(l.recordSize * kConnectorListRecords, '\0');
        auto put = [&](int record, int offset, const QByteArray& bytes) {
            std::copy(bytes.begin(), bytes.end(), block.begin() + record * l.recordSize + offset);
        };
        // Record 0 is the ChargePoint's: its serial when that reads as one, version 0.
        bool numeric = false;
        // The serial is read as hex only when it has at most 8 characters: 1A2B3C4D gives
        // 0x1A2B3C4D, while an empty or non-hex serial fails the conversion and gives 0.
        const quint32 cpSerial = s.serial.size() <= 8 ? s.serial.toUInt(&numeric, 16) : 0;
        put(0, l.serialAt, littleEndian(numeric ? cpSerial : 0, 4));
        for (const BoxSetup& b : s.boxes) {
            put(b.address, l.serialAt, littleEndian(b.serial, 4));
            put(b.address, l.versionAt, littleEndian(b.version, 2));
            put(b.address, l.counterAt, littleEndian(b.counter, 4));
        }
        ee.write(l.address, block);
    }

    const WhitelistPlace whitelist = whitelistPlace(s.swVersion);
    ee.write(whitelist.header, whitelistHeaderImage());
    ee.write(whitelist.area, whitelistAreaImage(s.swVersion));

    for (const MemoryFill& f : s.eeprom)
        ee.write(f.address, f.bytes);
    // The diagnostics log image goes in before the scenario's flash fills so those can overwrite
    // it.
    flash_.write(diagnosticsLogAddress(s.swVersion), diagnosticsLogImage(s.swVersion));
    for (const MemoryFill& f : s.flash)
        flash_.write(f.address, f.bytes);
}

// ---------------------------------------------------------------- frames

const std::map<int, VirtualStation::Command>& VirtualStation::commands() {
    // Built once on first use; each entry holds the reach rule, whether a broadcast runs the
    // handler on every unit, and the handler. The 16- and 32-bit memory commands share handlers,
    // which tell the forms apart through addressDigits.
    static const std::map<int, Command> table = {
        {cmdChangeAddress, {Reach::BroadcastOnly, false, &VirtualStation::onChangeAddress}},
        {cmdReadConConfig, {Reach::Box, false, &VirtualStation::onReadConfig}},
        {cmdWriteConConfig, {Reach::Box, true, &VirtualStation::onWriteConfig}},
        {cmdResetConnectors, {Reach::BroadcastOnly, false, &VirtualStation::onResetConnectors}},
        {cmdBuildNumber, {Reach::ChargePoint, false, &VirtualStation::onBuildNumber}},
        {cmdReadCcid, {Reach::Box, false, &VirtualStation::onReadCcid}},
        {cmdVersions, {Reach::ChargePoint, false, &VirtualStation::onVersions}},
        {cmdReadEeprom16, {Reach::AnyUnit, false, &VirtualStation::onReadEeprom}},
        {cmdWriteEeprom16, {Reach::AnyUnit, true, &VirtualStation::onWriteEeprom}},
        {cmdEraseEeprom16, {Reach::AnyUnit, true, &VirtualStation::onEraseEeprom}},
        {cmdReadFlash, {Reach::ChargePoint, false, &VirtualStation::onReadFlash}},
        {cmdReadEeprom32, {Reach::AnyUnit, false, &VirtualStation::onReadEeprom}},
        {cmdWriteEeprom32, {Reach::AnyUnit, true, &VirtualStation::onWriteEeprom}},
        {cmdEraseEeprom32, {Reach::AnyUnit, true, &VirtualStation::onEraseEeprom}},
        {cmdResetAll, {Reach::ChargePoint, false, &VirtualStation::onResetAll}},
        {cmdEraseLocFlash, {Reach::ChargePoint, false, &VirtualStation::onFirmware}},
        {cmdWriteLocFlashRaw, {Reach::ChargePoint, false, &VirtualStation::onFirmware}},
        {cmdWriteFirmwareInfo, {Reach::ChargePoint, false, &VirtualStation::onFirmware}},
    };
    return table;
}

// Every malformed frame only bumps badFrames_ and is otherwise dropped without a reply and without
// counting as an exchange.
void VirtualStation::handleFrame(const QString& frame) {
    const qsizetype n = frame.size();
    if (n < kShortestFrame || frame.front() != kSTX || frame.back() != kETX) {
        ++badFrames_;
        return;
    }
    // The payload is everything between STX and the 4 checksum digits: for the shortest frame of
    // 12 characters it is the 6 header digits, and the checksum sits at 7-10.
    const QString payload = frame.mid(1, n - 2 - kChecksumDigits);
    const QString checksum = frame.mid(n - 1 - kChecksumDigits, kChecksumDigits);
    // A raw flash write carries the image's characters as they are after its address.
    const qsizetype hexPart = payload.mid(4, 2) == hex(cmdWriteLocFlashRaw, 2) ? kRawWriteHexDigits : n;
    // No even-length check: an address change with a 7-digit serial has an odd payload.
    if (!isHexText(payload.left(hexPart)) || !isHexText(checksum) ||
        HexToInt(checksum) != FrameChecksum(payload)) {
        ++badFrames_;
        return;
    }
    Request req;
    // Only the hex part is upper-cased, so the raw write's image characters reach the handler
    // untouched.
    req.payload = payload.left(hexPart).toUpper() + payload.mid(hexPart);
    req.destination = static_cast<int>(HexToInt(req.payload.mid(0, 2)));
    req.command = static_cast<int>(HexToInt(req.payload.mid(4, 2)));
    req.params = req.payload.mid(6);
    // Counting happens before dispatch, so unknown commands, silent units and ignored requests are
    // all counted here.
    ++received_[req.command];
    payloads_ << req.payload;
    ++exchanges_;
    // exchanges_ is at least 1 here, so an interrupt setting of 0 or less never fires.
    if (exchanges_ == scenario_.interruptAtExchange)
        std::raise(scenario_.interruptSignal);
    // A countdown of k unplugs on the k-th frame after it was set; the frame is still dispatched
    // afterwards, and 0 means off.
    if (unplugCountdown_ > 0 && --unplugCountdown_ == 0 && adaptor_)
        adaptor_->unplug();
    // One store decision per frame: a broadcast write that runs on every unit consults mayStore
    // once, so all units share the outcome and each AckNotStored fault is consumed only once.
    storeDecision_.reset();
    if (watcher_)
        watcher_(req.command);
    dispatch(req);
}

// Broadcasts are handled in three ways: a BroadcastOnly command runs once with the ChargePoint as
// unit and may reply; a broadcastToEach command runs on every non-silent unit and its replies are
// discarded; anything else is ignored.
void VirtualStation::dispatch(const Request& req) {
    const auto it = commands().find(req.command);
    if (it == commands().end()) {
        ++unknown_;
        return;
    }
    const Command& cmd = it->second;
    if (req.destination == kBroadcastAddress) {
        if (cmd.reach == Reach::BroadcastOnly) {
            if (auto r = (this->*cmd.handler)(chargePoint_, req))
                reply(req, *r);
        } else if (cmd.broadcastToEach) {
            if (!isSilent(chargePoint_.address))
                (this->*cmd.handler)(chargePoint_, req);
            for (auto& [address, box] : boxes_) {
                if (!isSilent(address))
                    (this->*cmd.handler)(box, req);
            }
        } else {
            ++ignored_;
        }
        return;
    }
    // A missing or silent unit is not counted as ignored, unlike a request the reach rules reject.
    Unit* u = unit(req.destination);
    if (!u || isSilent(req.destination))
        return;  // nobody on the bus answers to that address
    const bool isChargePoint = u == &chargePoint_;
    // Reach rules: BroadcastOnly commands are never taken directed, ChargePoint commands only by
    // the ChargePoint, Box commands only by a box, AnyUnit by both.
    if (cmd.reach == Reach::BroadcastOnly || (cmd.reach == Reach::ChargePoint && !isChargePoint) ||
        (cmd.reach == Reach::Box && isChargePoint)) {
        ++ignored_;
        return;
    }
    if (auto r = (this->*cmd.handler)(*u, req))
        reply(req, *r);
}

// Negative address, command or unit fields are wildcards. An address fault only matches memory
// commands whose leading address digits equal it: 0x100 matches a 16-bit read with params 010010.
bool VirtualStation::matches(const Fault& f, const Request& req) {
    if (f.address >= 0) {
        const bool memory = req.command == cmdReadEeprom16 || req.command == cmdWriteEeprom16 ||
                            req.command == cmdEraseEeprom16 || req.command == cmdReadEeprom32 ||
                            req.command == cmdWriteEeprom32 || req.command == cmdEraseEeprom32 ||
                            req.command == cmdReadFlash;
        const int digits = req.command == cmdReadFlash ? 8 : addressDigits(req.command);
        if (!memory || HexToInt(req.params.left(digits)) != static_cast<quint64>(f.address))
            return false;
    }
    return (f.command < 0 || f.command == req.command) && (f.unit < 0 || f.unit == req.destination);
}

// skip is used up before count; a count of 0 means used up and a negative count never runs out.
// With skip 2 and count 1 the third matching request is the only one hit.
bool VirtualStation::takeFault(Fault& f) {
    if (f.skip > 0) {
        --f.skip;
        return false;
    }
    if (f.count == 0)
        return false;
    if (f.count > 0)
        --f.count;
    return true;
}

// The 2^32 scale reads each draw as a 32-bit value: rate 0.25 passes draws below 2^30. A rate of 1
// or more always passes.
bool VirtualStation::roll(double rate) {
    // Straight from the generator, so a seed replays the same on every platform.
    return static_cast<double>(random_()) < rate * 4294967296.0;
}

// Every matching AckNotStored fault takes one use, not just the first, and the handler still
// acknowledges the write when the decision is not to store.
bool VirtualStation::mayStore(const Request& req) {
    if (!storeDecision_) {
        bool store = true;
        for (Fault& f : faults_) {
            if (f.kind == Fault::Kind::AckNotStored && matches(f, req) && takeFault(f))
                store = false;
        }
        storeDecision_ = store;
    }
    return *storeDecision_;
}

void VirtualStation::reply(const Request& req, const QString& payload) {
    bool drop = false;
    bool corrupt = false;
    bool duplicate = false;
    int extraMs = 0;
    QString sent = payload;
    // Matching faults apply in list order, each one using up one use; several Late faults add
    // their delays and data faults edit the result of the ones before.
    for (Fault& f : faults_) {
        if (f.kind == Fault::Kind::AckNotStored || !matches(f, req) || !takeFault(f))
            continue;
        switch (f.kind) {
            case Fault::Kind::Drop:
                drop = true;
                break;
            case Fault::Kind::Corrupt:
                corrupt = true;
                break;
            case Fault::Kind::Late:
                extraMs += f.delayMs;
                break;
            case Fault::Kind::Duplicate:
                duplicate = true;
                break;
            case Fault::Kind::EmptyData:
                // Keeps the 6 header digits plus the digits the command echoes back, dropping all
                // data.
                sent = sent.left(kHeaderDigits + replyShapeFor(req.command).echoDigits);
                break;
            case Fault::Kind::ZeroData: {
                const qsizetype start = kHeaderDigits + replyShapeFor(req.command).echoDigits;
                sent =
                    sent.left(start) + QString(std::max<qsizetype>(0, sent.size() - start), QLatin1Char('0'));
                break;
            }
            case Fault::Kind::ShortData:
                sent.chop(f.digits);
                break;
            case Fault::Kind::NonHexData:
                if (!sent.isEmpty())
                    sent.back() = QLatin1Char('G');
                break;
            case Fault::Kind::AckNotStored:
                break;
        }
    }
    // The corrupt roll still happens when drop is already set, so each reply draws the same number
    // of values whatever the outcome, and a seed replays the same sequence.
    if (dropRate_ > 0 && roll(dropRate_))
        drop = true;
    if (corruptRate_ > 0 && roll(corruptRate_))
        corrupt = true;
    if (drop) {
        ++repliesDropped_;
        return;
    }
    // A dropped reply returns before this point and is counted only in repliesDropped_.
    QString frame = BuildFrame(sent);
    if (corrupt) {
        // One checksum digit off, as a flipped bit on the bus would leave it.
        const qsizetype last = 1 + sent.size() + kChecksumDigits - 1;
        frame[last] = hex((HexToInt(QString(frame[last])) + 1) % 16, 1)[0];
    }
    transmit(frame, latencyMs_ + extraMs);
    // The copy goes out with the same delay and is counted as a second reply sent.
    if (duplicate)
        transmit(frame, latencyMs_ + extraMs);
}

// Counted even with no adaptor attached, in which case the frame goes nowhere.
void VirtualStation::transmit(const QString& frame, int delayMs) {
    ++repliesSent_;
    if (adaptor_)
        adaptor_->sendFrame(frame, delayMs);
}

// Unsolicited messages bypass reply, so no fault touches them.
void VirtualStation::sendMessage(const QString& payload, int delayMs) {
    transmit(BuildFrame(payload), delayMs);
}

// ---------------------------------------------------------------- handlers

std::optional<QString> VirtualStation::onVersions(Unit& u, const Request& req) {
    // Data: 4 digits of software version, 4 of connector version, 2 of build number.
    return replyHead(u.address, req.command) + hex(swVersion_, 4) + hex(connectorVersion_, 4) +
           hex(static_cast<quint64>(buildNumber_), 2);
}

// Build number 42 gives the text KV-CP fw build 42.0 after the header.
std::optional<QString> VirtualStation::onBuildNumber(Unit& u, const Request& req) {
    const QString text =
        QString::fromLatin1(kBuildTextPrefix.data(), static_cast<qsizetype>(kBuildTextPrefix.size())) +
        QString::number(buildNumber_) + QStringLiteral(".0");
    return replyHead(u.address, req.command) + text;
}

// Only exactly 2 parameter digits are accepted; the reply is the bare header.
std::optional<QString> VirtualStation::onResetAll(Unit& u, const Request& req) {
    if (req.params.size() != 2) {
        ++ignored_;
        return std::nullopt;
    }
    return replyHead(u.address, req.command);
}

// Never answers; the table only allows it as a broadcast.
std::optional<QString> VirtualStation::onResetConnectors(Unit&, const Request&) {
    return std::nullopt;
}

// 11 digits such as 1234567 05 03 give serialDigits 7 and form 3; any other length or a mismatched
// form is ignored.
std::optional<QString> VirtualStation::onChangeAddress(Unit&, const Request& req) {
    // serial (7 digits) + address + 03, or serial (8 digits) + address + 04
    const qsizetype serialDigits = req.params.size() - 4;
    const int form = static_cast<int>(HexToInt(req.params.right(2)));
    if (!((serialDigits == 7 && form == 3) || (serialDigits == 8 && form == 4))) {
        ++ignored_;
        return std::nullopt;
    }
    const auto serial = static_cast<quint32>(HexToInt(req.params.left(serialDigits)));
    const int newAddress = static_cast<int>(HexToInt(req.params.mid(serialDigits, 2)));
    if (newAddress < kFirstBoxAddress || newAddress > kLastBoxAddress) {
        ++ignored_;
        return std::nullopt;
    }
    const auto it =
        std::find_if(boxes_.begin(), boxes_.end(), [&](const auto& b) { return b.second.serial == serial; });
    // An unknown serial or a silent box gets no reply and is not counted as ignored.
    if (it == boxes_.end() || isSilent(it->first))
        return std::nullopt;
    const int oldAddress = it->first;
    if (oldAddress != newAddress) {
        // Both nodes are taken out before reinserting, so the map never holds two units under one
        // key; the swapped box keeps its memory and only changes address.
        auto moving = boxes_.extract(oldAddress);
        // Two boxes never share an address: one that held the new address takes the freed one.
        if (auto occupant = boxes_.extract(newAddress)) {
            occupant.key() = oldAddress;
            occupant.mapped().address = oldAddress;
            boxes_.insert(std::move(occupant));
        }
        moving.key() = newAddress;
        moving.mapped().address = newAddress;
        boxes_.insert(std::move(moving));
    }
    // The announcement names the ChargePoint as destination and the box's new address as source,
    // with the serial in 8 digits.
    return hex(kChargePointAddress, 2) + hex(newAddress, 2) + hex(cmdAddressAnnounce, 2) + hex(serial, 8);
}

std::optional<QString> VirtualStation::onReadConfig(Unit& box, const Request& req) {
    // Boxes older than version 57 and requests with parameters are ignored; the reply is
    // boxConfig's 86 digits after the header.
    if (box.version < kConfigCommandsFromVersion || !req.params.isEmpty()) {
        ++ignored_;
        return std::nullopt;
    }
    return replyHead(box.address, req.command) + boxConfig(box.address);
}

std::optional<QString> VirtualStation::onWriteConfig(Unit& box, const Request& req) {
    constexpr int kMaskDigits = 8;
    const QString record = req.params.mid(kMaskDigits);
    // The request is 8 mask digits followed by an even-length record of at most 86 digits.
    if (box.version < kConfigCommandsFromVersion || req.params.size() <= kMaskDigits ||
        record.size() % 2 != 0 || record.size() > kConfigRecordDigits) {
        ++ignored_;
        return std::nullopt;
    }
    const auto mask = static_cast<quint32>(HexToInt(req.params.left(kMaskDigits)));
    // Starting from the stored record means unmasked fields, and masked fields the record is too
    // short to hold, keep their EEPROM values. Mask 3 copies digits 0-1 and 2-3.
    QString merged = configRecord(box);
    for (std::size_t bit = 0; bit < std::size(kMaskedFields); ++bit) {
        const MaskedField& f = kMaskedFields[bit];
        if ((mask >> bit & 1) != 0 && record.size() >= f.firstDigit + f.digits)
            merged.replace(f.firstDigit, f.digits, record.mid(f.firstDigit, f.digits));
    }
    if (mayStore(req))
        storeConfig(box, merged);
    // Acknowledged even when mayStore decided against storing.
    return replyHead(box.address, req.command);
}

std::optional<QString> VirtualStation::onReadCcid(Unit& box, const Request& req) {
    // Boxes of version 279 name the ChargePoint as destination instead of the tool.
    const int from = box.version == kCcidFromChargePointVersion ? kChargePointAddress : kToolAddress;
    return hex(from, 2) + hex(box.address, 2) + hex(req.command, 2) + box.ccid;
}

std::optional<QString> VirtualStation::memoryRead(const SparseMemory& mem, const Request& req, int digits) {
    // Params must be the address plus a 2-digit length, so one read returns at most 255 bytes; a
    // range outside the memory is ignored.
    if (req.params.size() != digits + 2) {
        ++ignored_;
        return std::nullopt;
    }
    const qint64 address = static_cast<qint64>(HexToInt(req.params.left(digits)));
    const int length = static_cast<int>(HexToInt(req.params.mid(digits, 2)));
    if (!mem.contains(address, length)) {
        ++ignored_;
        return std::nullopt;
    }
    // The reply echoes the params before the data: 01000A reads 10 bytes from 0x100 and adds 20
    // hex digits.
    return replyHead(req.destination, req.command) + req.params +
           QString::fromLatin1(mem.read(address, length).toHex().toUpper());
}

std::optional<QString> VirtualStation::onReadEeprom(Unit& u, const Request& req) {
    return memoryRead(u.eeprom, req, addressDigits(req.command));
}

// Flash is one memory for the station whatever unit was addressed, and cmdReadFlash gets 8 address
// digits.
std::optional<QString> VirtualStation::onReadFlash(Unit&, const Request& req) {
    return memoryRead(flash_, req, addressDigits(req.command));
}

std::optional<QString> VirtualStation::onWriteEeprom(Unit& u, const Request& req) {
    const int digits = addressDigits(req.command);
    const qint64 address = static_cast<qint64>(HexToInt(req.params.left(digits)));
    const int length = static_cast<int>(HexToInt(req.params.mid(digits, 2)));
    // The length counts bytes, so the params must carry exactly 2 * length data digits after
    // address and length.
    if (req.params.size() != digits + 2 + 2 * length || !u.eeprom.contains(address, length)) {
        ++ignored_;
        return std::nullopt;
    }
    if (mayStore(req))
        u.eeprom.write(address, QByteArray::fromHex(req.params.mid(digits + 2).toLatin1()));
    // The acknowledgement echoes address and length but not the data.
    return replyHead(u.address, req.command) + req.params.left(digits + 2);
}

std::optional<QString> VirtualStation::onEraseEeprom(Unit& u, const Request& req) {
    const int digits = addressDigits(req.command);
    const qint64 first = static_cast<qint64>(HexToInt(req.params.left(digits)));
    const qint64 last = static_cast<qint64>(HexToInt(req.params.mid(digits)));
    // First and last are both inclusive: 01000 1FF in the 16-bit form, 010001FF, erases 0x100 to
    // 0x1FF, 256 bytes.
    if (req.params.size() != 2 * digits || last < first || !u.eeprom.contains(first, last - first + 1)) {
        ++ignored_;
        return std::nullopt;
    }
    if (mayStore(req))
        u.eeprom.erase(first, last);
    return replyHead(u.address, req.command);
}

std::optional<QString> VirtualStation::onFirmware(Unit&, const Request& req) {
    FirmwareChoreography::Answer a;
    if (req.command == cmdEraseLocFlash)
        a = firmware_->eraseLocFlash(req.params);
    else if (req.command == cmdWriteLocFlashRaw)
        a = firmware_->writeLocFlashRaw(req.params);
    else
        a = firmware_->writeFirmwareInfo(req.params);
    // A refused firmware step is counted as ignored, but whatever reply the choreography gives is
    // still sent.
    if (!a.accepted)
        ++ignored_;
    return a.reply;
}

// ---------------------------------------------------------------- configuration record

void VirtualStation::storeConfig(Unit& box, const QString& record) {
    // Only fields the record holds completely are written, so a short record updates just its
    // leading fields.
    for (const ConfigField& f : kConfigFields) {
        if (record.size() >= f.recordDigit + 2 * f.bytes)
            box.eeprom.write(f.eepromByte,
                             QByteArray::fromHex(record.mid(f.recordDigit, 2 * f.bytes).toLatin1()));
    }
    // The time-out is multiplied by 10 and written big-endian: 0000001E (30) becomes 300, bytes 00
    // 00 01 2C at 80-83.
    if (record.size() >= kTimeOutDigit + 8) {
        const auto tenths = static_cast<quint32>(HexToInt(record.mid(kTimeOutDigit, 8)) * kTimeOutScale);
        box.eeprom.write(kTimeOutByte, QByteArray::fromHex(hex(tenths, 8).toLatin1()));
    }
}

QString VirtualStation::configRecord(const Unit& box) {
    // The zero fill is only a starting value; the fields and the time-out together overwrite every
    // digit.
    QString record(kConfigRecordDigits, QLatin1Char('0'));
    for (const ConfigField& f : kConfigFields)
        record.replace(f.recordDigit, 2 * f.bytes,
                       QString::fromLatin1(box.eeprom.read(f.eepromByte, f.bytes).toHex().toUpper()));
    const auto tenths =
        static_cast<quint32>(HexToInt(QString::fromLatin1(box.eeprom.read(kTimeOutByte, 4).toHex())));
    // Integer division drops the remainder, so a stored 305 reads back as 30 and storing it again
    // writes 300.
    record.replace(kTimeOutDigit, 8, hex(tenths / kTimeOutScale, 8));
    return record;
}

QString VirtualStation::boxConfig(int address) const {
    const Unit* box = unit(address);
    if (!box || box == &chargePoint_)
        return {};
    // Unlike configRecord, this is a straight dump: 0000, the time-out in 4 digits, then bytes
    // 84-122 as 78 digits in EEPROM order, 86 digits in all.
    const QByteArray e = box->eeprom.read(kConfigFirstByte, kConfigBytes);
    const quint32 tenths = static_cast<quint32>(HexToInt(QString::fromLatin1(e.left(4).toHex())));
    return QStringLiteral("0000") + hex(tenths / kTimeOutScale, 4) +
           QString::fromLatin1(e.mid(4).toHex().toUpper());
}

// ---------------------------------------------------------------- inspection and faults

VirtualStation::Unit* VirtualStation::unit(int address) {
    // The ChargePoint's address is checked first, so the box map never shadows it.
    if (address == kChargePointAddress)
        return &chargePoint_;
    const auto it = boxes_.find(address);
    return it == boxes_.end() ? nullptr : &it->second;
}

const VirtualStation::Unit* VirtualStation::unit(int address) const {
    return const_cast<VirtualStation*>(this)->unit(address);
}

bool VirtualStation::hasUnit(int address) const {
    return unit(address) != nullptr;
}

QList<int> VirtualStation::boxAddresses() const {
    QList<int> out;
    for (const auto& [address, box] : boxes_)
        out << address;
    return out;
}

QByteArray VirtualStation::eeprom(int address, qint64 at, int length) const {
    const Unit* u = unit(address);
    return u ? u->eeprom.read(at, length) : QByteArray();
}

void VirtualStation::setEeprom(int address, qint64 at, const QByteArray& bytes) {
    if (Unit* u = unit(address))
        u->eeprom.write(at, bytes);
}

QByteArray VirtualStation::flash(qint64 at, int length) const {
    return flash_.read(at, length);
}
void VirtualStation::setFlash(qint64 at, const QByteArray& bytes) {
    flash_.write(at, bytes);
}

quint32 VirtualStation::boxSerial(int address) const {
    const Unit* u = unit(address);
    // The ChargePoint and unknown addresses both give 0, as boxVersion does.
    return u && u != &chargePoint_ ? u->serial : 0;
}

unsigned VirtualStation::boxVersion(int address) const {
    const Unit* u = unit(address);
    return u && u != &chargePoint_ ? u->version : 0;
}

bool VirtualStation::isSilent(int address) const {
    return std::find(silent_.begin(), silent_.end(), address) != silent_.end();
}

void VirtualStation::addFault(const Fault& fault) {
    faults_.push_back(fault);
}
void VirtualStation::clearFaults() {
    faults_.clear();
}

void VirtualStation::setSilentUnit(int address, bool silent) {
    // Removing every copy before adding one keeps each address in the list at most once.
    silent_.erase(std::remove(silent_.begin(), silent_.end(), address), silent_.end());
    if (silent)
        silent_.push_back(address);
}

void VirtualStation::unplugAtExchange(int k) {
    // Negative counts become 0, which turns unplugging off.
    unplugCountdown_ = std::max(k, 0);
}

// Reseeding restarts the random sequence, so later drop and corrupt outcomes repeat for the same
// seed.
void VirtualStation::setRandomFaults(double dropRate, double corruptRate, quint32 seed) {
    dropRate_ = dropRate;
    corruptRate_ = corruptRate;
    random_.seed(seed);
}

int VirtualStation::received(int command) const {
    const auto it = received_.find(command);
    return it == received_.end() ? 0 : it->second;
}

// Only counters are cleared; memories, faults, silent units and the unplug countdown are left as
// they are.
void VirtualStation::resetCounters() {
    received_.clear();
    payloads_.clear();
    exchanges_ = 0;
    badFrames_ = 0;
    unknown_ = 0;
    ignored_ = 0;
    repliesSent_ = 0;
    repliesDropped_ = 0;
}

}  // namespace sd::sim
