/*
 * Runs a production line of virtual stations behind one adaptor. For a line, a timer of
 * lineMoveAfterMs is restarted by each station-changing request. When it fires, moveOn swaps in a
 * station built from the next scenario. A scenario without lineStations gives one station, with no
 * timer and no watcher.
 */
#include "sim/VirtualLine.h"

#include "link/Runtime.h"
#include "link/StationCommands.h"
#include "sim/VirtualAdaptor.h"
#include "sim/VirtualStation.h"

namespace sd::sim {

namespace {

// What the tool sends when it programs a station: writes, erases, address changes and restarts. Reads
// (the tool's own polling among them) leave the cable where it is.
bool changesStation(int command) {
    switch (command) {
        case cmdChangeAddress:
        case cmdWriteConConfig:
        case cmdResetConnectors:
        case cmdWriteFirmwareInfo:
        case cmdWriteEeprom16:
        case cmdEraseEeprom16:
        case cmdEraseLocFlash:
        case cmdWriteLocFlashRaw:
        case cmdWriteEeprom32:
        case cmdEraseEeprom32:
        case cmdResetAll:
            return true;
        default:
            return false;
    }
}

}  // namespace

VirtualLine::VirtualLine(Runtime& runtime, const Scenario& scenario)
    : runtime_(runtime),
      stations_(scenario.lineStations.empty() ? std::vector<Scenario>{scenario} : scenario.lineStations),
      moveAfterMs_(scenario.lineMoveAfterMs) {
    // The first scenario is used right here, so the next move starts at index 1.
    next_ = 1;
    station_ = std::make_unique<VirtualStation>(runtime_, stations_.front());
    adaptor_ = std::make_unique<VirtualAdaptor>(runtime_, *station_);
    if (scenario.lineStations.empty())
        return;
    move_ = runtime_.createTimer(moveAfterMs_, [this] { moveOn(); });
    station_->setRequestWatcher([this](int command) { watch(command); });
    move_->setEnabled(true);
}

VirtualLine::~VirtualLine() {
    // The adaptor goes before its station, since the adaptor's destructor still detaches itself
    // from that station.
    move_.reset();
    adaptor_.reset();
    station_.reset();
}

HidBackend& VirtualLine::adaptor() {
    return *adaptor_;
}

void VirtualLine::watch(int command) {
    if (!changesStation(command))
        return;
    move_->setEnabled(false);  // counted anew from now
    move_->setEnabled(true);
}

void VirtualLine::moveOn() {
    move_->setEnabled(false);
    // The cable hangs free before the station is destroyed, so the adaptor never points at a
    // deleted station. After the last scenario it stays free and the timer stays off.
    adaptor_->moveCable(nullptr);
    station_.reset();
    if (next_ >= static_cast<int>(stations_.size()))
        return;
    station_ = std::make_unique<VirtualStation>(runtime_, stations_[static_cast<std::size_t>(next_++)]);
    station_->setRequestWatcher([this](int command) { watch(command); });
    adaptor_->moveCable(station_.get());
    move_->setEnabled(true);
}

}  // namespace sd::sim
