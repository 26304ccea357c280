// The progress bar a page lends the station link for the length of a transfer. No widgets here.
#pragma once

#include <algorithm>

namespace sd {

class ProgressBar {
  public:
    virtual ~ProgressBar() = default;
    virtual int maximum() const = 0;
    virtual void setMaximum(int value) = 0;
    virtual int position() const = 0;
    virtual void setPosition(int value) = 0;
    // One step; stops at the maximum instead of starting over.
    void step() { setPosition(std::min(position() + 1, maximum())); }
};

// A bar without a display: the CLI draws from it, tests read it.
class ProgressCounter : public ProgressBar {
  public:
    int maximum() const override { return max_; }
    void setMaximum(int value) override { max_ = value; }
    int position() const override { return pos_; }
    void setPosition(int value) override { pos_ = value; }

  private:
    int max_ = 0;
    int pos_ = 0;
};

}  // namespace sd
