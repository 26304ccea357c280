/*
 * Converts between numbers, characters and upper-case hex digits, and computes the frame checksum
 * and the polynomial CRC. FormatHex gets a digit count from a width code through digitsForCode,
 * masks the value to that width and writes the digits with hexDigits. TextToHex writes each
 * character with hexAtLeast. TextChecksum and FrameChecksum share sumXor, and TextCrcOfLines joins
 * its lines with CR LF before passing them to TextCrc.
 */
#include "link/Conversie.h"

#include "platform/HexDigit.h"

#include <array>

namespace sd {

namespace {

struct WidthRow {
    std::uint8_t code;
    int digits;
};
// Codes 0..15 are code + 1 digits; the rest follow this table.
constexpr std::array<WidthRow, 12> kWidthTable{{{16, 2},
                                                {24, 2},
                                                {17, 8},
                                                {18, 8},
                                                {19, 8},
                                                {21, 8},
                                                {22, 8},
                                                {20, 16},
                                                {23, 1},
                                                {25, 4},
                                                {27, 4},
                                                {26, 0}}};
constexpr std::uint8_t kCodeByBits = 26;

// Code 26 rounds the bit count up to whole digits, so 13 bits give (13 - 1) / 4 + 1 = 4 digits. An
// unknown code gives 0, which FormatHex returns as an empty text.
int digitsForCode(std::uint8_t code, int bits) {
    if (code <= 15)
        return code + 1;
    if (code == kCodeByBits)
        return bits >= 1 && bits <= 64 ? (bits - 1) / 4 + 1 : 0;
    for (const auto& row : kWidthTable) {
        if (row.code == code)
            return row.digits;
    }
    return 0;
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Digits are filled from the last one backwards, so a value wider than `digits` loses its high
// digits: 0x1234 with 2 digits gives "34".
QString hexDigits(std::uint64_t value, int digits) {
    QString out(digits, QLatin1Char('0'));
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = QLatin1Char(kHexDigits[value & 0xF]);
        value >>= 4;
    }
    return out;
}

// At least `minDigits` digits, more when the code needs them.
QString hexAtLeast(unsigned code, int minDigits) {
    // Adds one digit while bits remain above the current width, up to 8 digits. For 0x2013 with
    // minDigits 2, the shift by 8 leaves 0x20, so it goes to 3 digits; the shift by 12 leaves 2,
    // so it goes to 4; the shift by 16 leaves 0, so the result is "2013".
    int digits = minDigits;
    while (digits < 8 && (code >> (4 * digits)) != 0)
        ++digits;
    return hexDigits(code, digits);
}

}  // namespace

QString FormatHex(std::uint8_t code, int bits, std::uint64_t value) {
    const int digits = digitsForCode(code, bits);
    if (digits == 0)
        return {};
    // For code 26 the mask follows the bit count, not the digit count: 6 bits with value 0xFF give
    // 0x3F, shown as "3F". A shift by 64 is undefined in C++, so 64 bits take the full mask.
    const int usedBits = code == kCodeByBits ? bits : 4 * digits;
    const std::uint64_t mask = usedBits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << usedBits) - 1;
    return hexDigits(value & mask, digits);
}

QString TextToHex(const QString& text, bool wide) {
    QString out;
    out.reserve(text.size() * (wide ? 4 : 2));
    for (QChar c : text)
        out += hexAtLeast(c.unicode(), wide ? 4 : 2);
    return out;
}

QString CharsToHex(const QString& text) {
    return TextToHex(text, false);
}

std::uint64_t HexToInt(const QString& text) {
    std::uint64_t value = 0;
    for (QChar c : text) {
        const int d = hexDigitValue(c);
        if (d < 0)
            return 0;
        // Overflow is not checked, so every digit after the sixteenth pushes the oldest one out.
        value = value * 16 + static_cast<unsigned>(d);
    }
    return value;
}

