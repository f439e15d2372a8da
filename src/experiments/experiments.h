#pragma once

#include "driver/params.h"
#include "driver/run_status.h"
#include "driver/runs.h"

// The run routines without an input file: numInstances generated instances,
// each solved for every listed bound, then one summary file (or, for a
// shard, one row file, both into ctx's folder). They read their settings
// from p only, print to ctx's streams and return how they ended, a failure
// with its one-line message.

// The depth-first codes: the AND/OR or the OR experiment, as the code's row
// says.
RunStatus runDepthFirstExperiment(const Params& p, RunContext& ctx);
// The best-first codes.
RunStatus runBestFirstExperiment(const Params& p, RunContext& ctx);
