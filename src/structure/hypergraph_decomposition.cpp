/*
 * Builds the dual hypergraph of the model's functions and recursively bisects it down to single
 * functions. The constructor makes each function of two or more variables a vertex numbered from
 * 1, and each variable shared by two or more of them a hyperedge. run flattens the hyperedges into
 * a PartitionHypergraph, and decompose splits it, records the variables of the cut hyperedges and
 * recurses on each side through partSubhypergraph.
 */
#include "structure/hypergraph_decomposition.h"

#include <algorithm>
#include <iterator>

#include "model/function.h"
#include "structure/hypergraph_partitioner.h"

DualHypergraph::DualHypergraph(int variableCount,
                               const std::vector<std::unique_ptr<Function>>& functions) {
    variableVertices.assign(variableCount, {});
    for (const auto& f : functions) {
        if (f->arity < 2) continue;
        vertexFunction.push_back(f.get());
        ++vertexCount;
        // vertexCount is raised before use, so vertices start at 1 and entry 0 of vertexFunction
        // stays the null placeholder.
        for (int v : f->scope) variableVertices[v].push_back(vertexCount);
    }
    for (int v = 0; v < variableCount; ++v)
        if (variableVertices[v].size() >= 2) hyperedges.push_back({variableVertices[v], v});
}

DecompositionNode* HypergraphDecomposer::run(const DualHypergraph& dual) {
    // A previous decomposition is released even when dual is empty and null is returned.
    root.reset();
    if (dual.vertexCount == 0) return nullptr;
    PartitionHypergraph top;
    top.vertexCount = dual.vertexCount;
    top.weighted = dual.weighted;
    top.balanceFactor = balanceFactor;
    for (int v = 1; v <= dual.vertexCount; ++v) top.dualVertex.push_back(v);
    for (const auto& edge : dual.hyperedges) {
        top.edgeVertices.insert(top.edgeVertices.end(), edge.vertices.begin(), edge.vertices.end());
        top.edgeStart.push_back(static_cast<int>(top.edgeVertices.size()));
        top.edgeVariable.push_back(edge.variable);
        ++top.hyperedgeCount;
    }
    root = decompose(top);
    return root.get();
}

void HypergraphDecomposer::partition(PartitionHypergraph& h) {
    // The partitioner numbers vertices from 0.
    std::vector<int> vertices(h.edgeVertices);
    // A copy is shifted, so h keeps its 1-based numbers for the cut scan in decompose.
    for (int& v : vertices) --v;
    HypergraphView view;
    view.vertexCount = h.vertexCount;
    view.hyperedgeCount = h.hyperedgeCount;
    view.edgeStart = h.edgeStart.data();
    view.edgeVertices = vertices.data();
    view.edgeWeights = h.weighted ? h.edgeWeight.data() : nullptr;
    ++bisections_;
    // Mixing the running count into the seed gives each bisection its own stream, yet the same
    // seed and call sequence repeat the same splits.
    bisectHypergraph(view, h.balanceFactor, seed_ ^ (bisections_ * 0x9E3779B97F4A7C15ULL), h.part);
}

std::unique_ptr<DecompositionNode> HypergraphDecomposer::decompose(PartitionHypergraph& h) {
    auto node = std::make_unique<DecompositionNode>();
    const int n = h.vertexCount;
    if (n == 1) {
        node->leafFunction = h.dualVertex[0];
        node->functions = {h.dualVertex[0]};
        return node;
    }
    if (n == 2) {
        h.part = {0, 1};
    } else {
        // Few vertices tighten the balance: for n = 5 with factor 1 the largest part allowed is
        // max(51·5/100 = 2, 3) = 3.
        if (n <= 5)
            h.balanceFactor = 1;
        else if (n <= 11)
            h.balanceFactor = std::min(h.balanceFactor, 30);
        partition(h);
    }
    h.cutList.clear();
    for (int k = 0; k < h.hyperedgeCount; ++k) {
        // A hyperedge is cut when any later vertex lies on another side than its first; each
        // variable is listed at most once per node.
        const int first = h.part[h.edgeVertices[h.edgeStart[k]] - 1];
        for (int i = h.edgeStart[k] + 1; i < h.edgeStart[k + 1]; ++i) {
            if (h.part[h.edgeVertices[i] - 1] != first) {
                h.cutList.push_back(h.edgeVariable[k]);
                break;
            }
        }
    }
    for (int side = 0; side < 2; ++side) {
        PartitionHypergraph sub = partSubhypergraph(h, side);
        node->children[side] = decompose(sub);
        node->children[side]->parent = node.get();
    }
    node->cutVariables = h.cutList;
    const auto& a = node->children[0]->functions;
    const auto& b = node->children[1]->functions;
    // Each vertex went to exactly one side, so the children's sorted lists are disjoint and their
    // union stays sorted.
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(node->functions));
    return node;
}

PartitionHypergraph partSubhypergraph(const PartitionHypergraph& h, int side) {
    PartitionHypergraph sub;
    sub.weighted = h.weighted;
    sub.balanceFactor = h.balanceFactor;
    std::vector<int> local(h.vertexCount, 0);  // new local number, 0 outside the part
    for (int i = 0; i < h.vertexCount; ++i) {
        if (h.part[i] != side) continue;
        sub.dualVertex.push_back(h.dualVertex[i]);
        local[i] = ++sub.vertexCount;
    }
    for (int k = 0; k < h.hyperedgeCount; ++k) {
        bool inside = true;
        // A hyperedge with any vertex outside this side is dropped; its variable was already
        // recorded in the parent's cutList.
        for (int i = h.edgeStart[k]; i < h.edgeStart[k + 1] && inside; ++i)
            inside = local[h.edgeVertices[i] - 1] != 0;
        if (!inside) continue;
        for (int i = h.edgeStart[k]; i < h.edgeStart[k + 1]; ++i)
            sub.edgeVertices.push_back(local[h.edgeVertices[i] - 1]);
        sub.edgeStart.push_back(static_cast<int>(sub.edgeVertices.size()));
        sub.edgeVariable.push_back(h.edgeVariable[k]);
        if (h.weighted) sub.edgeWeight.push_back(h.edgeWeight[k]);
        ++sub.hyperedgeCount;
    }
    return sub;
}
