#pragma once

#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "model/function.h"
#include "structure/graph.h"

// Functions that only carry a scope: enough for every graph construction.
inline std::vector<std::unique_ptr<Function>> functionsOver(
    const std::vector<std::vector<int>>& scopes) {
    std::vector<std::unique_ptr<Function>> functions;
    for (const auto& scope : scopes)
        functions.push_back(std::make_unique<Function>(static_cast<int>(functions.size()), scope));
    return functions;
}

using EdgeList = std::vector<std::pair<int, int>>;

inline Graph graphOf(int n, const EdgeList& edges) {
    Graph g;
    for (int v = 0; v < n; ++v) g.addNode(v);
    for (const auto& e : edges) g.addEdge(e.first, e.second);
    return g;
}

// Each of the n(n-1)/2 pairs is an edge with probability p.
inline EdgeList randomEdges(int n, double p, std::mt19937& rng) {
    std::bernoulli_distribution coin(p);
    EdgeList edges;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (coin(rng)) edges.emplace_back(i, j);
    return edges;
}
