// The forms the connector commands exchange with the station: where the ChargePoint keeps its connector
// blocks in each firmware range, the ChargeBox configuration record (ConData) built from a 0x33 reply or the
// box's EEPROM, and the writes of a connector list block with the placeholder-serial rule. Plain functions
// over hex text: the link sends what they build, the Connectors records decode what the link returns.
#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace sd::connectors {

inline constexpr int kPositions = 20;  // connector positions 1..20; entry and record 0 are the ChargePoint's

// Where the ChargePoint keeps its connector blocks, by firmware range.
struct Block {
    qint64 address;
    int length;  // bytes; 0: this firmware has no such block
};
struct Layout {
    int recordBytes;  // one connector list record; 21 of them make the list block
    int serialByte, versionByte, counterByte;
    int rfTypeByte;  // -1: the record has no RF type
    int keptBytes;   // left as the station has them when a record carries the placeholder serial
    Block list, settingsA, settingsB, rfTable;
};
Layout layoutFor(unsigned swVersion);

inline constexpr quint32 kPlaceholderSerial = 1;
// A serial field (8 hex digits as they stand, most significant first) counts only when its digits read as a
// non-zero decimal number; erased "FFFFFFFF" and any other hex digits give 0.
quint32 presentSerial(quint32 value);

// Upper-case hex digits, at least `minDigits` of them; a larger value keeps all its digits.
QString hexText(quint64 value, int minDigits);
// A number of `bytes` bytes at byte offset `byte` of a station memory image, least significant byte first.
quint32 littleEndianAt(const QString& record, int byte, int bytes);

// The ChargeBox configuration record (ConData) as the link delivers it: 86 digits from command 0x33, 72 when
// built from the box's EEPROM (36 bytes at 80). 86 zeros: the box gave none.
inline constexpr int kConDataDigits = 86;
inline constexpr int kConDataEepromDigits = 72;
inline constexpr qint64 kConEepromAddress = 80;
inline constexpr int kConEepromLength = 36;
inline constexpr unsigned kConConfigCommandFromVersion = 57;  // older boxes are read through their EEPROM
QString noConData();
// From the reply data of 0x33 (at least 86 hex digits); nothing when it is short or not hex.
std::optional<QString> conDataFromReply(const QString& replyData);
// From the box's EEPROM image (exactly 72 hex digits); nothing otherwise.
std::optional<QString> conDataFromEeprom(const QString& image);

// The writes of WriteConnectorList for a whole list block at `address`: record 0 whole, then each record
// whole, except that one carrying the placeholder serial keeps its first keptBytes in the station.
// Nothing when the block is not whole hex of its length.
struct EepromWrite {
    qint64 address;
    QString data;
    bool operator==(const EepromWrite&) const = default;
};
std::optional<std::vector<EepromWrite>> connectorListWrites(const QString& block, unsigned swVersion,
                                                            qint64 address);

}  // namespace sd::connectors
