// One solve cut into subproblems, solved one by one and combined, against
// exhaustive enumeration; the known-solution bound the subproblems prune
// with; the faults the combine refuses.

#include "split/split.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/format.h"
#include "base/search_clock.h"
#include "driver/params.h"
#include "driver/report.h"
#include "model/value_scale.h"
#include "split/split_solve.h"
#include "support/factor_models.h"
#include "support/scratch_dir.h"

namespace {

// The files of one model and one split in a scratch directory.
// Unless told otherwise the parameters name an assignment file.
struct SplitFiles {
    explicit SplitFiles(const FactorSpec& m, const std::string& settings,
                        bool withAssignment = true)
        : network(dir.write("net.uai", m.uaiText())),
          evidence(dir.write("net.uai.evid", m.uaiEvidenceText())),
          parameters(dir.write(
              "params.txt",
              settings +
                  (withAssignment ? "\nassignment = " + dir.path("assignment.txt") + "\n" : ""))),
          folder(dir.path("split")),
          value(dir.path("value.txt")),
          assignment(dir.path("assignment.txt")) {}

    ScratchDir dir;
    std::string network, evidence, parameters, folder, value, assignment;
};

Params paramsOf(const SplitFiles& f) {
    Params p;
    std::ifstream in(f.parameters);
    parseParameters(in, p);
    p.inputFile = f.network;
    p.evidenceFile = f.evidence;
    return p;
}

// The number of subproblems the manifest announces.
int subproblemCount(const std::string& folder) {
    std::istringstream in(readFile(folder + "/manifest"));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("subproblems ", 0) == 0) return std::atoi(line.c_str() + 12);
    ADD_FAILURE() << "no subproblem count in the manifest";
    return 0;
}

RunStatus split(const SplitFiles& f, double readings, const KnownSolution* known = nullptr) {
    std::ostringstream out, err;
    return runSplit(paramsOf(f), f.parameters, f.folder, out, err, readings, known);
}

void solveAll(const SplitFiles& f) {
    const int count = subproblemCount(f.folder);
    for (int k = 0; k < count; ++k) {
        std::ostringstream out, err;
        const RunStatus s = runSubproblem(f.folder, std::to_string(k), out, err);
        ASSERT_TRUE(s.ok()) << k << ": " << s.message;
    }
}

RunStatus combine(const SplitFiles& f, std::string* errors = nullptr,
                  std::string* output = nullptr) {
    std::ostringstream out, err;
    const RunStatus s = runCombine(f.folder, f.value, out, err);
    if (errors != nullptr) *errors = err.str();
    if (output != nullptr) *output = out.str();
    return s;
}

// The value file holds what a single run writes for the enumerated optimum;
// the assignment file an assignment that agrees with the evidence and
// scores it (empty when every assignment has value 0).
void expectOptimum(const FactorSpec& m, const SplitFiles& f) {
    const double best = log10MpeOf(m);
    const std::string value = readFile(f.value);
    // Outside the double range the value file holds 15 digits, and the last
    // one is rounding.
    if (insideDoubleRange(best, kProduct))
        EXPECT_EQ(value, formatLogarithm(best, true));
    else
        EXPECT_NEAR(std::strtod(value.c_str(), nullptr), best, 1e-12 * std::abs(best)) << value;
    const std::string text = readFile(f.assignment);
    if (best == kLogZero) {
        EXPECT_EQ(text, "");
        return;
    }
    std::istringstream in(text);
    std::string head;
    int n = 0;
    in >> head >> n;
    ASSERT_EQ(head, "MPE");
    ASSERT_EQ(n, m.size());
    std::vector<int> x(n);
    for (int& v : x) in >> v;
    ASSERT_TRUE(in) << text;
    for (int v = 0; v < n; ++v) ASSERT_TRUE(x[v] >= 0 && x[v] < m.domains[v]) << text;
    EXPECT_TRUE(m.agreesWithEvidence(x)) << text;
    EXPECT_NEAR(m.log10ValueAt(x), best, 1e-9 * std::max(1.0, std::abs(best))) << text;
}

// Models of every kind the property draws: Bayesian and Markov networks,
// evidence, zeros, constant tables (a zero one makes the model impossible).
FactorSpec drawModel(int i) {
    const unsigned seed = 2600 + static_cast<unsigned>(i);
    std::mt19937 rng(seed);
    const int n = 5 + static_cast<int>(rng() % 5);
    const int evidence = static_cast<int>(rng() % 3);
    FactorSpec m =
        i % 2 == 0 ? randomMarkov(seed, n, 3, n, evidence) : randomBayes(seed, n, 3, 3, evidence);
    if (i % 23 == 5) m = withConstantTables(std::move(m), {0.0});
    if (i % 17 == 3) m = withConstantTables(std::move(m), {1e-200, 1e-250});
    return m;
}

// The settings rotate through the depth-first codes, caching, determinism
// and dominance pruning.
std::string drawSettings(int i) {
    const char* const codes[] = {"3", "4", "30", "300", "3000", "40"};
    std::string s = std::string("a = ") + codes[i % 6] +
                    "\nh = minfill\nib = " + std::to_string(1 + i % 3) +
                    "\ncb = " + (i % 4 == 0 ? "0" : "4") + "\n";
    if (i % 3 == 0) s += "determinism = yes\n";
    if (i % 5 == 2) s += "prune = yes\n";
    if (i % 7 == 4) s += "ubl = mb\n";
    const int counts[] = {1, 2, 4, 16, 64};
    return s + "split = " + std::to_string(counts[i % 5]) + "\n";
}

