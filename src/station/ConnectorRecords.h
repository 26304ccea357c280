// The connector records: the ChargePoint's connector list block, its two station settings blocks and RF
// table, the ChargeBox configuration (ConData) and CCID records, and their conversion to and from the
// Connectors page's store sections Connector<N> / rfConnector<K> and its connector list. Plain functions over
// the link's data model and the store, no widgets and no station traffic: the page, the configuration file
// and the command line share them, and whoever talks to the station hands the text in.
#pragma once

#include "link/CSData.h"
#include "link/ConnectorForms.h"
#include "platform/IniDocument.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace sd::connectors {

inline constexpr int kRfTableEntries = 10;

// Connector data exists from this firmware on; older stations cannot be read or verified here.
inline constexpr unsigned kConnectorsFromVersion = 256;
// The RF table is written from this firmware on, as it is read and verified.
inline constexpr unsigned kRfTableFromVersion = 1024;
inline constexpr bool hasConnectorData(unsigned swVersion) {
    return swVersion >= kConnectorsFromVersion;
}
inline constexpr bool writesRfTable(unsigned swVersion) {
    return swVersion >= kRfTableFromVersion;
}

// Value tables: the station holds the row number.
inline constexpr std::array<const char*, 5> kRelayNames{"16A", "16/32A", "20A", "32A", "64A"};
inline constexpr std::array<const char*, 5> kCcidNames{"No CCID", "CCID V1", "CCID V2", "CCID V2 Trip EU",
                                                       "CCID V2 Trip UL"};
inline constexpr std::array<const char*, 3> kPhaseNames{"L1", "L2", "L3"};
inline constexpr std::array<const char*, 7> kInputNames{
    "Not Connected",          "Start Button",       "Tilt Sensor",  "Fuse Monitoring",
    "Power Relay Monitoring", "Temperature Sensor", "Schuko Socket"};
inline constexpr std::array<const char*, 4> kRfTypeNames{"None", "OSKA", "Trellis", "PALU"};
using NameTable = std::span<const char* const>;

// The name of a row; a code the table has no row for is kept as its decimal number, so it survives into the
// store and the configuration file instead of turning into the first name.
QString nameOf(NameTable names, int code);
// The row of an exact name, or nothing.
std::optional<int> codeOf(NameTable names, const QString& name);

// Store text of a serial: at least `minDigits` upper-case hex digits, never cut.
QString serialText(quint32 serial, int minDigits);

struct ListRecord {
    quint32 serial;  // 0 when not present
    quint16 version;
    quint32 counter;
};
// Record n (0..20) of the connector list block; nothing when the block is not whole hex of its length.
std::optional<ListRecord> listRecord(const QString& block, unsigned swVersion, int n);

// The CCID record of a box above version 278: characters 7..18 of ReadCCID's result, or 12 zeros when the box
// gave no configuration or ReadCCID gave nothing. Nothing when the result is short or not hex.
inline constexpr unsigned kCcidAboveVersion = 278;
std::optional<QString> ccidRecord(const QString& conData, const QString& ccidResult);

// The read list into the store (sections Connector0..20 and, from 1024, rfConnector0..20) and the list's
// counters. The list is: the list block, settings blocks A and B, the RF table (where the firmware has them),
// then for each position with a serial its ConData and, above version 278, its CCID record. A list with a
// record missing, too many, of the wrong length or not hex is refused whole: error set, nothing changed.
bool fromStation(const QStringList& StationData, unsigned SwVer, IniDocument& store, TConList& list,
                 QString* error);

// The program list from the store: item 0 the list block, item 1 the RF table (at least 320 digits, zeros
// below 1024). Refused with a message when more positions carry an RF type than the RF table holds.
bool toStation(const IniDocument& store, unsigned swVersion, QStringList* StationData, QString* error);

// Store into list entries 0..20 (MemDataToUI). Entry 0's Version is the page's (the ChargePoint's SwVer).
void toList(const IniDocument& store, TConList& list);

// What the Configuration keys page holds for the whole station; every position carries it.
struct StationWide {
    int lightIntensity = 0;
    bool autoStart = false;
};
inline const QString kRelayQuestion = QStringLiteral(
    "The selected relay is not available in\r\nthe current version of the ChargeBox.\r\n"
    "\r\nDo you want to set the relay to 16A/32A?");
// List entries into the store (MemDataFromUI). Unless loading a file, a box of version 1..280 with a relay
// beyond 16/32A asks `relayToSixteenThirtyTwo` (kRelayQuestion); No stops at once and returns false.
bool fromList(TConList& list, IniDocument& store, const StationWide& keys, bool loadfile,
              const std::function<bool()>& relayToSixteenThirtyTwo);

// A ChargeBox the written list would hold at two positions (1..20). A position holds its entry's serial; a
// placeholder holds what the station keeps there, the serial `store` has for it (as read), since its record
// keeps the station's serial bytes. Empty positions and placeholders the store knows no box for hold none.
struct DuplicateBox {
    quint32 serial;
    int first;
    int second;
    int keptAt;  // the one of them that is a placeholder keeping the station's serial, or 0
};
std::optional<DuplicateBox> duplicateBox(const TConList& list, const IniDocument& store);

// A configuration file's connector sections into the list and the store. The phase, relay, inputs and meter
// are shown, not written to the station by this tool: a name or value no table has leaves the entry's code
// as it was, and a station byte without a name is kept and shown as its number.
void ConFileToConnectors(const IniDocument& ConTable, bool old_tool, TConList& list, IniDocument& store,
                         const StationWide& keys);

// The RF type and RF table entry belong to the box, not the position. removeRf: the emptied position has no
// RF type and the box's table entry (found by its serial) is gone. exchangeRf: two positions' boxes take
// their RF types along.
void removeRf(IniDocument& store, int position, quint32 serial);
void exchangeRf(IniDocument& store, int a, int b);

// Whether the box's configuration read back after programming (`readBack`, as ReadConConfig gave it) matches
// `connectorData` in the ranges of group `send_request`. A box that gave nothing (empty or 86 zeros) and a
// group with nothing defined to compare never match.
bool VerifyConConfig(const QString& readBack, const QString& connectorData, int send_request,
                     unsigned swVersion);

}  // namespace sd::connectors
