/*
 * Describes, reads, compares and stores the bytes of the station that an operation may write.
 * areasFor picks the areas for the pages an operation touches, and read fills them from the
 * ChargePoint, adding each listed box's configuration record when the keys are involved. A caller
 * can lay the intended writes over a copy with overlay and overlayBoxKeys, and then changes
 * compares the two images: keys, network and whitelist as decoded values, the connector list per
 * position, and anything else as runs of differing bytes. encode turns an image into line-based
 * text whose fields are hex, sealed by a SHA-256 over every line before the seal, including the
 * hashes of its companion files; decode refuses any text whose magic line, seal or single line
 * does not check out.
 */
#include "station/StationImage.h"

#include "link/Communicatie.h"
#include "link/ConnectorForms.h"
#include "station/ConnectorRecords.h"
#include "station/NetworkRecords.h"
#include "station/SettingsRecords.h"
#include "station/WhitelistRecords.h"

#include <QCryptographicHash>

#include <algorithm>

namespace sd {

// Linear search by name; the first area with that name wins, and the result is nullptr when no
// area has it.
const ImageArea* StationImage::area(const QString& name) const {
    const auto it =
        std::find_if(areas.begin(), areas.end(), [&](const ImageArea& a) { return a.name == name; });
    return it == areas.end() ? nullptr : &*it;
}

bool StationImage::holds(const QString& page) const {
    return std::any_of(areas.begin(), areas.end(), [&](const ImageArea& a) { return a.page == page; });
}

// The pages come out in this fixed order whatever the order of the areas. An image made for the
// keys alone also names the connectors page when the firmware has connector data, because areasFor
// adds the list area for the keys.
QStringList StationImage::pages() const {
    QStringList out;
    for (const QString& page : {image::kKeys, image::kNetwork, image::kConnectors, image::kWhitelist}) {
        if (holds(page))
            out << page;
    }
    return out;
}

namespace image {

namespace {

const QByteArray kMagic = QByteArrayLiteral("Stationdesk snapshot image 1");
constexpr char kField = '|';

// Uppercase hex; isHex and bytesOfHex still accept lowercase, and sha256 below yields lowercase.
QByteArray hexOf(const QByteArray& bytes) {
    return bytes.toHex().toUpper();
}

bool isHex(const QByteArray& text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    });
}

// QByteArray::fromHex skips characters it cannot read, so odd lengths and non-hex characters are
// refused first. An empty text gives an empty array, not nothing.
std::optional<QByteArray> bytesOfHex(const QByteArray& text) {
    if (text.size() % 2 != 0 || !isHex(text))
        return std::nullopt;
    return QByteArray::fromHex(text);
}

// Digits only: a sign, spaces or a "0x" prefix are refused, and toULongLong refuses values past 64
// bits.
std::optional<quint64> number(const QByteArray& text) {
    if (text.isEmpty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    bool ok = false;
    const quint64 n = text.toULongLong(&ok);
    return ok ? std::optional<quint64>(n) : std::nullopt;
}

// How many runs of differing bytes an area's change lists, and how many bytes of each.
constexpr int kRunsShown = 4;
constexpr int kBytesShown = 16;
const QString kNotProgrammed = QStringLiteral("(not programmed)");

// At most the first kBytesShown bytes: 20 bytes show as 32 hex digits followed by an ellipsis.
QString hexShown(const QByteArray& bytes) {
    const QString hex = QString::fromLatin1(bytes.left(kBytesShown).toHex().toUpper());
    return bytes.size() > kBytesShown ? hex + QStringLiteral("…") : hex;
}

QString hex16(const QByteArray& bytes) {
    return QString::fromLatin1(hexOf(bytes));
}

// The bytes at [address, address + length) of any area that holds them whole; empty when none does.
QByteArray bytesAt(const StationImage& image, qint64 address, qint64 length) {
    // The span must lie inside a single area. With an area of 0x20 bytes at 0x100, asking for 0x10
    // bytes at 0x110 gives mid(0x10, 0x10), but 0x10 bytes at 0x118 end at 0x128, past the area,
    // so the result is empty.
    for (const ImageArea& a : image.areas) {
        if (address >= a.address && address + length <= a.address + a.bytes.size())
            return a.bytes.mid(address - a.address, length);
    }
    return {};
}

// The runs of bytes where `now` and `after` differ, as changes "name 0xA–0xB: now → after".
void addByteChanges(Changes& out, const QString& page, const QString& name, qint64 base,
                    const QByteArray& now, const QByteArray& after) {
    // Bytes past the end of `now` count as differing; bytes of `now` beyond the length of `after`
    // are ignored. Adjacent differences extend the last run: now 00 11 22 33 and after 00 AA BB 33
    // give the single run [1,3).
    std::vector<std::pair<int, int>> runs;
    for (int i = 0; i < after.size(); ++i) {
        if (i < now.size() && now[i] == after[i])
            continue;
        if (!runs.empty() && runs.back().second == i)
            runs.back().second = i + 1;
        else
            runs.emplace_back(i, i + 1);
    }
    // Runs after the kRunsShown-th are not listed one by one; only their byte count is summed.
    int more = 0;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const auto [from, to] = runs[r];
        if (r >= std::size_t(kRunsShown)) {
            more += to - from;
            continue;
        }
        // A run over the whole area names no address. A single byte names one address. A longer
        // run names an inclusive range: base 0x100 and run [1,3) give " 0x0101–0x0102".
        const QString where = from == 0 && to == after.size() ? QString()
                              : to - from == 1
                                  ? QStringLiteral(" 0x%1").arg(base + from, 4, 16, QLatin1Char('0'))
                                  : QStringLiteral(" 0x%1–0x%2")
                                        .arg(base + from, 4, 16, QLatin1Char('0'))
                                        .arg(base + to - 1, 4, 16, QLatin1Char('0'));
        // Bytes the station holds erased hold no value yet.
        const auto shown = [](const QByteArray& bytes) {
            // A run of only 0xFF bytes reads as not programmed; an empty run, such as the `now`
            // side of an area `now` lacks, shows as an empty text.
            return !bytes.isEmpty() && bytes.count('\xFF') == bytes.size() ? kNotProgrammed : hexShown(bytes);
        };
        out.push_back(
            {page, {}, name + where, shown(now.mid(from, to - from)), shown(after.mid(from, to - from))});
    }
    // All unlisted runs share a single line giving their total bytes.
    if (more > 0)
        out.push_back(
            {page, {}, name, QStringLiteral("%1 more bytes as now").arg(more), QStringLiteral("changed")});
}

QString boxName(quint32 serial) {
    return QStringLiteral("ChargeBox %1").arg(connectors::serialText(serial, 8));
}

// The keys as a read gives them, a key the station holds erased as "(not programmed)".
std::optional<IniDocument> keysOf(const StationImage& image) {
    // Every read transfer must lie whole within one area, or nothing is decoded, and changes then
    // falls back to comparing the keys areas as bytes. The connector values fromStation fills are
    // dropped here.
    QStringList data;
    for (const settings::Transfer& t : settings::readTransfers(image.firmware)) {
        const QByteArray bytes = bytesAt(image, t.address, t.length);
        if (bytes.isEmpty())
            return std::nullopt;
        data << hex16(bytes);
    }
    IniDocument store;
    IniDocument connectorStore;
    if (data.isEmpty() || !settings::fromStation(data, image.firmware, store, connectorStore, nullptr))
        return std::nullopt;
    // Erased keys replace whatever fromStation decoded for them, so a key erased on one side and
    // set on the other shows as a change to or from "(not programmed)".
    for (const QString& key : settings::erasedKeys(data, image.firmware))
        store.WriteString(QStringLiteral("Settings"), key, kNotProgrammed);
    return store;
}

std::optional<IniDocument> networkOf(const StationImage& image) {
    // The URL lies inside the server block that areasFor reads, so bytesAt finds it there; when
    // the image has no network blocks, nothing is decoded.
    const network::Layout l = network::layoutFor(image.firmware);
    const QByteArray apn = bytesAt(image, l.apnAddress, l.apnLength);
    const QByteArray port = bytesAt(image, l.portAddress, l.portLength);
    const QByteArray url = bytesAt(image, l.urlAddress, l.urlLength);
    if (apn.isEmpty() || port.isEmpty() || url.isEmpty())
        return std::nullopt;
    const network::NetworkValues v =
        network::fromStation({hex16(apn), hex16(port), hex16(url)}, image.firmware);
    IniDocument out;
    const QString section = QStringLiteral("Network");
    const std::pair<const char*, QString> values[] = {{"apnName", v.apnName},     {"User", v.user},
                                                      {"Pass", v.pass},           {"OCPP", v.ocpp},
                                                      {"PortModem", v.portModem}, {"URL", v.url}};
    for (const auto& [key, value] : values)
        out.WriteString(section, QLatin1String(key), value);
    return out;
}

std::optional<IniDocument> whitelistOf(const StationImage& image) {
    // Both whitelist areas must be present. The header's version and position become parenthesised
    // keys, so a change to either shows as a value of its own.
    const ImageArea* header = image.area(kWhitelistHeader);
    const ImageArea* entries = image.area(kWhitelistEntries);
    if (!header || !entries)
        return std::nullopt;
    const whitelist::Layout& l = whitelist::layoutFor(image.firmware);
    const whitelist::Header h = whitelist::decodeHeader(header->bytes);
    IniDocument out;
    const QString section = QStringLiteral("Whitelist");
    out.WriteString(section, QStringLiteral("(version)"), QString::number(h.version));
    out.WriteString(section, QStringLiteral("(position)"), QString::number(h.position));
    // Only the first readBytes of the entries area are decoded; the rest of the area is there only
    // for the erase. Each entry is keyed by its first cell, and the other cells are joined.
    for (const whitelist::Entry& e :
         whitelist::decodeArea(entries->bytes.left(int(l.readBytes)), image.firmware, h.position).entries) {
        const QStringList cells = whitelist::cellsOf(e);
        out.WriteString(section, cells.value(0), cells.mid(1).join(QStringLiteral(", ")));
    }
    return out;
}

// Serial 0 and a missing record both read as an empty position; the placeholder serial reads as an
// unknown box; any other serial reads as 8 digits.
QString positionText(const std::optional<connectors::ListRecord>& r) {
    if (!r || r->serial == 0)
        return QStringLiteral("(empty)");
    if (r->serial == connectors::kPlaceholderSerial)
        return QStringLiteral("(a ChargeBox not yet known)");
    return connectors::serialText(r->serial, 8);
}

}  // namespace