// Split (mostly without the split's own run or with a short one, so that
// there are subproblems to solve), solve and combine 200 random models: the combined
// value is the optimum and the assignment scores it.
TEST(SplitProperty, CombinedSolveFindsTheOptimum) {
    for (int i = 0; i < 200; ++i) {
        const FactorSpec m = drawModel(i);
        const std::string settings = drawSettings(i);
        SCOPED_TRACE(testing::Message() << "model " << i << "\n" << settings);
        const SplitFiles f(m, settings);
        // Without the own run, a short one (its solution or the heuristic's
        // greedy one drops cuts) and the default.
        const double readings = i % 8 == 7 ? kSplitOwnReadings : i % 4 == 1 ? 40 : 0;
        const RunStatus s = split(f, readings);
        ASSERT_TRUE(s.ok()) << s.message;
        const int count = subproblemCount(f.folder);
        EXPECT_LE(count, paramsOf(f).splitCount);
        // One subproblem would search again what the split searched.
        if (paramsOf(f).splitCount == 1) {
            EXPECT_EQ(count, 0);
        }
        ASSERT_NO_FATAL_FAILURE(solveAll(f));
        const RunStatus c = combine(f);
        ASSERT_TRUE(c.ok()) << c.message;
        expectOptimum(m, f);
    }
}

// The id of the split in a folder, from its manifest.
std::string splitIdOf(const std::string& folder) {
    std::istringstream manifest(readFile(folder + "/manifest"));
    for (std::string line; std::getline(manifest, line);)
        if (line.rfind("id ", 0) == 0) return line.substr(3);
    ADD_FAILURE() << "no id in the manifest";
    return "";
}

// The known solution of a split, as the split's own run leaves it: its
// value (log10) and assignment. The subproblems prune against it; the
// combine falls back on it when none beats it.
void writeKnownSolution(const SplitFiles& f, double log10, const std::vector<int>& x) {
    const std::string id = splitIdOf(f.folder);
    std::ostringstream text;
    text.precision(17);
    text << "tolvane result 1\nid " << id << "\nindex split\noutcome bound\nfound "
         << (log10 == kLogZero ? "no" : "yes") << "\nlog10 ";
    if (log10 == kLogZero)
        text << "-inf";
    else
        text << log10;
    text << "\nkind 0\nnodes 0\nmemory 0\ncache 0\nassignment " << x.size();
    for (int v : x) text << " " << v;
    text << "\ncpu 0 0 0\n";
    std::ofstream(f.folder + "/result-split") << text.str();
}

// Assignments of non-zero value, by enumeration: the best, the best of
// those below it (the one a bound that is slightly too high loses) and the
// worst. Empty when there is none.
struct Extremes {
    std::vector<int> best, second, worst;
};

template <typename Visit>
void forEachAssignment(const FactorSpec& m, Visit visit) {
    std::vector<int> x(m.size(), 0);
    while (true) {
        const double v = m.log10ValueAt(x);
        if (m.agreesWithEvidence(x) && v != kLogZero) visit(x, v);
        int i = m.size() - 1;
        while (i >= 0 && ++x[i] == m.domains[i]) x[i--] = 0;
        if (i < 0) return;
    }
}

Extremes extremesOf(const FactorSpec& m) {
    Extremes e;
    double hi = kLogZero, lo = 0;
    forEachAssignment(m, [&](const std::vector<int>& x, double v) {
        if (e.best.empty() || v > hi) hi = v, e.best = x;
        if (e.worst.empty() || v < lo) lo = v, e.worst = x;
    });
    double second = kLogZero;
    forEachAssignment(m, [&](const std::vector<int>& x, double v) {
        if (v < hi - 1e-7 && (e.second.empty() || v > second)) second = v, e.second = x;
    });
    return e;
}

enum class Known { Optimal, Second, FarOff, None };

// Whatever the split knows, the combined answer is the optimum: a known
// optimum leaves the subproblems nothing to beat (the combine answers with
// the known assignment), one just below it must not hide the optimum, a
// poor one or none leaves them the work. Told to the split, the solution
// also drops the cuts the heuristic rules out; told only to the
// subproblems (as a split that found it late would), it prunes them alone.
TEST(SplitBound, KnownSolutionNeverChangesTheAnswer) {
    for (int i = 0; i < 30; ++i)
        for (Known known : {Known::Optimal, Known::Second, Known::FarOff, Known::None})
            for (bool atSplit : {true, false}) {
                const FactorSpec m = drawModel(i);
                const std::string settings = drawSettings(i);
                SCOPED_TRACE(testing::Message()
                             << "model " << i << " known " << static_cast<int>(known)
                             << (atSplit ? " at the split" : " after it") << "\n"
                             << settings);
                const SplitFiles f(m, settings);
                const Extremes e = extremesOf(m);
                const std::vector<int>& x = known == Known::Optimal  ? e.best
                                            : known == Known::Second ? e.second
                                                                     : e.worst;
                const bool none = known == Known::None || x.empty();
                const KnownSolution solution{none ? kLogZero : m.log10ValueAt(x), x};
                if (atSplit) {
                    ASSERT_TRUE(split(f, 0, none ? nullptr : &solution).ok());
                } else {
                    ASSERT_TRUE(split(f, 0).ok());
                    // A network that cannot be cut is solved by the split.
                    if (subproblemCount(f.folder) == 0) continue;
                    writeKnownSolution(f, solution.log10, x);
                }
                ASSERT_NO_FATAL_FAILURE(solveAll(f));
                ASSERT_TRUE(combine(f).ok());
                expectOptimum(m, f);
            }
}

