/*
 * Checks greedy elimination orders against a plain recounting reference. At each step the
 * remaining vertex with the lowest min-fill or min-degree score is removed, with ties going to the
 * lower index. Its neighbours are then joined into a clique, and the vertex together with those
 * neighbours is recorded as a cluster. greedyElimination works on an Adjacency built by
 * cliqueGraph, greedyEliminationOfGroups takes the groups directly, and GM's ordering methods
 * build the graph from function scopes and clauses. Random graphs, a grid, a large clique and a
 * small model fix the exact order, clusters, width and table size.
 */
#include "sampling/elimination_order.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>

#include "sampling/gm.h"

namespace {

// Straightforward greedy elimination on an adjacency matrix, recounting every
// score at every step; the reference for the incremental version.
void referenceElimination(int n, const Adjacency& graph, EliminationRule rule,
                          std::vector<int>& order, std::vector<std::vector<int>>& clusters) {
    // A dense 0/1 matrix lets each adjacency test in the fill count take constant time; the input
    // lists are read only here.
    std::vector<std::vector<char>> adjacent(n, std::vector<char>(n, 0));
    for (int v = 0; v < n; ++v) {
        for (int u : graph[v]) {
            adjacent[v][u] = 1;
        }
    }
    // Eliminated vertices stay in the matrix, and neighbours skips them.
    std::vector<char> gone(n, 0);
    // Returns the remaining neighbours in ascending index order, which keeps every cluster sorted.
    auto neighbours = [&](int v) {
        std::vector<int> result;
        for (int u = 0; u < n; ++u) {
            if (!gone[u] && adjacent[v][u]) {
                result.push_back(u);
            }
        }
        return result;
    };
    for (int step = 0; step < n; ++step) {
        int best = -1;
        long long bestScore = 0;
        for (int v = 0; v < n; ++v) {
            if (gone[v]) {
                continue;
            }
            std::vector<int> around = neighbours(v);
            // The min-degree score is the count of remaining neighbours.
            long long score = (long long)around.size();
            // The min-fill score is the number of neighbour pairs not yet adjacent, which is the
            // number of edges elimination would add.
            if (rule == EliminationRule::MinFill) {
                score = 0;
                for (size_t i = 0; i < around.size(); ++i) {
                    for (size_t j = i + 1; j < around.size(); ++j) {
                        score += !adjacent[around[i]][around[j]];
                    }
                }
            }
            // The strict < with v ascending keeps the lowest index among equal scores.
            if (best < 0 || score < bestScore) {
                best = v;
                bestScore = score;
            }
        }
        std::vector<int> around = neighbours(best);
        // Joins all neighbours into a clique; the test a != b also keeps the diagonal empty.
        for (int a : around) {
            for (int b : around) {
                adjacent[a][b] = a != b;
            }
        }
        std::vector<int> cluster = around;
        // around is sorted, so lower_bound places best at its sorted position in the cluster.
        cluster.insert(std::lower_bound(cluster.begin(), cluster.end(), best), best);
        gone[best] = 1;
        order.push_back(best);
        clusters.push_back(cluster);
    }
}

// Each pair of vertices gets an edge with a probability of density percent, and cliqueGraph turns
// the two-vertex groups into adjacency lists.
Adjacency randomGraph(std::mt19937& random, int n, int density) {
    std::vector<std::vector<int>> edges;
    for (int a = 0; a < n; ++a) {
        for (int b = a + 1; b < n; ++b) {
            if ((int)(random() % 100) < density) {
                edges.push_back({a, b});
            }
        }
    }
    return cliqueGraph(n, edges);
}

// The induced width is the largest cluster size minus one, because a cluster holds the eliminated
// vertex plus its neighbours.
size_t width(const ClusterList& clusters) {
    size_t largest = 0;
    for (const auto& cluster : clusters.lists()) {
        largest = std::max(largest, cluster.size());
    }
    return largest - 1;
}

}  // namespace

