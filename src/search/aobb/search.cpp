// Depth-first AND/OR branch and bound: expansion, pruning, finishing. Values
// are scaled (model/value_scale.h), so products are sums here.
#include <algorithm>
#include <cmath>
#include <ostream>

#include "base/search_clock.h"
#include "heuristics/static_heuristic.h"
#include "search/aobb/aobb_solver.h"
#include "search/common/hash_context.h"

namespace {

// Reading the process clock is a system call; the static heuristic makes
// nodes cheap enough that reading it at every node would dominate, so it is
// read every few nodes (every node with the dynamic heuristic).
constexpr int kClockStrideStatic = 64;
// The layer's trial: propagations per window, and the share of them (one
// in this many) that must cut something for the layer to stay on.
constexpr long kLayerWindow = 4096;
constexpr long kLayerMinCutShare = 100;

}  // namespace

void AobbSolver::releaseAllNodes() {
    for (SearchNode* n : openStack) pool_.release(n);
    for (SearchNode* n : closedList) pool_.release(n);
    openStack.clear();
    closedList.clear();
}

bool AobbSolver::search(double& result) {
    const bool recordAssignment = run_.recordAssignment;
    gubRoot = nullptr;
    announced_ = kLogZero;
    if (recordAssignment) incumbentAssignment_.assign(numVars, 0);
    if (numVars == 0) {
        // Nothing left to assign: the empty assignment has value 1.
        solutionScaled = kScaledIdentity;
        bestBound_ = solutionScaled;
        announceSolution(solutionScaled);
        searchTime = clock_->now() - searchStart;
        preprocessTime += pseudoTreeTime;
        result = solutionScaled;
        return true;
    }

    // A search that stopped leaves its path assigned in the layer.
    consistency_.undoAll();
    layerOn_ = consistency_.built() && !layerDeclined_;
    layerWindow_ = layerCuts_ = 0;
    SearchNode* root = pool_.acquire();
    root->kind = SearchNode::kOr;
    root->var = ordering[0];
    auto [h, lb] = orEstimate(root->var, nullptr);
    root->h = consistent() ? std::min(h, consistency_.subtreeLog10Bound(root->var)) : h;
    bestBound_ = std::min(bestBound_, root->h);
    if (startsFromIncumbent()) {
        root->g = incumbent;
        gubRoot = root;
        if (recordAssignment && incumbent > kLogZero) {
            incumbentAssignment_ = seedAssignment;
            root->sol.resize(subtreeSize(root->var));
            for (int q = 0; q <= subtreeLast[root->var]; ++q)
                root->sol[q] = seedAssignment[ordering[q]];
        }
    } else {
        root->g = lb;
        if (recordAssignment && lb > kLogZero) {
            root->sol.resize(subtreeSize(root->var));
            for (int q = 0; q <= subtreeLast[root->var]; ++q)
                root->sol[q] = seedAssignment[ordering[q]];
        }
        // The root's bound is a whole solution: the one a time-out reports
        // when the search finds nothing better.
        if (lb > kLogZero && lb >= run_.knownBound) {
            incumbent = lb;
            if (recordAssignment) noteIncumbent(root, root->sol);
        }
    }
    // A bound of the root is the value of a whole assignment: the first
    // solution, which the search may never beat.
    announceSolution(root->g);
    // A better solution known from elsewhere stands in for the root's bound;
    // its assignment is not the search's to give.
    if (run_.knownBound > root->g) {
        root->g = run_.knownBound;
        root->sol.clear();
        gubRoot = nullptr;
    }
    openStack.push_back(root);

    const int clockStride = run_.heuristic == HeuristicKind::Static ? kClockStrideStatic : 1;
    int tick = 0;
    stoppedForNodes_ = false;
    while (!openStack.empty()) {
        // Past the round's node budget the search stops as on a time-out.
        stoppedForNodes_ = nodeLimit_ > 0 && nodeCount >= nodeLimit_ && !extendRound();
        if (stoppedForNodes_ || ++tick >= clockStride) {
            tick = 0;
            const double now = clock_->now();
            if (stoppedForNodes_ || (searchBudget > 0 && now - searchStart >= searchBudget)) {
                // The bound the stopped search proved, for the result block.
                openSearchBound(nullptr);
                searchTime = now - searchStart;
                preprocessTime += pseudoTreeTime;
                releaseAllNodes();
                gubRoot = nullptr;
                return false;
            }
            // Between two nodes the search could stop here: the local search
            // changes nothing but its bound and incumbent.
            if (localSearchDue()) localSearchFromIncumbent();
            if (run_.shared != nullptr && now - lastExchange_ >= run_.exchangeInterval) {
                lastExchange_ = now;
                exchangeBound();
            }
            if (run_.trace && now - lastTrace >= traceInterval) {
                listener_->progress(
                    now - solveStart_, nodesBefore_ + nodeCount, static_cast<int>(openStack.size()),
                    static_cast<int>(closedList.size()),
                    combineScaled(incumbent, globalConstantScaled), lineBound(nullptr));
                lastTrace = now;
            }
        }
        SearchNode* n = openStack.back();
        openStack.pop_back();
        process(n);
    }
    searchTime = clock_->now() - searchStart;
    preprocessTime += pseudoTreeTime;
    gubRoot = nullptr;
    result = solutionScaled;
    bestBound_ = solutionScaled;
    return true;
}

