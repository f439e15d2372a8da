// The upper bound on the optimum that the open part of a depth-first search
// proves: finished subproblems count with their values (or the bounds of
// what they pruned), open ones with their heuristic estimates. Computed
// when a line shows it, never per node.
#include <algorithm>

#include "search/aobb/aobb_solver.h"

namespace {

// Folds a child's bound into its parent's: the best value over an OR node's
// children, the product over an AND node's. An AND node whose value is
// already 0 (a child proved it) ignores the children it killed.
void passUp(const SearchNode* c, double bound) {
    SearchNode* p = c->parent;
    if (p == nullptr) return;
    if (p->kind == SearchNode::kOr)
        p->openBound = std::max(p->openBound, combineScaled(c->weight, bound));
    else if (p->g != kLogZero)
        p->openBound = combineScaled(p->openBound, bound);
}

}  // namespace

double AobbSolver::openSearchBound(const SearchNode* finishing) {
    if (closedList.empty()) return bestBound_;
    // Expanded nodes start from what their finished children proved; the
    // closed list holds every parent before its children, so a walk from its
    // back passes each node's bound up after all its children's.
    for (SearchNode* n : closedList)
        n->openBound = n->kind == SearchNode::kOr ? std::max(n->g, n->unresolvedBound) : n->upper;
    for (const SearchNode* n : openStack) {
        const double estimate = n->kind == SearchNode::kAnd && n->cacheHit ? n->g : n->h;
        passUp(n, n->kind == SearchNode::kOr ? std::max(n->g, estimate) : estimate);
    }
    double root = bestBound_;
    for (auto it = closedList.rbegin(); it != closedList.rend(); ++it) {
        const SearchNode* n = *it;
        // A node being finished has already given its value to its parent.
        if (n == finishing) continue;
        if (n->parent == nullptr)
            root = n->openBound;
        else
            passUp(n, n->openBound);
    }
    bestBound_ = std::min(bestBound_, root);
    return bestBound_;
}
