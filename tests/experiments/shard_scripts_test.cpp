// An experiment run as shards, on the local cores with GNU parallel and as a
// job array on a private one-node Slurm cluster, merges into the summary file
// of the same experiment run in one process (times aside).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/private_cluster.h"
#include "support/program_run.h"
#include "support/scratch_dir.h"

static ::testing::Environment* const ownDirectory =
    ::testing::AddGlobalTestEnvironment(new OwnDirectory("shard_scripts"));

namespace {

namespace fs = std::filesystem;

const std::string kScripts = TOLVANE_SCRIPTS_DIR;
const std::string kTolvane = TOLVANE_BIN_PATH;

std::string firstMatch(const std::string& text, const std::string& pattern) {
    std::smatch m;
    return std::regex_search(text, m, std::regex(pattern)) ? m[1].str() : std::string();
}

// The columns of each table that hold times, counted from 0.
struct TimeColumns {
    std::set<int> averages;
    std::set<int> rows;
};

// The summary with every time replaced by "#": the averages table follows
// the line that starts with "ib,", the row list the one that starts with "i,".
std::string withoutTimes(const std::string& summary, const TimeColumns& columns) {
    std::istringstream lines(summary);
    std::string line, masked;
    const std::set<int>* current = nullptr;
    while (std::getline(lines, line)) {
        if (line.rfind("ib,", 0) == 0) {
            current = &columns.averages;
        } else if (line.rfind("i,", 0) == 0) {
            current = &columns.rows;
        } else if (current != nullptr && !line.empty()) {
            std::istringstream fields(line);
            std::string field;
            line.clear();
            for (int i = 0; std::getline(fields, field, '\t'); ++i)
                line += (i > 0 ? "\t" : "") + (current->count(i) ? std::string("#") : field);
        }
        masked += line + "\n";
    }
    return masked;
}

struct Experiment {
    const char* name;
    const char* settings;
    TimeColumns times;
    int rows;  // in the summary's row list
};

// Tiny instances, so that the whole run takes seconds; no time limit, so
// every solve finishes alike in every run.
const Experiment kDepthFirst = {"depth_first",
                                "h = minfill\ng = random\nn = 10\nk = 2\np = 2\nc = 8\ne = 1\ns = "
                                "5\na = 3\nib = 2,3\ncb = 0,4\n"
                                "cs = classic,adaptive\n",
                                {{3, 4}, {6, 7}},
                                5 * (2 * 2 + 2 * 1)};
// Local-search bounds and the hypergraph tree draw random numbers between the
// instances; the instances must not depend on them.
const Experiment kRandomDraws = {
    "random_draws",
    "h = hypergraph\ng = random\nn = 12\nk = 2\np = 2\nc = 10\ne = 1\ns = 4\na = 4\nib = 2\n"
    "cb = 3\nubl = gls\nubg = gls\n",
    {{3, 4}, {6, 7}},
    4};
const Experiment kOr = {
    "or",
    "h = minfill\ng = grid\nn = 3\nm = 3\nk = 2\ne = 2\ns = 4\na = 40\nib = 1,2\n",
    {{1, 2}, {5, 6}},
    4 * 2};
const Experiment kBestFirst = {
    "best_first",
    "h = minfill\ng = coding\nn = 6\np = 2\nsg = 0.3\ns = 4\na = 9\nib = 2\n",
    {{1}, {5}},
    4 * 1};

// Runs the experiment in one process in its own folder and returns its
// summary file's text.
std::string singleProcessSummary(const Experiment& e) {
    const fs::path folder = std::string("single_") + e.name;
    fs::create_directories(folder);
    std::ofstream(folder / "params.txt") << e.settings;
    const ProgramRun run = runProgram(kTolvane, {"", "params.txt", "value.txt"}, folder.string());
    EXPECT_EQ(run.status, 0);
    std::string name;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string file = entry.path().filename().string();
        if (file.rfind("summary_", 0) == 0) name = entry.path().string();
    }
    EXPECT_NE(name, "") << "no summary file";
    return readFile(name);
}