// The split's known solution (its short run's, the greedy one or the local
// search's) is a real assignment: the value recorded is that assignment's,
// never above the optimum.
TEST(SplitBound, KnownSolutionIsTheValueOfItsAssignment) {
    for (int i = 0; i < 40; ++i) {
        const FactorSpec m = drawModel(i);
        std::string settings = drawSettings(i);
        settings = settings.substr(0, settings.find("split = ")) + "split = 16\n";
        SCOPED_TRACE(testing::Message() << "model " << i << "\n" << settings);
        const SplitFiles f(m, settings);
        ASSERT_TRUE(split(f, i % 2 == 0 ? 1 : 40).ok());
        std::istringstream in(readFile(f.folder + "/result-split"));
        std::string key, found, value;
        std::vector<int> x;
        for (std::string line; std::getline(in, line);) {
            std::istringstream fields(line);
            fields >> key;
            if (key == "found") fields >> found;
            if (key == "log10" && found == "yes") fields >> value;
            if (key != "assignment") continue;
            int n = 0;
            fields >> n;
            x.resize(n);
            for (int& v : x) fields >> v;
        }
        if (found != "yes" || value == "-inf") continue;
        const double known = std::strtod(value.c_str(), nullptr);
        const double optimum = log10MpeOf(m);
        const double slack = 1e-9 * std::max(1.0, std::abs(optimum));
        EXPECT_LE(known, optimum + slack);
        ASSERT_EQ(static_cast<int>(x.size()), m.size());
        EXPECT_TRUE(m.agreesWithEvidence(x));
        EXPECT_NEAR(m.log10ValueAt(x), known, slack);
    }
}

// With the heuristic exact (an i-bound as large as the model) and the
// optimum known, the split drops every cut but the optimum's: nothing is
// left to solve but the one cut where the optimum lies.
TEST(SplitBound, ExactHeuristicLeavesOnlyTheOptimumsCut) {
    for (int seed : {3, 5, 8}) {
        SCOPED_TRACE(seed);
        const FactorSpec m = randomMarkov(static_cast<unsigned>(seed), 8, 3, 8, 0);
        const SplitFiles f(m, "a = 3\nh = minfill\nib = 8\ncb = 4\nsplit = 16\n");
        const std::vector<int> best = extremesOf(m).best;
        const KnownSolution known{m.log10ValueAt(best), best};
        ASSERT_TRUE(split(f, 0, &known).ok());
        EXPECT_LE(subproblemCount(f.folder), 1);
        solveAll(f);
        ASSERT_TRUE(combine(f).ok());
        expectOptimum(m, f);
    }
}

// With the optimum known, every subproblem that cannot beat it says so
// instead of solving itself, and the combine writes the known assignment.
TEST(SplitBound, KnownOptimumEndsTheSubproblemsBelowIt) {
    const FactorSpec m = randomBayes(7, 9, 3, 3, 1);
    const SplitFiles f(m, "a = 3\nh = minfill\nib = 2\ncb = 0\nsplit = 16\n");
    ASSERT_TRUE(split(f, 0).ok());
    const std::vector<int> best = extremesOf(m).best;
    writeKnownSolution(f, m.log10ValueAt(best), best);
    solveAll(f);
    const int count = subproblemCount(f.folder);
    ASSERT_GT(count, 1);
    int below = 0;
    for (int k = 0; k < count; ++k)
        if (readFile(f.folder + "/result-" + std::to_string(k)).find("outcome below-bound") !=
            std::string::npos)
            ++below;
    EXPECT_GE(below, count - 1);
    ASSERT_TRUE(combine(f).ok());
    expectOptimum(m, f);
}

