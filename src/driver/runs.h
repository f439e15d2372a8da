#pragma once

#include "driver/params.h"
#include "driver/run_status.h"
#include "search/common/settings.h"

struct AlgorithmCode;

// The run routines with an input file, one per kind of run (the experiments
// are in experiments/experiments.h); each reads its settings from p only and
// returns how it ended, a failure with its one-line message.
RunStatus runMiniBucket(const Params& p);
RunStatus runDepthFirstFromFile(const Params& p);
RunStatus runBestFirstFromFile(const Params& p);
RunStatus runLocalSearchFromFile(const Params& p);

// The settings of every depth-first run of codeRow's code from a file,
// i-bound and cache bound aside.
RunSettings depthFirstSettings(const Params& params, const AlgorithmCode& codeRow);
