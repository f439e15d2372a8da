// One network solved as subproblems by the scripts, on the local cores with
// GNU parallel and as Slurm jobs on a private one-node cluster, gives the
// value file of a single run; run again after a subproblem was killed, a
// script solves that one alone and then combines.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <string>

#include "support/factor_models.h"
#include "support/private_cluster.h"
#include "support/program_run.h"
#include "support/scratch_dir.h"

static ::testing::Environment* const ownDirectory =
    ::testing::AddGlobalTestEnvironment(new OwnDirectory("split_scripts"));

namespace {

namespace fs = std::filesystem;

const std::string kScripts = TOLVANE_SCRIPTS_DIR;

// A small i-bound, so that the search has a space worth splitting; the
// assignment file goes where a single run started in the same folder puts
// it.
const char* const kParams = "a = 3\nh = minfill\nib = 2\ncb = 4\nassignment = assignment.txt\n";

std::string firstMatch(const std::string& text, const std::string& pattern) {
    std::smatch m;
    return std::regex_search(text, m, std::regex(pattern)) ? m[1].str() : std::string();
}

// The network and evidence files of one case (evidence empty: none), as
// absolute paths.
struct NetworkFiles {
    std::string network;
    std::string evidence;
};

// Writes a random Bayesian network of n variables into folder, and the
// parameter file params.txt.
NetworkFiles writeInputs(const std::string& folder, unsigned seed, int n, bool withEvidence) {
    fs::create_directories(folder);
    const FactorSpec net = randomBayes(seed, n, 3, 3, withEvidence ? 4 : 0);
    const std::string base = fs::absolute(folder).string();
    NetworkFiles files{base + "/net.net", ""};
    writeNetwork(net, files.network);
    if (withEvidence) {
        files.evidence = base + "/net.ev";
        writeEvidence(net, files.evidence);
    }
    std::ofstream(folder + "/params.txt") << kParams;
    return files;
}

std::string programArguments(const NetworkFiles& files) {
    return shellWord(files.network) +
           (files.evidence.empty() ? "" : " " + shellWord(files.evidence));
}

// What a single run started in folder/single writes: the value file and
// the assignment file.
struct Written {
    std::string value;
    std::string assignment;
};

Written singleRun(const std::string& folder, const NetworkFiles& files) {
    const std::string dir = folder + "/single";
    fs::create_directories(dir);
    const ProgramRun run = runShell(
        shellWord(tolvaneBin()) + " " + programArguments(files) + " ../params.txt value.txt", dir);
    EXPECT_EQ(run.status, 0) << run.err;
    return {readFile(dir + "/value.txt"), readFile(dir + "/assignment.txt")};
}

// A script call: SCRIPT [OPTIONS] NETWORK [EVIDENCE] params.txt value.txt N
// [AFTER].
struct ScriptCall {
    std::string script;  // with its options
    int subproblems;
    std::string bin = tolvaneBin();  // the program the jobs run
    std::string after;               // sbatch options
    // The networks of these tests are small enough for the split's short
    // first run to solve them; unless whole, it leaves that out and cuts.
    bool whole = false;
    std::string budget;  // BUDGET, CPU seconds of a first-round subproblem; empty: none
};

ProgramRun runScript(const std::string& folder, const NetworkFiles& files, const ScriptCall& call) {
    const std::size_t space = call.script.find(' ');
    const std::string options = space == std::string::npos ? "" : call.script.substr(space);
    const std::string budget = call.budget.empty() ? "" : "BUDGET=" + shellWord(call.budget) + " ";
    return runShell(budget + (call.whole ? "" : "TOLVANE_SPLIT_READINGS=0 ") +
                        std::string("TOLVANE_BIN=") + shellWord(call.bin) + " " +
                        shellWord(kScripts + "/" + call.script.substr(0, space)) + options + " " +
                        programArguments(files) + " params.txt value.txt " +
                        std::to_string(call.subproblems) + call.after,
                    folder);
}

// The number of subproblems in the manifest of the split in folder.
int subproblemsMade(const std::string& folder) {
    const std::string count =
        firstMatch(readFile(folder + "/value.txt.split/manifest"), "\nsubproblems ([0-9]+)");
    return count.empty() ? -1 : std::stoi(count);
}

// A stand-in for the program, in folder: it notes each call (the mode, and
// K of a subproblem) in calls.txt, and kills itself in subproblem 1 while
// the file kill-1 is there, as a preempted or failed task ends.
std::string writeKillingProgram(const std::string& folder) {
    const std::string base = fs::absolute(folder).string();
    const std::string path = base + "/killing-tolvane";
    std::ofstream(path) << "#!/bin/sh\n"
                        << "case $1 in --solve-subproblem) echo \"$1 $3\" ;; *) echo \"$1\" ;; esac"
                        << " >>" << shellWord(base + "/calls.txt") << "\n"
                        << "if [ \"$1\" = --solve-subproblem ] && [ \"$3\" = 1 ] && [ -e "
                        << shellWord(base + "/kill-1") << " ]; then kill -KILL $$; fi\n"
                        << "exec " << shellWord(tolvaneBin()) << " \"$@\"\n";
    fs::permissions(path, fs::perms::owner_all);
    std::ofstream(base + "/kill-1");
    return path;
}

// The calls noted since the last look, which forgets them.
std::string takeCalls(const std::string& folder) {
    const std::string calls = readFile(folder + "/calls.txt");
    fs::remove(folder + "/calls.txt");
    return calls;
}

struct LocalCase {
    const char* name;
    unsigned seed;
    int variables;
    bool evidence;
    int subproblems;  // asked for
    bool whole;       // the split solves it all (no subproblem)
};

TEST(SplitScripts, ParallelSolveWritesTheValueOfASingleRun) {
    const LocalCase cases[] = {{"evidence", 1, 40, true, 4, false},
                               {"no_evidence", 2, 40, false, 3, false},
                               // One subproblem would repeat the split's search.
                               {"one_subproblem", 3, 40, true, 1, true},
                               {"many_subproblems", 4, 40, true, 24, false},
                               {"solved_by_the_split", 4, 40, true, 4, true}};
    for (const LocalCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = std::string("parallel_") + c.name;
        const NetworkFiles files = writeInputs(folder, c.seed, c.variables, c.evidence);
        const Written single = singleRun(folder, files);
        const ProgramRun run = runScript(
            folder, files, {"parallel-solve -j 2", c.subproblems, tolvaneBin(), "", c.whole});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string value = fs::absolute(folder + "/value.txt").string();
        EXPECT_NE(run.out.find("\nvalue: " + value + "\n"), std::string::npos) << run.out;
        EXPECT_EQ(readFile(value), single.value);
        EXPECT_EQ(readFile(folder + "/assignment.txt"), single.assignment);
        const int made = subproblemsMade(folder);
        if (c.whole) {
            EXPECT_EQ(made, 0);
        } else {
            EXPECT_GE(made, 1);
            EXPECT_LE(made, c.subproblems);
        }
    }
}

TEST(SplitScripts, ParallelSolveRerunSolvesOnlyTheKilledSubproblem) {
    const std::string folder = "parallel_resume";
    const NetworkFiles files = writeInputs(folder, 5, 40, true);
    const Written single = singleRun(folder, files);
    const std::string killing = writeKillingProgram(folder);

    ProgramRun run = runScript(folder, files, {"parallel-solve", 4, killing, "", false});
    EXPECT_EQ(run.status, 1);
    ASSERT_GE(subproblemsMade(folder), 2) << "the network must split into two subproblems or more";
    EXPECT_NE(run.err.find("parallel-solve: subproblem 1 failed"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(folder + "/value.txt"));

    fs::remove(folder + "/kill-1");
    takeCalls(folder);
    run = runScript(folder, files, {"parallel-solve", 4, killing, "", false});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(takeCalls(folder), "--solve-subproblem 1\n--combine\n");
    EXPECT_EQ(readFile(folder + "/value.txt"), single.value);

    // Other settings in the same folder would mix two splits.
    std::ofstream(folder + "/params.txt", std::ios::app) << "l = 60\n";
    run = runScript(folder, files, {"parallel-solve", 4, killing, "", false});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("belongs to a run with other arguments"), std::string::npos) << run.err;
    EXPECT_EQ(takeCalls(folder), "");
    EXPECT_EQ(readFile(folder + "/value.txt"), single.value);
}

// Ctrl-C while the subproblems run: the script says it was interrupted (not
// that the subproblems failed), ends with the status of an interrupt and
// leaves no solve running. The signal goes to the script's process group,
// as a terminal sends it, once a subproblem has started.
TEST(SplitScripts, ParallelSolveReportsAnInterrupt) {
    const std::string folder = "parallel_interrupt";
    const NetworkFiles files = writeInputs(folder, 8, 40, true);
    const std::string base = fs::absolute(folder).string();
    // Each subproblem notes its process and waits to be stopped.
    const std::string standIn = base + "/waiting-tolvane";
    std::ofstream(standIn) << "#!/bin/sh\n"
                           << "if [ \"$1\" = --solve-subproblem ]; then echo $$ >>"
                           << shellWord(base + "/pids") << "; touch "
                           << shellWord(base + "/started") << "; exec sleep 600; fi\n"
                           << "exec " << shellWord(tolvaneBin()) << " \"$@\"\n";
    fs::permissions(standIn, fs::perms::owner_all);
    const std::string script =
        "set -m\n"
        "TOLVANE_SPLIT_READINGS=0 TOLVANE_BIN=" +
        shellWord(standIn) + " " + shellWord(kScripts + "/parallel-solve") + " -j 2 " +
        programArguments(files) +
        " params.txt value.txt 4 >out.txt 2>err.txt &\n"
        "pid=$!\n"
        // Until a subproblem runs (the split first), at most five minutes.
        "for i in $(seq 3000); do [ -e started ] && break; sleep 0.1; done\n"
        "kill -INT -- -$pid\n"
        "wait $pid\n"
        "echo \"status $?\"\n"
        "for p in $(cat pids); do kill -0 $p 2>/dev/null && echo \"still running: $p\"; done\n";
    const ProgramRun run = runShell("bash -c " + shellWord(script), folder);
    ASSERT_TRUE(fs::exists(folder + "/started")) << "no subproblem started";
    EXPECT_EQ(run.out, "status 130\n") << run.err;
    // The split's log and the start of the subproblems come first.
    const std::string err = readFile(folder + "/err.txt");
    const std::string started = "\nparallel-solve: 3 subproblems to solve, 2 at a time; tail -f " +
                                base + "/value.txt.split/jobs/solve-K.log follows one\n";
    const std::string interrupted =
        "parallel-solve: interrupted; run the same command again to solve only what is missing\n";
    EXPECT_EQ(err.rfind("split: 3 subproblems in ", 0), 0u) << err;
    EXPECT_NE(err.find(started + interrupted), std::string::npos) << err;
    EXPECT_EQ(err.size() - err.rfind(started + interrupted), started.size() + interrupted.size())
        << err;
    EXPECT_FALSE(fs::exists(folder + "/value.txt"));
}

TEST(SplitScripts, ParallelSolveRefusesBadArgumentsBeforeAnyWork) {
    const std::string folder = "parallel_faults";
    const NetworkFiles files = writeInputs(folder, 6, 10, false);
    fs::create_directories(folder + "/foreign.txt.split");
    std::ofstream(folder + "/foreign.txt.split/manifest") << "tolvane split 1\nsubproblems 0\n";
    const std::string net = shellWord(files.network);
    struct Fault {
        std::string arguments;
        int status;
        std::string message;
    };
    const Fault faults[] = {
        {net + " params.txt value.txt 0", 1,
         "parallel-solve: the number of subproblems must be a positive integer, not '0'\n"},
        {net + " params.txt value.txt x4", 1,
         "parallel-solve: the number of subproblems must be a positive integer, not 'x4'\n"},
        {net + " params.txt value.txt", 2,
         "usage: parallel-solve [-j JOBS] NETWORK [EVIDENCE] PARAMS OUTPUT N\n"},
        {net + " params.txt value.txt 4 --extra", 2,
         "usage: parallel-solve [-j JOBS] NETWORK [EVIDENCE] PARAMS OUTPUT N\n"},
        {"-j 0 " + net + " params.txt value.txt 4", 1,
         "parallel-solve: the number of jobs must be a positive integer, not '0'\n"},
        {net + " missing.txt value.txt 4", 1,
         "parallel-solve: cannot read parameter file missing.txt\n"},
        {"missing.net params.txt value.txt 4", 1,
         "parallel-solve: cannot read network file missing.net\n"},
        {net + " params.txt no/value.txt 4", 1,
         "parallel-solve: no folder " + fs::absolute(folder + "/no").string() +
             " for the value file\n"},
        {net + " params.txt foreign.txt 4", 1,
         "parallel-solve: " + fs::absolute(folder + "/foreign.txt.split").string() +
             " exists and was not made by this script: remove it or choose another value "
             "file\n"},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.arguments);
        const ProgramRun run =
            runShell(shellWord(kScripts + "/parallel-solve") + " " + f.arguments, folder);
        EXPECT_EQ(run.status, f.status);
        EXPECT_EQ(run.err, f.message);
        EXPECT_FALSE(fs::exists(folder + "/value.txt.split"));
    }
}

