// The generated-instance experiments through the program: the console
// sequence of instances and runs, the summary tables, refusals, repeatability
// and every solved cost against enumeration of the same generated instance.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/random.h"
#include "driver/params.h"
#include "experiments/experiment_instances.h"
#include "model/problem.h"
#include "structure/components.h"
#include "support/oracle.h"
#include "support/program_run.h"
#include "support/scratch_dir.h"

namespace {

::testing::Environment* const ownDirectory =
    ::testing::AddGlobalTestEnvironment(new OwnDirectory("experiments"));

bool fileExists(const std::string& name) { return std::ifstream(name).good(); }

// Runs tolvane without an input file, so the parameters select an experiment.
ProgramRun runExperiment(const std::string& parameters) {
    // The temporary stream is destroyed at the end of this statement, so the parameter file is
    // closed and complete before the program is started on the next line.
    std::ofstream("params.txt") << parameters;
    // The empty first argument leaves the input file unset; the parameter file is the one just
    // written.
    return runTolvane({"", "params.txt", "value.txt"});
}

// A trailing newline gives no empty last line, and an empty text gives no lines at all; blank
// lines inside the text are kept as empty strings.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The fields of a summary line: tab-separated, without the commas and the
// padding of the number formats.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream in(line);
    for (std::string f; std::getline(in, f, '\t');) {
        // Only one trailing comma is dropped and only leading spaces are skipped, so "   12,"
        // becomes "12"; trailing spaces would stay.
        if (!f.empty() && f.back() == ',') f.pop_back();
        const size_t start = f.find_first_not_of(' ');
        // A field of nothing but spaces becomes the empty string rather than being dropped, so
        // column positions stay aligned.
        out.push_back(start == std::string::npos ? "" : f.substr(start));
    }
    return out;
}

// A summary file cut into its two tables.
struct Summary {
    std::vector<std::string> head;  // the lines before the averages table
    // The lines after a header starting "ib,", each cut into fields.
    std::vector<std::vector<std::string>> averages;
    // The lines after a header starting "i,", each cut into fields.
    std::vector<std::vector<std::string>> rows;
};

Summary readSummary(const std::string& name) {
    Summary s;
    int table = 0;  // 0 head, 1 averages, 2 rows
    for (const std::string& line : splitLines(readFile(name))) {
        // Header lines only switch the table and are never stored, so averages[0] and rows[0] are
        // the first data lines. Blank lines are skipped in every table.
        if (line.rfind("ib,", 0) == 0) {
            table = 1;
        } else if (line.rfind("i,", 0) == 0) {
            table = 2;
        } else if (line.empty()) {
            continue;
        } else if (table == 0) {
            s.head.push_back(line);
        } else {
            (table == 1 ? s.averages : s.rows).push_back(fields(line));
        }
    }
    return s;
}

// The text with the time fields of every table replaced: columns by table,
// for the depth-first, OR and best-first layouts.
std::string maskTimes(const std::string& text) {
    std::string out;
    // The columns to mask are chosen by the latest header line and stay in force for every data
    // line until the next header.
    std::vector<int> masked;
    for (const std::string& line : splitLines(text)) {
        // The prefixes are tested from the most specific to the least: a header starting
        // "ib,\tcb," also starts with "ib,", and the long "i," header also starts with "i,".
        if (line.rfind("ib,\tcb,", 0) == 0)
            masked = {3, 4};
        else if (line.rfind("ib,", 0) == 0)
            masked = {1, 2};
        else if (line.rfind("i,\tcs,", 0) == 0)
            masked = {6, 7};
        else if (line.rfind("i,\tib,\tcb,\tw,\th,\ttime,\tmbe", 0) == 0)
            masked = {5, 6};
        else if (line.rfind("i,", 0) == 0)
            masked = {5};
        std::vector<std::string> parts;
        std::stringstream in(line);
        for (std::string f; std::getline(in, f, '\t');) parts.push_back(f);
        std::string joined;
        for (size_t k = 0; k < parts.size(); ++k) {
            // Only data lines are masked: those starting with a digit and holding a comma. Head
            // lines and headers pass through unchanged even when they contain tabs.
            bool mask = line.find(',') != std::string::npos && isdigit(line[0]);
            mask = mask && std::find(masked.begin(), masked.end(), int(k)) != masked.end();
            // A masked field loses its comma and padding as well, so with masked {5} the sixth
            // field of "1,\t3,\t1,\t2,\t4,\t0.12,\t7" becomes "T". Field 0 gets no leading tab.
            joined += (k ? "\t" : "") + (mask ? std::string("T") : parts[k]);
        }
        out += joined + "\n";
    }
    return out;
}

