#pragma once

#include "driver/params.h"

enum class RunRoutine {
    None,
    MiniBucket,
    DepthFirstFromFile,
    DepthFirstExperiment,
    BestFirstFromFile,
    BestFirstExperiment,
    LocalSearchFromFile,
};

// The routine that the algorithm code selects; a non-empty input file selects
// the from-file routines, an empty one the experiments.
RunRoutine selectRunRoutine(const Params& p);

// Runs routine with p; None does nothing and returns 0.
int runRoutine(RunRoutine routine, const Params& p);
