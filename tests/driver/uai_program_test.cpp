// UAI input, the assignment file, the incumbent lines and the memory budget,
// through the tolvane program.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/function.h"
#include "model/loader.h"
#include "model/preprocess.h"
#include "model/problem.h"
#include "support/factor_models.h"
#include "support/oracle.h"
#include "support/program_run.h"
#include "support/scratch_dir.h"

namespace {

// A solve's streams and the files it wrote.
struct Solve {
    int status = -1;
    std::string out;
    std::string err;
    std::string value;       // the solution-value file
    std::string assignment;  // the assignment file
};

// Runs tolvane in dir (its summary files land there) on the inputs with the
// parameter text, the solution value going to value.txt.
Solve solveIn(const ScratchDir& dir, const std::vector<std::string>& inputs,
              const std::string& parameters) {
    const std::string params = dir.write("params.txt", parameters);
    std::filesystem::remove(dir.path("value.txt"));
    std::filesystem::remove(dir.path("assignment.txt"));
    std::vector<std::string> args = inputs;
    args.push_back(params);
    args.push_back(dir.path("value.txt"));
    const ProgramRun run = runTolvane(args, dir.path());
    return {run.status, run.out, run.err, readFile(dir.path("value.txt")),
            readFile(dir.path("assignment.txt"))};
}

// The network and its evidence written into dir.
std::vector<std::string> writeModel(const ScratchDir& dir, const FactorSpec& m) {
    return {dir.write("net.uai", m.uaiText()), dir.write("net.uai.evid", m.uaiEvidenceText())};
}

bool near(double a, double b) {
    if (std::isinf(a) || std::isinf(b)) return a == b;
    return std::abs(a - b) <= 1e-5 * std::max(1.0, std::abs(b));
}

// The assignment file: "MPE", the number of variables, their values.
std::vector<int> parseAssignment(const std::string& text, int n) {
    std::istringstream in(text);
    std::string head;
    int count = -1;
    in >> head >> count;
    EXPECT_EQ(head, "MPE");
    EXPECT_EQ(count, n);
    std::vector<int> x;
    int v = 0;
    while (in >> v) x.push_back(v);
    EXPECT_EQ(static_cast<int>(x.size()), n);
    return x;
}

// The written assignment lies in the domains, agrees with the evidence and
// scores, recomputed from the tables, the value the run reported.
void expectAssignmentScoresValue(const FactorSpec& m, const Solve& r) {
    const std::vector<int> x = parseAssignment(r.assignment, m.size());
    if (static_cast<int>(x.size()) != m.size()) return;
    for (int v = 0; v < m.size(); ++v) ASSERT_TRUE(x[v] >= 0 && x[v] < m.domains[v]) << v;
    EXPECT_TRUE(m.agreesWithEvidence(x));
    EXPECT_TRUE(near(m.log10ValueAt(x), std::strtod(r.value.c_str(), nullptr)))
        << "reported " << r.value << ", the assignment scores " << m.log10ValueAt(x);
}

const char* const kSearchCodes[] = {"3", "4", "30", "40"};

struct ModelCase {
    const char* name;
    FactorSpec model;
};

void PrintTo(const ModelCase& c, std::ostream* out) { *out << c.name; }

class AssignmentProperty : public ::testing::TestWithParam<ModelCase> {};

// Every search code, caching scheme, c-bound and initial bound: a finished
// solve reports the enumerated optimum and an assignment that scores it.
TEST_P(AssignmentProperty, WrittenAssignmentScoresTheReportedOptimum) {
    const FactorSpec& m = GetParam().model;
    ScratchDir dir;
    const std::vector<std::string> inputs = writeModel(dir, m);
    const double best = log10MpeOf(m);
    std::vector<std::string> settings;
    for (const char* code : kSearchCodes)
        for (const char* scheme : {"classic", "adaptive"})
            for (const char* cb : {"0", "2", "10"})
                for (const char* ubl : {"none", "mb"})
                    settings.push_back(std::string("a = ") + code + "\ncs = " + scheme +
                                       "\ncb = " + cb + "\nubl = " + ubl + "\n");
    settings.push_back("a = 9\n");
    settings.push_back("a = 10\n");
    for (const std::string& s : settings) {
        SCOPED_TRACE(s);
        const Solve r =
            solveIn(dir, inputs, s + "ib = 2\nh = minfill\nassignment = assignment.txt\n");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(near(std::strtod(r.value.c_str(), nullptr), best)) << r.value << " vs " << best;
        expectAssignmentScoresValue(m, r);
    }
}

ModelCase modelCase(const char* name, FactorSpec m) { return {name, std::move(m)}; }

// Random models with constant tables whose product lies far below, or far
// above, the double range.
FactorSpec tinyConstants() {
    return withConstantTables(randomMarkov(1, 8, 3, 6, 2), {1e-200, 1e-300, 3e-150});
}
FactorSpec hugeConstants() {
    return withConstantTables(randomBayes(5, 10, 2, 3, 4), {1e200, 1e250, 0.5});
}

INSTANTIATE_TEST_SUITE_P(Models, AssignmentProperty,
                         ::testing::Values(modelCase("Markov1", randomMarkov(1, 8, 3, 6, 2)),
                                           modelCase("Markov3Split", randomMarkov(3, 9, 2, 5, 0)),
                                           modelCase("Markov4", randomMarkov(4, 7, 4, 8, 3)),
                                           modelCase("Bayes2", randomBayes(2, 9, 3, 3, 2)),
                                           modelCase("Bayes5", randomBayes(5, 10, 2, 3, 4)),
                                           modelCase("Bayes6", randomBayes(6, 8, 3, 2, 0)),
                                           modelCase("Markov1Tiny", tinyConstants()),
                                           modelCase("Bayes5Huge", hugeConstants())),
                         [](const auto& info) { return std::string(info.param.name); });

// The two one-variable files of constant tables whose optimum lies outside
// the double range (10^-400 and 10^400).
FactorSpec oneVariableWithConstant(double constant, std::vector<double> table) {
    FactorSpec m;
    m.domains = {2};
    m.scopes = {{}, {0}};
    m.tables = {{constant}, std::move(table)};
    return m;
}

class EveryCodeWithConstants : public ::testing::TestWithParam<ModelCase> {};

// Constant tables of extreme values, through the reader, preprocessing (with
// and without the zeros' propagation) and every code: the value file holds
// the enumerated optimum, and the clause engine finds no conflict where
// there are solutions.
TEST_P(EveryCodeWithConstants, MatchesEnumeration) {
    const FactorSpec& m = GetParam().model;
    ScratchDir dir;
    const std::vector<std::string> inputs = writeModel(dir, m);
    const double best = log10MpeOf(m);
    for (const char* code : {"1", "3", "4", "30", "40", "300", "400", "3000", "4000", "9", "10"})
        for (const char* determinism : {"no", "yes"}) {
            // Code 1 is exact from an i-bound past the induced width.
            const std::string ib = std::string(code) == "1" ? "12" : "2";
            const std::string s = std::string("a = ") + code + "\nib = " + ib +
                                  "\ncb = 2\nh = minfill\ndeterminism = " + determinism + "\n";
            SCOPED_TRACE(s);
            const Solve r = solveIn(dir, inputs, s);
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(near(std::strtod(r.value.c_str(), nullptr), best))
                << r.value << " vs " << best;
            if (best > -HUGE_VAL) {
                EXPECT_EQ(r.out.find("CONFLICT"), std::string::npos);
            }
        }
}

INSTANTIATE_TEST_SUITE_P(
    Models, EveryCodeWithConstants,
    ::testing::Values(
        modelCase("Tiny", oneVariableWithConstant(1e-200, {1e-200, 1e-300})),
        modelCase("Huge", oneVariableWithConstant(1e200, {1e200, 1e100})),
        modelCase("Markov1Tiny", tinyConstants()), modelCase("Bayes5Huge", hugeConstants()),
        modelCase("Markov4Both",
                  withConstantTables(randomMarkov(4, 7, 4, 8, 3), {1e-300, 1e300, 1e-280, 1e-250})),
        modelCase("Markov3Zero", withConstantTables(randomMarkov(3, 9, 2, 5, 0), {1e-200, 0}))),
    [](const auto& info) { return std::string(info.param.name); });

// A network too wide for a quick proof: whether the depth-first run
// finishes or times out, the file holds an assignment scoring the value
// written (the best found so far), or both files stay empty.
TEST(AssignmentAfterTimeOut, IsTheBestSolutionFoundOrNothing) {
    const FactorSpec m = randomMarkov(11, 70, 3, 90, 5);
    ScratchDir dir;
    const Solve r =
        solveIn(dir, writeModel(dir, m),
                "a = 3\nib = 2\ncb = 0\nh = minfill\nl = 1\nassignment = assignment.txt\n");
    ASSERT_EQ(r.status, 0) << r.err;
    if (r.value.empty())
        EXPECT_TRUE(r.assignment.empty());
    else
        expectAssignmentScoresValue(m, r);
}

// The incumbent lines: "\n    -incumbent: time %.4f, nodes %ld, log10 %g",
// between the header and the result block, each better than the last, the
// last one the optimum.
TEST(AnytimeLines, ReportEveryBetterSolutionUpToTheOptimum) {
    // A model whose optimum is not 0, so that the lines' logarithms rise.
    unsigned seed = 7;
    while (mpeOf(randomMarkov(seed, 14, 3, 12, 1)) == 0) ++seed;
    const FactorSpec m = randomMarkov(seed, 14, 3, 12, 1);
    ScratchDir dir;
    const std::vector<std::string> inputs = writeModel(dir, m);
    const std::string base = "a = 3\nib = 1\ncb = 0\nh = minfill\n";
    const Solve r = solveIn(dir, inputs, base + "anytime = yes\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const size_t header = r.out.find("\n   BCP:");
    const size_t block = r.out.find("\n   out of time:");
    ASSERT_NE(header, std::string::npos);
    ASSERT_NE(block, std::string::npos);
    std::vector<double> values;
    long lastNodes = 0;
    for (size_t at = r.out.find("\n    -incumbent:"); at != std::string::npos;
         at = r.out.find("\n    -incumbent:", at + 1)) {
        EXPECT_GT(at, header);
        EXPECT_LT(at, block);
        const std::string line = r.out.substr(at, r.out.find('\n', at + 1) - at);
        double time = -1, value = 0;
        long nodes = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "\n    -incumbent: time %lf, nodes %ld, log10 %lf",
                              &time, &nodes, &value),
                  3)
            << line;
        EXPECT_GE(time, 0);
        EXPECT_GE(nodes, lastNodes);
        if (!values.empty()) {
            EXPECT_GT(value, values.back()) << line;
        }
        lastNodes = nodes;
        values.push_back(value);
    }
    ASSERT_FALSE(values.empty()) << r.out;
    EXPECT_TRUE(near(values.back(), std::strtod(r.value.c_str(), nullptr)));

