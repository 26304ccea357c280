// What a virtual station is made of: versions, ChargeBoxes, memory contents, timing and scripted faults.
// Plain data, read from JSON (a file or one of the built-in scenarios); the VirtualStation brings it to life.
//
// JSON keys (all optional; numbers may also be written as "0x.." strings):
//   adaptor "lm" | "basic", swVersion, connectorVersion (default: swVersion), buildNumber,
//   serial, model, identity (ChargePoint texts, placed where the Station page reads them for swVersion),
//   network {apn, user, password, modemPort, serverPort, host, url, ocpp},
//   connectorList (default true: the boxes are written into the ChargePoint's connector list block),
//   boxes [{address 1-20, serial "20230042" (hex digits that read as the decimal serial), version, counter,
//           config (the configuration record as the tool reads it, up to 86 hex digits), ccid (18 hex
//           digits), eeprom [...]}],
//   eeprom / flash [{address, hex | text, size (pads with 0x00)}] (the ChargePoint's, written last; the flash
//           holds a diagnostics log for the firmware range first),
//   firmwareCheckStatus (the status byte the image check reports for a good image; default 0x07),
//   latencyMs (default 2), frameClock, seed, dropRate, corruptRate (0..1), unplugAtExchange,
//   interruptAtExchange, interruptSignal "SIGINT" (default) | "SIGTERM" | "SIGHUP" (the process running the
//           station gets the signal as the k-th request arrives, as if the user pressed Ctrl+C then),
//   silentUnits [addresses], faults [{kind drop|corrupt|late|duplicate|ackNotStored|shortData|nonHexData|
//           emptyData|zeroData, command, unit, address, skip, count, delayMs, digits}],
//   line {moveAfterMs (default 10000), stations [{...}]}: a production line. Each entry of stations holds
//           scenario keys that replace the top-level ones for that station (its serial, say); the adaptor's
//           cable starts at the first and moves to the next once the station it is at has seen no write and
//           no restart for moveAfterMs (counted from the cable's arrival), and stays off after the last.
// Unknown keys are errors, so a misspelt key in a scenario file does not pass unnoticed.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace sd::sim {

inline const QString kBasicProductString = QStringLiteral("KELVRA USB-to-ChargeStation");

inline constexpr qint64 kChargePointEepromSize = 256 * 1024;
// Room for every module's image area (the station images from 1024 on fill 128 blocks of 64 KiB) and for
// the diagnostics log of firmware 1024 and above, which ends at 8 MiB.
inline constexpr qint64 kChargePointFlashSize = 8 * 1024 * 1024;
inline constexpr qint64 kBoxEepromSize = 4 * 1024;
inline constexpr int kFirstBoxAddress = 1;
inline constexpr int kLastBoxAddress = 20;

enum class AdaptorKind { Lm, Basic };

// A scripted fault. It looks at the requests that match its command and unit (the request's destination),
// lets `skip` of them pass untouched, then affects the next `count` (all of them when negative).
struct Fault {
    enum class Kind {
        Drop,          // the reply is lost (the request itself was carried out)
        Corrupt,       // the reply's checksum is wrong
        Late,          // the reply comes delayMs later than usual
        Duplicate,     // the reply comes twice
        AckNotStored,  // a memory or configuration write is acknowledged but not stored
        // Replies that arrive whole and checked but do not hold what their command reads:
        ShortData,   // the last `digits` characters are missing
        NonHexData,  // the last character is not a hex digit
        EmptyData,   // nothing after the reply start the tool matches (header and echoed parameters)
        ZeroData     // the data after the reply start replaced by zeros of the same length (a read-back)
    };
    Kind kind = Kind::Drop;
    int command = -1;  // -1: any
    int unit = -1;     // -1: any
    int skip = 0;
    int count = 1;
    int delayMs = 0;
    int digits = 1;       // ShortData
    qint64 address = -1;  // only memory requests starting at this address; -1: any request
};

struct MemoryFill {
    qint64 address = 0;
    QByteArray bytes;
};

struct BoxSetup {
    int address = kFirstBoxAddress;
    quint32 serial = 0;
    unsigned version = 0;
    quint32 counter = 0;
    QString config;  // configuration record (hex) as the tool reads it; empty leaves the box's memory erased
    QString ccid;    // data of the CCID reply (hex); empty gives zeros
    std::vector<MemoryFill> eeprom;
};

struct NetworkSetup {
    QString apn, user, password, modemPort, serverPort, host, url;
    quint32 ocpp = 0xA1;
};

struct Scenario {
    QString name;
    AdaptorKind adaptor = AdaptorKind::Lm;
    unsigned swVersion = 1061;
    unsigned connectorVersion = 1061;
    int buildNumber = 0;
    QString serial, model, identity;
    std::optional<NetworkSetup> network;
    bool connectorList = true;
    std::vector<BoxSetup> boxes;
    std::vector<MemoryFill> eeprom;
    std::vector<MemoryFill> flash;
    int latencyMs = 2;
    bool frameClock = false;
    std::vector<Fault> faults;
    std::vector<int> silentUnits;
    int unplugAtExchange = 0;     // 0: never
    int interruptAtExchange = 0;  // 0: never
    int interruptSignal = 0;      // a signal number; set with interruptAtExchange
    int firmwareCheckStatus = 0x07;
    double dropRate = 0;
    double corruptRate = 0;
    quint32 seed = 1;
    // A production line: the stations the cable visits in turn; empty for a single station.
    std::vector<Scenario> lineStations;
    int lineMoveAfterMs = 10000;

    // The adaptor's USB product string, which is how the tool tells the kinds apart.
    QString productName() const;

    // On error *error says where and what (and the result is a default scenario); on success it is emptied.
    static Scenario fromJson(const QByteArray& json, QString* error);
    static std::optional<Scenario> builtIn(const QString& name);
    static QStringList builtInNames();
    // A built-in name, else a JSON file path.
    static std::optional<Scenario> load(const QString& nameOrPath, QString* error);
};

}  // namespace sd::sim
