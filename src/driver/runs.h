#pragma once

#include "driver/params.h"
#include "driver/run_status.h"

// The run routines with an input file, one per kind of run (the experiments
// are in experiments/experiments.h); each reads its settings from p only and
// returns how it ended, a failure with its one-line message.
RunStatus runMiniBucket(const Params& p);
RunStatus runDepthFirstFromFile(const Params& p);
RunStatus runBestFirstFromFile(const Params& p);
RunStatus runLocalSearchFromFile(const Params& p);
