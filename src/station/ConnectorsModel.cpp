#include "station/ConnectorsModel.h"

#include "link/Communicatie.h"
#include "link/Conversie.h"
#include "link/Runtime.h"
#include "platform/Prompter.h"
#include "station/Changes.h"
#include "station/StationContext.h"
#include "station/StationImage.h"

#include <algorithm>
#include <memory>

namespace sd {

using connectors::kPlaceholderSerial;
using connectors::kPositions;

namespace {

const QString kReadError =
    QStringLiteral("Could not read the configuration from connector %1.\r\n\r\nCheck the connection.");
const QString kProgramError =
    QStringLiteral("Could not program the configuration of connector %1.\r\n\r\nCheck the connection.");
const QString kVerifyError = QStringLiteral(
    "The connector configurations are different from the station.\r\n\r\nPlease program again.");
const QString kDuplicateBox = QStringLiteral(
    "ChargeBox %1 is at connector positions %2 and %3.\r\n\r\nA ChargeBox can be at one position only: "
    "remove "
    "or move one of them and program again.");
const QString kDuplicateKept = QStringLiteral(
    "ChargeBox %1 is at connector positions %2 and %3: position %4 holds a connector without a serial, and "
    "there the station keeps the ChargeBox it has.\r\n\r\nA ChargeBox can be at one position only: remove "
    "the connector at position %4 or move it, and program again.");
const QString kBoxNotAtAddress = QStringLiteral(
    "ChargeBox %1 did not answer at its new address %2.\r\n\r\nCheck the connection and program again.");
const QString kListNotRead = QStringLiteral("This firmware's connector list is not read.");

using connectors::kConnectorsFromVersion;
using connectors::kRfTableFromVersion;
// A box's own EEPROM form of its configuration, announced when the basic adaptor reads it.
constexpr qint64 kBoxConfigAddress = 0x50;
constexpr qint64 kBoxConfigLength = 36;
constexpr int kBetweenConnectorsMs = 50;
constexpr int kAfterAddressChangeMs = 10;
// What a moved box is asked at its new address: one byte of its EEPROM.
constexpr qint64 kAnswerCheckAddress = 0;
constexpr qint64 kAnswerCheckLength = 1;
// Positions changed since the store was written are marked for boxes above this version.
constexpr int kChangeMarkAboveVersion = 280;
constexpr int kSerialDigitsFromVersion = 1024;
constexpr quint32 kLargestSevenDigitSerial = 0x9999999;

QString serial8(quint32 serial) {
    return connectors::serialText(serial, 8);
}

QString hex4(int value) {
    return QString::number(quint16(value), 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

QString section(int n) {
    return QStringLiteral("Connector%1").arg(n);
}

// What a record without a pulse count stands for, as the list and the configuration file take it.
constexpr int kDefaultPulsesPerKwh = 1000;

// The change rule: the entry differs from its section in the store.
bool differsFromSection(const TConItem& e, const IniDocument& store, const QString& s) {
    using namespace connectors;
    const auto name = [&](NameTable names, int code, const char* key) {
        return nameOf(names, code) != store.ReadString(s, QLatin1String(key), QString::fromLatin1(names[0]));
    };
    const auto number = [&](int value, const char* key, int fallback) {
        return value != store.ReadInteger(s, QLatin1String(key), fallback);
    };
    const auto flag = [&](bool value, const char* key, bool fallback) {
        return value != store.ReadBool(s, QLatin1String(key), fallback);
    };
    return e.ConSerial != quint32(HexToInt(store.ReadString(s, QStringLiteral("Serial"), QString()))) ||
           name(kPhaseNames, e.ConPhase, "PhaseConnected") ||
           number(e.ConMeterAddress, "kWhMeterAddress", 1) || name(kRelayNames, e.ConRelay, "Relay32A") ||
           flag(e.ConCableLock, "CableLock", true) || flag(e.ConProtectRelay, "ProtectionRelay", false) ||
           name(kRfTypeNames, e.ConRFCommunicatie, "RFCommunicatie") || name(kCcidNames, e.ConCCID, "CCID") ||
           name(kInputNames, e.ConInput1, "Input1") || name(kInputNames, e.ConInput2, "Input2") ||
           number(e.ConCurrentAC, "TripCurrentAC", 0) || number(e.ConCurrentDC, "TripCurrentDC", 0) ||
           number(e.ConPulsenKWH, "PulsenkWh", kDefaultPulsesPerKwh);
}

}  // namespace

ConnectorsModel::ConnectorsModel(StationContext& ctx, QObject* parent) : QObject(parent), ctx_(ctx) {}

ConnectorsModel::~ConnectorsModel() = default;

// ---------------------------------------------------------------- what the keys give

void ConnectorsModel::setKeysView(KeysView view) {
    keys_ = std::move(view);
    connectorListChoiceChanged();
}

bool ConnectorsModel::connectorListEditable() const {
    return keys_.connectorListEditable ? keys_.connectorListEditable() : true;
}

connectors::StationWide ConnectorsModel::stationWide() const {
    if (keys_.stationWide)
        return keys_.stationWide();
    const TConItem& chargePoint = fconList.GetItems(0);
    return {chargePoint.ConLightIntensity, chargePoint.ConAutoStart};
}

void ConnectorsModel::connectorListChoiceChanged() {
    Q_EMIT listEditableChanged(connectorListEditable());
}

// ---------------------------------------------------------------- what the grid shows

QString ConnectorsModel::cellText(int row, int column) const {
    if (row < 1 || row > kPositions)
        return {};
    if (column == 0)
        return QString::number(row);
    const TConItem& e = fconList.GetItems(row);
    if (e.ConSerial == 0)
        return {};
    const bool placeholder = e.ConSerial == kPlaceholderSerial;
    switch (column) {
        case 1: {
            const bool eight =
                e.ConVersion >= kSerialDigitsFromVersion || e.ConSerial > kLargestSevenDigitSerial;
            return placeholder ? QString() : connectors::serialText(e.ConSerial, eight ? 8 : 7);
        }
        case 2:
            return placeholder ? QString() : hex4(e.ConVersion);
        case 3:
            return connectors::nameOf(connectors::kPhaseNames, e.ConPhase);
        case 4:
            return e.ConMeterAddress == 0   ? QStringLiteral("PULS")
                   : e.ConMeterAddress == 1 ? QStringLiteral("DIG")
                                            : QString::number(e.ConMeterAddress);
        case 5:
            return connectors::nameOf(connectors::kRelayNames, e.ConRelay);
        case 7:
            return connectors::nameOf(connectors::kInputNames, e.ConInput1);
        case 8:
            return connectors::nameOf(connectors::kInputNames, e.ConInput2);
        default:
            return {};
    }
}

bool ConnectorsModel::cableLockShown(int row) const {
    const TConItem& e = fconList.GetItems(row);
    return e.ConSerial != 0 && e.ConCableLock;
}

ConnectorsModel::RowMark ConnectorsModel::rowMark(int row) const {
    const TConItem& e = fconList.GetItems(row);
    const TConItem& chargePoint = fconList.GetItems(0);
    // The highlighted row is never marked for its station-wide settings.
    if (row != Row_position && e.ConSerial != 0 &&
        (e.ConAutoStart != chargePoint.ConAutoStart || e.ConLightIntensity != chargePoint.ConLightIntensity))
        return RowMark::OtherStationSettings;
    if (e.ConVersion > kChangeMarkAboveVersion && read_ && entryDiffersFromStore(row))
        return RowMark::Changed;
    return RowMark::None;
}

bool ConnectorsModel::entryDiffersFromStore(int n) const {
    return differsFromSection(fconList.GetItems(n), memData_, section(n));
}

void ConnectorsModel::setRowPosition(int row) {
    Row_position = std::clamp(row, 1, kPositions);
    Q_EMIT rowPositionChanged(Row_position);
    Q_EMIT listChanged();
}

// ---------------------------------------------------------------- the list operations

void ConnectorsModel::hideInfoLabels() {
    ctx_.main.hideInfoLabel();
    Q_EMIT infoHidden();
}

bool ConnectorsModel::Add() {
    hideInfoLabels();
    // The one station exchange of the list operations; the buttons stay locked while it waits.
    ctx_.main.StartAction();
    fconList.GetItems(0).ConVersion = int(ctx_.com.GetFirmwareVersions(false));
    ctx_.main.StopAction();
    for (int n = 1; n <= kPositions; ++n) {
        TConItem& e = fconList.GetItems(n);
        if (e.ConSerial == 0) {
            e.Clear();
            e.ConSerial = kPlaceholderSerial;
            Q_EMIT listChanged();
            return true;
        }
    }
    Q_EMIT listChanged();
    return false;
}

bool ConnectorsModel::Remove() {
    hideInfoLabels();
    const int R = Row_position;
    if (R < 1 || R > kPositions)
        return false;
    connectors::removeRf(memData_, R, fconList.GetItems(R).ConSerial);
    fconList.GetItems(R).Clear();
    // A configuration file saved afterwards leaves the position out.
    memData_.WriteBool(section(R), QStringLiteral("Available"), false);
    Q_EMIT listChanged();
    return true;
}

bool ConnectorsModel::exchange(int from, int to) {
    if (from < 1 || from > kPositions || to < 1 || to > kPositions)
        return false;
    fconList.Exchange(from, to);
    connectors::exchangeRf(memData_, from, to);
    setRowPosition(to);
    return true;
}

bool ConnectorsModel::MoveUp() {
    hideInfoLabels();
    return exchange(Row_position, Row_position - 1);
}

bool ConnectorsModel::MoveDown() {
    hideInfoLabels();
    return exchange(Row_position, Row_position + 1);
}

bool ConnectorsModel::ToTop() {
    hideInfoLabels();
    bool moved = false;
    while (Row_position >= 2)
        moved = exchange(Row_position, Row_position - 1) || moved;
    return moved;
}

bool ConnectorsModel::ToBottom() {
    hideInfoLabels();
    bool moved = false;
    while (Row_position < kPositions)
        moved = exchange(Row_position, Row_position + 1) || moved;
    return moved;
}

// ---------------------------------------------------------------- conversions

void ConnectorsModel::MemDataFromStation(const QStringList& StationData, unsigned Version) {
    QString error;
    // A list that is not whole changes nothing; the read ends with the reason.
    if (!connectors::fromStation(StationData, Version, memData_, fconList, &error))
        throw ConversionError(error.toStdString());
    read_ = true;
    rememberAddresses();
}

void ConnectorsModel::rememberAddresses() {
    // From the store: the list shows it only once the page refreshes.
    TConList held;
    connectors::toList(memData_, held);
    stationAddresses_.clear();
    for (int n = 1; n < held.Count(); ++n) {
        const quint32 serial = held.GetItems(n).ConSerial;
        if (serial != 0 && serial != kPlaceholderSerial)
            stationAddresses_[serial] = n;
    }
}

void ConnectorsModel::MemDataToStation(QStringList& StationData, unsigned swVersion) {
    QString error;
    // More RF positions than the RF table holds: refused before anything is written.
    if (!connectors::toStation(memData_, swVersion, &StationData, &error))
        throw ConversionError(error.toStdString());
}

void ConnectorsModel::MemDataToUI() {
    connectors::toList(memData_, fconList);
    Q_EMIT listChanged();
}

bool ConnectorsModel::MemDataFromUI(bool loadfile) {
    return connectors::fromList(fconList, memData_, stationWide(), loadfile,
                                [this] { return ctx_.prompter.confirmRisk(connectors::kRelayQuestion); });
}

void ConnectorsModel::ConFileToConnectors(const IniDocument& ConTable, bool old_tool) {
    connectors::ConFileToConnectors(ConTable, old_tool, fconList, memData_, stationWide());
    Q_EMIT listChanged();
}

bool ConnectorsModel::VerifyConConfig(int ConIndex, const QString& connectorData, int send_request,
                                      unsigned swVersion) {
    return connectors::VerifyConConfig(ctx_.com.ReadConConfig(ConIndex, swVersion), connectorData,
                                       send_request, swVersion);
}

// ---------------------------------------------------------------- station side

bool ConnectorsModel::hasConnectorData(unsigned swVersion) {
    return connectors::hasConnectorData(swVersion);
}

bool ConnectorsModel::writesRfTable(unsigned swVersion) {
    return connectors::writesRfTable(swVersion);
}

void ConnectorsModel::moveBox(StationContext& ctx, quint32 serial, int address, unsigned boxVersion) {
    ctx.com.ChangeAdress(serial, address, int(boxVersion));
    ctx.runtime.sleep(kAfterAddressChangeMs);
}

bool ConnectorsModel::answersAt(StationContext& ctx, int address) {
    ProgressBar* const bar = ctx.com.comProgressBar();
    ctx.com.setComProgressBar(nullptr);
    const bool answered = !ctx.com.ReadEEPROM(address, 0, kAnswerCheckAddress, kAnswerCheckLength).isEmpty();
    ctx.com.setComProgressBar(bar);
    return answered;
}

bool ConnectorsModel::Readconnector(QStringList& connectorData, unsigned swVersion, int connID) {
    if (!hasConnectorData(swVersion))
        return false;
    if (connID == 0) {
        const connectors::Layout l = connectors::layoutFor(swVersion);
        for (const connectors::Block& block : {l.list, l.settingsA, l.settingsB, l.rfTable}) {
            if (block.length == 0)
                continue;
            const QString read =
                ctx_.com.ReadEEPROM(kChargePointAddress, swVersion, block.address, block.length);
            if (read.isEmpty())
                return false;
            connectorData << read;
        }
        return true;
    }
    // Item 0 holds the list block, which says which box sits here.
    const auto record = connectors::listRecord(connectorData.value(0), swVersion, connID);
    if (!record)
        return false;
    if (record->serial == 0)
        return true;
    const unsigned V = record->version;
    const QString conData = ctx_.com.ReadConConfig(connID, V);
    if (conData.size() != connectors::kConDataDigits && conData.size() != connectors::kConDataEepromDigits)
        return false;
    connectorData << conData;
    if (V > connectors::kCcidAboveVersion) {
        // A box that gave no configuration is not asked for its CCID.
        const QString ccidReply =
            conData == connectors::noConData() ? QString() : ctx_.com.ReadCCID(connID, V);
        const auto ccid = connectors::ccidRecord(conData, ccidReply);
        if (!ccid)
            return false;
        connectorData << *ccid;
    }
    return true;
}

bool ConnectorsModel::ReadAll(QStringList& connectorData, unsigned swVersion, QString* errorText,
                              const std::function<void()>& step) {
    fconList.GetItems(0).ConVersion = int(swVersion);
    for (int n = 0; n < ConListCount(); ++n) {
        if (!Readconnector(connectorData, swVersion, n)) {
            if (errorText)
                *errorText = kReadError.arg(serial8(fconList.GetItems(n).ConSerial));
            return false;
        }
        if (step)
            step();
        ctx_.runtime.sleep(kBetweenConnectorsMs);
    }
    return true;
}

bool ConnectorsModel::Programconnector(const QStringList& connectorData, unsigned swVersion, int connID) {
    if (connID == 0) {
        const connectors::Layout l = connectors::layoutFor(swVersion);
        if (!ctx_.com.WriteConnectorList(kChargePointAddress, swVersion, l.list.address, l.list.length,
                                         connectorData.value(0)))
            return false;
        // Written from 1024 on, as it is read and verified from there.
        if (writesRfTable(swVersion) &&
            !ctx_.com.WriteEEPROM(kChargePointAddress, swVersion, l.rfTable.address, l.rfTable.length,
                                  connectorData.value(1)))
            return false;
        return true;
    }
    const TConItem& e = fconList.GetItems(connID);
    // An unknown box (placeholder) keeps its address; its answer is not awaited as a result.
    if (e.ConSerial != 0 && e.ConSerial != kPlaceholderSerial)
        moveBox(ctx_, e.ConSerial, connID, unsigned(e.ConVersion));
    return true;
}

bool ConnectorsModel::MovedBoxesAnswer(QString* errorText) {
    // Asked without the bar: it counts the writes.
    ProgressBar* const bar = ctx_.com.comProgressBar();
    ctx_.com.setComProgressBar(nullptr);
    bool answered = true;
    for (int n = 1; n < ConListCount() && answered; ++n) {
        const TConItem& e = fconList.GetItems(n);
        if (e.ConSerial == 0 || e.ConSerial == kPlaceholderSerial)
            continue;
        // A box that stays where it was need not answer here: one silent to a read would stop a Program
        // that does not concern it.
        const auto was = stationAddresses_.find(e.ConSerial);
        if (addressesKnown_ && was != stationAddresses_.end() && was->second == n)
            continue;
        if (!ctx_.com.UnitAnswers(n, kAnswerCheckAddress, kAnswerCheckLength)) {
            *errorText = kBoxNotAtAddress.arg(serial8(e.ConSerial)).arg(n);
            answered = false;
        }
    }
    ctx_.com.setComProgressBar(bar);
    return answered;
}

bool ConnectorsModel::VerifyStation(const QStringList& connectorData, int, unsigned swVersion) {
    if (swVersion < kConnectorsFromVersion)
        return true;
    const connectors::Layout l = connectors::layoutFor(swVersion);
    const QString list = ctx_.com.ReadEEPROM(kChargePointAddress, swVersion, l.list.address, l.list.length);
    if (list.isEmpty())
        return false;
    // What was written reads back as written; the bytes a placeholder keeps were not written.
    const auto writes = connectors::connectorListWrites(connectorData.value(0), swVersion, l.list.address);
    if (!writes)
        return false;
    for (const connectors::EepromWrite& w : *writes) {
        const QString back = list.mid((w.address - l.list.address) * 2, w.data.size());
        if (back.compare(w.data, Qt::CaseInsensitive) != 0)
            return false;
    }
    if (swVersion < kRfTableFromVersion)
        return true;
    const QString rf =
        ctx_.com.ReadEEPROM(kChargePointAddress, swVersion, l.rfTable.address, l.rfTable.length);
    return !rf.isEmpty() && rf == connectorData.value(1);
}

void ConnectorsModel::Progressbarconnector(bool readwrite, bool readsettings, unsigned swVersion) {
    if (swVersion < kConnectorsFromVersion)
        return;
    const connectors::Layout l = connectors::layoutFor(swVersion);
    const bool rf = l.rfTable.length > 0;
    const auto announce = [&](const connectors::Block& b, qint64 length, bool read) {
        ctx_.com.ProgressEEPROMLength(swVersion, b.address, length, read);
    };
    if (readsettings) {
        const bool read = rf ? true : readwrite;
        for (const connectors::Block& b : {l.list, l.settingsA, l.settingsB, l.rfTable}) {
            if (b.length > 0)
                announce(b, b.length, read);
        }
    } else if (readwrite) {
        announce(l.list, l.list.length, true);
        if (rf)
            announce(l.rfTable, l.rfTable.length, true);
    } else {
        for (int n = 0; n < ConListCount(); ++n) {
            const bool placeholder = fconList.GetItems(n).ConSerial == kPlaceholderSerial;
            announce(l.list, placeholder ? l.recordBytes - l.keptBytes : l.recordBytes, false);
        }
        if (rf)
            announce(l.rfTable, l.rfTable.length, false);
    }
    if (rf)
        return;
    const bool lm = ctx_.com.isLmAdaptor();
    for (int n = 1; n < ConListCount(); ++n) {
        TConItem& e = fconList.GetItems(n);
        if (e.ConSerial == 0)
            continue;
        if (e.ConVersion == 0)
            e.ConVersion = int(ctx_.com.GetFirmwareVersionconn());
        // The basic adaptor reads a box's configuration from its EEPROM.
        if (!lm)
            ctx_.com.ProgressEEPROMLength(unsigned(e.ConVersion), kBoxConfigAddress, kBoxConfigLength,
                                          readwrite);
    }
}

PageRead ConnectorsModel::reader() {
    PageRead r;
    r.name = QStringLiteral("Connectors");
    r.extraSteps = ConListCount();
    r.progress = [this](unsigned sw) {
        fconList.GetItems(0).ConVersion = int(sw);
        Progressbarconnector(true, true, sw);
    };
    r.read = [this](PageRead& self, unsigned sw) {
        // One step per entry on the whole-station bar, which the link holds for the length of the read.
        const auto step = [this] {
            if (ProgressBar* p = ctx_.com.comProgressBar())
                p->step();
        };
        // Older firmware has no connector data to transfer: the rest of the station is read all the same
        // and the model keeps its store.
        if (!hasConnectorData(sw)) {
            for (int n = 0; n < ConListCount(); ++n)
                step();
            return true;
        }
        return ReadAll(self.StationData, sw, &self.errorText, step);
    };
    r.tracksSource = true;
    r.fromStation = [this](PageRead& self, unsigned sw) {
        if (!hasConnectorData(sw))
            return;
        MemDataFromStation(self.StationData, sw);
        source_ = StoreSource::station(self.serial);
    };
    r.toUI = [this](unsigned sw) {
        MemDataToUI();
        if (!hasConnectorData(sw))
            Q_EMIT infoShown(kListNotRead);
    };
    return r;
}

Outcome ConnectorsModel::program(FlowObserver& observer) {
    ProgramPlan plan;
    plan.page = QStringLiteral("connectors");
    plan.proposed = [this](IniDocument& out) { addComparable(out, *this); };
    plan.store = &memData_;
    plan.maximum = ConListCount() + 2;
    plan.progress = [this](bool read, bool settings, unsigned sw) {
        fconList.GetItems(0).ConVersion = int(sw);
        Progressbarconnector(read, settings, sw);
    };
    plan.fromUI = [this](unsigned) {
        // Checked against the store as read, before it takes the list: a placeholder's record keeps the
        // serial the station has there, and one box at two positions is written "complete" yet leaves a
        // position no box answers at.
        if (const auto twice = connectors::duplicateBox(fconList, memData_)) {
            const QString text =
                twice->keptAt != 0
                    ? kDuplicateKept.arg(serial8(twice->serial))
                          .arg(twice->first)
                          .arg(twice->second)
                          .arg(twice->keptAt)
                    : kDuplicateBox.arg(serial8(twice->serial)).arg(twice->first).arg(twice->second);
            throw ConversionError(text.toStdString());
        }
        // Where the boxes are now is known only of a store read from this station.
        addressesKnown_ = source_.kind == StoreSource::Kind::Station;
        return MemDataFromUI(false);
    };
    plan.toStation = [this](QStringList& data, unsigned sw) { MemDataToStation(data, sw); };
    plan.written = [](const QStringList& data, unsigned sw, StationImage& image) {
        const connectors::Layout l = connectors::layoutFor(sw);
        if (const auto writes = connectors::connectorListWrites(data.value(0), sw, l.list.address)) {
            for (const connectors::EepromWrite& w : *writes)
                image::overlay(image, w.address, QByteArray::fromHex(w.data.toLatin1()));
        }
        if (writesRfTable(sw))
            image::overlay(image, l.rfTable.address, QByteArray::fromHex(data.value(1).toLatin1()));
    };
    // A moved box silent at its new address fails the Program, but only after the verify and the restart:
    // the list and the addresses are written by then, and the station is to use them.
    QString silentBox;
    bool addressesSent = false;
    plan.program = [this, &observer, &silentBox, &addressesSent](QStringList& data, unsigned sw) {
        for (int n = 0; n < ConListCount(); ++n) {
            if (!Programconnector(data, sw, n))
                return false;
            observer.step();
        }
        addressesSent = true;
        MovedBoxesAnswer(&silentBox);
        return true;
    };
    plan.verify = [this, &silentBox](QStringList& data, unsigned sw) {
        const bool verified = VerifyStation(data, fconList.GetItems(0).ConSettingsReadPoint ? 0 : 5, sw);
        QStringList why;
        if (!verified)
            why << kVerifyError;
        if (!silentBox.isEmpty())
            why << silentBox;
        verifyError_ = why.join(QStringLiteral("\r\n\r\n"));
        return why.isEmpty();
    };
    // Only the ChargePoint's blocks can fail to be written; the message names its record.
    programError_ = kProgramError.arg(serial8(fconList.GetItems(0).ConSerial));
    plan.programErrorOf = [this] { return programError_; };
    plan.verifyErrorOf = [this] { return verifyError_; };
    // The list was written: the station restarts with it even when the read-back differs.
    plan.restartAfterFailedVerify = true;
    // The list is the only edited value and the read replaces it: the station's list is what is written.
    plan.source = &source_;
    plan.readStore = [this](unsigned sw, const QString&, QString* errorText) {
        QStringList data;
        if (!hasConnectorData(sw)) {
            *errorText = kListNotRead;
            return false;
        }
        if (!ReadAll(data, sw, errorText))
            return false;
        MemDataFromStation(data, sw);
        MemDataToUI();
        return true;
    };
    const Outcome done = runProgram(ctx_, plan, observer);
    // The station now holds the store as written: the list shows it, so no row stays marked as changed
    // (a moved box takes its new position's record, which the list alone did not carry).
    if (written(done))
        MemDataToUI();
    // Sent, the address changes hold whatever followed: the boxes are where the list put them.
    if (addressesSent)
        rememberAddresses();
    Q_EMIT listChanged();
    return done;
}

// ---------------------------------------------------------------- what a write would change

void addComparable(IniDocument& out, const ConnectorsModel& model) {
    // The list as Program would store it, without touching the model's list or store.
    TConList list;
    for (int i = 0; i < list.Count(); ++i)
        list.SetItems(i, std::make_unique<TConItem>(model.conList().GetItems(i)));
    IniDocument store = model.memData();
    connectors::fromList(list, store, model.stationWide(), true, [] { return true; });
    const char* const carried[] = {"Serial",    "PhaseConnected", "kWhMeterAddress", "Relay32A",
                                   "CableLock", "Input1",         "Input2"};
    constexpr int kPositions = 20;
    for (int p = 1; p <= kPositions; ++p) {
        const QString section = QStringLiteral("Connector%1").arg(p);
        const bool available = store.ReadBool(section, QStringLiteral("Available"), false);
        out.WriteBool(section, QStringLiteral("Available"), available);
        if (!available)
            continue;
        for (const char* key : carried)
            out.WriteString(section, QLatin1String(key), store.ReadString(section, QLatin1String(key), {}));
    }
}

}  // namespace sd
