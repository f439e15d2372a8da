// Algorithm code 80 from a file: the guided local search alone on a network
// in the line-tagged Bayesian-network text format; no summary file.
#include <iostream>
#include <string>
#include <vector>

#include "driver/params.h"
#include "driver/prepare.h"
#include "driver/runs.h"
#include "model/loader.h"
#include "model/preprocess.h"
#include "search/aobb/aobb_solver.h"

RunStatus runLocalSearchFromFile(const Params& params) {
    AobbSolver solver(0, kProduct, kElimMax);
    const RunStatus loaded = loadProblem(solver, kFormatBayesText, params.inputFile, nullptr);
    if (!loaded.ok()) return loaded;
    applyDeterminismIfSet(solver, params, std::cout);
    preprocess(solver);
    const RunStatus built = buildTreeFromParams(solver, params, true, false, std::cout);
    if (!built.ok()) return built;
    const std::vector<std::string> warnings =
        solver.runLocalSearchOnly(1, params.timeLimit, std::cout, params.verbose);
    std::cout.flush();
    for (const std::string& line : warnings) std::cerr << line;
    return RunStatus();
}