std::vector<ImageArea> areasFor(unsigned sw, const QStringList& pages) {
    std::vector<ImageArea> out;
    // A zero or negative length adds no area, so a block the layout lacks is skipped. New areas
    // are zero-filled until read replaces their bytes.
    const auto add = [&out](const QString& page, const QString& name, qint64 address, qint64 length) {
        if (length > 0)
            out.push_back({page, name, address, QByteArray(int(length), '\0')});
    };
    if (pages.contains(kKeys)) {
        // What Program writes and what a read decodes, as the spans they make together: the image then
        // says what every key was, and revert writes each span whole.
        std::vector<std::pair<qint64, qint64>> spans;
        for (const auto& transfers : {settings::readTransfers(sw), settings::programTransfers(sw)}) {
            for (const settings::Transfer& t : transfers)
                spans.emplace_back(t.address, t.address + t.length);
        }
        std::sort(spans.begin(), spans.end());
        std::vector<std::pair<qint64, qint64>> merged;
        for (const auto& span : spans) {
            if (!merged.empty() && span.first <= merged.back().second)
                merged.back().second = std::max(merged.back().second, span.second);
            else
                merged.push_back(span);
        }
        for (const auto& [from, to] : merged)
            add(kKeys, QStringLiteral("keys block at 0x%1").arg(from, 4, 16, QLatin1Char('0')), from,
                to - from);
    }
    if (pages.contains(kNetwork)) {
        const network::Layout l = network::layoutFor(sw);
        add(kNetwork, QStringLiteral("network APN block"), l.apnAddress, l.apnLength);
        add(kNetwork, QStringLiteral("network port block"), l.portAddress, l.portLength);
        add(kNetwork, QStringLiteral("network server block"), l.serverAddress, l.serverLength);
    }
    // The keys go into the boxes the list names, so the list comes with them.
    if ((pages.contains(kConnectors) || pages.contains(kKeys)) && connectors::hasConnectorData(sw)) {
        const connectors::Layout l = connectors::layoutFor(sw);
        add(kConnectors, kListArea, l.list.address, l.list.length);
        // The RF table is added for the connectors page only, and only for firmware that writes
        // it.
        if (pages.contains(kConnectors) && connectors::writesRfTable(sw))
            add(kConnectors, kRfArea, l.rfTable.address, l.rfTable.length);
    }
    // With readBytes 0x100 and eraseBytes 0x1FF, for example, the entries area spans 0x200 bytes.
    if (pages.contains(kWhitelist)) {
        const whitelist::Layout& l = whitelist::layoutFor(sw);
        add(kWhitelist, kWhitelistHeader, l.header, whitelist::kHeaderWriteBytes);
        // The erase runs through its last address itself.
        add(kWhitelist, kWhitelistEntries, l.area, std::max(l.readBytes, l.eraseBytes + 1));
    }
    return out;
}

