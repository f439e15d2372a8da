// Algorithm code 1: one mini-bucket elimination pass over the whole network.
#include <cmath>
#include <iostream>

#include "driver/params.h"
#include "driver/prepare.h"
#include "driver/report.h"
#include "driver/runs.h"
#include "driver/timer.h"
#include "heuristics/bucket_elimination.h"
#include "model/loader.h"
#include "model/preprocess.h"
#include "search/aobb/aobb_solver.h"
#include "structure/builder.h"

double solveByMiniBuckets(Problem& p, int iBound, const std::string& outputFile,
                          std::ostream& out) {
    const double start = timerSeconds();
    std::vector<double> profile;
    double v = p.buckets->runFull(kProduct, kElimMax, iBound, false, profile);
    const double elapsed = timerSeconds() - start;
    v = p.modelKind == 0 ? v * p.globalConstant : v + p.globalConstant;
    out << formatText("\nSolution cost: %g (%g)", v, std::log(v));
    out << formatText("\nCPU time: %g", elapsed);
    out << "\n";
    p.solutionValue = v;
    writeSolutionValue(outputFile, v, p.modelKind, std::cerr);
    return v;
}

int runMiniBucket(const Params& params) {
    if (params.iBounds.empty()) failRun("algorithm 1 needs an i-bound: set ib");
    AobbSolver solver(0, kProduct, kElimMax);
    // The evidence file is applied too: evidence buckets condition their
    // functions, so the bound is the one of the network given the evidence.
    const std::string* evidence = params.evidenceFile ? &*params.evidenceFile : nullptr;
    loadOrExit(solver, kFormatNetworkWithEvidence, params.inputFile, evidence);
    // A variable of domain size 1 has its value already; kept, it would
    // only widen the tables and the graph as it does nothing else.
    removeUnitDomains(solver);
    BuildOptions options;
    options.treeMethod = params.orderingHeuristic;
    BuildResult built = buildPseudoTree(solver, options, std::cout);
    if (!built.ok) failBuild(built);
    solveByMiniBuckets(solver, params.iBounds.front(), params.outputFile, std::cout);
    return 0;
}
