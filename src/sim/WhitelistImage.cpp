/*
 * Builds the byte images of the virtual ChargePoint's whitelist: a 6-byte header holding the list
 * version and the position, and an area of 64-byte card entries generated from each entry's index.
 * whitelistPlace turns a firmware version into the header and area addresses through the kPlaces
 * table and rowForVersion. The firmware version also decides the order of the pause and current
 * fields inside each entry.
 */
#include "sim/WhitelistImage.h"

#include "link/VersionTable.h"

#include <QString>

namespace sd::sim {

namespace {

struct Place {
    unsigned fromVersion;
    qint64 header;
    qint64 area;
};
constexpr Place kPlaces[] = {{0, 0x1FF8, 0x2000}, {256, 0x8FF8, 0x4800}, {1024, 0x13FF8, 0x10000}};

constexpr int kEntryBytes = 64;
constexpr int kIdWidth = 21;
constexpr quint32 kListVersion = 20240611;
constexpr quint16 kPosition = 7;
constexpr int kCards = 34;
constexpr int kFreeSlot = 12;  // a card removed on the station: its slot reads as erased
constexpr unsigned kPauseFirstFromVersion = 256;
constexpr quint32 kNoLimitation = 0xFFFFFFFF;

// Writes the low `width` bytes of value little-endian from `at` on; e.g. value 0x1234 with width 2
// gives 0x34 then 0x12. The array must already hold at + width bytes.
void put(QByteArray& bytes, int at, quint32 value, int width) {
    for (int i = 0; i < width; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

// An id field is one length byte followed by kIdWidth bytes of the id, padded with NULs. An empty
// id gets 0xFF as its length, so it reads like an erased field.
void putId(QByteArray& bytes, int at, const QByteArray& id) {
    bytes[at] = static_cast<char>(id.isEmpty() ? 0xFF : id.size());
    for (int i = 0; i < kIdWidth; ++i)
        bytes[at + 1 + i] = i < id.size() ? id[i] : '\0';
}

// The entry starts as all 0xFF, so any byte not written reads as erased. The card id goes at 0,
// six expiry bytes at 22, the group id at 28, and pause and current from 50.
QByteArray entry(int n, unsigned swVersion) {
    QByteArray e(kEntryBytes, static_cast<char>(0xFF));
    // RFID card numbers as the readers report them: 7-byte UIDs in hex.
    const QByteArray card = QByteArray("04") + QByteArray::number(0x5A3C10 + 0x1F3 * n, 16).toUpper() +
                            QByteArray::number(0x80 + 3 * n, 16).toUpper() + QByteArray("2B80");
    static const char* const kGroups[] = {"FLEET-NORTH", "FLEET-SOUTH", "STAFF", "VISITOR"};
    QByteArray group = kGroups[n % 4];
    if (n == 5)
        group.clear();  // the station shows the card id in its place
    putId(e, 0, card);
    const int expiry[] = {26 + n % 3, 1 + n % 12, 1 + n % 28, 23, 59, 59};
    for (int i = 0; i < 6; ++i)
        e[22 + i] = static_cast<char>(n == 9 ? 0 : expiry[i]);  // 9: an expiry that was never set
    putId(e, 28, group);
    // e.g. n=3 gives pause 0 (n%4 is 3); n=2 gives pause 300*(1+2) = 900 and no current
    // limitation; n=1 gives pause 600 and current 60+20*1 = 80.
    const quint16 pause = static_cast<quint16>(n % 4 == 3 ? 0 : 300 * (1 + n % 3));
    const quint32 current = n == 2 ? kNoLimitation : static_cast<quint32>(60 + 20 * (n % 14));
    // Both layouts fill bytes 50..55. From kPauseFirstFromVersion on, the 2-byte pause comes first
    // and the 4-byte current follows at 52; before that, the current sits at 50 and the pause at
    // 54.
    if (swVersion >= kPauseFirstFromVersion) {
        put(e, 50, pause, 2);
        put(e, 52, current, 4);
    } else {
        put(e, 50, current, 4);
        put(e, 54, pause, 2);
    }
    return e;
}

}  // namespace

WhitelistPlace whitelistPlace(unsigned swVersion) {
    const Place& p = rowForVersion(kPlaces, swVersion);
    return {p.header, p.area};
}

QByteArray whitelistHeaderImage() {
    QByteArray h(6, '\0');
    put(h, 0, kListVersion, 4);
    put(h, 4, kPosition, 2);
    return h;
}

QByteArray whitelistAreaImage(unsigned swVersion) {
    QByteArray area;
    // n runs from 0 through kCards, so there are 35 slots and 35*64 = 2240 bytes. Slot kFreeSlot
    // stays all 0xFF, which leaves a gap in the middle of the cards.
    for (int n = 0; n <= kCards; ++n)
        area += n == kFreeSlot ? QByteArray(kEntryBytes, static_cast<char>(0xFF)) : entry(n, swVersion);
    return area;
}

}  // namespace sd::sim