// The list is turned into hex text because listRecord parses the list in that form. Empty
// positions and the placeholder serial give no box, and each box's record stays empty until read
// fills it.
std::vector<ImageBox> listedBoxes(const QByteArray& listBytes, unsigned sw) {
    std::vector<ImageBox> out;
    const QString list = QString::fromLatin1(hexOf(listBytes));
    for (int q = 1; q <= connectors::kPositions; ++q) {
        const auto record = connectors::listRecord(list, sw, q);
        if (record && record->serial != 0 && record->serial != connectors::kPlaceholderSerial)
            out.push_back({q, record->serial, record->version, {}});
    }
    return out;
}

// The firmware, areas and boxes are replaced before reading. The first reply that is empty, not
// hex, or of the wrong length stops the read with a message naming the area; areas before it keep
// their bytes, and areas after it stay zeroed.
bool read(TComChargeStation& com, unsigned sw, const QStringList& pages, StationImage* image,
          QString* error) {
    image->firmware = sw;
    image->areas = areasFor(sw, pages);
    image->boxes.clear();
    for (ImageArea& a : image->areas) {
        const QString hex = com.ReadEEPROM(kChargePointAddress, sw, a.address, a.bytes.size());
        const auto bytes = bytesOfHex(hex.toLatin1());
        if (hex.isEmpty() || !bytes || bytes->size() != a.bytes.size()) {
            *error = QStringLiteral("The %1 (%2 bytes at 0x%3) could not be read.")
                         .arg(a.name)
                         .arg(a.bytes.size())
                         .arg(a.address, 4, 16, QLatin1Char('0'));
            return false;
        }
        a.bytes = *bytes;
    }
    const ImageArea* list = image->area(kListArea);
    // Boxes are gathered only when the keys page is read and the list area exists; a read for the
    // connectors alone leaves boxes empty.
    if (!list || !pages.contains(kKeys))
        return true;
    image->boxes = listedBoxes(list->bytes, sw);
    for (ImageBox& box : image->boxes) {
        // A configuration record is asked for only over the LM adaptor, and only from boxes at or
        // above the version that has the command; the others keep an empty record.
        if (!com.isLmAdaptor() || box.version < connectors::kConConfigCommandFromVersion)
            continue;
        const QString record = com.ReadConConfig(box.address, box.version);
        // A box that gave no configuration keeps none in the image: nothing would be written back to it.
        if (record.size() == connectors::kConDataDigits && record != connectors::noConData())
            box.record = record;
    }
    return true;
}

