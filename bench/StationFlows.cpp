#include "StationFlows.h"

#include "app/ConfigFile.h"
#include "pages/Station.h"
#include "platform/FileChooser.h"
#include "platform/ToolSettings.h"
#include "station/ConfigurationKeysModel.h"
#include "station/ConnectorsModel.h"
#include "station/NetworkModel.h"
#include "station/ProgramCardsModel.h"
#include "station/StationContext.h"

#include <QTemporaryDir>

namespace sd::bench {

namespace {

class NoFileChooser : public FileChooser {
  public:
    std::optional<QString> openFile(const Request&) override { return std::nullopt; }
    std::optional<QString> saveFile(const Request&) override { return std::nullopt; }
};

class NoMainWindow : public MainActions {
  public:
    void ResetAll() override {}
    void StartAction() override {}
    void StopAction() override {}
};

}  // namespace

// The station joined as the main window and the command line join it.
struct WholeStationRead::Pages {
    Pages(TComChargeStation& com, Runtime& runtime, Prompter& prompter)
        : settings(dir.filePath(QStringLiteral("settings.ini"))),
          ctx{com, runtime, prompter, files, settings, main},
          network(ctx),
          connectors(ctx),
          station(ctx),
          keys(ctx),
          cards(ctx),
          all{station, keys, connectors, network, cards} {
        joinKeysAndConnectors(keys, connectors);
    }
    QTemporaryDir dir;
    ToolSettings settings;
    NoFileChooser files;
    NoMainWindow main;
    StationContext ctx;
    NetworkModel network;
    ConnectorsModel connectors;
    TFormStation station;
    ConfigurationKeysModel keys;
    ProgramCardsModel cards;
    StationPages all;
};

WholeStationRead::WholeStationRead(TComChargeStation& com, Runtime& runtime, Prompter& prompter)
    : pages_(std::make_unique<Pages>(com, runtime, prompter)) {}

WholeStationRead::~WholeStationRead() = default;

bool WholeStationRead::run() {
    ReadPlan plan = config::readPlan(pages_->all);
    RecordingObserver observer;
    return runRead(pages_->ctx, plan, observer) == Outcome::Complete;
}

bool readDiagnosticsLog(TComChargeStation& com, Prompter& prompter, unsigned swVersion) {
    return readDiagnostics(com, prompter, swVersion).has_value();
}

}  // namespace sd::bench
