// The line-tagged Bayesian-network text reader: both table orders, the
// optional lines, evidence mode, the same model as the network-with-evidence
// format for every solver, and one-line errors for malformed files.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "driver/prepare.h"
#include "heuristics/bucket_elimination.h"
#include "model/function.h"
#include "model/loader.h"
#include "model/preprocess.h"
#include "model/problem.h"
#include "search/aobb/aobb_solver.h"
#include "search/aobf/aobf_solver.h"
#include "structure/builder.h"
#include "support/factor_models.h"
#include "support/oracle.h"
#include "support/scratch_dir.h"
#include "support/sls_report.h"
#include "support/solve.h"

namespace {

// Fixture that gives each test a scratch directory named "bayes_text"; write passes the text to
// that directory and returns what it returns, which the tests hand to load as the file's path,
// while path only forms a path without writing anything.
class BayesText : public ::testing::Test {
  protected:
    std::string path(const std::string& name) const { return dir_.path(name); }
    std::string write(const std::string& name, const std::string& text) const {
        return dir_.write(name, text);
    }

    // One scratch directory per test object; every test overwrites its files by name, so the same
    // name can be reused from case to case.
    ScratchDir dir_{"bayes_text"};
};

TEST_F(BayesText, TransposedOrderListsTheChildSlowest) {
    // No comment line: the first line is the title. Child 5 (domain 2) has
    // parent 9 (domain 3); the file gives P(child = 0 | parent = 0, 1, 2)
    // first.
    const std::string file = write("msb.bn",
                                   "title\n"
                                   "o msb\n"
                                   "2\n"
                                   "v 9 3 0 parent\n"
                                   "v 5 2 1 child\n"
                                   "p 9\n0.2 0.3 0.5\n"
                                   "p 5 9\n0 1 2\n3 4 5\n");
    // The model is filled by load; the path to an evidence file is null because this format
    // carries any evidence inside the file itself.
    Problem p(0);
    const LoadStatus s = load(p, kFormatBayesText, file, nullptr);
    ASSERT_TRUE(s.ok()) << s.message;
    // Variables are renumbered in the order of their variable lines, so file number 9 becomes 0
    // and file number 5 becomes 1, whatever the file numbers are.
    ASSERT_EQ(p.numVars, 2);
    EXPECT_EQ(p.domainSizes, (std::vector<int>{3, 2}));
    EXPECT_EQ(p.maxDomainSize, 3);
    // The arity of 2 comes from the child's table, which also holds its one parent.
    EXPECT_EQ(p.maxArity, 2);
    ASSERT_EQ(p.functions.size(), 2u);
    // The parent's prior keeps its three values in file order.
    EXPECT_EQ(p.functions[0]->scope, (std::vector<int>{0}));
    EXPECT_EQ(p.functions[0]->table, (std::vector<double>{0.2, 0.3, 0.5}));
    EXPECT_EQ(p.functions[1]->id, 1);
    EXPECT_EQ(p.functions[1]->kind, 0);
    // The scope lists the parent before the child, so entry = parent * 2 + child; the file's value
    // for child c and parent q sits at position c * 3 + q, e.g. c = 1, q = 0 is r3 and lands in
    // entry 1.
    EXPECT_EQ(p.functions[1]->scope, (std::vector<int>{0, 1}));
    // r0 .. r5 land in entries 0, 2, 4, 1, 3, 5.
    EXPECT_EQ(p.functions[1]->table, (std::vector<double>{0, 3, 1, 4, 2, 5}));
    // Without an evidence line the variable lines have no observed value, so nothing becomes
    // evidence.
    EXPECT_FALSE(p.isEvidence(0));
    EXPECT_FALSE(p.isEvidence(1));
}

// Here the function line lists the parent before the child and the table is read in the order
// given; the trailing spaces after the last value must not count as text after the table.
TEST_F(BayesText, StraightOrderKeepsTheTableOrder) {
    const std::string file = write("lsb.bn",
                                   "c comment\n"
                                   "title\n"
                                   "o lsb\n"
                                   "2\n"
                                   "v 9 3 0 parent\n"
                                   "v 5 2 1 child\n"
                                   "p 9\n0.2 0.3 0.5\n"
                                   "p 9 5\n0 1\n2 3\n4 5   \n");
    Problem p(0);
    const LoadStatus s = load(p, kFormatBayesText, file, nullptr);
    ASSERT_TRUE(s.ok()) << s.message;
    EXPECT_EQ(p.functions[1]->scope, (std::vector<int>{0, 1}));
    EXPECT_EQ(p.functions[1]->table, (std::vector<double>{0, 1, 2, 3, 4, 5}));
}

// With "e yes" every variable line carries an observed value after the domain size (v, number,
// domain, observed, parent count, name); the count line "010" is read as octal, giving the eight
// variables built below, and the log10_opt_mpe line is accepted and skipped.
TEST_F(BayesText, OptionalLinesEvidenceModeAndCountNotation) {
    std::string text =
        "c comment\n"
        "title\n"
        "o msb\n"
        "e yes 3\n"
        "010\n"
        "log10_opt_mpe = -2.5\n";
    // Eight roots; the observed values -1 (free) and 1 (evidence) alternate.
    for (int v = 0; v < 8; ++v)
        text += "v " + std::to_string(v) + " 2 " + (v % 2 == 0 ? "-1" : "1") + " 0 x\n";
    // Each root gets a uniform prior so that the model loads with no zero rows.
    for (int v = 0; v < 8; ++v) text += "p " + std::to_string(v) + "\n0.5 0.5\n";
    Problem p(0);
    const LoadStatus s = load(p, kFormatBayesText, write("octal.bn", text), nullptr);
    ASSERT_TRUE(s.ok()) << s.message;
    // The octal count must yield exactly eight variables, matching the eight variable lines.
    ASSERT_EQ(p.numVars, 8);
    for (int v = 0; v < 8; ++v) {
        // Odd variables were written with observed value 1 and must become evidence at that value;
        // even ones were written with -1 and stay free.
        EXPECT_EQ(p.isEvidence(v), v % 2 == 1) << v;
        if (v % 2 == 1) {
            EXPECT_EQ(p.value[v], 1);
        }
    }

    // "0x2" is hexadecimal; an evidence line with "no" leaves evidence off.
    const std::string hex = write("hex.bn",
                                  "title\no msb\ne no 0\n0x2\n"
                                  "v 1 2 0 a\nv 2 2 0 b\np 1\n.5 .5\np 2\n.5 .5\n");
    // "e no" turns evidence mode off, so the variable lines go back to four fields; the count
    // "0x2" must read as 2, and ".5" is a valid table entry.
    Problem q(0);
    ASSERT_TRUE(load(q, kFormatBayesText, hex, nullptr).ok());
    EXPECT_EQ(q.numVars, 2);
}

// The model and every code's answer, through one format or the other.
struct Answers {
    // The values of the codes in a fixed order: the mini-bucket bound, the four branch-and-bound
    // runs, the two best-first runs, then the step-limited local search.
    std::vector<double> values;
    // The local-search report with its times masked, so the reports from the two formats can be
    // compared as text.
    std::string localSearchReport;
};

// A fatal assertion in this helper returns only from the helper, so a caller keeps running on a
// model that failed to load; the evidence path is passed only to the network-with-evidence format.
void loadInto(Problem& p, int format, const std::string& file, const std::string& evidence) {
    const LoadStatus s =
        load(p, format, file, format == kFormatNetworkWithEvidence ? &evidence : nullptr);
    ASSERT_TRUE(s.ok()) << s.message;
}

// Each code gets a fresh solver and a fresh load, so no code sees the preprocessing or structure
// of another; the order of pushes fixes the positions that the comparison test reads.
Answers solveWithEveryCode(int format, const std::string& file, const std::string& evidence,
                           const std::string& valueFile) {
    Answers a;
    // All solver output goes to this stream and is never checked.
    std::ostringstream sink;
    {
        // Code 1: mini-buckets without preprocessing.
        AobbSolver s(0, kProduct, kElimMax);
        loadInto(s, format, file, evidence);
        prepareStructure(s, BuildOptions(), sink);
        std::vector<double> profile;
        // The bound is scaled by the model's global constant so that it is on the same scale as
        // the other codes' solutionValue.
        a.values.push_back(s.buckets->runFull(kProduct, kElimMax, 1, false, profile) *
                           s.globalConstant);
    }
    // Four runs: keepTree true, then false, each with the static and then the dynamic heuristic.
    for (bool keepTree : {true, false})
        for (HeuristicKind heuristic : {HeuristicKind::Static, HeuristicKind::Dynamic}) {
            // Codes 3, 4, 30, 40.
            AobbSolver s(0, kProduct, kElimMax);
            loadInto(s, format, file, evidence);
            preprocess(s);
            BuildOptions options;
            options.keepTree = keepTree;
            prepareStructure(s, options, sink);
            // The value file is a shared setting, so it is set again before every solve to the
            // same path for both formats.
            runFiles().valueFile = valueFile;
            solve(s, searchSettings(1, 2, heuristic), sink);
            a.values.push_back(s.solutionValue);
        }
    for (HeuristicKind heuristic : {HeuristicKind::Static, HeuristicKind::Dynamic}) {
        // Codes 9, 10.
        AobfSolver s(0, kProduct, kElimMax);
        loadInto(s, format, file, evidence);
        preprocess(s);
        prepareStructure(s, BuildOptions(), sink);
        runFiles().valueFile = valueFile;
        solve(s, searchSettings(1, 0, heuristic), sink);
        a.values.push_back(s.solutionValue);
    }
    {
        // Code 80 (its time limit is the only limit of its steps, so the
        // report is compared at time 0) and the same search with a step
        // limit, on the preprocessed model.
        AobbSolver s(0, kProduct, kElimMax);
        loadInto(s, format, file, evidence);
        preprocess(s);
        prepareStructure(s, BuildOptions(), sink);
        std::ostringstream report;
        // The report is taken with the time as its only limit and then masked, so only the parts
        // that do not depend on timing are compared.
        s.runLocalSearchOnly(1, 0, report, true);
        a.localSearchReport = maskReportTimes(report.str());

        // The local search is set up by hand from the preprocessed functions; potentials is sized
        // before any pointer into it is taken, so the pointers in list stay valid.
        std::vector<SlsVariable> variables(s.numVars);
        std::vector<SlsPotential> potentials(s.functions.size());
        std::vector<SlsPotential*> list;
        for (int v = 0; v < s.numVars; ++v) variables[v].allocate(s.domainSizes[v]);
        for (size_t k = 0; k < s.functions.size(); ++k) {
            const Function& f = *s.functions[k];
            potentials[k].build(f.arity, f.scope.data(), f.tableSize, f.table.data(),
                                s.domainSizes);
            list.push_back(&potentials[k]);
        }
        SlsSearch sls;
        sls.maxRuns = 2;
        sls.maxSteps = 2000;
        // Every run starts from the all-zero assignment.
        sls.setup(s.numVars, std::vector<int>(s.numVars, 0), variables, list);
        std::vector<int> best;
        double score = 0;
        sls.run(best, score);
        // The best probability is scaled by the global constant like the other values.
        a.values.push_back(sls.bestProbability() * s.globalConstant);
    }
    return a;
}

// Compares what both loaders must agree on; the values of variables that are not evidence are not
// compared.
void expectSameModel(const Problem& a, const Problem& b) {
    ASSERT_EQ(a.numVars, b.numVars);
    EXPECT_EQ(a.domainSizes, b.domainSizes);
    EXPECT_EQ(a.maxDomainSize, b.maxDomainSize);
    EXPECT_EQ(a.maxArity, b.maxArity);
    ASSERT_EQ(a.functions.size(), b.functions.size());
    for (size_t k = 0; k < a.functions.size(); ++k) {
        EXPECT_EQ(a.functions[k]->scope, b.functions[k]->scope) << k;
        EXPECT_EQ(a.functions[k]->table, b.functions[k]->table) << k;
    }
    EXPECT_EQ(a.evidence, b.evidence);
    for (int v = 0; v < a.numVars; ++v)
        if (a.isEvidence(v)) {
            EXPECT_EQ(a.value[v], b.value[v]) << v;
        }
}

// Twelve networks: even i gives a random DAG (5 or 7 variables), odd i a grid; i % 4 < 2 picks the
// straight table order and i % 3 != 0 adds evidence, e.g. i = 3 is a grid in transposed order with
// no evidence.
TEST_F(BayesText, GivesTheSameModelAndAnswersAsTheNetworkWithEvidenceFormat) {
    std::mt19937 rng(606);
    for (int i = 0; i < 12; ++i) {
        FactorSpec net = i % 2 == 0 ? randomDag(rng, 5 + i % 4, 2, i % 4 == 0, 0.1)
                                    : gridSpec(rng, 2, 3, 2 + i % 3 / 2, false, 0.1);
        const bool straight = i % 4 < 2;
        const bool evidenceMode = i % 3 != 0;
        // Evidence fixes variable 1 to 0 and the last variable to 1.
        if (evidenceMode) net.evidence = {{1, 0}, {net.size() - 1, 1}};
        SCOPED_TRACE("network " + std::to_string(i) + (straight ? " lsb" : " msb") +
                     (evidenceMode ? " with evidence" : ""));
        const std::string text = path("net.bn");
        const std::string network = path("net.net");
        const std::string evidence = path("net.evid");
        // The evidence file is always written, but only the network format reads it; the text
        // format gets its evidence from the file itself.
        writeBayesText(net, text, straight, evidenceMode);
        writeNetwork(net, network);
        writeEvidence(net, evidence);

        Problem a(0), b(0);
        loadInto(a, kFormatBayesText, text, evidence);
        loadInto(b, kFormatNetworkWithEvidence, network, evidence);
        expectSameModel(a, b);
        // The exhaustive MPE of the network-format model is the reference for every exact code.
        const double mpe = bruteForceMpe(b);

        const Answers fromText = solveWithEveryCode(kFormatBayesText, text, evidence, path("v"));
        const Answers fromNetwork =
            solveWithEveryCode(kFormatNetworkWithEvidence, network, evidence, path("v"));
        // Both formats must give bit-identical values, not just close ones, since they should load
        // the same model.
        EXPECT_EQ(fromText.values, fromNetwork.values);
        EXPECT_EQ(fromText.localSearchReport, fromNetwork.localSearchReport);
        // The exact codes (all but the mini-bucket bound and the local search).
        for (size_t k = 1; k + 1 < fromText.values.size(); ++k)
            EXPECT_TRUE(closeRelative(fromText.values[k], mpe)) << k;
    }
}

// Every case must fail with kBadInput and a single-line message that starts with the file path and
// a colon and contains the given fragment.
TEST_F(BayesText, MalformedFilesGetOneLineErrors) {
    // head is the title and the order line; twoVariables declares a root a and a child b with one
    // parent; firstTable is a's prior.
    const std::string head = "title\no msb\n";
    const std::string twoVariables = "2\nv 1 2 0 a\nv 2 2 1 b\n";
    const std::string firstTable = "p 1\n0.5 0.5\n";
    struct Case {
        const char* name;
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"empty", "", "file ends before its title line"},
        {"no order line", "title\n", "file ends before the table-order line"},
        {"order line without word", "title\no\n2\n", "line 2: the table-order line"},
        {"no count", head + "v 1 2 0 a\n", "line 3: Problem has to start with #variables"},
        {"zero count", head + "0\n", "line 3: the number of variables is 0"},
        {"count too large", head + "99999999999\n", "Problem has to start with #variables"},
        {"short variable line", head + "1\nv 1 2 0\n",
         "line 4: Reading variable line failed: it has to consist of a v, three integers"},
        {"short evidence variable line", "title\no msb\ne yes 0\n1\nv 1 2 0 a\n",
         "line 5: Reading variable line failed: it has to consist of a v, four integers"},
        {"negative domain size", head + "1\nv 1 -2 0 a\n",
         "line 4: domain size -2 of variable number 1 is below 1"},
        {"negative parent count", head + "1\nv 1 2 -1 a\n", "parent count -1"},
        {"observed value too large", "title\no msb\ne yes 0\n1\nv 1 2 2 0 a\n",
         "variable number 1: observed value 2 is outside 0..1"},
        {"repeated number", head + "2\nv 1 2 0 a\nv 1 2 0 b\n",
         "line 5: variable number 1 is used twice (variable lines 1 and 2)"},
        {"missing variable lines", head + "3\nv 1 2 0 a\n",
         "file ends after 1 of 3 variable lines"},
        {"unknown child", head + twoVariables + "p 7\n0.5 0.5\n",
         "line 6: variable number 7 has no variable line"},
        {"unknown parent", head + twoVariables + firstTable + "p 2 8\n",
         "line 8: variable number 8 has no variable line"},
        {"too few parents", head + twoVariables + firstTable + "p 2\n",
         "lists 0 parents, its variable line declares 1"},
        {"too many parents", head + twoVariables + firstTable + "p 2 1 1\n",
         "lists 2 parents, its variable line declares 1"},
        {"variable twice in a scope", "title\no lsb\n" + twoVariables + firstTable + "p 2 2\n",
         "a variable appears twice in the function line"},
        {"table ends early", head + twoVariables + firstTable + "p 2 1\n0.1 0.2\n0.3\n",
         "file ends inside the table of function 2 (3 of 4 values read)"},
        {"word in a table", head + twoVariables + firstTable + "p 2 1\n0.1 x 0.3 0.4\n",
         "line 9: \"x\" in the table of function 2 is not a finite number"},
        {"negative entry", head + twoVariables + "p 1\n-0.5 0.5\n",
         "\"-0.5\" in the table of function 1 is negative"},
        {"text after a table", head + twoVariables + "p 1\n0.5 0.5 0.7\n",
         "line 7: text after the last value of the table of function 1"},
        {"missing function line", head + twoVariables + firstTable,
         "file ends before the line of function 2 of 2"},
        {"cycle", head + "2\nv 1 2 1 a\nv 2 2 1 b\np 1 2\n1 1 1 1\np 2 1\n1 1 1 1\n",
         "the parents form a cycle through variable number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Problem p(0);
        const std::string file = write("bad.bn", c.text);
        const LoadStatus s = load(p, kFormatBayesText, file, nullptr);
        EXPECT_EQ(s.code, LoadStatus::kBadInput);
        // rfind with position 0 matches only at the start, so this checks that the message begins
        // with the path.
        EXPECT_EQ(s.message.rfind(file + ": ", 0), 0u) << s.message;
        EXPECT_NE(s.message.find(c.message), std::string::npos) << s.message;
        EXPECT_EQ(s.message.find('\n'), std::string::npos) << s.message;
    }
}

}  // namespace
