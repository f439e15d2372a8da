// Mistakes in the command line and the parameter file, one row each: the
// exact lines on standard error, the status, and no file written where the
// run refuses. A warning never stops a run that can go ahead.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/version.h"
#include "support/program_run.h"
#include "support/scratch_dir.h"

// Every test below reads and writes relative paths and lists the working directory, so they depend
// on this environment. Registering it in a static initializer puts it in place before
// RUN_ALL_TESTS runs its SetUp ahead of the first test.
static ::testing::Environment* const ownDirectory =
    ::testing::AddGlobalTestEnvironment(new OwnDirectory("mistakes"));

namespace {

namespace fs = std::filesystem;

// Tree method, i-bound and cache bound, enough for the search codes to run. Rows that leave one of
// them out get the matching "needs ..." refusal instead.
const char kSearch[] = "h = minfill\nib = 2\ncb = 0\n";
// Compared exactly, so a refused run must print nothing at all on standard output.
const char kNotRun[] = "";        // expected standard output of a refused run
// Sentinel that no real output equals. The loop compares row.out with it to switch from an exact
// comparison to "standard output is not empty and value.txt was written".
const char kRuns[] = "\x01runs";  // any non-empty standard output

// Inputs besides the copy of the Asia network: a UAI network and a network
// in the Bayesian-network text format.
void writeInputs() {
    // Overwriting lets the test run again in the same directory without the copy failing on an
    // existing net.net.
    fs::copy_file(TOLVANE_EXAMPLES_DIR "/asia.net", "net.net",
                  fs::copy_options::overwrite_existing);
    // A small UAI network, used only by the row that checks that algorithm 80 turns UAI input
    // down.
    std::ofstream("net.uai") << "MARKOV\n1\n2\n1\n1 0\n2\n0.5 0.5\n";
    // A network in the Bayesian-network text format, used by the rows that give it to a search
    // code and expect a refusal.
    std::ofstream("net.bn") << "c two variables\ntiny\no msb\n2\nv 0 2 0 A\nv 1 2 1 B\np 0\n"
                               "0.4 0.6\np 1 0\n0.1 0.3 0.9 0.7\n";
}

// One mistake: the command line, the parameter text, and the exact status, standard output and
// standard error it must produce.
struct Row {
    const char* name;
    // Arguments after the program name. Before each run the loop writes the row's parameters to
    // params.txt, even for rows whose arguments name another file.
    std::vector<std::string> args;  // "params.txt" holds `parameters`
    std::string parameters;
    int status;
    // The exact expected standard output, or kRuns for a run that goes ahead with warnings.
    std::string out;  // kRuns: anything but nothing
    std::string err;
};

TEST(TolvaneMistakes, EachIsOneLineAndAStatus) {
    // The rows name net.net, net.uai and net.bn, so these files must exist before any row runs.
    writeInputs();
    const std::vector<std::string> run = {"net.net", "params.txt", "value.txt"};
    const std::string codes = " (tolvane --help lists the codes)\n";
    // In the row "code 80 without an input file", the lone "f" line clears the input file even
    // though net.net is on the command line. The "missing network" row expects a message without
    // the "tolvane:" prefix and a line on standard output, both compared exactly.
    const Row rows[] = {
        {"key glued to its value", run, std::string("a=3\n") + kSearch, 1, kNotRun,
         "tolvane: params.txt: line 1: \"a=3\" is one word; write \"a = 3\"\n"},
        {"unknown key, the run goes ahead", run, std::string("a = 3\ntime = 5\n") + kSearch, 0,
         kRuns, "tolvane: params.txt: line 2: unknown key \"time\"; the time limit is \"l\"\n"},
        {"bad values, the run goes ahead", run,
         std::string("a = 3\n") + kSearch + "determinism = true\ntighten = bogus\nmemory = -1\n", 0,
         kRuns,
         "tolvane: params.txt: line 5: determinism takes \"no\" or \"yes\", not \"true\"\n"
         "tolvane: params.txt: line 6: tighten takes \"none\", \"mm\" or \"jglp\", not \"bogus\"\n"
         "tolvane: params.txt: line 7: memory takes a number of megabytes, 0 or more, not "
         "\"-1\"\n"},
        {"keys the code never reads, the run goes ahead", run,
         std::string("a = 9\n") + kSearch + "anytime = yes\nib = x\n", 0, kRuns,
         "tolvane: params.txt: line 4: key \"cb\" is ignored by algorithm 9; algorithms 3, 4, "
         "30, 40, 300, 400, 3000 and 4000 read it\n"
         "tolvane: params.txt: line 5: key \"anytime\" is ignored by algorithm 9; algorithms 3, "
         "4, 30, 40, 300, 400, 3000 and 4000 read it\n"
         "tolvane: params.txt: line 6: ib takes a comma list of whole numbers from 0 to 64, not "
         "\"x\"\n"},
        {"unknown code", run, std::string("a = 5\n") + kSearch, 1, kNotRun,
         "tolvane: params.txt: unknown algorithm code 5" + codes},
        {"code not a number", run, std::string("a = three\n") + kSearch, 1, kNotRun,
         "tolvane: params.txt: line 1: a takes an algorithm code (tolvane --help lists them), "
         "not \"three\"\n"},
        {"no code", run, kSearch, 1, kNotRun,
         "tolvane: params.txt: no algorithm code: set a" + codes},
        {"code 80 without an input file", run, "f\na = 80\n", 1, kNotRun,
         "tolvane: algorithm 80 needs an input file\n"},
        {"no i-bound", run, "a = 3\nh = minfill\ncb = 0\n", 1, kNotRun,
         "tolvane: algorithm 3 needs an i-bound: set ib or mbmemory\n"},
        {"no cache bound", run, "a = 4\nh = minfill\nib = 2\n", 1, kNotRun,
         "tolvane: algorithm 4 needs a cache bound: set cb (0: no caching)\n"},
        {"best-first without i-bound", run, "a = 9\nh = minfill\n", 1, kNotRun,
         "tolvane: algorithm 9 needs an i-bound: set ib or mbmemory\n"},
        {"experiment without i-bound", run,
         "f\na = 3\ng = random\nn = 8\nk = 2\np = 2\nc = 6\ns = 2\nh = minfill\ncb = 2\n", 1,
         kNotRun, "tolvane: the experiments need an i-bound: set ib\n"},
        {"experiment without cache bound", run,
         "f\na = 4\ng = random\nn = 8\nk = 2\np = 2\nc = 6\ns = 2\nh = minfill\nib = 2\n", 1,
         kNotRun,
         "tolvane: the depth-first experiments need a cache bound: set cb (0: no caching)\n"},
        {"h = file without ft", run, "a = 3\nh = file\nib = 2\ncb = 0\n", 1, kNotRun,
         "tolvane: h = file needs the tree file: set ft\n"},
        {"unreadable parameter file",
         {"net.net", "missing.txt", "value.txt"},
         "",
         1,
         kNotRun,
         "Problem opening file missing.txt, exiting.\n"},
        {"arguments in the wrong order",
         {"params.txt", "net.net", "value.txt"},
         std::string("a = 3\n") + kSearch,
         1,
         kNotRun,
         "tolvane: net.net is not a parameter file (line 1 reads \"8\"); the arguments are "
         "<input file> [<evidence file>] <parameter file> <output file>\n"},
        {"missing network",
         {"missing.net", "params.txt", "value.txt"},
         std::string("a = 3\n") + kSearch,
         1,
         "\nFile not found.",
         "missing.net: cannot be opened\n"},
        {"code 80 on a network-with-evidence file", run, "a = 80\n", 1, kNotRun,
         "tolvane: net.net is a network-with-evidence file; algorithm 80 reads the "
         "Bayesian-network text format only\n"},
        {"code 80 on a UAI network",
         {"net.uai", "params.txt", "value.txt"},
         "a = 80\n",
         1,
         kNotRun,
         "tolvane: net.uai is a UAI network; algorithm 80 reads the Bayesian-network text "
         "format only\n"},
        {"output file in a missing folder",
         {"net.net", "params.txt", "no/such/value.txt"},
         std::string("a = 3\n") + kSearch,
         1,
         kNotRun,
         "tolvane: cannot write the output file no/such/value.txt: No such file or directory\n"},
        {"output file a folder",
         {"net.net", "params.txt", "."},
         std::string("a = 9\n") + kSearch,
         1,
         kNotRun,
         "tolvane: cannot write the output file .: Is a directory\n"},
        {"assignment file in a missing folder", run,
         std::string("a = 3\n") + kSearch + "assignment = no/such/mpe.txt\n", 1, kNotRun,
         "tolvane: cannot write the assignment file no/such/mpe.txt: No such file or "
         "directory\n"},
        {"a folder as the network",
         {".", "params.txt", "value.txt"},
         std::string("a = 3\n") + kSearch,
         1,
         kNotRun,
         ".: is a directory\n"},
        {"search code on a text-format network",
         {"net.bn", "params.txt", "value.txt"},
         std::string("a = 3\n") + kSearch,
         1,
         kNotRun,
         "tolvane: net.bn is in the Bayesian-network text format, which only algorithm 80 "
         "reads; the other codes read network-with-evidence, UAI, BIF, XMLBIF and Hugin net "
         "files\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The file is rewritten for every row. The row for an unreadable parameter file leaves it
        // empty and names missing.txt instead.
        std::ofstream("params.txt") << row.parameters;
        // Removing the output first means the existence check and the "nothing written" check
        // below only see what this row's run produced.
        fs::remove("value.txt");
        // Snapshot of the directory before the run. Entries that were already there may stay, and
        // only new entries are checked.
        const std::vector<fs::path> before(fs::directory_iterator("."), {});
        const ProgramRun r = runTolvane(row.args);
        EXPECT_EQ(r.status, row.status);
        EXPECT_EQ(r.err, row.err);
        // Runs that go ahead only need some output and a written value file; their directory is
        // not checked, because they write files.
        if (row.out == kRuns) {
            EXPECT_NE(r.out, "");
            EXPECT_TRUE(fs::exists("value.txt"));
            continue;
        }
        EXPECT_EQ(r.out, row.out);
        // Nothing written but the captured streams.
        for (const fs::directory_entry& e : fs::directory_iterator(".")) {
            const std::string file = e.path().filename().string();
            // Files whose names contain _stdout.txt or _stderr.txt are taken to be the run's
            // captured streams.
            const bool stream = file.find("_stdout.txt") != std::string::npos ||
                                file.find("_stderr.txt") != std::string::npos;
            // Paths from the same iterator on "." have the same form before and after the run, so
            // a plain equality search finds the old entries.
            const bool old = std::find(before.begin(), before.end(), e.path()) != before.end();
            EXPECT_TRUE(stream || old) << file;
        }
    }
}

TEST(TolvaneMistakes, HelpAndVersion) {
    const ProgramRun version = runTolvane({"--version"});
    EXPECT_EQ(version.status, 0);
    // The version line must match programVersion() exactly, with nothing on standard error.
    EXPECT_EQ(version.out, std::string("tolvane ") + programVersion() + "\n");
    EXPECT_EQ(version.err, "");

    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        const ProgramRun help = runTolvane({option});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.err, "");
        // rfind starting at position 0 can only match at position 0, so comparing the result with
        // 0 tests that the help starts with the usage line.
        EXPECT_EQ(
            help.out.rfind(
                "usage: tolvane <input file> [<evidence file>] <parameter file> <output file>\n",
                0),
            0u)
            << help.out;
        // Each entry starts on a new line with a two-space indent, so finding these pieces shows
        // the help lists key a, key l, codes 3 / 4 and code 80 as entries rather than in running
        // text.
        for (const char* entry : {"\n  a   ", "\n  l   ", "\n  3 / 4   ", "\n  80   "})
            EXPECT_NE(help.out.find(entry), std::string::npos) << entry;
    }

    // Runs fennick through the shell with its standard output redirected to a file. The single
    // quotes keep a path with spaces as one word.
    const std::string command =
        std::string("'") + FENNICK_BIN_PATH + "' --version > fennick_version.txt";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // After the announcement every fennick run starts with.
    EXPECT_EQ(readFile("fennick_version.txt"),
              std::string("c Debugging is ON.\nfennick ") + programVersion() + "\n");
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        const ProgramRun help = runProgram(FENNICK_BIN_PATH, {option});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.err, "");
        // The expected prefix includes the debugging announcement that comes before the usage
        // line.
        EXPECT_EQ(help.out.rfind("c Debugging is ON.\nusage: fennick <problem file> <evidence "
                                 "file> <output file>\n",
                                 0),
                  0u)
            << help.out;
        // The help must also name these columns.
        EXPECT_NE(help.out.find("variables,average domain size,evidence,induced width"),
                  std::string::npos);
    }
}

}  // namespace