TEST(EliminationOrder, CliqueGraphJoinsGroupMembersOnce) {
    // Duplicates inside a group, groups of one or none, and the same pair in two groups add no
    // extra edge, and the lists come out sorted.
    Adjacency graph = cliqueGraph(5, {{2, 0, 2}, {0, 1}, {1, 0}, {}, {3}});
    EXPECT_EQ(graph, (Adjacency{{1, 2}, {0}, {0}, {}, {}}));
}

TEST(EliminationOrder, MatchesRecountingReferenceOnRandomGraphs) {
    std::mt19937 random(11);
    // The fixed seed makes each round's graph the same on every run, with n from 1 to 40 and
    // density from 3 to 42 percent.
    for (EliminationRule rule : {EliminationRule::MinFill, EliminationRule::MinDegree}) {
        for (int round = 0; round < 150; ++round) {
            const int n = 1 + (int)(random() % 40);
            const int density = 3 + (int)(random() % 40);
            Adjacency graph = randomGraph(random, n, density);
            std::vector<int> order;
            ClusterList clusters;
            greedyElimination(graph, rule, order, clusters);
            std::vector<int> expectedOrder;
            std::vector<std::vector<int>> expectedClusters;
            referenceElimination(n, graph, rule, expectedOrder, expectedClusters);
            SCOPED_TRACE(testing::Message() << "min-fill " << (rule == EliminationRule::MinFill)
                                            << " round " << round << " n " << n);
            // Order and clusters must match exactly, ties included, rather than only reaching the
            // same width.
            ASSERT_EQ(order, expectedOrder);
            ASSERT_EQ(clusters.lists(), expectedClusters);
        }
    }
}

TEST(EliminationOrder, RulesDifferWhereFillAndDegreeDisagree) {
    // A 4-cycle, whose vertices have degree 2 and one fill edge each, beside
    // a 4-clique, whose vertices have degree 3 and no fill edge.
    Adjacency graph = cliqueGraph(8, {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5, 6, 7}});
    std::vector<int> order;
    ClusterList clusters;
    // Min-degree takes vertex 0, the lowest index of degree 2, and its neighbours 1 and 3 join it
    // in the cluster.
    greedyElimination(graph, EliminationRule::MinDegree, order, clusters);
    EXPECT_EQ(order.front(), 0);
    EXPECT_EQ(clusters.front(), (std::vector<int>{0, 1, 3}));
    // Min-fill takes vertex 4 instead, the lowest index with no fill; reusing order and clusters
    // shows that each call replaces them, giving 8 entries rather than 16.
    greedyElimination(graph, EliminationRule::MinFill, order, clusters);
    EXPECT_EQ(order.front(), 4);
    EXPECT_EQ(clusters.front(), (std::vector<int>{4, 5, 6, 7}));
    EXPECT_EQ(order.size(), 8u);
}

TEST(EliminationOrder, GridWidthIsItsSide) {
    // A 6 by 6 grid has treewidth 6, so no order can do better, and the heuristics are allowed up
    // to two more.
    const int side = 6;
    std::vector<std::vector<int>> edges;
    for (int r = 0; r < side; ++r) {
        for (int c = 0; c < side; ++c) {
            if (c + 1 < side) edges.push_back({r * side + c, r * side + c + 1});
            if (r + 1 < side) edges.push_back({r * side + c, (r + 1) * side + c});
        }
    }
    for (EliminationRule rule : {EliminationRule::MinFill, EliminationRule::MinDegree}) {
        std::vector<int> order;
        ClusterList clusters;
        greedyElimination(cliqueGraph(side * side, edges), rule, order, clusters);
        EXPECT_GE(width(clusters), (size_t)side);
        EXPECT_LE(width(clusters), (size_t)side + 2);
    }
}

