#include <algorithm>
#include <cmath>
#include <ostream>

#include "driver/report.h"
#include "base/timer.h"
#include "heuristics/bucket_elimination.h"
#include "model/value_scale.h"
#include "search/aobf/aobf_search.h"
#include "search/aobf/aobf_solver.h"

namespace {

const char* heuristicName(int heuristicType) {
    switch (heuristicType) {
        case 0:
            return "SMBE";
        case 1:
            return "DMBE";
        case 2:
            return "MBTE";
        default:
            return "none";
    }
}

}  // namespace

void AobfSolver::writeHeader(std::ostream& out, long timeLimitSeconds, int iBound,
                             int heuristicType) const {
    out << "\nAOBF started ..." << formatText("\n   time limit:\t%ld", timeLimitSeconds)
        << formatText("\n   i-bound:\t%d", iBound) << "\n   search:\tgraph"
        << formatText("\n   heuristic:\t%s", heuristicName(heuristicType));
}

void AobfSolver::writeResultBlock(std::ostream& out, int outcome) const {
    if (outcome == kAobfOutOfTime || outcome == kAobfOutOfMemory) {
        out << (outcome == kAobfOutOfTime ? "\n   out of time: yes" : "\n   out of memory: yes")
            << formatText("\n   best solution cost:\t%g", solutionValue);
    } else {
        out << "\n   out of time: no"
            << "\n   optimal solution cost:\t" << formatScaledValue(solutionScaled, combineOp)
            << " ("
            << formatLogarithm(solutionScaled, insideDoubleRange(solutionScaled, combineOp))
            << ")";
    }
    out << formatText("\n   CPU time (preproc):\t%12.4f", preprocessTime)
        << formatText("\n   CPU time (search):\t%12.4f", searchTime)
        << formatText("\n   CPU time (total):\t%12.4f", preprocessTime + searchTime)
        << formatText("\n   number of nodes:\t\t%ld", nodeCount)
        << formatText("\n   memory usage:\t\t%.4f MB", peakMemory / 1048576.0) << "\nEND.\n";
}

void AobfSolver::writeTrace(std::ostream& out, double now, double memory) const {
    out << formatText("\n    -time %10.1f, nodes %ld, memory %.1fMB", now - searchStart, nodeCount,
                      memory / 1048576.0);
    out.flush();
}

void AobfSolver::compileStatic(int iBound) {
    if (numVars == 0) return;
    buckets->runFullScaled(combineOp, eliminationOp, iBound, false, profile_);
    staticHeuristic_.compile(*this, combineOp);
}

int AobfSolver::run(int iBound, int heuristicType, double limit, std::ostream& out, bool trace) {
    buildContexts();
    writeHeader(out, static_cast<long>(limit), iBound, heuristicType);
    timeLimit = limit;
    clearAssignment();
    const bool isStatic = heuristicType == kHeuristicStatic;
    if (isStatic) {
        const double start = timerSeconds();
        compileStatic(iBound);
        preprocessTime = timerSeconds() - start;
        timeLimit -= preprocessTime;
    }
    searchStart = timerSeconds();
    solutionValue = kInfiniteCost;
    nodeCount = 0;
    peakMemory = 0;
    resetOrKeys();
    traceInterval = 1.0;
    lastTrace = searchStart;

    bestAssignment.clear();
    const int outcome = search(heuristicType, iBound, trace, out);
    if (outcome == kAobfSolved) {
        solutionScaled = combineScaled(solutionScaled, globalConstantScaled);
        solutionValue = fromScaled(combineOp, solutionScaled);
        writeSolutionValue(outputFile, solutionScaled, modelKind, *errorStream);
    } else {
        // Stopped before the root was solved: there is no solution to
        // report; the marker value stays, in both forms.
        solutionScaled = toScaled(combineOp, solutionValue);
        writeNoSolutionValue(outputFile, *errorStream);
    }
    writeResultBlock(out, outcome);
    if (isStatic) {
        if (buckets) buckets->resetAll();
        staticHeuristic_.clear();
    }
    freeContexts();
    return outcome;
}

int AobfSolver::search(int heuristicType, int iBound, bool trace, std::ostream& out) {
    if (numVars == 0) {
        // Everything was evidence: the empty assignment is the only one.
        searchTime = timerSeconds() - searchStart;
        preprocessTime += pseudoTreeTime;
        solutionScaled = neutralValue();
        if (recordAssignment) bestAssignment.clear();
        return kAobfSolved;
    }
    AobfSearch s(*this, heuristicType, iBound);
    s.createRoot(ordering[0]);
    while (!s.rootSolved()) {
        if (timeLimit > 0 || trace) {
            const double now = timerSeconds();
            if (timeLimit > 0 && now - searchStart >= timeLimit) {
                searchTime = now - searchStart;
                preprocessTime += pseudoTreeTime;
                return kAobfOutOfTime;
            }
            if (trace && now - lastTrace >= traceInterval) {
                writeTrace(out, now, s.graph().memory);
                lastTrace = now;
            }
        }
        s.step(s.chooseTip());
        nodeCount = s.expandedAndNodes();
        peakMemory = std::max(peakMemory, s.graph().memory);
        if (graphBudget > 0 && s.graph().bytesHeld() >= graphBudget && !s.rootSolved()) {
            searchTime = timerSeconds() - searchStart;
            preprocessTime += pseudoTreeTime;
            return kAobfOutOfMemory;
        }
    }
    searchTime = timerSeconds() - searchStart;
    preprocessTime += pseudoTreeTime;
    solutionScaled = s.rootValue();
    if (recordAssignment) {
        bestAssignment.assign(numVars, 0);
        s.markedSolution(bestAssignment);
    }
    return kAobfSolved;
}
