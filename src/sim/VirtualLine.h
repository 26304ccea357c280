// A production line of virtual stations behind one adaptor: the adaptor stays plugged in while its cable
// moves from station to station, as a line's crew moves it. The cable starts at the first station and moves
// on once the station it is at has seen no write and no restart for the line's moveAfterMs (counted from the
// cable's arrival too, so a station the tool leaves alone is passed as well); after the last it hangs free.
// A station is made when the cable reaches it and goes when the cable leaves, so a long line costs the
// memory of one station.
#pragma once

#include "sim/Scenario.h"

#include <memory>

namespace sd {
class HidBackend;
class Runtime;
class Timer;
}  // namespace sd

namespace sd::sim {

class VirtualAdaptor;
class VirtualStation;

class VirtualLine {
  public:
    // The scenario's line stations; a scenario without a line is a line of itself.
    VirtualLine(Runtime& runtime, const Scenario& scenario);
    ~VirtualLine();
    VirtualLine(const VirtualLine&) = delete;
    VirtualLine& operator=(const VirtualLine&) = delete;

    HidBackend& adaptor();
    // The station the cable is at, or none.
    VirtualStation* station() const { return station_.get(); }
    // How many stations the cable has reached so far.
    int reached() const { return next_; }

  private:
    void moveOn();
    void watch(int command);

    Runtime& runtime_;
    std::vector<Scenario> stations_;
    int moveAfterMs_;
    int next_ = 0;
    std::unique_ptr<VirtualStation> station_;
    std::unique_ptr<VirtualAdaptor> adaptor_;
    std::unique_ptr<Timer> move_;
};

}  // namespace sd::sim