void AobbSolver::exchangeBound() {
    const double outside = run_.shared->exchange(incumbent, incumbentAssignment_);
    if (!(outside > run_.knownBound)) return;
    // Later rounds of iBoundForTime start from it too.
    run_.knownBound = outside;
    // As a known bound at the start: the root prunes against it, and the
    // assignment behind it is not the search's to give.
    SearchNode* root = rootNode();
    if (root != nullptr && outside > root->g) {
        root->g = outside;
        root->sol.clear();
        gubRoot = nullptr;
    }
}

void AobbSolver::process(SearchNode* n) {
    if (expand(n)) {
        if (n->kind == SearchNode::kAnd) ++nodeCount;
        closedList.push_back(n);
    } else {
        retract(n);
        pool_.release(n);
    }
    // Finishing cascade: the deepest closed node first, then up its parents
    // while they have no unfinished children left.
    while (!closedList.empty()) {
        SearchNode* p = closedList.back();
        if (!p->children.empty()) break;
        finish(p);
        closedList.pop_back();
        retract(p);
        pool_.release(p);
    }
}

void AobbSolver::retract(SearchNode* n) {
    if (n->kind == SearchNode::kAnd) {
        clearValue(n->var);
        if (propagating()) undoPropagation(n);
        if (n->layerMark >= 0)
            while (consistency_.levels() > n->layerMark) consistency_.undo();
    }
    if (n->parent != nullptr) n->parent->removeChild(n);
}

bool AobbSolver::expand(SearchNode* n) {
    return n->kind == SearchNode::kOr ? expandOr(n) : expandAnd(n);
}

void AobbSolver::sortAndPush(std::vector<SearchNode*>& local) {
    // Stable insertion sort, largest h first: the lists are as short as a
    // domain or a child list, and std::stable_sort would allocate a buffer.
    for (size_t i = 1; i < local.size(); ++i) {
        SearchNode* n = local[i];
        size_t j = i;
        for (; j > 0 && local[j - 1]->h < n->h; --j) local[j] = local[j - 1];
        local[j] = n;
    }
    for (auto it = local.rbegin(); it != local.rend(); ++it) openStack.push_back(*it);
    local.clear();
}

