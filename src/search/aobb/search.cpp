// Depth-first AND/OR branch and bound: expansion, pruning, finishing. Values
// are scaled (model/value_scale.h), so products are sums here.
#include <algorithm>
#include <ostream>

#include "driver/report.h"
#include "driver/timer.h"
#include "heuristics/static_heuristic.h"
#include "search/aobb/aobb_solver.h"
#include "search/aobb/hash_context.h"

namespace {

// Reading the process clock is a system call; the static heuristic makes
// nodes cheap enough that reading it at every node would dominate, so it is
// read every few nodes (every node with the dynamic heuristic).
constexpr int kClockStrideStatic = 64;

}  // namespace

void AobbSolver::releaseAllNodes() {
    for (SearchNode* n : openStack) pool_.release(n);
    for (SearchNode* n : closedList) pool_.release(n);
    openStack.clear();
    closedList.clear();
}

bool AobbSolver::search(int heuristic, int iBound, int boundCode, std::ostream& out, bool trace,
                        double& result) {
    runHeuristic_ = heuristic;
    runIBound_ = iBound;
    runBoundCode_ = boundCode;
    gubRoot = nullptr;
    if (numVars == 0) {
        // Nothing left to assign: the empty assignment has value 1.
        solutionScaled = kScaledIdentity;
        searchTime = timerSeconds() - searchStart;
        preprocessTime += pseudoTreeTime;
        result = solutionScaled;
        return true;
    }

    SearchNode* root = pool_.acquire();
    root->kind = SearchNode::kOr;
    root->var = ordering[0];
    auto [h, lb] = orEstimate(heuristic, iBound, root->var, boundCode, nullptr);
    root->h = h;
    if (globalBoundSearch_) {
        root->g = incumbent;
        gubRoot = root;
    } else {
        root->g = lb;
    }
    openStack.push_back(root);

    const int clockStride = heuristic == kHeuristicStatic ? kClockStrideStatic : 1;
    int tick = 0;
    while (!openStack.empty()) {
        if (++tick >= clockStride) {
            tick = 0;
            const double now = timerSeconds();
            if (searchBudget > 0 && now - searchStart >= searchBudget) {
                searchTime = now - searchStart;
                preprocessTime += pseudoTreeTime;
                releaseAllNodes();
                gubRoot = nullptr;
                return false;
            }
            if (trace && now - lastTrace >= traceInterval) {
                out << formatText("\n    -time %10.1f, nodes %ld, open %d, closed %d, cost %s",
                                  now - searchStart, nodeCount, static_cast<int>(openStack.size()),
                                  static_cast<int>(closedList.size()),
                                  formatScaledValue(incumbent, combineOp).c_str());
                out.flush();
                lastTrace = now;
            }
        }
        SearchNode* n = openStack.back();
        openStack.pop_back();
        process(n);
    }
    searchTime = timerSeconds() - searchStart;
    preprocessTime += pseudoTreeTime;
    gubRoot = nullptr;
    result = solutionScaled;
    return true;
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
    if (n->kind == SearchNode::kAnd) clearValue(n->var);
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
    std::vector<SearchNode*>& local = local_;
    local.clear();
    const int d = domainSizes[X];
    for (int x = 0; x < d; ++x) {
        const double w = o->weights[x];
        if (w == kLogZero) continue;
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
            hit = caches[X].lookup(a->keyHash, a->key, kLogZero);
        }
        if (hit != kLogZero) {
            a->g = hit;
            a->cacheHit = a->terminal = true;
        } else {
            a->h = andEstimate(runHeuristic_, runIBound_, X, x, a, runBoundCode_,
                               a->childHeuristics, a->childBounds);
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
        // A test that failed above the parent can leave the parent's value
        // below its optimum; finishOr decides by this bound.
        SearchNode* o = a->parent;
        const double bound = combineScaled(a->cacheHit ? a->g : a->h, a->weight);
        o->unresolvedBound = std::max(o->unresolvedBound, bound);
        return false;
    }
    const int X = a->var;
    setValue(X, a->val);
    if (cacheScheme == 2 && !resetLists.empty())
        for (int y : resetLists[X]) resetCache(y);
    if (a->cacheHit) return true;
    if (a->terminal) {
        a->g = kScaledIdentity;
        return true;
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
        a->childEstimates[i] = c->h;
        local.push_back(c);
    }
    sortAndPush(local);
    return true;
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
    if (c >= o->g) o->g = c;
    if (a->inexact)
        o->unresolvedBound =
            std::max(o->unresolvedBound, combineScaled(w, std::min(a->h, a->upper)));
    o->removeChild(a);
    // Keys exist exactly for the AND nodes of cached variables; a value that
    // is only a lower bound would be wrong under another path.
    if (a->g != kLogZero && a->hasKey && !a->inexact)
        caches[a->var].store(a->keyHash, a->key, a->g);
    // A new complete solution exists when every AND ancestor has no other
    // unfinished child.
    double e = combineScaled(a->g, w);
    const SearchNode* r = o->parent;
    while (r != nullptr) {
        if (r->children.size() > 1) return;
        e = combineScaled(e, r->g);
        const SearchNode* s = r->parent;
        e = combineScaled(e, r->weight);
        r = s->parent;
    }
    if (e > incumbent) {
        incumbent = e;
        if (gubRoot != nullptr) gubRoot->g = incumbent;
    }
}

void AobbSolver::finishOr(SearchNode* c) {
    SearchNode* r = c->parent;
    if (r != nullptr) {
        r->g = combineScaled(r->g, c->g);
        if (exceedsScaled(c->unresolvedBound, c->g)) r->inexact = true;
        r->upper = combineScaled(r->upper, std::max(c->g, c->unresolvedBound));
        r->childEstimates[c->childIndex] = c->g;
        r->removeChild(c);
        if (r->g == kLogZero) {
            // The killed children never finish: only the estimate bounds r.
            if (r->upper > kLogZero && !r->children.empty()) r->upper = r->h;
            for (SearchNode* sibling : r->children) sibling->dead = true;
        }
    } else {
        solutionScaled = c->g;
    }
}
