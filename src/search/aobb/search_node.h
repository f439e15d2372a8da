#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/value_scale.h"

// One node of the explored part of the AND/OR search tree. Values are scaled
// (model/value_scale.h): a product of probabilities is a sum here, a zero
// probability minus infinity, which also marks a value that is missing.
// Per-value and per-child data live in flat arrays: an OR node's `weights`
// is indexed by value, an AND node's child arrays by the
// position of the child in the pseudo tree's child list of `var`. Nodes come
// from a pool and keep their arrays' capacity when recycled.
struct SearchNode {
    enum Kind : int { kAnd = 0, kOr = 1 };

    int kind = kOr;
    int var = -1;
    int val = -1;
    int childIndex = -1;  // OR node: position of var among the parent's tree children
    bool terminal = false;
    bool cacheHit = false;
    bool dead = false;
    bool hasKey = false;
    // AND node: some OR child may have ended below its optimum, so g is only
    // a lower bound on the subproblem's value and must not be cached.
    bool inexact = false;
    // AND node: the consistency layer's bound was below the heuristic's,
    // which is kept in heuristicH.
    bool layerBounded = false;
    double heuristicH = kLogZero;
    uint32_t keyHash = 0;
    // AND node: the soft arc consistency layer's level count before this
    // node's value was assigned in it; -1 when it was not.
    int layerMark = -1;
    double g = kLogZero;
    double h = kLogZero;
    // AND node: the weight of the arc from its parent, weights[val] there.
    double weight = kLogZero;
    // OR node: the largest upper bound (arc weight times bound) of an AND
    // child that was pruned or ended inexact; g is exact unless this exceeds it.
    double unresolvedBound = kLogZero;
    // OR node with a parent: product of the parent's other child estimates,
    // in increasing variable order, taken when this node is expanded. The
    // siblings cannot finish while this node is open, so it stays current.
    double siblingEstimate = kScaledIdentity;
    // AND node: upper bound on the subproblem's value, the product over the
    // finished OR children of the larger of g and unresolvedBound.
    double upper = kScaledIdentity;
    // Scratch of AobbSolver::openSearchBound: the node's upper bound.
    double openBound = kLogZero;
    // Scratch of AobbSolver::searchProgress: the share of the node's
    // unfinished children done.
    double progress = 0;
    std::vector<double> weights;
    std::vector<double> childEstimates;
    std::vector<double> childHeuristics;
    std::vector<double> childBounds;
    std::string key;
    // Only when the solver records assignments, one value per variable of
    // var's subtree in depth-first preorder (var first): for an OR node the
    // solution behind g, for an AND node the solution being assembled.
    std::vector<int> sol;
    // AND node under greedy bounds: the greedy assignment behind childBounds,
    // the variables below var in preorder.
    std::vector<int> boundSol;
    SearchNode* parent = nullptr;
    std::vector<SearchNode*> children;  // unfinished children, generation order
    std::vector<std::pair<int, int>> undoList;

    void reset() {
        kind = kOr;
        var = val = childIndex = -1;
        terminal = cacheHit = dead = hasKey = inexact = layerBounded = false;
        keyHash = 0;
        layerMark = -1;
        g = h = weight = unresolvedBound = heuristicH = kLogZero;
        siblingEstimate = upper = kScaledIdentity;
        weights.clear();
        childEstimates.clear();
        childHeuristics.clear();
        childBounds.clear();
        key.clear();
        sol.clear();
        boundSol.clear();
        parent = nullptr;
        children.clear();
        undoList.clear();
    }

    // Removes the first entry equal to child, if any.
    void removeChild(const SearchNode* child) {
        for (size_t i = 0; i < children.size(); ++i)
            if (children[i] == child) {
                children.erase(children.begin() + static_cast<long>(i));
                return;
            }
    }
};

// Recycles search nodes so that a search allocates only while its frontier
// grows past what earlier searches needed.
class NodePool {
  public:
    SearchNode* acquire() {
        if (free_.empty()) {
            all_.push_back(std::make_unique<SearchNode>());
            return all_.back().get();
        }
        SearchNode* n = free_.back();
        free_.pop_back();
        n->reset();
        return n;
    }
    void release(SearchNode* n) { free_.push_back(n); }

  private:
    std::vector<std::unique_ptr<SearchNode>> all_;
    std::vector<SearchNode*> free_;
};
