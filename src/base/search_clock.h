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

// The moment a run's time is up: once `budget` seconds have gone by on the
// clock since `start`, the same test the searches make. A default one never
// comes. Long computations (the mini-bucket passes) charge their work as
// they go; the clock is read only once enough work has been charged since
// the last reading, since a reading is a system call, and the very first
// check reads it. Once passed it stays passed.
class Deadline {
  public:
    Deadline() = default;
    Deadline(SearchClock& clock, double start, double budget)
        : clock_(&clock), start_(start), budget_(budget) {}

    bool isSet() const { return clock_ != nullptr; }
    bool hasPassed() const { return passed_; }
    // Charges `work` (table entries) and tells whether the moment has come.
    bool passedAfter(double work) {
        if (clock_ == nullptr || passed_) return passed_;
        pending_ += work;
        if (pending_ < kWorkPerReading) return false;
        pending_ = 0;
        passed_ = clock_->now() - start_ >= budget_;
        return passed_;
    }

  private:
    // Well under a millisecond of table work between two readings, which
    // cost about a microsecond each.
    static constexpr double kWorkPerReading = 1 << 16;
    SearchClock* clock_ = nullptr;
    double start_ = 0;
    double budget_ = 0;
    double pending_ = kWorkPerReading;
    bool passed_ = false;
};

// Whether a deadline that may be none (null) has passed.
inline bool hasPassed(const Deadline* deadline) {
    return deadline != nullptr && deadline->hasPassed();
}

// The process clock shared by every run that is given none.
SearchClock& processClock();
