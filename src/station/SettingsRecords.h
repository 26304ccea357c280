// The configuration keys as the ChargePoint keeps them (its flag word, blocks 1 and 2 and the auto-start tag
// block) and the record copied into every ChargeBox, converted to and from section "Settings" of the
// Configuration Keys page's store. Plain functions, no widgets and no station traffic: the page's read,
// program and verify move the text, these functions say where it goes and what it means.
#pragma once

#include "platform/IniDocument.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace sd::settings {

inline const QString kSection = QStringLiteral("Settings");

// Below this firmware the keys cannot be transferred: no reads, no writes, and a verify is never equal.
inline constexpr unsigned kTransferFromVersion = 256;
bool transfersKeys(unsigned SwVer);
// The flag word carries the older kvrFunction flag (the page then labels the row "kvr Function:").
bool flagWordIsKvrFunction(unsigned SwVer);
// Block 1 carries kvrSerialAsConnId; a read from 256 on removes the key for the other versions.
bool carriesSerialAsConnId(unsigned SwVer);

// One EEPROM area of the ChargePoint and the record that travels to or from it.
struct Transfer {
    int record;
    qint64 address;
    int length;  // bytes
    bool operator==(const Transfer&) const = default;
};
// ReadSettings: records 0 flag word, 1 block 1, 2 block 2, 3 auto-start tag block, in this order.
// None below 256.
std::vector<Transfer> readTransfers(unsigned SwVer);
// ProgramSettings writes these areas in this order and stops at the first failure; VerifySettings reads the
// same areas back in the same order, every one of them. None below 256.
std::vector<Transfer> programTransfers(unsigned SwVer);

// The written list: eleven records, index 3 empty and never written.
inline constexpr int kWrittenRecords = 11;
// Sent to every ChargeBox with WriteConConfig kind 4 (never to the ChargePoint): the ChargeBox configuration
// record, zero but for the four keys the boxes share with the station.
inline constexpr int kBoxRecord = 6;
inline constexpr int kBoxRecordBytes = 43;
inline constexpr int kBoxConfigKind = 4;
// The four shared keys in the ChargeBox configuration record, by byte offset.
struct BoxKey {
    const char* key;
    int offset;
};
inline constexpr BoxKey kBoxKeys[] = {
    {"LightIntensity", 0}, {"AutoStart", 15}, {"SmartChargeRampUp", 40}, {"kvrSerialAsConnId", 42}};

// MemDataFromStation: the four records of ReadSettings into section "Settings" of `store`, and
// SettingsReadPoint into section "Connector0" of the Connectors page's store. The records are checked whole
// first (count, lengths, hex digits, the time fields, the tag's characters): a list that fails is refused
// with a message naming the record and the field, and neither store changes.
bool fromStation(const QStringList& StationData, unsigned SwVer, IniDocument& store,
                 IniDocument& connectorStore, QString* error);

// MemDataToStation: the eleven written records from section "Settings", with the station's defaults for
// absent keys. A value the station's field cannot hold (a time that is not hh:nn, a state or percentage out
// of range, a current that is not a number of tenths, a yes/no that is not a number, a tag too long for its
// block) is refused with one line per key; StationData is then left as it was.
bool toStation(const IniDocument& store, QStringList* StationData, QString* error);

// The keys whose field is erased (every byte FF) in the four records of ReadSettings: the station holds no
// value for them. Records that are not whole give none.
QStringList erasedKeys(const QStringList& StationData, unsigned SwVer);

// VerifySettings' comparison: `readBack` holds what each area of programTransfers gave, in that order (empty
// where the read failed). Equal only when every area was read and matches its record character for
// character; every area is compared, and `differing` receives the record index of each one that does not.
// Never equal below 256.
bool verifyRecords(const QStringList& StationData, const QStringList& readBack, unsigned SwVer,
                   QList<int>* differing = nullptr);

}  // namespace sd::settings
