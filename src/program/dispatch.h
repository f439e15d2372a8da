#pragma once

#include "driver/algorithm_codes.h"
#include "driver/params.h"
#include "driver/run_status.h"
#include "driver/runs.h"

// The routine that the algorithm code's row selects; a non-empty input file
// selects the from-file routines, an empty one the experiments.
RunRoutine selectRunRoutine(const Params& p);

// Runs routine with p in ctx: the experiments, or the solve path of a given
// model (driver/runs.h); None does nothing and returns ok.
RunStatus runRoutine(RunRoutine routine, const Params& p, RunContext& ctx);
