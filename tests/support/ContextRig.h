// What a model's flows are given, on the virtual station in virtual time and without widgets: the station
// link of a StationRig, scripted file dialogs, tool settings in a folder of the test's own, and busy
// switching that only counts.
#pragma once

#include "platform/ToolSettings.h"
#include "station/StationContext.h"
#include "support/ScriptedFileChooser.h"
#include "support/StationRig.h"

#include <QTemporaryDir>

namespace sd::test {

class CountingMain : public MainActions {
  public:
    void ResetAll() override { StartAction(); }
    void StartAction() override { ++depth; }
    void StopAction() override { --depth; }
    int depth = 0;
};

struct ContextRig : StationRig {
    explicit ContextRig(sim::Scenario scenario = *sim::Scenario::builtIn(QStringLiteral("default")))
        : StationRig(std::move(scenario)), settings(dir.filePath(QStringLiteral("settings.ini"))) {}

    QTemporaryDir dir;
    ScriptedFileChooser files;
    ToolSettings settings;
    CountingMain main;
    StationContext ctx{com, rt, prompter, files, settings, main};
};

}  // namespace sd::test
