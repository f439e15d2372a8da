// Orderings of wide tables cost about their fill edges: a clique of 3000
// variables (one table's scope) used to take many seconds in the fill
// counts and the removals. Each test runs under a CTest time limit that the
// old cost would break many times over.

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "graph_fixtures.h"
#include "structure/graph.h"

namespace {

std::vector<int> range(int from, int to) {
    std::vector<int> out(to - from);
    std::iota(out.begin(), out.end(), from);
    return out;
}

bool isPermutation(std::vector<int> order, int n) {
    std::sort(order.begin(), order.end());
    return order == range(0, n);
}

TEST(OrderingCost, WideCliqueOrdersAndTriangulatesWithoutFill) {
    const int n = 3000;
    // Listed from the top down, so that building the graph cannot append.
    std::vector<int> scope = range(0, n);
    std::reverse(scope.begin(), scope.end());
    Graph primal;
    primal.buildFromFunctions(n, functionsOver({scope}));
    ASSERT_EQ(primal.edgeCount, n * (n - 1) / 2);
    for (int code : {1, 2, 3}) {
        SCOPED_TRACE(code);
        std::vector<int> order;
        primal.computeOrdering(code, order);
        ASSERT_TRUE(isPermutation(order, n));
        Graph induced = primal;
        int width = 0;
        std::vector<int> degrees;
        induced.triangulate(order, width, degrees);
        EXPECT_EQ(width, n - 1);
    }
}

// Two wide tables that share all but one variable each: every shared
// variable misses one pair among its neighbours, and the two outer ones
// go first.
TEST(OrderingCost, OverlappingWideTablesPutTheOuterVariablesFirst) {
    const int n = 3001;
    Graph primal;
    primal.buildFromFunctions(n, functionsOver({range(0, n - 1), range(1, n)}));
    EXPECT_EQ(primal.fillInScore(0), 0);
    EXPECT_EQ(primal.fillInScore(1), 2);
    std::vector<int> order;
    primal.computeOrdering(1, order);
    ASSERT_TRUE(isPermutation(order, n));
    std::vector<int> firstTwo(order.begin(), order.begin() + 2);
    std::sort(firstTwo.begin(), firstTwo.end());
    EXPECT_EQ(firstTwo, (std::vector<int>{0, n - 1}));
}

}  // namespace
