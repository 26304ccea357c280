// The firmware image file (.kvr): a header line that carries its own checksum, the CRC and length of the body
// and the versions inside, and the text as it travels into the ChargePoint's flash in 44-character pieces.
// Plain functions, no widgets and no station: the update dialog, the command line and the virtual station
// all judge an image with these.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace sd {

// With its 6-digit address a flash write of 44 characters is one 63-character frame, one report.
inline constexpr int kFirmwarePieceLength = 44;
inline constexpr int kFirmwareEraseBlockCode = 3;  // 64 KiB blocks, for every module
inline constexpr qint64 kFirmwareEraseBlockBytes = 0x10000;
inline constexpr std::uint32_t kFirmwareCrcGenerator = 0x04C11DB7;
// The body starts at this character of the header (0-based): after the two checks, at the length field.
inline constexpr int kFirmwareBodyStart = 12;

// What an update of each kind of image needs: `upd_Module` 1 ChargePoint and 2 ChargeBox images of stations
// below 256, 3 stations 256-1023, 4 stations from 1024.
struct FirmwareModule {
    int module;
    int checkTimeoutS;  // how long the station may take to check the transferred image
    qint64 flashStart;
    int blocks;  // 64 KiB blocks erased before the transfer
};
// None outside 1-4.
const FirmwareModule* firmwareModule(int module);
// The module the Station page chooses for a station version and the image's first line; 0 when a station
// below 256 gets an image whose header names neither "CHARGEPOINT" nor "CHARGEBOX" from position 25.
int firmwareModuleFor(unsigned swVer, const QString& headerLine);

// The header's fields as read; a field with a character that is not a hex digit reads as 0.
struct FirmwareHeader {
    std::uint16_t headerCheck = 0;
    std::uint32_t bodyCrc = 0;
    std::uint32_t bodyLength = 0;
    unsigned chargePointVersion = 0;  // 0: no ChargePoint part
    unsigned chargeBoxVersion = 0;    // 0: no ChargeBox part
};
FirmwareHeader readFirmwareHeader(const QString& headerLine);

// The versions the update follows, after the module rule: a ChargePoint image (module 1) has no ChargeBox
// part; a ChargeBox image (module 2) carries the box version where the ChargePoint's would stand.
struct FirmwareVersions {
    unsigned chargePoint = 0;
    unsigned chargeBox = 0;
};
FirmwareVersions firmwareVersions(const QString& headerLine, int module);

// A version as the user reads it: "1280 (0x0500)", or "none".
QString firmwareVersionText(unsigned version);
// What both front ends ask before an update erases the ChargePoint's image area; the default answer is No.
QString firmwareUpdateQuestion(const QString& path, const FirmwareVersions& versions, unsigned swVersion);

// The whole text as it is sent: the lines joined with CR LF, a CR LF after the last, whatever line ends the
// file had.
QString firmwareText(const QStringList& lines);
// What the body check and the body length cover: the text from the header's length field on.
QString firmwareBody(const QString& text);

enum class FirmwareProblem {
    None,
    Empty,      // no lines at all
    WrongFile,  // a check fails, or a character could not travel inside a frame
};
struct FirmwareCheck {
    FirmwareProblem problem = FirmwareProblem::None;
    QString detail;  // what failed, for the command line's check report; empty when none
    bool ok() const { return problem == FirmwareProblem::None; }
};
// The header check, the body check and the body length, then the characters: STX, ETX, NUL and 0xFF would
// end or cut the frame that carries them and a character above 0xFF has no byte in flash, so an image holding
// any of them is refused before anything is erased.
FirmwareCheck checkFirmwareText(const QString& text);
FirmwareCheck checkFirmwareLines(const QStringList& lines);

// Whether the text fits the flash area the module erases for it; a larger image would be written over
// memory that was not erased, or past the 24-bit address of the raw writes.
FirmwareCheck checkFirmwareFits(const QString& text, int module);

// The text cut into the pieces the transfer writes, the last one shorter.
QStringList firmwarePieces(const QString& text);

}  // namespace sd