bool AobbSolver::expandOr(SearchNode* o) {
    if (o->dead) return false;
    if (const SearchNode* r = o->parent) {
        double d = kScaledIdentity;
        for (int i : childOrderByVar_[r->var])
            if (i != o->childIndex) d = combineScaled(d, r->childEstimates[i]);
        o->siblingEstimate = d;
    }
    const int X = o->var;
    const bool leaf = childrenOfVar(X).empty();
    const bool cached = caches[X].cached;
    arcWeights(*this, X, combineOp, o->weights);
    // The layer speaks for X only when every value on the path is assigned
    // in it: below a node that left it out its shifts may have moved cost
    // out of this subtree.
    const bool layer = consistent() && (o->parent == nullptr || o->parent->layerMark >= 0);
    std::vector<SearchNode*>& local = local_;
    local.clear();
    const int d = domainSizes[X];
    for (int x = 0; x < d; ++x) {
        if (propagating() && !domains.allows(X, x)) continue;
        // A value the layer removed has no completion of non-zero value.
        const double w = o->weights[x];
        if (w == kLogZero) continue;
        if (layer && !consistency_.alive(X, x)) {
            noteLayerCut();
            continue;
        }
        SearchNode* a = pool_.acquire();
        a->kind = SearchNode::kAnd;
        a->var = X;
        a->val = x;
        a->weight = w;
        a->parent = o;
        o->children.push_back(a);
        // Zero values are never stored, so minus infinity marks a miss.
        double hit = kLogZero;
        if (cached) {
            buildKey(X, x, a->key);
            a->keyHash = hashContext(a->key);
            a->hasKey = true;
            const int* sol = nullptr;
            hit = caches[X].lookup(a->keyHash, a->key, kLogZero, &sol);
            if (hit != kLogZero && sol != nullptr) a->sol.assign(sol, sol + subtreeSize(X));
        }
        if (hit != kLogZero) {
            a->g = hit;
            a->cacheHit = a->terminal = true;
        } else {
            a->h = andEstimate(X, x, a, a->childHeuristics, a->childBounds);
            // The layer bounds the subtree's value with X = x, arc weight included.
            if (layer) {
                const double bound = consistency_.subtreeLog10Bound(X, x) - w;
                if (bound < a->h) {
                    a->heuristicH = a->h;
                    a->h = bound;
                    a->layerBounded = true;
                }
            }
            if (run_.recordAssignment && run_.bound != BoundSource::None)
                for (int q = position[X] + 1; q <= subtreeLast[X]; ++q)
                    a->boundSol.push_back(seedAssignment[ordering[q]]);
            a->g = kScaledIdentity;
            a->terminal = leaf;
        }
        local.push_back(a);
    }
    sortAndPush(local);
    return true;
}

bool AobbSolver::pruningTestPasses(const SearchNode* a) const {
    const SearchNode* o = a->parent;
    double f = a->cacheHit ? a->g : a->h;
    double c = combineScaled(f, a->weight);
    const SearchNode* p = o;
    while (true) {
        if (!exceedsScaled(c, p->g)) return false;
        const SearchNode* r = p->parent;
        if (r == nullptr) return true;
        double e = combineScaled(c, p->siblingEstimate);
        double q = std::min(e, r->h);
        const SearchNode* s = r->parent;
        c = combineScaled(q, r->weight);
        p = s;
    }
}

bool AobbSolver::expandAnd(SearchNode* a) {
    if (!pruningTestPasses(a)) {
        if (a->layerBounded && layerMadeTheCut(a)) noteLayerCut();
        // A test that failed above the parent can leave the parent's value
        // below its optimum; finishOr decides by this bound.
        SearchNode* o = a->parent;
        const double bound = combineScaled(a->cacheHit ? a->g : a->h, a->weight);
        o->unresolvedBound = std::max(o->unresolvedBound, bound);
        // The retraction undoes a level, so a pruned node takes one too.
        if (propagating()) ++engine->decisionLevel;
        return false;
    }
    const int X = a->var;
    setValue(X, a->val);
    if (adaptiveCaching() && !secondContextList.empty())
        for (int y : secondContextList[X]) resetCache(y);
    // A conflict proves the subproblem's value 0: exact, so the parent's
    // value stays exact too.
    if (propagating()) {
        ++engine->decisionLevel;
        if (!propagationCheck(a)) return false;
    }
    if (a->cacheHit) return true;
    if (a->terminal) {
        a->g = kScaledIdentity;
        if (run_.recordAssignment) a->sol.assign(1, a->val);
        return true;
    }
    if (consistent() && !consistencyCheck(a)) return false;
    if (run_.recordAssignment) {
        a->sol.assign(subtreeSize(X), 0);
        a->sol[0] = a->val;
    }
    const std::vector<int>& kids = childrenOfVar(X);
    std::vector<SearchNode*>& local = local_;
    local.clear();
    a->childEstimates.assign(kids.size(), kLogZero);
    for (size_t i = 0; i < kids.size(); ++i) {
        SearchNode* c = pool_.acquire();
        c->kind = SearchNode::kOr;
        c->var = kids[i];
        c->childIndex = static_cast<int>(i);
        c->parent = a;
        a->children.push_back(c);
        c->h = i < a->childHeuristics.size() ? a->childHeuristics[i] : kLogZero;
        c->g = i < a->childBounds.size() ? a->childBounds[i] : kLogZero;
        if (!a->boundSol.empty() && c->g > kLogZero) {
            const auto first = a->boundSol.begin() + (position[c->var] - position[X] - 1);
            c->sol.assign(first, first + subtreeSize(c->var));
        }
        a->childEstimates[i] = c->h;
        local.push_back(c);
    }
    sortAndPush(local);
    return true;
}

