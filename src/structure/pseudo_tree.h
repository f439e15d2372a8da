#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

struct DecompositionNode;
class DualHypergraph;
class Graph;
class PseudoTree;

// One node of a pseudo tree. nodeType: 2 leaf, 0 one child, 1 two or more
// children (-1 until the construction sets it).
class PseudoTreeNode {
  public:
    virtual ~PseudoTreeNode() = default;

    PseudoTree* tree = nullptr;
    PseudoTreeNode* parent = nullptr;
    std::vector<PseudoTreeNode*> children;  // in order of attachment
    int variable = -1;
    int id = 0;
    int depth = 0;
    int nodeType = -1;
};

// Rooted tree over the variables that guides AND/OR search: every function's
// scope lies on one root-to-leaf path. The tree owns its nodes; a node's id is
// its index in `nodes`.
class PseudoTree {
  public:
    PseudoTree() = default;
    // Nodes 0..n-1 with node i for variable i, no edges.
    explicit PseudoTree(int n);
    virtual ~PseudoTree() = default;

    PseudoTree(const PseudoTree&) = delete;
    PseudoTree& operator=(const PseudoTree&) = delete;

    PseudoTreeNode* root = nullptr;
    std::vector<std::unique_ptr<PseudoTreeNode>> nodes;
    int depth = 0;

    // A new node for every variable of the sequence that has none yet.
    void addNodes(const std::vector<int>& sequence);
    // Depth-first tree over the induced graph along the ordering positions.
    void buildFromInducedGraph(const Graph& induced, const std::vector<int>& ordering,
                               const std::vector<int>& position);
    // Links the existing nodes, in node order, into a path.
    void buildChain();
    // Clears the tree and builds it from a decomposition of dual: the cut
    // variables of every bisection form a chain below the chain of the
    // bisection above, and each function's remaining variables a chain below
    // the bisection that separated it. Sets each node's bottom. False, and an
    // empty tree, when the top bisection cut no variable.
    bool buildFromDecomposition(const DualHypergraph& dual, DecompositionNode& top);
    // Clears the tree and reads a tree file; false, an empty tree and a
    // one-line message in *error when the file cannot be opened, is malformed
    // or does not describe one tree over variables 0..N-1.
    bool readTreeFile(const std::string& path, std::string* error);
    // Writes the tree file; false when the file cannot be opened.
    bool writeTreeFile(const std::string& path) const;
    void writeTree(std::ostream& out) const;

    PseudoTreeNode* nodeOf(int v) const;
    int variableOf(int nodeId) const;
    void childrenOf(int v, std::vector<int>& out) const;
    // Appends v's subtree in depth-first preorder, v first, children in order.
    void subtreeVariables(int v, std::vector<int>& out) const;
    // Appends v, its parent, ..., the root.
    void pathToRoot(int v, std::vector<int>& out) const;
    // ordering/position := depth-first preorder from the root (position i for
    // the i-th visited variable). ordering gets one entry per node, position
    // one per variable index up to the largest (-1 where there is no node).
    void dfsPositions(std::vector<int>& ordering, std::vector<int>& position) const;
    void setNodeTypes();
    void clear();

  private:
    // Node depths by a walk from the root; depth := the largest.
    void setDepthsFromRoot();

    std::vector<int> nodeOfVariable_;  // variable -> node id, -1 when none
};