// Each area takes only the part of the write that falls inside it. With an area of 0x10 bytes at
// 0x100, 8 bytes written at 0x0FC fill the area's bytes 0 to 3 with bytes 4 to 7 of the write;
// bytes outside every area are dropped.
void overlay(StationImage& image, qint64 address, const QByteArray& bytes) {
    for (ImageArea& a : image.areas) {
        const qint64 from = std::max(address, a.address);
        const qint64 to = std::min(address + bytes.size(), a.address + a.bytes.size());
        for (qint64 at = from; at < to; ++at)
            a.bytes[at - a.address] = bytes[at - address];
    }
}

// The same boxRecord is laid over every box, but only at the box-key offsets, and every other byte
// of each box's own record stays as read. Boxes without a record stay without one, so nothing
// would be written to them.
void overlayBoxKeys(StationImage& image, const QByteArray& boxRecord) {
    for (ImageBox& b : image.boxes) {
        if (b.record.isEmpty())
            continue;
        QByteArray record = QByteArray::fromHex(b.record.toLatin1());
        for (const settings::BoxKey& k : settings::kBoxKeys) {
            if (k.offset < record.size() && k.offset < boxRecord.size())
                record[k.offset] = boxRecord[k.offset];
        }
        b.record = QString::fromLatin1(hexOf(record));
    }
}

