/*
 * Reads and judges a firmware image's text and prepares it for sending. The header line is read as
 * fixed-width hex fields. checkFirmwareText tests the header checksum, the body CRC, the body
 * length and the sendable characters, in that order. checkFirmwareFits compares the size with the
 * module's erased area from kModules. firmwareText joins the lines with CR LF, and that one text
 * is what the checks cover and what firmwarePieces cuts into 44-character writes.
 */
#include "station/FirmwareFile.h"

#include "link/Conversie.h"

namespace sd {

namespace {

// Each row gives the module, the seconds the station may take to check the image, the flash start
// and the 64 KiB blocks to erase. Module 3, for example, erases 32 blocks, 2 MiB from 0x200000.
constexpr FirmwareModule kModules[] = {
    {1, 30, 0x80000, 8},
    {2, 30, 0x50000, 3},
    {3, 90, 0x200000, 32},
    {4, 90, 0x000000, 128},
};

const QString kLineEnd = QStringLiteral("\r\n");

unsigned field(const QString& header, int from, int digits) {
    return static_cast<unsigned>(HexToInt(header.mid(from, digits)));
}

// The header is the text up to the first CR LF, or the whole text when it has none.
QString headerOf(const QString& text) {
    const qsizetype end = text.indexOf(kLineEnd);
    return end < 0 ? text : text.left(end);
}

QString hex(std::uint64_t value, int digits) {
    return FormatHex(static_cast<std::uint8_t>(digits - 1), 8, value);
}

// Where a character stands, as an editor counts: line and column from 1.
QString placeOf(const QString& text, qsizetype index) {
    const QStringView before = QStringView(text).left(index);
    const qsizetype line = before.count(u'\n') + 1;
    const qsizetype column = index - (before.lastIndexOf(u'\n') + 1) + 1;
    return QStringLiteral("line %1, column %2").arg(line).arg(column);
}

bool breaksFraming(QChar c) {
    const char16_t u = c.unicode();
    // Tested by checkFirmwareText on every character of the text, header included.
    return u == 0x00 || u == 0x02 || u == 0x03 || u >= 0xFF;
}

}  // namespace

const FirmwareModule* firmwareModule(int module) {
    for (const auto& m : kModules) {
        if (m.module == module)
            return &m;
    }
    return nullptr;
}

// The version thresholds are tested before the header, so a station from 256 up gets module 3 or 4
// whatever its image names.
int firmwareModuleFor(unsigned swVer, const QString& headerLine) {
    if (swVer >= 1024)
        return 4;
    if (swVer >= 256)
        return 3;
    // The older images name their controller instead of carrying versions; "CHARGEBOX" ends the line.
    const QString name = headerLine.mid(24, 11);
    // Characters 24..34 (0-based) are taken, so "CHARGEBOX" matches only when the line ends right
    // after its nine letters.
    if (name == QLatin1String("CHARGEPOINT"))
        return 1;
    if (name == QLatin1String("CHARGEBOX"))
        return 2;
    return 0;
}

FirmwareHeader readFirmwareHeader(const QString& headerLine) {
    FirmwareHeader h;
    h.headerCheck = static_cast<std::uint16_t>(field(headerLine, 0, 4));
    h.bodyCrc = static_cast<std::uint32_t>(field(headerLine, 4, 8));
    h.bodyLength = static_cast<std::uint32_t>(field(headerLine, 12, 8));
    h.chargePointVersion = field(headerLine, 20, 4);
    h.chargeBoxVersion = field(headerLine, 24, 4);
    return h;
}

FirmwareVersions firmwareVersions(const QString& headerLine, int module) {
    const FirmwareHeader h = readFirmwareHeader(headerLine);
    switch (module) {
        case 1:
            return {h.chargePointVersion, 0};
        case 2:
            return {0, h.chargePointVersion};
        // Any module other than 1 and 2 keeps both header fields as read.
        default:
            return {h.chargePointVersion, h.chargeBoxVersion};
    }
}

QString firmwareVersionText(unsigned version) {
    // Example: 10 gives "10 (0x000A)", four upper-case hex digits zero-filled; 0 gives "none".
    return version ? QStringLiteral("%1 (0x%2)")
                         .arg(version)
                         .arg(QString::number(version, 16).toUpper().rightJustified(4, QLatin1Char('0')))
                   : QStringLiteral("none");
}

QString firmwareUpdateQuestion(const QString& path, const FirmwareVersions& versions, unsigned swVersion) {
    return QStringLiteral(
               "The firmware image %1 (ChargePoint %2, ChargeBox %3) will be written into the station "
               "at version %4: the image area of the ChargePoint's flash is erased first.\r\n\r\n"
               "Are you sure?")
        .arg(path, firmwareVersionText(versions.chargePoint), firmwareVersionText(versions.chargeBox))
        .arg(swVersion);
}

QString firmwareText(const QStringList& lines) {
    // The exact length is summed first so the text is reserved once and never regrown per line.
    qsizetype size = 0;
    for (const auto& line : lines)
        size += line.size() + kLineEnd.size();
    QString text;
    text.reserve(size);
    for (const auto& line : lines) {
        text += line;
        text += kLineEnd;
    }
    return text;
}

QString firmwareBody(const QString& text) {
    // The body begins at header character 12, so it includes the length field itself, the version
    // fields, the rest of the header line and every CR LF.
    return text.mid(kFirmwareBodyStart);
}

FirmwareCheck checkFirmwareText(const QString& text) {
    if (text.isEmpty())
        return {FirmwareProblem::Empty, QStringLiteral("the file is empty")};
    const QString header = headerOf(text);
    const FirmwareHeader h = readFirmwareHeader(header);
    const QString body = firmwareBody(text);
    // The header's own checksum covers everything after its 4-digit check field.
    const std::uint16_t headerCheck = TextChecksum(header.mid(4), 0, QChar(0));
    if (header.size() < kFirmwareBodyStart + 8)
        return {FirmwareProblem::WrongFile,
                QStringLiteral("the header is too short to hold the body length")};
    if (h.headerCheck != headerCheck)
        return {FirmwareProblem::WrongFile, QStringLiteral("header check %1 does not match the header (%2)")
                                                .arg(header.left(4), hex(headerCheck, 4))};
    const std::uint32_t crc = TextCrc(body, 0, kFirmwareCrcGenerator);
    if (h.bodyCrc != crc)
        return {
            FirmwareProblem::WrongFile,
            QStringLiteral("body check %1 does not match the body (%2)").arg(header.mid(4, 8), hex(crc, 8))};
    // Compared in characters of the joined text, each CR LF counting two.
    if (h.bodyLength != static_cast<std::uint64_t>(body.size()))
        return {FirmwareProblem::WrongFile,
                QStringLiteral("body length %1 does not match the body (%2)")
                    .arg(header.mid(12, 8), hex(static_cast<quint64>(body.size()), 8))};
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (breaksFraming(text[i]))
            return {FirmwareProblem::WrongFile,
                    QStringLiteral("character U+%1 at %2 cannot be sent to the station")
                        .arg(hex(text[i].unicode(), 4), placeOf(text, i))};
    }
    return {};
}

