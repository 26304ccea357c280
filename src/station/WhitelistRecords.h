// The ChargePoint's whitelist as bytes and as text: where it lies by firmware range, its 64-byte entries and
// 6-byte header, the cell texts of the whitelist grid with their rules, the grid's sort keys, the order in
// which Program writes the rows, and the CSV form of the list.
// Plain functions, no widgets: the ProgramCards page and the command line share them.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace sd::whitelist {

// Where the whitelist lies in the ChargePoint's EEPROM, by firmware version.
struct Layout {
    unsigned fromVersion;
    qint64 header;      // 8 bytes are read, 6 written
    qint64 area;        // entry k at area + 64·k
    qint64 readBytes;   // what Read takes from the area
    qint64 eraseBytes;  // what Clear erases from the area start (the erase's last address is start + this)
    int capacity;       // entries the station holds
};
inline constexpr Layout kLayouts[] = {
    {0, 0x1FF8, 0x2000, 6400, 16000, 100},
    {256, 0x8FF8, 0x4800, 16000, 18368, 250},
    {1024, 0x13FF8, 0x10000, 16000, 16320, 250},
};
const Layout& layoutFor(unsigned swVersion);

inline constexpr int kEntryBytes = 64;
inline constexpr int kHeaderReadBytes = 8;
inline constexpr int kHeaderWriteBytes = 6;
inline constexpr int kIdField = 21;  // card id and group id
inline constexpr quint32 kNoLimitation = 0xFFFFFFFF;
inline constexpr quint32 kClearedVersion = 0xFFFFFFFF;
// The order of pause and current changes from this firmware on.
inline constexpr unsigned kPauseFirstFromVersion = 256;

struct Entry {
    QString cardId;
    QDateTime expiry;  // UTC spec: a station time has no zone
    QString groupId;   // empty: the field is written empty, and reads back as the card id
    quint16 pause = 0;
    quint32 current = kNoLimitation;  // tenths of an ampere
    bool operator==(const Entry&) const = default;
};

// An expiry whose bytes form no date and time reads as this.
QDateTime invalidDateExpiry();

// One 64-byte entry; nothing when it is empty (length byte 0 or 255). A group id that is empty reads as the
// card id, as the grid shows it.
std::optional<Entry> decodeEntry(const QByteArray& bytes, unsigned swVersion);
// The entry as entryOf gives it: ids of at most 21 one-byte characters, a year from 2000 to 2255.
QByteArray encodeEntry(const Entry& entry, unsigned swVersion);

struct Header {
    quint32 version = 0;
    quint16 position = 0;
};
Header decodeHeader(const QByteArray& bytes);  // from its first 6 bytes
QByteArray encodeHeader(const Header& header);

// The whole area as read: its entries in slot order, and the whitelist position after the walk over the
// slots (a match at slot k moves it to the row number of the entries up to k).
struct AreaContents {
    std::vector<Entry> entries;
    int last = 0;
};
AreaContents decodeArea(const QByteArray& area, unsigned swVersion, int headerPosition);

// Program writes the grid's rows (1-based, in the entries' own order) from last + 1 round to last, and
// the header position that follows them.
struct ProgramOrder {
    std::vector<int> rows;
    quint16 position = 0;
};
ProgramOrder programOrder(int count, int last);

// More entries than the station holds: the message that names the limit; empty when they fit.
QString checkCount(int count, unsigned swVersion);

// ---------------------------------------------------------------- the grid's cells

// Column 0 holds the entry's number and is hidden.
enum Column { NumberColumn = 0, CardColumn, ExpiryColumn, GroupColumn, PauseColumn, CurrentColumn };
inline constexpr int kColumns = 6;
inline const QString kNoLimitationText = QStringLiteral("no limitation");
inline const QString kDateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QString columnTitle(int column);
QString expiryText(const QDateTime& expiry);
QString currentText(quint32 tenths);
// Columns 1 to 5 of an entry's row.
QStringList cellsOf(const Entry& entry);
// Why the text cannot stand in that column (card id and group id: one-byte printable characters, at most 21,
// the card id not empty; a date and time the station can store; pause 0 to 65535 s; current in amperes with
// at most one decimal, or "no limitation" / empty); empty when it can.
QString checkCell(int column, const QString& text);
// A valid cell's text as the station will hold it ("16" → "16.0", an empty current → "no limitation"); any
// other text as it stands.
QString canonicalCell(int column, const QString& text);
// The entry of columns 1 to 5; on the first bad cell nothing, with its column and reason.
std::optional<Entry> entryOf(const QStringList& cells, int* badColumn, QString* problem);

// The grid's sort: stable, ascending by the column's key. Columns 1 and 3 compare as text without regard
// to case, column 2 as a date and time (0 when it is none), columns 0, 4 and 5 as numbers (4294967295 when
// not a number, so "no limitation" sorts last). Rows are the grid's six cells; another column changes
// nothing.
void sortRows(std::vector<QStringList>& rows, int column);

// ---------------------------------------------------------------- CSV

inline const QString kCsvHeader = QStringLiteral("card_id,expiry,group_id,pause_s,max_current_a");
// UTF-8, the header line, one line per entry, CR LF; fields quoted where they hold a comma or a quote.
QByteArray toCsv(const std::vector<Entry>& entries);
// The entries of a CSV as toCsv writes it (LF accepted, a UTF-8 byte-order mark skipped). On the first bad
// value *error names its line and column, and nothing is returned.
std::optional<std::vector<Entry>> fromCsv(const QByteArray& csv, QString* error);

}  // namespace sd::whitelist
