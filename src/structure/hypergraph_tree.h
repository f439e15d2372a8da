#pragma once

#include <memory>

class DualHypergraph;
class PseudoTree;

struct HypergraphTreeResult {
    std::unique_ptr<PseudoTree> tree;  // none when disconnected
    bool disconnected = false;         // the top bisection cut no variable
};

// Tree method "hypergraph": decomposes dual `attempts` times, each seeded
// from the process random generator, and keeps the shallowest tree (the
// earliest on equal depth). A hypergraph without vertices (a model of at most
// one variable) gives a chain over the variables. Variables that no vertex
// contains, which only unary functions mention, hang below the root.
HypergraphTreeResult buildHypergraphTree(const DualHypergraph& dual, int variableCount,
                                         int attempts = 5);

// The tree of a hypergraph of one vertex, which has no bisection: a chain
// over that function's scope, in scope order, and every other variable
// below its top. What a subproblem of the split gets when fixing the cut
// variables has left one function of two or more variables.
std::unique_ptr<PseudoTree> buildOneFunctionTree(const DualHypergraph& dual, int variableCount);
