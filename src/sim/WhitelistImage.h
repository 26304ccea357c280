// The ChargePoint's whitelist as the virtual station holds it in its EEPROM: a few dozen cards of a fleet,
// its staff and visitors, with a free slot between them, one card whose group id is empty, one without a
// current limitation, one whose expiry was never set, and a whitelist position that is not 0. Encoded from
// the entry layout here; the sim does not use the tool's codec.
#pragma once

#include <QByteArray>

namespace sd::sim {

struct WhitelistPlace {
    qint64 header;
    qint64 area;
};
// Where the firmware keeps its whitelist header and entries.
WhitelistPlace whitelistPlace(unsigned swVersion);

// The 6 header bytes: version, then position, little-endian.
QByteArray whitelistHeaderImage();
// The entries from the area's start, 64 bytes each; the slots after them stay erased.
QByteArray whitelistAreaImage(unsigned swVersion);

}  // namespace sd::sim
