/*
 * Stores a pseudo tree over variables: nodes owns PseudoTreeNode objects by id, and
 * nodeOfVariable_ maps a variable to its id or -1. Nodes are created first with addNodes, then
 * linked by buildFromInducedGraph, buildChain or outside callers, after which setNodeTypes
 * classifies each node by its number of children. Walks use an explicit stack in preorder, so deep
 * trees need no recursion; depth is kept by the builders and can be recomputed with
 * setDepthsFromRoot.
 */
#include "structure/pseudo_tree.h"

#include <algorithm>

#include "structure/graph.h"

PseudoTree::PseudoTree(int n) {
    // The max with 0 keeps a negative n from sizing the vector; the loop then adds nothing.
    std::vector<int> identity(std::max(n, 0));
    for (int i = 0; i < n; ++i) identity[i] = i;
    addNodes(identity);
}

void PseudoTree::clear() {
    nodes.clear();
    nodeOfVariable_.clear();
    root = nullptr;
    depth = 0;
}

void PseudoTree::addNodes(const std::vector<int>& sequence) {
    for (int v : sequence) {
        // Negative and repeated variables are ignored, so adding the same sequence twice creates
        // no duplicates.
        if (v < 0 || nodeOf(v) != nullptr) continue;
        if (v >= static_cast<int>(nodeOfVariable_.size())) nodeOfVariable_.resize(v + 1, -1);
        auto node = std::make_unique<PseudoTreeNode>();
        node->tree = this;
        node->variable = v;
        node->id = static_cast<int>(nodes.size());
        nodeOfVariable_[v] = node->id;
        // Nodes are held by unique_ptr, so growing the vector leaves earlier node pointers valid,
        // which chainBelow relies on while it keeps its bottom across addNodes.
        nodes.push_back(std::move(node));
    }
}

PseudoTreeNode* PseudoTree::nodeOf(int v) const {
    if (v < 0 || v >= static_cast<int>(nodeOfVariable_.size())) return nullptr;
    const int id = nodeOfVariable_[v];
    return id < 0 ? nullptr : nodes[id].get();
}

// nodeId must be an existing id; there is no bounds check.
int PseudoTree::variableOf(int nodeId) const { return nodes[nodeId]->variable; }

namespace {

void attach(PseudoTreeNode* parent, PseudoTreeNode* child) {
    parent->children.push_back(child);
    child->parent = parent;
    // The tree's own depth is not touched here; callers update it.
    child->depth = parent->depth + 1;
}

// Preorder walk from start with an explicit stack; children are pushed last
// to first so that the first child is visited next.
template <typename Visit>
void preorder(PseudoTreeNode* start, Visit visit) {
    std::vector<PseudoTreeNode*> stack{start};
    while (!stack.empty()) {
        PseudoTreeNode* node = stack.back();
        stack.pop_back();
        visit(node);
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
            stack.push_back(*it);
    }
}

}  // namespace

