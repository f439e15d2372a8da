// Every search code on pseudo trees from the hypergraph decomposition:
// depth-first AND/OR and OR branch and bound with both heuristics, and
// best-first search with both heuristics, against exhaustive enumeration.

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

#include "aobb_fixtures.h"
#include "base/random.h"
#include "driver/prepare.h"
#include "model/preprocess.h"
#include "search/aobb/aobb_solver.h"
#include "search/aobf/aobf_solver.h"
#include "structure/builder.h"
#include "support/oracle.h"
#include "support/solve.h"

namespace {

// Case k: a random network over 4..11 variables (up to three parents, some
// of them far apart, so the hypergraph is wide), a grid, or two networks
// side by side; up to two evidence variables.
NetworkSpec caseNetwork(unsigned k) {
    std::mt19937 rng(k * 2654435761u + 7u);
    NetworkSpec net;
    if (k % 3 == 1) {
        net = gridSpec(rng, 2 + k % 3, 2 + (k / 3) % 3, 2, k % 2 == 0, 0.1);
    } else {
        const int n = 4 + static_cast<int>(k % 8);
        const int groups = k % 3 == 2 ? 2 : 1;
        for (int v = 0; v < n; ++v) {
            net.domains.push_back(2 + static_cast<int>(rng() % 2));
            std::vector<int> parents;
            const int first = groups == 2 && v >= n / 2 ? n / 2 : 0;
            for (int tries = 0; tries < 3 && v > first; ++tries) {
                const int u = first + static_cast<int>(rng() % (v - first));
                if (std::find(parents.begin(), parents.end(), u) == parents.end())
                    parents.push_back(u);
            }
            net.parents.push_back(parents);
        }
        for (int v = 0; v < n; ++v)
            net.tables.push_back(randomTable(rng, net.tableSize(v), k % 2 == 0, 0.1));
    }
    for (int i = 0; i < static_cast<int>(k % 3); ++i) {
        const int v = static_cast<int>(rng() % net.size());
        bool taken = false;
        for (auto [u, x] : net.evidence) taken = taken || u == v;
        if (!taken) net.evidence.push_back({v, static_cast<int>(rng() % net.domains[v])});
    }
    return net;
}

// Preprocesses p and builds its hypergraph tree; false when the model is
// left with a single function (the hypergraph then has no bisection).
bool buildHypergraphModel(Problem& p, bool keepTree) {
    preprocess(p);
    BuildOptions options;
    options.treeMethod = TreeMethod::Hypergraph;
    options.keepTree = keepTree;
    std::ostringstream sink;
    const BuildResult built = prepareStructure(p, options, sink);
    EXPECT_TRUE(built.ok || built.hypergraphDisconnected) << built.error;
    return built.ok;
}

class HypergraphSearch : public ::testing::TestWithParam<unsigned> {};

TEST_P(HypergraphSearch, EverySearchCodeFindsTheExhaustiveMpe) {
    const NetworkSpec net = caseNetwork(GetParam());
    Problem reference(0);
    fillProblem(reference, net);
    const double exact = bruteForceMpe(reference);
    resetRandomState();

    // Codes 3 / 4 on the tree, 30 / 40 on its chain.
    for (bool keepTree : {true, false}) {
        AobbSolver solver(0, kProduct, kElimMax);
        fillProblem(solver, net);
        if (!buildHypergraphModel(solver, keepTree)) GTEST_SKIP() << "a single function is left";
        runFiles().valueFile = "/dev/null";
        for (HeuristicKind heuristic : {HeuristicKind::Static, HeuristicKind::Dynamic})
            for (int ib : {1, 2, solver.inducedWidth + 1})
                for (int cb : {0, 100}) {
                    SCOPED_TRACE(testing::Message()
                                 << (keepTree ? "tree" : "chain") << ", heuristic " << heuristic
                                 << ", ib " << ib << ", cb " << cb);
                    std::ostringstream out;
                    ASSERT_EQ(runPlain(solver, ib, cb, heuristic, kBoundNone, 0, out, false),
                              Outcome::Solved);
                    EXPECT_TRUE(closeRelative(solver.solutionValue, exact))
                        << solver.solutionValue << " vs " << exact;
                }
    }

    // Codes 9 / 10.
    AobfSolver solver(0, kProduct, kElimMax);
    fillProblem(solver, net);
    ASSERT_TRUE(buildHypergraphModel(solver, true));
    runFiles().valueFile = "/dev/null";
    for (HeuristicKind heuristic : {HeuristicKind::Static, HeuristicKind::Dynamic})
        for (int ib : {1, solver.inducedWidth + 1}) {
            SCOPED_TRACE(testing::Message()
                         << "best-first, heuristic " << heuristic << ", ib " << ib);
            std::ostringstream out;
            ASSERT_EQ(runBestFirst(solver, ib, heuristic, 0, out, false), Outcome::Solved);
            EXPECT_TRUE(closeRelative(solver.solutionValue, exact))
                << solver.solutionValue << " vs " << exact;
        }
}

INSTANTIATE_TEST_SUITE_P(RandomNetworks, HypergraphSearch, ::testing::Range(0u, 90u));

}  // namespace
