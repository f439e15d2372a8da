/*
 * Supplies the solver's primitives for the search: the worst and neutral scaled values, the OR-key
 * counter, AND and OR key strings, arc weights and heuristic estimates. An estimate for an OR node
 * of X is the subproblem estimate of X; for an AND node X = x it combines the subproblem estimates
 * of X's pseudo-tree children while value[X] is temporarily set to x. The static heuristic reads
 * the compiled tables, while the dynamic one runs a mini-bucket pass over X's range
 * position[X]..subtreeLast[X] under the run's pass deadline.
 */
#include "search/aobf/aobf_solver.h"

#include "heuristics/bucket_elimination.h"
#include "model/value_scale.h"
#include "search/common/hash_context.h"
#include "structure/contexts.h"

namespace {

// Numbers of the OR keys "s<n>"; every run starts it again from 0.
// Per thread, so that solves in threads of one process number alike.
thread_local int orKeyCounter = 0;

}  // namespace

AobfSolver::AobfSolver(int kindArgument, int combine, int elim)
    : Problem(kindArgument), combineOp(combine), eliminationOp(elim) {}

// Depends on both operators, so product with max and sum with min start their OR nodes from
// different values.
double AobfSolver::worstValue() const { return scaledInitial(combineOp, eliminationOp); }

double AobfSolver::neutralValue() const { return kScaledIdentity; }

// Pre-increment, so after a reset the first number handed out is 1; number 0 is taken by the root
// in createRoot.
int AobfSolver::nextOrKey() { return ++orKeyCounter; }

void AobfSolver::resetOrKeys() { orKeyCounter = 0; }

void AobfSolver::buildContexts() { buildContextLists(*this, contextList); }

void AobfSolver::freeContexts() {
    contextList.clear();
    secondContextList.clear();
}

// Requires contextList to be built; X's own slot takes x, every other context variable its value
// in the current assignment.
void AobfSolver::appendAndKey(int X, int x, std::string& out) const {
    for (int Y : contextList[X]) appendKeyPiece(out, Y, Y == X ? x : value[Y]);
}

std::string AobfSolver::andKey(int X, int x) {
    std::string key;
    appendAndKey(X, x, key);
    return key;
}

std::string AobfSolver::orKey(int n) { return "s" + std::to_string(n); }

void AobfSolver::allArcWeights(int X, std::vector<double>& weights) {
    arcWeights(*this, X, combineOp, weights);
}

// Computes the weights of every value of X into the reused weights_ buffer and returns one of
// them, so x must lie in X's domain.
double AobfSolver::arcWeight(int X, int x) {
    allArcWeights(X, weights_);
    return weights_[x];
}

double AobfSolver::subproblemHeuristic(HeuristicKind heuristicType, int iBound, int X,
                                       std::vector<double>* perValue) {
    if (heuristicType == HeuristicKind::Static) {
        // The static path clears perValue before the estimate fills it, so a buffer left from an
        // earlier call does not mix in.
        if (perValue != nullptr) perValue->clear();
        return staticHeuristic_.estimateScaled(*this, X, combineOp, eliminationOp, perValue);
    }
    return buckets->runRangeScaled(combineOp, eliminationOp, iBound, true, position[X],
                                   subtreeLast[X], perValue, &passDeadline_);
}

double AobfSolver::nodeHeuristic(HeuristicKind heuristicType, int iBound, int X, int x) {
    if (x < 0) return subproblemHeuristic(heuristicType, iBound, X, nullptr);
    const int remembered = value[X];
    value[X] = x;
    double h = neutralValue();
    for (int C : childrenOfVar(X))
        h = combineScaled(h, subproblemHeuristic(heuristicType, iBound, C, nullptr));
    value[X] = remembered;
    return h;
}

double AobfSolver::nodeHeuristicWithBest(HeuristicKind heuristicType, int iBound, int X, int x,
                                         int* best) {
    if (x >= 0) {
        if (best != nullptr) *best = -1;
        return nodeHeuristic(heuristicType, iBound, X, x);
    }
    const double h = subproblemHeuristic(heuristicType, iBound, X, &profile_);
    if (best != nullptr) *best = bestValue(profile_, eliminationOp);
    return h;
}

// The map receives per-value estimates keyed by value for an OR node, and per-child estimates
// keyed by child variable for an AND node; it is not cleared, so existing entries are overwritten
// or kept.
double AobfSolver::nodeHeuristicWithMap(HeuristicKind heuristicType, int iBound, int X, int x,
                                        int* best, std::map<int, double>* estimates) {
    if (x < 0) {
        const double h = subproblemHeuristic(heuristicType, iBound, X, &profile_);
        if (best != nullptr) *best = bestValue(profile_, eliminationOp);
        if (estimates != nullptr)
            for (size_t v = 0; v < profile_.size(); ++v)
                (*estimates)[static_cast<int>(v)] = profile_[v];
        return h;
    }
    if (best != nullptr) *best = -1;
    const int remembered = value[X];
    value[X] = x;
    double h = neutralValue();
    for (int C : childrenOfVar(X)) {
        const double hc = subproblemHeuristic(heuristicType, iBound, C, nullptr);
        if (estimates != nullptr) (*estimates)[C] = hc;
        h = combineScaled(h, hc);
    }
    value[X] = remembered;
    return h;
}
