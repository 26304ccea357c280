/*
 * Checks the conversion helpers on fixed inputs. These are FormatHex's width codes, HexToInt's
 * parsing, text and hex encoding in narrow form (two digits per character) and wide form (four),
 * byte swapping, the sum-and-XOR checksums, and TextCrc. Bad input meets three behaviours, each
 * pinned down. HexToInt returns 0 and HexToText puts a NUL for an unreadable pair. A HexToText
 * length that does not fit throws SilentAbort, and HexPairsToText throws ConversionError on a
 * non-hex pair.
 */
#include "link/Conversie.h"

#include <gtest/gtest.h>

namespace sd {
namespace {

// Codes 0 to 15 in the table give code+1 digits, masked and zero-padded: code 3 turns 300 (0x12C)
// into 012C. Code 26 takes its width from bits, rounded up to whole digits, so 5 bits of 0xFF give
// 1F. Bits of 0 or 65, and codes 28 and 255, give an empty string.
TEST(FormatHex, WidthCodesMaskAndPad) {
    struct Case {
        std::uint8_t code;
        int bits;
        std::uint64_t value;
        const char* expected;
    } cases[] = {
        {1, 8, 0x1F3, "F3"},
        {3, 8, 300, "012C"},
        {5, 8, 0xABCDEF12, "CDEF12"},
        {6, 8, 0x1234567, "1234567"},
        {7, 8, static_cast<std::uint64_t>(-1), "FFFFFFFF"},
        {0, 8, 0x1A, "A"},
        {15, 8, 0xFEDCBA9876543210u, "FEDCBA9876543210"},
        {16, 8, 0x1FF, "FF"},
        {24, 8, 0x7, "07"},
        {17, 8, 0x123456789, "23456789"},
        {20, 8, 0xFEDCBA9876543210u, "FEDCBA9876543210"},
        {23, 8, 0x3C, "C"},
        {25, 8, 0x12345, "2345"},
        {27, 8, 0xBEEF, "BEEF"},
        {26, 1, 0xFF, "1"},
        {26, 5, 0xFF, "1F"},
        {26, 32, 0x1FFFFFFFF, "FFFFFFFF"},
        {26, 64, 0xFEDCBA9876543210u, "FEDCBA9876543210"},
        {26, 0, 0xFF, ""},
        {26, 65, 0xFF, ""},
        {28, 8, 0xFF, ""},
        {255, 8, 0xFF, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << int(c.code) << " bits " << c.bits);
        EXPECT_EQ(FormatHex(c.code, c.bits, c.value), QString::fromLatin1(c.expected));
    }
}

TEST(HexToInt, DigitsOfBothCasesAndAnythingElseGivesZero) {
    // 0x0A1F = 10*256 + 31 = 2591. Any non-hex character, a leading space included, makes the
    // whole result 0 instead of stopping early.
    EXPECT_EQ(HexToInt(QStringLiteral("0a1F")), 2591u);
    EXPECT_EQ(HexToInt(QStringLiteral("12G4")), 0u);
    EXPECT_EQ(HexToInt(QString()), 0u);
    EXPECT_EQ(HexToInt(QStringLiteral("FFFFFFFFFFFFFFFF")), ~std::uint64_t{0});
    EXPECT_EQ(HexToInt(QStringLiteral("1FFFFFFFFFFFFFFFF")), ~std::uint64_t{0});  // wraps at 64 bits
    EXPECT_EQ(HexToInt(QStringLiteral(" 1")), 0u);
}

TEST(TextToHex, NarrowAndWideAndTheRoundTrip) {
    EXPECT_EQ(TextToHex(QStringLiteral("abc"), false), QStringLiteral("616263"));
    // Wide form pads each character code to four digits.
    EXPECT_EQ(TextToHex(QStringLiteral("abc"), true), QStringLiteral("006100620063"));
    // A code above 0xFF keeps all its digits: callers refuse such text before encoding it.
    EXPECT_EQ(TextToHex(QString(QChar(0x20AC)), false), QStringLiteral("20AC"));
    EXPECT_EQ(CharsToHex(QString(QChar(0x07)) + QChar(0xFF)), QStringLiteral("07FF"));
    EXPECT_EQ(HexToText(QStringLiteral("616263"), false), QStringLiteral("abc"));
    EXPECT_EQ(HexToText(QStringLiteral("20AC0041"), true), QString(QChar(0x20AC)) + QLatin1Char('A'));
    // An unreadable pair becomes a NUL character instead of failing.
    EXPECT_EQ(HexToText(QStringLiteral("61ZZ"), false), QStringLiteral("a") + QChar(0));
}

TEST(HexToText, BadLengthAbortsSilently) {
    // Five digits do not make whole narrow characters, and six do not make whole wide ones.
    EXPECT_THROW(HexToText(QStringLiteral("61626"), false), SilentAbort);
    EXPECT_THROW(HexToText(QStringLiteral("616263"), true), SilentAbort);
}

TEST(HexPairsToText, IgnoresAnOddTailAndRefusesNonHexPairs) {
    EXPECT_EQ(HexPairsToText(QStringLiteral("4142433")), QStringLiteral("ABC"));
    EXPECT_THROW(HexPairsToText(QStringLiteral("41G2")), ConversionError);
}

TEST(SwapBytes, ReverseTheByteOrder) {
    EXPECT_EQ(SwapBytes16(0x1234), 0x3412);
    EXPECT_EQ(SwapBytes32(0x12345678), 0x78563412u);
}

TEST(Checksums, SumAndXorOverTheCharacters) {
    // For abc the sum 0x61+0x62+0x63 = 0x126 gives the high byte 0x26. The XOR 0x61^0x62^0x63 =
    // 0x60 gives the low byte, so the result is 0x2660.
    EXPECT_EQ(TextChecksum(QStringLiteral("abc"), 0, QChar(0)), 0x2660);
    EXPECT_EQ(FrameChecksum(QStringLiteral("abc")), 0x2660);
    EXPECT_EQ(FrameChecksum(QString()), 0);
    EXPECT_EQ(TextChecksum(QString(), 0, QChar(0)), 0);
    EXPECT_EQ(FrameChecksum(QStringLiteral("80FDEB")), 0x790D);
    // Length 0 stops at the first terminator; a length beyond the text is cut to the text.
    EXPECT_EQ(TextChecksum(QStringLiteral("abc") + QChar(0) + QStringLiteral("zz"), 0, QChar(0)), 0x2660);
    EXPECT_EQ(TextChecksum(QStringLiteral("abc"), 99, QChar(0)), 0x2660);
    EXPECT_EQ(TextChecksum(QStringLiteral("abcd"), 2, QChar(0)), FrameChecksum(QStringLiteral("ab")));
    // A non-NUL terminator counts itself.
    EXPECT_EQ(TextChecksum(QStringLiteral("ab;c"), 0, QLatin1Char(';')),
              FrameChecksum(QStringLiteral("ab;")));
    // Characters above 0xFF count with their full code.
    // (0x141 mod 256) * 256 + 0x141
    EXPECT_EQ(FrameChecksum(QString(QChar(0x0141))), 0x4241);
}

TEST(TextCrc, PolynomialRemainderWithoutReflection) {
    // Empty text gives 0 with either polynomial, and a length of 3 on abcdef takes only abc.
    EXPECT_EQ(TextCrc(QStringLiteral("abc"), 0, 0x8005), 0x6C1Bu);
    EXPECT_EQ(TextCrc(QStringLiteral("abc"), 0, 0x04C11DB7), 0xAE6325u);
    EXPECT_EQ(TextCrc(QString(), 0, 0x8005), 0u);
    EXPECT_EQ(TextCrc(QString(), 0, 0x04C11DB7), 0u);
    EXPECT_EQ(TextCrc(QStringLiteral("abcdef"), 3, 0x8005), 0x6C1Bu);
    // Only the low 8 bits of a character count.
    EXPECT_EQ(TextCrc(QString(QChar(0x0161)) + QStringLiteral("bc"), 0, 0x8005), 0x6C1Bu);
}

}  // namespace
}  // namespace sd
