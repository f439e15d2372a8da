// Every depth-first setting against exhaustive enumeration on small random
// networks: AND/OR tree and chain, static and dynamic heuristic, every i-bound
// up to width + 1, several cache bounds, both caching schemes, with and
// without greedy initial bounds. All settings of one network run on one
// solver, so stale state from an earlier run would show up as a wrong value.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "aobb_fixtures.h"
#include "driver/prepare.h"
#include "heuristics/bucket_elimination.h"
#include "model/preprocess.h"
#include "search/aobb/aobb_solver.h"
#include "structure/builder.h"
#include "support/oracle.h"
#include "support/solve.h"

namespace {

// Two independent networks side by side: the builder has to join them.
NetworkSpec disjointUnion(const NetworkSpec& a, const NetworkSpec& b) {
    NetworkSpec net = a;
    const int shift = a.size();
    for (int v = 0; v < b.size(); ++v) {
        net.domains.push_back(b.domains[v]);
        std::vector<int> ps;
        for (int u : b.parents[v]) ps.push_back(u + shift);
        net.parents.push_back(ps);
        net.tables.push_back(b.tables[v]);
    }
    return net;
}

void addEvidence(std::mt19937& rng, NetworkSpec& net, int count) {
    std::vector<int> vars;
    for (int v = 0; v < net.size(); ++v) vars.push_back(v);
    std::shuffle(vars.begin(), vars.end(), rng);
    for (int i = 0; i < count; ++i) {
        const int v = vars[i];
        net.evidence.push_back({v, std::uniform_int_distribution<int>(0, net.domains[v] - 1)(rng)});
    }
}

std::vector<NetworkSpec> propertyNetworks() {
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const std::vector<std::pair<int, int>> gridShapes = {{2, 2}, {2, 3}, {3, 2}, {3, 3},
                                                         {2, 4}, {1, 5}, {4, 2}};
    std::vector<NetworkSpec> nets;
    for (int i = 0; i < 300; ++i) {
        const bool coarse = i % 2 == 0;
        const double zeroShare = 0.05 + 0.2 * unit(rng);
        NetworkSpec net;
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

// Every run rewrites the solution-value file; on a disk file system that
// costs milliseconds per run, so memory-backed storage is used when present.
std::string scratchValueFile() {
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    return (dir / ("aobb_property_" + std::to_string(getpid()) + ".txt")).string();
}

struct Setting {
    HeuristicKind heuristic;
    int iBound;
    int cBound;
    int scheme;
    int bound;
};

std::string describe(int net, bool tree, const Setting& s) {
    std::ostringstream text;
    text << "network " << net << (tree ? " tree" : " chain") << " heuristic " << s.heuristic
         << " ib " << s.iBound << " cb " << s.cBound << " scheme " << s.scheme << " bound "
         << s.bound;
    return text.str();
}

TEST(AobbSearch, MatchesExhaustiveEnumerationOnRandomNetworks) {
    const std::vector<NetworkSpec> nets = propertyNetworks();
    const int cBounds[] = {0, 1, 2, 100};
    int failures = 0;
    long runs = 0;
    for (int k = 0; k < static_cast<int>(nets.size()); ++k) {
        Problem reference(0);
        fillProblem(reference, nets[k]);
        const double expected = bruteForceMpe(reference);
        for (bool keepTree : {true, false}) {
            AobbSolver solver(0, kProduct, kElimMax);
            ASSERT_TRUE(prepareNetwork(solver, nets[k], keepTree));
            std::ostringstream sink;
            runFiles().valueFile = scratchValueFile();

            std::vector<Setting> settings;
            for (HeuristicKind heuristic : {HeuristicKind::Static, HeuristicKind::Dynamic})
                for (int ib = 1; ib <= solver.inducedWidth + 1; ++ib)
                    for (int cb : cBounds)
                        for (int scheme : {1, 2})
                            for (int bound : {kBoundNone, kBoundGreedy})
                                settings.push_back({heuristic, ib, cb, scheme, bound});
            // The first setting once more at the end: a clean start gives
            // the same search again.
            settings.push_back(settings.front());
            long firstNodes = -1;
            for (size_t i = 0; i < settings.size(); ++i) {
                const Setting& s = settings[i];
                solver.cacheScheme = s.scheme;
                sink.str("");
                const Outcome outcome =
                    runPlain(solver, s.iBound, s.cBound, s.heuristic, s.bound, 0, sink, false);
                ++runs;
                const bool ok = outcome == Outcome::Solved &&
                                closeRelative(solver.solutionValue, expected) &&
                                solver.openNodes().empty() && solver.closedNodes().empty();
                if (i == 0) firstNodes = solver.nodeCount;
                if (i + 1 == settings.size() && solver.nodeCount != firstNodes) {
                    ADD_FAILURE() << describe(k, keepTree, s) << ": repeated run expanded "
                                  << solver.nodeCount << " nodes, first run " << firstNodes;
                }
                if (!ok && ++failures <= 10) {
                    ADD_FAILURE() << describe(k, keepTree, s) << ": got " << solver.solutionValue
                                  << " expected " << expected << " outcome " << outcome;
                }
            }
        }
    }
    EXPECT_EQ(failures, 0) << "of " << runs << " runs";
    std::remove(scratchValueFile().c_str());
}

// Networks for the propagation runs: many zeros, whole zero rows (a parent
// configuration under which the child has no possible value), some networks
// with no solution of non-zero value and evidence that may be impossible.
std::vector<NetworkSpec> deterministicNetworks() {
    std::mt19937 rng(20261216);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const std::vector<std::pair<int, int>> gridShapes = {{2, 2}, {2, 3}, {3, 2}, {3, 3}, {1, 5}};
    std::vector<NetworkSpec> nets;
    for (int i = 0; i < 240; ++i) {
        const bool coarse = i % 2 == 0;
        const double zeroShare = 0.3 + 0.4 * unit(rng);
        NetworkSpec net;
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
            const int rows = net.tableSize(v) / d;
            const int row = std::uniform_int_distribution<int>(0, rows - 1)(rng);
            std::fill(net.tables[v].begin() + row * d, net.tables[v].begin() + (row + 1) * d, 0.0);
        }
        addEvidence(rng, net, std::min(i % 3, net.size() - 2));
        nets.push_back(std::move(net));
    }
    return nets;
}

TEST(AobbSearch, PropagationMatchesExhaustiveEnumeration) {
    const std::vector<NetworkSpec> nets = deterministicNetworks();
    const int cBounds[] = {0, 1, 2, 100};
    int failures = 0;
    int zeroNetworks = 0;
    int provedEmpty = 0;
    long runs = 0;
    for (int k = 0; k < static_cast<int>(nets.size()); ++k) {
        Problem reference(0);
        fillProblem(reference, nets[k]);
        const double expected = bruteForceMpe(reference);
        if (expected == 0) ++zeroNetworks;
        for (bool keepTree : {true, false}) {
            AobbSolver solver(0, kProduct, kElimMax);
            ASSERT_TRUE(prepareNetwork(solver, nets[k], keepTree));
            std::ostringstream sink;
            runFiles().valueFile = scratchValueFile();

            std::vector<Setting> settings;
            for (HeuristicKind heuristic : {HeuristicKind::Static, HeuristicKind::Dynamic})
                for (int ib = 1; ib <= solver.inducedWidth + 1; ++ib)
                    for (int cb : cBounds)
                        for (int scheme : {1, 2})
                            settings.push_back({heuristic, ib, cb, scheme, 0});
            settings.push_back(settings.front());
            long firstNodes = -1;
            for (size_t i = 0; i < settings.size(); ++i) {
                const Setting& s = settings[i];
                solver.cacheScheme = s.scheme;
                sink.str("");
                const Outcome outcome =
                    runWithPropagation(solver, s.iBound, s.cBound, s.heuristic, 0, sink, false);
                ++runs;
                if (outcome == Outcome::NoSolution && i == 0) ++provedEmpty;
                const bool ok = (outcome == Outcome::Solved ||
                                 (outcome == Outcome::NoSolution && expected == 0)) &&
                                closeRelative(solver.solutionValue, expected) &&
                                solver.openNodes().empty() && solver.closedNodes().empty() &&
                                !solver.holdsPropagationState();
                if (i == 0) firstNodes = solver.nodeCount;
                if (i + 1 == settings.size() && solver.nodeCount != firstNodes) {
                    ADD_FAILURE() << describe(k, keepTree, s) << ": repeated run expanded "
                                  << solver.nodeCount << " nodes, first run " << firstNodes;
                }
                if (!ok && ++failures <= 10) {
                    ADD_FAILURE() << describe(k, keepTree, s) << ": got " << solver.solutionValue
                                  << " expected " << expected << " outcome " << outcome;
                }
            }
        }
    }
    EXPECT_EQ(failures, 0) << "of " << runs << " runs";
    // The set covers both kinds of networks without a solution: those the
    // engine proves empty before searching and those the search finds.
    EXPECT_GT(zeroNetworks, 10);
    EXPECT_GT(provedEmpty, 5);
    std::remove(scratchValueFile().c_str());
}

// Cost-shifted heuristics keep every search exact: both tightenings, both
// heuristics, tree and chain, plain runs with and without greedy bounds and
// propagation runs, on every third network of both sets.
TEST(AobbSearch, TightenedHeuristicsMatchExhaustiveEnumeration) {
    std::vector<NetworkSpec> nets;
    for (const std::vector<NetworkSpec>& set : {propertyNetworks(), deterministicNetworks()})
        for (size_t k = 0; k < set.size(); k += 3) nets.push_back(set[k]);
    int failures = 0;
    long runs = 0;
    for (int k = 0; k < static_cast<int>(nets.size()); ++k) {
        Problem reference(0);
        fillProblem(reference, nets[k]);
        const double expected = bruteForceMpe(reference);
        for (bool keepTree : {true, false}) {
            AobbSolver solver(0, kProduct, kElimMax);
            ASSERT_TRUE(prepareNetwork(solver, nets[k], keepTree));
            std::ostringstream sink;
            runFiles().valueFile = scratchValueFile();
            for (Tightening kind : {Tightening::MomentMatching, Tightening::JoinGraph}) {
                solver.buckets->tightening = kind;
                solver.buckets->tighteningRounds = 3;
                for (HeuristicKind heuristic : {HeuristicKind::Static, HeuristicKind::Dynamic})
                    for (int ib = 1; ib <= solver.inducedWidth + 1; ++ib)
                        for (int mode = 0; mode < 3; ++mode) {
                            const Setting s{heuristic, ib, mode == 0 ? 0 : 100, 1,
                                            mode == 1 ? kBoundGreedy : kBoundNone};
                            sink.str("");
                            const Outcome outcome =
                                mode == 2 ? runWithPropagation(solver, ib, s.cBound, heuristic, 0,
                                                               sink, false)
                                          : runPlain(solver, ib, s.cBound, heuristic, s.bound, 0,
                                                     sink, false);
                            ++runs;
                            const bool ok = (outcome == Outcome::Solved ||
                                             (outcome == Outcome::NoSolution && expected == 0)) &&
                                            closeRelative(solver.solutionValue, expected);
                            if (!ok && ++failures <= 10) {
                                ADD_FAILURE() << describe(k, keepTree, s) << " tightening "
                                              << static_cast<int>(kind) << " mode " << mode
                                              << ": got " << solver.solutionValue << " expected "
                                              << expected << " outcome " << outcome;
                            }
                        }
            }
        }
    }
    EXPECT_EQ(failures, 0) << "of " << runs << " runs";
    std::remove(scratchValueFile().c_str());
}

}  // namespace
