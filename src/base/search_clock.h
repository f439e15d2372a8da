#pragma once

// The time source of a search: it decides when a run is out of time and when
// a progress line is due. Tests replace it to make time-outs instant and
// deterministic.
class SearchClock {
  public:
    virtual ~SearchClock() = default;
    // Seconds since an arbitrary start; never decreases.
    virtual double now() = 0;
};

// Processor time of the process (timerSeconds).
class ProcessClock : public SearchClock {
  public:
    double now() override;
};

// A clock that advances by a fixed step at every reading, so a search runs
// out of time after a known number of readings.
class SteppingClock : public SearchClock {
  public:
    explicit SteppingClock(double step) : step_(step) {}
    double now() override { return time_ += step_; }

  private:
    double step_;
    double time_ = 0;
};

// The process clock shared by every run that is given none.
SearchClock& processClock();
