#include <algorithm>
#include <cmath>

#include "base/search_clock.h"
#include "heuristics/bucket_elimination.h"
#include "model/value_scale.h"
#include "search/aobf/aobf_search.h"
#include "search/aobf/aobf_solver.h"

void AobfSolver::compileStatic() {
    if (numVars == 0) return;
    buckets->runFullScaled(combineOp, eliminationOp, run_.iBound, false, profile_, &passDeadline_);
    // A pass the deadline stopped is of no use to anyone.
    if (!passDeadline_.hasPassed()) staticHeuristic_.compile(*this, combineOp);
}

void AobfSolver::beginRun(const RunSettings& run) {
    run_ = run;
    clock_ = run.clock != nullptr ? run.clock : &processClock();
    buildContexts();
}

RunResult AobfSolver::finishRun(SearchListener& listener) {
    timeLimit = run_.limit();
    clearAssignment();
    const bool isStatic = run_.heuristic == HeuristicKind::Static;
    // The limit covers the compile as well as the search.
    const bool limited = timeLimit > 0 && buckets;
    if (isStatic) {
        const double start = clock_->now();
        if (limited) passDeadline_ = Deadline(*clock_, start, timeLimit);
        compileStatic();
        preprocessTime = clock_->now() - start;
        timeLimit -= preprocessTime;
    }
    searchStart = clock_->now();
    // The dynamic heuristic's passes stop where the search would.
    if (limited) passDeadline_ = Deadline(*clock_, searchStart, timeLimit);
    solutionValue = kInfiniteCost;
    nodeCount = 0;
    peakMemory = 0;
    resetOrKeys();
    traceInterval = 1.0;
    lastTrace = searchStart;

    bestAssignment.clear();
    Outcome outcome = Outcome::OutOfTime;
    if (!limited || timeLimit > 0) {
        outcome = search(listener);
    } else {
        // The compile used up the time: out of time before the search.
        searchTime = 0;
        preprocessTime += pseudoTreeTime;
    }
    if (outcome == Outcome::Solved) {
        solutionScaled = combineScaled(solutionScaled, globalConstantScaled);
        solutionValue = fromScaled(combineOp, solutionScaled);
    } else {
        // Stopped before the root was solved: there is no solution to
        // report; the marker value stays, in both forms.
        solutionScaled = toScaled(combineOp, solutionValue);
    }
    if (isStatic) {
        if (buckets) buckets->resetAll();
        staticHeuristic_.clear();
    }
    // A pass the deadline stopped leaves messages in buckets it never reached.
    if (buckets && passDeadline_.hasPassed()) buckets->resetAll();
    passDeadline_ = Deadline();
    freeContexts();
    RunResult result;
    result.outcome = outcome;
    result.scaled = solutionScaled;
    result.value = solutionValue;
    result.found = outcome == Outcome::Solved;
    result.preprocessTime = preprocessTime;
    result.searchTime = searchTime;
    result.nodes = nodeCount;
    result.memoryBytes = peakMemory;
    return result;
}

Outcome AobfSolver::search(SearchListener& listener) {
    const bool trace = run_.trace;
    const double graphBudget = run_.memoryBudget;
    if (numVars == 0) {
        // Everything was evidence: the empty assignment is the only one.
        searchTime = clock_->now() - searchStart;
        preprocessTime += pseudoTreeTime;
        solutionScaled = neutralValue();
        if (run_.recordAssignment) bestAssignment.clear();
        return Outcome::Solved;
    }
    AobfSearch s(*this, run_.heuristic, run_.iBound);
    s.createRoot(ordering[0]);
    while (!s.rootSolved()) {
        if (timeLimit > 0 || trace) {
            const double now = clock_->now();
            if (timeLimit > 0 && now - searchStart >= timeLimit) {
                searchTime = now - searchStart;
                preprocessTime += pseudoTreeTime;
                return Outcome::OutOfTime;
            }
            if (trace && now - lastTrace >= traceInterval) {
                listener.graphProgress(now - searchStart, nodeCount, s.graph().memory);
                lastTrace = now;
            }
        }
        s.step(s.chooseTip());
        nodeCount = s.expandedAndNodes();
        peakMemory = std::max(peakMemory, s.graph().memory);
        if (graphBudget > 0 && s.graph().bytesHeld() >= graphBudget && !s.rootSolved()) {
            searchTime = clock_->now() - searchStart;
            preprocessTime += pseudoTreeTime;
            return Outcome::OutOfMemory;
        }
    }
    searchTime = clock_->now() - searchStart;
    preprocessTime += pseudoTreeTime;
    solutionScaled = s.rootValue();
    if (run_.recordAssignment) {
        bestAssignment.assign(numVars, 0);
        s.markedSolution(bestAssignment);
    }
    return Outcome::Solved;
}
