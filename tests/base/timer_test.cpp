#include "base/timer.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

// Burns processor time until the clock has moved on by a tenth of a second;
// the timer must report that span in seconds.
TEST(Timer, CountsProcessorSeconds) {
    const std::clock_t clockStart = std::clock();
    const double timerStart = timerSeconds();
    volatile double sink = 0.0;
    std::clock_t clockNow = clockStart;
    while (clockNow - clockStart < CLOCKS_PER_SEC / 10) {
        for (int i = 0; i < 10000; ++i) sink = sink + i;
        clockNow = std::clock();
    }
    const double elapsed = timerSeconds() - timerStart;
    const double clockElapsed = static_cast<double>(clockNow - clockStart) / CLOCKS_PER_SEC;
    EXPECT_NEAR(elapsed, clockElapsed, 0.01);
    EXPECT_GE(elapsed, 0.09);
}

}  // namespace
