/*
 * Checks the pseudo tree: hanging variables from a triangulated graph along an ordering and its
 * inverse positions, building a chain from nodes added by hand, and the queries for children,
 * subtrees, paths to the root and depth-first positions. Across these tests nodeType is 0 for a
 * node with one child, 1 for several children and 2 for a leaf. Depth counts edges from the root.
 */
#include "structure/pseudo_tree.h"

#include <gtest/gtest.h>

#include <random>

#include "graph_fixtures.h"
#include "structure/graph.h"

namespace {

// Turns an ordering into each variable's position; the ordering must be a permutation of 0..n-1.
std::vector<int> inverse(const std::vector<int>& ordering) {
    std::vector<int> position(ordering.size());
    for (size_t p = 0; p < ordering.size(); ++p) position[ordering[p]] = static_cast<int>(p);
    return position;
}

int parentOf(const PseudoTree& t, int v) {
    const PseudoTreeNode* p = t.nodeOf(v)->parent;
    return p ? p->variable : -1;
}

std::vector<int> childrenOf(const PseudoTree& t, int v) {
    // Seeded with 42 so that the results show whether childrenOf clears the list before filling
    // it; no expectation below contains 42.
    std::vector<int> out{42};
    t.childrenOf(v, out);
    return out;
}

TEST(PseudoTree, InducedChainBecomesPath) {
    // A=0, B=1, C=2 at positions 0, 1, 2.
    Graph g = graphOf(3, {{0, 1}, {1, 2}});
    PseudoTree t(3);
    t.buildFromInducedGraph(g, {0, 1, 2}, {0, 1, 2});
    EXPECT_EQ(t.root, t.nodeOf(0));
    EXPECT_EQ(parentOf(t, 1), 0);
    EXPECT_EQ(parentOf(t, 2), 1);
    EXPECT_EQ(t.depth, 2);
    EXPECT_EQ(t.nodeOf(2)->depth, 2);
    EXPECT_EQ(t.nodeOf(0)->nodeType, 0);
    EXPECT_EQ(t.nodeOf(2)->nodeType, 2);
}

TEST(PseudoTree, InducedStarHangsLeavesInPositionOrder) {
    // Centre 2 at position 0; leaves 0, 1, 3 at positions 3, 1, 2.
    Graph g = graphOf(4, {{2, 0}, {2, 1}, {2, 3}});
    const std::vector<int> ordering{2, 1, 3, 0};
    PseudoTree t(4);
    t.buildFromInducedGraph(g, ordering, inverse(ordering));
    EXPECT_EQ(t.root->variable, 2);
    // The leaves come out in the order of their positions 1, 2 and 3, not of their variable
    // numbers.
    EXPECT_EQ(childrenOf(t, 2), (std::vector<int>{1, 3, 0}));
    EXPECT_EQ(t.nodeOf(2)->nodeType, 1);
    EXPECT_EQ(t.nodeOf(3)->nodeType, 2);
    EXPECT_EQ(t.depth, 1);
}

TEST(PseudoTree, InducedWalkBacktracksToEarlierNodes) {
    // 0-1, 0-2, 1-3 along positions 0..3: 1 takes 3 before 0 takes 2.
    Graph g = graphOf(4, {{0, 1}, {0, 2}, {1, 3}});
    PseudoTree t(4);
    t.buildFromInducedGraph(g, {0, 1, 2, 3}, {0, 1, 2, 3});
    EXPECT_EQ(childrenOf(t, 0), (std::vector<int>{1, 2}));
    EXPECT_EQ(childrenOf(t, 1), (std::vector<int>{3}));
    EXPECT_EQ(t.depth, 2);
}

// Every edge of the induced graph must join a node and one of its
// ancestors, and a connected graph gives a tree over all variables.
TEST(PseudoTree, InducedTreeKeepsEveryEdgeOnOnePath) {
    std::mt19937 rng(11);
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const int n = 2 + trial % 18;
        EdgeList edges = randomEdges(n, 0.2, rng);
        // Tying each node to a random earlier one keeps the graph connected, so a single tree must
        // cover all variables.
        for (int v = 1; v < n; ++v) edges.emplace_back(static_cast<int>(rng() % v), v);
        Graph g = graphOf(n, edges);
        std::vector<int> order;
        g.computeOrdering(1, order);
        int width = 0;
        std::vector<int> degrees;
        g.triangulate(order, width, degrees);
        // The elimination order is reversed so that the variable eliminated last sits at position
        // 0.
        const std::vector<int> ordering(order.rbegin(), order.rend());
        PseudoTree t(n);
        t.buildFromInducedGraph(g, ordering, inverse(ordering));

        int deepest = 0;
        for (int v = 0; v < n; ++v) {
            std::vector<int> path;
            t.pathToRoot(v, path);
            ASSERT_EQ(path.back(), t.root->variable);
            EXPECT_EQ(t.nodeOf(v)->depth, static_cast<int>(path.size()) - 1);
            deepest = std::max(deepest, t.nodeOf(v)->depth);
        }
        EXPECT_EQ(t.depth, deepest);
        for (const auto& e : edges) {
            std::vector<int> up, down;
            t.pathToRoot(e.first, up);
            t.pathToRoot(e.second, down);
            const bool related = std::find(up.begin(), up.end(), e.second) != up.end() ||
                                 std::find(down.begin(), down.end(), e.first) != down.end();
            EXPECT_TRUE(related) << e.first << "-" << e.second;
        }
    }
}

