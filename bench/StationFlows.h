// The station flows the benchmarks time, reached in this one place: the station's models, without widgets.
#pragma once

#include <memory>

namespace sd {
class Prompter;
class Runtime;
class TComChargeStation;
}  // namespace sd

namespace sd::bench {

// Read ChargeStation. What it needs around the link is built once, outside the timed part.
class WholeStationRead {
  public:
    WholeStationRead(TComChargeStation& com, Runtime& runtime, Prompter& prompter);
    ~WholeStationRead();
    WholeStationRead(const WholeStationRead&) = delete;
    WholeStationRead& operator=(const WholeStationRead&) = delete;
    // True when every part of the station was read.
    bool run();

  private:
    struct Pages;
    std::unique_ptr<Pages> pages_;
};

// The diagnostics log read and decoded as the Station page and the command line do. False when it failed.
bool readDiagnosticsLog(TComChargeStation& com, Prompter& prompter, unsigned swVersion);

}  // namespace sd::bench
