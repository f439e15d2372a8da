// Local-search bounds in the depth-first search: with the local bound of OR
// nodes, with the global bound of the whole model, and with both, every
// setting still finds the value of exhaustive enumeration.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "aobb_fixtures.h"
#include "driver/prepare.h"
#include "model/preprocess.h"
#include "search/aobb/aobb_solver.h"
#include "structure/builder.h"
#include "support/oracle.h"
#include "support/solve.h"

namespace {

std::string scratchValueFile() {
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    return (dir / ("aobb_local_search_" + std::to_string(getpid()) + ".txt")).string();
}

std::vector<NetworkSpec> networks() {
    std::mt19937 rng(31337);
    std::vector<NetworkSpec> nets;
    for (int i = 0; i < 40; ++i) {
        const bool coarse = i % 2 == 0;
        const double zeroShare = i % 4 == 0 ? 0.25 : 0.05;
        NetworkSpec net = i % 3 == 0 ? gridSpec(rng, 2 + i % 2, 3, 2, coarse, zeroShare)
                                     : randomDag(rng, 3 + i % 6, 1 + i % 3, coarse, zeroShare);
        if (i % 4 == 1) net.evidence.push_back({net.size() - 1, 1});
        nets.push_back(std::move(net));
    }
    return nets;
}

struct Variant {
    const char* name;
    bool globalBound;
    int boundCode;
    int gubMaxRuns;
};

TEST(AobbLocalSearch, EverySettingWithLocalSearchBoundsFindsTheOptimum) {
    const Variant variants[] = {
        {"ubl = gls", false, kBoundLocalSearch, 0},
        {"ubg = gls", true, kBoundNone, 2},
        {"ubg = gls, no tries", true, kBoundNone, 0},
        {"ubl = gls, ubg = gls", true, kBoundLocalSearch, 2},
        {"ubl = mb, ubg = gls", true, kBoundGreedy, 2},
    };
    const std::vector<NetworkSpec> nets = networks();
    int failures = 0;
    for (size_t k = 0; k < nets.size(); ++k) {
        Problem reference(0);
        fillProblem(reference, nets[k]);
        const double expected = bruteForceMpe(reference);
        for (bool keepTree : {true, false}) {
            AobbSolver solver(0, kProduct, kElimMax);
            ASSERT_TRUE(prepareNetwork(solver, nets[k], keepTree));
            std::ostringstream sink;
            runFiles().valueFile = scratchValueFile();
            for (HeuristicKind heuristic : {HeuristicKind::Static, HeuristicKind::Dynamic})
                for (int ib : {1, solver.inducedWidth + 1})
                    for (int cb : {0, 2})
                        for (const Variant& v : variants) {
                            solver.gubMaxRuns = v.gubMaxRuns;
                            solver.gubMaxSteps = 300;
                            sink.str("");
                            const Outcome outcome =
                                v.globalBound ? runWithGlobalBound(solver, ib, cb, heuristic,
                                                                   v.boundCode, 0, sink, false)
                                              : runPlain(solver, ib, cb, heuristic, v.boundCode, 0,
                                                         sink, false);
                            const bool ok = outcome == Outcome::Solved &&
                                            closeRelative(solver.solutionValue, expected) &&
                                            solver.openNodes().empty() &&
                                            solver.closedNodes().empty();
                            if (!ok && ++failures <= 10)
                                ADD_FAILURE() << "network " << k << (keepTree ? " tree" : " chain")
                                              << " heuristic " << heuristic << " ib " << ib
                                              << " cb " << cb << " " << v.name << ": got "
                                              << solver.solutionValue << " expected " << expected;
                        }
        }
    }
    EXPECT_EQ(failures, 0);
    std::remove(scratchValueFile().c_str());
}

// The network in the solver, preprocessed, with its pseudo tree and a
// scratch value file.
bool loadForGlobalBoundRun(AobbSolver& solver, const NetworkSpec& net, std::ostream& out) {
    fillProblem(solver, net);
    preprocess(solver);
    runFiles().valueFile = scratchValueFile();
    return prepareStructure(solver, BuildOptions(), out).ok;
}

// The GUB line comes between the header and the result block and shows
// the bound that the search starts from.
TEST(AobbLocalSearch, GlobalBoundRunPrintsItsBoundAfterTheHeader) {
    std::mt19937 rng(8);
    const NetworkSpec net = gridSpec(rng, 3, 3, 2, false, 0.0);
    Problem reference(0);
    fillProblem(reference, net);
    const double expected = bruteForceMpe(reference);

    AobbSolver solver(0, kProduct, kElimMax);
    std::ostringstream out;
    ASSERT_TRUE(loadForGlobalBoundRun(solver, net, out));

    const std::string header =
        "\nAOBB started ...\n   time limit:\t0\n   i-bound:\t2\n   c-bound:\t0"
        "\n   cache sch:\tclassic\n   cache impl:\thash"
        "\n   heuristic:\tSMBE\n   ordering:\tSVO\n   BCP:\t\tfalse";
    // No tries: nothing found, the search starts from 0.
    solver.gubMaxRuns = 0;
    out.str("");
    ASSERT_EQ(runWithGlobalBound(solver, 2, 0, HeuristicKind::Static, kBoundNone, 0, out, false),
              Outcome::Solved);
    EXPECT_EQ(out.str().rfind(header + "\n   GUB:\t\t0 (-inf)\n   out of time: no", 0), 0u)
        << out.str();

    // Enough tries on nine variables reach the optimum, which the search
    // then only confirms.
    solver.gubMaxRuns = 5;
    solver.gubMaxSteps = 10000;
    out.str("");
    ASSERT_EQ(runWithGlobalBound(solver, 2, 0, HeuristicKind::Static, kBoundNone, 0, out, false),
              Outcome::Solved);
    char gub[80];
    std::snprintf(gub, sizeof gub, "\n   GUB:\t\t%g (%.4f)\n", expected, std::log10(expected));
    EXPECT_EQ(out.str().rfind(header + gub, 0), 0u) << out.str();
    EXPECT_TRUE(closeRelative(solver.solutionValue, expected));
    std::remove(scratchValueFile().c_str());
}

// Bounds far below the double range keep their exact logarithm: the search
// starts from them and the GUB line shows it.
TEST(AobbLocalSearch, BoundsBelowTheDoubleRangeStayExact) {
    NetworkSpec net;
    const int n = 12;
    net.domains.assign(n, 2);
    net.parents.resize(n);
    net.tables.push_back({1e-200, 3e-200});
    for (int v = 1; v < n; ++v) {
        net.parents[v] = {v - 1};
        net.tables.push_back({1e-250, 4e-250, 4e-250, 1e-250});
    }
    // The optimum alternates 1 0 1 0 ... from x0 = 1, at 4e-250 a link.
    const double optimum = std::log10(3e-200) + (n - 1) * std::log10(4e-250);

    AobbSolver solver(0, kProduct, kElimMax);
    std::ostringstream out;
    ASSERT_TRUE(loadForGlobalBoundRun(solver, net, out));
    solver.gubMaxRuns = 5;
    solver.gubMaxSteps = 10000;
    for (int boundCode : {kBoundNone, kBoundLocalSearch}) {
        SCOPED_TRACE(boundCode);
        out.str("");
        ASSERT_EQ(runWithGlobalBound(solver, 2, 0, HeuristicKind::Static, boundCode, 0, out, false),
                  Outcome::Solved);
        const std::string text = out.str();
        const size_t gub = text.find("\n   GUB:\t\t");
        ASSERT_NE(gub, std::string::npos) << text;
        const double shown = std::strtod(text.c_str() + text.find(" (", gub) + 2, nullptr);
        EXPECT_NEAR(shown, optimum, 1e-4) << text;
        EXPECT_NEAR(solver.solutionScaled, optimum, 1e-9 * std::fabs(optimum));
    }
    std::remove(scratchValueFile().c_str());
}

TEST(AobbLocalSearch, LocalSearchOnlyReportsWhenAskedAndLeavesTheSolverReusable) {
    std::mt19937 rng(3);
    const NetworkSpec net = randomDag(rng, 6, 2, false, 0.0);
    Problem reference(0);
    fillProblem(reference, net);
    AobbSolver solver(0, kProduct, kElimMax);
    fillProblem(solver, net);
    preprocess(solver);
    std::ostringstream out;
    ASSERT_TRUE(prepareStructure(solver, BuildOptions(), out).ok);

    out.str("");
    EXPECT_EQ(solver.runLocalSearchOnly(1, 0, out, false), 0);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(solver.runLocalSearchOnly(1, 0, out, true), 0);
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

    runFiles().valueFile = scratchValueFile();
    out.str("");
    ASSERT_EQ(runPlain(solver, 2, 0, HeuristicKind::Static, kBoundLocalSearch, 0, out, false),
              Outcome::Solved);
    EXPECT_TRUE(closeRelative(solver.solutionValue, bruteForceMpe(reference)));
    std::remove(scratchValueFile().c_str());
}

TEST(AobbLocalSearch, LocalSearchReportCountsTheEvidence) {
    // Every variable observed: preprocessing folds the whole network into
    // the global constant, which the reported probability still includes.
    std::mt19937 rng(12);
    NetworkSpec net = randomDag(rng, 4, 2, false, 0.0);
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
