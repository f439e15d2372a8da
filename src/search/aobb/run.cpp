// Run procedures of the depth-first solver: header, heuristic compilation,
// search, result block and solution-value file.
#include <cmath>
#include <iostream>

#include "driver/report.h"
#include "base/timer.h"
#include "heuristics/bucket_elimination.h"
#include "model/value_scale.h"
#include "search/aobb/aobb_solver.h"

int AobbSolver::prepareRun(int cBound) {
    buildContexts();
    if (cacheScheme == 2)
        selectCachedAdaptive(cBound);
    else
        selectCachedClassic(cBound);
    return 0;
}

void AobbSolver::compileStatic(int iBound) {
    std::vector<double> profile;
    buckets->runFullScaled(combineOp, eliminationOp, iBound, false, profile);
    static_.compile(*this, combineOp);
}

void AobbSolver::writeHeader(std::ostream& out, long timeLimit, int iBound, int cBound,
                             int heuristic, bool propagation) const {
    out << "\nAOBB started ...";
    out << formatText("\n   time limit:\t%ld", timeLimit);
    out << formatText("\n   i-bound:\t%d", iBound);
    out << formatText("\n   c-bound:\t%d", cBound);
    out << formatText("\n   cache sch:\t%s", cacheScheme == 2 ? "adaptive" : "classic");
    out << formatText("\n   cache impl:\t%s", "hash");
    if (cBound > 0) out << formatText("\n   # cached:\t%d", cachedCount());
    out << formatText("\n   heuristic:\t%s", heuristic == kHeuristicStatic ? "SMBE" : "DMBE");
    out << formatText("\n   ordering:\t%s", "SVO");
    out << formatText("\n   BCP:\t\t%s", propagation ? "true" : "false");
}

void AobbSolver::writeResult(std::ostream& out, bool finished, double scaled,
                              bool propagation) const {
    const std::string value = formatScaledValue(scaled, combineOp);
    if (finished) {
        out << "\n   out of time: no";
        out << "\n   optimal solution cost:\t" << value << " ("
            << formatLogarithm(scaled, insideDoubleRange(scaled, combineOp)) << ")";
    } else {
        out << "\n   out of time: yes";
        out << formatText("\n   best solution cost:\t%s", value.c_str());
    }
    out << formatText("\n   CPU time (preproc):\t%12.4f", preprocessTime);
    out << formatText("\n   CPU time (search):\t%12.4f", searchTime);
    out << formatText("\n   CPU time (total):\t%12.4f", preprocessTime + searchTime);
    out << formatText("\n   number of nodes:\t\t%ld", nodeCount);
    out << formatText("\n   memory usage:\t\t%.4f MB", cacheBytes / 1048576);
    if (!propagation) out << formatText("\n   cache usage:\t\t\t%.4f %s", cacheUsage, "%");
    out << "\nEND.\n";
}

void AobbSolver::endRun(int heuristic) {
    if (heuristic == kHeuristicStatic) {
        buckets->resetAll();
        static_.clear();
    }
    if (cacheScheme == 2)
        clearCachesAdaptive();
    else
        clearCachesClassic();
    freeContexts();
    releaseAllNodes();
    std::vector<int>().swap(seedAssignment);
    engine.reset();
    DomainFilter().bits.swap(domains.bits);
}

void AobbSolver::compileStaticGreedy(int iBound) {
    // The mini-bucket pass over every position, with the greedy assignment
    // read off its messages; the messages stay as the static heuristic.
    buckets->resetAll();
    if (numVars > 0) {
        double greedyValue = 0;
        buckets->runRangeGreedy(combineOp, eliminationOp, iBound, false, 0, numVars - 1, nullptr,
                                greedyValue, seedAssignment);
    }
    static_.compile(*this, combineOp);
}

int AobbSolver::runPlain(int iBound, int cBound, int heuristic, int boundCode, long timeLimit,
                         std::ostream& out, bool trace) {
    return runDepthFirst(false, iBound, cBound, heuristic, boundCode, timeLimit, out, trace);
}

