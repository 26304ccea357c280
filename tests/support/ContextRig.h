// A StationRig with what every model's flow is given (StationContext): scripted dialogs, tool settings in a
// folder of the test's own, and busy switching that only counts. No widgets: model tests start from here.
#pragma once

#include "platform/ToolSettings.h"
#include "station/StationContext.h"
#include "support/ScriptedFileChooser.h"
#include "support/StationRig.h"

#include <QTemporaryDir>

namespace sd::test {

// The busy switching of a front end, counted.
struct CountingMainActions : MainActions {
    void ResetAll() override { ++resets; }
    void StartAction() override { ++starts; }
    void StopAction() override { ++stops; }
    void hideInfoLabel() override { ++infoHidden; }
    int resets = 0, starts = 0, stops = 0, infoHidden = 0;
};

struct ContextRig : StationRig {
    explicit ContextRig(sim::Scenario scenario)
        : StationRig(std::move(scenario)),
          settings(dir.filePath(QStringLiteral("settings.ini"))),
          ctx{com, rt, prompter, files, settings, main} {}

    QTemporaryDir dir;
    ScriptedFileChooser files;
    ToolSettings settings;
    CountingMainActions main;
    StationContext ctx;
};

}  // namespace sd::test