void expectSameSummary(const Experiment& e, const std::string& merged, const std::string& single) {
    EXPECT_NE(merged.find("Number of instances: "), std::string::npos);
    const std::string masked = withoutTimes(merged, e.times);
    EXPECT_EQ(masked, withoutTimes(single, e.times));
    const std::size_t rowList = masked.find("\ni,");
    ASSERT_NE(rowList, std::string::npos);
    const auto rows = std::count(masked.begin() + rowList + 1, masked.end(), '\n') - 1;
    EXPECT_EQ(rows, e.rows);
}

// A shard's log shows each instance it finished, numbered as its
// "Instance:" line.
void expectProgressLines(const std::string& run, int shard, int count, int total,
                         const std::vector<int>& numbers) {
    const std::string log = readFile(run + "/shard-" + std::to_string(shard) + "/log.txt");
    for (int number : numbers) {
        const std::string line = "Shard " + std::to_string(shard) + "/" + std::to_string(count) +
                                 ": instance " + std::to_string(number) + " of " +
                                 std::to_string(total) + " finished, ";
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
}

std::string writeParams(const Experiment& e) {
    const std::string name = std::string(e.name) + ".txt";
    std::ofstream(name) << e.settings;
    return name;
}

TEST(ShardScripts, ParallelShardsMergeIntoTheSingleProcessSummary) {
    for (const Experiment* e : {&kDepthFirst, &kRandomDraws, &kOr, &kBestFirst}) {
        SCOPED_TRACE(e->name);
        const std::string single = singleProcessSummary(*e);
        const std::string params = writeParams(*e);
        const std::string run = std::string("parallel_") + e->name;
        const ProgramRun r =
            runShell("EXPERIMENT_DIR=" + run + " TOLVANE_BIN=" + shellWord(kTolvane) + " " +
                     shellWord(kScripts + "/parallel-experiment") + " " + params + " 3");
        ASSERT_EQ(r.status, 0) << r.out;
        const std::string summary = firstMatch(r.out, "summary: (.*)\n");
        ASSERT_NE(summary, "") << r.out;
        expectSameSummary(*e, readFile(summary), single);
    }
    expectProgressLines("parallel_depth_first", 1, 3, 5, {2, 5});
    expectProgressLines("parallel_best_first", 1, 3, 4, {2});
}

TEST(ShardScripts, SlurmJobArrayMergesIntoTheSingleProcessSummary) {
    PrivateCluster cluster(kScripts, (fs::current_path() / "cluster").string());
    const int started = cluster.start();
    if (started == 77) GTEST_SKIP() << "the Slurm packages could not be installed";
    ASSERT_EQ(started, 0);

    const Experiment& e = kDepthFirst;
    const std::string single = singleProcessSummary(e);
    const std::string params = writeParams(e);
    const ProgramRun r =
        runShell("EXPERIMENT_DIR=slurm_run TOLVANE_BIN=" + shellWord(kTolvane) + " " +
                 shellWord(kScripts + "/slurm-experiment") + " " + params + " 3");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string merge = firstMatch(r.out, "merge: job ([0-9]+)");
    const std::string summary = firstMatch(r.out, "summary: (.*)\n");
    ASSERT_NE(merge, "") << r.out;
    ASSERT_NE(summary, "") << r.out;
    EXPECT_NE(firstMatch(r.out, "shards: job ([0-9]+) \\(array 0-2\\)"), "") << r.out;

    ASSERT_TRUE(PrivateCluster::waitUntilDone(merge)) << "the merge job did not finish";
    EXPECT_EQ(PrivateCluster::state(merge), "COMPLETED");
    expectSameSummary(e, readFile(summary), single);
    expectProgressLines("slurm_run", 2, 3, 5, {3});
}

}  // namespace
