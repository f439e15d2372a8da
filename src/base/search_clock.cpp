/*
 * Backs the process clock with processor time and shares one instance of it.
 */
#include "base/search_clock.h"

#include "base/timer.h"

double ProcessClock::now() { return timerSeconds(); }

SearchClock& processClock() {
    // Built on first use; function-local statics are initialised once, even across threads.
    static ProcessClock clock;
    return clock;
}