QString HexToText(const QString& hex, bool wide) {
    const int group = wide ? 4 : 2;
    if (hex.size() % group != 0)
        throw SilentAbort();
    QString out;
    out.reserve(hex.size() / group);
    for (qsizetype i = 0; i < hex.size(); i += group)
        out += QChar(static_cast<char16_t>(HexToInt(hex.mid(i, group))));
    return out;
}

QString HexPairsToText(const QString& hex) {
    QString out;
    out.reserve(hex.size() / 2);
    // The loop condition i + 1 < size stops before an unpaired last character.
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2) {
        const int hi = hexDigitValue(hex[i]);
        const int lo = hexDigitValue(hex[i + 1]);
        if (hi < 0 || lo < 0)
            throw ConversionError(
                QStringLiteral("'%1' is not a valid integer value").arg(hex.mid(i, 2)).toStdString());
        out += QChar(static_cast<char16_t>(hi * 16 + lo));
    }
    return out;
}

std::uint16_t SwapBytes16(std::uint16_t v) {
    return static_cast<std::uint16_t>((v << 8) | (v >> 8));
}

std::uint32_t SwapBytes32(std::uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

namespace {
std::uint16_t sumXor(const QChar* chars, qsizetype n) {
    unsigned s = 0;
    unsigned x = 0;
    for (qsizetype i = 0; i < n; ++i) {
        s += chars[i].unicode();
        x ^= chars[i].unicode();
    }
    // The sum modulo 256 forms the high byte, and the xor is added on top. For "AB", the sum is
    // 0x83 and the xor is 0x03, giving 0x8303.
    return static_cast<std::uint16_t>(((s & 0xFF) * 256 + x) & 0xFFFF);
}
}  // namespace

std::uint16_t TextChecksum(const QString& text, int length, QChar terminator) {
    // A negative length, or one past the end, covers the whole text. A length of 0 instead counts
    // up to the first terminator.
    qsizetype n = length;
    if (n > text.size() || n < 0)
        n = text.size();
    if (n == 0) {
        // Up to and including the first terminator (a NUL terminator adds nothing to the value).
        const qsizetype p = text.indexOf(terminator);
        n = p < 0 ? text.size() : p + 1;
    }
    return sumXor(text.constData(), n);
}

std::uint16_t FrameChecksum(const QString& text) {
    return sumXor(text.constData(), text.size());
}

std::uint32_t TextCrc(const QString& text, int count, std::uint32_t generator) {
    int top = -1;
    // The leading term is the highest set bit among 1..31. A generator that has only bit 0, or no
    // bits, is a constant.
    for (int b = 31; b >= 1; --b) {
        if (generator & (std::uint32_t{1} << b)) {
            top = b;
            break;
        }
    }
    if (top < 0)
        return 0;  // a constant generator divides everything
    const std::uint64_t topBit = std::uint64_t{1} << top;
    std::uint64_t r = 0;
    // This is long division bit by bit. Whenever the remainder reaches the leading term, the
    // generator is xored in, which keeps r below topBit.
    auto shiftIn = [&](unsigned bit) {
        r = (r << 1) | bit;
        if (r & topBit)
            r ^= generator;
    };
    const qsizetype n = count <= 0 || count > text.size() ? text.size() : count;
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned byte = text[i].unicode() & 0xFF;
        for (int b = 7; b >= 0; --b)
            shiftIn((byte >> b) & 1);
    }
    // Shifting in 32 zero bits multiplies the message by x^32 before the remainder is taken.
    for (int i = 0; i < 32; ++i)
        shiftIn(0);
    return static_cast<std::uint32_t>(r);
}

std::uint32_t TextCrcOfLines(const QStringList& lines, std::uint32_t generator) {
    qsizetype size = 0;
    for (const auto& line : lines)
        size += line.size() + 2;
    QString text;
    text.reserve(size);
    for (const auto& line : lines) {
        text += line;
        text += QLatin1String("\r\n");
    }
    return TextCrc(text, 0, generator);
}

}  // namespace sd
