#include "link/ConnectorForms.h"

#include "link/Conversie.h"
#include "link/StationCommands.h"
#include "link/VersionTable.h"

#include <array>

namespace sd::connectors {

namespace {

struct VersionLayout {
    unsigned fromVersion;
    Layout layout;
};
// Newest firmware first. Record: size, serial / version / counter byte, RF type byte, bytes kept for the
// placeholder serial; then the list block, settings blocks A and B and the RF table (address, bytes).
constexpr std::array<VersionLayout, 3> kLayouts{{
    {1024, {256, 0, 4, 6, 128, 8, {0x0D00, 5376}, {0x260B, 29}, {0x2640, 20}, {0x3200, 160}}},
    {256, {48, 0, 4, 6, -1, 7, {0x0400, 1008}, {0x090B, 29}, {0x0940, 20}, {0, 0}}},
    {0, {14, 2, 0, 10, -1, 7, {0x008C, 294}, {0, 0}, {0, 0}, {0, 0}}},
}};

struct ReplyPiece {
    int from;  // 1-based character of the reply data; 0: zeros
    int digits;
};
// ConData from the reply data R of 0x33, in ConData order.
constexpr std::array<ReplyPiece, 9> kConDataFromReply{{
    {37, 2},   // 1-2    light intensity
    {25, 8},   // 3-10   relay, inputs, meter
    {33, 4},   // 11-14  phase, cable lock
    {39, 20},  // 15-34  the yes/no settings and the charging delay
    {0, 4},    // 35-38  not used
    {5, 4},    // 39-42  connection time-out
    {9, 8},    // 43-50  status B interval
    {17, 8},   // 51-58  meter value interval
    {59, 28},  // 59-86
}};

struct EepromPiece {
    int firstByte;  // byte address in the box's EEPROM
    int bytes;
    bool inTenths;  // the box keeps the connection time-out in tenths: the record has it divided by 10
};
constexpr std::array<EepromPiece, 8> kConDataFromEeprom{{
    {98, 1, false},
    {92, 4, false},
    {96, 2, false},
    {99, 10, false},
    {80, 4, true},  // 35-42
    {84, 4, false},
    {88, 4, false},
    {109, 7, false},  // 59-72: the record ends here
}};

}  // namespace

Layout layoutFor(unsigned swVersion) {
    return rowForVersion(kLayouts, swVersion).layout;
}

quint32 presentSerial(quint32 value) {
    for (quint32 v = value; v != 0; v >>= 4) {
        if ((v & 0xF) > 9)
            return 0;
    }
    return value;
}

QString hexText(quint64 value, int minDigits) {
    return QString::number(value, 16).toUpper().rightJustified(minDigits, QLatin1Char('0'));
}

quint32 littleEndianAt(const QString& record, int byte, int bytes) {
    quint32 value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | quint32(HexToInt(record.mid(2 * (byte + i), 2)));
    return value;
}

QString noConData() {
    return QString(kConDataDigits, QLatin1Char('0'));
}

std::optional<QString> conDataFromReply(const QString& replyData) {
    if (replyData.size() < kConDataDigits || !isHexText(QStringView(replyData).left(kConDataDigits)))
        return std::nullopt;
    QString conData;
    for (const auto& piece : kConDataFromReply)
        conData += piece.from == 0 ? QString(piece.digits, QLatin1Char('0'))
                                   : replyData.mid(piece.from - 1, piece.digits);
    return conData;
}

std::optional<QString> conDataFromEeprom(const QString& image) {
    if (image.size() != 2 * kConEepromLength || !isHexText(image))
        return std::nullopt;
    QString conData;
    for (const auto& piece : kConDataFromEeprom) {
        const QString digits = image.mid(2 * (piece.firstByte - kConEepromAddress), 2 * piece.bytes);
        conData += piece.inTenths ? hexText(HexToInt(digits) / 10, 2 * piece.bytes) : digits;
    }
    return conData;
}

std::optional<std::vector<EepromWrite>> connectorListWrites(const QString& block, unsigned swVersion,
                                                            qint64 address) {
    const Layout l = layoutFor(swVersion);
    if (block.size() != 2 * l.list.length || !isHexText(block))
        return std::nullopt;
    const int s = l.recordBytes;
    std::vector<EepromWrite> writes{{address, block.left(2 * s)}};
    for (int n = 1; n <= kPositions; ++n) {
        const QString record = block.mid(2 * n * s, 2 * s);
        const qint64 at = address + qint64(n) * s;
        if (littleEndianAt(record, l.serialByte, 4) == kPlaceholderSerial)
            writes.push_back({at + l.keptBytes, record.mid(2 * l.keptBytes)});
        else
            writes.push_back({at, record});
    }
    return writes;
}

}  // namespace sd::connectors