// Vertices in no group of two are merged into the order by (score, index)
// without entering the graph; the result is the one of the whole graph.
TEST(EliminationOrder, GroupsMatchTheReferenceWithUnusedVertices) {
    std::mt19937 random(5);
    for (EliminationRule rule : {EliminationRule::MinFill, EliminationRule::MinDegree}) {
        for (int round = 0; round < 100; ++round) {
            // Each round makes up to 7 groups of 0 to 5 random members, repeats allowed, so some
            // vertices share no group with another vertex and get no edge.
            const int n = 1 + (int)(random() % 40);
            std::vector<std::vector<int>> groups;
            const int count = (int)(random() % 8);
            for (int g = 0; g < count; ++g) {
                std::vector<int> group;
                const int size = (int)(random() % 6);
                for (int k = 0; k < size; ++k) {
                    group.push_back((int)(random() % n));
                }
                groups.push_back(group);
            }
            std::vector<int> order;
            ClusterList clusters;
            greedyEliminationOfGroups(n, groups, rule, order, clusters);
            std::vector<int> expectedOrder;
            std::vector<std::vector<int>> expectedClusters;
            // The reference receives the same groups as a full graph, so the grouped version must
            // agree with elimination of the whole graph.
            referenceElimination(n, cliqueGraph(n, groups), rule, expectedOrder, expectedClusters);
            SCOPED_TRACE(testing::Message() << "min-fill " << (rule == EliminationRule::MinFill)
                                            << " round " << round << " n " << n);
            ASSERT_EQ(order, expectedOrder);
            ASSERT_EQ(clusters.lists(), expectedClusters);
        }
    }
}

// One group of 3000 is a clique: no fill, so both rules finish in about the
// time of its edges (the fill counts and removals used to grow with the cube).
TEST(EliminationOrder, WideCliqueCostsItsEdges) {
    // Every vertex ties at every step, so the order is 0 to 2999, and each cluster holds the
    // vertices not yet eliminated: 3000 in the first and 1 in the last.
    std::vector<int> all(3000);
    std::iota(all.begin(), all.end(), 0);
    for (EliminationRule rule : {EliminationRule::MinFill, EliminationRule::MinDegree}) {
        std::vector<int> order;
        ClusterList clusters;
        greedyEliminationOfGroups(3000, {all}, rule, order, clusters);
        EXPECT_EQ(order, all);
        EXPECT_EQ(width(clusters), 2999u);
        EXPECT_EQ(clusters.back().size(), 1u);
    }
}

TEST(GmOrdering, UsesScopesAndClausesAndSizesTheClusterTables) {
    GM model;
    model.type = GmType::Markov;
    // The domain sizes are 2, 3 and 2.
    model.variables.push_back(GmVariable{0, ValueRange(2), INVALID_VALUE});
    model.variables.push_back(GmVariable{1, ValueRange(3), INVALID_VALUE});
    model.variables.push_back(GmVariable{2, ValueRange(2), INVALID_VALUE});
    // The scope {1, 0} gives the edge 0-1.
    model.functions.push_back(GmFunction{{1, 0}, std::vector<double>(6, 1.0)});
    // The clause names variables 2, 1 and 2; the repeated variable adds nothing, so the graph is
    // the path 0-1-2.
    model.clauses.push_back({Lit(2, true), Lit(1, false), Lit(2, false)});
    std::vector<int> order;
    ClusterList clusters;
    double logTableSize = 0.0;
    model.getMinFillOrdering(order, clusters, logTableSize);
    // Vertex 0 has no fill and vertex 1 has one (0 and 2 are apart), so 0 goes first; after that,
    // 1 and 2 tie and 1 goes first by index.
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(clusters.lists(), (std::vector<std::vector<int>>{{0, 1}, {1, 2}, {2}}));
    // logTableSize is the log10 of the summed products of each cluster's domain sizes: 2*3 + 3*2 +
    // 2 = 14.
    EXPECT_NEAR(logTableSize, std::log10(6.0 + 6.0 + 2.0), 1e-12);

    model.getMinDegreeOrdering(order, clusters, logTableSize);
    EXPECT_EQ(clusters.size(), 3u);
    GM empty;
    // The earlier outputs are replaced by empty ones and zero when the model has no variables.
    empty.getMinDegreeOrdering(order, clusters, logTableSize);
    EXPECT_TRUE(order.empty());
    EXPECT_TRUE(clusters.empty());
    EXPECT_EQ(logTableSize, 0.0);
}
