/*
 * Exercises the graph built from function scopes: edge statistics, fill-in scores, node removal,
 * triangulation along an elimination order, and orderings chosen by an integer code. Graphs come
 * from the fixtures' functionsOver and graphOf helpers. Here computeOrdering produces the order
 * and triangulate then takes it, reporting the width and one degree per node.
 */
#include "structure/graph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "graph_fixtures.h"

namespace {

// Node 1's neighbours 0 and 2 are not adjacent. That is one missing pair, counted in both orders,
// so its score is 2. The ends have a single neighbour, and node 7, outside the graph, also scores
// 0.
TEST(Graph, ChainHasMinFillScoresZeroTwoZero) {
    auto functions = functionsOver({{0, 1}, {1, 2}});
    Graph g;
    g.buildFromFunctions(3, functions);
    EXPECT_EQ(g.fillInScore(0), 0);
    EXPECT_EQ(g.fillInScore(1), 2);
    EXPECT_EQ(g.fillInScore(2), 0);
    EXPECT_EQ(g.fillInScore(7), 0);
}

TEST(Graph, FillInScoreCountsOrderedMissingPairs) {
    // Centre 0 with neighbours 1..4 where only 1-2 is an edge: 5 missing
    // pairs, 10 ordered ones.
    Graph g = graphOf(5, {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2}});
    EXPECT_EQ(g.fillInScore(0), 10);
}

struct StatisticsCase {
    std::string name;
    int n;
    std::vector<std::vector<int>> scopes;
    int edges;
    double density;  // NaN: not a number expected
};

// The expected densities read as the percentage of the n(n-1)/2 possible pairs that are edges. For
// the triangle plus an isolated node, 3 of 6 pairs gives 50.0; below two nodes there are no pairs.
TEST(Graph, BuildFromFunctionsSetsStatistics) {
    const double nan = std::nan("");
    const std::vector<StatisticsCase> cases = {
        {"triangle and an isolated node", 4, {{0, 1, 2}, {3}}, 3, 50.0},
        {"unary functions add no edge", 3, {{0}, {1}, {2}}, 0, 0.0},
        {"no functions", 3, {}, 0, 0.0},
        {"shared edge counted once", 3, {{0, 1}, {1, 0}, {0, 1, 2}}, 3, 100.0},
        {"edges beyond n are not counted", 2, {{0, 1}, {1, 5}}, 1, 100.0},
        {"one node", 1, {{0}}, 0, nan},
        {"no nodes", 0, {}, 0, nan},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Graph g;
        // A scope naming an index at or above n, like 5 when n is 2, adds no edge, so that case
        // keeps only the 0-1 edge.
        g.buildFromFunctions(c.n, functionsOver(c.scopes));
        EXPECT_EQ(g.nodeCount, c.n);
        EXPECT_EQ(g.edgeCount, c.edges);
        if (std::isnan(c.density)) {
            EXPECT_TRUE(std::isnan(g.density));
        } else {
            EXPECT_DOUBLE_EQ(g.density, c.density);
        }
    }
}

TEST(Graph, UnaryFunctionAddsNodeButNoEdge) {
    Graph g;
    // Without a node count the nodes are the scope variables, and nodes() lists them sorted
    // whatever the scope order.
    g.buildFromFunctions(functionsOver({{4}, {1, 2}}));
    EXPECT_EQ(g.nodes(), (std::vector<int>{1, 2, 4}));
    EXPECT_TRUE(g.neighbours(4).empty());
    EXPECT_TRUE(g.hasEdge(2, 1));
}

TEST(Graph, IndependentVariablesHaveWidthZero) {
    Graph g;
    g.buildFromFunctions(4, functionsOver({{0}, {1}, {2}, {3}}));
    std::vector<int> order;
    g.computeOrdering(1, order);
    int width = -1;
    std::vector<int> degrees;
    g.triangulate(order, width, degrees);
    EXPECT_EQ(g.edgeCount, 0);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(g.inducedWidth, 0);
    EXPECT_EQ(degrees, (std::vector<int>{0, 0, 0, 0}));
}