// The exact values of the series of instances an experiment of this kind
// draws, in order: the generator calls of the experiment, from the start
// state of the generators.
std::vector<double> exactValues(ExperimentKind kind, const std::string& parameters,
                                int* discarded = nullptr) {
    Params p;
    std::stringstream in(parameters);
    // The same text the program reads is parsed here, so numInstances and the generator settings
    // match the run being checked.
    parseParameters(in, p);
    // Restarts the generators, so the instances drawn here are the ones a fresh program run draws,
    // whatever earlier tests have drawn.
    resetRandomState();
    std::vector<double> values;
    if (discarded != nullptr) *discarded = 0;
    // Only kept instances count toward numInstances, so the loop may draw more often than that. A
    // count of zero or less gives an empty list.
    while (static_cast<int>(values.size()) < p.numInstances) {
        Problem problem(0);
        std::string error;
        EXPECT_TRUE(generateExperimentInstance(problem, kind, p, &error)) << error;
        // Only best-first drops disconnected draws. The dropped draws still consume random
        // numbers, so they must be drawn here too to keep the later instances in step.
        if (kind == ExperimentKind::BestFirst && !isConnected(problem)) {
            if (discarded != nullptr) ++*discarded;
            continue;
        }
        values.push_back(bruteForceMpe(problem));
    }
    return values;
}

// Every solved row of the summary holds the exact value of its instance:
// its log10 in the branch-and-bound experiments, the value itself in the
// best-first one.
void expectExactCosts(const Summary& s, ExperimentKind kind, const std::vector<double>& exact) {
    // Best-first summaries number instances from 1, the others from 0, so row numbers are shifted
    // back to index into exact.
    const int instanceBase = kind == ExperimentKind::BestFirst ? 1 : 0;
    // Each kind has its own row layout. The solved flag sits in the column right after the cost.
    const size_t costColumn = kind == ExperimentKind::DepthFirst ? 9
                              : kind == ExperimentKind::Or       ? 8
                                                                 : 7;
    for (const auto& row : s.rows) {
        SCOPED_TRACE(row[0] + " " + row[1] + " " + row[2]);
        const int instance = std::stoi(row[0]) - instanceBase;
        ASSERT_GE(instance, 0);
        ASSERT_LT(instance, static_cast<int>(exact.size()));
        // Every row must be marked solved; an unsolved row would have no exact cost to compare.
        ASSERT_EQ(row[costColumn + 1], "1");
        const double cost = std::stod(row[costColumn]);
        if (kind == ExperimentKind::BestFirst)
            EXPECT_NEAR(cost, exact[instance], 1e-5 * exact[instance]);
        else
            EXPECT_NEAR(cost, std::log10(exact[instance]),
                        1e-5 * std::abs(std::log10(exact[instance])));
    }
}

// The console in short: "I<n>" for every instance line and, for every run
// header, its i-bound, c-bound and caching scheme when it shows them.
std::string runSequence(const std::string& console) {
    std::string out;
    for (const std::string& line : splitLines(console)) {
        // "Instance: " is 10 characters long, so only the number is kept.
        if (line.rfind("Instance: ", 0) == 0) out += " I" + line.substr(10);
        if (line.find("started ...") != std::string::npos) out += " [";
        // The prefix is three spaces, "i-bound:" and a tab, 12 characters in all. The cache-scheme
        // prefix is 14. A header without a c-bound or scheme shows as "[1]", as in the best-first
        // runs.
        if (line.rfind("   i-bound:\t", 0) == 0) out += line.substr(12);
        if (line.rfind("   c-bound:\t", 0) == 0) out += "," + line.substr(12);
        if (line.rfind("   cache sch:\t", 0) == 0) out += "," + line.substr(14);
        if (line == "END.") out += "]";
    }
    return out;
}

// Shared base settings with two i-bounds; each test appends its own code and bound lines.
const char* const kRandom =
    "g = random\nn = 8\nk = 2\np = 2\nc = 6\ne = 2\ns = 2\nh = minfill\nib = 1,3\n";