bool AobbSolver::layerMadeTheCut(SearchNode* a) const {
    const double h = a->h;
    a->h = a->heuristicH;
    const bool heuristicPasses = pruningTestPasses(a);
    a->h = h;
    return heuristicPasses;
}

bool AobbSolver::consistencyCheck(SearchNode* a) {
    const std::vector<int>& kids = childrenOfVar(a->var);
    // Small subtrees are left to the heuristic. Subtrees shrink going down,
    // so the whole subtree below such a node goes without the layer, and
    // the layer's state stays that of an ancestor of it: its bounds stay
    // valid there, unused.
    bool small = true;
    for (int c : kids) small = small && subtreeSize(c) <= run_.consistencySmallSubtree;
    if (small) return true;
    a->layerMark = consistency_.levels();
    if (++layerWindow_ == kLayerWindow) {
        if (layerCuts_ * kLayerMinCutShare < layerWindow_) {
            layerOn_ = false;
            layerDeclined_ = true;
        }
        layerWindow_ = layerCuts_ = 0;
    }
    // A wipe-out proves the subproblem's value 0: exact, as a conflict.
    if (!consistency_.assign(a->var, a->val)) {
        noteLayerCut();
        return false;
    }
    double h = kScaledIdentity;
    for (size_t i = 0; i < kids.size() && i < a->childHeuristics.size(); ++i) {
        double& c = a->childHeuristics[i];
        c = std::min(c, consistency_.subtreeLog10Bound(kids[i]));
        h = combineScaled(h, c);
    }
    if (h >= a->h) return true;
    if (!a->layerBounded) {
        a->heuristicH = a->h;
        a->layerBounded = true;
    }
    a->h = h;
    if (pruningTestPasses(a)) return true;
    // Pruned by the tighter bound: the parent's value may be inexact, as
    // for a node pruned before its expansion.
    if (layerMadeTheCut(a)) noteLayerCut();
    SearchNode* o = a->parent;
    o->unresolvedBound = std::max(o->unresolvedBound, combineScaled(a->h, a->weight));
    return false;
}

void AobbSolver::finish(SearchNode* n) {
    if (n->kind == SearchNode::kAnd)
        finishAnd(n);
    else
        finishOr(n);
}

void AobbSolver::finishAnd(SearchNode* a) {
    SearchNode* o = a->parent;
    const double w = a->weight;
    const double c = combineScaled(w, a->g);
    const bool better = c >= o->g;
    if (better) o->g = c;
    if (a->inexact)
        o->unresolvedBound =
            std::max(o->unresolvedBound, combineScaled(w, std::min(a->h, a->upper)));
    o->removeChild(a);
    // Keys exist exactly for the AND nodes of cached variables; a value that
    // is only a lower bound would be wrong under another path.
    if (a->g != kLogZero && a->hasKey && !a->inexact) storeInCache(a);
    // A new complete solution exists when every AND ancestor has no other
    // unfinished child: a's, the incumbent, and the best one known, with o's
    // value (which a local bound of o may have set above a's).
    double best = o->g;
    bool complete = true;
    const SearchNode* r = o->parent;
    while (r != nullptr) {
        if (r->children.size() > 1) {
            complete = false;
            break;
        }
        best = combineScaled(best, r->g);
        const SearchNode* s = r->parent;
        best = combineScaled(best, r->weight);
        r = s->parent;
    }
    // The best complete solution through o: a's, or one o held before (a
    // finished sibling, or its local bound) that was not complete then.
    if (complete && best > incumbent) {
        incumbent = best;
        if (gubRoot != nullptr) gubRoot->g = incumbent;
        noteIncumbent(o, better ? a->sol : o->sol);
    }
    if (complete) announceSolution(best, a);
    if (better && run_.recordAssignment) o->sol.swap(a->sol);
}

