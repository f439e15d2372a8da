// Algorithm code 1 end to end: the program solves small network files by one
// mini-bucket pass, prints the value and writes its base-10 logarithm.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "model/loader.h"
#include "model/problem.h"
#include "support/oracle.h"
#include "support/program_run.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

std::string printed(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// A network file: domains, parents per variable, then one table per
// variable (parents slowest, the variable itself fastest).
struct Network {
    std::vector<int> domains;
    std::vector<std::vector<int>> parents;
    std::vector<std::vector<double>> tables;

    std::string text() const {
        std::ostringstream out;
        out << domains.size() << "\n";
        for (int d : domains) out << d << " ";
        out << "\n";
        for (const auto& ps : parents) {
            out << ps.size();
            for (int p : ps) out << " " << p;
            out << "\n";
        }
        out << "/\n";
        for (const auto& t : tables) {
            out << t.size() << "\n";
            for (double x : t) out << printed("%.17g", x) << " ";
            out << "\n";
        }
        out << "/\n";
        for (size_t v = 0; v < domains.size(); ++v) out << v << " v" << v << "\n";
        return out.str();
    }
};

// Every test works in a directory of its own.
class CodeOneRun : public ::testing::Test {
  protected:
    fs::path write(const std::string& name, const std::string& contents) {
        return scratch.write(name, contents);
    }

    ProgramRun run(const std::vector<std::string>& args) { return runTolvane(args, dir.string()); }

    // The exhaustive MPE value of a network file, read by the loader.
    static double exactValue(const fs::path& network) {
        Problem p(0);
        const LoadStatus loaded = load(p, kFormatNetworkWithEvidence, network.string(), nullptr);
        EXPECT_TRUE(loaded.ok()) << loaded.message;
        return bruteForceMpe(p);
    }

    ScratchDir scratch{"code1"};
    fs::path dir = scratch.root();
};

// The examples' parameter file with the given keys replaced.
std::string asiaParams(const std::string& iBound, const std::string& method) {
    std::istringstream original(readFile(examplesDir() + "/asia.params"));
    std::string out;
    for (std::string line; std::getline(original, line);) {
        const std::string key = line.substr(0, line.find(' '));
        if (key == "a" || key == "ib" || key == "h") continue;
        out += line + "\n";
    }
    return out + "a = 1\nib = " + iBound + "\nh = " + method + "\n";
}

const std::regex kResultTail("\nSolution cost: (\\S+) \\((\\S+)\\)\nCPU time: [0-9.e+-]+\n$");

TEST_F(CodeOneRun, SolvesNetworksExactlyWithALargeEnoughIBound) {
    const Network twoGroups{
        {2, 3, 2, 2},
        {{}, {0}, {}, {2}},
        {{0.3, 0.7}, {0.2, 0.5, 0.3, 0.6, 0.0, 0.4}, {0.45, 0.55}, {0.9, 0.1, 0.25, 0.75}}};
    struct Case {
        const char* name;
        std::string network;  // empty: the Asia example
        std::string iBound;
        std::string method;
        bool exact;
    };
    const Case cases[] = {
        {"asia, minfill", "", "4", "minfill", true},
        {"asia, no tree", "", "4", "none", true},
        {"asia, chain", "", "4", "default", true},
        {"asia, i-bound 1", "", "1", "minfill", false},
        {"two separate groups", twoGroups.text(), "2", "minfill", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path net =
            c.network.empty() ? fs::path(examplesDir()) / "asia.net" : write("net.txt", c.network);
        const fs::path params = write("params.txt", asiaParams(c.iBound, c.method));
        const double exact = exactValue(net);
        const ProgramRun r = run({net.string(), params.string(), "value.txt"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.out, m, kResultTail)) << r.out;
        const double value = std::stod(m[1]);
        EXPECT_TRUE(closeRelative(std::stod(m[2]), std::log(value), 1e-5)) << m[2];
        if (c.exact) {
            EXPECT_EQ(m[1], printed("%g", exact));
        } else {
            EXPECT_GE(value, exact * (1 - 1e-5));
        }
        const std::string file = readFile(dir / "value.txt");
        EXPECT_EQ(file, printed("%g", std::log10(value)));
    }
}

TEST_F(CodeOneRun, ValueOfOneHundredthWritesMinusTwo) {
    const fs::path net = write("net.txt", Network{{2}, {{}}, {{0.01, 0.01}}}.text());
    const fs::path params = write("params.txt", "a = 1\nib = 2\nh = minfill\n");
    write("value.txt", "123456 left from an earlier run\n");
    const ProgramRun r = run({net.string(), params.string(), "value.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(
        r.out.find("\nSolution cost: 0.01 (" + printed("%g", std::log(0.01)) + ")\nCPU time: "),
        std::string::npos)
        << r.out;
    EXPECT_EQ(readFile(dir / "value.txt"), "-2");
}

// The bound would be lost: the run refuses before it computes anything.
TEST_F(CodeOneRun, UnwritableValueFileEndsTheRunBeforeItStarts) {
    const fs::path net = write("net.txt", Network{{2}, {{}}, {{0.25, 0.75}}}.text());
    const fs::path params = write("params.txt", "a = 1\nib = 2\nh = minfill\n");
    const ProgramRun r = run({net.string(), params.string(), "missing_dir/value.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "tolvane: cannot write the output file missing_dir/value.txt: No such file or "
              "directory\n");
    EXPECT_EQ(r.out, "");
}

// The tree file a best-first run writes numbers the variables of the model
// the searches solve, the evidence removed; code 1 reads it as the searches
// do, and its bound with that tree is the one of the same model.
TEST_F(CodeOneRun, ReadsTheTreeFileOfTheSearches) {
    const std::string net = examplesDir() + "/asia.net";
    const std::string evidence = examplesDir() + "/asia.evid";
    const std::string common = "ib = 4\ncb = 2\n";
    ASSERT_EQ(run({net, evidence, write("bf.txt", "a = 9\nh = minfill\n" + common).string(),
                   "bf_value.txt"})
                  .status,
              0);
    const std::string tree = readFile(dir / "pseudotree.pt");
    ASSERT_EQ(tree.rfind("6\n", 0), 0u) << tree;  // asia's 8 variables, 2 of them evidence
    Problem p(0);
    ASSERT_TRUE(load(p, kFormatNetworkWithEvidence, net, &evidence).ok());
    const double exact = bruteForceMpe(p);
    for (const char* code : {"3", "1"}) {
        SCOPED_TRACE(code);
        const fs::path params = write(
            "params.txt", std::string("a = ") + code + "\nh = file\nft = pseudotree.pt\n" + common);
        const ProgramRun r = run({net, evidence, params.string(), "value.txt"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // i-bound 4 is exact on asia: the bound is the optimum.
        EXPECT_NEAR(std::pow(10.0, std::stod(readFile(dir / "value.txt"))), exact, 1e-5 * exact);
    }
}

TEST_F(CodeOneRun, MissingIBoundIsAnError) {
    const fs::path net = write("net.txt", Network{{2}, {{}}, {{0.25, 0.75}}}.text());
    const fs::path params = write("params.txt", "a = 1\nh = minfill\n");
    const ProgramRun r = run({net.string(), params.string(), "value.txt"});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("ib"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_EQ(r.out.find("Solution cost"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(dir / "value.txt"));
}

}  // namespace

// An evidence file given on the command line is applied: with an i-bound
// large enough the bound is the exact MPE value given the evidence.
TEST_F(CodeOneRun, AppliesTheEvidenceFile) {
    const fs::path net = examplesDir() + "/asia.net";
    const fs::path evidence = examplesDir() + "/asia.evid";
    Problem p(0);
    const std::string evidenceName = evidence.string();
    ASSERT_TRUE(load(p, kFormatNetworkWithEvidence, net.string(), &evidenceName).ok());
    const double exact = bruteForceMpe(p);
    for (const char* method : {"minfill", "none"}) {
        SCOPED_TRACE(method);
        const fs::path params = write("params.txt", asiaParams("4", method));
        const ProgramRun r = run({net.string(), evidence.string(), params.string(), "value.txt"});
        EXPECT_EQ(r.status, 0);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.out, m, kResultTail)) << r.out;
        EXPECT_EQ(m[1], printed("%g", exact));
    }
}

// Variables of domain size 1 are dropped before the graph is built, as the
// searches do: one that has thousands of them as parents makes no clique.
TEST_F(CodeOneRun, DropsVariablesOfDomainSizeOne) {
    const int n = 2001;
    Network wide;
    wide.domains.assign(n, 1);
    wide.parents.assign(n, {});
    for (int v = 0; v + 1 < n; ++v) wide.parents[n - 1].push_back(v);
    wide.tables.assign(n, {1.0});
    wide.tables[0] = {0.5};
    const fs::path net = write("wide.txt", wide.text());
    const fs::path params = write("params.txt", "a = 1\nib = 2\nh = minfill\n");
    const ProgramRun r = run({net.string(), params.string(), "value.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("PP: number of edges in graph:\t0\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nSolution cost: 0.5 ("), std::string::npos) << r.out;

    // Among other variables and with evidence the bound stays exact.
    const Network mixed{{2, 1, 3, 1},
                        {{}, {0}, {1, 0}, {2}},
                        {{0.3, 0.7}, {0.9, 0.4}, {0.2, 0.5, 0.3, 0.6, 0.1, 0.3}, {0.8, 0.6, 0.25}}};
    const fs::path mixedNet = write("mixed.txt", mixed.text());
    const fs::path evidence = write("mixed.evid", "/\n1\n2 1\n");
    Problem p(0);
    const std::string evidenceName = evidence.string();
    ASSERT_TRUE(load(p, kFormatNetworkWithEvidence, mixedNet.string(), &evidenceName).ok());
    const double exact = bruteForceMpe(p);
    const ProgramRun m = run({mixedNet.string(), evidence.string(), params.string(), "value.txt"});
    EXPECT_EQ(m.status, 0) << m.err;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(m.out, match, kResultTail)) << m.out;
    EXPECT_EQ(match[1], printed("%g", exact));
}
