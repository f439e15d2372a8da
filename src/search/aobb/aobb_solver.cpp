/*
 * The solver's estimates, arc weights, context keys and cache tables. An estimate pairs the run's
 * heuristic value of a subproblem with an initial lower bound from the run's bound source, and
 * andEstimate gets one such pair for each child of an AND node while the parent's value is
 * assigned for a moment. buildContexts fills contextList and the child order that the pruning test
 * uses. selectCachedClassic or selectCachedAdaptive then reads contextList to mark which variables
 * keep a cache, so it must come after buildContexts. Lookups and stores act only on marked
 * variables.
 */
#include "search/aobb/aobb_solver.h"

#include <algorithm>

#include "heuristics/bucket_elimination.h"
#include "model/function.h"
#include "model/value_scale.h"
#include "search/common/hash_context.h"
#include "structure/contexts.h"

AobbSolver::AobbSolver(int kindArgument, int combineOp, int eliminationOp)
    : Problem(kindArgument), combineOp(combineOp), eliminationOp(eliminationOp) {}

AobbSolver::~AobbSolver() { releaseAllNodes(); }

// ------------------------------------------------------------ estimates

double AobbSolver::staticEstimate(int X, std::vector<double>* perValue) {
    return static_.estimateScaled(*this, X, combineOp, eliminationOp, perValue);
}

double AobbSolver::dynamicEstimate(int X, int iBound, std::vector<double>* perValue) {
    // The mini-bucket pass covers X's subtree, preorder positions position[X] through
    // subtreeLast[X], at the given i-bound, and stops at passDeadline_.
    return buckets->runRangeScaled(combineOp, eliminationOp, iBound, true, position[X],
                                   subtreeLast[X], perValue, &passDeadline_);
}

namespace {

// orEstimate's work, the run's settings, seed assignment and deadline passed in: a
// function of this file, so that andEstimate, which asks it for every child
// of every AND node it makes, has it inlined.
inline std::pair<double, double> boundedEstimate(AobbSolver& s, const RunSettings& run,
                                                 std::vector<int>& seedAssignment,
                                                 Deadline* deadline, int X,
                                                 const SearchNode* pathNode) {
    // This is the second half of the pair when the run has no bound source: kInfiniteCost for
    // model kind 1, kLogZero otherwise.
    const double none = s.modelKind == 1 ? kInfiniteCost : kLogZero;
    const int iBound = run.iBound;
    const BoundSource bound = run.bound;
    if (run.heuristic == HeuristicKind::Static) {
        double h = s.staticEstimate(X, nullptr);
        // With the static heuristic, the greedy bound needs its own greedy pass over X's subtree,
        // which is handed seedAssignment.
        if (bound == BoundSource::Greedy)
            return {h,
                    s.buckets->greedyAssignmentScaled(s.combineOp, s.eliminationOp, s.position[X],
                                                      s.subtreeLast[X], seedAssignment)};
        if (bound == BoundSource::LocalSearch) return {h, s.localSearchBound(X, pathNode)};
        return {h, none};
    }
    if (bound == BoundSource::LocalSearch) {
        double h = s.dynamicEstimate(X, iBound, nullptr);
        return {h, s.localSearchBound(X, pathNode)};
    }
    // With the dynamic heuristic, a single pass yields both the estimate and, through the
    // out-parameter greedy, the bound.
    if (bound == BoundSource::Greedy) {
        double greedy = 0;
        double h = s.buckets->runRangeGreedyScaled(s.combineOp, s.eliminationOp, iBound, true,
                                                   s.position[X], s.subtreeLast[X], nullptr, greedy,
                                                   seedAssignment, deadline);
        return {h, greedy};
    }
    return {s.dynamicEstimate(X, iBound, nullptr), none};
}

}  // namespace

std::pair<double, double> AobbSolver::orEstimate(int X, const SearchNode* pathNode) {
    return boundedEstimate(*this, run_, seedAssignment, &passDeadline_, X, pathNode);
}

double AobbSolver::orEstimateLive(int X) {
    if (run_.heuristic == HeuristicKind::Static)
        return static_.estimateScaled(*this, X, combineOp, eliminationOp, nullptr, &domains);
    // With no live-value filter this is the plain dynamic estimate. Otherwise the pass counts only
    // the values still in domains.
    if (domains.empty()) return dynamicEstimate(X, run_.iBound, nullptr);
    return buckets->runRangeFilteredScaled(combineOp, eliminationOp, run_.iBound, position[X],
                                           subtreeLast[X], domains, &passDeadline_);
}