void AobbSolver::storeInCache(SearchNode* a) {
    CacheTable& table = caches[a->var];
    const std::vector<int>* sol = run_.recordAssignment ? &a->sol : nullptr;
    const double cacheBudget = run_.memoryBudget;
    if (cacheBudget > 0) {
        const double before = table.bytes();
        const double after = table.bytesAfterStore(a->key.size(), sol ? sol->size() : 0);
        if (cacheBytesHeld_ + after - before > cacheBudget) return;
    }
    const double before = table.bytes();
    table.store(a->keyHash, a->key, a->g, sol);
    cacheBytesHeld_ += table.bytes() - before;
}

void AobbSolver::spreadSolution(int X, const std::vector<int>& sol, int from, int to,
                                std::vector<int>& out) const {
    for (int q = from; q <= to; ++q) out[ordering[q]] = sol[q - position[X]];
}

// The new incumbent is sol (of o's subproblem), each AND ancestor's value and
// the solutions of the ancestors' finished children: every child but the one
// on the path to o.
void AobbSolver::noteIncumbent(const SearchNode* o, const std::vector<int>& sol) {
    // An empty solution is a bound known from elsewhere (knownBound, a
    // shared one) at the root: its assignment is not the search's.
    if (!run_.recordAssignment || sol.empty()) return;
    spreadSolution(o->var, sol, position[o->var], subtreeLast[o->var], incumbentAssignment_);
    const SearchNode* path = o;
    for (const SearchNode* r = path->parent; r != nullptr; r = r->parent->parent) {
        const int R = r->var;
        const int Y = path->var;
        incumbentAssignment_[R] = r->val;
        spreadSolution(R, r->sol, position[R] + 1, position[Y] - 1, incumbentAssignment_);
        spreadSolution(R, r->sol, subtreeLast[Y] + 1, subtreeLast[R], incumbentAssignment_);
        path = r->parent;
    }
}

void AobbSolver::announceSolution(double e, const SearchNode* finishing) {
    if (!run_.anytime || !exceedsScaled(e, announced_)) return;
    announced_ = e;
    const double value = combineScaled(e, globalConstantScaled);
    if (value != kLogZero)
        listener_->incumbent(clock_->now() - solveStart_, nodesBefore_ + nodeCount, value,
                             lineBound(finishing));
}

double AobbSolver::lineBound(const SearchNode* finishing) {
    const double bound = openSearchBound(finishing);
    if (bound == kNoBound) return kNoBound;
    // Rounding must not show a bound below the solution it bounds.
    return combineScaled(std::max(bound, std::max(announced_, incumbent)), globalConstantScaled);
}

void AobbSolver::finishOr(SearchNode* c) {
    SearchNode* r = c->parent;
    if (r != nullptr) {
        r->g = combineScaled(r->g, c->g);
        if (exceedsScaled(c->unresolvedBound, c->g)) r->inexact = true;
        r->upper = combineScaled(r->upper, std::max(c->g, c->unresolvedBound));
        r->childEstimates[c->childIndex] = c->g;
        r->removeChild(c);
        if (run_.recordAssignment && !c->sol.empty())
            std::copy(c->sol.begin(), c->sol.end(),
                      r->sol.begin() + (position[c->var] - position[r->var]));
        if (r->g == kLogZero) {
            // The killed children never finish: only the estimate bounds r.
            if (r->upper > kLogZero && !r->children.empty()) r->upper = r->h;
            for (SearchNode* sibling : r->children) sibling->dead = true;
        }
    } else {
        solutionScaled = c->g;
        if (run_.recordAssignment) {
            bestAssignment.assign(numVars, 0);
            if (!c->sol.empty())
                spreadSolution(c->var, c->sol, 0, subtreeLast[c->var], bestAssignment);
        }
    }
}