int AobbSolver::runWithGlobalBound(int iBound, int cBound, int heuristic, int boundCode,
                                   long timeLimit, std::ostream& out, bool trace) {
    return runDepthFirst(true, iBound, cBound, heuristic, boundCode, timeLimit, out, trace);
}

int AobbSolver::runDepthFirst(bool globalBound, int iBound, int cBound, int heuristic,
                              int boundCode, long timeLimit, std::ostream& out, bool trace) {
    prepareRun(cBound);
    seedAssignment.assign(numVars, -1);
    if (globalBound || boundCode == kBoundLocalSearch) buildLocalSearchModel();
    writeHeader(out, timeLimit, iBound, cBound, heuristic, false);
    return searchAndReport(globalBound, iBound, cBound, heuristic, boundCode, timeLimit, out,
                           trace);
}

int AobbSolver::runWithPropagation(int iBound, int cBound, int heuristic, long timeLimit,
                                   std::ostream& out, bool trace) {
    prepareRun(cBound);
    if (!startPropagation(out)) {
        endRun(heuristic);
        // The row of this run reports the value 0 of the model, not the
        // figures of an earlier run.
        solutionValue = 0;
        solutionScaled = kLogZero;
        nodeCount = 0;
        searchTime = 0;
        preprocessTime = 0;
        return kNoSolution;
    }
    writeHeader(out, timeLimit, iBound, cBound, heuristic, true);
    return searchAndReport(false, iBound, cBound, heuristic, kBoundNone, timeLimit, out, trace);
}

// Steps shared by the runs once the header is written: heuristic
// preparation, search, solution-value file, result block, release.
int AobbSolver::searchAndReport(bool globalBound, int iBound, int cBound, int heuristic,
                                int boundCode, long timeLimit, std::ostream& out, bool trace) {
    const bool propagation = propagating();
    searchBudget = static_cast<double>(timeLimit);
    for (int i = 0; i < numVars; ++i) {
        clearValue(i);
        clearEvidence(i);
    }
    for (int& seed : seedAssignment) seed = -1;
    preprocessTime = 0;
    const double t0 = timerSeconds();
    if (globalBound) {
        // The dynamic heuristic compiles nothing; its search starts from
        // the same local-search bound.
        if (heuristic == kHeuristicStatic) compileStaticGreedy(iBound);
        incumbent = globalSearchBound();
    } else if (heuristic == kHeuristicStatic) {
        compileStatic(iBound);
    }
    preprocessTime = timerSeconds() - t0;
    searchBudget -= preprocessTime;

    searchStart = timerSeconds();
    nodeCount = 0;
    cacheBytes = 0;
    if (!propagation) cacheUsage = 0;
    traceInterval = 1.0;
    lastTrace = searchStart;
    solutionValue = kInfiniteCost;
    if (!globalBound) incumbent = kLogZero;
    globalBoundSearch_ = globalBound;
    if (globalBound) {
        out << formatText("\n   GUB:\t\t%s (%.4f)", formatScaledValue(incumbent, combineOp).c_str(),
                          incumbent);
        out.flush();
    }

    bestAssignment.clear();
    double v = 0;
    const bool finished = search(heuristic, iBound, boundCode, out, trace, v);
    solutionScaled = combineScaled(finished ? v : incumbent, globalConstantScaled);
    solutionValue = fromScaled(combineOp, solutionScaled);
    if (!finished && recordAssignment && incumbent > kLogZero) bestAssignment = incumbentAssignment_;
    if (cBound > 0) {
        cacheBytes = cacheBytesEstimate();
        if (!propagation) cacheUsage = cacheFillPercentage();
    }
    // A time-out before the first complete solution leaves no value to write.
    if (finished || incumbent > kLogZero)
        writeSolutionValue(outputFile, solutionScaled, modelKind, std::cerr);
    else
        writeNoSolutionValue(outputFile, std::cerr);
    writeResult(out, finished, solutionScaled, propagation);
    endRun(heuristic);
    releaseLocalSearchModel();
    return finished ? kSolved : kOutOfTime;
}
