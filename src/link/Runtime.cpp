#include "link/Runtime.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace sd {

// ---------------------------------------------------------------- virtual time

class VirtualRuntime::VTimer final : public Timer {
  public:
    VTimer(VirtualRuntime& rt, int intervalMs, std::function<void()> fn)
        : rt_(rt), interval_(intervalMs), fn_(std::move(fn)) {}
    ~VTimer() override {
        for (auto it = rt_.queue_.begin(); it != rt_.queue_.end();) {
            it = it->second.timer == this ? rt_.queue_.erase(it) : std::next(it);
        }
    }
    void setInterval(int ms) override {
        interval_ = ms;
        if (enabled_) {
            arm();  // as a VCL timer: a new interval while running restarts the period
        }
    }
    int interval() const override { return interval_; }
    void setEnabled(bool enabled) override {
        if (enabled == enabled_)
            return;
        enabled_ = enabled;
        if (enabled)
            arm();
        else
            ++generation_;
    }
    bool isEnabled() const override { return enabled_; }

    void fire(std::uint64_t generation) {
        if (!enabled_ || generation != generation_)
            return;
        arm();
        fn_();
    }

  private:
    void arm() {
        ++generation_;
        rt_.schedule(rt_.now_ + std::max(interval_, 1), {}, this, generation_);
    }
    VirtualRuntime& rt_;
    int interval_;
    std::function<void()> fn_;
    bool enabled_ = false;
    std::uint64_t generation_ = 0;
};

VirtualRuntime::~VirtualRuntime() = default;

std::unique_ptr<Timer> VirtualRuntime::createTimer(int intervalMs, std::function<void()> onTimeout) {
    return std::make_unique<VTimer>(*this, intervalMs, std::move(onTimeout));
}

void VirtualRuntime::post(int delayMs, std::function<void()> fn) {
    schedule(now_ + std::max(delayMs, 0), std::move(fn));
}

void VirtualRuntime::schedule(qint64 due, std::function<void()> fn, VTimer* owner, std::uint64_t generation) {
    queue_.emplace(Key{due, seq_++}, Event{std::move(fn), owner, generation});
}

void VirtualRuntime::runFirst() {
    auto it = queue_.begin();
    Event ev = std::move(it->second);
    now_ = std::max(now_, it->first.due);
    queue_.erase(it);
    if (ev.timer)
        ev.timer->fire(ev.generation);
    else
        ev.fn();
}

void VirtualRuntime::pump() {
    if (queue_.empty())
        throw WaitWouldNeverEnd();
    runFirst();
}

void VirtualRuntime::advance(qint64 ms) {
    const qint64 until = now_ + ms;
    while (!queue_.empty() && queue_.begin()->first.due <= until)
        runFirst();
    now_ = until;
}

// ---------------------------------------------------------------- Qt event loop

namespace {

class QtTimer final : public Timer {
  public:
    QtTimer(int intervalMs, std::function<void()> fn) {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(intervalMs);
        QObject::connect(&timer_, &QTimer::timeout, std::move(fn));
    }
    void setInterval(int ms) override { timer_.setInterval(ms); }
    int interval() const override { return timer_.interval(); }
    void setEnabled(bool enabled) override {
        if (enabled && !timer_.isActive())
            timer_.start();
        else if (!enabled)
            timer_.stop();
    }
    bool isEnabled() const override { return timer_.isActive(); }

  private:
    QTimer timer_;
};

}  // namespace

// Posted work waits in one queue behind one timer. Qt's own zero-delay single shots are posted events, and an
// event posted while posted events are being delivered can leave a waiting loop asleep until some other timer
// fires (seen with the plain Unix event dispatcher: 100 ms per nested post); a per-call single-shot timer
// object would also pile up until an event loop runs, which the command line never starts.
struct QtRuntime::Impl {
    QElapsedTimer clock;
    QTimer wake;
    std::multimap<qint64, std::function<void()>> due;  // by due time in nanoseconds

    void arm() {
        if (due.empty()) {
            wake.stop();
            return;
        }
        const qint64 waitNs = due.begin()->first - clock.nsecsElapsed();
        wake.start(static_cast<int>(std::max<qint64>(0, (waitNs + 999'999) / 1'000'000)));
    }
    void fire() {
        const qint64 now = clock.nsecsElapsed();
        std::vector<std::function<void()>> ready;
        while (!due.empty() && due.begin()->first <= now) {
            ready.push_back(std::move(due.begin()->second));
            due.erase(due.begin());
        }
        arm();
        for (auto& fn : ready)
            fn();
    }
};

QtRuntime::QtRuntime() : d_(std::make_unique<Impl>()) {
    d_->clock.start();
    d_->wake.setSingleShot(true);
    d_->wake.setTimerType(Qt::PreciseTimer);
    QObject::connect(&d_->wake, &QTimer::timeout, [d = d_.get()] { d->fire(); });
}
QtRuntime::~QtRuntime() = default;

qint64 QtRuntime::nowMs() const {
    return d_->clock.elapsed();
}

std::unique_ptr<Timer> QtRuntime::createTimer(int intervalMs, std::function<void()> onTimeout) {
    return std::make_unique<QtTimer>(intervalMs, std::move(onTimeout));
}

void QtRuntime::post(int delayMs, std::function<void()> fn) {
    d_->due.emplace(d_->clock.nsecsElapsed() + std::int64_t{std::max(delayMs, 0)} * 1'000'000, std::move(fn));
    d_->arm();
}

void QtRuntime::pump() {
    // The one-argument overload blocks in the dispatcher; the overload with a maximum time spins a core.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void QtRuntime::sleep(int ms) {
    QThread::msleep(static_cast<unsigned long>(std::max(ms, 0)));
}

}  // namespace sd
