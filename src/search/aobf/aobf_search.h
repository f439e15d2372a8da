#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/heuristic_kind.h"
#include "search/aobf/aobf_graph.h"
#include "search/aobf/revision_queue.h"

class AobfSolver;

// The steps of one best-first search over a solver's model: the explicit
// graph, its revision queue and the tip list. Each step expands the first
// tip in the sort order (best h first; the first collected among equals),
// revises the values above it bottom-up and collects the tips of the new
// marked partial solution graph, setting the assignment along the way so
// that the next expansion sees its path's values.
class AobfSearch {
  public:
    AobfSearch(AobfSolver& solver, HeuristicKind heuristicType, int iBound);

    AobfSearch(const AobfSearch&) = delete;
    AobfSearch& operator=(const AobfSearch&) = delete;

    // Creates the root OR node of the pseudo tree's root variable.
    void createRoot(int rootVariable);
    bool rootSolved() const;
    double rootValue() const;

    // The first node of the tip list once sorted by h (descending, ascending
    // for sum with min), keeping collection order among equal keys.
    uint32_t chooseTip() const;
    void step(uint32_t tip);

    long expandedAndNodes() const { return expandedAndNodes_; }
    // The solution marked from the solved root: out[X] := the value of X's
    // AND node on it, for every variable the solution reaches.
    void markedSolution(std::vector<int>& out) const;
    // "x<var>=<val>..." for an AND node, "s<n>" for an OR node.
    std::string keyString(uint32_t n) const;
    const AobfGraph& graph() const { return graph_; }

  private:
    void expand(uint32_t n);
    void expandOr(uint32_t n);
    void expandAnd(uint32_t n);
    bool revise(uint32_t n);
    bool reviseAnd(AobfNode& n);
    bool reviseOr(AobfNode& n);
    void propagate(uint32_t expanded);
    void enqueue(uint32_t n);
    void requeue(uint32_t n);
    uint32_t queuedChildren(const AobfNode& n) const;
    void collectTips();
    double current(const AobfNode& child) const;
    void appendPacked(std::string& out, uint32_t value) const;
    uint32_t packedValue(const char* bytes) const;

    AobfSolver& solver_;
    HeuristicKind heuristicType_;
    int iBound_;
    bool maximising_;
    bool ascending_;
    double neutral_;
    double worst_;
    int valueBytes_;  // width of one value in a packed AND key
    long expandedAndNodes_ = 0;
    AobfGraph graph_;
    RevisionQueue queue_;
    std::vector<uint32_t> walk_;
    std::string key_;
    std::string keyTail_;
    std::vector<double> scratchWeights_;
};