// A whole solve the split runs itself stops at the time limit, on a clock
// that counts readings: the split and the combine say out of time, and the
// combine answers with the best solution found, never above the optimum,
// with an assignment that scores it. A solution known before that solve is
// kept when the solve finds nothing better.
TEST(SplitTimeLimit, WholeSolveOutOfTimeKeepsTheBestFound) {
    struct Case {
        const char* name;
        int splitCount;   // 1: the split is the whole solve; 2: too few to cut the first variable
        double step;      // seconds per clock reading; the limit is 1 second
        bool knowsWorst;  // the split is told the worst solution beforehand
    };
    const Case cases[] = {
        {"whole solve, stopped at once", 1, 1.0, false},
        {"whole solve, stopped late", 1, 0.2, false},
        {"uncut network, known solution", 2, 1.0, true},
        {"uncut network, stopped late", 2, 0.2, true},
    };
    // Domain 3 everywhere, so that two subproblems cannot cut any variable.
    // Dense, so that the search at i-bound 1 takes some thousand nodes.
    ModelShape shape;
    shape.structure = ModelShape::Structure::Factors;
    shape.variables = 12;
    shape.minDomain = 3;
    shape.tables = 30;
    shape.chain = true;
    std::mt19937 rng(41);
    const FactorSpec m = randomModel(rng, shape);
    for (int d : m.domains) ASSERT_EQ(d, 3);
    const double optimum = log10MpeOf(m);
    const std::vector<int> worst = extremesOf(m).worst;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SplitFiles f(m, "a = 3\nh = minfill\nib = 1\ncb = 0\nl = 1\nsplit = " +
                                  std::to_string(c.splitCount) + "\n");
        const KnownSolution known{m.log10ValueAt(worst), worst};
        SteppingClock clock(c.step);
        std::ostringstream splitOut, splitErr;
        ASSERT_TRUE(runSplit(paramsOf(f), f.parameters, f.folder, splitOut, splitErr, 0,
                             c.knowsWorst ? &known : nullptr, &clock)
                        .ok());
        EXPECT_EQ(splitOut.str().rfind("split: out of time, best log10 ", 0), 0u) << splitOut.str();
        EXPECT_NE(splitOut.str().find("; 0 subproblems in " + f.folder), std::string::npos)
            << splitOut.str();
        ASSERT_EQ(subproblemCount(f.folder), 0);
        std::string output;
        ASSERT_TRUE(combine(f, nullptr, &output).ok());
        EXPECT_NE(output.find("\n   out of time: yes\n"), std::string::npos) << output;

        const std::string text = readFile(f.assignment);
        if (text.empty()) {
            // Nothing found: only possible when nothing was known.
            EXPECT_FALSE(c.knowsWorst);
            continue;
        }
        // The value file holds six digits.
        const double value = std::strtod(readFile(f.value).c_str(), nullptr);
        const double slack = 1e-5 * std::max(1.0, std::abs(value));
        EXPECT_LE(value, optimum + slack);
        if (c.knowsWorst) {
            EXPECT_GE(value, known.log10 - slack);
        }
        std::istringstream in(text);
        std::string head;
        int n = 0;
        in >> head >> n;
        ASSERT_EQ(n, m.size()) << text;
        std::vector<int> x(n);
        for (int& v : x) in >> v;
        EXPECT_NEAR(m.log10ValueAt(x), value, slack) << text;
    }
}

// A small Markov network: a variable of four values in a table with each
// of four binary ones, two of which share a table too. Cut into 16, a
// subproblem fixes all but two variables and is left with one table of two
// free variables, which has no bisection. With the hypergraph tree every
// subproblem gets a tree all the same (the chain of that table), whatever
// the code and the tightening, and the combine finds the optimum.
TEST(SplitHypergraph, EverySubproblemGetsATree) {
    FactorSpec m;
    m.domains = {4, 2, 2, 2, 2};
    m.scopes = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2}};
    m.tables = {{0.9, 0.1, 0.2, 0.8, 0.4, 0.6, 0.7, 0.3},
                {0.3, 0.7, 0.6, 0.4, 0.5, 0.5, 0.2, 0.8},
                {0.5, 0.5, 0.1, 0.9, 0.8, 0.2, 0.3, 0.7},
                {0.7, 0.3, 0.4, 0.6, 0.1, 0.9, 0.6, 0.4},
                {0.2, 0.8, 0.9, 0.1}};
    const char* const settings[] = {
        "a = 3\ntighten = mm\n",
        "a = 3\ntighten = jglp\n",
        "a = 30\n",
        "a = 300\ntighten = mm\n",
        "a = 4\n",
    };
    for (const char* setting : settings) {
        SCOPED_TRACE(setting);
        const SplitFiles f(m,
                           std::string(setting) + "h = hypergraph\nib = 2\ncb = 2\nsplit = 16\n");
        ASSERT_TRUE(split(f, 0).ok());
        ASSERT_EQ(subproblemCount(f.folder), 16);
        ASSERT_NO_FATAL_FAILURE(solveAll(f));
        const RunStatus c = combine(f);
        ASSERT_TRUE(c.ok()) << c.message;
        expectOptimum(m, f);
    }
}

