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
