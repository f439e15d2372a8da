// Run procedures of the depth-first solver: header, heuristic compilation,
// search, result block and solution-value file.
#include <cmath>
#include <iostream>

#include "driver/report.h"
#include "driver/timer.h"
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
                             int heuristic) const {
    out << "\nAOBB started ...";
    out << formatText("\n   time limit:\t%ld", timeLimit);
    out << formatText("\n   i-bound:\t%d", iBound);
    out << formatText("\n   c-bound:\t%d", cBound);
    out << formatText("\n   cache sch:\t%s", cacheScheme == 2 ? "adaptive" : "classic");
    out << formatText("\n   cache impl:\t%s", "hash");
    if (cBound > 0) out << formatText("\n   # cached:\t%d", cachedCount());
    out << formatText("\n   heuristic:\t%s", heuristic == kHeuristicStatic ? "SMBE" : "DMBE");
    out << formatText("\n   ordering:\t%s", "SVO");
    out << formatText("\n   BCP:\t\t%s", "false");
}

void AobbSolver::writeResult(std::ostream& out, bool finished, double scaled) const {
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
    out << formatText("\n   cache usage:\t\t\t%.4f %s", cacheUsage, "%");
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
}

int AobbSolver::runPlain(int iBound, int cBound, int heuristic, int boundCode, long timeLimit,
                         std::ostream& out, bool trace) {
    prepareRun(cBound);
    seedAssignment.assign(numVars, -1);
    writeHeader(out, timeLimit, iBound, cBound, heuristic);

    searchBudget = static_cast<double>(timeLimit);
    for (int i = 0; i < numVars; ++i) {
        clearValue(i);
        clearEvidence(i);
        seedAssignment[i] = -1;
    }
    preprocessTime = 0;
    const double t0 = timerSeconds();
    if (heuristic == kHeuristicStatic) compileStatic(iBound);
    preprocessTime = timerSeconds() - t0;
    searchBudget -= preprocessTime;

    searchStart = timerSeconds();
    nodeCount = 0;
    cacheBytes = 0;
    cacheUsage = 0;
    traceInterval = 1.0;
    lastTrace = searchStart;
    solutionValue = kInfiniteCost;
    incumbent = kLogZero;
    globalBoundSearch_ = false;

    double v = 0;
    const bool finished = search(heuristic, iBound, boundCode, out, trace, v);
    solutionScaled = combineScaled(finished ? v : incumbent, globalConstantScaled);
    solutionValue = fromScaled(combineOp, solutionScaled);
    if (cBound > 0) {
        cacheBytes = cacheBytesEstimate();
        cacheUsage = cacheFillPercentage();
    }
    writeSolutionValue(outputFile, solutionScaled, modelKind, std::cerr);
    writeResult(out, finished, solutionScaled);
    endRun(heuristic);
    return finished ? kSolved : kOutOfTime;
}

int AobbSolver::runWithGlobalBound(int /*iBound*/, int /*cBound*/, int /*heuristic*/,
                                   int /*boundCode*/, long /*timeLimit*/, std::ostream& /*out*/,
                                   bool /*trace*/) {
    // Needs the local-search bound of the whole model, which this build
    // does not have; the driver refuses the setting before any run.
    return kNoSolution;
}
