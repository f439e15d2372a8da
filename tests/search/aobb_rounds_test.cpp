// Runs that pick their i-bound for the time against exhaustive enumeration:
// budgets forced tiny so that most runs stop several searches and recompile,
// each search starting from the best solution of the one before.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/search_clock.h"
#include "heuristics/bucket_elimination.h"
#include "search/aobb/aobb_solver.h"
#include "support/factor_models.h"
#include "support/oracle.h"
#include "support/prepared_solvers.h"
#include "support/solve.h"

namespace {

// Large enough that a search of one node per round rarely proves anything
// at a small i-bound; no evidence, so the solver keeps the model's
// numbering and an assignment can be scored on the model itself.
std::vector<FactorSpec> roundNetworks() {
    std::mt19937 rng(20261217);
    std::vector<FactorSpec> nets;
    for (int i = 0; i < 16; ++i) {
        const bool coarse = i % 2 == 0;
        const double zeroShare = i % 3 == 0 ? 0.4 : 0.05;
        if (i % 2 == 0)
            nets.push_back(randomDag(rng, 13 + i % 3, 4, coarse, zeroShare));
        else
            nets.push_back(gridSpec(rng, 4, 4, 2, coarse, zeroShare));
    }
    return nets;
}

int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The model's value of the solver's best assignment (its first variables
// are the model's; a variable joining components may follow).
double scoreOf(const FactorSpec& net, const std::vector<int>& assignment) {
    Problem reference(0);
    fillProblem(reference, net);
    if (assignment.size() < static_cast<size_t>(net.size())) return -1;
    return assignmentValue(reference,
                           std::vector<int>(assignment.begin(), assignment.begin() + net.size()));
}

TEST(AobbRounds, EveryRoundScheduleFindsTheExactValueAndItsAssignment) {
    struct Schedule {
        const char* name;
        IBoundRoundSizes sizes;
    };
    const Schedule schedules[] = {
        {"every i-bound, one node each", {0, 1, 1e18, 1e18, 1}},
        {"every i-bound, 300 nodes each", {0, 1, 1e18, 1e18, 300}},
        {"fourfold tables, one node each", {0, 4, 1e18, 1e18, 1}},
        // A round goes on past its one node whenever its progress says it
        // ends within the next tables' bytes in nodes.
        {"every i-bound, one node each, extended", {0, 1, 1e18, 1e18, 1, 1e18}},
    };
    const std::vector<FactorSpec> nets = roundNetworks();
    int runs = 0;
    int recompiled = 0;
    int severalRounds = 0;
    forEachPreparedSolver(nets, [&](AobbSolver& solver, const PreparedNetwork& net) {
        for (Tightening tightening : {Tightening::None, Tightening::MomentMatching}) {
            solver.buckets->tightening = tightening;
            for (const Schedule& schedule : schedules) {
                for (int cBound : {0, 100}) {
                    RunSettings run = searchSettings(solver.inducedWidth + 1, cBound);
                    run.iBoundForTime = true;
                    run.roundSizes = schedule.sizes;
                    run.recordAssignment = true;
                    run.trace = true;
                    SCOPED_TRACE(testing::Message()
                                 << net << " " << schedule.name << " cb " << cBound << " tighten "
                                 << static_cast<int>(tightening));
                    std::ostringstream out;
                    const RunResult result =
                        solveDepthFirst(solver, run, run, out, "/dev/null", *runFiles().err);
                    ASSERT_EQ(result.outcome, Outcome::Solved);
                    EXPECT_TRUE(closeRelative(solver.solutionValue, net.exact))
                        << solver.solutionValue << " expected " << net.exact;
                    if (net.exact > 0) {
                        EXPECT_TRUE(closeRelative(scoreOf(nets[net.index], solver.bestAssignment),
                                                  net.exact));
                    }
                    EXPECT_TRUE(solver.openNodes().empty() && solver.closedNodes().empty());
                    // The result names the i-bound the proof came from; the
                    // header the cap.
                    EXPECT_NE(out.str().find(formatText("\n   i-bound used:\t%d", result.iBound)),
                              std::string::npos);
                    EXPECT_EQ(solver.runSettings().iBound, run.iBound);
                    const int stopped = countOf(out.str(), "\n    -round: ");
                    // Every round ends with its log10 line, the last one,
                    // which proved the value, too: that value is its
                    // solution and its bound, over every round's nodes.
                    EXPECT_EQ(countOf(out.str(), "\n    -round end: "), stopped + 1);
                    const std::string last = formatText(", nodes %ld, log10 %g (bound %g)\n",
                                                        result.nodes, result.scaled, result.scaled);
                    const size_t end = out.str().rfind("\n    -round end: ");
                    EXPECT_EQ(out.str().find(last, end),
                              out.str().find("\n", end + 1) + 1 - last.size())
                        << out.str();
                    ++runs;
                    if (stopped > 0) ++recompiled;
                    if (stopped > 1) ++severalRounds;
                }
            }
        }
    });
    // Most runs recompile, a good share of them more than once.
    EXPECT_GT(recompiled, runs / 2);
    EXPECT_GT(severalRounds, 20);
}

// A round whose progress says it ends within what the next compile costs
// goes on instead of recompiling: never more rounds than without the
// extension (the i-bounds are the same), fewer on some networks, and the
// same exact value.
TEST(AobbRounds, ARoundNearItsEndGoesOnPastItsBudget) {
    const std::vector<FactorSpec> nets = roundNetworks();
    int fewer = 0;
    forEachPreparedSolver(nets, [&](AobbSolver& solver, const PreparedNetwork& net) {
        int rounds[2] = {0, 0};
        for (int extended : {0, 1}) {
            RunSettings run = searchSettings(solver.inducedWidth + 1);
            run.iBoundForTime = true;
            run.roundSizes = {0, 1, 1e18, 1e18, 30, extended ? 1e18 : 0};
            run.trace = true;
            SCOPED_TRACE(testing::Message() << net << " extended " << extended);
            std::ostringstream out;
            const RunResult result =
                solveDepthFirst(solver, run, run, out, "/dev/null", *runFiles().err);
            ASSERT_EQ(result.outcome, Outcome::Solved);
            EXPECT_TRUE(closeRelative(solver.solutionValue, net.exact));
            rounds[extended] = countOf(out.str(), "\n    -round: ");
        }
        EXPECT_LE(rounds[1], rounds[0]) << net;
        if (rounds[1] < rounds[0]) ++fewer;
    });
    EXPECT_GT(fewer, 3);
}

// The time limit covers every round: a run stopped in a later round keeps
// the best solution of the earlier ones, with its assignment, and never
// reports more than the optimum.
TEST(AobbRounds, ATimeOutKeepsTheBestSolutionOfTheRoundsBefore) {
    const std::vector<FactorSpec> nets = roundNetworks();
    int keptFromEarlierRounds = 0;
    forEachPreparedSolver(nets, [&](AobbSolver& solver, const PreparedNetwork& net) {
        for (double step : {0.001, 0.005, 0.02, 0.1}) {
            SteppingClock clock(step);
            RunSettings run = searchSettings(solver.inducedWidth + 1);
            run.iBoundForTime = true;
            run.roundSizes = {0, 1, 1e18, 1e18, 30};
            run.recordAssignment = true;
            run.trace = true;
            run.timeLimit = 1;
            run.clock = &clock;
            SCOPED_TRACE(testing::Message() << net << " step " << step);
            std::ostringstream out;
            const RunResult result =
                solveDepthFirst(solver, run, run, out, "/dev/null", *runFiles().err);
            if (result.outcome == Outcome::Solved) {
                EXPECT_TRUE(closeRelative(solver.solutionValue, net.exact));
                continue;
            }
            ASSERT_EQ(result.outcome, Outcome::OutOfTime);
            if (!result.found) continue;
            EXPECT_LE(solver.solutionValue, net.exact * (1 + 1e-9));
            EXPECT_TRUE(closeRelative(scoreOf(nets[net.index], solver.bestAssignment),
                                      solver.solutionValue));
            if (countOf(out.str(), "\n    -round: ") > 0) ++keptFromEarlierRounds;
        }
    });
    EXPECT_GT(keptFromEarlierRounds, 5);
}

// With the local search beside the rounds, a run proves the exact value or,
// stopped, reports a value no larger whose assignment scores it; the
// anytime lines count time and nodes from the start of the solve, so
// neither goes down from one line to the next across the rounds.
TEST(AobbRounds, LocalSearchBesideTheRoundsKeepsThemExact) {
    const std::vector<FactorSpec> nets = roundNetworks();
    int solved = 0;
    int stopped = 0;
    forEachPreparedSolver(nets, [&](AobbSolver& solver, const PreparedNetwork& net) {
        for (double step : {0.0, 0.02, 0.1}) {
            SteppingClock clock(step > 0 ? step : 1e-9);
            RunSettings run = searchSettings(solver.inducedWidth + 1);
            run.iBoundForTime = true;
            run.roundSizes = {0, 1, 1e18, 1e18, 30};
            run.localSearch = true;
            run.localSearchInterval = 1;
            run.anytime = true;
            run.timeLimit = step > 0 ? 1 : 0;
            run.clock = &clock;
            SCOPED_TRACE(testing::Message() << net << " step " << step);
            std::ostringstream out;
            const RunResult result =
                solveDepthFirst(solver, run, run, out, "/dev/null", *runFiles().err);
            if (!result.found) continue;
            if (result.outcome == Outcome::Solved) {
                ++solved;
                EXPECT_TRUE(closeRelative(solver.solutionValue, net.exact));
            } else {
                ++stopped;
                EXPECT_LE(solver.solutionValue, net.exact * (1 + 1e-9));
                EXPECT_GE(result.bound, result.scaled);
            }
            EXPECT_TRUE(closeRelative(scoreOf(nets[net.index], solver.bestAssignment),
                                      solver.solutionValue));
            double seconds = 0;
            long nodes = 0;
            std::istringstream lines(out.str());
            for (std::string line; std::getline(lines, line);) {
                double t = 0;
                long n = 0;
                if (std::sscanf(line.c_str(), "    -incumbent: time %lf, nodes %ld", &t, &n) != 2)
                    continue;
                EXPECT_GE(t, seconds) << line;
                EXPECT_GE(n, nodes) << line;
                seconds = t;
                nodes = n;
            }
        }
    });
    EXPECT_GT(solved, 10);
    EXPECT_GT(stopped, 5);
}

}  // namespace
