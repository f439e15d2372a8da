/*
 * Looks up the algorithm-code row for the parameters and picks the routine from it. The routine
 * then runs: the two experiment routines by name, None as a no-op, and every other routine through
 * solveModel, whose status alone is returned.
 */
#include "program/dispatch.h"

#include "experiments/experiments.h"

RunRoutine selectRunRoutine(const Params& p) {
    const AlgorithmCode* row = findAlgorithmCode(p.algorithm);
    if (row == nullptr) return RunRoutine::None;
    return p.inputFile.empty() ? row->withoutFile : row->withFile;
}

RunStatus runRoutine(RunRoutine routine, const Params& p, RunContext& ctx) {
    switch (routine) {
        case RunRoutine::DepthFirstExperiment:
            return runDepthFirstExperiment(p, ctx);
        case RunRoutine::BestFirstExperiment:
            return runBestFirstExperiment(p, ctx);
        case RunRoutine::None:
            return RunStatus();
        default:
            // Code 1 without an input file runs its own routine all the same.
            return solveModel(p, ctx).status;
    }
}
