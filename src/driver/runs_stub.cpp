#include "driver/prepare.h"
#include "driver/runs.h"

// The generated-instance experiments are not built yet: they refuse, like
// every other missing feature, rather than end quietly with status 0.

int runDepthFirstExperiment(const Params&) {
    failRun("generated-instance experiments (no input file) are not available in this build yet");
}

int runBestFirstExperiment(const Params&) {
    failRun("generated-instance experiments (no input file) are not available in this build yet");
}
