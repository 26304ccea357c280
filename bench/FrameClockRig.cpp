/*
 * Builds the frame-clock rig on a virtual or a Qt clock. The station and adaptor run on the bare
 * runtime, and the tool's link runs on a pause-counting wrapper around it, so counted() can add
 * the reports moved and the pauses taken into a floor.
 */
#include "FrameClockRig.h"

namespace sd::bench {

namespace {

std::unique_ptr<Runtime> makeClock(FrameClockRig::Clock clock) {
    if (clock == FrameClockRig::Clock::Virtual)
        return std::make_unique<VirtualRuntime>();
    return std::make_unique<QtRuntime>();
}

}  // namespace

sim::Scenario FrameClockRig::defaultScenario() {
    return *sim::Scenario::builtIn(QStringLiteral("default"));
}

// Members start in declaration order: clock_ comes first, so virtual_ (null on the wall clock) and
// tool_ can use it.
FrameClockRig::FrameClockRig(Clock clock, sim::Scenario scenario)
    : clock_(makeClock(clock)), virtual_(dynamic_cast<VirtualRuntime*>(clock_.get())), tool_(*clock_) {
    // Every millisecond above the floor is then the tool's or the frames'.
    scenario.frameClock = true;
    scenario.latencyMs = 0;
    station_ = std::make_unique<sim::VirtualStation>(*clock_, std::move(scenario));
    adaptor_ = std::make_unique<sim::VirtualAdaptor>(*clock_, *station_);
    link_ = std::make_unique<BenchLink>(*adaptor_, tool_);
    sw_ = link_->com.GetFirmwareVersions(true);
}

Floor FrameClockRig::counted() const {
    return {adaptor_->reportsFromTool() + adaptor_->reportsToTool(), tool_.pauses(), tool_.pausedMs()};
}

double FrameClockRig::clockMs() const {
    if (virtual_)
        return static_cast<double>(virtual_->nowMs());
    // start_ is set when the rig is built, so wall milliseconds count from construction.
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
}

}  // namespace sd::bench
