#include "base/timer.h"

#include <ctime>

double timerSeconds() {
    // Whole milliseconds first, so readings have the same resolution on every
    // platform whatever its clock tick.
    const std::clock_t milliseconds = std::clock() * 1000 / CLOCKS_PER_SEC;
    return static_cast<double>(milliseconds) * 0.001;
}