// Depth-first walk over the induced graph: a node's next child is the first
// unvisited induced neighbour at a later position. Each node keeps a cursor
// into its later neighbours sorted by position, which visits exactly the
// variables that a scan of the later positions would, in the same order.
void PseudoTree::buildFromInducedGraph(const Graph& induced, const std::vector<int>& ordering,
                                       const std::vector<int>& position) {
    const int n = static_cast<int>(position.size());
    // Without a usable first variable nothing is linked; only node types are set.
    if (ordering.empty() || ordering[0] < 0 || ordering[0] >= n || nodeOf(ordering[0]) == nullptr) {
        setNodeTypes();
        return;
    }
    std::vector<int> start(n + 1, 0);
    std::vector<int> later;
    // Builds a compressed list: later[start[u] .. start[u+1]) holds u's present neighbours placed
    // after u, sorted by position. For example, neighbours 5 and 2 at positions 7 and 3 are stored
    // as 2, 5.
    for (int u = 0; u < n; ++u) {
        const size_t first = later.size();
        for (int w : induced.neighbours(u))
            if (w < n && position[w] > position[u] && nodeOf(w) != nullptr) later.push_back(w);
        std::sort(later.begin() + first, later.end(),
                  [&](int a, int b) { return position[a] < position[b]; });
        start[u + 1] = static_cast<int>(later.size());
    }

    // Cursors persist across returns to the same node, so each later list is scanned once over the
    // whole walk.
    std::vector<int> cursor(start.begin(), start.end() - 1);
    std::vector<char> visited(n, 0);
    const int r = ordering[0];
    visited[r] = 1;
    root = nodeOf(r);
    depth = 0;
    std::vector<int> stack{r};
    while (!stack.empty()) {
        const int u = stack.back();
        int& c = cursor[u];
        while (c < start[u + 1] && visited[later[c]]) ++c;
        // All later neighbours are visited: u is finished and the walk resumes at its parent.
        if (c == start[u + 1]) {
            stack.pop_back();
            continue;
        }
        const int w = later[c];
        PseudoTreeNode* child = nodeOf(w);
        attach(nodeOf(u), child);
        depth = std::max(depth, child->depth);
        visited[w] = 1;
        stack.push_back(w);
    }
    // Variables not reachable from the root through later neighbours stay unlinked.
    setNodeTypes();
}

void PseudoTree::buildChain() {
    for (auto& node : nodes) {
        node->parent = nullptr;
        node->children.clear();
        node->depth = 0;
    }
    root = nodes.empty() ? nullptr : nodes[0].get();
    for (size_t i = 1; i < nodes.size(); ++i) attach(nodes[i - 1].get(), nodes[i].get());
    // Depth counts edges, so three nodes give depth 2.
    depth = static_cast<int>(nodes.size()) - 1;
    setNodeTypes();
}

void PseudoTree::setNodeTypes() {
    for (auto& node : nodes) {
        const size_t k = node->children.size();
        // 2 for a leaf, 0 for one child, 1 for two or more.
        node->nodeType = k == 0 ? 2 : (k == 1 ? 0 : 1);
    }
}

void PseudoTree::childrenOf(int v, std::vector<int>& out) const {
    out.clear();
    if (const PseudoTreeNode* node = nodeOf(v))
        for (const PseudoTreeNode* child : node->children) out.push_back(child->variable);
}

// Appends to out without clearing it, v first, then its subtree in preorder.
void PseudoTree::subtreeVariables(int v, std::vector<int>& out) const {
    if (PseudoTreeNode* node = nodeOf(v))
        preorder(node, [&](const PseudoTreeNode* x) { out.push_back(x->variable); });
}

void PseudoTree::pathToRoot(int v, std::vector<int>& out) const {
    // Appends v, then each ancestor up to the root, without clearing out.
    for (const PseudoTreeNode* x = nodeOf(v); x != nullptr; x = x->parent)
        out.push_back(x->variable);
}

void PseudoTree::dfsPositions(std::vector<int>& ordering, std::vector<int>& position) const {
    const int count = static_cast<int>(nodes.size());
    ordering.assign(count, -1);
    // position is wide enough for every mapped variable; unvisited variables, and ordering slots
    // past the reached nodes, keep -1.
    position.assign(std::max(count, static_cast<int>(nodeOfVariable_.size())), -1);
    if (root == nullptr) return;
    int next = 0;
    preorder(root, [&](const PseudoTreeNode* x) {
        ordering[next] = x->variable;
        position[x->variable] = next;
        ++next;
    });
}

void PseudoTree::setDepthsFromRoot() {
    depth = 0;
    if (root == nullptr) return;
    preorder(root, [&](PseudoTreeNode* x) {
        // Preorder reaches a parent before its children, so the parent's depth is already
        // recomputed.
        x->depth = x->parent == nullptr ? 0 : x->parent->depth + 1;
        depth = std::max(depth, x->depth);
    });
}
