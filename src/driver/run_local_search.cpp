// Algorithm code 80 from a file: the guided local search alone on a network
// in the line-tagged Bayesian-network text format; no summary file.
#include <iostream>

#include "driver/params.h"
#include "driver/prepare.h"
#include "driver/runs.h"
#include "model/loader.h"
#include "model/preprocess.h"
#include "search/aobb/aobb_solver.h"

int runLocalSearchFromFile(const Params& params) {
    AobbSolver solver(0, kProduct, kElimMax);
    loadOrExit(solver, kFormatBayesText, params.inputFile, nullptr);
    applyDeterminismIfSet(solver, params, std::cout);
    preprocess(solver);
    buildTreeFromParams(solver, params, true, false, std::cout);
    solver.runLocalSearchOnly(1, params.timeLimit, std::cout, params.verbose);
    std::cout.flush();
    return 0;
}
