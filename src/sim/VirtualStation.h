// The virtual station: a ChargePoint (0x80) and its ChargeBoxes modelled from the station protocol, answering
// the tool's frames as the real controllers do, with scripted faults and counters of what it received.
// It ships in release builds and is chosen at run time (--simulate).
//
// Use: VirtualStation station(runtime, scenario); VirtualAdaptor adaptor(runtime, station); hand the adaptor
// to TUSB_HID_Control as its HID backend. The adaptor moves reports and frames; the station decides what a
// frame does and what comes back. Either may be destroyed first.
//
// Commands are dispatched through one table (code -> who may be addressed, handler), so connector, whitelist,
// diagnostics and firmware behaviour are added as rows. Nothing here touches widgets or real time: replies
// leave through the adaptor after the reply latency, on the Runtime's clock, on the tool's thread (in
// frame-clock mode only the adaptor's endpoint thread moves the reports).
#pragma once

#include "sim/Scenario.h"
#include "sim/SparseMemory.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>

namespace sd {
class Runtime;
}

namespace sd::sim {

class VirtualAdaptor;
class FirmwareChoreography;

class VirtualStation {
  public:
    VirtualStation(Runtime& runtime, Scenario scenario);
    ~VirtualStation();
    VirtualStation(const VirtualStation&) = delete;
    VirtualStation& operator=(const VirtualStation&) = delete;

    const Scenario& scenario() const { return scenario_; }
    Runtime& runtime() const { return runtime_; }
    // The adaptor this station answers through, or none.
    VirtualAdaptor* adaptor() const { return adaptor_; }

    // One whole frame from the bus: STX, payload, checksum, ETX (the adaptor has dropped the 0xFF).
    void handleFrame(const QString& frame);
    // An unsolicited frame from the station (payload without checksum), delayMs from now.
    void sendMessage(const QString& payload, int delayMs = 0);

    // Faults
    void addFault(const Fault& fault);
    void clearFaults();
    void setSilentUnit(int address, bool silent);
    // The adaptor disappears right after the k-th request from now has been received; that request gets no
    // reply.
    void unplugAtExchange(int k);
    void setRandomFaults(double dropRate, double corruptRate, quint32 seed);
    void setLatency(int ms) { latencyMs_ = ms; }
    // Told the command of every whole, well-formed request, before it is carried out.
    void setRequestWatcher(std::function<void(int command)> watcher) { watcher_ = std::move(watcher); }
    int latency() const { return latencyMs_; }

    // Counters (requests are counted whether or not they were answered)
    int received(int command) const;
    QStringList receivedPayloads() const { return payloads_; }
    int exchanges() const { return exchanges_; }
    int badFrames() const { return badFrames_; }      // checksum or format wrong
    int unknownCommands() const { return unknown_; }  // command code not modelled
    int ignoredRequests() const { return ignored_; }  // wrong parameters, outside memory, wrong unit kind
    int repliesSent() const { return repliesSent_; }  // frames sent, duplicates and unsolicited included
    int repliesDropped() const { return repliesDropped_; }
    void resetCounters();

    // Memory and identity. A unit that does not exist reads as an empty array and ignores writes.
    bool hasUnit(int address) const;
    QList<int> boxAddresses() const;
    QByteArray eeprom(int unit, qint64 address, int length) const;
    void setEeprom(int unit, qint64 address, const QByteArray& bytes);
    QByteArray flash(qint64 address, int length) const;
    void setFlash(qint64 address, const QByteArray& bytes);
    unsigned swVersion() const { return swVersion_; }
    void setSwVersion(unsigned v) { swVersion_ = v; }
    unsigned connectorVersion() const { return connectorVersion_; }
    void setConnectorVersion(unsigned v) { connectorVersion_ = v; }
    int buildNumber() const { return buildNumber_; }
    void setBuildNumber(int n) { buildNumber_ = n; }
    // The box's serial and firmware version; 0 when there is no box at that address.
    quint32 boxSerial(int address) const;
    unsigned boxVersion(int address) const;
    // A box's configuration as a 0x33 reply carries it (86 hex digits, not in the tool's record order),
    // built from its EEPROM.
    QString boxConfig(int address) const;
    // The firmware update's side of the ChargePoint: its timing, faults and what it did.
    FirmwareChoreography& firmware() { return *firmware_; }

