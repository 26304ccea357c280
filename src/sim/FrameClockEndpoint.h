// The frame clock of the virtual adaptor when the tool runs in real time: a full-speed interrupt endpoint on
// a thread of its own, moving at most one 64-byte report per 1 ms USB frame in each direction, on a grid of
// absolute frame starts. The frames are the host controller's, which is hardware and never late: when this
// thread wakes after a frame has begun, the frames that passed still carry the reports due in them, and those
// are handed over at once. It only moves reports: the station's work and the tool's stay on the tool's
// thread, reached through the callbacks. No Qt event loop and no widgets here, so any clock can drive it.
#pragma once

#include <QByteArray>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace sd::sim {

// USB frames of 1 ms counted from an origin on a nanosecond clock; a frame starts at startOf(k).
struct FrameGrid {
    static constexpr qint64 kFrameNs = 1'000'000;
    qint64 originNs = 0;

    qint64 frameAt(qint64 ns) const {
        const qint64 d = ns - originNs;
        return d >= 0 ? d / kFrameNs : -((-d + kFrameNs - 1) / kFrameNs);
    }
    qint64 startOf(qint64 frame) const { return originNs + frame * kFrameNs; }
};

// Which frame each queued report moves in: the two directions are FIFOs, each report with the first frame it
// may take, and a frame carries at most one report each way. Plain bookkeeping: no thread, no clock.
class FrameSchedule {
  public:
    enum class Way { ToStation, ToTool };
    struct Report {
        QByteArray data;
        quint64 tag = 0;   // the caller's (the plug-in a report belongs to)
        qint64 frame = 0;  // first the frame it may take; once moved, the frame it took
    };
    struct Moved {
        std::optional<Report> toStation;
        std::optional<Report> toTool;
    };

    void queue(Way way, Report report);
    // The frame of the next transfer, or none while nothing is queued. Never earlier than the frame after the
    // last transfer.
    std::optional<qint64> nextFrame() const;
    // What `frame` carries (frame >= nextFrame()): each way's first report, when it is due by then.
    Moved move(qint64 frame);
    void clear();
    bool empty() const { return toStation_.empty() && toTool_.empty(); }

  private:
    std::deque<Report>& fifo(Way way) { return way == Way::ToStation ? toStation_ : toTool_; }
    std::deque<Report> toStation_;
    std::deque<Report> toTool_;
    std::optional<qint64> last_;
};

// The endpoint's clock. Tests give one whose time passes only when the endpoint waits.
class FrameTiming {
  public:
    virtual ~FrameTiming() = default;
    virtual qint64 nowNs() const = 0;
    // Waits on `wake` (with `lock` held on entry and return) until deadlineNs on this clock or until
    // notified; may return early.
    virtual void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                           qint64 deadlineNs) = 0;
};

// The steady clock with absolute deadlines, so neither wake-up delays nor rounding add up from frame to
// frame.
std::unique_ptr<FrameTiming> steadyFrameTiming();

class FrameClockEndpoint {
  public:
    using Way = FrameSchedule::Way;
    using Report = FrameSchedule::Report;
    // Called on the endpoint's thread, outside its lock, with each report as its frame moves it.
    using Deliver = std::function<void(Way way, Report report)>;

    // The grid starts at the timing's present; the thread runs until destruction.
    FrameClockEndpoint(std::unique_ptr<FrameTiming> timing, Deliver deliver);
    // Stops and joins the thread; whatever is still queued is dropped.
    ~FrameClockEndpoint();
    FrameClockEndpoint(const FrameClockEndpoint&) = delete;
    FrameClockEndpoint& operator=(const FrameClockEndpoint&) = delete;

    // Any thread. The report moves in a frame after the present one, or after frame `answers` (the frame of
    // the report it answers), and delayFrames later still; never before that frame has begun.
    void queue(Way way, QByteArray data, quint64 tag, int delayFrames = 0,
               std::optional<qint64> answers = std::nullopt);
    // Drops every report not moved yet (the device was unplugged).
    void clear();
    const FrameGrid& grid() const { return grid_; }
    // How many frames after their own frame reports reached the tool, summed: this thread woke late. An
    // upper bound of the time the endpoint, not the tool, added.
    qint64 framesLate() const;

  private:
    void run();

    const std::unique_ptr<FrameTiming> timing_;
    const Deliver deliver_;
    const FrameGrid grid_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    FrameSchedule schedule_;
    qint64 late_ = 0;
    bool stop_ = false;
    std::thread thread_;  // last: started once everything it uses exists
};

}  // namespace sd::sim