double AobbSolver::andEstimate(int X, int x, const SearchNode* pathNode,
                               std::vector<double>& childHeuristics,
                               std::vector<double>& childBounds) {
    const bool live = propagating();
    // The common case, no initial bounds, is decided once for all children.
    const bool unbounded = !live && run_.bound == BoundSource::None;
    const double none = modelKind == 1 ? kInfiniteCost : kLogZero;
    const std::vector<int>& kids = childrenOfVar(X);
    childHeuristics.assign(kids.size(), kLogZero);
    childBounds.assign(kids.size(), kLogZero);
    double result = kScaledIdentity;
    // X holds x while its children are estimated, since their context can read it. The old value
    // is put back afterwards, so the caller's assignment is unchanged.
    const int remembered = value[X];
    value[X] = x;
    for (size_t i = 0; i < kids.size(); ++i) {
        // The cases are tried in order. The unbounded case skips boundedEstimate's branching, and
        // a propagation run gives every child the bound kLogZero.
        auto [h, lb] = unbounded ? std::pair<double, double>(runEstimate(kids[i]), none)
                       : live    ? std::pair<double, double>(orEstimateLive(kids[i]), kLogZero)
                                 : boundedEstimate(*this, run_, seedAssignment, &passDeadline_,
                                                   kids[i], pathNode);
        childHeuristics[i] = h;
        childBounds[i] = lb;
        result = combineScaled(result, h);
    }
    value[X] = remembered;
    return result;
}

// ------------------------------------------------------------ Problem slots

double AobbSolver::arcWeight(int var, int val) {
    const int remembered = value[var];
    value[var] = val;
    double w = kScaledIdentity;
    // Only functions marked isOriginal in var's bucket count, each evaluated with var = val and
    // combined from kScaledIdentity. The other functions of the bucket are left out.
    for (Function* f : buckets->buckets[position[var]]->functions)
        if (f->isOriginal) w = combineScaled(w, buckets->scaled(f, combineOp)->evaluate());
    value[var] = remembered;
    return w;
}

double AobbSolver::subproblemHeuristic(HeuristicKind heuristic, int iBound, int var,
                                       std::vector<double>* perValue) {
    return heuristic == HeuristicKind::Static ? staticEstimate(var, perValue)
                                              : dynamicEstimate(var, iBound, perValue);
}

double AobbSolver::nodeHeuristic(HeuristicKind heuristic, int iBound, int var, int val) {
    // A val of -1 asks for the OR node, whose estimate is the subproblem's own. Otherwise it is
    // the combination of the children's estimates under var = val.
    if (val == -1) return subproblemHeuristic(heuristic, iBound, var, nullptr);
    const int remembered = value[var];
    value[var] = val;
    double result = kScaledIdentity;
    for (int c : childrenOfVar(var))
        result = combineScaled(result, subproblemHeuristic(heuristic, iBound, c, nullptr));
    value[var] = remembered;
    return result;
}

void AobbSolver::buildKey(int X, int x, std::string& key) const {
    key.clear();
    // The key has one piece per context variable, in contextList order, and X contributes x
    // instead of its current value.
    for (int y : contextList[X]) appendKeyPiece(key, y, y == X ? x : value[y]);
}

std::string AobbSolver::andKey(int var, int val) {
    std::string key;
    buildKey(var, val, key);
    return key;
}

void AobbSolver::buildContexts() {
    buildContextLists(*this, contextList);
    // The pruning test multiplies the other children's estimates in
    // increasing variable order.
    childOrderByVar_.assign(numVars, {});
    for (int v = 0; v < numVars; ++v) {
        const std::vector<int>& kids = childrenOfVar(v);
        std::vector<int>& order = childOrderByVar_[v];
        for (int i = 0; i < static_cast<int>(kids.size()); ++i) order.push_back(i);
        // The child positions are sorted by child variable. For example, kids {7, 2, 5} give order
        // {1, 2, 0}.
        std::sort(order.begin(), order.end(), [&kids](int a, int b) { return kids[a] < kids[b]; });
    }
}

void AobbSolver::freeContexts() { contextList.clear(); }

// ------------------------------------------------------------ caching

