// Device and memory commands: devices, version, restart, eeprom read, flash read.
#include "cli/Commands.h"

#include "link/Communicatie.h"
#include "link/Conversie.h"
#include "link/USBHIDCtrl.h"

#include <QJsonArray>

namespace sd::cli {

namespace {

// Older firmware addresses its EEPROM with 16 bits, everything else with 32; nothing may wrap round to 0.
constexpr qint64 kAddressLimit16 = 0x10000;
constexpr qint64 kAddressLimit32 = qint64{1} << 32;
constexpr qint64 kMaxEepromRead = 0x100000;
constexpr qint64 kMaxFlashRead = 0x1000000;
constexpr int kFirstBox = 1;
constexpr int kLastBox = 20;

// Decodes the hex text into bytes and prints 16 per line: the line's address, each byte in hex,
// then the bytes as text, with any byte outside 0x20 to 0x7E shown as a dot. For 20 bytes at
// 0x100, the second line starts at 0x110, holds 4 bytes and pads the 12 missing slots with three
// spaces each, so its text column lines up with the first line's.
QString hexDump(qint64 address, const QString& hex) {
    QStringList lines;
    const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
    constexpr int kPerLine = 16;
    for (qsizetype i = 0; i < bytes.size(); i += kPerLine) {
        QString hexPart;
        QString ascii;
        for (qsizetype j = i; j < i + kPerLine; ++j) {
            if (j < bytes.size()) {
                const auto b = static_cast<unsigned char>(bytes[j]);
                hexPart += FormatHex(1, 8, b) + QLatin1Char(' ');
                ascii += b >= 0x20 && b < 0x7F ? QChar(b) : QLatin1Char('.');
            } else {
                hexPart += QLatin1String("   ");
            }
        }
        lines << FormatHex(7, 8, static_cast<std::uint64_t>(address + i)) + QLatin1String("  ") + hexPart +
                     QLatin1String(" |") + ascii + QLatin1Char('|');
    }
    return lines.join(QLatin1Char('\n'));
}

// The end may equal the limit but not pass it. With the 16-bit limit, ADDR 0xFFF0 and LEN 0x10
// pass, while LEN 0x11 is refused. Parsed ADDR stays below 2^32 and LEN at most 2^24, so the
// qint64 sum cannot overflow.
void checkRange(qint64 addr, qint64 len, qint64 limit) {
    if (addr + len > limit) {
        throw UsageError(QStringLiteral("ADDR + LEN goes beyond the address range (0x%1) of this station")
                             .arg(limit, 0, 16));
    }
}

// The 32-bit check comes first, before anything is sent to the station. The station's version then
// decides whether the tighter 16-bit limit applies, and only to EEPROM.
int memoryRead(Context& c, bool flash, int unit, qint64 addr, qint64 len) {
    checkRange(addr, len, kAddressLimit32);
    const unsigned sw = stationVersion(c);
    if (!flash && sw < 256)
        checkRange(addr, len, kAddressLimit16);
    TComChargeStation& com = c.station().com();
    CliProgress progress(c.err);
    // The link reports progress to this local bar during the read. It is detached afterwards so
    // the link keeps no pointer to it once it goes out of scope.
    com.setComProgressBar(&progress);
    if (flash)
        com.ProgressFlashLength(sw, addr, len, true);
    else
        com.ProgressEEPROMLength(sw, addr, len, true);
    const QString data = flash ? com.ReadFlash(unit, sw, addr, len) : com.ReadEEPROM(unit, sw, addr, len);
    com.setComProgressBar(nullptr);
    // The data comes back as hex text, two characters per byte, so a full answer is exactly 2 *
    // LEN characters. When LEN is 0 an empty answer is complete: the JSON is filled in, but no
    // dump is printed.
    if (data.size() != 2 * len) {
        // Without a reply the link has said why; an answer of the wrong length it may not have.
        if (!data.isEmpty() || com.ReplyReceived()) {
            c.prompter.error(
                QStringLiteral("The station's answer to the %1 read was incomplete: %2 of %3 bytes.")
                    .arg(flash ? QStringLiteral("flash") : QStringLiteral("EEPROM"))
                    .arg(data.size() / 2)
                    .arg(len));
        }
        return kFailed;
    }
    c.json[QStringLiteral("unit")] = unit;
    c.json[QStringLiteral("address")] = addr;
    c.json[QStringLiteral("length")] = len;
    c.json[QStringLiteral("data")] = data;
    if (len > 0)
        c.line(hexDump(addr, data));
    return kOk;
}

}  // namespace

// The device names and adaptor paths are printed before presence is checked, so they appear even
// when the command ends with kNoStation. A busy adaptor is reported in the JSON under adaptorBusy.
int cmdDevices(Context& c) {
    // Lists the devices even when another process holds the adaptor, and says so.
    Session& s = c.station(false);
    QJsonArray list;
    for (const QString& name : s.hid().deviceList()) {
        c.line(name);
        list.append(name);
    }
    // Several lines on one PC: each adaptor by the path --adaptor picks it by.
    const QStringList paths = s.hid().adaptorPaths();
    for (const QString& path : paths)
        c.line(QStringLiteral("Station adaptor at %1").arg(path));
    const bool present = s.adaptorPresent();
    c.json[QStringLiteral("devices")] = list;
    c.json[QStringLiteral("adaptorPaths")] = QJsonArray::fromStringList(paths);
    c.json[QStringLiteral("adaptorPresent")] = present;
    if (!present) {
        // A specific path is named only when adaptors were found and --adaptor chose one that is
        // not among the usable ones. Otherwise the message is the generic one.
        const QString why = paths.isEmpty() || c.options.adaptorPath.isEmpty()
                                ? QStringLiteral("No station adaptor found.")
                                : QStringLiteral("No station adaptor at %1.").arg(c.options.adaptorPath);
        c.line(why);
        c.prompter.error(why);
        return kNoStation;
    }
    if (const QString busy = s.adaptorUnusable(); !busy.isEmpty()) {
        c.json[QStringLiteral("adaptorBusy")] = busy;
        return kNoStation;
    }
    c.json[QStringLiteral("adaptorKind")] = adaptorKind(s.com());
    c.line(QStringLiteral("Station adaptor: %1").arg(adaptorKind(s.com())));
    return kOk;
}

// ReplyReceived is checked right after each query it confirms, so an error message can say which
// of the two queries went unanswered.
int cmdVersion(Context& c) {
    const unsigned sw = stationVersion(c);
    TComChargeStation& com = c.station().com();
    // Every part of the answer must have arrived: the link has shown its message, this says which part.
    const unsigned conn = com.GetFirmwareVersionconn();
    if (!com.ReplyReceived()) {
        c.prompter.error(QStringLiteral("The charge station did not answer the connector-version query."));
        return kFailed;
    }
    const QString build = com.GetFirmwareVersionBuildnr(static_cast<int>(sw));
    // An empty build number is an answer only where none is asked for (older firmware) or none is sent.
    if (build.isEmpty() && !com.ReplyReceived()) {
        c.prompter.error(QStringLiteral("The charge station did not answer the build-number query."));
        return kFailed;
    }
    const QString product = com.adaptorProductName();
    // The same version values go to both the text lines and the JSON fields, with a missing build
    // number printed as a dash.
    c.line(QStringLiteral("ChargePoint version: 0x%1 (%2)").arg(FormatHex(3, 8, sw)).arg(sw));
    c.line(QStringLiteral("Connector version:   0x%1 (%2)").arg(FormatHex(3, 8, conn)).arg(conn));
    c.line(QStringLiteral("Build number:        %1").arg(build.isEmpty() ? QStringLiteral("-") : build));
    c.line(QStringLiteral("Adaptor:             %1 (%2)").arg(adaptorKind(com), product));
    c.json[QStringLiteral("chargePointVersion")] = static_cast<int>(sw);
    c.json[QStringLiteral("chargePointVersionHex")] = FormatHex(3, 8, sw);
    c.json[QStringLiteral("connectorVersion")] = static_cast<int>(conn);
    c.json[QStringLiteral("buildNumber")] = build;
    c.json[QStringLiteral("adaptorKind")] = adaptorKind(com);
    c.json[QStringLiteral("adaptorProduct")] = product;
    return kOk;
}

int cmdRestart(Context& c) {
    stationVersion(c);
    TComChargeStation& com = c.station().com();
    // Success here means only that the station confirmed the restart request.
    com.RestartStation();
    if (!com.ReplyReceived()) {
        c.prompter.error(QStringLiteral("The charge station did not confirm the restart."));
        return kFailed;
    }
    c.line(QStringLiteral("Restart sent; the charge station confirmed it."));
    c.json[QStringLiteral("restarted")] = true;
    return kOk;
}

int cmdEepromRead(Context& c) {
    // UNIT is first parsed within 0 to 0xFF and then narrowed to the ChargePoint address or a
    // charge box from 1 to 20. For example, 21 is refused as a usage error.
    const int unit = static_cast<int>(parseNumber(c.arg(0), "UNIT", 0, 0xFF));
    const bool box = unit >= kFirstBox && unit <= kLastBox;
    if (unit != kChargePointAddress && !box) {
        throw UsageError(
            QStringLiteral("UNIT must be 0x80 (the ChargePoint) or 1 to 20 (a charge box), not \"%1\"")
                .arg(c.arg(0)));
    }
    // ADDR and LEN are each bounded here; whether they fit together is checked in memoryRead once
    // the firmware version is known. EEPROM reads are capped at 1 MiB.
    const qint64 addr = parseNumber(c.arg(1), "ADDR", 0, kAddressLimit32 - 1);
    const qint64 len = parseNumber(c.arg(2), "LEN", 0, kMaxEepromRead);
    return memoryRead(c, false, unit, addr, len);
}

int cmdFlashRead(Context& c) {
    const qint64 addr = parseNumber(c.arg(0), "ADDR", 0, kAddressLimit32 - 1);
    const qint64 len = parseNumber(c.arg(1), "LEN", 0, kMaxFlashRead);
    // Flash is always read from the ChargePoint unit, with reads capped at 16 MiB.
    return memoryRead(c, true, kChargePointAddress, addr, len);
}

}  // namespace sd::cli
