#include "driver/runs.h"

int runDepthFirstExperiment(const Params&) { return 0; }

int runBestFirstExperiment(const Params&) { return 0; }
