/*
 * Checks three things about connected components. Components come back as sorted variable lists
 * ordered by their smallest member. A graph built from scopes yields components only over the
 * variables that appear in those scopes. An empty graph gives no components.
 */
#include "structure/components.h"

#include <gtest/gtest.h>

#include "graph_fixtures.h"
#include "structure/graph.h"

namespace {

using Components = std::vector<std::vector<int>>;

TEST(Components, NumberedBySmallestVariable) {
    // Groups {0, 3, 5} and {1, 4} and the lone variable 2.
    Graph g = graphOf(6, {{5, 3}, {3, 0}, {4, 1}});
    EXPECT_EQ(connectedComponents(g), (Components{{0, 3, 5}, {1, 4}, {2}}));
}

TEST(Components, SkipIndicesThatAreNotNodes) {
    Graph g;
    g.buildFromFunctions(functionsOver({{9, 5}, {7}, {5, 6}}));
    EXPECT_EQ(connectedComponents(g), (Components{{5, 6, 9}, {7}}));
}

TEST(Components, ConnectedAndEmptyGraphs) {
    EXPECT_EQ(connectedComponents(graphOf(3, {{0, 1}, {1, 2}})), (Components{{0, 1, 2}}));
    EXPECT_TRUE(connectedComponents(Graph()).empty());
}

}  // namespace
