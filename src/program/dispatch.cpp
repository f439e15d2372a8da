#include "program/dispatch.h"

#include "driver/runs.h"
#include "experiments/experiments.h"

RunRoutine selectRunRoutine(const Params& p) {
    const AlgorithmCode* row = findAlgorithmCode(p.algorithm);
    if (row == nullptr) return RunRoutine::None;
    return p.inputFile.empty() ? row->withoutFile : row->withFile;
}

RunStatus runRoutine(RunRoutine routine, const Params& p) {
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
    return RunStatus();
}