TEST(DepthFirstExperiment, CacheBoundZeroOnlyWithTheFirstScheme) {
    const std::string parameters =
        std::string(kRandom) + "a = 3\ncb = 0,2\ncs = classic,adaptive\n";
    const ProgramRun run = runExperiment(parameters);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string perInstance =
        " [1,0,classic] [1,2,classic] [3,0,classic] [3,2,classic] [1,2,adaptive] [3,2,adaptive]";
    EXPECT_EQ(runSequence(run.out), " I1" + perInstance + " I2" + perInstance);

    const Summary s = readSummary("summary_rand_N8K2P2C6E2A3_PT1_LUB0_GUB0.txt");
    ASSERT_EQ(s.head.size(), 4u);
    EXPECT_EQ(s.head[2], "Number of instances: 2");
    EXPECT_EQ(s.head[3], "Algorithm: AOMB w/ HEUR_SMBE");
    // ib, cb, cs of the averages: every scheme keeps its cache-bound-0 line.
    std::vector<std::string> keys, zeroLines;
    for (const auto& a : s.averages) {
        // The key is ib, cb and the scheme number run together, so "102" is i-bound 1, cache bound
        // 0, second scheme.
        keys.push_back(a[0] + a[1] + a[2]);
        // For a scheme-2, cache-bound-0 line the five fields are "0", "0", "0", "0" and "0.0000",
        // which join to "00000.0000".
        if (a[2] == "2" && a[1] == "0") zeroLines.push_back(a[3] + a[4] + a[5] + a[6] + a[7]);
    }
    EXPECT_EQ(keys,
              (std::vector<std::string>{"101", "121", "301", "321", "102", "122", "302", "322"}));
    EXPECT_EQ(zeroLines, (std::vector<std::string>{"00000.0000", "00000.0000"}));
    // 2 instances × 6 runs each.
    ASSERT_EQ(s.rows.size(), 12u);
    for (const auto& r : s.rows) {
        // Columns 1 and 3 of this row layout are the scheme and the cache bound.
        EXPECT_FALSE(r[1] == "2" && r[3] == "0") << "a cache-bound-0 run with the second scheme";
        EXPECT_EQ(r[11], "0.0000");
    }
    // Depth-first instances are numbered 0 and 1.
    EXPECT_EQ(s.rows.front()[0], "0");
    EXPECT_EQ(s.rows.back()[0], "1");
    expectExactCosts(s, ExperimentKind::DepthFirst,
                     exactValues(ExperimentKind::DepthFirst, parameters));
}

// Every depth-first code finds the exact value; the dynamic, propagation and
// local-search variants included.
TEST(DepthFirstExperiment, EveryCodeSolvesExactly) {
    const char* const variants[] = {"a = 4\n", "a = 300\n", "a = 400\n", "a = 3\nubl = mb\n",
                                    "a = 4\nubg = gls\n"};
    for (const char* variant : variants) {
        SCOPED_TRACE(variant);
        // 8 rows are expected: 2 instances × 2 i-bounds × 2 cache bounds.
        const std::string parameters = std::string(kRandom) + variant + "cb = 0,2\n";
        const ProgramRun run = runExperiment(parameters);
        ASSERT_EQ(run.status, 0) << run.err;
        Params p;
        std::stringstream in(parameters);
        parseParameters(in, p);
        // The name is computed from the parsed settings, so each variant's code picks its own
        // summary file.
        const Summary s = readSummary(experimentSummaryName(ExperimentKind::DepthFirst, p));
        EXPECT_EQ(s.rows.size(), 8u);
        expectExactCosts(s, ExperimentKind::DepthFirst,
                         exactValues(ExperimentKind::DepthFirst, parameters));
    }
}

