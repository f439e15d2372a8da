// Local-search bounds in the depth-first search: with the local bound of OR
// nodes, with the global bound of the whole model, and with both, every
// setting still finds the value of exhaustive enumeration.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "driver/prepare.h"
#include "model/preprocess.h"
#include "search/aobb/aobb_solver.h"
#include "structure/builder.h"
#include "support/factor_models.h"
#include "support/oracle.h"
#include "support/prepared_solvers.h"
#include "support/solve.h"

namespace {

std::vector<FactorSpec> networks() {
    std::mt19937 rng(31337);
    std::vector<FactorSpec> nets;
    for (int i = 0; i < 40; ++i) {
        const bool coarse = i % 2 == 0;
        const double zeroShare = i % 4 == 0 ? 0.25 : 0.05;
        FactorSpec net = i % 3 == 0 ? gridSpec(rng, 2 + i % 2, 3, 2, coarse, zeroShare)
                                    : randomDag(rng, 3 + i % 6, 1 + i % 3, coarse, zeroShare);
        if (i % 4 == 1) net.evidence.push_back({net.size() - 1, 1});
        nets.push_back(std::move(net));
    }
    return nets;
}

struct Variant {
    const char* name;
    GlobalBound globalBound;
    BoundSource bound;
    int gubMaxRuns;
};

TEST(AobbLocalSearch, EverySettingWithLocalSearchBoundsFindsTheOptimum) {
    const Variant variants[] = {
        {"ubl = gls", GlobalBound::None, BoundSource::LocalSearch, 0},
        {"ubg = gls", GlobalBound::LocalSearch, BoundSource::None, 2},
        {"ubg = gls, no tries", GlobalBound::LocalSearch, BoundSource::None, 0},
        {"ubl = gls, ubg = gls", GlobalBound::LocalSearch, BoundSource::LocalSearch, 2},
        {"ubl = mb, ubg = gls", GlobalBound::LocalSearch, BoundSource::Greedy, 2},
    };
    int failures = 0;
    forEachPreparedSolver(networks(), [&](AobbSolver& solver, const PreparedNetwork& net) {
        std::ostringstream sink;
        for (HeuristicKind heuristic : {HeuristicKind::Static, HeuristicKind::Dynamic})
            for (int ib : {1, solver.inducedWidth + 1})
                for (int cb : {0, 2})
                    for (const Variant& v : variants) {
                        RunSettings run = searchSettings(ib, cb, heuristic);
                        run.globalBound = v.globalBound;
                        run.bound = v.bound;
                        run.gubMaxRuns = v.gubMaxRuns;
                        run.gubMaxSteps = 300;
                        sink.str("");
                        const Outcome outcome = solve(solver, run, sink);
                        const bool ok = outcome == Outcome::Solved &&
                                        closeRelative(solver.solutionValue, net.exact) &&
                                        solver.openNodes().empty() && solver.closedNodes().empty();
                        if (!ok && ++failures <= 10)
                            ADD_FAILURE() << net << " " << run << " (" << v.name << "): got "
                                          << solver.solutionValue << " expected " << net.exact;
                    }
    });
    EXPECT_EQ(failures, 0);
}

// The network in the solver, preprocessed, with its pseudo tree; the
// solves write their value file into dir.
bool loadForGlobalBoundRun(AobbSolver& solver, const FactorSpec& net, const ScratchDir& dir,
                           std::ostream& out) {
    fillProblem(solver, net);
    preprocess(solver);
    runFiles().valueFile = dir.path("value.txt");
    return prepareStructure(solver, BuildOptions(), out).ok;
}

// The GUB line comes between the header and the result block and shows
// the bound that the search starts from.
TEST(AobbLocalSearch, GlobalBoundRunPrintsItsBoundAfterTheHeader) {
    std::mt19937 rng(8);
    const FactorSpec net = gridSpec(rng, 3, 3, 2, false, 0.0);
    Problem reference(0);
    fillProblem(reference, net);
    const double expected = bruteForceMpe(reference);

    AobbSolver solver(0, kProduct, kElimMax);
    std::ostringstream out;
    const ScratchDir dir("aobb_local_search");
    ASSERT_TRUE(loadForGlobalBoundRun(solver, net, dir, out));

    const std::string header =
        "\nAOBB started ...\n   time limit:\t0\n   i-bound:\t2\n   c-bound:\t0"
        "\n   cache sch:\tclassic\n   cache impl:\thash"
        "\n   heuristic:\tSMBE\n   ordering:\tSVO\n   BCP:\t\tfalse";
    // No tries: nothing found, the search starts from 0.
    RunSettings run = searchSettings(2);
    run.globalBound = GlobalBound::LocalSearch;
    run.gubMaxRuns = 0;
    out.str("");
    ASSERT_EQ(solve(solver, run, out), Outcome::Solved);
    EXPECT_EQ(out.str().rfind(header + "\n   GUB:\t\t0 (-inf)\n   out of time: no", 0), 0u)
        << out.str();

    // Enough tries on nine variables reach the optimum, which the search
    // then only confirms.
    run.gubMaxRuns = 5;
    run.gubMaxSteps = 10000;
    out.str("");
    ASSERT_EQ(solve(solver, run, out), Outcome::Solved);
    char gub[80];
    std::snprintf(gub, sizeof gub, "\n   GUB:\t\t%g (%.4f)\n", expected, std::log10(expected));
    EXPECT_EQ(out.str().rfind(header + gub, 0), 0u) << out.str();
    EXPECT_TRUE(closeRelative(solver.solutionValue, expected));
}

// Bounds far below the double range keep their exact logarithm: the search
// starts from them and the GUB line shows it.
TEST(AobbLocalSearch, BoundsBelowTheDoubleRangeStayExact) {
    const int n = 12;
    std::vector<std::vector<int>> parents(n);
    std::vector<std::vector<double>> tables = {{1e-200, 3e-200}};
    for (int v = 1; v < n; ++v) {
        parents[v] = {v - 1};
        tables.push_back({1e-250, 4e-250, 4e-250, 1e-250});
    }
    const FactorSpec net = bayesianNetwork(std::vector<int>(n, 2), parents, tables);
    // The optimum alternates 1 0 1 0 ... from x0 = 1, at 4e-250 a link.
    const double optimum = std::log10(3e-200) + (n - 1) * std::log10(4e-250);

    AobbSolver solver(0, kProduct, kElimMax);
    std::ostringstream out;
    const ScratchDir dir("aobb_local_search");
    ASSERT_TRUE(loadForGlobalBoundRun(solver, net, dir, out));
    for (BoundSource bound : {BoundSource::None, BoundSource::LocalSearch}) {
        RunSettings run = searchSettings(2);
        run.globalBound = GlobalBound::LocalSearch;
        run.bound = bound;
        run.gubMaxRuns = 5;
        run.gubMaxSteps = 10000;
        SCOPED_TRACE(testing::Message() << run);
        out.str("");
        ASSERT_EQ(solve(solver, run, out), Outcome::Solved);
        const std::string text = out.str();
        const size_t gub = text.find("\n   GUB:\t\t");
        ASSERT_NE(gub, std::string::npos) << text;
        const double shown = std::strtod(text.c_str() + text.find(" (", gub) + 2, nullptr);
        EXPECT_NEAR(shown, optimum, 1e-4) << text;
        EXPECT_NEAR(solver.solutionScaled, optimum, 1e-9 * std::fabs(optimum));
    }
}

TEST(AobbLocalSearch, LocalSearchOnlyReportsWhenAskedAndLeavesTheSolverReusable) {
    std::mt19937 rng(3);
    const FactorSpec net = randomDag(rng, 6, 2, false, 0.0);
    Problem reference(0);
    fillProblem(reference, net);
    AobbSolver solver(0, kProduct, kElimMax);
    fillProblem(solver, net);
    preprocess(solver);
    std::ostringstream out;
    ASSERT_TRUE(prepareStructure(solver, BuildOptions(), out).ok);

    out.str("");
    EXPECT_TRUE(solver.runLocalSearchOnly(1, 0, out, false).empty());
    EXPECT_EQ(out.str(), "");
    EXPECT_TRUE(solver.runLocalSearchOnly(1, 0, out, true).empty());
    // No time: the single try stays at the all-zero start.
    char best[80];
    std::snprintf(best, sizeof best, "  best %lf\n",
                  std::log10(assignmentValue(reference, std::vector<int>(6, 0))));
    EXPECT_NE(out.str().find(best), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("Ran 0 iterations, 0 of which were LMs\n"), std::string::npos);
    // The best of the try stays for the caller: the start and its score (a
    // variable joining the components may follow the model's own).
    ASSERT_GE(solver.bestAssignment.size(), 6u);
    EXPECT_EQ(std::vector<int>(solver.bestAssignment.begin(), solver.bestAssignment.begin() + 6),
              std::vector<int>(6, 0));
    EXPECT_NEAR(solver.solutionScaled,
                std::log10(assignmentValue(reference, std::vector<int>(6, 0))), 1e-9);

    const ScratchDir dir("aobb_local_search");
    runFiles().valueFile = dir.path("value.txt");
    out.str("");
    RunSettings run = searchSettings(2);
    run.bound = BoundSource::LocalSearch;
    ASSERT_EQ(solve(solver, run, out), Outcome::Solved);
    EXPECT_TRUE(closeRelative(solver.solutionValue, bruteForceMpe(reference)));
}

TEST(AobbLocalSearch, LocalSearchReportCountsTheEvidence) {
    // Every variable observed: preprocessing folds the whole network into
    // the global constant, which the reported probability still includes.
    std::mt19937 rng(12);
    FactorSpec net = randomDag(rng, 4, 2, false, 0.0);
    for (int v = 0; v < net.size(); ++v) net.evidence.push_back({v, v % net.domains[v]});
    Problem reference(0);
    fillProblem(reference, net);
    AobbSolver solver(0, kProduct, kElimMax);
    fillProblem(solver, net);
    preprocess(solver);
    std::ostringstream out;
    ASSERT_TRUE(prepareStructure(solver, BuildOptions(), out).ok);
    out.str("");
    solver.runLocalSearchOnly(1, 0, out, true);
    const double mpe = bruteForceMpe(reference);
    char line[120];
    std::snprintf(line, sizeof line, "  Best found log probability: %lf, prob: %e\n",
                  std::log10(mpe), mpe);
    EXPECT_NE(out.str().find(line), std::string::npos) << out.str();
    EXPECT_NEAR(solver.solutionScaled, std::log10(mpe), 1e-9);
}

}  // namespace
