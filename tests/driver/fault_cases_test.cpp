// Faults that runs once passed over silently or answered wrongly, through the
// program: each row writes its input files into a directory of its own, runs
// tolvane there and checks the exit status, the exact standard error, the
// files the run left (nothing where nothing should be written) and, for some
// rows, the console lines.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/program_run.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

::testing::Environment* const ownDirectory =
    ::testing::AddGlobalTestEnvironment(new OwnDirectory("fault_cases"));

// Four variables, the first of domain 1; its optimum is 0.0970729
// (log10 -1.0129), which a local bound at the root reaches before the
// search does.
const char* const kFourVariables =
    "4\n1 2 2 2\n1 1\n0\n1 3\n1 1\n/* Probabilities */\n"
    "2\n0.12116\n0.5\n2\n0.5 0.5\n4\n0.5 0.5\n0.5 0.5\n4\n0.818107 0.5\n0.5 0.776583\n"
    "/* Names */\n0 v0\n1 v1\n2 v2\n3 v3\n";

// The same with P(v3 = 1 | v1 = 0) = 0: given v1 = 0 and v3 = 1 every
// assignment has value 0, while the variables left have solutions.
const char* const kFourVariablesWithZero =
    "4\n1 2 2 2\n1 1\n0\n1 3\n1 1\n/\n"
    "2\n0.12116\n0.5\n2\n0.5 0.5\n4\n0.5 0.5\n0.5 0.5\n4\n0.818107 0\n0.5 0.776583\n/\n";

// The tree of the four variables once the one of domain 1 is gone
// (renumbered 0, 1, 2): 0 - 2 - 1.
const char* const kFourVariablesTree = "3\n0 2 1 \n0 -1 1 2 \n2 0 1 1 \n1 2 0 \n\n";

// A network on which the OR search with greedy bounds once announced the
// same incumbent twice.
const char* const kRepeatedIncumbent =
    "8\n3 2 3 2 2 2 2 3\n0\n0\n1 0\n1 0\n1 3\n2 1 3\n1 0\n1 4\n/\n"
    "3\n0.170364 0.0 0.248984\n2\n0.5 0.878787\n"
    "9\n0.5 0.562262 0.244541 0.70611 0.899055 0.5 0.207658 0.5 0.0\n"
    "6\n0.622954 0.0 0.371002 0.827592 0.350003 0.719436\n4\n0.0 0.071722 0.852637 0.0\n"
    "8\n0.397875 0.058624 0.0 0.5 0.236696 0.933173 0.377163 0.548467\n"
    "6\n0.15265 0.807365 0.0848 0.136621 0.630286 0.372962\n"
    "6\n0.567887 0.35096 0.5 0.0 0.5 0.99689\n/\n";

const char* const kTwoVariablesUai = "MARKOV\n2\n2 2\n1\n2 0 1\n4 0.1 0.2 0.3 0.4\n";

const char* const kRandomExperiment =
    "g = random\nn = 8\nk = 2\np = 2\nc = 6\ne = 2\ns = 2\nh = minfill\nib = 1\n";

// 350 observed variables of probability 0.1 each and a free one, in the
// Bayesian-network text format: the evidence product 10^-350 is no double.
std::string tinyEvidenceProduct() {
    std::string text = "c 350 observed variables\ntitle\no lsb\ne yes 0\n351\n";
    for (int i = 0; i < 350; ++i) text += "v " + std::to_string(i) + " 2 0 0 x\n";
    text += "v 350 2 -1 0 free\n";
    for (int i = 0; i <= 350; ++i) text += "p " + std::to_string(i) + "\n0.1 0.9\n";
    return text;
}

// What a row needs beyond status, standard error and the files: the
// console output and the directory the run worked in.
using Check = std::function<void(const ProgramRun&, const fs::path&)>;

struct FaultCase {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;  // written before the run
    std::vector<std::string> args;  // the program's arguments, the value file "value.txt" last
    int status;
    std::string err;                   // the whole standard error
    std::vector<std::string> written;  // every file the run creates
    Check check;
};

// The files of dir that the run made: all but the inputs and the captured
// streams.
std::set<std::string> createdFiles(const fs::path& dir, const FaultCase& c) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.find("_stdout.txt") != std::string::npos ||
            name.find("_stderr.txt") != std::string::npos)
            continue;
        bool input = false;
        for (const auto& [file, text] : c.files) input = input || file == name;
        if (!input) names.insert(name);
    }
    return names;
}