// A stand-in for the program, in folder: it notes each call in calls.txt
// (the mode, then for a subproblem the last part of its folder and its
// number), and kills itself in subproblem 0 of the second round of
// subproblem 0 while the file kill-again is there.
std::string writeNotingProgram(const std::string& folder) {
    const std::string base = fs::absolute(folder).string();
    const std::string path = base + "/noting-tolvane";
    std::ofstream(path)
        << "#!/bin/sh\n"
        << "case $1 in --*-subproblem) echo \"$1 ${2##*/} $3\" ;; *) echo \"$1\" ;; "
           "esac >>"
        << shellWord(base + "/calls.txt") << "\n"
        << "if [ \"$1 ${2##*/} $3\" = '--solve-subproblem again-0 0' ] && [ -e "
        << shellWord(base + "/kill-again") << " ]; then kill -KILL $$; fi\n"
        << "exec " << shellWord(tolvaneBin()) << " \"$@\"\n";
    fs::permissions(path, fs::perms::owner_all);
    std::ofstream(base + "/kill-again");
    return path;
}

// A budget of 0 CPU seconds stops every subproblem of the first round at
// once, whatever the machine: each is split again and its pieces solved
// with no budget, and the value is the single run's. A piece killed in the
// second round fails the run; run again, the script solves that piece
// alone (no first-round subproblem, no split again) and combines; run a
// third time, it only combines.
TEST(SplitScripts, ParallelSolveSecondRoundAndResume) {
    const std::string folder = "parallel_again";
    const NetworkFiles files = writeInputs(folder, 9, 40, true);
    const Written single = singleRun(folder, files);
    const std::string noting = writeNotingProgram(folder);
    const ScriptCall call{"parallel-solve -j 2", 3, noting, "", false, "0"};

    ProgramRun run = runScript(folder, files, call);
    EXPECT_EQ(run.status, 1);
    const int made = subproblemsMade(folder);
    ASSERT_GE(made, 2) << "the network must split into two subproblems or more";
    EXPECT_NE(run.err.find("parallel-solve: subproblem 0/0 failed"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(std::to_string(made) +
                           " subproblems ran past their budget: splitting them again"),
              std::string::npos)
        << run.err;
    const std::string calls = takeCalls(folder);
    for (int k = 0; k < made; ++k) {
        const std::string split = "value.txt.split/result-" + std::to_string(k);
        EXPECT_NE(readFile(folder + "/" + split).find("\noutcome over-budget\n"), std::string::npos)
            << split;
        EXPECT_NE(calls.find("--split-subproblem value.txt.split " + std::to_string(k) + "\n"),
                  std::string::npos)
            << calls;
    }
    EXPECT_FALSE(fs::exists(folder + "/value.txt"));

    fs::remove(folder + "/kill-again");
    run = runScript(folder, files, call);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(takeCalls(folder), "--solve-subproblem again-0 0\n--combine\n");
    EXPECT_EQ(readFile(folder + "/value.txt"), single.value);
    EXPECT_EQ(readFile(folder + "/assignment.txt"), single.assignment);
    EXPECT_NE(run.out.find("\nsecond rounds:\t" + std::to_string(made) + "\n"), std::string::npos)
        << run.out;

    run = runScript(folder, files, call);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(takeCalls(folder), "--combine\n");
    EXPECT_EQ(readFile(folder + "/value.txt"), single.value);
}

TEST(SplitScripts, SlurmSolveWritesTheValueOfASingleRunAndResumes) {
    PrivateCluster cluster(kScripts, (fs::current_path() / "cluster").string());
    const int started = cluster.start();
    if (started == 77) GTEST_SKIP() << "the Slurm packages could not be installed";
    ASSERT_EQ(started, 0);

    const std::string folder = "slurm";
    const NetworkFiles files = writeInputs(folder, 7, 40, true);
    const Written single = singleRun(folder, files);
    const std::string killing = writeKillingProgram(folder);
    const std::string value = fs::absolute(folder + "/value.txt").string();

    ProgramRun run = runScript(folder, files, {"slurm-solve", 4, killing, " --time=10"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(firstMatch(run.out, "^split: job ([0-9]+),"), "") << run.out;
    EXPECT_NE(firstMatch(run.out, "\nsubproblems: job ([0-9]+) \\(array 0-3\\)"), "") << run.out;
    std::string combine = firstMatch(run.out, "\ncombine: job ([0-9]+),");
    ASSERT_NE(combine, "") << run.out;
    // Said before the file exists: where it will be.
    EXPECT_NE(run.out.find("\nvalue: will be written to " + value + " by job " + combine + "\n"),
              std::string::npos)
        << run.out;
    ASSERT_TRUE(PrivateCluster::waitUntilDone()) << "the jobs did not finish";
    ASSERT_GE(subproblemsMade(folder), 2) << "the network must split into two subproblems or more";
    // The killed task leaves the combine without its dependency.
    EXPECT_NE(PrivateCluster::state(combine), "COMPLETED");
    EXPECT_FALSE(fs::exists(value));

    fs::remove(folder + "/kill-1");
    takeCalls(folder);
    run = runScript(folder, files, {"slurm-solve", 4, killing, "", false});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find("split:"), std::string::npos) << run.out;
    EXPECT_NE(firstMatch(run.out, "^subproblems: job ([0-9]+) \\(array 1\\)"), "") << run.out;
    combine = firstMatch(run.out, "\ncombine: job ([0-9]+),");
    ASSERT_NE(combine, "") << run.out;
    ASSERT_TRUE(PrivateCluster::waitUntilDone()) << "the jobs did not finish";
    EXPECT_EQ(PrivateCluster::state(combine), "COMPLETED");
    EXPECT_EQ(takeCalls(folder), "--solve-subproblem 1\n--combine\n");
    EXPECT_EQ(readFile(value), single.value);
    EXPECT_EQ(readFile(folder + "/assignment.txt"), single.assignment);

    // A budget of 0 sends every subproblem to the second round: a job that
    // splits them again once the first array is over, a second array, then
    // the combine.
    const NetworkFiles again = writeInputs("slurm_again", 9, 40, true);
    const Written againSingle = singleRun("slurm_again", again);
    run = runScript("slurm_again", again, {"slurm-solve", 3, tolvaneBin(), "", false, "0"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(firstMatch(run.out, "\nsecond round: job ([0-9]+) splits again"), "") << run.out;
    EXPECT_NE(firstMatch(run.out, "\nsecond-round subproblems: job ([0-9]+) \\(array 0-2\\)"), "")
        << run.out;
    combine = firstMatch(run.out, "\ncombine: job ([0-9]+),");
    ASSERT_TRUE(PrivateCluster::waitUntilDone()) << "the jobs did not finish";
    EXPECT_EQ(PrivateCluster::state(combine), "COMPLETED");
    EXPECT_EQ(readFile("slurm_again/value.txt"), againSingle.value);
    EXPECT_NE(readFile("slurm_again/value.txt.split/jobs/combine.log").find("\nsecond rounds:\t"),
              std::string::npos);

    // An array larger than the cluster takes: the split submitted before it
    // (held back, so that it cannot end on its own) must not stay behind.
    const NetworkFiles other = writeInputs("slurm_refused", 7, 10, false);
    run = runScript("slurm_refused", other,
                    {"slurm-solve", 100000, tolvaneBin(), " --begin=now+600"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("slurm-solve: sbatch refused the job"), std::string::npos) << run.err;
    EXPECT_EQ(runShell("squeue -h -o %i").out, "");
}

}  // namespace