TEST(PseudoTree, SingleNodeHasDepthZeroAndIsALeaf) {
    PseudoTree induced(1);
    induced.buildFromInducedGraph(graphOf(1, {}), {0}, {0});
    PseudoTree chain(1);
    chain.buildChain();
    for (const PseudoTree* t : {&induced, &chain}) {
        EXPECT_EQ(t->depth, 0);
        EXPECT_EQ(t->root, t->nodeOf(0));
        EXPECT_EQ(t->nodeOf(0)->nodeType, 2);
    }
}

TEST(PseudoTree, ChainFollowsNodeOrderOfAddNodes) {
    PseudoTree t;
    // The repeated 3 and 1 are not added again, and node ids follow first appearance: variables 3,
    // 1, 2 and 0 get ids 0 to 3.
    t.addNodes({3, 1, 3, 2});
    t.addNodes({1, 0});
    ASSERT_EQ(t.nodes.size(), 4u);
    EXPECT_EQ(t.nodeOf(0)->id, 3);
    EXPECT_EQ(t.variableOf(1), 1);
    // The chain follows that node order, so variable 3 is the root and variable 0 is the leaf at
    // depth 3.
    t.buildChain();
    EXPECT_EQ(t.root->variable, 3);
    EXPECT_EQ(t.depth, 3);
    std::vector<int> path;
    t.pathToRoot(0, path);
    EXPECT_EQ(path, (std::vector<int>{0, 2, 1, 3}));
    EXPECT_EQ(t.nodeOf(3)->nodeType, 0);
    EXPECT_EQ(t.nodeOf(0)->nodeType, 2);
    EXPECT_EQ(t.nodeOf(0)->depth, 3);
}

TEST(PseudoTree, EmptyChainHasDepthMinusOne) {
    PseudoTree t;
    t.buildChain();
    // With no nodes the depth is -1, one below the single node's 0.
    EXPECT_EQ(t.depth, -1);
    EXPECT_EQ(t.root, nullptr);
}

// Root 0 with children 2 then 1; 2 has child 3.
class SmallTree : public testing::Test {
  protected:
    void SetUp() override {
        link(0, 2);
        link(0, 1);
        link(2, 3);
        t.root = t.nodeOf(0);
        // Node types are set only after all links exist, since they depend on the final child
        // counts.
        t.setNodeTypes();
    }
    void link(int parent, int child) {
        t.nodeOf(parent)->children.push_back(t.nodeOf(child));
        t.nodeOf(child)->parent = t.nodeOf(parent);
    }
    PseudoTree t{4};
};

TEST_F(SmallTree, DfsPositionsFollowPreorder) {
    std::vector<int> ordering{9, 9, 9, 9, 9, 9};
    std::vector<int> position;
    // The six placeholders must be gone afterwards. dfsPositions replaces ordering with the
    // preorder 0, 2, 3, 1 and position with its inverse.
    t.dfsPositions(ordering, position);
    EXPECT_EQ(ordering, (std::vector<int>{0, 2, 3, 1}));
    EXPECT_EQ(position, (std::vector<int>{0, 3, 1, 2}));
}

TEST_F(SmallTree, SubtreeAndPathQueriesAppend) {
    std::vector<int> out{7};
    // subtreeVariables appends in preorder after the existing 7, and pathToRoot appends from the
    // variable up to the root. For the unknown variable 12 both append nothing.
    t.subtreeVariables(0, out);
    EXPECT_EQ(out, (std::vector<int>{7, 0, 2, 3, 1}));
    out.clear();
    t.subtreeVariables(2, out);
    EXPECT_EQ(out, (std::vector<int>{2, 3}));
    out = {7};
    t.pathToRoot(3, out);
    EXPECT_EQ(out, (std::vector<int>{7, 3, 2, 0}));
    out.clear();
    t.subtreeVariables(12, out);
    t.pathToRoot(12, out);
    EXPECT_TRUE(out.empty());
}

TEST_F(SmallTree, ChildrenOfReplacesTheList) {
    EXPECT_EQ(childrenOf(t, 0), (std::vector<int>{2, 1}));
    // Leaf 3 and unknown variable 12 both give an empty list.
    EXPECT_EQ(childrenOf(t, 3), (std::vector<int>{}));
    EXPECT_EQ(childrenOf(t, 12), (std::vector<int>{}));
    EXPECT_EQ(t.nodeOf(0)->nodeType, 1);
    EXPECT_EQ(t.nodeOf(2)->nodeType, 0);
}

TEST_F(SmallTree, ClearForgetsEverything) {
    t.clear();
    EXPECT_TRUE(t.nodes.empty());
    EXPECT_EQ(t.root, nullptr);
    // After clear, nodeOf answers null even for a variable the tree used to hold.
    EXPECT_EQ(t.nodeOf(0), nullptr);
}

}  // namespace
