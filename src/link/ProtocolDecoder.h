// The station protocol in words: one frame decoded into its direction, unit, command, parameters and data,
// and a communication log decoded frame by frame, each reply paired with the request it answers. Driven by
// one table (ProtocolDecoder.cpp) over the commands of StationCommands.h and their reply shapes. No widgets
// and no I/O. decodeFrame takes any text, one character per byte, as fuzzing feeds it.
//
// The APN user and password travel in the frames hex-encoded. Their bytes, and the checksum of a frame that
// carries them (a short secret could be found again from it), are masked ("•••") in every form this unit
// gives, and in the raw log lines (FrameMasker): a secret is never logged where it can be read back. Once a
// log has seen the station's firmware version, only that firmware's APN addresses are masked, so that other
// data at the other layouts' addresses stays readable.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

namespace sd::protocol {

// What a masked value or a run of masked bytes shows.
inline const QString kMask = QStringLiteral("\u2022\u2022\u2022");
// What a masked hex digit of a raw log line shows (one per digit, so the line keeps its length).
inline constexpr QChar kMaskedDigit = QChar(0x2022);

// The ChargePoint EEPROM bytes of the APN user and password, [from, to), of the firmware from `fromVersion`
// on up to the next row's (the APN block's second and third fields; the network records check this table
// against their layouts). Newest first.
struct SecretRange {
    unsigned fromVersion;
    qint64 from, to;
};
inline constexpr SecretRange kApnSecretRanges[] = {
    {1024, 0x0200 + 128, 0x0200 + 256},
    {256, 0x0100 + 128, 0x0100 + 256},
    {0, 0x0600 + 64, 0x0600 + 128},
};
// The station's firmware version as a log learned it from a version reply; unknown before that, when every
// range counts as secret.
using Firmware = std::optional<unsigned>;
bool isSecretAddress(qint64 address, Firmware firmware = std::nullopt);
// The firmware version a version reply of the ChargePoint carries; none for any other frame.
Firmware firmwareOf(QStringView frame);

enum class Direction { Sent, Received };

struct Param {
    QString name;
    QString value;
    friend bool operator==(const Param&, const Param&) = default;
};

struct Frame {
    Direction direction = Direction::Sent;
    // False: the frame could not be placed (no STX/ETX, too short, not hex where it must be, an unknown
    // command); `problem` says why and `raw` is all there is.
    bool decoded = false;
    QString problem;
    int destination = -1, source = -1, command = -1;
    QString unit;  // "ChargePoint", "ChargeBox 3", "all boxes", …; "ChargePoint → all boxes" between units
    QString name;  // "read EEPROM (32-bit)"
    bool reply = false;
    QList<Param> params;
    int dataLength = 0;  // bytes carried after the parameters
    QString data;        // hex (or text for the text commands), masked bytes as "•••"
    bool masked = false;
    bool checksumOk = false;
    bool checksumHidden = false;  // the frame carries secret bytes: its checksum is masked too
    QString raw;                  // the frame as text, control characters as <STX>, secret digits masked
};

// Decodes one frame: STX, payload, checksum, ETX (a trailing 0xFF and padding are ignored). Total: any
// input gives a Frame, unplaced ones marked.
Frame decodeFrame(QStringView frame, Direction direction, Firmware firmware = std::nullopt);

// Masks the secret digits of a raw log stream, one report at a time, keeping each report's length. One
// masker per direction: a frame may be split over several reports. The maskers of a log share what it knows
// of the firmware; the one that sees a version reply learns it.
class FrameMasker {
  public:
    explicit FrameMasker(Firmware* firmware = nullptr) : firmware_(firmware) {}
    QString maskReport(const QString& report);

  private:
    Firmware* firmware_;
    QString frame_;  // the frame so far, from its STX
    bool inFrame_ = false;
};

// One entry of a decoded log: a frame or a note of the HID layer ("Arrival of …").
struct Entry {
    int number = 0;  // 1-based, in log order
    QString time;    // the log's time stamp text
    qint64 msecs = 0;
    std::optional<Frame> frame;
    QString note;        // when not a frame
    int answers = 0;     // a reply: the number of the request it answers (0: none found)
    qint64 tookMs = -1;  // a reply: since that request was first sent
    int retryOf = 0;     // a request sent again: the number of its first sending
};

// Decodes a communication log line by line, as HidLog writes it ("<time>  <product>  WR 00  <report>").
class LogDecoder {
  public:
    // The entries the line completes (none while a frame is still arriving).
    std::vector<Entry> feed(const QString& line);
    // A frame cut off at the end of the log, as an unplaced entry.
    std::vector<Entry> finish();

  private:
    struct Pending {
        int number;
        int unit, command;
        QString echo;  // the parameters a reply repeats
        QString payload;
        qint64 msecs;
    };
    struct Assembly {
        QString frame;
        QString time;
        qint64 msecs = 0;
    };
    Entry make(const QString& time, qint64 msecs);
    void place(Entry& e);
    std::vector<Entry> takeFrames(Assembly& a, Direction d, const QString& time, qint64 msecs,
                                  const QString& report);

    int next_ = 1;
    Firmware firmware_;
    Assembly sent_, received_;
    std::vector<Pending> pending_;
};

std::vector<Entry> decodeLog(const QStringList& lines);

// One line of the decoded text form; the header line names its columns.
QString decodedHeader();
QString decodedLine(const Entry& e);
// One JSON object of the JSON Lines form.
QJsonObject toJson(const Entry& e);
QString jsonLine(const Entry& e);

// The forms a saved log takes: the raw lines (as the communication window saves them), the decoded text,
// JSON Lines.
enum class LogFormat { Raw, Decoded, JsonLines };
inline const QStringList kLogFormatNames{QStringLiteral("raw"), QStringLiteral("decoded"),
                                         QStringLiteral("jsonl")};
std::optional<LogFormat> logFormatNamed(const QString& name);
// A raw log line as a file keeps it: up to the zero padding of its report.
QString keptLine(const QString& line);
// A log as a file holds it: raw in Windows-1252 (as Save History writes it), the decoded text in UTF-8 with
// CR LF line ends after its header line, JSON Lines in UTF-8 with LF.
QByteArray decodedFile(const QStringList& lines, LogFormat format);

// The columns of the table form (the window's decoded view), in order, and an entry's cells.
QStringList columnTitles();
QStringList cells(const Entry& e);
// Whether an entry is of this unit and command (empty: any) and holds this text in one of its cells.
bool matches(const Entry& e, const QString& unit, const QString& command, const QString& text);

}  // namespace sd::protocol
