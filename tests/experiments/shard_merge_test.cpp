// Shards of an experiment: the shard setting, row files, and the merge that
// must give the summary the whole experiment gives, or refuse with one line.

#include "experiments/shard_merge.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "experiments/row_file.h"
#include "experiments/shard.h"
#include "program/modes.h"
#include "support/program_run.h"
#include "support/scratch_dir.h"

// The environment is registered during static initialisation, before any test runs.
static ::testing::Environment* const ownDirectory =
    ::testing::AddGlobalTestEnvironment(new OwnDirectory("shard_merge"));

namespace {

template <typename Write>
std::string captured(Write write) {
    char* buffer = nullptr;
    size_t size = 0;
    // open_memstream is POSIX. Buffer and size are valid only after the stream is closed, which is
    // why the text is copied after fclose and before free.
    FILE* f = open_memstream(&buffer, &size);
    write(f);
    std::fclose(f);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

std::string rowFileText(const RowFile& file) {
    return captured([&](FILE* f) { writeRowFile(f, file); });
}

std::string summaryText(ExperimentKind kind, const Params& p,
                        const std::vector<ExperimentRow>& rows, const ExperimentTotals& totals) {
    return captured([&](FILE* f) { writeExperimentSummary(f, kind, p, rows, totals); });
}

// Every code gets the same 7 instances with 2 i-bounds, 2 cache bounds and 2 schemes, so each
// instance has 8 settings and the whole experiment has 56 rows.
Params experimentParams(int code) {
    std::istringstream text("g = random\nn = 8\nk = 2\np = 2\nc = 6\ne = 1\ns = 7\na = " +
                            std::to_string(code) + "\nib = 2,3\ncb = 0,4\ncs = classic,adaptive\n");
    Params p;
    parseParameters(text, p);
    return p;
}

// The rows and totals of a whole made-up experiment: per instance and per
// setting one row, with times that do not add up exactly in binary.
struct Experiment {
    std::vector<ExperimentRow> rows;
    std::vector<int> widths;
    std::vector<int> heights;
};

Experiment madeUpExperiment(const Params& p, int firstInstance) {
    Experiment e;
    for (int i = 0; i < p.numInstances; ++i) {
        // Widths cycle through 2..4 and heights through 4..8, one per instance.
        e.widths.push_back(2 + i % 3);
        e.heights.push_back(4 + i % 5);
        // The loop order is scheme, then i-bound, then cache bound; the merge must give the rows
        // back in this order.
        for (CachingScheme cs : p.cachingSchemes) {
            const int scheme = static_cast<int>(cs);
            for (int ib : p.iBounds)
                for (int cb : p.cacheBounds) {
                    ExperimentRow r;
                    r.instance = firstInstance + i;
                    r.code = p.algorithm;
                    r.iBound = ib;
                    r.cacheBound = cb;
                    r.cachingScheme = scheme;
                    r.width = e.widths.back();
                    r.height = e.heights.back();
                    // Times such as 0.1/3 + 2e-7 are not exact in binary, so adding them in a
                    // different order can change the last bits; the merged summary must still
                    // match byte for byte.
                    r.time = 0.1 * (i + 1) / 3 + ib * 1e-7;
                    r.preprocessTime = r.time / 7;
                    // The node count differs per instance, i-bound × cache bound product and
                    // scheme, so swapped rows show up.
                    r.nodes = 1000L * i + ib * cb + scheme;
                    r.cost = -std::log10(3.0 + i) / 7;
                    // The pattern mixes solved and unsolved rows; for example instance 2 with
                    // i-bound 2 gives (2+2)%4 = 0, which is unsolved.
                    r.solved = (i + ib) % 4 != 0;
                    r.memory = 1234567.0 / (i + 1);
                    e.rows.push_back(r);
                }
        }
    }
    return e;
}

// Splits a whole experiment into its shards' row files, as the shards would
// write them.
std::vector<RowFile> shardsOf(const Params& p, ExperimentKind kind, const Experiment& e,
                              int firstInstance, int count) {
    std::vector<RowFile> files(count);
    for (int k = 0; k < count; ++k) {
        files[k].settings = experimentSettings(p);
        files[k].kind = kind;
        files[k].shard = Shard{k, count};
    }
    // Round robin on the position of the instance: with firstInstance 1, instance 1 goes to shard
    // 0 and instance 2 to shard 1. With more shards than instances, some files get no rows.
    for (const ExperimentRow& r : e.rows)
        files[(r.instance - firstInstance) % count].rows.push_back(r);
    // The totals follow the same assignment of instances to shards as the rows, so summing the
    // shard totals gives the whole total.
    for (std::size_t i = 0; i < e.widths.size(); ++i) {
        RowFile& f = files[i % count];
        f.totals.widthSum += e.widths[i];
        f.totals.heightSum += e.heights[i];
    }
    return files;
}

ExperimentTotals totalsOf(const Experiment& e) {
    ExperimentTotals t;
    for (std::size_t i = 0; i < e.widths.size(); ++i) {
        t.widthSum += e.widths[i];
        t.heightSum += e.heights[i];
    }
    return t;
}

TEST(Shard, ParsesOnlyKOfN) {
    struct Case {
        const char* text;
        bool valid;
        int index;
        int count;
    };
    const Case cases[] = {
        {"0/1", true, 0, 1},
        {"2/3", true, 2, 3},
        {"10/11", true, 10, 11},
        {"007/8", true, 7, 8},
        {"", false, 0, 0},
        {"3", false, 0, 0},
        {"3/3", false, 0, 0},
        {"4/3", false, 0, 0},
        {"1/0", false, 0, 0},
        {"-1/3", false, 0, 0},
        {"+1/3", false, 0, 0},
        {"1/+3", false, 0, 0},
        {"a/3", false, 0, 0},
        {"1/3x", false, 0, 0},
        {"1//3", false, 0, 0},
        {"/3", false, 0, 0},
        {"1/", false, 0, 0},
        {"1/3/5", false, 0, 0},
        {"1/99999999999", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<Shard> shard = parseShard(c.text);
        ASSERT_EQ(shard.has_value(), c.valid);
        if (!c.valid) continue;
        EXPECT_EQ(shard->index, c.index);
        EXPECT_EQ(shard->count, c.count);
    }
}

// "shard" begins with "s", which otherwise sets the number of instances.
TEST(Shard, KeyIsNotTakenForTheInstanceCount) {
    std::istringstream text("s = 6\nshard = 1/3\nshards = 9\n");
    Params p;
    parseParameters(text, p);
    EXPECT_EQ(p.shard, "1/3");
    // "shards" still counts as the instance-count key and overrides "s = 6"; only the exact key
    // "shard" is read as the shard setting.
    EXPECT_EQ(p.numInstances, 9);
}

TEST(Shard, SettingsThatCannotRunInShards) {
    struct Case {
        const char* lines;
        const char* problem;  // part of the message; empty when the shard runs
    };
    const Case cases[] = {
        {"a = 3\n", ""},
        {"a = 3\nshard = 2/3\n", ""},
        {"a = 4000\nshard = 1/2\n", ""},
        {"a = 9\nshard = 0/2\n", ""},
        {"a = 3\nshard = 3/3\n", "malformed shard \"3/3\": expected K/N with 0 <= K < N"},
        {"a = 3\nshard = x\n", "malformed shard \"x\""},
        {"a = 3\nshard = 0/2\nf = net.uai\n", "applies only to experiments"},
        {"a = 1\nshard = 0/2\n", "applies only to experiments"},
        {"a = 80\nshard = 0/2\n", "applies only to experiments"},
        {"a = 3\nshard = 0/2\nubl = gls\nubg = gls\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        std::istringstream text(c.lines);
        Params p;
        parseParameters(text, p);
        const std::optional<std::string> problem = shardSettingsProblem(p);
        // An empty expected problem means the settings must be accepted.
        if (*c.problem == '\0') {
            // GoogleTest evaluates the streamed message only when the expectation fails, and then
            // problem holds a value to dereference.
            EXPECT_FALSE(problem.has_value()) << *problem;
        } else {
            ASSERT_TRUE(problem.has_value());
            EXPECT_NE(problem->find(c.problem), std::string::npos) << *problem;
        }
    }
}

TEST(Shard, RowFileNameNamesTheExperimentAndTheShard) {
    const Params p = experimentParams(3);
    // The row file name is the summary name with the shard appended and ".rows" in place of
    // ".txt".
    EXPECT_EQ(shardRowFileName(ExperimentKind::DepthFirst, p, Shard{1, 3}),
              "summary_rand_N8K2P2C6E1A3_PT0_LUB0_GUB0_shard1of3.rows");
}

// Compares the bytes rather than the values: 0.0 and -0.0 differ here, and a NaN equals an
// identical NaN.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every field comes back exactly, infinities and odd fractions included.
TEST(RowFile, ReadsBackWhatItWrote) {
    RowFile file;
    file.settings = experimentSettings(experimentParams(3));
    file.kind = ExperimentKind::BestFirst;
    file.shard = Shard{1, 2};
    file.totals = {7, 19};
    ExperimentRow r;
    r.instance = 2;  // best-first numbers from 1: the second instance
    r.code = 10;
    r.iBound = 39;
    r.cacheBound = 0;
    r.cachingScheme = 2;
    r.width = 12;
    r.height = 30;
    r.time = 1.0 / 3;
    // The smallest positive subnormal double, which a text format that drops digits would lose.
    r.preprocessTime = 5e-324;
    r.nodes = 9000000000L;
    // An infinite cost must survive the text round trip as well.
    r.cost = -std::numeric_limits<double>::infinity();
    r.solved = false;
    // 0.1 + 0.2 is not exactly 0.3, so the written text must carry every bit.
    r.memory = 0.1 + 0.2;
    r.outOfMemory = true;
    file.rows = {r, r};
    // The two rows differ in instance, solved flag, cost and memory flag, so swapped or merged
    // fields would be caught.
    file.rows[1].outOfMemory = false;
    file.rows[1].instance = 4;
    file.rows[1].solved = true;
    file.rows[1].cost = -1234.5678901234567;

    std::istringstream in(rowFileText(file));
    RowFile back;
    const std::optional<std::string> fault = readRowFile(in, back);
    ASSERT_FALSE(fault.has_value()) << *fault;
    EXPECT_EQ(back.settings, file.settings);
    EXPECT_EQ(back.kind, file.kind);
    EXPECT_EQ(back.shard.index, 1);
    EXPECT_EQ(back.shard.count, 2);
    EXPECT_EQ(back.totals.widthSum, 7);
    EXPECT_EQ(back.totals.heightSum, 19);
    ASSERT_EQ(back.rows.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const ExperimentRow& a = file.rows[i];
        const ExperimentRow& b = back.rows[i];
        EXPECT_EQ(a.instance, b.instance);
        EXPECT_EQ(a.code, b.code);
        EXPECT_EQ(a.iBound, b.iBound);
        EXPECT_EQ(a.cacheBound, b.cacheBound);
        EXPECT_EQ(a.cachingScheme, b.cachingScheme);
        EXPECT_EQ(a.width, b.width);
        EXPECT_EQ(a.height, b.height);
        EXPECT_TRUE(sameBits(a.time, b.time));
        EXPECT_TRUE(sameBits(a.preprocessTime, b.preprocessTime));
        EXPECT_EQ(a.nodes, b.nodes);
        EXPECT_TRUE(sameBits(a.cost, b.cost));
        EXPECT_EQ(a.solved, b.solved);
        EXPECT_TRUE(sameBits(a.memory, b.memory));
        EXPECT_EQ(a.outOfMemory, b.outOfMemory);
    }
}

// The merged summary is the whole experiment's, times included, for every
// kind and for more shards than instances.
TEST(ShardMerge, GivesTheSummaryOfTheWholeExperiment) {
    struct Case {
        int code;
        ExperimentKind kind;
        int firstInstance;
        int shards;
    };
    const Case cases[] = {
        {3, ExperimentKind::DepthFirst, 0, 3}, {4000, ExperimentKind::DepthFirst, 0, 1},
        {30, ExperimentKind::Or, 0, 2},        {10, ExperimentKind::BestFirst, 1, 3},
        {9, ExperimentKind::BestFirst, 1, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        SCOPED_TRACE(c.shards);
        const Params p = experimentParams(c.code);
        const Experiment whole = madeUpExperiment(p, c.firstInstance);
        std::vector<NamedRowFile> files;
        // Given in reverse, read back from their text.
        const std::vector<RowFile> shards = shardsOf(p, c.kind, whole, c.firstInstance, c.shards);
        // The shards are given in reverse and read back from their written text, so the merge is
        // tested on parsed files and cannot depend on argument order.
        for (auto it = shards.rbegin(); it != shards.rend(); ++it) {
            NamedRowFile named{"shard" + std::to_string(it->shard.index), {}};
            std::istringstream in(rowFileText(*it));
            const std::optional<std::string> fault = readRowFile(in, named.file);
            ASSERT_FALSE(fault.has_value()) << *fault;
            files.push_back(named);
        }
        std::vector<ExperimentRow> rows;
        ExperimentTotals totals;
        const std::optional<std::string> fault = mergeRowFiles(p, c.kind, files, rows, totals);
        ASSERT_FALSE(fault.has_value()) << *fault;
        // The two summaries are compared as text, so the merged totals and time sums must equal
        // the whole experiment's exactly.
        EXPECT_EQ(summaryText(c.kind, p, rows, totals),
                  summaryText(c.kind, p, whole.rows, totalsOf(whole)));
    }
}

ProgramRun runShardMode(const std::vector<std::string>& args) {
    std::vector<const char*> argv = {"tolvane"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    // When the arguments name no mode, runMode gives no status and the run reports -1.
    const std::optional<int> status = runMode(static_cast<int>(argv.size()), argv.data(), out, err);
    return {status.value_or(-1), out.str(), err.str()};
}

void writeText(const std::string& name, const std::string& text) {
    // Binary mode writes the bytes exactly as given.
    std::ofstream(name, std::ios::binary) << text;
}

bool anySummaryFile() {
    // Looks in the current directory for any file named like "summary_*.txt".
    for (const auto& entry : std::filesystem::directory_iterator("."))
        if (entry.path().filename().string().rfind("summary_", 0) == 0 &&
            entry.path().extension() == ".txt")
            return true;
    return false;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // Only the first occurrence is replaced. A missing pattern fails the test and leaves the text
    // unchanged.
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Every fault is one line naming what is at fault, status 1, and no summary.
TEST(ShardMerge, RefusesIncompleteOrForeignShards) {
    const Params p = experimentParams(3);
    const std::string paramsText =
        "g = random\nn = 8\nk = 2\np = 2\nc = 6\ne = 1\ns = 7\na = 3\nib = 2,3\ncb = 0,4\n"
        "cs = classic,adaptive\n";
    writeText("params.txt", paramsText);
    writeText("other_params.txt", replaced(paramsText, "n = 8", "n = 9"));
    writeText("file_params.txt", paramsText + "f = net.uai\n");
    writeText("ktree_params.txt", paramsText + "g = ktree\n");
    const Experiment whole = madeUpExperiment(p, 0);
    // Shard 0 holds instances 0, 3 and 6, so it has 3 × 8 = 24 rows, the count that "rows 24"
    // announces below.
    const std::vector<RowFile> shards = shardsOf(p, ExperimentKind::DepthFirst, whole, 0, 3);
    std::vector<std::string> texts;
    for (int k = 0; k < 3; ++k) {
        texts.push_back(rowFileText(shards[k]));
        writeText("s" + std::to_string(k), texts[k]);
    }
    Params other = p;
    // Only the variable count differs, which the fault message reports as n=9 there and n=8 here.
    other.genVars = 9;
    RowFile foreign = shards[1];
    foreign.settings = experimentSettings(other);
    writeText("foreign", rowFileText(foreign));
    RowFile orKind = shards[1];
    orKind.kind = ExperimentKind::Or;
    writeText("or_kind", rowFileText(orKind));
    RowFile ofFour = shards[1];
    // Announces shard 1/4, while the other files are shards of 3.
    ofFour.shard.count = 4;
    ofFour.rows.clear();
    writeText("of_four", rowFileText(ofFour));
    writeText("truncated", texts[1].substr(0, texts[1].size() / 2));
    writeText("no_end", replaced(texts[1], "end\n", ""));
    writeText("after_end", texts[1] + "0\n");
    writeText("not_rows", "Average induced width: 3\n");
    writeText("empty", "");
    // A number field of a row is turned into a word.
    writeText("bad_number", replaced(texts[0], "\t3\t2\t0\t1\t", "\t3\t2\tzero\t1\t"));
    // The row of instance 3 becomes instance 4, and 4 % 3 = 1, which is not shard 0.
    writeText("wrong_instance", replaced(texts[0], "\n3\t3\t", "\n4\t3\t"));
    // Announcing 25 rows when 24 follow gives "fewer rows than announced"; announcing 23 below
    // gives "more rows than announced".
    writeText("bad_count", replaced(texts[0], "rows 24", "rows 25"));
    writeText("extra_row", replaced(texts[0], "rows 24", "rows 23"));

    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"--merge", "params.txt", "s0", "s2"}, "tolvane: shard 1/3 is missing\n"},
        {{"--merge", "params.txt", "s1"}, "tolvane: shards 0/3, 2/3 are missing\n"},
        {{"--merge", "params.txt", "s0", "s1", "s2", "s1"},
         "tolvane: shard 1/3 is given twice: s1 and s1\n"},
        {{"--merge", "params.txt", "s0", "foreign", "s2"},
         "tolvane: row file foreign belongs to another experiment (n=9 there, n=8 here)\n"},
        {{"--merge", "other_params.txt", "s0", "s1", "s2"},
         "tolvane: row file s0 belongs to another experiment (n=8 there, n=9 here)\n"},
        {{"--merge", "params.txt", "s0", "or_kind", "s2"},
         "tolvane: row file or_kind belongs to another experiment (or there, depth-first "
         "here)\n"},
        {{"--merge", "params.txt", "s0", "s1", "s2", "of_four"},
         "tolvane: row file of_four is shard 1/4 but s0 is shard 0/3\n"},
        {{"--merge", "params.txt", "s0", "truncated", "s2"},
         "tolvane: row file truncated is corrupted: line 15: malformed row\n"},
        {{"--merge", "params.txt", "s0", "no_end", "s2"},
         "tolvane: row file no_end is corrupted: line 24: the file ends before its end line\n"},
        {{"--merge", "params.txt", "s0", "after_end", "s2"},
         "tolvane: row file after_end is corrupted: line 25: text after the end line\n"},
        {{"--merge", "params.txt", "not_rows", "s1", "s2"},
         "tolvane: row file not_rows is corrupted: line 1: not a row file\n"},
        {{"--merge", "params.txt", "empty", "s1", "s2"},
         "tolvane: row file empty is corrupted: line 0: not a row file\n"},
        {{"--merge", "params.txt", "bad_number", "s1", "s2"},
         "tolvane: row file bad_number is corrupted: line 8: malformed row\n"},
        {{"--merge", "params.txt", "wrong_instance", "s1", "s2"},
         "tolvane: row file wrong_instance is corrupted: line 16: instance 4 is not in shard "
         "0/3\n"},
        {{"--merge", "params.txt", "bad_count", "s1", "s2"},
         "tolvane: row file bad_count is corrupted: line 32: fewer rows than announced\n"},
        {{"--merge", "params.txt", "extra_row", "s1", "s2"},
         "tolvane: row file extra_row is corrupted: line 31: more rows than announced\n"},
        {{"--merge", "params.txt", "s0", "s1", "missing"},
         "tolvane: cannot read row file missing\n"},
        {{"--merge", "missing_params.txt", "s0", "s1", "s2"},
         "tolvane: cannot read parameter file missing_params.txt\n"},
        {{"--merge", "file_params.txt", "s0", "s1", "s2"},
         "tolvane: parameter file file_params.txt runs no experiment (an input file is set, or "
         "the code is no search code)\n"},
        {{"--merge", "ktree_params.txt", "s0", "s1", "s2"},
         "tolvane: parameter file ktree_params.txt names a generator no experiment has\n"},
        {{"--merge", "params.txt"}, "usage: tolvane --merge <parameter file> <row file>...\n"},
        {{"--summary-name"}, "usage: tolvane --summary-name <parameter file>\n"},
    };
    // Each refusal exits with status 1, prints nothing on standard output, prints exactly the
    // expected line and leaves no summary file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const ProgramRun r = runShardMode(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.message);
        EXPECT_FALSE(anySummaryFile());
    }

    // The shards are given out of order, and the merge still succeeds.
    const ProgramRun merged = runShardMode({"--merge", "params.txt", "s2", "s0", "s1"});
    EXPECT_EQ(merged.status, 0);
    EXPECT_EQ(merged.err, "");
    const std::string name = experimentSummaryName(ExperimentKind::DepthFirst, p);
    EXPECT_EQ(merged.out, "Merged 3 shards into " + name + "\n");
    std::ifstream in(name);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), summaryText(ExperimentKind::DepthFirst, p, whole.rows, totalsOf(whole)));
    // Removed so that the no-summary checks of the next test are not tripped by this file.
    std::filesystem::remove(name);

    const ProgramRun named = runShardMode({"--summary-name", "params.txt"});
    EXPECT_EQ(named.status, 0);
    EXPECT_EQ(named.out, name + "\n");
    // Plain run arguments are not a shard mode, so runMode gives no status.
    EXPECT_EQ(runShardMode({"params.txt", "out.txt"}).status, -1);
}

// A shard writes its row file instead of the summary; a whole run the summary.
TEST(ShardMerge, ExperimentEndsWithRowFileOrSummary) {
    Params p = experimentParams(3);
    const Experiment whole = madeUpExperiment(p, 0);
    std::ostringstream out, err;
    const RunContext ctx(out, err);
    // Without a shard setting, finishing the experiment writes the summary.
    EXPECT_TRUE(
        finishExperiment(ExperimentKind::DepthFirst, p, whole.rows, totalsOf(whole), ctx).ok());
    const std::string summary = experimentSummaryName(ExperimentKind::DepthFirst, p);
    EXPECT_TRUE(std::filesystem::exists(summary));
    std::filesystem::remove(summary);

    // With a shard set, the same rows go to a row file and no summary is written.
    p.shard = "0/1";
    EXPECT_TRUE(
        finishExperiment(ExperimentKind::DepthFirst, p, whole.rows, totalsOf(whole), ctx).ok());
    EXPECT_FALSE(anySummaryFile());
    const std::string rows = shardRowFileName(ExperimentKind::DepthFirst, p, Shard{0, 1});
    std::ifstream in(rows);
    RowFile back;
    // The row file is read back without a fault, and it holds every row.
    EXPECT_FALSE(readRowFile(in, back).has_value());
    EXPECT_EQ(back.rows.size(), whole.rows.size());

    std::filesystem::create_directory("blocked");
    std::filesystem::current_path("blocked");
    // A directory with the row file's name makes the write fail, which must give a Failed status
    // with the file named in the message.
    std::filesystem::create_directory(rows);  // a folder where the file should go
    const RunStatus blocked =
        finishExperiment(ExperimentKind::DepthFirst, p, whole.rows, totalsOf(whole), ctx);
    EXPECT_EQ(blocked.kind, RunStatus::Kind::Failed);
    EXPECT_EQ(blocked.message, "cannot write row file " + rows);
    // Returns to the parent directory so that later tests run where they started.
    std::filesystem::current_path("..");
}

}  // namespace

namespace {

// The program refuses a shard it cannot run before it draws any instance.
TEST(Shard, ProgramRefusesUnusableShardSettings) {
    struct Case {
        const char* lines;
        const char* message;
    };
    const Case cases[] = {
        {"h = minfill\nn = 6\nk = 2\np = 1\nc = 4\ns = 2\na = 3\nib = 2\ncb = 2\nshard = 2/2\n",
         "tolvane: malformed shard \"2/2\": expected K/N with 0 <= K < N\n"},
        {"a = 1\nshard = 0/2\n",
         "tolvane: shard = 0/2 applies only to experiments (no input file and a search code)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        std::filesystem::create_directory("refused");
        writeText("refused/params.txt", c.lines);
        // The program is run inside "refused", so only files created by this run are counted.
        const ProgramRun r = runTolvane({"", "params.txt", "value.txt"}, "refused");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator("refused"),
                                std::filesystem::directory_iterator{}),
                  3);  // params, out and err: no summary, row or value file
        // The directory is removed after each case, so the next case counts its files from
        // scratch.
        std::filesystem::remove_all("refused");
    }
}

}  // namespace
