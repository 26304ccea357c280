// Clock, timers and waiting for the station link and everything above it.
// The link never sleeps or spins on its own: every wait goes through a Runtime, so the same code runs on the
// Qt event loop (QtRuntime) and in virtual time (VirtualRuntime, tests and --virtual-time).
#pragma once

#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

namespace sd {

// A repeating timer. Enabling a timer that runs already keeps its period; stop() then start() restarts it.
class Timer {
  public:
    virtual ~Timer() = default;
    virtual void setInterval(int ms) = 0;
    virtual int interval() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() const = 0;
    void start() { setEnabled(true); }
    void stop() { setEnabled(false); }
};

class Runtime {
  public:
    virtual ~Runtime() = default;
    // Milliseconds since an arbitrary start; monotonic.
    virtual qint64 nowMs() const = 0;
    // The same clock with its fraction of a millisecond, for whoever must keep to a millisecond grid.
    virtual double nowPreciseMs() const { return static_cast<double>(nowMs()); }
    virtual std::unique_ptr<Timer> createTimer(int intervalMs, std::function<void()> onTimeout) = 0;
    // Runs fn once, delayMs from now, on the tool's thread.
    virtual void post(int delayMs, std::function<void()> fn) = 0;
    // Processes what is due; blocks until the next event when nothing is.
    virtual void pump() = 0;
    // Pumps until the predicate is false.
    void waitWhile(const std::function<bool()>& busy) {
        while (busy())
            pump();
    }
    // A pause that processes no events (the station needs quiet time between resets).
    virtual void sleep(int ms) = 0;
};

// Thrown when a wait can never end: nothing is scheduled that could change the awaited state.
class WaitWouldNeverEnd : public std::logic_error {
  public:
    WaitWouldNeverEnd() : std::logic_error("wait would never end: nothing is scheduled") {}
};

// Virtual time: a queue of due events; when nothing is due the clock jumps to the next one.
class VirtualRuntime final : public Runtime {
  public:
    VirtualRuntime() = default;
    ~VirtualRuntime() override;
    qint64 nowMs() const override { return now_; }
    std::unique_ptr<Timer> createTimer(int intervalMs, std::function<void()> onTimeout) override;
    void post(int delayMs, std::function<void()> fn) override;
    void pump() override;
    void sleep(int ms) override { now_ += ms; }
    // Runs everything due up to now + ms, then leaves the clock there.
    void advance(qint64 ms);
    bool hasPendingEvents() const { return !queue_.empty(); }

  private:
    class VTimer;
    struct Key {
        qint64 due;
        std::uint64_t seq;
        bool operator<(const Key& o) const { return due != o.due ? due < o.due : seq < o.seq; }
    };
    void schedule(qint64 due, std::function<void()> fn, VTimer* owner = nullptr,
                  std::uint64_t generation = 0);
    void runFirst();

    struct Event {
        std::function<void()> fn;
        VTimer* timer = nullptr;
        std::uint64_t generation = 0;
    };
    qint64 now_ = 0;
    std::uint64_t seq_ = 0;
    std::map<Key, Event> queue_;
    friend class VTimer;
};

// The Qt event loop. Waiting blocks in the event dispatcher, so a pending reply costs no CPU.
class QtRuntime final : public Runtime {
  public:
    QtRuntime();
    ~QtRuntime() override;
    qint64 nowMs() const override;
    std::unique_ptr<Timer> createTimer(int intervalMs, std::function<void()> onTimeout) override;
    void post(int delayMs, std::function<void()> fn) override;
    void pump() override;
    void sleep(int ms) override;

  private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace sd
