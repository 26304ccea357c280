/*
 * Runs the frame clock. FrameSchedule keeps the two FIFOs and picks the frame of each transfer.
 * The endpoint's thread asks it for the next frame, waits on the FrameTiming until that frame's
 * start on the grid, moves what the frame carries, and hands it to the Deliver callback. queue()
 * and clear() may come from other threads and use the same mutex. queue() notifies the thread so
 * that a waiting thread reads the schedule again.
 */
#include "sim/FrameClockEndpoint.h"

#include <algorithm>
#include <chrono>

namespace sd::sim {

void FrameSchedule::queue(Way way, Report report) {
    fifo(way).push_back(std::move(report));
}

std::optional<qint64> FrameSchedule::nextFrame() const {
    std::optional<qint64> due;
    for (const auto* f : {&toStation_, &toTool_}) {
        if (!f->empty())
            due = due ? std::min(*due, f->front().frame) : f->front().frame;
    }
    // Keeps each frame to one transfer per way: with last_ at 10 and a report whose first frame is
    // 7, the next transfer is frame 11.
    if (due && last_)
        due = std::max(*due, *last_ + 1);
    return due;
}

FrameSchedule::Moved FrameSchedule::move(qint64 frame) {
    Moved moved;
    for (Way way : {Way::ToStation, Way::ToTool}) {
        auto& f = fifo(way);
        // A report not yet due stays queued; the other way may still move in this frame.
        if (f.empty() || f.front().frame > frame)
            continue;
        Report r = std::move(f.front());
        f.pop_front();
        // From here on the report carries the frame it actually took, which can be later than the
        // first frame it was queued for.
        r.frame = frame;
        (way == Way::ToStation ? moved.toStation : moved.toTool) = std::move(r);
    }
    last_ = frame;
    return moved;
}

void FrameSchedule::clear() {
    toStation_.clear();
    toTool_.clear();
}

namespace {

class SteadyFrameTiming final : public FrameTiming {
  public:
    using Clock = std::chrono::steady_clock;
    qint64 nowNs() const override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    }
    void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                   qint64 deadlineNs) override {
        wake.wait_until(lock, Clock::time_point(std::chrono::nanoseconds(deadlineNs)));
    }
};

}  // namespace

std::unique_ptr<FrameTiming> steadyFrameTiming() {
    return std::make_unique<SteadyFrameTiming>();
}

FrameClockEndpoint::FrameClockEndpoint(std::unique_ptr<FrameTiming> timing, Deliver deliver)
    : timing_(std::move(timing)), deliver_(std::move(deliver)), grid_{timing_->nowNs()}, thread_([this] {
          run();
      }) {}

FrameClockEndpoint::~FrameClockEndpoint() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void FrameClockEndpoint::queue(Way way, QByteArray data, quint64 tag, int delayFrames,
                               std::optional<qint64> answers) {
    {
        std::lock_guard lock(mutex_);
        // A reply is placed after the frame of the report it answers, even when that frame has
        // already passed; anything else goes after the present frame.
        const qint64 after = answers ? *answers : grid_.frameAt(timing_->nowNs());
        // A negative delay counts as none. For example, present frame 40 and delayFrames 2 give
        // after 40, so the first frame is 40 + 1 + 2 = 43.
        const qint64 first = after + 1 + std::max(delayFrames, 0);
        schedule_.queue(way, {std::move(data), tag, first});
    }
    wake_.notify_all();
}

void FrameClockEndpoint::clear() {
    std::lock_guard lock(mutex_);
    schedule_.clear();
}

qint64 FrameClockEndpoint::framesLate() const {
    std::lock_guard lock(mutex_);
    return late_;
}

void FrameClockEndpoint::run() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        const std::optional<qint64> next = schedule_.nextFrame();
        if (!next) {
            // Nothing to move: no wake-up every millisecond while the tool is idle.
            wake_.wait(lock);
            continue;
        }
        const qint64 now = timing_->nowNs();
        // Frames are absolute grid starts, so a thread that wakes late finds now past the start
        // and moves the overdue report at once instead of waiting again.
        if (now < grid_.startOf(*next)) {
            timing_->waitUntil(lock, wake_, grid_.startOf(*next));
            continue;  // a report queued meanwhile may be due sooner, or we are to stop
        }
        FrameSchedule::Moved moved = schedule_.move(*next);
        // Only reports to the tool count: waking in frame 12 for a report of frame 10 adds 2.
        if (moved.toTool)
            late_ += grid_.frameAt(now) - *next;
        // Delivers without the lock, so a callback can call queue() or clear() without blocking on
        // mutex_; the loop locks again before it reads stop_.
        lock.unlock();
        if (moved.toTool)
            deliver_(Way::ToTool, std::move(*moved.toTool));
        if (moved.toStation)
            deliver_(Way::ToStation, std::move(*moved.toStation));
        lock.lock();
    }
}

}  // namespace sd::sim
