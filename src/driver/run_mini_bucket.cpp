// Algorithm code 1: one mini-bucket elimination pass over the whole network.
#include <cmath>
#include <iostream>

#include "base/search_clock.h"
#include "base/timer.h"
#include "driver/heuristic_settings.h"
#include "driver/params.h"
#include "driver/prepare.h"
#include "driver/report.h"
#include "driver/runs.h"
#include "heuristics/bucket_elimination.h"
#include "model/loader.h"
#include "model/preprocess.h"
#include "model/value_scale.h"
#include "search/aobb/aobb_solver.h"

void solveByMiniBuckets(Problem& p, int iBound, int timeLimit, const std::string& outputFile,
                        std::ostream& out) {
    const double start = timerSeconds();
    // The pass is the whole solve: the limit stops it between two buckets.
    if (timeLimit > 0) p.buckets->deadline = Deadline(processClock(), start, timeLimit);
    std::vector<double> profile;
    const int combine = p.modelKind == 0 ? kProduct : kSum;
    double v = p.buckets->runFullScaled(combine, kElimMax, iBound, false, profile);
    const double elapsed = timerSeconds() - start;
    if (p.buckets->deadline.hasPassed()) {
        out << "\nout of time: yes" << formatText("\nCPU time: %g", elapsed) << "\n";
        writeNoSolutionValue(outputFile, std::cerr);
        return;
    }
    v = combineScaled(v, p.globalConstantScaled);
    // The natural logarithm of the value, from its scaled form.
    const double ln = combine == kProduct ? v * std::log(10.0) : std::log(v);
    out << "\nSolution cost: " << formatScaledValue(v, combine) << " ("
        << formatLogarithm(ln, insideDoubleRange(v, combine)) << ")";
    out << formatText("\nCPU time: %g", elapsed);
    out << "\n";
    p.solutionScaled = v;
    p.solutionValue = fromScaled(combine, v);
    writeSolutionValue(outputFile, v, p.modelKind, std::cerr);
}

RunStatus runMiniBucket(const Params& params) {
    if (params.iBounds.empty() && params.heuristicBudget <= 0)
        return RunStatus::failed("algorithm 1 needs an i-bound: set ib or mbmemory");
    AobbSolver solver(0, kProduct, kElimMax);
    if (!params.orderingFile.empty()) {
        // A tree file numbers the variables of the model the searches solve,
        // the evidence removed: the bound is taken over that model, as the
        // searches' heuristic takes it.
        const RunStatus prepared = prepareFromFile(solver, params, true, false, std::cout);
        if (!prepared.ok()) return prepared;
    } else {
        // The evidence file is applied too: evidence buckets condition their
        // functions, so the bound is the one of the network given the
        // evidence.
        const std::string* evidence = params.evidenceFile ? &*params.evidenceFile : nullptr;
        const RunStatus loaded =
            loadProblem(solver, kFormatNetworkWithEvidence, params.inputFile, evidence);
        if (!loaded.ok()) return loaded;
        applyDeterminismIfSet(solver, params, std::cout);
        pruneIfSet(solver, params, std::cout);
        eliminateDeadEndsIfSet(solver, params, std::cout);
        // A variable of domain size 1 has its value already; kept, it would
        // only widen the tables and the graph as it does nothing else.
        removeUnitDomains(solver);
        const RunStatus built = buildTreeFromParams(solver, params, true, false, std::cout);
        if (!built.ok()) return built;
    }
    applyHeuristicSettings(solver, params);
    solveByMiniBuckets(solver, reportedIBounds(runIBounds(solver, params), std::cerr).front(),
                       params.timeLimit, params.outputFile, std::cout);
    return RunStatus();
}
