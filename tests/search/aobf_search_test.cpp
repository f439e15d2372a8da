// The best-first search on hand-made models: the steps and the graph they
// build, and the run procedure's console output and value file.

#include "search/aobf/aobf_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>

#include "driver/report.h"
#include "search/aobf/revision_queue.h"
#include "search/aobf_models.h"
#include "support/oracle.h"
#include "support/scratch_dir.h"
#include "support/solve.h"

// The files these tests write land in a scratch directory of their own.
static ::testing::Environment* const ownDirectory =
    ::testing::AddGlobalTestEnvironment(new OwnDirectory("aobf_search"));

namespace {

TEST(RevisionQueue, TakesSmallestKeyFirstAndEqualKeysInArrivalOrder) {
    RevisionQueue q;
    q.insert(2, 10);
    q.insert(0, 11);
    q.insert(2, 12);
    q.insert(static_cast<uint32_t>(-1), 13);  // a pending count below zero sorts last
    q.insert(0, 14);
    EXPECT_EQ(q.inOrder(), (std::vector<uint32_t>{11, 14, 10, 12, 13}));

    q.insert(0, 10);  // a second entry for node 10
    EXPECT_TRUE(q.removeFirst(10));
    EXPECT_EQ(q.inOrder(), (std::vector<uint32_t>{11, 14, 10, 12, 13}));
    EXPECT_FALSE(q.removeFirst(99));

    std::vector<uint32_t> taken;
    while (!q.empty()) taken.push_back(q.takeFirst());
    EXPECT_EQ(taken, (std::vector<uint32_t>{11, 14, 10, 12, 13}));
}

// A solver whose search steps can be driven one at a time.
struct Stepper {
    explicit Stepper(AobfSolver& s, int iBound) : solver(s) {
        solver.buildContexts();
        solver.clearAssignment();
        AobfSolver::resetOrKeys();
        search = std::make_unique<AobfSearch>(solver, HeuristicKind::Dynamic, iBound);
        search->createRoot(solver.ordering[0]);
    }
    void solve() {
        while (!search->rootSolved()) search->step(search->chooseTip());
    }
    const AobfGraph& graph() const { return search->graph(); }