// The firmware of `after` decides every layout used below; `pages` limits what is compared.
Changes changes(const StationImage& now, const StationImage& after, const QStringList& pages) {
    Changes out;
    // Areas whose every byte a value below accounts for; the others are listed by their bytes.
    QStringList covered;
    // When either side does not decode, nothing is added and the areas stay uncovered, so the
    // fallback at the end lists them by their bytes.
    const auto values = [&](const QString& page, const std::optional<IniDocument>& a,
                            const std::optional<IniDocument>& b, const QStringList& areas) {
        if (!a || !b)
            return;
        for (Change c : compareValues(*a, *b)) {
            c.page = page;
            out.push_back(c);
        }
        covered << areas;
    };
    const unsigned sw = after.firmware;
    if (pages.contains(kKeys)) {
        std::optional<IniDocument> a = keysOf(now);
        std::optional<IniDocument> b = keysOf(after);
        QStringList decoded;
        const std::vector<settings::Transfer> reads = settings::readTransfers(sw);
        // Only keys areas that contain the start of a read transfer count as decoded; a merged
        // span that program transfers alone reach is still compared byte by byte.
        for (const ImageArea& area : after.areas) {
            const bool read = std::any_of(reads.begin(), reads.end(), [&](const settings::Transfer& t) {
                return t.address >= area.address && t.address < area.address + area.bytes.size();
            });
            if (area.page == kKeys && read)
                decoded << area.name;
        }
        values(kKeys, a, b, decoded);
        // Boxes are matched by serial, not position, so a box moved to another position is still
        // compared. A box missing from `now`, or lacking a record on either side, is skipped.
        // Values are shown as unsigned byte numbers.
        for (const ImageBox& b : after.boxes) {
            const auto held = std::find_if(now.boxes.begin(), now.boxes.end(),
                                           [&b](const ImageBox& n) { return n.serial == b.serial; });
            if (b.record.isEmpty() || held == now.boxes.end() || held->record.isEmpty())
                continue;
            const QByteArray was = QByteArray::fromHex(held->record.toLatin1());
            const QByteArray will = QByteArray::fromHex(b.record.toLatin1());
            for (const settings::BoxKey& k : settings::kBoxKeys) {
                if (k.offset >= was.size() || k.offset >= will.size() || was[k.offset] == will[k.offset])
                    continue;
                out.push_back({kKeys,
                               {},
                               QStringLiteral("%1: %2").arg(boxName(b.serial), QLatin1String(k.key)),
                               QString::number(quint8(was[k.offset])),
                               QString::number(quint8(will[k.offset]))});
            }
        }
    }
    if (pages.contains(kNetwork)) {
        const network::Layout l = network::layoutFor(sw);
        // The values say what the blocks hold but for the server block's bytes around the URL.
        const std::size_t first = out.size();
        values(kNetwork, networkOf(now), networkOf(after),
               {QStringLiteral("network APN block"), QStringLiteral("network port block")});
        const bool urlChanged = std::any_of(out.begin() + qsizetype(first), out.end(),
                                            [](const Change& c) { return c.key == QLatin1String("URL"); });
        const QByteArray was = bytesAt(now, l.serverAddress, l.serverLength);
        const QByteArray will = bytesAt(after, l.serverAddress, l.serverLength);
        // The bytes before and after the URL within the server block are compared. With the server
        // block at 0x200 and a 0x40-byte URL at 0x210, left(0x10) and mid(0x50) are compared.
        const qint64 urlAt = l.urlAddress - l.serverAddress;
        // The host and port beside the URL are taken from it: a new URL says why they change.
        if (!urlChanged && !will.isEmpty() && was.size() == will.size() &&
            (was.left(urlAt) != will.left(urlAt) ||
             was.mid(urlAt + l.urlLength) != will.mid(urlAt + l.urlLength)))
            out.push_back({kNetwork,
                           {},
                           QStringLiteral("network server block"),
                           QStringLiteral("as now"),
                           QStringLiteral("changed around the URL")});
        // The server block is counted as covered even when the values did not decode, so its bytes
        // are never listed run by run.
        covered << QStringLiteral("network server block");
    }
    // Positions are compared only when the list bytes differ. The list counts as covered only when
    // some position's text changed, so a change that leaves every serial as it was, such as a
    // version byte, is listed by its bytes.
    if (pages.contains(kConnectors)) {
        const ImageArea* a = now.area(kListArea);
        const ImageArea* b = after.area(kListArea);
        if (a && b && a->bytes != b->bytes) {
            const QString listNow = QString::fromLatin1(hexOf(a->bytes));
            const QString listAfter = QString::fromLatin1(hexOf(b->bytes));
            const std::size_t first = out.size();
            for (int q = 1; q <= connectors::kPositions; ++q) {
                const QString was = positionText(connectors::listRecord(listNow, sw, q));
                const QString will = positionText(connectors::listRecord(listAfter, sw, q));
                if (was != will)
                    out.push_back({kConnectors, QStringLiteral("Connector%1").arg(q),
                                   QStringLiteral("Serial"), was, will});
            }
            if (out.size() > first)
                covered << kListArea;
        }
    }
    if (pages.contains(kWhitelist))
        values(kWhitelist, whitelistOf(now), whitelistOf(after), {kWhitelistHeader, kWhitelistEntries});
    // The fallback covers every area of `after` on a compared page that no value covered and that
    // differs from `now` or is missing there; for a missing area, the whole area is listed against
    // an empty `now`.
    for (const ImageArea& b : after.areas) {
        const ImageArea* a = now.area(b.name);
        if (!pages.contains(b.page) || covered.contains(b.name) || (a && a->bytes == b.bytes))
            continue;
        addByteChanges(out, b.page, b.name, b.address, a ? a->bytes : QByteArray(), b.bytes);
    }
    return out;
}

