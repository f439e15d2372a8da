/*
 * selectRunRoutine turns the algorithm code, and whether an input file is named, into a
 * RunRoutine. runRoutine then calls the run function that matches it with the same parameters.
 */
#include "driver/dispatch.h"

#include "driver/runs.h"

RunRoutine selectRunRoutine(const Params& p) {
    const bool fromFile = !p.inputFile.empty();
    switch (p.algorithm) {
        // Code 1 picks the mini-bucket routine whether or not an input file is given.
        case 1:
            return RunRoutine::MiniBucket;
        case 3:
        case 4:
        case 30:
        case 40:
        case 300:
        case 400:
        case 3000:
        case 4000:
            return fromFile ? RunRoutine::DepthFirstFromFile : RunRoutine::DepthFirstExperiment;
        case 9:
        case 10:
            return fromFile ? RunRoutine::BestFirstFromFile : RunRoutine::BestFirstExperiment;
        case 80:
            // Code 80 has no experiment: without an input file it selects None, which runRoutine
            // turns into a return of 0, as it does for any unlisted code.
            return fromFile ? RunRoutine::LocalSearchFromFile : RunRoutine::None;
        default:
            return RunRoutine::None;
    }
}

int runRoutine(RunRoutine routine, const Params& p) {
    switch (routine) {
        case RunRoutine::MiniBucket:
            return runMiniBucket(p);
        case RunRoutine::DepthFirstFromFile:
            return runDepthFirstFromFile(p);
        case RunRoutine::DepthFirstExperiment:
            return runDepthFirstExperiment(p);
        case RunRoutine::BestFirstFromFile:
            return runBestFirstFromFile(p);
        case RunRoutine::BestFirstExperiment:
            return runBestFirstExperiment(p);
        case RunRoutine::LocalSearchFromFile:
            return runLocalSearchFromFile(p);
        case RunRoutine::None:
            break;
    }
    return 0;
}