    AobfSolver& solver;
    std::unique_ptr<AobfSearch> search;
};

TEST(AobfSearch, TiesMarkTheFirstChildOfTheBestValue) {
    auto s = makeSolver({3});
    addTable(*s, {0}, {0.2, 0.4, 0.4});
    ASSERT_EQ(prepareModel(*s), "");
    Stepper st(*s, 1);
    const uint32_t root = st.graph().root;
    st.search->step(st.search->chooseTip());

    const AobfNode& r = st.graph().node(root);
    ASSERT_NE(r.bestChild, kNoNode);
    EXPECT_EQ(st.graph().node(r.bestChild).value, 1);
    EXPECT_EQ(st.graph().nodeList, std::vector<uint32_t>{r.bestChild});
    EXPECT_EQ(st.search->keyString(r.bestChild), "x0=1");

    st.solve();
    EXPECT_DOUBLE_EQ(st.search->rootValue(), std::log10(0.4));
    EXPECT_EQ(st.search->expandedAndNodes(), 1);
}

// A (root) - B - C - D along the given tree. B follows A (P(B|A) is 0/1) and
// B's context is B alone, so the AND nodes of B are shared by the OR nodes of
// B under A = 0 and A = 1. The loose i-bound-1 estimate sends the search
// down A = 0 first; the truth (0.01 below B = 0) turns it to A = 1 later.
std::unique_ptr<AobfSolver> sharedContextModel() {
    auto s = makeSolver({2, 2, 2, 2});
    addTable(*s, {0}, {0.5, 0.5});
    addTable(*s, {0, 1}, {1, 0, 0, 1});
    addTable(*s, {1, 2}, {1, 0.01, 0.5, 0.5});
    addTable(*s, {2, 3}, {1, 0.01, 0.01, 1});
    addTable(*s, {1, 3}, {0.01, 1, 0.5, 0.5});
    return s;
}

TEST(AobfSearch, IdenticalContextsShareOneAndNode) {
    writeFile("aobf_chain.pt", "4\n0 1 2 3 \n0 -1 1 1 \n1 0 1 2 \n2 1 1 3 \n3 2 0 \n\n");
    auto s = sharedContextModel();
    const double exact = bruteForceMpe(*s);
    ASSERT_EQ(prepareModel(*s, "aobf_chain.pt"), "");
    ASSERT_EQ(s->ordering, (std::vector<int>{0, 1, 2, 3}));
    Stepper st(*s, 1);
    st.solve();
    EXPECT_TRUE(closeRelative(st.search->rootValue(), std::log10(exact)));

    const AobfGraph& g = st.graph();
    int andNodesOfB = 0;
    long expanded = 0;
    for (uint32_t i = 0; i < g.size(); ++i) {
        const AobfNode& n = g.node(i);
        if (n.isOr()) continue;
        if (n.has(kExpandedFlag)) ++expanded;
        if (n.variable == 2) {
            static const std::set<std::string> keysOfC{"x2=0x1=0", "x2=0x1=1", "x2=1x1=0",
                                                       "x2=1x1=1"};
            EXPECT_EQ(keysOfC.count(st.search->keyString(i)), 1u) << st.search->keyString(i);
        }
        if (n.variable != 1) continue;
        ++andNodesOfB;
        int parents = 0;
        g.forEachParent(n, [&](uint32_t) { ++parents; });
        EXPECT_EQ(parents, 2) << st.search->keyString(i);
    }
    EXPECT_EQ(andNodesOfB, 2);
    EXPECT_EQ(expanded, st.search->expandedAndNodes());
    // Links to an existing node add nothing to the estimate.
    EXPECT_DOUBLE_EQ(g.memory, 65 + 69.0 * (g.size() - 1));
}

TEST(AobfSolver, NodeHeuristicVariantsAgreeWithThePlainEstimate) {
    writeFile("aobf_chain_estimates.pt", "4\n0 1 2 3 \n0 -1 1 1 \n1 0 1 2 \n2 1 1 3 \n3 2 0 \n\n");
    auto s = sharedContextModel();
    ASSERT_EQ(prepareModel(*s, "aobf_chain_estimates.pt"), "");
    s->value[0] = 1;
    const std::vector<int> assignment = s->value;

    // OR node of B: per-value estimates and the first best value.
    std::map<int, double> estimates;
    int best = -2;
    const double h = s->nodeHeuristicWithMap(HeuristicKind::Dynamic, 1, 1, -1, &best, &estimates);
    EXPECT_DOUBLE_EQ(h, s->nodeHeuristic(HeuristicKind::Dynamic, 1, 1, -1));
    ASSERT_EQ(estimates.size(), 2u);
    EXPECT_DOUBLE_EQ(h, std::max(estimates[0], estimates[1]));
    EXPECT_EQ(best, estimates[1] > estimates[0] ? 1 : 0);
    int bestOnly = -2;
    EXPECT_DOUBLE_EQ(s->nodeHeuristicWithBest(HeuristicKind::Dynamic, 1, 1, -1, &bestOnly), h);
    EXPECT_EQ(bestOnly, best);

    // AND node B = 0: one estimate per pseudo-tree child, no best value.
    estimates.clear();
    const double hAnd = s->nodeHeuristicWithMap(HeuristicKind::Dynamic, 1, 1, 0, &best, &estimates);
    EXPECT_DOUBLE_EQ(hAnd, s->nodeHeuristic(HeuristicKind::Dynamic, 1, 1, 0));
    ASSERT_EQ(estimates.size(), 1u);
    EXPECT_DOUBLE_EQ(estimates.at(2), hAnd);
    EXPECT_EQ(best, -1);
    EXPECT_EQ(s->value, assignment);
}

TEST(AobfSearch, OrKeysAreNumberedInCreationOrder) {
    auto s = sharedContextModel();
    ASSERT_EQ(prepareModel(*s), "");
    Stepper st(*s, 1);
    st.solve();
    const AobfGraph& g = st.graph();
    EXPECT_EQ(st.search->keyString(g.root), "s0");
    int next = 1;
    for (uint32_t i = 0; i < g.size(); ++i)
        if (g.node(i).isOr() && i != g.root) {
            EXPECT_EQ(st.search->keyString(i), "s" + std::to_string(next++));
        }
}

std::string solvedBlock(const std::string& heuristic, double value, long nodes, double memory) {
    return "\nAOBF started ...\n   time limit:\t0\n   i-bound:\t2\n   search:\tgraph"
           "\n   heuristic:\t" +
           heuristic + "\n   out of time: no" +
           formatText("\n   optimal solution cost:\t%g (%g)", value, std::log10(value)) +
           "\n   CPU time (preproc):\tT\n   CPU time (search):\tT\n   CPU time (total):\tT" +
           formatText("\n   number of nodes:\t\t%ld", nodes) +
           formatText("\n   memory usage:\t\t%.4f MB", memory / 1048576.0) + "\nEND.\n";
}

// B with evidence on its parent A: preprocessing leaves B alone, conditioned
// on A = 1, and puts P(A = 1) into the global constant.
TEST(AobfRun, SingleVariableCountsOneNodeAndTakesTheLargestArcWeight) {
    for (HeuristicKind heuristic : {HeuristicKind::Static, HeuristicKind::Dynamic}) {
        SCOPED_TRACE(static_cast<int>(heuristic));
        auto s = makeSolver({2, 3});
        addTable(*s, {0}, {0.3, 0.7});
        addTable(*s, {0, 1}, {0.1, 0.2, 0.7, 0.5, 0.4, 0.1});
        s->setEvidence(0, 1);
        ASSERT_EQ(prepareModel(*s), "");
        ASSERT_EQ(s->numVars, 1);
        runFiles().valueFile = "aobf_single_value.txt";
        std::ostringstream out;
        EXPECT_EQ(solve(*s, searchSettings(2, 0, heuristic), out), Outcome::Solved);
        EXPECT_DOUBLE_EQ(s->solutionValue, 0.5 * 0.7);
        EXPECT_EQ(s->nodeCount, 1);
        // Root, then one AND node per value.
        EXPECT_EQ(maskTimes(out.str()),
                  solvedBlock(heuristic == HeuristicKind::Static ? "SMBE" : "DMBE", 0.35, 1,
                              65 + 3 * 69));
        EXPECT_EQ(readFile("aobf_single_value.txt"), formatText("%g", std::log10(0.35)));
    }
}

TEST(AobfRun, ModelWithoutVariablesReportsTheGlobalConstant) {
    auto s = makeSolver({2, 2});
    addTable(*s, {0}, {0.4, 0.6});
    addTable(*s, {0, 1}, {0.9, 0.1, 0.2, 0.8});
    s->setEvidence(0, 1);
    s->setEvidence(1, 1);
    ASSERT_EQ(prepareModel(*s), "");
    ASSERT_EQ(s->numVars, 0);
    runFiles().valueFile = "aobf_empty_value.txt";
    for (HeuristicKind heuristic : {HeuristicKind::Static, HeuristicKind::Dynamic}) {
        std::ostringstream out;
        EXPECT_EQ(solve(*s, searchSettings(2, 0, heuristic), out), Outcome::Solved);
        EXPECT_DOUBLE_EQ(s->solutionValue, 0.6 * 0.8);
        EXPECT_EQ(s->nodeCount, 0);
        EXPECT_NE(out.str().find("\n   number of nodes:\t\t0\n"), std::string::npos);
    }
}

TEST(AobfRun, OutOfTimeKeepsTheMarkerValue) {
    auto s = gridNetwork(10, 10, 7);
    ASSERT_EQ(prepareModel(*s), "");
    runFiles().valueFile = "aobf_timeout_value.txt";
    std::ostringstream out;
    SteppingClock clock(0.001);
    RunSettings settings = searchSettings(1, 0, HeuristicKind::Dynamic);
    settings.timeLimit = 0.005;
    settings.clock = &clock;
    ASSERT_EQ(solve(*s, settings, out), Outcome::OutOfTime);
    EXPECT_EQ(s->solutionValue, kInfiniteCost);
    std::string masked = maskField(maskTimes(out.str()), "number of nodes:\t\t", "N");
    masked = maskField(masked, "memory usage:\t\t", "M");
    EXPECT_EQ(masked,
              "\nAOBF started ...\n   time limit:\t0\n   i-bound:\t1\n   search:\tgraph"
              "\n   heuristic:\tDMBE\n   out of time: yes\n   best solution cost:\t2.14748e+09"
              "\n   no solution found: the cost above stands for none"
              "\n   CPU time (preproc):\tT\n   CPU time (search):\tT\n   CPU time (total):\tT"
              "\n   number of nodes:\t\tN\n   memory usage:\t\tM\nEND.\n");
    // No solution exists yet: the solution-value file is left empty.
    EXPECT_EQ(readFile("aobf_timeout_value.txt"), "");
    EXPECT_GE(s->searchTime, 0.005);
}

TEST(AobfRun, DynamicRunsCarryThePreprocessingTimeOver) {
    auto s = randomNetwork(3);
    ASSERT_EQ(prepareModel(*s), "");
    runFiles().valueFile = "aobf_carry_value.txt";
    // A tree time far beyond anything the compile of this small network
    // takes, however busy the machine.
    s->pseudoTreeTime = 1000;
    std::ostringstream out;
    solve(*s, searchSettings(2, 0, HeuristicKind::Dynamic), out);
    EXPECT_DOUBLE_EQ(s->preprocessTime, 1000);
    solve(*s, searchSettings(2, 0, HeuristicKind::Dynamic), out);
    EXPECT_DOUBLE_EQ(s->preprocessTime, 2000);
    // The static heuristic starts again from its compile time.
    solve(*s, searchSettings(2), out);
    EXPECT_GE(s->preprocessTime, 1000);
    EXPECT_LT(s->preprocessTime, 2000);
}

TEST(AobfRun, UnwritableValueFileIsReportedAndTheBlockStillWritten) {
    auto s = randomNetwork(5);
    ASSERT_EQ(prepareModel(*s), "");
    runFiles().valueFile = "no_such_dir/value.txt";
    std::ostringstream out, err;
    runFiles().err = &err;
    EXPECT_EQ(solve(*s, searchSettings(1), out), Outcome::Solved);
    EXPECT_EQ(err.str(), "Error opening file no_such_dir/value.txt for output.\n");
    EXPECT_NE(out.str().find("\nEND.\n"), std::string::npos);
}

}  // namespace

