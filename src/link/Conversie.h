// Hex text conversions, byte swaps and the two integrity values (frame checksum, polynomial CRC).
// Stateless, total functions: every input gives a defined result; callers validate user text first.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <stdexcept>

namespace sd {

// Stops the running operation without a message of its own.
class SilentAbort : public std::exception {
  public:
    const char* what() const noexcept override { return "operation aborted"; }
};

// A text that should be a number is not; the message is shown to the user.
class ConversionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Width code 0..15: code+1 digits; 16/24: 2; 17,18,19,21,22: 8; 20: 16; 23: 1; 25,27: 4;
// 26: digits from the bit count (1..64). Any other code, or code 26 outside 1..64 bits, gives an empty text.
QString FormatHex(std::uint8_t code, int bits, std::uint64_t value);
// Each character as "%2.2X" (or "%4.4X" when wide); a code above 0xFF keeps all its digits.
QString TextToHex(const QString& text, bool wide);
QString CharsToHex(const QString& text);
// 0 for an empty text or any character that is not a hex digit; wraps at 64 bits.
std::uint64_t HexToInt(const QString& text);
// Throws SilentAbort when the length is not a multiple of the group size (4 if wide, else 2).
QString HexToText(const QString& hex, bool wide);
// An odd last character is ignored; throws ConversionError on a pair that is not hex.
QString HexPairsToText(const QString& hex);
std::uint16_t SwapBytes16(std::uint16_t v);
std::uint32_t SwapBytes32(std::uint32_t v);
// (sum mod 256) * 256 + xor of the character codes; length 0 means up to the first terminator.
std::uint16_t TextChecksum(const QString& text, int length, QChar terminator);
std::uint16_t FrameChecksum(const QString& text);
// Remainder of M(x)·x^32 by the generator, whose highest set bit among 1..31 is its leading term.
std::uint32_t TextCrc(const QString& text, int count, std::uint32_t generator);
// TextCrc of lines as read from a text file, each followed by CR LF. A character counts with the low 8 bits
// of its code, not with the byte the file holds for it ("\u2013" is 0x13, not 0x96): the earlier tool worked
// on the characters it had read, and its files must pass.
std::uint32_t TextCrcOfLines(const QStringList& lines, std::uint32_t generator);

}  // namespace sd
