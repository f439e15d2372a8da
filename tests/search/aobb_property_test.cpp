// Every depth-first setting against exhaustive enumeration on small random
// networks: AND/OR tree and chain, static and dynamic heuristic, every i-bound
// up to width + 1, several cache bounds, both caching schemes, with and
// without greedy initial bounds. All settings of one network run on one
// solver, so stale state from an earlier run would show up as a wrong value.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/search_clock.h"
#include "driver/prepare.h"
#include "heuristics/bucket_elimination.h"
#include "model/preprocess.h"
#include "search/aobb/aobb_solver.h"
#include "structure/builder.h"
#include "support/factor_models.h"
#include "support/oracle.h"
#include "support/prepared_solvers.h"
#include "support/solve.h"

namespace {

constexpr CachingScheme kSchemes[] = {CachingScheme::Classic, CachingScheme::Adaptive};

// Two independent networks side by side: the builder has to join them.
FactorSpec disjointUnion(const FactorSpec& a, const FactorSpec& b) {
    FactorSpec net = a;
    const int shift = a.size();
    for (int v = 0; v < b.size(); ++v) {
        net.domains.push_back(b.domains[v]);
        std::vector<int> scope;
        for (int u : b.scopes[v]) scope.push_back(u + shift);
        net.scopes.push_back(scope);
        net.tables.push_back(b.tables[v]);
    }
    return net;
}

void addEvidence(std::mt19937& rng, FactorSpec& net, int count) {
    std::vector<int> vars;
    for (int v = 0; v < net.size(); ++v) vars.push_back(v);
    std::shuffle(vars.begin(), vars.end(), rng);
    for (int i = 0; i < count; ++i) {
        const int v = vars[i];
        net.evidence.push_back({v, std::uniform_int_distribution<int>(0, net.domains[v] - 1)(rng)});
    }
}

std::vector<FactorSpec> propertyNetworks() {
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const std::vector<std::pair<int, int>> gridShapes = {{2, 2}, {2, 3}, {3, 2}, {3, 3},
                                                         {2, 4}, {1, 5}, {4, 2}};
    std::vector<FactorSpec> nets;
    for (int i = 0; i < 300; ++i) {
        const bool coarse = i % 2 == 0;
        const double zeroShare = 0.05 + 0.2 * unit(rng);
        FactorSpec net;
        switch (i % 3) {
            case 0:
                net = randomDag(rng, 3 + i % 7, 1 + i % 3, coarse, zeroShare);
                break;
            case 1: {
                auto [rows, cols] = gridShapes[(i / 3) % gridShapes.size()];
                net = gridSpec(rng, rows, cols, 2 + (i / 21) % 2, coarse, zeroShare);
                break;
            }
            default: {
                const int first = 2 + i % 3;
                const int second = 1 + (i / 3) % 5;
                net = disjointUnion(randomDag(rng, first, 2, coarse, zeroShare),
                                    randomDag(rng, second, 2, coarse, zeroShare));
                break;
            }
        }
        addEvidence(rng, net, std::min(i % 3, net.size() - 2));
        nets.push_back(std::move(net));
    }
    return nets;
}

RunSettings setting(HeuristicKind heuristic, int iBound, int cBound, CachingScheme scheme,
                    BoundSource bound) {
    RunSettings run = searchSettings(iBound, cBound, heuristic);
    run.scheme = scheme;
    run.bound = bound;
    return run;
}

// Every setting of the list, then the first once more: a clean start gives
// the same search again. outcomeFits tells the outcomes the network allows.
// Counts the failed runs (reporting the first ten) and the runs.
template <class OutcomeFits>
void expectEverySettingExact(AobbSolver& solver, const PreparedNetwork& net,
                             std::vector<RunSettings> settings, OutcomeFits outcomeFits,
                             int& failures, long& runs) {
    settings.push_back(settings.front());
    std::ostringstream sink;
    long firstNodes = -1;
    for (size_t i = 0; i < settings.size(); ++i) {
        const RunSettings& s = settings[i];
        sink.str("");
        const Outcome outcome = solve(solver, s, sink);
        ++runs;
        const bool ok = outcomeFits(outcome, i) && closeRelative(solver.solutionValue, net.exact) &&
                        solver.openNodes().empty() && solver.closedNodes().empty() &&
                        !solver.holdsPropagationState();
        if (i == 0) firstNodes = solver.nodeCount;
        if (i + 1 == settings.size() && solver.nodeCount != firstNodes) {
            ADD_FAILURE() << net << " " << s << ": repeated run expanded " << solver.nodeCount
                          << " nodes, first run " << firstNodes;
        }
        if (!ok && ++failures <= 10) {
            ADD_FAILURE() << net << " " << s << ": got " << solver.solutionValue << " expected "
                          << net.exact << " outcome " << outcome;
        }
    }
}

TEST(AobbSearch, MatchesExhaustiveEnumerationOnRandomNetworks) {
    const int cBounds[] = {0, 1, 2, 100};
    int failures = 0;
    long runs = 0;
    forEachPreparedSolver(propertyNetworks(), [&](AobbSolver& solver, const PreparedNetwork& net) {
        std::vector<RunSettings> settings;
        for (HeuristicKind heuristic : {HeuristicKind::Static, HeuristicKind::Dynamic})
            for (int ib = 1; ib <= solver.inducedWidth + 1; ++ib)
                for (int cb : cBounds)
                    for (CachingScheme scheme : kSchemes)
                        for (BoundSource bound : {BoundSource::None, BoundSource::Greedy})
                            settings.push_back(setting(heuristic, ib, cb, scheme, bound));
        expectEverySettingExact(
            solver, net, settings,
            [](Outcome outcome, size_t) { return outcome == Outcome::Solved; }, failures, runs);
    });
    EXPECT_EQ(failures, 0) << "of " << runs << " runs";
}

// The local search beside the search changes the bound and the order in
// which solutions are found, never the value: from the first node on, with
// both heuristics, tree and chain, caching and greedy bounds. Its better
// solutions show as fewer nodes than the plain search needs.
TEST(AobbSearch, LocalSearchBesideTheSearchMatchesExhaustiveEnumeration) {
    int failures = 0;
    long runs = 0;
    long fewerNodes = 0;
    std::vector<FactorSpec> nets = propertyNetworks();
    forEachPreparedSolver(nets, [&](AobbSolver& solver, const PreparedNetwork& net) {
        std::vector<RunSettings> settings;
        for (HeuristicKind heuristic : {HeuristicKind::Static, HeuristicKind::Dynamic})
            for (int ib : {1, solver.inducedWidth + 1})
                for (int cb : {0, 100})
                    for (BoundSource bound : {BoundSource::None, BoundSource::Greedy}) {
                        settings.push_back(
                            setting(heuristic, ib, cb, CachingScheme::Classic, bound));
                        settings.back().localSearch = true;
                        settings.back().localSearchInterval = 1;
                    }
        expectEverySettingExact(
            solver, net, settings,
            [](Outcome outcome, size_t) { return outcome == Outcome::Solved; }, failures, runs);
        std::ostringstream sink;
        RunSettings plain =
            setting(HeuristicKind::Static, 1, 0, CachingScheme::Classic, BoundSource::None);
        solve(solver, plain, sink);
        const long plainNodes = solver.nodeCount;
        plain.localSearch = true;
        plain.localSearchInterval = 1;
        solve(solver, plain, sink);
        if (solver.nodeCount < plainNodes) ++fewerNodes;
    });
    EXPECT_EQ(failures, 0) << "of " << runs << " runs";
    EXPECT_GT(fewerNodes, 10);
}

// The bound beside every anytime line and in a time-out's result is an
// upper bound on the optimum, and never below the solution beside it: both
// heuristics, tree and chain, with and without caching and propagation,
// runs stopped after several numbers of clock readings.
TEST(AobbSearch, EveryBoundShownIsAtLeastTheOptimum) {
    std::vector<FactorSpec> nets;
    for (const FactorSpec& net : propertyNetworks())
        if (nets.size() < 100) nets.push_back(net);
    int failures = 0;
    int bounds = 0;
    int stopped = 0;
    forEachPreparedSolver(nets, [&](AobbSolver& solver, const PreparedNetwork& net) {
        if (net.exact <= 0) return;
        const double optimum = std::log10(net.exact);
        // The lines print 6 significant digits.
        const double printed = 1e-5 * std::max(1.0, std::fabs(optimum));
        for (HeuristicKind heuristic : {HeuristicKind::Static, HeuristicKind::Dynamic})
            for (int mode = 0; mode < 3; ++mode)
                for (double step : {0.0, 0.05, 0.2}) {
                    SteppingClock clock(step > 0 ? step : 1e-9);
                    RunSettings run = setting(heuristic, 1, mode == 1 ? 100 : 0,
                                              CachingScheme::Classic, BoundSource::None);
                    run.propagation = mode == 2;
                    run.anytime = true;
                    run.timeLimit = step > 0 ? 1 : 0;
                    run.clock = &clock;
                    std::ostringstream out;
                    const RunResult result =
                        solveDepthFirst(solver, run, run, out, "/dev/null", *runFiles().err);
                    std::istringstream lines(out.str());
                    for (std::string line; std::getline(lines, line);) {
                        double value = 0;
                        double bound = 0;
                        if (std::sscanf(
                                line.c_str(),
                                "    -incumbent: time %*f, nodes %*d, log10 %lf (bound %lf)",
                                &value, &bound) != 2)
                            continue;
                        ++bounds;
                        if ((bound < optimum - printed || bound < value) && ++failures <= 10)
                            ADD_FAILURE()
                                << net << " " << run << ": " << line << ", optimum " << optimum;
                    }
                    if (result.outcome != Outcome::OutOfTime || result.bound == kNoBound) continue;
                    ++stopped;
                    if (result.bound < optimum - 1e-9 && ++failures <= 10)
                        ADD_FAILURE() << net << " " << run << ": bound " << result.bound
                                      << ", optimum " << optimum;
                }
    });
    EXPECT_EQ(failures, 0);
    EXPECT_GT(bounds, 1000);
    EXPECT_GT(stopped, 50);
}

// Networks for the propagation runs: many zeros, whole zero rows (a parent
// configuration under which the child has no possible value), some networks
// with no solution of non-zero value and evidence that may be impossible.
std::vector<FactorSpec> deterministicNetworks() {
    std::mt19937 rng(20261216);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const std::vector<std::pair<int, int>> gridShapes = {{2, 2}, {2, 3}, {3, 2}, {3, 3}, {1, 5}};
    std::vector<FactorSpec> nets;
    for (int i = 0; i < 240; ++i) {
        const bool coarse = i % 2 == 0;
        const double zeroShare = 0.3 + 0.4 * unit(rng);
        FactorSpec net;
        if (i % 3 == 1) {
            auto [rows, cols] = gridShapes[(i / 3) % gridShapes.size()];
            net = gridSpec(rng, rows, cols, 2 + (i / 15) % 2, coarse, zeroShare);
        } else {
            net = randomDag(rng, 3 + i % 6, 1 + i % 3, coarse, zeroShare);
        }
        // Every row keeps one non-zero entry unless a zero row is wanted, so
        // that most networks still have solutions.
        for (int v = 0; v < net.size(); ++v) {
            const int d = net.domains[v];
            std::vector<double>& t = net.tables[v];
            for (size_t row = 0; row < t.size(); row += d)
                if (std::all_of(t.begin() + row, t.begin() + row + d,
                                [](double x) { return x == 0; }))
                    t[row + std::uniform_int_distribution<int>(0, d - 1)(rng)] = 0.5;
        }
        const int zeroRows = i % 4 == 0 ? 1 + i % 3 : 0;
        for (int z = 0; z < zeroRows; ++z) {
            const int v = std::uniform_int_distribution<int>(0, net.size() - 1)(rng);
            const int d = net.domains[v];
            const int rows = static_cast<int>(net.tables[v].size()) / d;
            const int row = std::uniform_int_distribution<int>(0, rows - 1)(rng);
            std::fill(net.tables[v].begin() + row * d, net.tables[v].begin() + (row + 1) * d, 0.0);
        }
        addEvidence(rng, net, std::min(i % 3, net.size() - 2));
        nets.push_back(std::move(net));
    }
    return nets;
}

TEST(AobbSearch, PropagationMatchesExhaustiveEnumeration) {
    const int cBounds[] = {0, 1, 2, 100};
    int failures = 0;
    int zeroNetworks = 0;
    int provedEmpty = 0;
    long runs = 0;
    forEachPreparedSolver(deterministicNetworks(), [&](AobbSolver& solver,
                                                       const PreparedNetwork& net) {
        if (net.exact == 0 && net.tree) ++zeroNetworks;
        std::vector<RunSettings> settings;
        for (HeuristicKind heuristic : {HeuristicKind::Static, HeuristicKind::Dynamic})
            for (int ib = 1; ib <= solver.inducedWidth + 1; ++ib)
                for (int cb : cBounds)
                    for (CachingScheme scheme : kSchemes) {
                        settings.push_back(setting(heuristic, ib, cb, scheme, BoundSource::None));
                        settings.back().propagation = true;
                    }
        expectEverySettingExact(
            solver, net, settings,
            [&](Outcome outcome, size_t i) {
                if (outcome == Outcome::NoSolution && i == 0) ++provedEmpty;
                return outcome == Outcome::Solved ||
                       (outcome == Outcome::NoSolution && net.exact == 0);
            },
            failures, runs);
    });
    EXPECT_EQ(failures, 0) << "of " << runs << " runs";
    // The set covers both kinds of networks without a solution: those the
    // engine proves empty before searching and those the search finds.
    EXPECT_GT(zeroNetworks, 10);
    EXPECT_GT(provedEmpty, 5);
}

// Cost-shifted heuristics keep every search exact: both tightenings, both
// heuristics, tree and chain, plain runs with and without greedy bounds and
// propagation runs, on every third network of both sets.
TEST(AobbSearch, TightenedHeuristicsMatchExhaustiveEnumeration) {
    std::vector<FactorSpec> nets;
    for (const std::vector<FactorSpec>& set : {propertyNetworks(), deterministicNetworks()})
        for (size_t k = 0; k < set.size(); k += 3) nets.push_back(set[k]);
    int failures = 0;
    long runs = 0;
    forEachPreparedSolver(nets, [&](AobbSolver& solver, const PreparedNetwork& net) {
        std::ostringstream sink;
        for (Tightening kind : {Tightening::MomentMatching, Tightening::JoinGraph}) {
            solver.buckets->tightening = kind;
            solver.buckets->tighteningRounds = 3;
            for (HeuristicKind heuristic : {HeuristicKind::Static, HeuristicKind::Dynamic})
                for (int ib = 1; ib <= solver.inducedWidth + 1; ++ib)
                    for (int mode = 0; mode < 3; ++mode) {
                        RunSettings s =
                            setting(heuristic, ib, mode == 0 ? 0 : 100, CachingScheme::Classic,
                                    mode == 1 ? BoundSource::Greedy : BoundSource::None);
                        s.propagation = mode == 2;
                        sink.str("");
                        const Outcome outcome = solve(solver, s, sink);
                        ++runs;
                        const bool ok = (outcome == Outcome::Solved ||
                                         (outcome == Outcome::NoSolution && net.exact == 0)) &&
                                        closeRelative(solver.solutionValue, net.exact);
                        if (!ok && ++failures <= 10) {
                            ADD_FAILURE()
                                << net << " " << s << " tightening " << static_cast<int>(kind)
                                << ": got " << solver.solutionValue << " expected " << net.exact
                                << " outcome " << outcome;
                        }
                    }
        }
    });
    EXPECT_EQ(failures, 0) << "of " << runs << " runs";
}

// The consistency bound keeps every search exact: each level with both
// heuristics, tree and chain, both caching schemes, greedy bounds,
// propagation, i-bound rounds and recorded assignments, on every other
// network of both sets and on Markov networks with entries far above 1.
TEST(AobbSearch, ConsistencyBoundKeepsEverySearchExact) {
    std::vector<FactorSpec> nets;
    for (const std::vector<FactorSpec>& set : {propertyNetworks(), deterministicNetworks()})
        for (size_t k = 0; k < set.size(); k += 2) nets.push_back(set[k]);
    std::mt19937 rng(3535);
    for (int i = 0; i < 40; ++i) {
        ModelShape shape;
        shape.structure = ModelShape::Structure::Factors;
        shape.variables = 4 + i % 5;
        shape.tables = 2 + i % 5;
        shape.maxArity = 2 + i % 3;
        shape.maxDomain = 2 + i % 3;
        shape.chain = true;
        shape.splitChain = i % 4 == 0;
        shape.zeroShare = i % 2 == 0 ? 0.0 : 0.3;
        shape.coarse = i % 3 == 0;
        FactorSpec m = randomModel(rng, shape);
        for (auto& t : m.tables)
            for (double& e : t) e *= 40;
        nets.push_back(std::move(m));
    }
    int failures = 0;
    long runs = 0;
    forEachPreparedSolver(nets, [&](AobbSolver& solver, const PreparedNetwork& net) {
        std::ostringstream sink;
        for (ConsistencyLevel level :
             {ConsistencyLevel::Node, ConsistencyLevel::Arc, ConsistencyLevel::Directional}) {
            std::vector<RunSettings> settings;
            for (HeuristicKind heuristic : {HeuristicKind::Static, HeuristicKind::Dynamic})
                for (int ib : {1, solver.inducedWidth + 1})
                    for (int mode = 0; mode < 5; ++mode) {
                        RunSettings s =
                            setting(heuristic, ib,
                                    mode == 0   ? 0
                                    : mode == 3 ? 2
                                                : 100,
                                    mode == 3 ? CachingScheme::Adaptive : CachingScheme::Classic,
                                    mode == 1 ? BoundSource::Greedy : BoundSource::None);
                        s.propagation = mode == 2;
                        s.recordAssignment = s.anytime = mode == 4;
                        s.consistency = level;
                        // Small models: propagated at every node but below leaves-only ones.
                        s.consistencySmallSubtree = mode == 4 ? 0 : 1;
                        settings.push_back(s);
                    }
            RunSettings rounds = setting(HeuristicKind::Static, solver.inducedWidth + 1, 100,
                                         CachingScheme::Classic, BoundSource::None);
            rounds.iBoundForTime = true;
            rounds.consistency = level;
            settings.push_back(rounds);
            RunSettings sometimes = settings.front();
            sometimes.consistencySmallSubtree = 3;
            settings.push_back(sometimes);
            for (const RunSettings& s : settings) {
                sink.str("");
                const Outcome outcome = solve(solver, s, sink);
                ++runs;
                bool ok = (outcome == Outcome::Solved ||
                           (outcome == Outcome::NoSolution && net.exact == 0)) &&
                          closeRelative(solver.solutionValue, net.exact) &&
                          solver.openNodes().empty() && solver.closedNodes().empty();
                // The recorded assignment scores the value it stands behind.
                if (ok && s.recordAssignment && net.exact > 0) {
                    std::vector<int> x = solver.bestAssignment;
                    double product = solver.globalConstant;
                    for (const auto& f : solver.functions) product *= entryAt(solver, *f, x);
                    ok = closeRelative(product, net.exact);
                }
                if (!ok && ++failures <= 10) {
                    ADD_FAILURE() << net << " " << s << ": got " << solver.solutionValue
                                  << " expected " << net.exact << " outcome " << outcome;
                }
            }
        }
    });
    EXPECT_EQ(failures, 0) << "of " << runs << " runs";
}

}  // namespace
