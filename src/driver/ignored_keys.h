#pragma once

#include <vector>

#include "driver/algorithm_codes.h"
#include "driver/params.h"

// One warning for each key of the parameter file whose value the run by
// routine, with p's code, never reads: keys of other codes or of the other
// mode (experiments or a file), generator sizes the chosen generator does
// not take, and settings that another setting makes moot (a caching scheme
// without caching, a second i-bound of code 1, the tree method beside a
// tree file, rounds without tighten = jglp). In line order; nothing for a
// routine that runs nothing.
std::vector<ParamWarning> ignoredKeyWarnings(const Params& p, RunRoutine routine);