namespace {

// A cache on X is useless when the parent's context is contained in X's:
// every visit of X then comes from a fresh visit of the parent.
bool parentContextContained(const AobbSolver& s, int X) {
    const int P = s.parentOf[X];
    // A root has no parent context, so its cache is always kept when the bound allows.
    if (P < 0) return false;
    const std::vector<int>& mine = s.contextList[X];
    for (int y : s.contextList[P])
        if (std::find(mine.begin(), mine.end(), y) == mine.end()) return false;
    return true;
}

}  // namespace

void AobbSolver::selectCachedClassic(int cBound) {
    caches.assign(numVars, CacheTable());
    cacheBytesHeld_ = 0;
    // A cBound of 0 or below marks no variable, and every lookup then misses.
    if (cBound <= 0) return;
    // A variable is cached when its context fits the bound and the parent's context is not
    // contained in it.
    for (int X = 0; X < numVars; ++X)
        if (static_cast<int>(contextList[X].size()) <= cBound && !parentContextContained(*this, X))
            caches[X].cached = true;
}

void AobbSolver::selectCachedAdaptive(int cBound) {
    caches.assign(numVars, CacheTable());
    cacheBytesHeld_ = 0;
    secondContextList.assign(numVars, {});
    for (int X = 0; X < numVars; ++X) {
        std::vector<int>& ctx = contextList[X];
        if (static_cast<int>(ctx.size()) <= cBound) {
            if (cBound > 0 && !parentContextContained(*this, X)) caches[X].cached = true;
            continue;
        }
        // Oversized context: keep its first keep variables, and r is the first variable left out.
        const int keep = std::max(cBound, 0);
        const int r = ctx[keep];
        // The walk climbs from X toward r. The first ancestor (X included) outside the kept prefix
        // makes X cached on the truncated context, listed under r. For example, with cBound 2 and
        // ctx {A, B, C, ...}, r is C, and X itself, if not A or B, triggers it. Reaching r or the
        // root first leaves X uncached with its full context.
        for (int a = X; a >= 0; a = parentOf[a]) {
            if (a == r) break;
            if (std::find(ctx.begin(), ctx.begin() + keep, a) != ctx.begin() + keep) continue;
            caches[X].cached = true;
            secondContextList[r].push_back(X);
            // Truncating in place means buildKey and cacheFillPercentage see only the kept prefix
            // from here on.
            ctx.resize(keep);
            break;
        }
    }
}

double AobbSolver::cacheLookup(int X, uint32_t hash, const std::string& key) const {
    // A miss and an uncached variable both answer kLogZero, so callers cannot tell them apart.
    if (!caches[X].cached) return kLogZero;
    return caches[X].lookup(hash, key, kLogZero);
}

void AobbSolver::cacheStore(int X, uint32_t hash, const std::string& key, double v) {
    if (caches[X].cached) caches[X].store(hash, key, v);
}

void AobbSolver::resetCache(int Y) {
    if (!caches[Y].cached) return;
    // The table's bytes are subtracted before clear empties it, which keeps cacheBytesHeld_ equal
    // to the sum of the tables still holding entries.
    cacheBytesHeld_ -= caches[Y].bytes();
    caches[Y].clear();
}

double AobbSolver::cacheBytesEstimate() const {
    double entries = 0;
    for (const CacheTable& t : caches)
        if (t.cached) entries += static_cast<double>(t.size());
    // Each entry counts as 8 bytes; keys are not counted.
    return 8 * entries;
}

double AobbSolver::cacheFillPercentage() const {
    double entries = 0;
    double capacity = 0;
    for (int X = 0; X < static_cast<int>(caches.size()); ++X) {
        if (!caches[X].cached) continue;
        entries += static_cast<double>(caches[X].size());
        double product = 1;
        // The capacity is the number of distinct keys, the product of the context's domain sizes.
        // For example, domains of 2 and 3 give 6.
        for (int y : contextList[X]) product *= domainSizes[y];
        capacity += product;
    }
    // No cached variable: report an empty cache rather than 0/0.
    return capacity > 0 ? 100 * entries / capacity : 0.0;
}

// Swapping with an empty vector releases the tables' memory, which clear alone would keep.
void AobbSolver::clearCachesClassic() { std::vector<CacheTable>().swap(caches); }

void AobbSolver::clearCachesAdaptive() {
    std::vector<CacheTable>().swap(caches);
    secondContextList.clear();
}

// This counts marked variables whether or not their tables hold entries.
int AobbSolver::cachedCount() const {
    int n = 0;
    for (const CacheTable& t : caches)
        if (t.cached) ++n;
    return n;
}
