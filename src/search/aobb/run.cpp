// Run procedures of the depth-first solver: contexts and cached variables,
// heuristic compilation, search, and the result record.
#include <algorithm>

#include "base/search_clock.h"
#include "heuristics/bucket_elimination.h"
#include "heuristics/ibound_choice.h"
#include "model/value_scale.h"
#include "search/aobb/aobb_solver.h"

void AobbSolver::beginRun(const RunSettings& run) {
    run_ = run;
    if (run_.propagation) {
        // The propagation search takes no bounds from elsewhere.
        run_.bound = BoundSource::None;
        run_.globalBound = GlobalBound::None;
    }
    clock_ = run_.clock != nullptr ? run_.clock : &processClock();
    buildContexts();
    if (adaptiveCaching())
        selectCachedAdaptive(run_.cacheBound);
    else
        selectCachedClassic(run_.cacheBound);
    if (run_.propagation) return;
    seedAssignment.assign(numVars, -1);
    // The local search starts from the search's best assignment.
    if (globalBoundSearch()) run_.localSearch = false;
    if (run_.localSearch) run_.recordAssignment = true;
    if (globalBoundSearch() || run_.bound == BoundSource::LocalSearch || run_.localSearch)
        buildLocalSearchModel();
}

void AobbSolver::compileStatic() {
    std::vector<double> profile;
    buckets->runFullScaled(combineOp, eliminationOp, run_.iBound, false, profile, &passDeadline_);
    // A pass the deadline stopped is of no use to anyone.
    if (!passDeadline_.hasPassed()) static_.compile(*this, combineOp);
}

void AobbSolver::endRun() {
    if (run_.heuristic == HeuristicKind::Static) {
        buckets->resetAll();
        static_.clear();
    }
    // A pass the deadline stopped leaves messages in buckets it never reached.
    if (buckets && passDeadline_.hasPassed()) buckets->resetAll();
    passDeadline_ = Deadline();
    if (adaptiveCaching())
        clearCachesAdaptive();
    else
        clearCachesClassic();
    freeContexts();
    releaseAllNodes();
    std::vector<int>().swap(seedAssignment);
    engine.reset();
    DomainFilter().bits.swap(domains.bits);
    consistency_ = SoftArcConsistency();
}

void AobbSolver::compileStaticGreedy() {
    // The mini-bucket pass over every position, with the greedy assignment
    // read off its messages; the messages stay as the static heuristic.
    buckets->resetAll();
    if (numVars > 0) {
        double greedyValue = 0;
        buckets->runRangeGreedy(combineOp, eliminationOp, run_.iBound, false, 0, numVars - 1,
                                nullptr, greedyValue, seedAssignment, &passDeadline_);
    }
    if (!passDeadline_.hasPassed()) static_.compile(*this, combineOp);
}

bool AobbSolver::startPropagation(EngineStart& start) {
    const bool live = startEngine(start);
    if (!live) {
        endRun();
        // The row of this run reports the value 0 of the model, not the
        // figures of an earlier run.
        solutionValue = 0;
        solutionScaled = kLogZero;
    }
    return live;
}

RunResult AobbSolver::finishRun(SearchListener& listener) {
    const bool globalBound = globalBoundSearch();
    const bool isStatic = run_.heuristic == HeuristicKind::Static;
    const bool propagation = propagating();
    listener_ = &listener;
    searchBudget = run_.limit();
    for (int i = 0; i < numVars; ++i) {
        clearValue(i);
        clearEvidence(i);
    }
    for (int& seed : seedAssignment) seed = -1;
    preprocessTime = 0;
    incumbent = kLogZero;
    seeded_ = false;
    nodeLimit_ = 0;
    roundAllowance_ = 0;
    const double t0 = clock_->now();
    solveStart_ = t0;
    nodesBefore_ = 0;
    bestBound_ = kNoBound;
    scheduleLocalSearch();
    // The layer works on the model as it stands, nothing assigned.
    layerDeclined_ = false;
    if (run_.consistency != ConsistencyLevel::None && combineOp == kProduct &&
        eliminationOp == kElimMax)
        consistency_.build(*this, run_.consistency);
    // The limit covers the compile as well as the search.
    const bool limited = searchBudget > 0 && buckets;
    if (limited) passDeadline_ = Deadline(*clock_, t0, searchBudget);
    const bool inRounds =
        run_.iBoundForTime && roundsApply(run_.heuristic, propagation, run_.globalBound);
    if (inRounds) {
        // Compiles and searches are the rounds' own.
    } else if (globalBound) {
        // The dynamic heuristic compiles nothing; its search starts from
        // the same local-search bound.
        if (isStatic) compileStaticGreedy();
        if (!limited || !passDeadline_.hasPassed()) incumbent = globalSearchBound();
    } else if (isStatic) {
        compileStatic();
    }
    preprocessTime = clock_->now() - t0;
    searchBudget -= preprocessTime;
    const bool timeLeft = !limited || searchBudget > 0;

    searchStart = clock_->now();
    // The dynamic heuristic's passes stop where the search would.
    if (limited) passDeadline_ = Deadline(*clock_, searchStart, searchBudget);
    nodeCount = 0;
    cacheBytes = 0;
    if (!propagation) cacheUsage = 0;
    traceInterval = run_.traceInterval;
    lastTrace = searchStart;
    lastExchange_ = searchStart;
    solutionValue = kInfiniteCost;
    if (!globalBound) incumbent = kLogZero;
    if (globalBound && timeLeft) listener.globalBound(incumbent);

    bestAssignment.clear();
    double v = 0;
    bool finished = false;
    const int cap = run_.iBound;
    if (inRounds) {
        finished = searchInRounds(v, t0, listener);
    } else if (timeLeft) {
        finished = search(v);
    } else {
        // The compile used up the time: out of time before the search.
        incumbent = kLogZero;
        searchTime = 0;
        preprocessTime += pseudoTreeTime;
    }
    solutionScaled = combineScaled(finished ? v : incumbent, globalConstantScaled);
    solutionValue = fromScaled(combineOp, solutionScaled);
    if (!finished && run_.recordAssignment && incumbent > kLogZero)
        bestAssignment = incumbentAssignment_;
    if (run_.cacheBound > 0) {
        cacheBytes = cacheBytesEstimate();
        if (!propagation) cacheUsage = cacheFillPercentage();
    }
    RunResult result;
    result.outcome = finished ? Outcome::Solved : Outcome::OutOfTime;
    result.scaled = solutionScaled;
    result.value = solutionValue;
    // A time-out before the first complete solution leaves no solution.
    result.found = finished || incumbent > kLogZero;
    result.preprocessTime = preprocessTime;
    result.searchTime = searchTime;
    result.nodes = nodeCount;
    result.memoryBytes = cacheBytes;
    result.cacheUsage = cacheUsage;
    result.iBound = run_.iBound;
    if (bestBound_ != kNoBound)
        result.bound = finished ? solutionScaled : combineScaled(bestBound_, globalConstantScaled);
    run_.iBound = cap;
    endRun();
    releaseLocalSearchModel();
    listener_ = nullptr;
    return result;
}