// 64 lowercase hex digits, the form decode expects on companion lines.
QByteArray sha256(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Each line is key=fields, with the fields joined by '|'. A box record is written as it stands,
// since decode accepts it only as hex digits of the record's fixed length. A companion line holds
// only the hash of its bytes, which puts the companion's content under the seal.
QByteArray encode(const StationImage& image, quint64 sequence, const QString& operation,
                  const std::vector<std::pair<QString, QByteArray>>& companions) {
    QByteArray out = kMagic + '\n';
    const auto line = [&out](const char* key, const QList<QByteArray>& fields) {
        out += key;
        out += '=';
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (i > 0)
                out += kField;
            out += fields[i];
        }
        out += '\n';
    };
    // Texts as hex: whatever the station held, no character can break a line or a field.
    line("sequence", {QByteArray::number(sequence)});
    line("operation", {hexOf(operation.toUtf8())});
    line("serial", {hexOf(image.serial.toUtf8())});
    line("model", {hexOf(image.model.toUtf8())});
    line("firmware", {QByteArray::number(image.firmware)});
    for (const ImageArea& a : image.areas)
        line("area",
             {hexOf(a.page.toUtf8()), hexOf(a.name.toUtf8()), QByteArray::number(a.address), hexOf(a.bytes)});
    for (const ImageBox& b : image.boxes)
        line("box", {QByteArray::number(b.address), QByteArray::number(b.serial),
                     QByteArray::number(b.version), b.record.toLatin1()});
    for (const auto& [name, bytes] : companions)
        line("companion", {hexOf(name.toUtf8()), sha256(bytes)});
    // The seal covers everything before it up to and including the newline that ends the last
    // line; decode hashes exactly that prefix.
    line("seal", {sha256(out)});
    return out;
}