// The values of the "-incumbent:" lines, as printed (the bound on the
// optimum follows in parentheses).
std::vector<std::string> incumbentValues(const std::string& out) {
    std::vector<std::string> values;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line))
        if (line.find("-incumbent:") != std::string::npos) {
            const size_t at = line.find("log10 ") + 6;
            values.push_back(line.substr(at, line.find(' ', at) - at));
        }
    return values;
}

// One line per strictly better solution, none for a value of 0, the last
// one the reported value.
Check anytimeLinesEndAtTheValue() {
    return [](const ProgramRun& r, const fs::path& dir) {
        const std::vector<std::string> values = incumbentValues(r.out);
        ASSERT_FALSE(values.empty()) << r.out;
        for (size_t i = 1; i < values.size(); ++i)
            EXPECT_LT(std::stod(values[i - 1]), std::stod(values[i])) << r.out;
        for (const std::string& v : values) EXPECT_EQ(v.find("inf"), std::string::npos) << r.out;
        EXPECT_EQ(values.back(), readFile((dir / "value.txt").string()));
    };
}

std::vector<FaultCase> faultCases() {
    const std::string anytime = "h = minfill\nib = 1\ncb = 0\nanytime = yes\n";
    std::vector<FaultCase> cases = {
        {"code_1_reads_the_tree_file",
         {{"net.net", kFourVariables},
          {"tree.pt", kFourVariablesTree},
          {"params.txt", "a = 1\nib = 3\nh = file\nft = tree.pt\n"}},
         {"net.net", "params.txt", "value.txt"},
         0,
         "",
         {"value.txt"},
         [](const ProgramRun& r, const fs::path& dir) {
             EXPECT_EQ(readFile((dir / "value.txt").string()), "-1.0129");
             EXPECT_NE(r.out.find("PP: pseudo-tree depth:\t\t2"), std::string::npos) << r.out;
         }},
        {"network_evidence_with_two_values",
         {{"net.net", kFourVariables},
          {"net.ev", "/\n\n1 0\n2 1\n1 1\n"},
          {"params.txt", "a = 3\nib = 1\ncb = 0\nh = minfill\n"}},
         {"net.net", "net.ev", "params.txt", "value.txt"},
         1,
         "net.ev: line 5: variable 1 is given value 0 and value 1\n",
         {},
         nullptr},
        {"uai_evidence_with_two_values",
         {{"net.uai", kTwoVariablesUai},
          {"net.uai.evid", "2 0 0 0 1\n"},
          {"params.txt", "a = 3\nib = 1\ncb = 0\nh = minfill\n"}},
         {"net.uai", "net.uai.evid", "params.txt", "value.txt"},
         1,
         "net.uai.evid: line 1: variable 0 is given value 0 and value 1\n",
         {},
         nullptr},
        {"evidence_with_the_same_value_twice",
         {{"net.uai", kTwoVariablesUai},
          {"net.uai.evid", "2 0 1 0 1\n"},
          {"params.txt", "a = 3\nib = 1\ncb = 0\nh = minfill\nfs = run\n"}},
         {"net.uai", "net.uai.evid", "params.txt", "value.txt"},
         0,
         "",
         {"value.txt", "summary_run.txt"},
         [](const ProgramRun&, const fs::path& dir) {
             EXPECT_EQ(readFile((dir / "value.txt").string()), "-0.39794");
         }},
        {"best_first_experiment_out_of_memory",
         {{"params.txt", std::string(kRandomExperiment) + "a = 9\nmemory = 0.0001\n"}},
         {"", "params.txt", "value.txt"},
         0,
         "",
         {"value.txt", "summary_rand_N8K2P2C6E2A9_PT1.txt"},
         [](const ProgramRun&, const fs::path& dir) {
             const std::string summary =
                 readFile((dir / "summary_rand_N8K2P2C6E2A9_PT1.txt").string());
             const std::string row = ",\t0,\t0.0002,\tout of memory";
             size_t rows = 0;
             for (size_t at = summary.find(row); at != std::string::npos;
                  at = summary.find(row, at + 1))
                 ++rows;
             EXPECT_EQ(rows, 2u) << summary;
         }},
    };
    // A value file from an earlier run must not survive a proof of no
    // solution.
    for (const char* code : {"300", "400", "3000", "4000"})
        cases.push_back(
            {std::string("propagation_proof_of_no_solution_a") + code,
             {{"net.uai", "MARKOV\n1\n2\n1\n1 0\n2 0 0\n"},
              {"value.txt", "-0.5"},
              {"params.txt",
               std::string("a = ") + code + "\nib = 1\ncb = 0\nh = minfill\nfs = run\n"}},
             {"net.uai", "params.txt", "value.txt"},
             0,
             "",
             {"summary_run.txt"},
             [](const ProgramRun& r, const fs::path& dir) {
                 EXPECT_NE(r.out.find(" CONFLICT during preprocess "), std::string::npos) << r.out;
                 EXPECT_EQ(readFile((dir / "value.txt").string()), "-inf");
             }});
    // The last incumbent line is the value, when a local bound supplies it too.
    const std::vector<std::string> anytimeSettings = {"a = 30\nubl = gls\n",
                                                      "a = 3\nubl = gls\n",
                                                      "a = 4\nubl = gls\n",
                                                      "a = 40\nubl = gls\n",
                                                      "a = 3\nubl = mb\ntighten = mm\n",
                                                      "a = 30\nubl = mb\ntighten = jglp\n",
                                                      "a = 3\nubl = none\n"};
    for (size_t i = 0; i < anytimeSettings.size(); ++i)
        cases.push_back({"anytime_lines_end_at_the_value_" + std::to_string(i),
                         {{"net.net", kFourVariables},
                          {"params.txt", anytimeSettings[i] + anytime + "fs = run\n"}},
                         {"net.net", "params.txt", "value.txt"},
                         0,
                         "",
                         {"value.txt", "summary_run.txt"},
                         anytimeLinesEndAtTheValue()});
    cases.push_back({"anytime_lines_once_per_value",
                     {{"net.net", kRepeatedIncumbent},
                      {"params.txt",
                       "a = 30\nh = hypergraph\nib = 1\ncb = 5\ncs = adaptive\nubl = mb\n"
                       "anytime = yes\nfs = run\n"}},
                     {"net.net", "params.txt", "value.txt"},
                     0,
                     "",
                     {"value.txt", "summary_run.txt"},
                     anytimeLinesEndAtTheValue()});
    cases.push_back({"anytime_no_line_for_the_value_0",
                     {{"net.net", kFourVariablesWithZero},
                      {"net.ev", "/\n\n1 0\n3 1\n"},
                      {"params.txt", "a = 3\n" + anytime + "fs = run\n"}},
                     {"net.net", "net.ev", "params.txt", "value.txt"},
                     0,
                     "",
                     {"value.txt", "summary_run.txt"},
                     [](const ProgramRun& r, const fs::path& dir) {
                         EXPECT_EQ(incumbentValues(r.out), std::vector<std::string>{}) << r.out;
                         EXPECT_EQ(readFile((dir / "value.txt").string()), "-inf");
                     }});
    // The local search alone, no step: the report scores the start
    // assignment (the free variable at 0), evidence product included.
    cases.push_back(
        {"local_search_report_keeps_a_tiny_evidence_product",
         {{"net.bn", tinyEvidenceProduct()}, {"params.txt", "a = 80\nl = 0\nv = yes\n"}},
         {"net.bn", "params.txt", "value.txt"},
         0,
         "",
         {},
         [](const ProgramRun& r, const fs::path&) {
             EXPECT_NE(r.out.find("Best found log probability: -351.000000,"), std::string::npos)
                 << r.out;
         }});
    return cases;
}

TEST(FaultCases, EachEndsAsItShould) {
    const fs::path home = fs::current_path();
    for (const FaultCase& c : faultCases()) {
        SCOPED_TRACE(c.name);
        const fs::path dir = home / c.name;
        fs::create_directory(dir);
        for (const auto& [name, text] : c.files) {
            std::FILE* f = std::fopen((dir / name).c_str(), "w");
            ASSERT_NE(f, nullptr);
            std::fputs(text.c_str(), f);
            std::fclose(f);
        }
        fs::current_path(dir);
        const ProgramRun r = runTolvane(c.args);
        fs::current_path(home);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(createdFiles(dir, c), std::set<std::string>(c.written.begin(), c.written.end()));
        if (c.check) c.check(r, dir);
    }
}

}  // namespace
