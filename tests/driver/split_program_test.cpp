// tolvane --split, --solve-subproblem and --combine as a user and the
// cluster scripts run them.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/factor_models.h"
#include "support/program_run.h"
#include "support/scratch_dir.h"

// The streams of the runs land in a scratch directory of their own.
static ::testing::Environment* const ownDirectory =
    ::testing::AddGlobalTestEnvironment(new OwnDirectory("split_program"));

namespace {

namespace fs = std::filesystem;

// A network with evidence and parameter files in a scratch directory.
struct Inputs {
    ScratchDir dir;
    std::string network, evidence, parameters;

    explicit Inputs(const std::string& settings)
        : network(dir.write("net.uai", randomBayes(26, 10, 3, 3, 2).uaiText())),
          evidence(dir.write("net.uai.evid", randomBayes(26, 10, 3, 3, 2).uaiEvidenceText())),
          parameters(dir.write("params.txt", settings)) {}
};

const char kSettings[] = "a = 3\nh = minfill\nib = 2\ncb = 4\nsplit = 4\n";

// The split with its own run switched off, so that a small network is cut
// into subproblems too.
ProgramRun splitWithBudget(const Inputs& in, const std::string& folder, const std::string& budget) {
    return runShell("TOLVANE_SPLIT_READINGS=" + shellWord(budget) + " " + shellWord(tolvaneBin()) +
                    " --split " + shellWord(in.network) + " " + shellWord(in.evidence) + " " +
                    shellWord(in.parameters) + " " + shellWord(folder));
}

ProgramRun splitWithoutOwnRun(const Inputs& in, const std::string& folder) {
    return splitWithBudget(in, folder, "0");
}

// A result file without its last line, the CPU seconds.
std::string withoutTimes(const std::string& text) {
    const size_t last = text.rfind("\ncpu ");
    return last == std::string::npos ? text : text.substr(0, last + 1);
}

// The whole path: split, every subproblem and past the last, combine. The
// value file is byte for byte the single run's, the files of a rerun are
// the same but for their times, and a second split of the same input is the
// same split.
TEST(SplitProgram, SplitSolveCombineAsASingleRun) {
    const Inputs in(kSettings);
    const std::string folder = in.dir.path("split");
    const ProgramRun s = splitWithoutOwnRun(in, folder);
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(s.err, "");
    for (int k = 0; k < 4; ++k) {
        const ProgramRun r = runTolvane({"--solve-subproblem", folder, std::to_string(k)});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    // A task past the last subproblem has nothing to do, and says so.
    const ProgramRun past = runTolvane({"--solve-subproblem", folder, "9"});
    EXPECT_EQ(past.status, 0);
    EXPECT_EQ(past.out, "subproblem 9: nothing to solve (the split has 4 subproblems)\n");
    EXPECT_EQ(past.err, "");

    const std::string first = readFile(folder + "/result-2");
    ASSERT_EQ(runTolvane({"--solve-subproblem", folder, "2"}).status, 0);
    EXPECT_EQ(withoutTimes(readFile(folder + "/result-2")), withoutTimes(first));
    EXPECT_NE(withoutTimes(first), first);

    const std::string again = in.dir.path("again");
    ASSERT_EQ(splitWithoutOwnRun(in, again).status, 0);
    for (const char* file : {"manifest", "parameters", "subproblem-0", "subproblem-3"})
        EXPECT_EQ(readFile(again + "/" + file), readFile(folder + "/" + file)) << file;

    const ProgramRun c = runTolvane({"--combine", folder});
    ASSERT_EQ(c.status, 0) << c.err;
    EXPECT_NE(c.out.find("optimal solution cost:"), std::string::npos) << c.out;
    EXPECT_NE(c.out.find("\nsubproblems:\t4\n"), std::string::npos) << c.out;
    const ProgramRun single =
        runTolvane({in.network, in.evidence, in.parameters, in.dir.path("single.txt")});
    ASSERT_EQ(single.status, 0) << single.err;
    EXPECT_EQ(readFile(folder + "/value"), readFile(in.dir.path("single.txt")));
    EXPECT_NE(readFile(folder + "/value"), "");
}

// A network the split's own run proves is not cut: no subproblem, and the
// combine answers from the split alone.
TEST(SplitProgram, EasyNetworkIsSolvedByTheSplit) {
    const Inputs in(kSettings);
    const std::string folder = in.dir.path("split");
    const ProgramRun s = runTolvane({"--split", in.network, in.evidence, in.parameters, folder});
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_NE(readFile(folder + "/manifest").find("\nsubproblems 0\n"), std::string::npos);
    EXPECT_EQ(runTolvane({"--solve-subproblem", folder, "0"}).status, 0);
    const std::string value = in.dir.path("value.txt");
    ASSERT_EQ(runTolvane({"--combine", folder, value}).status, 0);
    ASSERT_EQ(
        runTolvane({in.network, in.evidence, in.parameters, in.dir.path("single.txt")}).status, 0);
    EXPECT_EQ(readFile(value), readFile(in.dir.path("single.txt")));
}

// A benchmark network, every subproblem stopped by a budget of 0 and split
// again, its pieces split a third time and the rest solved, against the
// single run: the same value file.
TEST(SplitProgram, SecondRoundsGiveTheSingleRunsValue) {
    ScratchDir dir;
    const std::string network = std::string(TOLVANE_BENCHMARKS_DIR) + "/grid90-14-1.uai.gz";
    const std::string parameters =
        dir.write("params.txt", "a = 3\nh = minfill\nib = 8\ncb = 10\nsplit = 4\n");
    const std::string folder = dir.path("split");
    const ProgramRun s =
        runShell("TOLVANE_SPLIT_READINGS=0 " + shellWord(tolvaneBin()) + " --split " +
                 shellWord(network) + " " + shellWord(parameters) + " " + shellWord(folder));
    ASSERT_EQ(s.status, 0) << s.err;
    for (int k = 0; k < 4; ++k) {
        const std::string key = std::to_string(k);
        ASSERT_EQ(runTolvane({"--solve-subproblem", folder, key, "--budget", "0"}).status, 0);
        const ProgramRun a = runTolvane({"--split-subproblem", folder, key, "3"});
        ASSERT_EQ(a.status, 0) << a.err;
        const std::string again = folder + "/again-" + key;
        const ProgramRun third = runTolvane({"--solve-subproblem", again, "0", "--budget", "0"});
        ASSERT_EQ(third.status, 0) << third.err;
        ASSERT_EQ(runTolvane({"--split-subproblem", again, "0", "2"}).status, 0);
        for (const std::string& piece :
             {again + "/again-0 0", again + "/again-0 1", again + " 1", again + " 2"}) {
            const size_t blank = piece.rfind(' ');
            const ProgramRun r =
                runTolvane({"--solve-subproblem", piece.substr(0, blank), piece.substr(blank + 1)});
            ASSERT_EQ(r.status, 0) << r.err;
        }
    }
    const ProgramRun c = runTolvane({"--combine", folder});
    ASSERT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(c.err, "");
    EXPECT_NE(c.out.find("\nsecond rounds:\t8\n"), std::string::npos) << c.out;
    EXPECT_NE(c.out.find("\n   3/0/1\t"), std::string::npos) << c.out;
    const ProgramRun single = runTolvane({network, parameters, dir.path("single.txt")});
    ASSERT_EQ(single.status, 0) << single.err;
    EXPECT_EQ(readFile(folder + "/value"), readFile(dir.path("single.txt")));
}

// Every mistake of the three modes: one line on standard error, status 1.
TEST(SplitProgram, MistakesEndWithOneLine) {
    const Inputs in(kSettings);
    const std::string folder = in.dir.path("split");
    ASSERT_EQ(splitWithoutOwnRun(in, folder).status, 0);
    const std::string none = in.dir.path("nothing");
    const Inputs bestFirst("a = 9\nib = 2\nh = minfill\n");
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    const Case cases[] = {
        {{"--split", in.network, in.evidence, in.parameters, folder},
         "tolvane: " + folder + " already holds a split"},
        {{"--split", in.network, in.parameters},
         "usage: tolvane --split <input file> [<evidence file>] <parameter file> <folder>"},
        {{"--split", bestFirst.network, bestFirst.evidence, bestFirst.parameters,
          in.dir.path("bf")},
         "tolvane: a split needs a depth-first code (3, 4, 30, 40, 300, 400, 3000, 4000), not 9"},
        {{"--split", in.dir.path("missing.uai"), in.parameters, in.dir.path("m")},
         in.dir.path("missing.uai") + ": cannot be opened"},
        {{"--solve-subproblem", folder, "x"},
         "tolvane: the subproblem number must be a whole number, not \"x\""},
        {{"--solve-subproblem", folder, "-1"},
         "tolvane: the subproblem number must be a whole number, not \"-1\""},
        {{"--solve-subproblem", folder},
         "usage: tolvane --solve-subproblem <folder> <number> [--budget <CPU seconds>]"},
        {{"--solve-subproblem", none, "0"}, "tolvane: " + none + " holds no split (no manifest)"},
        {{"--solve-subproblem", folder, "0", "--budget", "-1"},
         "tolvane: --budget: \"-1\" is no budget; CPU seconds, 0 or more, were expected"},
        {{"--solve-subproblem", folder, "0", "--limit", "1"},
         "usage: tolvane --solve-subproblem <folder> <number> [--budget <CPU seconds>]"},
        {{"--split-subproblem", folder, "0"},
         "usage: tolvane --split-subproblem <folder> <number> <count>"},
        {{"--split-subproblem", folder, "0", "0"},
         "tolvane: the count of a second round must be a whole number from 1, not \"0\""},
        {{"--split-subproblem", folder, "7", "2"}, "tolvane: " + folder + " has no subproblem 7"},
        {{"--split-subproblem", folder, "0", "2"},
         "tolvane: subproblem 0 of " + folder + " did not run past a budget: it ended solved"},
        {{"--split-subproblem", folder, "3", "2"},
         "tolvane: " + folder + "/result-3: missing (not solved yet)"},
        {{"--combine", none}, "tolvane: " + none + " holds no split (no manifest)"},
        {{"--combine", folder, in.dir.path("v.txt")},
         "tolvane: " + folder + "/result-3: missing (not solved yet)"},
    };
    // Results 0 to 2 solved, 3 not: the combine lists one line per missing
    // result, here only the last.
    for (int k = 0; k < 3; ++k)
        ASSERT_EQ(runTolvane({"--solve-subproblem", folder, std::to_string(k)}).status, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        const ProgramRun r = runTolvane(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.line + "\n");
    }
    EXPECT_FALSE(fs::exists(in.dir.path("v.txt")));
    EXPECT_FALSE(fs::exists(none));

    // A budget that is no number would otherwise read as none at all.
    for (const char* budget : {"many", "-5", "12x", ""}) {
        const ProgramRun r = splitWithBudget(in, in.dir.path("b"), budget);
        EXPECT_EQ(r.status, 1) << budget;
        EXPECT_EQ(r.err, std::string("tolvane: TOLVANE_SPLIT_READINGS: \"") + budget +
                             "\" is no budget; a number of clock readings, 0 or more, was "
                             "expected\n");
        EXPECT_FALSE(fs::exists(in.dir.path("b")));
    }
}

}  // namespace
