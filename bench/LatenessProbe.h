// How late the tool's event loop runs: a timer on the tool's thread armed again and again, each time noting
// how late it fired against the time it was armed for. Whatever holds the thread without returning to the
// loop (a pause, a long decode) shows as lateness; waiting on the loop for a reply does not.
#pragma once

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace sd::bench {

class LatenessProbe {
  public:
    explicit LatenessProbe(int periodMs = 10) : periodMs_(periodMs) {
        // A coarse timer may fire a few percent of its period late by design; that is not the loop's.
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            note(Clock::now());
            arm();
        });
    }
    // Runs add up until the probe goes.
    void start() { arm(); }
    // A timeout that is due but has not had the loop yet counts with what it has waited so far: a transfer
    // that ends holding the thread would otherwise hide its longest stretch.
    void stop() {
        const auto now = Clock::now();
        if (timer_.isActive() && now > due_)
            note(now);
        timer_.stop();
    }

    std::size_t samples() const { return lateMs_.size(); }
    double maxMs() const { return lateMs_.empty() ? 0 : *std::max_element(lateMs_.begin(), lateMs_.end()); }
    // Nearest rank: the lateness that this share of the timeouts kept within.
    double percentileMs(double share) const {
        if (lateMs_.empty())
            return 0;
        std::vector<double> sorted = lateMs_;
        std::sort(sorted.begin(), sorted.end());
        const auto rank = static_cast<std::size_t>(std::ceil(share * static_cast<double>(sorted.size())));
        return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
    }

  private:
    using Clock = std::chrono::steady_clock;
    void note(Clock::time_point firedAt) {
        lateMs_.push_back(std::max(0.0, std::chrono::duration<double, std::milli>(firedAt - due_).count()));
    }
    void arm() {
        due_ = Clock::now() + std::chrono::milliseconds(periodMs_);
        timer_.start(periodMs_);
    }
    int periodMs_;
    QTimer timer_;
    Clock::time_point due_;
    std::vector<double> lateMs_;
};

}  // namespace sd::bench
