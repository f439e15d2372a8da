/*
 * Turns a recursive bisection of a dual hypergraph into a pseudo tree of variables. Each
 * decomposition node's cut variables become a chain hung below the bottom of its parent node's
 * chain, and a leaf chains its function's scope. chainBelow skips variables already placed, so
 * each variable appears once, in the first chain that reaches it. buildHypergraphTree repeats the
 * decomposition with fresh seeds, keeps the shallowest tree, then hangs variables absent from
 * every chain below the root; buildOneFunctionTree does the same for one function without any
 * decomposition.
 */
#include "structure/hypergraph_tree.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "base/random.h"
#include "model/function.h"
#include "structure/hypergraph_decomposition.h"
#include "structure/pseudo_tree.h"

namespace {

// Attaches child below parent, or makes it the root when parent is none.
void hang(PseudoTree& tree, PseudoTreeNode* parent, PseudoTreeNode* child) {
    if (parent == nullptr) {
        tree.root = child;
        return;
    }
    parent->children.push_back(child);
    child->parent = parent;
    child->depth = parent->depth + 1;
    // Keeps tree.depth at the deepest node so far, which buildHypergraphTree compares across
    // attempts.
    tree.depth = std::max(tree.depth, child->depth);
}

// Places the variables not placed yet, in order, as a chain below bottom;
// returns the new bottom.
PseudoTreeNode* chainBelow(PseudoTree& tree, PseudoTreeNode* bottom, const std::vector<int>& vars,
                           std::vector<int>& one) {
    for (int v : vars) {
        // A variable already placed, such as an ancestor's cut variable inside a leaf's scope, is
        // skipped and the chain continues from the same bottom; if all are placed, bottom comes
        // back unchanged.
        if (tree.nodeOf(v) != nullptr) continue;
        one[0] = v;
        tree.addNodes(one);
        PseudoTreeNode* node = tree.nodeOf(v);
        hang(tree, bottom, node);
        bottom = node;
    }
    return bottom;
}

// Hangs every variable not placed yet below the root.
void hangUnplaced(PseudoTree& tree, int variableCount, std::vector<int>& one) {
    for (int v = 0; v < variableCount; ++v) {
        if (tree.nodeOf(v) != nullptr) continue;
        one[0] = v;
        tree.addNodes(one);
        // When the tree has no root yet, hang makes the first unplaced variable the root and the
        // rest hang below it.
        hang(tree, tree.root, tree.nodeOf(v));
    }
}

}  // namespace

bool PseudoTree::buildFromDecomposition(const DualHypergraph& dual, DecompositionNode& top) {
    clear();
    // No cut variables at the top means the first bisection separated nothing; the caller reports
    // this as disconnected.
    if (top.cutVariables.empty()) return false;
    std::vector<int> one(1);
    std::vector<DecompositionNode*> stack{&top};
    while (!stack.empty()) {
        DecompositionNode* d = stack.back();
        stack.pop_back();
        // A node is pushed only after its parent is popped and chained, so the parent's bottom is
        // already set here; without a parent, the first chained variable becomes the root.
        PseudoTreeNode* above = d->parent != nullptr ? d->parent->bottom : nullptr;
        // A leaf's chain ends the branch, so its bottom is not recorded; an inner node keeps its
        // bottom for its children.
        if (d->isLeaf())
            chainBelow(*this, above, dual.function(d->leafFunction).scope, one);
        else
            d->bottom = chainBelow(*this, above, d->cutVariables, one);
        for (auto& child : d->children)
            if (child) stack.push_back(child.get());
    }
    setNodeTypes();
    return true;
}

HypergraphTreeResult buildHypergraphTree(const DualHypergraph& dual, int variableCount,
                                         int attempts) {
    HypergraphTreeResult result;
    std::vector<int> all(variableCount);
    for (int v = 0; v < variableCount; ++v) all[v] = v;
    if (dual.vertexCount == 0) {
        result.tree = std::make_unique<PseudoTree>();
        result.tree->addNodes(all);
        result.tree->buildChain();
        return result;
    }
    int best = INT_MAX;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        HypergraphDecomposer decomposer(static_cast<uint64_t>(randomInt(INT_MAX)));
        DecompositionNode* top = decomposer.run(dual);
        auto tree = std::make_unique<PseudoTree>();
        // One failed attempt discards any tree kept from earlier attempts and ends the search.
        if (!tree->buildFromDecomposition(dual, *top)) {
            result.tree.reset();
            result.disconnected = true;
            return result;
        }
        // Strictly less, so on equal depth the earlier tree stays; against INT_MAX the first
        // attempt is always kept.
        if (tree->depth < best) {
            best = tree->depth;
            result.tree = std::move(tree);
        }
    }
    PseudoTree& tree = *result.tree;
    std::vector<int> one(1);
    hangUnplaced(tree, variableCount, one);
    // Node types are set again because the hanging above can give the root more children.
    tree.setNodeTypes();
    return result;
}

std::unique_ptr<PseudoTree> buildOneFunctionTree(const DualHypergraph& dual, int variableCount) {
    auto tree = std::make_unique<PseudoTree>();
    std::vector<int> one(1);
    chainBelow(*tree, nullptr, dual.function(1).scope, one);
    hangUnplaced(*tree, variableCount, one);
    tree->setNodeTypes();
    return tree;
}
