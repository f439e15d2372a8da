#pragma once

#include "driver/params.h"

// The run routines, one per kind of run; each reads its settings from p only
// and returns 0 when it reaches its end.
int runMiniBucket(const Params& p);
int runDepthFirstFromFile(const Params& p);
int runDepthFirstExperiment(const Params& p);
int runBestFirstFromFile(const Params& p);
int runBestFirstExperiment(const Params& p);
int runLocalSearchFromFile(const Params& p);