TEST(OrExperiment, FourRowsOverInstancesZeroAndOne) {
    for (const char* code : {"a = 30\n", "a = 40\n", "a = 3000\n"}) {
        SCOPED_TRACE(code);
        const std::string parameters = std::string(kRandom) + code + "cb = 5\n";
        const ProgramRun run = runExperiment(parameters);
        ASSERT_EQ(run.status, 0) << run.err;
        // The OR runs take cache bound 0 whatever the list says.
        EXPECT_EQ(runSequence(run.out),
                  " I1 [1,0,classic] [3,0,classic] I2 [1,0,classic] [3,0,classic]");
        Params p;
        std::stringstream in(parameters);
        parseParameters(in, p);
        const std::string name = experimentSummaryName(ExperimentKind::Or, p);
        const Summary s = readSummary(name);
        // Code 3000 writes one head line fewer than the other OR codes.
        EXPECT_EQ(s.head.size(), p.algorithm == 3000 ? 3u : 4u);
        ASSERT_EQ(s.averages.size(), 2u);
        EXPECT_EQ(s.averages[1][0], "3");
        EXPECT_EQ(s.averages[1][4], "2");
        ASSERT_EQ(s.rows.size(), 4u);
        std::string keys;
        for (const auto& r : s.rows) {
            // The key is instance, i-bound and cache bound, so "130" is instance 1, i-bound 3,
            // cache bound 0.
            keys += r[0] + r[1] + r[2] + " ";
            EXPECT_EQ(r[10], "0.0000");
        }
        EXPECT_EQ(keys, "010 030 110 130 ");
        expectExactCosts(s, ExperimentKind::Or, exactValues(ExperimentKind::Or, parameters));
    }
}

TEST(BestFirstExperiment, NumbersInstancesFromOne) {
    const std::string parameters = std::string(kRandom) + "a = 9\n";
    const ProgramRun run = runExperiment(parameters);
    ASSERT_EQ(run.status, 0) << run.err;
    // Best-first run headers show only the i-bound.
    EXPECT_EQ(runSequence(run.out), " I1 [1] [3] I2 [1] [3]");
    const Summary s = readSummary("summary_rand_N8K2P2C6E2A9_PT1.txt");
    EXPECT_EQ(s.head[3], "Algorithm: AOBF w/ HEUR_SMBE");
    ASSERT_EQ(s.rows.size(), 4u);
    std::string keys;
    for (const auto& r : s.rows) keys += r[0] + r[1] + r[2] + " ";
    EXPECT_EQ(keys, "110 130 210 230 ");
    expectExactCosts(s, ExperimentKind::BestFirst,
                     exactValues(ExperimentKind::BestFirst, parameters));
}

// Random networks with few tables are often disconnected: those draws are
// dropped without an "Instance:" line until enough connected ones came.
TEST(BestFirstExperiment, KeepsOnlyConnectedInstances) {
    const std::string parameters =
        "g = random\nn = 7\nk = 2\np = 2\nc = 3\ns = 3\nh = minfill\nib = 2\na = 10\n";
    int discarded = 0;
    // The exact values are computed first so that the number of dropped draws can be checked
    // before the program runs.
    const std::vector<double> exact =
        exactValues(ExperimentKind::BestFirst, parameters, &discarded);
    // Without any discarded draw this test would not exercise the dropping path at all.
    ASSERT_GT(discarded, 0) << "the settings should give disconnected draws";
    const ProgramRun run = runExperiment(parameters);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(runSequence(run.out), " I1 [2] I2 [2] I3 [2]");
    const Summary s = readSummary("summary_rand_N7K2P2C3E0A10_PT1.txt");
    ASSERT_EQ(s.rows.size(), 3u);
    EXPECT_EQ(s.head[2], "Number of instances: 3");
    expectExactCosts(s, ExperimentKind::BestFirst, exact);
}