namespace {

// The time limit covers the compile (see the depth-first test of the same
// name): a stopped or time-consuming compile, or a stopped first pass of the
// dynamic heuristic, ends the run as a time-out, and the same solver then
// solves the model as before.
TEST(AobfRun, TimeLimitCoversTheCompile) {
    struct Case {
        HeuristicKind heuristic;
        double step;
    };
    const Case cases[] = {
        {HeuristicKind::Static, 1.0}, {HeuristicKind::Static, 0.5}, {HeuristicKind::Dynamic, 1.0}};
    auto s = gridNetwork(4, 4, 11);
    ASSERT_EQ(prepareModel(*s), "");
    runFiles().valueFile = "aobf_compile_limit_value.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.heuristic)) + " step " +
                     std::to_string(c.step));
        std::ostringstream out;
        ASSERT_EQ(solve(*s, searchSettings(2, 0, c.heuristic), out), Outcome::Solved);
        const double optimum = s->solutionValue;
        SteppingClock clock(c.step);
        RunSettings limited = searchSettings(2, 0, c.heuristic);
        limited.timeLimit = 1;
        limited.clock = &clock;
        EXPECT_EQ(solve(*s, limited, out), Outcome::OutOfTime);
        EXPECT_EQ(s->nodeCount, 0);
        EXPECT_EQ(s->solutionValue, kInfiniteCost);
        EXPECT_EQ(readFile("aobf_compile_limit_value.txt"), "");
        ASSERT_EQ(solve(*s, searchSettings(2, 0, c.heuristic), out), Outcome::Solved);
        EXPECT_DOUBLE_EQ(s->solutionValue, optimum);
    }
}

}  // namespace