TEST(Graph, AddEdgeIgnoresLoopsAndMissingNodes) {
    // The duplicate 1-0, the loop 0-0 and the edge to absent node 9 must all be dropped, leaving
    // one edge seen from both ends.
    Graph g = graphOf(2, {{0, 1}, {1, 0}, {0, 0}, {1, 9}});
    EXPECT_EQ(g.neighbours(0), (std::vector<int>{1}));
    EXPECT_EQ(g.neighbours(1), (std::vector<int>{0}));
    EXPECT_FALSE(g.hasEdge(1, 9));
    EXPECT_FALSE(g.hasNode(9));
}

TEST(Graph, RemoveNodeAddsNoFillEdges) {
    Graph g = graphOf(3, {{0, 1}, {1, 2}});
    g.removeNode(1);
    EXPECT_FALSE(g.hasNode(1));
    EXPECT_TRUE(g.neighbours(0).empty());
    EXPECT_FALSE(g.hasEdge(0, 2));
    EXPECT_EQ(g.nodes(), (std::vector<int>{0, 2}));
}

TEST(Graph, EliminatingStarCentreFirstMakesLeavesAClique) {
    const int leaves = 5;
    EdgeList edges;
    for (int v = 1; v <= leaves; ++v) edges.emplace_back(0, v);
    Graph g = graphOf(leaves + 1, edges);
    int width = -1;
    std::vector<int> degrees;
    g.triangulate({0, 1, 2, 3, 4, 5}, width, degrees);
    // The centre sees every leaf as a later neighbour; each leaf then sees
    // the leaves after it, the first one leaves - 1 of them.
    EXPECT_EQ(degrees, (std::vector<int>{5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(width, leaves);
    for (int a = 1; a <= leaves; ++a)
        for (int b = a + 1; b <= leaves; ++b) EXPECT_TRUE(g.hasEdge(a, b)) << a << "-" << b;
}

// Orders worked out by hand from the heap rules. On the 4-cycle every node
// ties at the start, and the sift rules, not the node index, decide which
// of the tied nodes comes next.
struct OrderingCase {
    std::string name;
    int n;
    EdgeList edges;
    int code;
    std::vector<int> order;
};

class OrderingRules : public testing::TestWithParam<OrderingCase> {};

TEST_P(OrderingRules, GiveHandWorkedOrder) {
    const OrderingCase& c = GetParam();
    Graph g = graphOf(c.n, c.edges);
    // The order is seeded with 99 so that the test also checks that computeOrdering appends rather
    // than replacing the vector.
    std::vector<int> order{99};
    g.computeOrdering(c.code, order);
    std::vector<int> expected{99};
    expected.insert(expected.end(), c.order.begin(), c.order.end());
    EXPECT_EQ(order, expected);
}

const EdgeList kChain = {{0, 1}, {1, 2}};
const EdgeList kCycle = {{0, 1}, {1, 2}, {2, 3}, {0, 3}};
const EdgeList kStarWithChord = {{0, 1}, {0, 2}, {0, 3}, {1, 2}};

INSTANTIATE_TEST_SUITE_P(
    Graph, OrderingRules,
    testing::Values(OrderingCase{"chain_min_fill", 3, kChain, 1, {0, 2, 1}},
                    OrderingCase{"cycle_min_fill", 4, kCycle, 1, {0, 1, 3, 2}},
                    OrderingCase{"cycle_min_degree", 4, kCycle, 2, {0, 1, 3, 2}},
                    OrderingCase{"cycle_min_degree_with_fill", 4, kCycle, 3, {0, 3, 1, 2}},
                    OrderingCase{"cycle_other_code", 4, kCycle, 0, {0, 3, 2, 1}},
                    OrderingCase{"star_with_chord_min_degree", 4, kStarWithChord, 2, {3, 1, 0, 2}},
                    OrderingCase{"empty_graph", 0, {}, 1, {}}),
    [](const testing::TestParamInfo<OrderingCase>& info) { return info.param.name; });

TEST(Graph, OrderingSkipsIndicesThatAreNotNodes) {
    Graph g;
    // The nodes are only 2, 6 and 9, so no absent index may appear. Node 6, whose two neighbours
    // are not adjacent, comes last.
    g.buildFromFunctions(functionsOver({{2, 6}, {6, 9}}));
    std::vector<int> order;
    g.computeOrdering(1, order);
    EXPECT_EQ(order, (std::vector<int>{2, 9, 6}));
}

}  // namespace
