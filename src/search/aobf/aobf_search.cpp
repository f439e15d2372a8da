/*
 * Runs the steps of one best-first AND/OR search: a step expands a tip, revises node values
 * bottom-up through the revision queue, then rebuilds the tip list by walking the marked partial
 * solution graph from the root. The caller calls createRoot once, then step(chooseTip()) until
 * rootSolved(). AND nodes are found and merged by a packed byte key: the raw bytes of the
 * variable's int, the value, then the values of the rest of the variable's context, hashed with
 * hashContext. The solver's value array is shared state: collectTips sets it along the marked
 * path, expandAnd overrides one entry while it computes heuristics, and expandOr reads it to build
 * keys.
 */
#include "search/aobf/aobf_search.h"

#include <algorithm>

#include "model/value_scale.h"
#include "search/aobf/aobf_solver.h"
#include "search/common/hash_context.h"

namespace {

// Bytes per packed value, chosen by the largest domain: a largest domain of 200 gives 1 byte
// (values 0..199), 300 gives 2, 70000 gives 4; with no variables it is 1.
int packedWidth(const std::vector<int>& domainSizes) {
    const int largest =
        domainSizes.empty() ? 0 : *std::max_element(domainSizes.begin(), domainSizes.end());
    return largest <= 256 ? 1 : (largest <= 65536 ? 2 : 4);
}

}  // namespace

AobfSearch::AobfSearch(AobfSolver& solver, HeuristicKind heuristicType, int iBound)
    : solver_(solver),
      heuristicType_(heuristicType),
      iBound_(iBound),
      maximising_(solver.maximising()),
      ascending_(solver.combineOp == kSum && solver.eliminationOp == kElimMin),
      neutral_(solver.neutralValue()),
      worst_(solver.worstValue()),
      valueBytes_(packedWidth(solver.domainSizes)),
      graph_(solver) {}

