/*
 * Runs the two station flows the benchmarks time, through the calls the tool itself uses, and
 * gives true only when a flow's outcome is Complete. The whole-station read keeps its models and
 * settings across runs.
 */
#include "StationFlows.h"

#include "platform/FileChooser.h"
#include "platform/ToolSettings.h"
#include "station/Diagnostics.h"
#include "station/StationContext.h"
#include "station/StationSet.h"

#include <QTemporaryDir>

namespace sd::bench {

// The station's models, joined as the main window and the command line join them.
struct WholeStationRead::Pages {
    // dir is declared first, so the temporary settings path exists before settings is built; ctx
    // then binds only members declared before it.
    Pages(TComChargeStation& com, Runtime& runtime, Prompter& prompter)
        : settings(dir.filePath(QStringLiteral("settings.ini"))),
          ctx{com, runtime, prompter, files, settings, main},
          models(ctx) {
        models.join();
    }
    QTemporaryDir dir;
    ToolSettings settings;
    NoFileChooser files;
    NoBusySwitching main;
    StationContext ctx;
    StationModels models;
};

WholeStationRead::WholeStationRead(TComChargeStation& com, Runtime& runtime, Prompter& prompter)
    : pages_(std::make_unique<Pages>(com, runtime, prompter)) {}

WholeStationRead::~WholeStationRead() = default;

bool WholeStationRead::run() {
    // The plan is taken afresh from the models on each run.
    ReadPlan plan = config::readPlan(pages_->models);
    RecordingObserver observer;
    return runRead(pages_->ctx, plan, observer) == Outcome::Complete;
}

bool readDiagnosticsLog(TComChargeStation& com, Prompter& prompter, unsigned swVersion) {
    RecordingObserver observer;
    return readDiagnostics(com, prompter, swVersion, observer).outcome == Outcome::Complete;
}

}  // namespace sd::bench
