// Min-fill orders with random tie-breaking: measured correctly, never
// worse than the deterministic order, and reproducible.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "base/random.h"
#include "graph_fixtures.h"
#include "model/model_builder.h"
#include "structure/builder.h"

namespace {

// Width by triangulation; height by walking each node's parent (its later
// neighbour in the triangulated graph eliminated first) up to a root.
Graph::OrderQuality reference(const Graph& primal, const std::vector<int>& order) {
    Graph g = primal;
    int width = 0;
    std::vector<int> degrees;
    g.triangulate(order, width, degrees);
    std::vector<int> at(order.size());
    for (size_t i = 0; i < order.size(); ++i) at[order[i]] = static_cast<int>(i);
    int height = 0;
    for (int v : order) {
        int h = 1;
        for (int u = v;;) {
            int parent = -1;
            for (int w : g.neighbours(u))
                if (at[w] > at[u] && (parent < 0 || at[w] < at[parent])) parent = w;
            if (parent < 0) break;
            u = parent;
            ++h;
        }
        height = std::max(height, h);
    }
    return {width, height};
}

TEST(OrderingTries, QualityMatchesTriangulation) {
    std::mt19937 rng(3);
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE(trial);
        const int n = 2 + static_cast<int>(rng() % 14);
        const Graph g = graphOf(n, randomEdges(n, 0.3, rng));
        std::vector<int> order;
        for (int v = 0; v < n; ++v) order.push_back(v);
        std::shuffle(order.begin(), order.end(), rng);
        const Graph::OrderQuality got = g.orderQuality(order), want = reference(g, order);
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.height, want.height);
    }
}

// The builder with tries on grids (where min-fill's own ties cost width):
// the induced width is at most the one of the deterministic order, and the
// same again after the generator's reset.
TEST(OrderingTries, NoWiderThanOneOrderAndReproducible) {
    int narrower = 0;
    for (int side = 5; side <= 9; ++side) {
        SCOPED_TRACE(side);
        const int n = side * side;
        auto solve = [&](int tries) {
            auto p = makeProblem(std::vector<int>(n, 2));
            for (int v = 0; v < n; ++v) {
                if (v % side + 1 < side) addTable(*p, {v, v + 1}, std::vector<double>(4, 0.5));
                if (v + side < n) addTable(*p, {v, v + side}, std::vector<double>(4, 0.5));
            }
            resetRandomState();
            BuildOptions options;
            options.orderingTries = tries;
            EXPECT_TRUE(buildPseudoTree(*p, options).ok);
            return std::make_pair(p->inducedWidth, p->ordering);
        };
        const auto one = solve(1), many = solve(30), again = solve(30);
        EXPECT_LE(many.first, one.first);
        EXPECT_EQ(many.second, again.second);
        narrower += many.first < one.first;
    }
    EXPECT_GT(narrower, 0);
}

}  // namespace
