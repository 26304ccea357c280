// The command codes of the station bus and the form of each command's reply, shared by the link that sends
// them and the virtual station that answers them.
#pragma once

#include "platform/HexDigit.h"

#include <QStringView>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace sd {

enum StationCommand : int {
    cmdChangeAddress = 0x11,
    cmdReadConConfig = 0x33,
    cmdWriteConConfig = 0x34,
    cmdResetConnectors = 0x35,
    cmdBuildNumber = 0x40,
    cmdReadCcid = 0x43,
    cmdAddressAnnounce = 0x6A,  // a box announcing itself under its new address
    // The messages of a firmware update, which the link watches for rather than requests.
    cmdFirmwareStart = 0xE0,
    cmdFirmwareBoxReady = 0xE1,
    cmdFirmwareData = 0xE2,
    cmdFirmwareBoxReceived = 0xE3,
    cmdFirmwareBoxProgrammed = 0xE4,
    cmdFirmwareFinished = 0xE5,
    cmdVersions = 0xEB,
    cmdWriteFirmwareInfo = 0xEC,
    cmdFirmwareStatus = 0xED,
    cmdReadEeprom16 = 0xF0,
    cmdWriteEeprom16 = 0xF1,
    cmdEraseEeprom16 = 0xF2,
    cmdReadFlash = 0xF3,
    cmdEraseLocFlash = 0xF5,
    cmdWriteLocFlashRaw = 0xF7,
    cmdReadEeprom32 = 0xF8,
    cmdWriteEeprom32 = 0xF9,
    cmdEraseEeprom32 = 0xFA,
    cmdResetAll = 0xFB,
};

// What a reply holds after its three header bytes and the parameters it echoes.
enum class ReplyForm {
    Unread,       // nothing there is read
    Hex,          // at least `digits` hex digits: the fields the command reads
    MemoryBytes,  // exactly two hex digits for every byte the echoed length asked for
    Text,         // characters as they stand; the field read starts after `digits` of them and ends at a '.'
};

struct ReplyShape {
    int command;
    int echoDigits;  // the request's parameters repeated after the header (address and length, …)
    ReplyForm form;
    int digits;
};

// One row per command the tool sends. A reply that does not have its command's shape is no reply: the
// request is sent again and finally fails as unanswered, never decoded from a short or garbled frame.
inline constexpr ReplyShape kReplyShapes[] = {
    {cmdChangeAddress, 0, ReplyForm::Unread, 0},
    {cmdReadConConfig, 0, ReplyForm::Hex, 86},
    {cmdWriteConConfig, 0, ReplyForm::Unread, 0},
    {cmdResetConnectors, 0, ReplyForm::Unread, 0},
    {cmdBuildNumber, 0, ReplyForm::Text, 15},  // a 15-character prefix, the build number, a '.'
    {cmdReadCcid, 0, ReplyForm::Hex, 18},
    {cmdVersions, 0, ReplyForm::Hex, 10},  // firmware version, connector version, build number
    {cmdWriteFirmwareInfo, 0, ReplyForm::Unread, 0},
    {cmdReadEeprom16, 4 + 2, ReplyForm::MemoryBytes, 0},
    {cmdWriteEeprom16, 4 + 2, ReplyForm::Unread, 0},
    {cmdEraseEeprom16, 0, ReplyForm::Unread, 0},
    {cmdReadFlash, 8 + 2, ReplyForm::MemoryBytes, 0},
    {cmdEraseLocFlash, 8 + 2, ReplyForm::Unread, 0},
    {cmdWriteLocFlashRaw, 0, ReplyForm::Unread, 0},
    {cmdReadEeprom32, 8 + 2, ReplyForm::MemoryBytes, 0},
    {cmdWriteEeprom32, 8 + 2, ReplyForm::Unread, 0},
    {cmdEraseEeprom32, 0, ReplyForm::Unread, 0},
    {cmdResetAll, 0, ReplyForm::Unread, 0},
};

constexpr const ReplyShape& replyShapeFor(int command) {
    for (const ReplyShape& s : kReplyShapes) {
        if (s.command == command)
            return s;
    }
    throw std::logic_error("no reply shape for station command " + std::to_string(command));
}

inline bool isHexText(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return hexDigitValue(c) >= 0; });
}

// Whether a reply payload (header bytes first, no checksum) holds what its command reads.
inline bool replyHoldsItsData(const ReplyShape& shape, QStringView payload) {
    constexpr qsizetype kHeaderDigits = 6;
    if (shape.form == ReplyForm::Unread)
        return true;
    if (payload.size() < kHeaderDigits + shape.echoDigits)
        return false;
    const QStringView data = payload.mid(kHeaderDigits + shape.echoDigits);
    switch (shape.form) {
        case ReplyForm::Unread:
            return true;
        case ReplyForm::Hex:
            return data.size() >= shape.digits && isHexText(data.left(shape.digits));
        case ReplyForm::MemoryBytes: {
            const QStringView length = payload.mid(kHeaderDigits + shape.echoDigits - 2, 2);
            if (shape.echoDigits < 2 || !isHexText(length))
                return false;
            const int bytes = hexDigitValue(length[0]) * 16 + hexDigitValue(length[1]);
            return data.size() == 2 * bytes && isHexText(data);
        }
        case ReplyForm::Text:
            return data.indexOf(u'.', shape.digits) > shape.digits;
    }
    return false;
}

}  // namespace sd
