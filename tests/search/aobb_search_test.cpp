// Hand-built models whose search can be followed node by node: pruning on
// equal bounds, OR nodes that keep their initial bound, zero values that end
// their siblings, caching under greedy bounds, and running out of time.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "driver/prepare.h"
#include "driver/report.h"
#include "heuristics/bucket_elimination.h"
#include "model/loader.h"
#include "model/preprocess.h"
#include "model/value_scale.h"
#include "search/aobb/aobb_solver.h"
#include "structure/builder.h"
#include "support/factor_models.h"
#include "support/oracle.h"
#include "support/program_run.h"
#include "support/scratch_dir.h"
#include "support/solve.h"

// The files these tests write land in a scratch directory of their own.
static ::testing::Environment* const ownDirectory =
    ::testing::AddGlobalTestEnvironment(new OwnDirectory("aobb_search"));

namespace {

struct Factor {
    std::vector<int> scope;
    std::vector<double> table;
};

// A model given as free factors (several may end in the same variable).
void fillFactors(Problem& p, const std::vector<int>& domains, const std::vector<Factor>& factors) {
    p.numVars = static_cast<int>(domains.size());
    p.maxDomainSize = *std::max_element(domains.begin(), domains.end());
    p.allocateVariableArrays();
    p.domainSizes = domains;
    for (const Factor& f : factors) {
        auto fn = std::make_unique<Function>(p.numFunctions, f.scope, f.table);
        fn->kind = 0;
        fn->setOwner(&p);
        p.maxArity = std::max(p.maxArity, fn->arity);
        p.addFunction(std::move(fn));
        p.numFunctions = static_cast<int>(p.functions.size());
    }
}

// Preprocesses and builds the tree: min-fill, its chain, or the tree file
// given as text.
void prepare(AobbSolver& s, bool keepTree, const std::string& treeText = "") {
    preprocess(s);
    BuildOptions options;
    options.keepTree = keepTree;
    if (!treeText.empty()) {
        std::ofstream("aobb_search_tree.pt") << treeText;
        options.treeMethod = TreeMethod::File;
        options.treeFile = "aobb_search_tree.pt";
    }
    std::ostringstream sink;
    ASSERT_TRUE(prepareStructure(s, options, sink).ok);
    runFiles().valueFile = "aobb_search_value.txt";
}

Outcome run(AobbSolver& s, const RunSettings& settings) {
    std::ostringstream sink;
    return solve(s, settings, sink);
}

RunSettings withBound(RunSettings settings, BoundSource bound) {
    settings.bound = bound;
    return settings;
}

TEST(AobbSearch, BoundEqualToSecuredValuePrunes) {
    // One variable: its AND nodes have estimate 1 and are tried in value
    // order, each bounded by its own weight.
    struct Case {
        std::vector<double> table;
        long nodes;
        double value;
    };
    const Case cases[] = {
        {{0.5, 0.5}, 1, 0.5},  // the second bound equals the value found
        {{0.5, 0.6}, 2, 0.6},  // exceeds it
        {{0.6, 0.5}, 1, 0.6},  // falls below it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table[1]);
        for (HeuristicKind heuristic : {HeuristicKind::Static, HeuristicKind::Dynamic}) {
            AobbSolver s(0, kProduct, kElimMax);
            fillFactors(s, {2}, {{{0}, c.table}});
            prepare(s, true);
            EXPECT_EQ(run(s, searchSettings(1, 0, heuristic)), Outcome::Solved);
            EXPECT_EQ(s.nodeCount, c.nodes);
            EXPECT_DOUBLE_EQ(s.solutionValue, c.value);
        }
    }
}

TEST(AobbSearch, RootWhoseChildrenAreAllPrunedFinishesWithItsGreedyBound) {
    // With exact messages the greedy assignment is optimal, so the root
    // starts at the optimum and every AND child ties with it.
    AobbSolver s(0, kProduct, kElimMax);
    const std::string evidence = examplesDir() + "/asia.evid";
    ASSERT_TRUE(load(s, kFormatNetworkWithEvidence, examplesDir() + "/asia.net", &evidence).ok());
    prepare(s, true);
    const int exact = s.inducedWidth + 1;
    for (HeuristicKind heuristic : {HeuristicKind::Static, HeuristicKind::Dynamic}) {
        SCOPED_TRACE(static_cast<int>(heuristic));
        EXPECT_EQ(run(s, withBound(searchSettings(exact, 0, heuristic), BoundSource::Greedy)),
                  Outcome::Solved);
        EXPECT_EQ(s.nodeCount, 0);
        EXPECT_NEAR(s.solutionValue, 0.025933446, 1e-9);
        // Without the bound the same search has to expand nodes.
        EXPECT_EQ(run(s, searchSettings(exact, 0, heuristic)), Outcome::Solved);
        EXPECT_GT(s.nodeCount, 0);
        EXPECT_NEAR(s.solutionValue, 0.025933446, 1e-9);
    }
}

TEST(AobbSearch, ZeroValuedOrChildEndsItsSiblings) {
    // Tree A -> {B, C}, B -> D. Only A = 0 has weight; D must be 0 (with B)
    // and 1 (with A), which i-bound 1 does not see above D: B is estimated
    // 1 and searched before C (0.5), but both of B's values are bounded by
    // 0 and pruned. B ends with its initial bound 0, so A = 0 is worth 0
    // and C is dropped unexpanded.
    const std::vector<Factor> factors = {
        {{0}, {1, 0}},          {{0, 1}, {1, 1, 1, 1}}, {{0, 2}, {0.5, 0.5, 0.5, 0.5}},
        {{1, 3}, {1, 0, 1, 0}}, {{0, 3}, {0, 1, 0, 1}},
    };
    const std::string tree = "4\n0 1 2 3 \n0 -1 2 1 2 \n1 0 1 3 \n2 0 0 \n3 1 0 \n\n";
    for (int cBound : {0, 4}) {
        SCOPED_TRACE(cBound);
        AobbSolver s(0, kProduct, kElimMax);
        fillFactors(s, {2, 2, 2, 2}, factors);
        prepare(s, true, tree);
        ASSERT_EQ(s.childrenOfVar(0), (std::vector<int>{1, 2}));
        EXPECT_EQ(run(s, searchSettings(1, cBound)), Outcome::Solved);
        EXPECT_EQ(s.nodeCount, 1);
        EXPECT_EQ(s.solutionValue, 0.0);
        EXPECT_TRUE(s.openNodes().empty());
        EXPECT_TRUE(s.closedNodes().empty());
    }
}

TEST(AobbSearch, GreedyBoundsDoNotLeaveLowerBoundsInTheCache) {
    // OR search along a chain with greedy initial bounds: an OR node whose
    // children are all pruned against a value secured further up ends with
    // its greedy bound, which is below the subproblem's optimum. Caching
    // that value would lose the optimum (0.09375 instead of 0.140625) when
    // the same context comes back under another path.
    const FactorSpec net = bayesianNetwork({2, 2, 2, 2, 2}, {{}, {}, {1}, {0, 2}, {1}},
                                           {{0.25, 0},
                                            {1, 1},
                                            {1, 0.25, 0.5, 0.75},
                                            {0.75, 0.5, 0.25, 0.25, 0.75, 1, 0, 0.5},
                                            {0.75, 0.5, 1, 1}});
    Problem reference(0);
    fillProblem(reference, net);
    ASSERT_DOUBLE_EQ(bruteForceMpe(reference), 0.140625);
    for (bool keepTree : {true, false}) {
        AobbSolver s(0, kProduct, kElimMax);
        fillProblem(s, net);
        prepare(s, keepTree);
        for (CachingScheme scheme : {CachingScheme::Classic, CachingScheme::Adaptive})
            for (int cBound : {0, 1, 2, 100}) {
                RunSettings settings = withBound(searchSettings(1, cBound), BoundSource::Greedy);
                settings.scheme = scheme;
                SCOPED_TRACE(testing::Message() << keepTree << " " << settings);
                EXPECT_EQ(run(s, settings), Outcome::Solved);
                EXPECT_DOUBLE_EQ(s.solutionValue, 0.140625);
            }
    }
}

TEST(AobbSearch, OutOfTimeReportsIncumbentTimesGlobalConstant) {
    // A 10 x 10 grid of domain 3 at i-bound 1 without caching needs far
    // more than the 10000 readings of the clock that make up a second here.
    // Evidence on the corner folds its prior into the global constant.
    std::mt19937 rng(77);
    FactorSpec net = gridSpec(rng, 10, 10, 3, false, 0.0);
    net.evidence = {{0, 1}};
    AobbSolver s(0, kProduct, kElimMax);
    fillProblem(s, net);
    prepare(s, true);
    ASSERT_DOUBLE_EQ(s.globalConstant, net.tables[0][1]);

    std::ostringstream out;
    SteppingClock clock(0.0001);
    RunSettings settings = searchSettings(1);
    settings.timeLimit = 1;
    settings.clock = &clock;
    const Outcome outcome = solve(s, settings, out);
    ASSERT_EQ(outcome, Outcome::OutOfTime);
    // The incumbent is kept as a logarithm.
    EXPECT_GT(s.incumbent, kLogZero);
    EXPECT_DOUBLE_EQ(s.solutionScaled, s.incumbent + std::log10(s.globalConstant));
    EXPECT_DOUBLE_EQ(s.solutionValue, std::pow(10.0, s.solutionScaled));
    EXPECT_GE(s.searchTime + s.preprocessTime, 1.0 - 1e-9);
    EXPECT_TRUE(s.openNodes().empty());
    EXPECT_TRUE(s.closedNodes().empty());
    const std::string text = out.str();
    EXPECT_NE(text.find(formatText("\n   out of time: yes\n   best solution cost:\t%g\n",
                                   s.solutionValue)),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("optimal solution cost"), std::string::npos);
    EXPECT_EQ(readFile("aobb_search_value.txt"), formatText("%g", s.solutionScaled));
}

TEST(AobbSearch, OutOfTimeKeepsTheRootsLocalBound) {
    // The greedy bound of the root is the value of a whole assignment. A
    // search stopped before it completes a solution of its own (64 AND nodes
    // on 100 variables, at its first reading of the clock) reports it, with
    // that assignment, for either heuristic.
    for (HeuristicKind heuristic : {HeuristicKind::Static, HeuristicKind::Dynamic}) {
        SCOPED_TRACE(heuristic);
        std::mt19937 rng(80);
        const FactorSpec net = gridSpec(rng, 10, 10, 3, false, 0.0);
        AobbSolver s(0, kProduct, kElimMax);
        fillProblem(s, net);
        prepare(s, true);
        std::ostringstream out;
        SteppingClock clock(heuristic == HeuristicKind::Static ? 0.3 : 0.02);
        RunSettings settings = withBound(searchSettings(1, 0, heuristic), BoundSource::Greedy);
        settings.timeLimit = 1;
        settings.clock = &clock;
        settings.recordAssignment = true;
        ASSERT_EQ(solve(s, settings, out), Outcome::OutOfTime);
        ASSERT_LT(s.nodeCount, s.numVars);
        ASSERT_GT(s.incumbent, kLogZero);
        ASSERT_EQ(static_cast<int>(s.bestAssignment.size()), s.numVars);
        EXPECT_NEAR(std::log10(assignmentValue(s, s.bestAssignment)) + s.globalConstantScaled,
                    s.solutionScaled, 1e-9);
        EXPECT_NE(out.str().find(formatText("\n   best solution cost:\t%g\n", s.solutionValue)),
                  std::string::npos);
    }
}

TEST(AobbSearch, PropagationRunOutOfTimeReleasesItsEngine) {
    // The grid of the test above with a few zeros, so that the engine has
    // clauses; the run stops after a second of the stepping clock.
    std::mt19937 rng(78);
    FactorSpec net = gridSpec(rng, 10, 10, 3, false, 0.05);
    AobbSolver s(0, kProduct, kElimMax);
    fillProblem(s, net);
    prepare(s, true);

    std::ostringstream out;
    SteppingClock clock(0.0001);
    RunSettings settings = searchSettings(1, 2);
    settings.propagation = true;
    settings.timeLimit = 1;
    settings.clock = &clock;
    const Outcome outcome = solve(s, settings, out);
    ASSERT_EQ(outcome, Outcome::OutOfTime);
    EXPECT_EQ(s.solutionScaled, s.incumbent + s.globalConstantScaled);
    EXPECT_FALSE(s.holdsPropagationState());
    EXPECT_TRUE(s.openNodes().empty());
    EXPECT_TRUE(s.closedNodes().empty());
    const std::string text = out.str();
    EXPECT_NE(text.find("\n   BCP:\t\ttrue\n   out of time: yes\n   best solution cost:\t"),
              std::string::npos)
        << text;
    // The propagation block has no cache usage line.
    EXPECT_NE(text.find(" MB\nEND.\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("cache usage"), std::string::npos) << text;
}

}  // namespace

namespace {

// The time limit covers the compile. Each reading of the stepping clock
// advances it by `step`: at 1 the static compile stops at its first bucket;
// at 0.5 it finishes but leaves no time, and the dynamic heuristic's first
// pass stops in the search instead. Either way the run ends as a time-out
// without solution, and the same solver then solves the model exactly.
TEST(AobbSearch, TimeLimitCoversTheCompile) {
    struct Case {
        const char* name;
        HeuristicKind heuristic;
        Tightening tightening;
        bool globalBound;
        double step;
    };
    const Case cases[] = {
        {"static stopped", HeuristicKind::Static, Tightening::None, false, 1.0},
        {"static used up", HeuristicKind::Static, Tightening::None, false, 0.5},
        {"static mm", HeuristicKind::Static, Tightening::MomentMatching, false, 1.0},
        {"static jglp", HeuristicKind::Static, Tightening::JoinGraph, false, 1.0},
        {"static global bound", HeuristicKind::Static, Tightening::None, true, 1.0},
        {"dynamic", HeuristicKind::Dynamic, Tightening::None, false, 0.5},
        {"dynamic mm", HeuristicKind::Dynamic, Tightening::MomentMatching, false, 0.5},
    };
    std::mt19937 rng(79);
    const FactorSpec net = gridSpec(rng, 4, 4, 3, false, 0.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AobbSolver s(0, kProduct, kElimMax);
        fillProblem(s, net);
        prepare(s, true);
        s.buckets->tightening = c.tightening;
        ASSERT_EQ(run(s, searchSettings(2, 0, c.heuristic)), Outcome::Solved);
        const double optimum = s.solutionValue;

        std::ofstream("aobb_search_value.txt") << "-1.5";
        std::ostringstream out;
        SteppingClock clock(c.step);
        RunSettings limited = searchSettings(2, 0, c.heuristic);
        limited.timeLimit = 1;
        limited.clock = &clock;
        if (c.globalBound) limited.globalBound = GlobalBound::LocalSearch;
        const Outcome outcome = solve(s, limited, out);
        EXPECT_EQ(outcome, Outcome::OutOfTime);
        EXPECT_EQ(s.nodeCount, 0);
        const std::string text = out.str();
        EXPECT_NE(text.find("\n   out of time: yes\n   best solution cost:\t0\n"),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find("GUB:"), std::string::npos) << text;
        EXPECT_EQ(readFile("aobb_search_value.txt"), "");

        ASSERT_EQ(run(s, searchSettings(2, 0, c.heuristic)), Outcome::Solved);
        EXPECT_DOUBLE_EQ(s.solutionValue, optimum);
    }
}

}  // namespace