// Missing, damaged and foreign results: one line each, and the combine
// writes nothing.
TEST(SplitCombine, RefusesResultsItCannotTrust) {
    const FactorSpec m = randomMarkov(11, 8, 3, 6, 1);
    const std::string settings = "a = 3\nh = minfill\nib = 2\ncb = 4\nsplit = 4\n";
    // The same network split with another i-bound.
    const SplitFiles other(m, "a = 3\nh = minfill\nib = 3\ncb = 4\nsplit = 4\n");
    ASSERT_TRUE(split(other, 0).ok());
    solveAll(other);

    struct Case {
        const char* name;
        std::vector<std::string> expected;  // the lines, in order
        void (*damage)(const SplitFiles& f, const SplitFiles& other);
    };
    const Case cases[] = {
        {"missing",
         {"result-1: missing (not solved yet)"},
         [](const SplitFiles& f, const SplitFiles&) {
             std::filesystem::remove(f.folder + "/result-1");
         }},
        {"truncated",
         {"result-2: damaged"},
         [](const SplitFiles& f, const SplitFiles&) {
             const std::string text = readFile(f.folder + "/result-2");
             std::ofstream(f.folder + "/result-2") << text.substr(0, text.size() / 2);
         }},
        {"absurd count",
         {"result-1: damaged"},
         [](const SplitFiles& f, const SplitFiles&) {
             std::string text = readFile(f.folder + "/result-1");
             const size_t at = text.find("\nassignment ");
             const size_t end = text.find('\n', at + 1);
             text.replace(at, end - at, "\nassignment 99999999999 1");
             std::ofstream(f.folder + "/result-1") << text;
         }},
        {"not a result",
         {"result-0: not a result file"},
         [](const SplitFiles& f, const SplitFiles&) {
             std::ofstream(f.folder + "/result-0") << "MPE\n3 0 1 0\n";
         }},
        {"another split's",
         {"result-3: the result of another split"},
         [](const SplitFiles& f, const SplitFiles& o) {
             std::filesystem::copy_file(o.folder + "/result-3", f.folder + "/result-3",
                                        std::filesystem::copy_options::overwrite_existing);
         }},
        {"several",
         {"result-0: missing (not solved yet)", "result-3: missing (not solved yet)"},
         [](const SplitFiles& f, const SplitFiles&) {
             std::filesystem::remove(f.folder + "/result-0");
             std::filesystem::remove(f.folder + "/result-3");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SplitFiles f(m, settings);
        ASSERT_TRUE(split(f, 0).ok());
        ASSERT_EQ(subproblemCount(f.folder), 4);
        solveAll(f);
        c.damage(f, other);
        std::string errors;
        const RunStatus s = combine(f, &errors);
        ASSERT_FALSE(s.ok());
        const std::string lines = errors + "tolvane: " + s.message + "\n";
        std::string expected;
        for (const std::string& line : c.expected)
            expected += "tolvane: " + f.folder + "/" + line + "\n";
        EXPECT_EQ(lines, expected);
        EXPECT_FALSE(std::filesystem::exists(f.value));
        EXPECT_FALSE(std::filesystem::exists(f.assignment));
    }
}

// A result's value is taken only with an assignment of the network that
// scores it, whether or not the parameters ask for the assignment file: an
// edited value (or one a damaged disk changed), an assignment of another
// value, of another length or against the evidence is refused with one
// line, and nothing is written. So is a value file that cannot be written.
TEST(SplitCombine, RefusesAValueItsAssignmentDoesNotScore) {
    const FactorSpec m = randomMarkov(11, 8, 3, 6, 1);
    ASSERT_EQ(m.evidence.size(), 1u);
    struct Case {
        const char* name;
        bool ownResult;        // the split's own result, else the first subproblem's with a value
        std::string expected;  // the start of the line
        void (*damage)(std::string& log10, std::vector<int>& x, const FactorSpec& m);
    };
    const Case cases[] = {
        {"value raised", false, "its log10 -0.5 is not the value of its assignment, log10 ",
         [](std::string& log10, std::vector<int>&, const FactorSpec&) { log10 = "-0.5"; }},
        {"the split's own value raised", true,
         "its log10 -0.5 is not the value of its assignment, log10 ",
         [](std::string& log10, std::vector<int>&, const FactorSpec&) { log10 = "-0.5"; }},
        {"another assignment", false, "its log10 ",
         [](std::string&, std::vector<int>& x, const FactorSpec& m) {
             // Another value of a variable that is not evidence, of another
             // value.
             const double before = m.log10ValueAt(x);
             for (int v = 0; v < m.size(); ++v) {
                 if (v == m.evidence[0].first) continue;
                 const int kept = x[v];
                 x[v] = (kept + 1) % m.domains[v];
                 if (std::abs(m.log10ValueAt(x) - before) > 1e-3) return;
                 x[v] = kept;
             }
             ADD_FAILURE() << "no other assignment of another value";
         }},
        {"short assignment", false, "its assignment is no assignment of ",
         [](std::string&, std::vector<int>& x, const FactorSpec&) { x.pop_back(); }},
        {"against the evidence", false, "its assignment is no assignment of ",
         [](std::string&, std::vector<int>& x, const FactorSpec& m) {
             const auto [v, a] = m.evidence[0];
             x[v] = (a + 1) % m.domains[v];
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SplitFiles f(m, "a = 3\nh = minfill\nib = 2\ncb = 4\nsplit = 4\n", false);
        // The split knows the worst solution: the subproblems find better.
        const std::vector<int> worst = extremesOf(m).worst;
        const KnownSolution known{m.log10ValueAt(worst), worst};
        ASSERT_TRUE(split(f, 0, &known).ok());
        const int count = subproblemCount(f.folder);
        ASSERT_GE(count, 1);
        solveAll(f);
        ASSERT_TRUE(combine(f).ok());
        std::filesystem::remove(f.value);

        // The result's value and assignment, damaged and written back.
        std::string name = f.folder + "/result-split";
        for (int k = 0; !c.ownResult && k < count; ++k) {
            name = f.folder + "/result-" + std::to_string(k);
            if (readFile(name).find("\nfound yes\n") != std::string::npos) break;
        }
        std::istringstream in(readFile(name));
        std::string text, line, log10;
        std::vector<int> x;
        while (std::getline(in, line)) {
            if (line.rfind("log10 ", 0) == 0) log10 = line.substr(6);
            if (line.rfind("assignment ", 0) == 0) {
                std::istringstream values(line.substr(11));
                int n = 0;
                values >> n;
                x.resize(n);
                for (int& v : x) values >> v;
            }
        }
        ASSERT_EQ(static_cast<int>(x.size()), m.size()) << readFile(name);
        c.damage(log10, x, m);
        std::ostringstream damaged;
        std::istringstream again(readFile(name));
        while (std::getline(again, line)) {
            if (line.rfind("log10 ", 0) == 0) line = "log10 " + log10;
            if (line.rfind("assignment ", 0) == 0) {
                line = "assignment " + std::to_string(x.size());
                for (int v : x) line += " " + std::to_string(v);
            }
            damaged << line << "\n";
        }
        std::ofstream(name) << damaged.str();

        std::string errors;
        const RunStatus s = combine(f, &errors);
        ASSERT_FALSE(s.ok());
        EXPECT_EQ(errors, "");
        EXPECT_EQ(s.message.rfind(name + ": " + c.expected, 0), 0u) << s.message;
        EXPECT_FALSE(std::filesystem::exists(f.value));
    }
}

TEST(SplitCombine, RefusesAValueFileItCannotWrite) {
    const FactorSpec m = randomMarkov(11, 8, 3, 6, 1);
    const SplitFiles f(m, "a = 3\nh = minfill\nib = 2\ncb = 4\nsplit = 4\n");
    ASSERT_TRUE(split(f, 0).ok());
    solveAll(f);
    std::ostringstream out, err;
    const std::string value = f.dir.path("no/such/folder/value.txt");
    const RunStatus s = runCombine(f.folder, value, out, err);
    EXPECT_EQ(s.message,
              "cannot write the solution-value file " + value + ": No such file or directory");
    EXPECT_EQ(out.str(), "");
    EXPECT_FALSE(std::filesystem::exists(f.assignment));
}

// A solution another subproblem published, as its found file holds it.
void writeFound(const std::string& folder, int k, double log10, const std::vector<int>& x) {
    std::ostringstream text;
    text.precision(17);
    text << "tolvane found 1\nid " << splitIdOf(folder) << "\nindex " << k << "\nlog10 " << log10
         << "\nassignment " << x.size();
    for (int v : x) text << " " << v;
    text << "\n";
    std::ofstream(folder + "/found-" + std::to_string(k)) << text.str();
}

// A clock whose every reading is a second, so that the subproblem exchanges
// solutions at every reading; at its third reading another subproblem
// publishes `x`, as one running beside it would.
class PublishingClock : public SearchClock {
  public:
    PublishingClock(std::string folder, int k, double log10, std::vector<int> x)
        : folder_(std::move(folder)), k_(k), log10_(log10), x_(std::move(x)) {}
    double now() override {
        if (++readings_ == 3) writeFound(folder_, k_, log10_, x_);
        return readings_;
    }

  private:
    std::string folder_;
    int k_;
    double log10_;
    std::vector<int> x_;
    int readings_ = 0;
};

// The subproblems share their solutions while they run: one published by
// another subproblem in the middle of a search (the optimum, a solution
// below it or a poor one) prunes that search, which then ends below it or
// finds better, and the combine answers with the best of every result and
// found file, each scored by its assignment: always the optimum.
TEST(SplitShared, SolutionsPublishedMidRunNeverChangeTheAnswer) {
    int pruned = 0;
    for (int i = 0; i < 24; ++i) {
        const FactorSpec m =
            i % 2 == 0 ? randomMarkov(300 + i, 11, 3, 11, 1) : randomBayes(300 + i, 11, 3, 3, 1);
        const char* const codes[] = {"3", "30", "300", "40"};
        const std::string settings = std::string("a = ") + codes[i % 4] +
                                     "\nh = minfill\nib = 2\ncb = " + (i % 3 == 0 ? "0" : "4") +
                                     "\nsplit = 8\n";
        const Extremes e = extremesOf(m);
        if (e.best.empty()) continue;
        const std::vector<int>& x = i % 3 == 0 ? e.best : i % 3 == 1 ? e.second : e.worst;
        if (x.empty()) continue;
        SCOPED_TRACE(testing::Message() << "model " << i << "\n" << settings);
        const SplitFiles f(m, settings);
        ASSERT_TRUE(split(f, 0).ok());
        const int count = subproblemCount(f.folder);
        for (int k = 0; k < count; ++k) {
            PublishingClock clock(f.folder, k == 0 ? count - 1 : 0, m.log10ValueAt(x), x);
            std::ostringstream out, err;
            ASSERT_TRUE(runSubproblem(f.folder, std::to_string(k), out, err, &clock).ok());
            const std::string result = readFile(f.folder + "/result-" + std::to_string(k));
            if (result.find("\nshared ") != std::string::npos) ++pruned;
        }
        ASSERT_TRUE(combine(f).ok());
        expectOptimum(m, f);
    }
    // The published solutions reached the searches.
    EXPECT_GT(pruned, 0);
}

// A found file is taken only with an assignment that scores its value, and
// a subproblem that pruned against a shared value needs a result or found
// file that holds it: else one line, and nothing is written.
TEST(SplitShared, CombineRefusesSharedValuesItCannotTrust) {
    const FactorSpec m = randomMarkov(11, 8, 3, 6, 1);
    const std::vector<int> best = extremesOf(m).best;
    const double optimum = m.log10ValueAt(best);
    struct Case {
        const char* name;
        std::string expected;  // the start of the line, after the folder
        void (*damage)(const SplitFiles& f, const std::vector<int>& x, double optimum);
    };
    const Case cases[] = {
        {"a found value its assignment does not score", "found-1: its log10",
         [](const SplitFiles& f, const std::vector<int>& x, double optimum) {
             writeFound(f.folder, 1, optimum + 0.5, x);
         }},
        {"a shared value nothing holds", "result-2: it pruned against a shared solution",
         [](const SplitFiles& f, const std::vector<int>&, double optimum) {
             std::string text = readFile(f.folder + "/result-2");
             text.insert(text.find("\ncpu ") + 1,
                         "shared " + formatText("%.17g", optimum + 0.5) + "\n");
             std::ofstream(f.folder + "/result-2") << text;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SplitFiles f(m, "a = 3\nh = minfill\nib = 2\ncb = 4\nsplit = 4\n");
        ASSERT_TRUE(split(f, 0).ok());
        ASSERT_EQ(subproblemCount(f.folder), 4);
        solveAll(f);
        c.damage(f, best, optimum);
        std::string errors;
        const RunStatus s = combine(f, &errors);
        ASSERT_FALSE(s.ok());
        EXPECT_EQ(errors, "");
        EXPECT_EQ(s.message.rfind(f.folder + "/" + c.expected, 0), 0u) << s.message;
        EXPECT_FALSE(std::filesystem::exists(f.value));
    }
}

// The split's own search starts from the local search's solution and finds
// nothing of its own until it beats it: its lines show the known value.
TEST(SplitProgress, LinesShowTheKnownSolution) {
    struct Case {
        const char* name;
        double known;      // log10; minus infinity: none set
        double incumbent;  // the search's own best
        const char* best;  // as the line shows it
    };
    const double none = -std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"nothing known, nothing found", none, none, "best log10 -inf"},
        {"known, nothing found", -82.5, none, "best log10 -82.5"},
        {"found better than known", -82.5, -80.25, "best log10 -80.25"},
        {"found below known", -82.5, -90.5, "best log10 -82.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream out;
        ProgressLines lines(out, "split", 0);
        if (c.known != none) lines.setKnown(c.known);
        lines.round(4, 100, -70.0, c.incumbent);
        lines.progress(1, 200, 0, 0, c.incumbent, -70.0);
        std::istringstream in(out.str());
        for (std::string line; std::getline(in, line);)
            EXPECT_NE(line.find(std::string(c.best) + ", bound log10 -70"), std::string::npos)
                << line;
    }
}

// Solves every subproblem of the split in folder. Those that `cut` picks
// run on a budget: 0 CPU seconds, so that they end over-budget at once
// whatever the machine, or 1 second of a clock that moves a second at every
// reading, so that they stop at their first reading (a search that ends
// before it is solved). Those over their budget are split again into
// `pieces`, their second rounds solved the same way down to `rounds` more
// rounds.
void solveInRounds(const std::string& folder, int pieces, int rounds, bool (*cut)(int k),
                   double budget = 0) {
    const int count = subproblemCount(folder);
    for (int k = 0; k < count; ++k) {
        const bool budgeted = rounds > 0 && cut(k);
        SteppingClock clock(1.0);
        std::ostringstream out, err;
        const RunStatus s =
            runSubproblem(folder, std::to_string(k), out, err, &clock, budgeted ? budget : -1);
        ASSERT_TRUE(s.ok()) << k << ": " << s.message;
        const bool over =
            readFile(folder + "/result-" + std::to_string(k)).find("\noutcome over-budget\n") !=
            std::string::npos;
        ASSERT_TRUE(over == budgeted || (budget > 0 && !over)) << k;
        if (!over) continue;
        const RunStatus a =
            runSplitSubproblem(folder, std::to_string(k), std::to_string(pieces), out, err);
        ASSERT_TRUE(a.ok()) << k << ": " << a.message;
        ASSERT_NO_FATAL_FAILURE(
            solveInRounds(folder + "/again-" + std::to_string(k), pieces, rounds - 1, cut, budget));
    }
}

bool everyOne(int) { return true; }
bool evenOnes(int k) { return k % 2 == 0; }

// Stragglers cut again, against enumeration: every subproblem or every
// other one over its budget (stopped at once, or mid-search with what it
// found), split again into 1 to 4 pieces, some of those cut a third time; the combine finds the
// optimum and calls it proved.
TEST(SplitAgain, SecondRoundsFindTheOptimum) {
    for (int i = 0; i < 80; ++i) {
        const FactorSpec m = drawModel(i);
        std::string settings = drawSettings(i);
        settings += "split = " + std::to_string(2 + i % 3) + "\n";
        SCOPED_TRACE(testing::Message() << "model " << i << "\n" << settings);
        const SplitFiles f(m, settings);
        ASSERT_TRUE(split(f, i % 4 == 1 ? 40 : 0).ok());
        ASSERT_NO_FATAL_FAILURE(solveInRounds(f.folder, 1 + i % 4, 1 + i % 2,
                                              i % 3 == 0 ? evenOnes : everyOne,
                                              i % 5 == 0 ? 1.0 : 0.0));
        std::string errors, output;
        const RunStatus c = combine(f, &errors, &output);
        ASSERT_TRUE(c.ok()) << c.message << "\n" << errors;
        EXPECT_EQ(errors, "");
        EXPECT_EQ(output.find("out of time: yes"), std::string::npos) << output;
        expectOptimum(m, f);
    }
}

// A model that the split cuts into four subproblems without its own run.
struct FourWays {
    FactorSpec m = randomBayes(26, 10, 3, 3, 2);
    SplitFiles f{m, "a = 3\nh = minfill\nib = 2\ncb = 4\nsplit = 4\n"};
};

// A straggler without its second round: the combine writes the best value
// found but does not call it proved, and says which subproblem is open.
// Then the second round, made once: made again it is refused, as is one of
// a subproblem that finished.
TEST(SplitAgain, StragglerWithoutSecondRoundIsNotProved) {
    const FourWays w;
    ASSERT_TRUE(split(w.f, 0).ok());
    ASSERT_EQ(subproblemCount(w.f.folder), 4);
    std::ostringstream out, err;
    ASSERT_TRUE(runSubproblem(w.f.folder, "0", out, err, nullptr, 0).ok());
    for (const char* k : {"1", "2", "3"}) ASSERT_TRUE(runSubproblem(w.f.folder, k, out, err).ok());
    std::string errors, output;
    ASSERT_TRUE(combine(w.f, &errors, &output).ok());
    EXPECT_EQ(errors, "tolvane: " + w.f.folder +
                          "/result-0: ran past its budget and has no second round: the value is "
                          "not proved\n");
    EXPECT_NE(output.find("\n   out of time: yes\n"), std::string::npos) << output;

    EXPECT_EQ(runSplitSubproblem(w.f.folder, "1", "2", out, err).message,
              "subproblem 1 of " + w.f.folder + " did not run past a budget: it ended solved");
    ASSERT_TRUE(runSplitSubproblem(w.f.folder, "0", "3", out, err).ok());
    EXPECT_EQ(runSplitSubproblem(w.f.folder, "0", "3", out, err).message,
              w.f.folder + "/again-0 already holds a split");
    ASSERT_NO_FATAL_FAILURE(solveInRounds(w.f.folder + "/again-0", 1, 0, everyOne));
    ASSERT_TRUE(combine(w.f, &errors, &output).ok());
    EXPECT_EQ(errors, "");
    EXPECT_EQ(output.find("out of time: yes"), std::string::npos) << output;
    EXPECT_NE(output.find("\nsecond rounds:\t1\n"), std::string::npos) << output;
    EXPECT_NE(output.find("\n   0/split\t"), std::string::npos) << output;
    expectOptimum(w.m, w.f);
}

// Replaces the line of a file that starts with `key ` by `line`.
void replaceLine(const std::string& name, const std::string& key, const std::string& line) {
    std::istringstream in(readFile(name));
    std::string text;
    for (std::string l; std::getline(in, l);)
        text += (l.rfind(key + " ", 0) == 0 ? line : l) + "\n";
    std::ofstream(name) << text;
}

// A second round that is not the straggler's own: the combine refuses it.
TEST(SplitAgain, CombineRefusesASecondRoundOfAnotherSpace) {
    struct Case {
        const char* name;
        void (*damage)(const std::string& again);
        const char* fault;  // the end of the last line on standard error
    };
    const Case cases[] = {
        {"another part",
         [](const std::string& a) { replaceLine(a + "/manifest", "part", "part 1"); },
         "again-0: not the second round of "},
        {"another split",
         [](const std::string& a) { replaceLine(a + "/manifest", "parent", "parent 0123"); },
         "again-0: not the second round of "},
        {"a piece outside the straggler's values",
         [](const std::string& a) {
             // The value of the first fixed variable, the straggler's own, changed.
             const std::string name = a + "/subproblem-0";
             std::istringstream in(readFile(name).substr(readFile(name).find("\nfixed ") + 7));
             std::vector<int> pairs;
             for (int v; in >> v;) pairs.push_back(v);
             ASSERT_GE(pairs.size(), 3u);
             pairs[2] = 1 - pairs[2];
             std::string line = "fixed";
             for (int v : pairs) line += " " + std::to_string(v);
             replaceLine(name, "fixed", line);
         },
         "subproblem-0: missing, damaged or outside "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FourWays w;
        ASSERT_TRUE(split(w.f, 0).ok());
        // Four pieces: two cannot cut a variable of three values.
        ASSERT_NO_FATAL_FAILURE(solveInRounds(w.f.folder, 4, 1, evenOnes));
        ASSERT_NE(readFile(w.f.folder + "/again-0/manifest").find("\nsubproblems 3\n"),
                  std::string::npos);
        std::string errors;
        ASSERT_TRUE(combine(w.f, &errors).ok()) << errors;
        c.damage(w.f.folder + "/again-0");
        const RunStatus s = combine(w.f, &errors);
        ASSERT_FALSE(s.ok());
        EXPECT_NE(s.message.find(c.fault), std::string::npos) << s.message;
    }
}

}  // namespace
