// The tool's link to a virtual station, in virtual time: what a page test or a command test starts from.
#pragma once

#include "link/Communicatie.h"
#include "link/Conversie.h"
#include "link/Progress.h"
#include "link/Runtime.h"
#include "link/StationCommands.h"
#include "link/USBHIDCtrl.h"
#include "sim/Scenario.h"
#include "sim/VirtualAdaptor.h"
#include "sim/VirtualStation.h"
#include "support/ScriptedPrompter.h"

#include <memory>

namespace sd::test {

struct StationRig {
    explicit StationRig(sim::Scenario scenario)
        : station(rt, std::move(scenario)),
          adaptor(rt, station),
          hid(adaptor, prompter, log),
          com(hid, rt, prompter) {
        rt.advance(kBusFreeIntervalMs);  // device list posted, start-up bus wait over
        station.resetCounters();
    }
    static sim::Scenario scenario(const QString& adaptor, unsigned swVersion) {
        sim::Scenario s = *sim::Scenario::builtIn(QStringLiteral("default"));
        s.adaptor = adaptor == QLatin1String("lm") ? sim::AdaptorKind::Lm : sim::AdaptorKind::Basic;
        s.swVersion = swVersion;
        return s;
    }
    // Requests that change the station: writes, erases, configuration writes, address changes and resets.
    int writesReceived() const {
        int n = 0;
        for (int command : {cmdWriteEeprom16, cmdWriteEeprom32, cmdEraseEeprom16, cmdEraseEeprom32,
                            cmdWriteConConfig, cmdChangeAddress, cmdResetConnectors, cmdResetAll})
            n += station.received(command);
        return n;
    }
    // Request payloads the station received, by command code.
    QStringList payloads(int command) const {
        const QString code = FormatHex(1, 8, static_cast<std::uint64_t>(command));
        QStringList out;
        for (const auto& p : station.receivedPayloads()) {
            if (p.mid(4, 2) == code)
                out << p;
        }
        return out;
    }

    VirtualRuntime rt;
    ScriptedPrompter prompter;
    HidLog log;
    sim::VirtualStation station;
    sim::VirtualAdaptor adaptor;
    TUSB_HID_Control hid;
    TComChargeStation com;
    ProgressCounter progress;
};

}  // namespace sd::test