    const Solve quiet = solveIn(dir, inputs, base);
    EXPECT_EQ(quiet.out.find("-incumbent"), std::string::npos);
    EXPECT_EQ(quiet.value, r.value);
}

TEST(MemoryBudget, StopsBestFirstWithItsOwnOutcomeAndNoValue) {
    const FactorSpec m = randomMarkov(8, 12, 3, 10, 0);
    ScratchDir dir;
    const std::vector<std::string> inputs = writeModel(dir, m);
    const std::string base = "a = 9\nib = 1\nh = minfill\nfs = run\nassignment = assignment.txt\n";
    const Solve r = solveIn(dir, inputs, base + "memory = 1\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("\n   out of memory: yes\n   best solution cost:\t2.14748e+09"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("out of time"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(dir.path("value.txt")));
    EXPECT_EQ(r.value, "");
    EXPECT_EQ(r.assignment, "");
    const std::string summary = readFile(dir.path("summary_run.txt"));
    EXPECT_NE(summary.find(",\t0,\tout of memory"), std::string::npos) << summary;

    const Solve roomy = solveIn(dir, inputs, base + "memory = 512\n");
    EXPECT_NE(roomy.out.find("\n   out of time: no"), std::string::npos) << roomy.out;
    EXPECT_TRUE(near(std::strtod(roomy.value.c_str(), nullptr), log10MpeOf(m)));
    expectAssignmentScoresValue(m, roomy);
}

TEST(MemoryBudget, DepthFirstCachesStopStoringAndTheValueStays) {
    const FactorSpec m = randomMarkov(9, 16, 3, 14, 1);
    ScratchDir dir;
    const std::vector<std::string> inputs = writeModel(dir, m);
    const std::string base = "a = 3\nib = 2\ncb = 10\nh = minfill\nassignment = assignment.txt\n";
    const Solve full = solveIn(dir, inputs, base);
    const Solve capped = solveIn(dir, inputs, base + "memory = 0.0001\n");
    ASSERT_EQ(capped.status, 0) << capped.err;
    EXPECT_EQ(full.out.find("cache usage:\t\t\t0.0000 %"), std::string::npos) << full.out;
    EXPECT_NE(capped.out.find("cache usage:\t\t\t0.0000 %"), std::string::npos) << capped.out;
    EXPECT_EQ(capped.value, full.value);
    expectAssignmentScoresValue(m, capped);
}

TEST(UaiInput, MalformedFileEndsWithOneLineAndStatusOne) {
    ScratchDir dir;
    const std::string net = dir.write("bad.uai", "MARKOV\n2\n2 2\n1\n2 0 1\n3 1 1 1\n");
    const Solve r = solveIn(dir, {net}, "a = 3\nib = 2\ncb = 0\nh = minfill\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, net + ": line 6: table 0 has 3 entries, its scope needs 4\n");
}

// The benchmark networks (compressed): the UAI form and the
// network-with-evidence form give the same value. Small networks only;
// scripts/benchmark runs the whole set with any settings.
class PublicNetwork : public ::testing::TestWithParam<const char*> {};

TEST_P(PublicNetwork, SolvesToTheSameValueFromBothForms) {
    const std::filesystem::path bench = TOLVANE_BENCHMARKS_DIR;
    const std::string name = GetParam();
    ScratchDir dir;
    std::vector<std::string> uai = {(bench / (name + ".uai.gz")).string()};
    if (std::filesystem::exists(bench / (name + ".uai.evid")))
        uai.push_back((bench / (name + ".uai.evid")).string());
    const std::string params = "a = 3\nib = 12\ncb = 12\nh = minfill\n";
    const Solve fromUai = solveIn(dir, uai, params);
    const Solve fromNet = solveIn(
        dir, {(bench / (name + ".net.gz")).string(), (bench / (name + ".ev")).string()}, params);
    ASSERT_EQ(fromUai.status, 0) << fromUai.err;
    ASSERT_FALSE(fromUai.value.empty());
    EXPECT_EQ(fromUai.value, fromNet.value);
}

using Table = std::pair<std::vector<int>, std::vector<double>>;

// The model's tables over increasing scopes, sorted by scope and entries.
std::vector<Table> canonicalTables(const Problem& p) {
    std::vector<Table> tables;
    for (const auto& f : p.functions) {
        Table t{f->scope, {}};
        std::sort(t.first.begin(), t.first.end());
        std::vector<int> x(t.first.size(), 0);
        for (size_t e = 0; e < f->table.size(); ++e) {
            size_t index = 0;
            for (int v : f->scope) {
                const size_t at = std::find(t.first.begin(), t.first.end(), v) - t.first.begin();
                index = index * p.domainSizes[v] + x[at];
            }
            t.second.push_back(f->table[index]);
            for (int i = static_cast<int>(x.size()) - 1; i >= 0; --i) {
                if (++x[i] < p.domainSizes[t.first[i]]) break;
                x[i] = 0;
            }
        }
        tables.push_back(std::move(t));
    }
    std::sort(tables.begin(), tables.end());
    return tables;
}

// The networks of the set, as benchmarks/reference.tsv lists them.
std::vector<std::string> benchmarkNames() {
    std::ifstream in(std::string(TOLVANE_BENCHMARKS_DIR) + "/reference.tsv");
    std::vector<std::string> names;
    std::string line;
    std::getline(in, line);  // the column names
    while (std::getline(in, line))
        if (!line.empty()) names.push_back(line.substr(0, line.find('\t')));
    return names;
}

// Every network of the set: its three compressed forms load, with their
// evidence, into the same model once the evidence is removed, so every
// solver gives them all the same answer.
TEST(PublicNetworks, EveryFormLoadsToTheSameModel) {
    const std::vector<std::string> names = benchmarkNames();
    ASSERT_FALSE(names.empty()) << "no benchmarks/reference.tsv";
    for (const std::string& name : names) {
        const std::string stem = std::string(TOLVANE_BENCHMARKS_DIR) + "/" + name;
        const std::string evid = stem + ".uai.evid";
        const std::string ev = stem + ".ev";
        Problem uai(0);
        LoadStatus s = load(uai, kFormatNetworkWithEvidence, stem + ".uai.gz",
                            std::filesystem::exists(evid) ? &evid : nullptr);
        ASSERT_TRUE(s.ok()) << s.message;
        const std::vector<uint8_t> evidence = uai.evidence;
        preprocess(uai);
        const std::vector<Table> reference = canonicalTables(uai);
        struct Form {
            int format;
            std::string file;
            const std::string* evidence;
        };
        for (const Form& form : {Form{kFormatNetworkWithEvidence, stem + ".net.gz", &ev},
                                 Form{kFormatBayesText, stem + ".txt.gz", nullptr}}) {
            SCOPED_TRACE(form.file);
            Problem other(0);
            s = load(other, form.format, form.file, form.evidence);
            ASSERT_TRUE(s.ok()) << s.message;
            ASSERT_EQ(other.evidence, evidence);
            preprocess(other);
            EXPECT_TRUE(closeRelative(other.globalConstant, uai.globalConstant));
            ASSERT_EQ(other.domainSizes, uai.domainSizes);
            ASSERT_EQ(other.numFunctions, uai.numFunctions);
            // The forms may list tables, and scopes, in other orders.
            const std::vector<Table> tables = canonicalTables(other);
            for (size_t f = 0; f < tables.size(); ++f) {
                ASSERT_EQ(tables[f].first, reference[f].first) << "table " << f;
                ASSERT_EQ(tables[f].second.size(), reference[f].second.size());
                for (size_t e = 0; e < tables[f].second.size(); ++e)
                    ASSERT_TRUE(closeRelative(tables[f].second[e], reference[f].second[e]))
                        << "table " << f << " entry " << e;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Bench, PublicNetwork,
                         ::testing::Values("s386-ev1", "grid90-14-1", "c499-ev1",
                                           "uai14-Pedigree_12", "s1423-ev1"),
                         [](const auto& info) {
                             std::string n = info.param;
                             for (char& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

}  // namespace
