// Networks whose most probable explanation lies far below the double range,
// solved through the program by every exact algorithm code: the value file
// must hold the exact base-10 logarithm, known in closed form, and the
// console the value in "%g" style with its full exponent. An impossible
// evidence set still gives 0 and -inf.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/factor_models.h"
#include "support/program_run.h"
#include "support/scratch_dir.h"

namespace {

::testing::Environment* const ownDirectory =
    ::testing::AddGlobalTestEnvironment(new OwnDirectory("tiny_values"));

struct Case {
    std::string name;
    FactorSpec net;
    double log10Mpe;  // closed form
    bool small;       // small enough for the dynamic heuristic's quadratic cost
};

// x0 -> x1 -> ... with the prior and one conditional table for every link.
FactorSpec chain(int n, std::vector<double> prior, std::vector<double> link) {
    std::vector<std::vector<int>> parents(n);
    std::vector<std::vector<double>> tables = {prior};
    for (int v = 1; v < n; ++v) {
        parents[v] = {v - 1};
        tables.push_back(link);
    }
    return bayesianNetwork(std::vector<int>(n, 2), parents, tables);
}

std::vector<Case> cases() {
    std::vector<Case> all;
    // The chain of a new user's report: every value 1, 0.6 x 0.7^2999.
    all.push_back({"Chain3000", chain(3000, {0.4, 0.6}, {0.4, 0.6, 0.3, 0.7}),
                   std::log10(0.6) + 2999 * std::log10(0.7), false});
    // Tiny entries reach far lower with few variables; value 1 wins every
    // link, so the optimum is all ones.
    const std::vector<double> tinyPrior = {1e-200, 2e-200};
    const std::vector<double> tinyLink = {1e-170, 3e-170, 2e-170, 5e-170};
    const double tinyChain = std::log10(2e-200) + 599 * std::log10(5e-170);
    all.push_back({"TinyChain600", chain(600, tinyPrior, tinyLink), tinyChain, true});
    // A binary tree of 127 variables: root 1, then 1 under every parent 1.
    {
        const int n = 127;
        std::vector<std::vector<int>> parents(n);
        std::vector<std::vector<double>> tables = {{0.3, 0.7}};
        for (int v = 1; v < n; ++v) {
            parents[v] = {(v - 1) / 2};
            tables.push_back({1e-300, 2e-300, 1e-280, 3e-280});
        }
        const FactorSpec net = bayesianNetwork(std::vector<int>(n, 2), parents, tables);
        all.push_back({"Tree127", net, std::log10(0.7) + (n - 1) * std::log10(3e-280), true});
    }
    // 400 independent ternary variables: the builder joins 400 components.
    {
        const int n = 400;
        const FactorSpec net =
            bayesianNetwork(std::vector<int>(n, 3), std::vector<std::vector<int>>(n),
                            std::vector<std::vector<double>>(n, {1e-250, 4e-250, 2e-250}));
        all.push_back({"Independent400", net, n * std::log10(4e-250), true});
    }
    // The tiny chain with evidence 1 on its first 500 variables: their
    // tables fold into the global constant, far below the double range.
    {
        Case c{"Evidence500", chain(600, tinyPrior, tinyLink), tinyChain, true};
        for (int v = 0; v < 500; ++v) c.net.evidence.push_back({v, 1});
        all.push_back(c);
    }
    return all;
}

struct Output {
    int status;
    std::string out;
    std::string value;
};

Output solveNetwork(const std::string& name, const FactorSpec& net, int code,
                    const std::string& extra = "") {
    writeNetwork(net, name + ".net");
    writeEvidence(net, name + ".evid");
    std::ofstream("params.txt") << "a = " << code << "\nh = minfill\nib = 3\ncb = 2\n" << extra;
    std::remove("value.txt");
    const ProgramRun run = runTolvane({name + ".net", name + ".evid", "params.txt", "value.txt"});
    return {run.status, run.out, readFile("value.txt")};
}

// The printed value after label: mantissa in [1, 10) and exponent, read
// independently of the program's formatting; returns its log10.
double printedLog10(const std::string& out, const std::string& label) {
    const size_t at = out.find(label);
    if (at == std::string::npos) return NAN;
    const std::string text = out.substr(at + label.size(), out.find(' ', at + label.size()));
    const size_t e = text.find('e');
    if (e == std::string::npos) return NAN;
    const double mantissa = std::strtod(text.substr(0, e).c_str(), nullptr);
    if (mantissa < 1 || mantissa >= 10) return NAN;
    return std::log10(mantissa) + std::strtod(text.c_str() + e + 1, nullptr);
}

bool closeLog(double got, double expected) {
    return std::abs(got - expected) <= 1e-9 * std::abs(expected);
}

// A value shown with the six digits of "%g": its log10 is good to about
// 2.2e-6.
bool closeShown(double got, double expected) { return std::abs(got - expected) <= 3e-6; }

const int kCodes[] = {1, 3, 4, 30, 40, 9, 10, 300, 400, 3000, 4000};

bool dynamicCode(int code) {
    return code == 4 || code == 40 || code == 10 || code == 400 || code == 4000;
}

TEST(TinyValues, EveryExactCodeGetsTheClosedFormLogarithm) {
    for (const Case& c : cases()) {
        for (int code : kCodes) {
            if (dynamicCode(code) && !c.small) continue;
            SCOPED_TRACE(c.name + " code " + std::to_string(code));
            const Output o = solveNetwork(c.name, c.net, code);
            ASSERT_EQ(o.status, 0) << o.out;
            EXPECT_TRUE(closeLog(std::strtod(o.value.c_str(), nullptr), c.log10Mpe))
                << o.value << " vs " << c.log10Mpe;
            if (code == 1) {
                // Code 1 shows the natural logarithm beside the value.
                EXPECT_TRUE(closeShown(printedLog10(o.out, "\nSolution cost: "), c.log10Mpe))
                    << o.out;
                const size_t open = o.out.find(" (", o.out.find("\nSolution cost: "));
                ASSERT_NE(open, std::string::npos);
                const double ln = std::strtod(o.out.c_str() + open + 2, nullptr);
                EXPECT_TRUE(closeLog(ln / std::log(10.0), c.log10Mpe)) << o.out;
            } else {
                const std::string label = "\n   optimal solution cost:\t";
                EXPECT_TRUE(closeShown(printedLog10(o.out, label), c.log10Mpe)) << o.out;
                const size_t open = o.out.find(" (", o.out.find(label));
                ASSERT_NE(open, std::string::npos);
                EXPECT_TRUE(closeLog(std::strtod(o.out.c_str() + open + 2, nullptr), c.log10Mpe))
                    << o.out;
            }
        }
    }
}

// The local-search bounds at every node, and the global-bound run.
TEST(TinyValues, LocalSearchBoundsKeepTheClosedFormLogarithm) {
    for (const Case& c : cases()) {
        if (!c.small) continue;
        for (int code : {3, 30}) {
            SCOPED_TRACE(c.name + " code " + std::to_string(code));
            const Output o = solveNetwork(c.name, c.net, code, "ubl = gls\nubg = gls\n");
            ASSERT_EQ(o.status, 0) << o.out;
            EXPECT_TRUE(closeLog(std::strtod(o.value.c_str(), nullptr), c.log10Mpe))
                << o.value << " vs " << c.log10Mpe;
        }
    }
}

TEST(TinyValues, ImpossibleEvidencePrintsZeroAndWritesMinusInfinity) {
    // Every link copies its parent, so x0 = 0 and x49 = 1 cannot both hold.
    FactorSpec net = chain(50, {0.5, 0.5}, {1, 0, 0, 1});
    net.evidence = {{0, 0}, {49, 1}};
    for (int code : kCodes) {
        SCOPED_TRACE(code);
        const Output o = solveNetwork("impossible", net, code);
        ASSERT_EQ(o.status, 0) << o.out;
        EXPECT_EQ(o.value, "-inf");
        if (code >= 300) {
            // The clauses prove the evidence impossible before any search:
            // no result block.
            EXPECT_EQ(o.out.find("solution cost"), std::string::npos) << o.out;
            continue;
        }
        const std::string line =
            code == 1 ? "\nSolution cost: 0 (-inf)" : "\n   optimal solution cost:\t0 (-inf)";
        EXPECT_NE(o.out.find(line), std::string::npos) << o.out;
    }
}

}  // namespace
