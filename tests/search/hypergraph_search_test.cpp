// Every search code on pseudo trees from the hypergraph decomposition:
// depth-first AND/OR and OR branch and bound with both heuristics, and
// best-first search with both heuristics, against exhaustive enumeration.

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

#include "base/random.h"
#include "driver/prepare.h"
#include "model/preprocess.h"
#include "search/aobb/aobb_solver.h"
#include "search/aobf/aobf_solver.h"
#include "structure/builder.h"
#include "support/factor_models.h"
#include "support/oracle.h"
#include "support/solve.h"

namespace {

// Case k: a random network over 4..11 variables (up to three parents, so
// the hypergraph is wide), a grid, or a network in two parts; up to two
// evidence variables.
FactorSpec caseNetwork(unsigned k) {
    std::mt19937 rng(k * 2654435761u + 7u);
    if (k % 3 == 1) {
        ModelShape grid;
        grid.structure = ModelShape::Structure::Grid;
        grid.rows = 2 + k % 3;
        grid.cols = 2 + (k / 3) % 3;
        grid.maxDomain = 2;
        grid.coarse = k % 2 == 0;
        grid.evidence = static_cast<int>(k % 3);
        return randomModel(rng, grid);
    }
    ModelShape dag;
    dag.variables = 4 + static_cast<int>(k % 8);
    dag.maxParents = 3;
    dag.components = k % 3 == 2 ? 2 : 1;
    dag.coarse = k % 2 == 0;
    dag.evidence = static_cast<int>(k % 3);
    return randomModel(rng, dag);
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
    const FactorSpec net = caseNetwork(GetParam());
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
                    ASSERT_EQ(solve(solver, searchSettings(ib, cb, heuristic), out),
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
            ASSERT_EQ(solve(solver, searchSettings(ib, 0, heuristic), out), Outcome::Solved);
            EXPECT_TRUE(closeRelative(solver.solutionValue, exact))
                << solver.solutionValue << " vs " << exact;
        }
}

INSTANTIATE_TEST_SUITE_P(RandomNetworks, HypergraphSearch, ::testing::Range(0u, 90u));

}  // namespace
