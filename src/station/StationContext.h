// What every flow of the station's model is given: the station link, the runtime that times it, the prompter
// that asks and tells, the file chooser and tool settings, and the busy switching of the front end that runs
// it. The desktop tool and the command line each build one; no widgets here.
#pragma once

namespace sd {

class FileChooser;
class Prompter;
class Runtime;
class TComChargeStation;
class ToolSettings;
class WriteGate;

// The busy switching of a front end, as the flows call it. The command line has nothing to switch.
class MainActions {
  public:
    virtual ~MainActions() = default;
    // Hides the status texts, zeroes the progress bars, then StartAction.
    virtual void ResetAll() = 0;
    virtual void StartAction() = 0;
    virtual void StopAction() = 0;
    // Hides the whole-station status text (a page starting a file operation of its own does).
    virtual void hideInfoLabel() {}
};

// A front end without buttons to lock: the command line, benchmarks.
class NoBusySwitching : public MainActions {
  public:
    void ResetAll() override {}
    void StartAction() override {}
    void StopAction() override {}
};

struct StationContext {
    TComChargeStation& com;
    Runtime& runtime;
    Prompter& prompter;
    FileChooser& files;
    ToolSettings& settings;
    MainActions& main;
    // Shows what a write would change and keeps a snapshot first; without one, flows write unguarded
    // (tests of the transfers, benchmarks).
    WriteGate* writes = nullptr;
};

// One user operation: ResetAll when it starts; on every way out (exceptions included) the link's progress bar
// is detached and StopAction enables the buttons again.
class BusyScope {
  public:
    explicit BusyScope(StationContext& ctx);
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

  private:
    StationContext& ctx_;
};

}  // namespace sd
