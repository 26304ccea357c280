// The default virtual station in frame-clock mode (one 64-byte report per 1 ms frame each way, as a
// full-speed USB interrupt endpoint) with the tool's link in front of it, and the floor of whatever runs on
// it: the reports the adaptor moved at 1 ms each plus the pauses the tool's flows took (runtime.sleep). The
// pauses are counted where they are taken, so a flow that gains or loses one moves its floor by itself.
#pragma once

#include "BenchSupport.h"
#include "sim/Scenario.h"
#include "sim/VirtualAdaptor.h"
#include "sim/VirtualStation.h"

#include <chrono>
#include <memory>

namespace sd::bench {

constexpr double kFrameMs = 1.0;

// What a run costs at the least, or the totals of it so far.
struct Floor {
    int reports = 0;  // moved by the adaptor, both ways
    int pauses = 0;
    qint64 pausedMs = 0;

    double ms() const { return reports * kFrameMs + static_cast<double>(pausedMs); }
    Floor operator-(const Floor& before) const {
        return {reports - before.reports, pauses - before.pauses, pausedMs - before.pausedMs};
    }
    Floor& operator+=(const Floor& run) {
        reports += run.reports;
        pauses += run.pauses;
        pausedMs += run.pausedMs;
        return *this;
    }
};

// The tool's runtime with the pauses it was asked for added up. The station and its adaptor keep the inner
// runtime: the adaptor picks its endpoint thread by the runtime's kind.
class PauseCountingRuntime final : public Runtime {
  public:
    explicit PauseCountingRuntime(Runtime& inner) : inner_(inner) {}
    qint64 nowMs() const override { return inner_.nowMs(); }
    double nowPreciseMs() const override { return inner_.nowPreciseMs(); }
    std::unique_ptr<Timer> createTimer(int intervalMs, std::function<void()> onTimeout) override {
        return inner_.createTimer(intervalMs, std::move(onTimeout));
    }
    void post(int delayMs, std::function<void()> fn) override { inner_.post(delayMs, std::move(fn)); }
    void pump() override { inner_.pump(); }
    void sleep(int ms) override {
        ++pauses_;
        pausedMs_ += ms;
        inner_.sleep(ms);
    }
    int pauses() const { return pauses_; }
    qint64 pausedMs() const { return pausedMs_; }

  private:
    Runtime& inner_;
    int pauses_ = 0;
    qint64 pausedMs_ = 0;
};

class FrameClockRig {
  public:
    // Wall: the Qt event loop with the adaptor's endpoint thread, what is measured. Virtual: the same frames
    // as slots on a virtual clock, where the tool costs nothing: a read there takes its floor, unless it
    // waits on something the floor does not count.
    enum class Clock { Wall, Virtual };

    explicit FrameClockRig(Clock clock, sim::Scenario scenario = defaultScenario());
    FrameClockRig(const FrameClockRig&) = delete;
    FrameClockRig& operator=(const FrameClockRig&) = delete;

    static sim::Scenario defaultScenario();

    // The tool's runtime: the link's and the flows'.
    Runtime& runtime() { return tool_; }
    TComChargeStation& com() { return link_->com; }
    Prompter& prompter() { return link_->prompter; }
    HidLog& log() { return link_->log; }
    sim::VirtualStation& station() { return *station_; }
    sim::VirtualAdaptor& adaptor() { return *adaptor_; }
    // The ChargePoint's firmware version, asked once at set-up, which also waits out the start-up bus wait;
    // 0 when the station did not answer.
    unsigned swVersion() const { return sw_; }

    Floor counted() const;
    // Milliseconds on the rig's clock: the steady clock, or the virtual one.
    double clockMs() const;

  private:
    std::unique_ptr<Runtime> clock_;
    VirtualRuntime* virtual_ = nullptr;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    PauseCountingRuntime tool_;
    std::unique_ptr<sim::VirtualStation> station_;
    std::unique_ptr<sim::VirtualAdaptor> adaptor_;
    std::unique_ptr<BenchLink> link_;
    unsigned sw_ = 0;
};

}  // namespace sd::bench
