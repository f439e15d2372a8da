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

double AobbSolver::searchProgress() {
    if (closedList.empty()) return 1;
    for (SearchNode* n : closedList) n->progress = 0;
    // Children come after their parents in the closed list: a walk from its
    // back hands each node's share up once its open children's are in.
    double root = 0;
    for (auto it = closedList.rbegin(); it != closedList.rend(); ++it) {
        const SearchNode* n = *it;
        const size_t all =
            n->kind == SearchNode::kOr ? n->weights.size() : childrenOfVar(n->var).size();
        const double total = static_cast<double>(std::max<size_t>(all, n->children.size()));
        const double done =
            total > 0 ? (total - static_cast<double>(n->children.size()) + n->progress) / total : 1;
        if (n->parent == nullptr)
            root = done;
        else
            n->parent->progress += done;
    }
    return root;
}

bool AobbSolver::extendRound() {
    if (roundAllowance_ <= 0) return false;
    const double done = searchProgress();
    if (done <= 0) return false;
    // The nodes still to come if the rest of the tree costs what the part
    // done did.
    const double rest = static_cast<double>(nodeCount) * (1 - done) / done;
    if (rest > static_cast<double>(roundAllowance_)) return false;
    const long step =
        std::min(roundAllowance_, std::max(roundBudget_ / 8 + 1, static_cast<long>(rest) + 1));
    roundAllowance_ -= step;
    nodeLimit_ += step;
    return true;
}