// Little-endian, lowest valueBytes_ bytes only; higher bits of value are dropped, which
// packedWidth keeps from happening for domain values.
void AobfSearch::appendPacked(std::string& out, uint32_t value) const {
    for (int i = 0; i < valueBytes_; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// Casting through unsigned char first keeps a byte such as 0xff from sign-extending into the upper
// bits.
uint32_t AobfSearch::packedValue(const char* bytes) const {
    uint32_t value = 0;
    for (int i = 0; i < valueBytes_; ++i)
        value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return value;
}

// The AND form skips the leading int32 variable id of the packed key; context[0] is X itself, so
// its slot holds the node's own value and the rest follow in context order.
std::string AobfSearch::keyString(uint32_t n) const {
    const AobfNode& nd = graph_.node(n);
    if (nd.isOr()) return "s" + std::to_string(nd.keySize);
    const std::vector<int>& context = solver_.contextList[nd.variable];
    const std::string_view packed = graph_.packedKey(nd);
    std::string key;
    for (size_t i = 0; i < context.size(); ++i)
        appendKeyPiece(
            key, context[i],
            static_cast<int>(packedValue(packed.data() + sizeof(int32_t) + i * valueBytes_)));
    return key;
}

// The root gets OR number 0 and no parent; it is pushed as the only tip, and its q stays the worst
// value until its first revision.
void AobfSearch::createRoot(int rootVariable) {
    AobfNodeKey key;
    key.kind = kOrNode;
    key.variable = rootVariable;
    key.orNumber = 0;
    const uint32_t root = graph_.getOrCreateNode(kNoNode, 0, key).first;
    graph_.nodeList.push_back(root);
    AobfNode& n = graph_.node(root);
    // A value of -1 asks for the estimate of X's whole subproblem rather than of one AND node.
    n.h = solver_.nodeHeuristic(heuristicType_, iBound_, rootVariable, -1);
    n.q = worst_;
    n.clear(kTerminalFlag);
    graph_.root = root;
}

bool AobfSearch::rootSolved() const { return graph_.node(graph_.root).has(kSolvedFlag); }

double AobfSearch::rootValue() const { return graph_.node(graph_.root).q; }

// A linear scan with a strict comparison, so the earliest collected tip wins ties: with h values
// 5, 3, 3 in ascending mode the second tip is chosen, never the third.
uint32_t AobfSearch::chooseTip() const {
    const std::vector<uint32_t>& tips = graph_.nodeList;
    uint32_t best = tips.front();
    double bestKey = graph_.node(best).h;
    for (size_t i = 1; i < tips.size(); ++i) {
        const double key = graph_.node(tips[i]).h;
        if (ascending_ ? key < bestKey : key > bestKey) {
            best = tips[i];
            bestKey = key;
        }
    }
    return best;
}

// The node is flagged expanded before propagate so that its parents' revisions read its revised q
// instead of its h (see current). The tip list is rebuilt from scratch each step and left empty
// once the root is solved.
void AobfSearch::step(uint32_t tip) {
    AobfNode& n = graph_.node(tip);
    n.clear(kTipFlag);
    expand(tip);
    n.set(kExpandedFlag);
    // Only AND expansions are counted; finishRun reports this count as nodeCount.
    if (!n.isOr()) ++expandedAndNodes_;
    propagate(tip);
    graph_.nodeList.clear();
    if (!rootSolved()) collectTips();
}

void AobfSearch::expand(uint32_t n) {
    if (graph_.node(n).isOr())
        expandOr(n);
    else
        expandAnd(n);
}

// Creates one AND child per value of X, child index and weight slot both equal to the value. A
// child whose key already exists is reused and keeps its h, q and flags; only the arc weight is
// written for it. The children are terminal when X has no children in the pseudo tree.
void AobfSearch::expandOr(uint32_t n) {
    const int X = graph_.node(n).variable;
    const int d = solver_.domainSizes[X];
    const bool terminal = solver_.childrenOfVar(X).empty();
    graph_.allocateChildren(n);
    double* weights = graph_.weights(graph_.node(n));
    std::vector<double>& arc = scratchWeights_;
    solver_.allArcWeights(X, arc);

    // Every AND child shares the context part after X itself.
    const std::vector<int>& context = solver_.contextList[X];
    // The shared key tail is built once from the current assignment, skipping context[0] (X
    // itself) because that slot differs per child; this relies on collectTips having set the
    // values of the path.
    keyTail_.clear();
    for (size_t i = 1; i < context.size(); ++i)
        appendPacked(keyTail_, static_cast<uint32_t>(solver_.value[context[i]]));

    for (int x = 0; x < d; ++x) {
        key_.clear();
        // The variable id is copied as raw int bytes in host order, so keys are comparable only
        // within one process.
        key_.append(reinterpret_cast<const char*>(&X), sizeof(X));
        appendPacked(key_, static_cast<uint32_t>(x));
        key_ += keyTail_;
        AobfNodeKey key;
        key.hash = hashContext(reinterpret_cast<const unsigned char*>(key_.data()),
                               static_cast<uint32_t>(key_.size()), kHashInitial);
        key.context = key_;
        key.kind = kAndNode;
        key.variable = X;
        key.value = x;
        const auto [child, created] = graph_.getOrCreateNode(n, static_cast<uint32_t>(x), key);
        if (created) {
            AobfNode& c = graph_.node(child);
            c.h = solver_.nodeHeuristic(heuristicType_, iBound_, X, x);
            c.q = neutral_;
            if (terminal)
                c.set(kTerminalFlag);
            else
                c.clear(kTerminalFlag);
        }
        weights[x] = arc[x];
    }
}

// Creates one OR child per pseudo-tree child of X. value[X] is set to this node's value only while
// the child estimates are computed and restored afterwards. Each OR child takes a fresh number
// from the shared counter, so no two OR keys made in a run repeat. With no pseudo-tree children it
// still allocates an empty child list and returns.
void AobfSearch::expandAnd(uint32_t n) {
    graph_.allocateChildren(n);
    const int X = graph_.node(n).variable;
    const std::vector<int>& children = solver_.childrenOfVar(X);
    if (children.empty()) return;
    const int remembered = solver_.value[X];
    solver_.value[X] = graph_.node(n).value;
    for (size_t i = 0; i < children.size(); ++i) {
        AobfNodeKey key;
        key.kind = kOrNode;
        key.variable = children[i];
        key.orNumber = static_cast<uint32_t>(AobfSolver::nextOrKey());
        const uint32_t child = graph_.getOrCreateNode(n, static_cast<uint32_t>(i), key).first;
        AobfNode& c = graph_.node(child);
        c.h = solver_.nodeHeuristic(heuristicType_, iBound_, children[i], -1);
        c.q = worst_;
        c.clear(kTerminalFlag);
    }
    solver_.value[X] = remembered;
}

// Unexpanded children stand in with their heuristic estimate, expanded ones with their revised
// value.
double AobfSearch::current(const AobfNode& child) const {
    return child.has(kExpandedFlag) ? child.q : child.h;
}

bool AobfSearch::revise(uint32_t n) {
    AobfNode& nd = graph_.node(n);
    return nd.isOr() ? reviseOr(nd) : reviseAnd(nd);
}

// Returns true when the value changed or the node became solved. A terminal AND node is solved at
// once with the neutral value; otherwise the children are combined, and the node is solved when
// every child is solved, which includes a non-terminal node with no children.
bool AobfSearch::reviseAnd(AobfNode& n) {
    if (n.has(kTerminalFlag)) {
        n.set(kSolvedFlag);
        n.clear(kTipFlag);
        n.q = neutral_;
        return true;
    }
    const double old = n.q;
    double q = neutral_;
    bool allSolved = true;
    const uint32_t count = graph_.childCount(n);
    for (uint32_t i = 0; i < count; ++i) {
        const AobfNode& c = graph_.node(n.children[i]);
        q = combineScaled(q, current(c));
        allSolved = allSolved && c.has(kSolvedFlag);
    }
    n.q = q;
    if (allSolved) {
        n.set(kSolvedFlag);
        n.clear(kTipFlag);
        return true;
    }
    return q != old;
}

// Picks the child whose arc weight combined with its current value is best; the weight is looked
// up by the child's value, matching the slots expandOr wrote. Under minimisation the comparison
// against the worst value is strict, so a child worth exactly the worst value is never chosen and
// can leave the node without a best child.
bool AobfSearch::reviseOr(AobfNode& n) {
    const double old = n.q;
    const double* weights = graph_.weights(n);
    double best = worst_;
    uint32_t bestChild = kNoNode;
    const uint32_t count = graph_.childCount(n);
    for (uint32_t i = 0; i < count; ++i) {
        const AobfNode& c = graph_.node(n.children[i]);
        const double candidate = combineScaled(weights[c.value], current(c));
        // Max marks its first child whatever it is worth, a zero too: the
        // worst value lies below every value.
        if (maximising_ ? (bestChild == kNoNode || candidate > best) : candidate < best) {
            best = candidate;
            bestChild = n.children[i];
        }
    }
    n.q = best;
    n.bestChild = bestChild;
    // Without a best child no value beats the worst one: the node is a dead
    // end and counts as solved, so it is never collected as a tip again.
    if (bestChild == kNoNode || graph_.node(bestChild).has(kSolvedFlag)) {
        n.set(kSolvedFlag);
        n.clear(kTipFlag);
        return true;
    }
    return best != old;
}

// Counts the children still waiting in the queue; this becomes the parent's pending count and thus
// its queue key.
uint32_t AobfSearch::queuedChildren(const AobfNode& n) const {
    uint32_t queued = 0;
    const uint32_t count = graph_.childCount(n);
    for (uint32_t i = 0; i < count; ++i)
        if (graph_.node(n.children[i]).has(kQueuedFlag)) ++queued;
    return queued;
}

// A smaller pending count is taken first; among equal counts the earlier entry is taken first.
void AobfSearch::enqueue(uint32_t n) {
    AobfNode& nd = graph_.node(n);
    nd.set(kQueuedFlag);
    queue_.insert(static_cast<uint32_t>(nd.pending), n);
}

// Does nothing for a node without a queue entry; otherwise it moves the node one pending count
// forward by reinserting it with the decremented key.
void AobfSearch::requeue(uint32_t n) {
    if (!queue_.removeFirst(n)) return;
    AobfNode& nd = graph_.node(n);
    --nd.pending;
    queue_.insert(static_cast<uint32_t>(nd.pending), n);
}

// Revises the expanded node and, bottom-up, every ancestor whose value or
// solved state can follow from it. A parent waits in the queue while it has
// children queued before it (its pending count); each revision of a child
// that leaves the child unchanged moves the parent one place forward.
void AobfSearch::propagate(uint32_t expanded) {
    enqueue(expanded);
    while (!queue_.empty()) {
        const uint32_t f = queue_.takeFirst();
        AobfNode& F = graph_.node(f);
        F.clear(kQueuedFlag);
        const bool changed = revise(f);
        // An unchanged node cannot change its parents, so they are only moved forward in the
        // queue, not revised on its account.
        if (!changed) {
            graph_.forEachParent(F, [&](uint32_t v) {
                if (graph_.node(v).has(kQueuedFlag)) requeue(v);
            });
        } else if (!F.isOr()) {
            graph_.forEachParent(F, [&](uint32_t v) {
                AobfNode& V = graph_.node(v);
                if (V.has(kQueuedFlag)) {
                    requeue(v);
                } else if (V.bestChild == f) {
                    V.pending = static_cast<int32_t>(queuedChildren(V));
                    enqueue(v);
                }
            });
        } else {
            graph_.forEachParent(F, [&](uint32_t v) {
                AobfNode& V = graph_.node(v);
                V.pending = static_cast<int32_t>(queuedChildren(V));
                enqueue(v);
            });
        }
    }
}

// Depth-first from the root, following only the best child at OR nodes and every child at AND
// nodes; an OR node without a best child ends its branch, and variables not reached keep whatever
// out held.
void AobfSearch::markedSolution(std::vector<int>& out) const {
    std::vector<uint32_t> walk{graph_.root};
    while (!walk.empty()) {
        const AobfNode& n = graph_.node(walk.back());
        walk.pop_back();
        if (n.isOr()) {
            if (n.bestChild != kNoNode) walk.push_back(n.bestChild);
            continue;
        }
        out[n.variable] = n.value;
        for (uint32_t i = 0; i < graph_.childCount(n); ++i) walk.push_back(n.children[i]);
    }
}

// Breadth-first walk of the marked partial solution graph from the root. The
// AND nodes on the way set their values, so that every tip's path is the
// current assignment when it is expanded.
void AobfSearch::collectTips() {
    // The assignment is cleared first so that only values of AND nodes on the marked graph are set
    // during the walk.
    solver_.clearAssignment();
    walk_.clear();
    walk_.push_back(graph_.root);
    // The walk indexes walk_ rather than iterating it, because nodes are appended while it runs.
    for (size_t head = 0; head < walk_.size(); ++head) {
        const uint32_t u = walk_[head];
        AobfNode& n = graph_.node(u);
        bool tip = false;
        if (!n.isOr()) {
            solver_.value[n.variable] = n.value;
            const uint32_t count = graph_.childCount(n);
            // An AND node with no children yet is unexpanded and becomes a tip; solved children
            // are not walked, so solved parts of the graph yield no tips.
            if (count == 0) tip = true;
            for (uint32_t i = 0; i < count; ++i)
                if (!graph_.node(n.children[i]).has(kSolvedFlag)) walk_.push_back(n.children[i]);
        } else if (n.has(kTipFlag)) {
            tip = true;
        } else if (n.has(kExpandedFlag)) {
            // An expanded OR node continues through its marked best child; without one it is
            // collected as a tip itself.
            if (n.bestChild != kNoNode)
                walk_.push_back(n.bestChild);
            else
                tip = true;
        }
        if (tip) {
            n.set(kTipFlag);
            graph_.nodeList.push_back(u);
        }
    }
}
