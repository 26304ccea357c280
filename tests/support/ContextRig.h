// What a model's flows are given, on the virtual station in virtual time and without widgets: the station
// link of a StationRig, scripted file dialogs, tool settings in a folder of the test's own, and busy
// switching that only counts. Model tests start from here.
#pragma once

#include "platform/ToolSettings.h"
#include "station/StationContext.h"
#include "support/ScriptedFileChooser.h"
#include "support/StationRig.h"

#include <QTemporaryDir>

namespace sd::test {

// The busy switching of a front end, counted; depth is how many operations are open.
struct CountingMainActions : MainActions {
    void ResetAll() override {
        ++resets;
        ++depth;
    }
    void StartAction() override {
        ++starts;
        ++depth;
    }
    void StopAction() override {
        ++stops;
        --depth;
    }
    void hideInfoLabel() override { ++infoHidden; }
    int resets = 0, starts = 0, stops = 0, infoHidden = 0, depth = 0;
};

struct ContextRig : StationRig {
    explicit ContextRig(sim::Scenario scenario = *sim::Scenario::builtIn(QStringLiteral("default")))
        : StationRig(std::move(scenario)), settings(dir.filePath(QStringLiteral("settings.ini"))) {}

    QTemporaryDir dir;
    ScriptedFileChooser files;
    ToolSettings settings;
    CountingMainActions main;
    StationContext ctx{com, rt, prompter, files, settings, main};
};

}  // namespace sd::test
