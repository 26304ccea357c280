// What a write may change, byte for byte as the station held it: the ChargePoint's key, network and connector
// records, its RF table, each listed ChargeBox's configuration at its address, and the whitelist's header and
// area. A configuration file holds values, and values cannot say which bytes were erased, which flag held a
// code no editor offers, or which box sat where; a snapshot keeps this image beside its configuration file so
// that revert can write the bytes themselves back. No widgets here.
#pragma once

#include "station/Changes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace sd {

class TComChargeStation;

// One ChargePoint EEPROM area a page's Program writes.
struct ImageArea {
    QString page;  // keys, network, connectors, whitelist
    QString name;  // how a message names it: "keys record 2", "connector list", "whitelist header", …
    qint64 address = 0;
    QByteArray bytes;
    bool operator==(const ImageArea&) const = default;
};

// A ChargeBox the connector list names, at the address of its position.
struct ImageBox {
    int address = 0;
    quint32 serial = 0;
    unsigned version = 0;
    // Its configuration as ReadConConfig gives it; empty for a box that takes no configuration writes (the
    // basic adaptor, boxes before the configuration command), which no Program writes either.
    QString record;
    bool operator==(const ImageBox&) const = default;
};

struct StationImage {
    QString serial;  // the ChargePoint's; empty for a station without one
    QString model;
    unsigned firmware = 0;
    std::vector<ImageArea> areas;
    std::vector<ImageBox> boxes;
    bool operator==(const StationImage&) const = default;

    const ImageArea* area(const QString& name) const;
    bool holds(const QString& page) const;
    // The pages this image holds, in the order revert writes them.
    QStringList pages() const;
};

namespace image {

inline const QString kKeys = QStringLiteral("keys");
inline const QString kNetwork = QStringLiteral("network");
inline const QString kConnectors = QStringLiteral("connectors");
inline const QString kWhitelist = QStringLiteral("whitelist");
inline const QString kListArea = QStringLiteral("connector list");
inline const QString kRfArea = QStringLiteral("RF table");
inline const QString kWhitelistHeader = QStringLiteral("whitelist header");
inline const QString kWhitelistEntries = QStringLiteral("whitelist area");

// The areas (without their bytes) the Programs of these pages write at this firmware: the keys' records, the
// network blocks, the connector list and (from 1024) the RF table, the whitelist's written header and the
// span its Clear erases or its Read covers, whichever is longer.
std::vector<ImageArea> areasFor(unsigned swVersion, const QStringList& pages);

// Reads the areas of `pages` and, with the connector list, each listed box's configuration. False with the
// area or box named in *error.
bool read(TComChargeStation& com, unsigned swVersion, const QStringList& pages, StationImage* image,
          QString* error);

// What changes when the station goes from `now` to `after`, in the pages' terms: the keys, the network (its
// password masked) and the whitelist's cards and header as values, "(not programmed)" for an erased one;
// each ChargeBox's shared keys by its serial; each connector position by the serial of its box; and the bytes
// of areas no value covers.
Changes changes(const StationImage& now, const StationImage& after, const QStringList& pages);

// What a write leaves: `bytes` at `address` in whichever areas hold those addresses.
void overlay(StationImage& image, qint64 address, const QByteArray& bytes);
// The shared keys of the ChargeBox record the keys' Program sends, as each box that takes it keeps them.
void overlayBoxKeys(StationImage& image, const QByteArray& boxRecord);

// The boxes the connector list `listBytes` names (serial not 0, not the placeholder), by position.
std::vector<ImageBox> listedBoxes(const QByteArray& listBytes, unsigned swVersion);

// The sealed text form. `companions` are the files kept beside it (name and bytes): their SHA-256 is sealed
// in, so a cut or edited companion refuses the image as a whole. `sequence` orders a station's snapshots
// whatever the clock said.
QByteArray encode(const StationImage& image, quint64 sequence, const QString& operation,
                  const std::vector<std::pair<QString, QByteArray>>& companions);
struct Decoded {
    StationImage image;
    quint64 sequence = 0;
    QString operation;
    std::vector<std::pair<QString, QByteArray>> companions;  // name and SHA-256
};
// Refuses (nothing, *why set) a text that is not whole, not well formed or whose seal does not match.
std::optional<Decoded> decode(const QByteArray& text, QString* why);
QByteArray sha256(const QByteArray& bytes);

}  // namespace image

}  // namespace sd