  private:
    friend class VirtualAdaptor;
    struct Unit {
        int address = 0;
        quint32 serial = 0;
        unsigned version = 0;
        QString ccid;
        SparseMemory eeprom;
        explicit Unit(qint64 eepromSize) : eeprom(eepromSize) {}
    };
    struct Request {
        int destination = 0;
        int command = 0;
        QString params;  // hex text after the command byte
        QString payload;
    };
    enum class Reach { ChargePoint, Box, AnyUnit, BroadcastOnly };
    using Handler = std::optional<QString> (VirtualStation::*)(Unit&, const Request&);
    struct Command {
        Reach reach;
        bool broadcastToEach;  // sent to 0xBC: every unit carries it out, none answers
        Handler handler;
    };
    static const std::map<int, Command>& commands();

    void attach(VirtualAdaptor* adaptor) { adaptor_ = adaptor; }
    void fillFromScenario();
    Unit* unit(int address);
    const Unit* unit(int address) const;
    void dispatch(const Request& req);
    void reply(const Request& req, const QString& payload);
    void transmit(const QString& frame, int delayMs);
    // Whether a write of this request is really stored (AckNotStored faults decide, once per request).
    bool mayStore(const Request& req);
    bool isSilent(int address) const;
    static bool matches(const Fault& f, const Request& req);
    static bool takeFault(Fault& f);
    bool roll(double rate);

    // Handlers: the reply payload, or none for no reply.
    std::optional<QString> onVersions(Unit&, const Request&);
    std::optional<QString> onBuildNumber(Unit&, const Request&);
    std::optional<QString> onResetAll(Unit&, const Request&);
    std::optional<QString> onResetConnectors(Unit&, const Request&);
    std::optional<QString> onChangeAddress(Unit&, const Request&);
    std::optional<QString> onReadConfig(Unit&, const Request&);
    std::optional<QString> onWriteConfig(Unit&, const Request&);
    std::optional<QString> onReadCcid(Unit&, const Request&);
    std::optional<QString> onReadEeprom(Unit&, const Request&);
    std::optional<QString> onWriteEeprom(Unit&, const Request&);
    std::optional<QString> onEraseEeprom(Unit&, const Request&);
    std::optional<QString> onReadFlash(Unit&, const Request&);
    std::optional<QString> onFirmware(Unit&, const Request&);
    std::optional<QString> memoryRead(const SparseMemory& mem, const Request& req, int addressDigits);
    void storeConfig(Unit& box, const QString& conData);
    // The box's configuration in the tool's record form (86 digits), from its EEPROM.
    static QString configRecord(const Unit& box);

    Runtime& runtime_;
    Scenario scenario_;
    VirtualAdaptor* adaptor_ = nullptr;
    unsigned swVersion_;
    unsigned connectorVersion_;
    int buildNumber_;
    int latencyMs_;
    std::function<void(int)> watcher_;
    Unit chargePoint_;
    SparseMemory flash_;
    std::map<int, Unit> boxes_;
    std::vector<Fault> faults_;
    std::vector<int> silent_;
    int unplugCountdown_ = 0;  // requests left before the adaptor goes; 0: never
    double dropRate_ = 0;
    double corruptRate_ = 0;
    std::mt19937 random_;
    std::optional<bool> storeDecision_;
    std::unique_ptr<FirmwareChoreography> firmware_;

    std::map<int, int> received_;
    QStringList payloads_;
    int exchanges_ = 0;
    int badFrames_ = 0;
    int unknown_ = 0;
    int ignored_ = 0;
    int repliesSent_ = 0;
    int repliesDropped_ = 0;
};

}  // namespace sd::sim