std::optional<Decoded> decode(const QByteArray& text, QString* why) {
    const auto refused = [why](const QString& reason) {
        *why = reason;
        return std::nullopt;
    };
    // The last "\nseal=" marks the seal, so the seal line must come last and the text must end
    // with a newline.
    const qsizetype sealAt = text.lastIndexOf("\nseal=");
    if (!text.startsWith(kMagic + '\n') || sealAt < 0 || !text.endsWith('\n'))
        return refused(QStringLiteral("it is not a whole snapshot image"));
    // The six characters of "\nseal=" and the final newline are skipped. With 100 bytes and sealAt
    // 30, the seal is mid(36, 63), ending just before the newline at 99; anything after the seal
    // line becomes part of this text and fails the comparison.
    const QByteArray seal = text.mid(sealAt + 6, text.size() - sealAt - 7);
    if (seal != sha256(text.left(sealAt + 1)))
        return refused(QStringLiteral("its seal does not match what it holds (it was cut or changed)"));
    Decoded d;
    // The lines between the magic line and the seal, the magic line itself dropped by mid(1).
    const QList<QByteArray> lines = text.left(sealAt).split('\n').mid(1);
    bool haveFirmware = false;
    for (const QByteArray& l : lines) {
        const qsizetype eq = l.indexOf('=');
        const QByteArray key = l.left(eq);
        const QList<QByteArray> f = l.mid(eq + 1).split(kField);
        const auto text16 = [](const QByteArray& hex) -> std::optional<QString> {
            const auto bytes = bytesOfHex(hex);
            return bytes ? std::optional<QString>(QString::fromUtf8(*bytes)) : std::nullopt;
        };
        // A line without '=' (index -1) or with an empty key, including an empty line, is refused.
        bool ok = eq > 0;
        // A repeated single-valued line overwrites the earlier one, while area, box and companion
        // lines accumulate.
        if (ok && key == "sequence" && f.size() == 1) {
            const auto n = number(f[0]);
            ok = n.has_value();
            d.sequence = n.value_or(0);
        } else if (ok && (key == "operation" || key == "serial" || key == "model") && f.size() == 1) {
            const auto t = text16(f[0]);
            ok = t.has_value();
            (key == "operation" ? d.operation
             : key == "serial"  ? d.image.serial
                                : d.image.model) = t.value_or(QString());
        } else if (ok && key == "firmware" && f.size() == 1) {
            const auto n = number(f[0]);
            // The firmware must fit in 16 bits.
            ok = n && *n <= 0xFFFF;
            d.image.firmware = unsigned(n.value_or(0));
            haveFirmware = ok;
        } else if (ok && key == "area" && f.size() == 4) {
            const auto page = text16(f[0]);
            const auto name = text16(f[1]);
            const auto address = number(f[2]);
            const auto bytes = bytesOfHex(f[3]);
            // An area must hold at least one byte.
            ok = page && name && address && bytes && !bytes->isEmpty();
            if (ok)
                d.image.areas.push_back({*page, *name, qint64(*address), *bytes});
        } else if (ok && key == "box" && f.size() == 4) {
            const auto address = number(f[0]);
            const auto serial = number(f[1]);
            const auto version = number(f[2]);
            // A box needs a position from 1 to kPositions, a serial that fits 32 bits and a
            // version that fits 16 bits; its record is either empty or exactly kConDataDigits hex
            // digits.
            ok = address && *address >= 1 && *address <= quint64(connectors::kPositions) && serial &&
                 *serial <= 0xFFFFFFFFu && version && *version <= 0xFFFF &&
                 (f[3].isEmpty() || (f[3].size() == connectors::kConDataDigits && isHex(f[3])));
            if (ok)
                d.image.boxes.push_back(
                    {int(*address), quint32(*serial), unsigned(*version), QString::fromLatin1(f[3])});
        } else if (ok && key == "companion" && f.size() == 2) {
            const auto name = text16(f[0]);
            // The hash must have the 64 hex digits of a SHA-256 in hex.
            ok = name && f[1].size() == 64 && isHex(f[1]);
            if (ok)
                d.companions.emplace_back(*name, f[1]);
        } else {
            ok = false;
        }
        // The first bad line refuses the whole text, quoting at most its first 40 bytes.
        if (!ok)
            return refused(
                QStringLiteral("its line \"%1\" is not well formed").arg(QString::fromLatin1(l.left(40))));
    }
    // Only the firmware line is required; a text without area lines decodes to an image without
    // areas.
    if (!haveFirmware)
        return refused(QStringLiteral("it names no firmware"));
    return d;
}

}  // namespace image

}  // namespace sd
