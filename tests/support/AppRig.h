// The desktop application on a virtual station, in virtual time, with scripted dialogs.
#pragma once

#include "app/Main.h"
#include "link/Runtime.h"
#include "platform/ToolSettings.h"
#include "sim/Scenario.h"
#include "sim/VirtualAdaptor.h"
#include "sim/VirtualStation.h"
#include "support/ScriptedFileChooser.h"
#include "support/ScriptedPrompter.h"

#include <QTemporaryDir>

namespace sd::test {

struct AppRig {
    explicit AppRig(sim::Scenario scenario = *sim::Scenario::builtIn(QStringLiteral("default")))
        : settings(prepareSettings(dir)),
          station(rt, std::move(scenario)),
          adaptor(rt, station),
          main(rt, adaptor, settings, &prompter, &files) {
        rt.advance(100);  // device list, start-up bus wait
        station.resetCounters();
    }
    // The tool settings file of the run, with the network file in the run's own folder.
    static ToolSettings prepareSettings(const QTemporaryDir& dir) {
        ToolSettings s(dir.filePath(QStringLiteral("settings.ini")));
        s.set_path(QStringLiteral("network_file_dir"), dir.filePath(QStringLiteral("network.dat")));
        return s;
    }
    QString networkFile() const { return dir.filePath(QStringLiteral("network.dat")); }

    // Request payloads the station received with this command code.
    QStringList payloads(int command) const {
        QStringList out;
        for (const auto& p : station.receivedPayloads()) {
            if (p.mid(4, 2).toInt(nullptr, 16) == command)
                out << p;
        }
        return out;
    }
    template <typename T>
    T* find(const QString& name) const {
        return main.findChild<T*>(name);
    }

    VirtualRuntime rt;
    ScriptedPrompter prompter;
    ScriptedFileChooser files;
    QTemporaryDir dir;
    ToolSettings settings;
    sim::VirtualStation station;
    sim::VirtualAdaptor adaptor;
    TFormMain main;
};

}  // namespace sd::test
