#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class Function;
class PseudoTreeNode;

// The model's functions as a hypergraph: every function of two or more
// variables is a vertex, numbered 1, 2, ... in function-list order; every
// variable contained in two or more vertices is a hyperedge. Unary and
// constant functions are not vertices: they add no edge between variables.
class DualHypergraph {
  public:
    struct Hyperedge {
        std::vector<int> vertices;  // increasing
        int variable;
    };

    DualHypergraph() = default;
    DualHypergraph(int variableCount, const std::vector<std::unique_ptr<Function>>& functions);

    int vertexCount = 0;
    bool weighted = false;  // hyperedges carry no weights
    // Vertex number -> function; entry 0 is unused.
    std::vector<const Function*> vertexFunction{nullptr};
    // Per variable, the vertices whose function contains it, increasing.
    std::vector<std::vector<int>> variableVertices;
    // One per variable of two or more vertices, in increasing variable order.
    std::vector<Hyperedge> hyperedges;

    const Function& function(int vertex) const { return *vertexFunction[vertex]; }
};

// The partitioner's input of one recursion level. Local vertices are
// numbered 1..vertexCount; hyperedge k holds the local vertices
// edgeVertices[edgeStart[k] .. edgeStart[k + 1]).
struct PartitionHypergraph {
    int vertexCount = 0;
    int hyperedgeCount = 0;
    std::vector<int> edgeStart{0};
    std::vector<int> edgeVertices;
    std::vector<int> edgeVariable;
    std::vector<int> edgeWeight;  // only when weighted
    bool weighted = false;
    std::vector<int> dualVertex;  // local vertex i + 1 -> its DualHypergraph vertex
    std::vector<int> part;        // local vertex i + 1 -> 0 or 1, after partitioning
    int balanceFactor = 5;
    std::vector<int> cutList;  // variables of the hyperedges the last partition cut
};

// One bisection of the recursive decomposition, or a leaf holding one
// function. Owns its children.
struct DecompositionNode {
    int leafFunction = 0;  // DualHypergraph vertex of a leaf, 0 for an inner node
    std::unique_ptr<DecompositionNode> children[2];  // part 0, part 1
    DecompositionNode* parent = nullptr;
    std::vector<int> cutVariables;
    std::vector<int> functions;        // sorted vertices of all leaves below
    PseudoTreeNode* bottom = nullptr;  // last tree node of this node's chain

    bool isLeaf() const { return leafFunction != 0; }
};

// Recursive bisection of a DualHypergraph down to single functions. Every
// bisection is seeded from seed and a running count, so the same seed gives
// the same decomposition.
class HypergraphDecomposer {
  public:
    explicit HypergraphDecomposer(uint64_t seed) : seed_(seed) {}

    int balanceFactor = 5;
    int partCount = 2;
    std::unique_ptr<DecompositionNode> root;

    // Decomposes dual and returns the root (also kept in root); none when
    // dual has no vertex.
    DecompositionNode* run(const DualHypergraph& dual);

  private:
    std::unique_ptr<DecompositionNode> decompose(PartitionHypergraph& h);
    void partition(PartitionHypergraph& h);

    uint64_t seed_;
    uint64_t bisections_ = 0;
};

// Splits the vertices of h by the part array into the sub-hypergraph of part
// side: its vertices renumbered in increasing local order and the hyperedges
// lying wholly inside it, with the same balance factor.
PartitionHypergraph partSubhypergraph(const PartitionHypergraph& h, int side);
