// Every algorithm code with "determinism = yes", through the program, on
// small networks with many zeros and evidence: the exact codes write the
// MPE of exhaustive enumeration and an assignment of that value in the
// input file's numbering, code 1 a bound no lower, and every run prints the
// "Determinism:" line. The same with the dominated values removed as well
// ("prune = yes"), whose assignments must come back in the input's values.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/factor_models.h"
#include "support/oracle.h"
#include "support/program_run.h"
#include "support/scratch_dir.h"

namespace {

::testing::Environment* const ownDirectory =
    ::testing::AddGlobalTestEnvironment(new OwnDirectory("determinism"));

struct Output {
    int status;
    std::string out;
    std::string value;
    std::string assignment;
};

Output solveNetwork(const FactorSpec& net, int code, const std::string& extra = "") {
    std::remove("value.txt");
    std::remove("assignment.txt");
    std::ofstream("params.txt") << "a = " << code
                                << "\nh = minfill\nib = 3\ncb = 2\ndeterminism = yes\n"
                                   "assignment = assignment.txt\n"
                                << extra;
    std::vector<std::string> files;
    if (code == 80) {
        writeBayesText(net, "net.txt", true, true);
        files = {"net.txt"};
    } else {
        writeNetwork(net, "net.net");
        writeEvidence(net, "net.evid");
        files = {"net.net", "net.evid"};
    }
    files.push_back("params.txt");
    files.push_back("value.txt");
    const ProgramRun run = runTolvane(files);
    return {run.status, run.out, readFile("value.txt"), readFile("assignment.txt")};
}

// The assignment file's values ("MPE", the count, the values), or empty.
std::vector<int> readAssignment(const std::string& text) {
    std::istringstream in(text);
    std::string head;
    int n = 0;
    std::vector<int> x;
    if (!(in >> head >> n) || head != "MPE") return x;
    x.resize(n);
    for (int& a : x) in >> a;
    return x;
}

// The value file holds six significant digits; the assignment file is
// checked exactly.
bool closeLog10(double got, double expected) {
    return std::abs(got - expected) <= 1e-5 * std::max(1.0, std::abs(expected));
}

const int kCodes[] = {1, 3, 4, 30, 40, 300, 400, 3000, 4000, 9, 10};

// Checks every code on net, with the extra parameter lines; returns the
// line of code 3 that starts with `line`.
std::string checkEveryCode(const FactorSpec& net, const std::string& extra = "",
                           const std::string& lineStart = "Determinism: ") {
    const double mpe = mpeOf(net);
    std::string line;
    for (int code : kCodes) {
        SCOPED_TRACE("code " + std::to_string(code));
        const Output o = solveNetwork(net, code, extra);
        EXPECT_EQ(o.status, 0) << o.out;
        const size_t at = o.out.find("\n" + lineStart);
        EXPECT_NE(at, std::string::npos) << o.out;
        if (at == std::string::npos) continue;
        const std::string found = o.out.substr(at + 1, o.out.find('\n', at + 1) - at - 1);
        if (code == 3) line = found;
        if (mpe == 0) {
            // Proved by the propagation: value 0 from every code. Otherwise
            // code 1 gives a bound, and the clause codes may find the
            // conflict themselves (no value file).
            const bool proved = found == "Determinism: no solution of non-zero value";
            if (proved || (code != 1 && code < 300)) {
                EXPECT_EQ(o.value, "-inf") << o.out;
            } else if (code >= 300) {
                EXPECT_TRUE(o.value == "-inf" || o.value.empty()) << o.value;
            }
            continue;
        }
        const double got = std::strtod(o.value.c_str(), nullptr);
        if (code == 1) {
            EXPECT_GE(got, std::log10(mpe) - 1e-5 * std::max(1.0, -std::log10(mpe))) << o.value;
            continue;
        }
        EXPECT_TRUE(closeLog10(got, std::log10(mpe))) << o.value << " vs " << std::log10(mpe);
        const std::vector<int> x = readAssignment(o.assignment);
        EXPECT_EQ(x.size(), net.domains.size()) << o.assignment;
        if (x.size() != net.domains.size()) continue;
        for (auto [v, a] : net.evidence) EXPECT_EQ(x[v], a) << v;
        Problem p(0);
        fillProblem(p, net);
        EXPECT_TRUE(closeRelative(assignmentValue(p, x), mpe)) << o.assignment;
    }
    return line;
}

// x0 -> x1 -> ... -> x(n-1), each link copying its parent.
FactorSpec copyChain(int n) {
    std::vector<std::vector<int>> parents(n);
    std::vector<std::vector<double>> tables = {{0.3, 0.7}};
    for (int v = 1; v < n; ++v) {
        parents[v] = {v - 1};
        tables.push_back({0.9, 0.1, 0, 1});  // x = 1 forces its child to 1
    }
    return bayesianNetwork(std::vector<int>(n, 2), parents, tables);
}

TEST(DeterminismProgram, RandomNetworksWithManyZerosMatchEnumeration) {
    std::mt19937 rng(1717);
    int nonZero = 0;
    for (int trial = 0; trial < 8; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const double zeroShare = 0.2 + 0.05 * (trial % 3);
        FactorSpec net = trial < 6 ? randomDag(rng, 9, 3, trial % 2 == 0, zeroShare)
                                   : gridSpec(rng, 3, 3, 3, false, zeroShare);
        for (int v = 0; v < net.size(); v += 4)
            net.evidence.push_back(
                {v, std::uniform_int_distribution<int>(0, net.domains[v] - 1)(rng)});
        if (mpeOf(net) > 0) ++nonZero;
        checkEveryCode(net);
    }
    EXPECT_GE(nonZero, 4);
}

TEST(DeterminismProgram, NetworkWithoutNonZeroSolution) {
    FactorSpec net = copyChain(6);
    net.evidence = {{0, 1}, {5, 0}};
    EXPECT_EQ(checkEveryCode(net), "Determinism: no solution of non-zero value");
}

TEST(DeterminismProgram, PropagationFixesEveryVariable) {
    FactorSpec net = copyChain(6);
    net.evidence = {{0, 1}};
    EXPECT_EQ(mpeOf(net), 0.7);
    EXPECT_EQ(checkEveryCode(net), "Determinism: removed 5 variables and 0 values");
}

// Values are removed, not only variables: x1 loses one of three values.
TEST(DeterminismProgram, RemovedValuesAreCounted) {
    FactorSpec net =
        bayesianNetwork({2, 3, 2}, {{}, {0}, {1}},
                        {{0.4, 0.6}, {0, 0.5, 0.5, 0.2, 0.3, 0.5}, {0.3, 0.7, 0.6, 0.4, 0.5, 0.5}});
    net.evidence = {{0, 0}};
    EXPECT_EQ(checkEveryCode(net), "Determinism: removed 0 variables and 1 values");
}

// Every code on random networks with evidence on every third variable,
// with the extra settings, their header line present.
void checkRandomNetworks(unsigned seed, const std::string& extra, const std::string& lineStart) {
    std::mt19937 rng(seed);
    for (int trial = 0; trial < 4; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        FactorSpec net = randomDag(rng, 8, 3, trial % 2 == 0, 0.2);
        for (int v = 0; v < net.size(); v += 3)
            net.evidence.push_back(
                {v, std::uniform_int_distribution<int>(0, net.domains[v] - 1)(rng)});
        checkEveryCode(net, extra, lineStart);
    }
}

// Code 80 (local search on the text format) runs on the smaller model too.
TEST(DeterminismProgram, LocalSearchCodePrintsTheLine) {
    FactorSpec net = copyChain(6);
    net.evidence = {{0, 1}};
    const Output o = solveNetwork(net, 80);
    EXPECT_EQ(o.status, 0) << o.out;
    EXPECT_NE(o.out.find("\nDeterminism: removed 5 variables and 0 values"), std::string::npos)
        << o.out;
}

// Dominated values removed too: the values and assignments stay those of
// the input.
TEST(DeterminismProgram, DominatedValuesRemovedToo) {
    checkRandomNetworks(2424, "prune = yes\n", "Dominance: ");
    // x0 -> x1 with x0 of three values: the line and the assignment.
    struct Case {
        std::string name;
        std::vector<std::vector<double>> tables;
        std::string line;
        std::vector<int> assignment;
    };
    const Case cases[] = {
        {"x0 keeps 1 and 2, numbered 0 and 1 inside; the MPE has x0 = 1",
         {{0.1, 0.45, 0.45}, {0.5, 0.5, 0.9, 0.1, 0.2, 0.8}},
         "Dominance: removed 1 values",
         {1, 0}},
        {"x0 keeps 2 alone and leaves the model as a variable of one value",
         {{0.1, 0.2, 0.7}, {0.5, 0.5, 0.5, 0.5, 0.4, 0.6}},
         "Dominance: removed 3 values",
         {2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FactorSpec net = bayesianNetwork({3, 2}, {{}, {0}}, c.tables);
        EXPECT_EQ(checkEveryCode(net, "prune = yes\n", "Dominance: "), c.line);
        EXPECT_EQ(readAssignment(solveNetwork(net, 3, "prune = yes\n").assignment), c.assignment);
    }
}

// Dead-end elimination on the shifted costs keeps every code's value, and
// the values it removes leave the model as determinism's do.
TEST(DeterminismProgram, DeadEndsRemovedToo) {
    checkRandomNetworks(3535, "dee = yes\n", "Dead ends: ");
    // x1 = 1 is worse than x1 = 0 whatever x0 is; without it x0 = 1 is
    // worse than x0 = 0: both variables leave the model.
    const FactorSpec net = bayesianNetwork({2, 2}, {{}, {0}}, {{0.5, 0.5}, {0.9, 0.1, 0.8, 0.2}});
    EXPECT_EQ(checkEveryCode(net, "dee = yes\n", "Dead ends: "),
              "Dead ends: removed 2 variables and 0 values");
    EXPECT_EQ(readAssignment(solveNetwork(net, 3, "dee = yes\n").assignment),
              std::vector<int>({0, 0}));
}

}  // namespace