FirmwareCheck checkFirmwareLines(const QStringList& lines) {
    // A list of empty lines is not empty here: it joins into CR LF pairs and then fails the
    // checks.
    if (lines.isEmpty())
        return {FirmwareProblem::Empty, QStringLiteral("the file is empty")};
    return checkFirmwareText(firmwareText(lines));
}

FirmwareCheck checkFirmwareFits(const QString& text, int module) {
    const FirmwareModule* m = firmwareModule(module);
    if (!m)
        return {FirmwareProblem::WrongFile, QStringLiteral("there is no firmware module %1").arg(module)};
    // Example: module 2 has room for 3 × 65536 = 196608, compared with the text's character count.
    const qint64 room = m->blocks * kFirmwareEraseBlockBytes;
    if (text.size() > room)
        return {FirmwareProblem::WrongFile,
                QStringLiteral("the image has %1 bytes, more than the %2 the station holds for it")
                    .arg(text.size())
                    .arg(room)};
    return {};
}

QStringList firmwarePieces(const QString& text) {
    QStringList pieces;
    // Example: a 100-character text reserves 100 / 44 + 1 = 3 and gives pieces of 44, 44 and 12.
    pieces.reserve(text.size() / kFirmwarePieceLength + 1);
    for (qsizetype i = 0; i < text.size(); i += kFirmwarePieceLength)
        pieces << text.mid(i, kFirmwarePieceLength);
    return pieces;
}

}  // namespace sd