bool AobbSolver::searchInRounds(double& result, double t0, SearchListener& listener) {
    const double budget = run_.limit();  // the whole run, 0: none
    const bool limited = budget > 0;
    const std::vector<IBoundRound> rounds =
        iBoundRounds(*this, run_.iBound, buckets->tightening, run_.roundSizes);
    double compileTime = 0;
    double searchTotal = 0;
    long nodes = 0;
    bool finished = false;
    bool searched = false;
    for (size_t k = 0; k < rounds.size(); ++k) {
        const IBoundRound& round = rounds[k];
        run_.iBound = round.iBound;
        const double start = clock_->now();
        if (searched) {
            // A stopped search leaves its path assigned; the compile and
            // the next search start from nothing assigned.
            for (int i = 0; i < numVars; ++i) clearValue(i);
            buckets->resetAll();
            static_.clear();
        }
        if (limited) passDeadline_ = Deadline(*clock_, t0, budget);
        compileStatic();
        searchStart = clock_->now();
        compileTime += searchStart - start;
        searchBudget = limited ? budget - (searchStart - t0) : 0;
        if (limited && (passDeadline_.hasPassed() || searchBudget <= 0)) break;
        passDeadline_ = Deadline();
        // The heuristic's bound on the whole model, before the search
        // assigns anything.
        const double bound = numVars > 0 ? staticEstimate(ordering[0], nullptr) : 0;
        lastTrace = searchStart;
        nodeCount = 0;
        nodesBefore_ = nodes;
        nodeLimit_ = round.nodeBudget;
        roundBudget_ = round.nodeBudget;
        // Past its budget a round may go on for what the next compile would
        // cost, when its progress says it ends by then.
        roundAllowance_ = round.nodeBudget > 0 && k + 1 < rounds.size()
                              ? static_cast<long>(std::min(
                                    run_.roundSizes.extension * rounds[k + 1].compileNodes, 1e15))
                              : 0;
        finished = search(result);
        searched = true;
        nodes += nodeCount;
        searchTotal += searchTime;
        const bool goesOn = !finished && stoppedForNodes_;
        if (goesOn) {
            // The best solution so far is where the next round starts: its
            // search only has to beat it.
            seeded_ = incumbent > kLogZero;
            if (seeded_ && run_.recordAssignment) seedAssignment = incumbentAssignment_;
            if (run_.trace)
                listener.round(round.iBound, nodeCount, combineScaled(bound, globalConstantScaled),
                               combineScaled(incumbent, globalConstantScaled));
        }
        if (run_.trace) {
            // The last round too, whether it proved the optimum or ran out
            // of time: the figures its result block will show.
            const double best = finished ? result : incumbent;
            const double value = combineScaled(best, globalConstantScaled);
            listener.roundEnd(round.iBound, clock_->now() - solveStart_, nodes,
                              finished || incumbent > kLogZero, value,
                              finished ? value : lineBound(nullptr));
        }
        if (!goesOn) break;
    }
    nodeLimit_ = 0;
    roundAllowance_ = 0;
    nodesBefore_ = 0;
    nodeCount = nodes;
    searchTime = searchTotal;
    preprocessTime = compileTime + pseudoTreeTime;
    return finished;
}
