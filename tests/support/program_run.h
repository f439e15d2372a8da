#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// What one run of a program left: its exit status and both streams.
struct ProgramRun {
    int status;
    std::string out;
    std::string err;
};

inline std::string readFile(const std::string& name) {
    std::ifstream in(name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string quoted(const std::string& word) { return "'" + word + "'"; }

// Runs tolvane with args in the working directory, capturing both streams
// in files named after the running test, since tests may run side by side.
inline ProgramRun runTolvane(const std::vector<std::string>& args) {
    const char* bin = std::getenv("TOLVANE_BIN");
    const std::string stem = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const std::string outName = stem + "_stdout.txt";
    const std::string errName = stem + "_stderr.txt";
    std::string command = quoted(bin != nullptr ? bin : TOLVANE_BIN_PATH);
    for (const std::string& arg : args) command += " " + quoted(arg);
    command += " > " + quoted(outName) + " 2> " + quoted(errName) + " < /dev/null";
    const int raw = std::system(command.c_str());
    const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return {status, readFile(outName), readFile(errName)};
}
