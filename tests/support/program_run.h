#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

// Runs the programs under test (and the project's scripts) as a user would,
// and collects what they left.

// What one run of a program left: its exit status (-1 when it did not exit
// normally) and both streams.
struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

// One word for the shell (no word of the tests holds a single quote).
inline std::string shellWord(const std::string& word) { return "'" + word + "'"; }

// TOLVANE_BIN and FENNICK_BIN name the programs under test; without them,
// the ones built with the tests.
inline std::string tolvaneBin() {
    const char* bin = std::getenv("TOLVANE_BIN");
    return bin != nullptr ? bin : TOLVANE_BIN_PATH;
}

inline std::string fennickBin() {
    const char* bin = std::getenv("FENNICK_BIN");
    return bin != nullptr ? bin : FENNICK_BIN_PATH;
}

// TOLVANE_EXAMPLES, or the source tree's examples when it is not set.
inline std::string examplesDir() {
    const char* dir = std::getenv("TOLVANE_EXAMPLES");
    return dir != nullptr ? dir : TOLVANE_EXAMPLES_DIR;
}

// Runs a shell command line in dir (empty: the working directory), standard
// input from /dev/null. Both streams go through files in dir named after the
// running test, since tests may run side by side.
inline ProgramRun runShell(const std::string& command, const std::string& dir = "") {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string stem = test != nullptr ? test->name() : "program";
    std::replace(stem.begin(), stem.end(), '/', '_');
    const std::string outName = stem + "_stdout.txt";
    const std::string errName = stem + "_stderr.txt";
    std::string line = dir.empty() ? "" : "cd " + shellWord(dir) + " && ";
    line += "{ " + command + " ; } > " + shellWord(outName) + " 2> " + shellWord(errName) +
            " < /dev/null";
    const int raw = std::system(line.c_str());
    const std::string prefix = dir.empty() ? std::string() : dir + "/";
    ProgramRun run;
    run.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = readFile(prefix + outName);
    run.err = readFile(prefix + errName);
    return run;
}

// Runs program with args, each one word, in dir (empty: the working
// directory).
inline ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                             const std::string& dir = "") {
    std::string command = shellWord(program);
    for (const std::string& arg : args) command += " " + shellWord(arg);
    return runShell(command, dir);
}

inline ProgramRun runTolvane(const std::vector<std::string>& args, const std::string& dir = "") {
    return runProgram(tolvaneBin(), args, dir);
}