TEST(Experiments, GridAndCodingInstancesSolveExactly) {
    struct Case {
        ExperimentKind kind;
        const char* parameters;
    };
    const Case cases[] = {
        {ExperimentKind::DepthFirst, "g = grid\nn = 3\nm = 3\nk = 2\ne = 2\na = 4\ncb = 1\n"},
        {ExperimentKind::Or, "g = grid\nn = 2\nm = 4\nk = 3\ne = 1\na = 40\n"},
        {ExperimentKind::BestFirst, "g = grid\nn = 3\nm = 3\nk = 2\ne = 2\na = 9\n"},
        {ExperimentKind::DepthFirst, "g = coding\nn = 4\np = 2\nsg = 0.4\na = 3\ncb = 0,3\n"},
        {ExperimentKind::BestFirst, "g = coding\nn = 4\np = 3\nsg = 0.3\na = 10\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameters);
        // Every case gets two instances, min-fill ordering and i-bounds 1 and 2.
        const std::string parameters = std::string(c.parameters) + "s = 2\nh = minfill\nib = 1,2\n";
        const ProgramRun run = runExperiment(parameters);
        ASSERT_EQ(run.status, 0) << run.err;
        Params p;
        std::stringstream in(parameters);
        parseParameters(in, p);
        const Summary s = readSummary(experimentSummaryName(c.kind, p));
        EXPECT_FALSE(s.rows.empty());
        expectExactCosts(s, c.kind, exactValues(c.kind, parameters));
    }
}

// The same parameter file gives the same summary and console, times aside.
TEST(Experiments, RepeatRunsGiveIdenticalSummaries) {
    const char* const variants[] = {"a = 4\ncb = 0,2\ncs = classic,adaptive\n", "a = 30\n",
                                    "a = 10\n"};
    for (const char* variant : variants) {
        SCOPED_TRACE(variant);
        const std::string parameters = std::string(kRandom) + variant;
        Params p;
        std::stringstream in(parameters);
        parseParameters(in, p);
        // Only these three codes occur in the variants, so the kind can be picked from the code
        // alone.
        const ExperimentKind kind = p.algorithm == 30   ? ExperimentKind::Or
                                    : p.algorithm == 10 ? ExperimentKind::BestFirst
                                                        : ExperimentKind::DepthFirst;
        const std::string name = experimentSummaryName(kind, p);
        // Both runs write the same summary file; it is read between them so the second run
        // overwrites it.
        ASSERT_EQ(runExperiment(parameters).status, 0);
        const std::string first = readFile(name);
        ASSERT_EQ(runExperiment(parameters).status, 0);
        const std::string second = readFile(name);
        // Checks that masking hit a time field; otherwise the comparison below could pass without
        // masking anything.
        EXPECT_NE(maskTimes(first).find("\tT\t"), std::string::npos);
        EXPECT_EQ(maskTimes(first), maskTimes(second));
    }
}

TEST(Experiments, NoInstancesWritesZeroAverages) {
    const ProgramRun run = runExperiment(std::string(kRandom) + "a = 3\ncb = 2\ns = 0\n");
    ASSERT_EQ(run.status, 0) << run.err;
    // With zero instances nothing at all is printed to the console.
    EXPECT_EQ(run.out, "");
    const Summary s = readSummary("summary_rand_N8K2P2C6E2A3_PT1_LUB0_GUB0.txt");
    ASSERT_EQ(s.head.size(), 4u);
    EXPECT_EQ(s.head[0], "Average induced width:  0.00");
    EXPECT_EQ(s.head[2], "Number of instances: 0");
    ASSERT_EQ(s.averages.size(), 2u);
    EXPECT_EQ(s.averages[0][3], "0");
    EXPECT_TRUE(s.rows.empty());
}

// Settings the experiments cannot run are refused with one line before any
// instance is drawn: no console output, no summary file.
TEST(Experiments, RefusedSettings) {
    const char* const cases[] = {
        "g = layered\na = 3\ncb = 2\n", "g = ktree\na = 9\n", "a = 3\nib = 40\ncb = 2\n",
        "a = 3\nib = 2\ncb = 0,-1\n",   "a = 10\nib = -1\n",  "a = 30\nib = 1,39,41\n",
        "a = 3\ncb = 2\nh = none\n",    "a = 9\nh = file\n",  "a = 4\ncb = 2\ns = -2\n",
    };
    for (const char* refused : cases) {
        SCOPED_TRACE(refused);
        // Clears any summary left by an earlier test, so the check below sees only what this run
        // wrote.
        std::remove("summary_rand_N8K2P2C6E2A3_PT1_LUB0_GUB0.txt");
        const std::string parameters = std::string(kRandom) + refused;
        const ProgramRun run = runExperiment(parameters);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        // Exactly one line on the error stream.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(run.err.rfind("tolvane: ", 0), 0u) << run.err;
        EXPECT_FALSE(fileExists("summary_rand_N8K2P2C6E2A3_PT1_LUB0_GUB0.txt"));
    }
    // The OR experiment has no cache bounds to check.
    EXPECT_EQ(runExperiment(std::string(kRandom) + "a = 30\ncb = 77\n").status, 0);
}

// Settings that never give a connected network stop the best-first
// experiment with a message instead of drawing forever.
TEST(BestFirstExperiment, NeverConnectedSettingsEnd) {
    const ProgramRun run = runExperiment(
        "g = random\nn = 5\nk = 2\nc = 0\ns = 1\nh = minfill\n"
        "ib = 1\na = 9\n");
    // The program stops with status 1 instead of drawing instances forever.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("connected"), std::string::npos) << run.err;
}

}  // namespace
