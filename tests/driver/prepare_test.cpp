// The process exits of the loader: a missing problem file, bad input, and
// the good case that returns.
#include "driver/prepare.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "model/loader.h"
#include "model/problem.h"
#include "model/two_variables.h"
#include "support/scratch_dir.h"

// The files these tests write land in a scratch directory of their own.
static ::testing::Environment* const ownDirectory =
    ::testing::AddGlobalTestEnvironment(new OwnDirectory("prepare"));

namespace {

std::string writeFile(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
    return name;
}

TEST(LoadOrExitDeathTest, MissingProblemFileWritesFileNotFoundOnStandardOutput) {
    Problem p(0);
    // Nothing on standard error...
    EXPECT_EXIT(loadOrExit(p, kFormatNetworkWithEvidence, "none.net", nullptr),
                ::testing::ExitedWithCode(1), "^$");
    // ...and the message on standard output, seen here through standard error.
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            loadOrExit(p, kFormatNetworkWithEvidence, "none.net", nullptr);
        },
        ::testing::ExitedWithCode(1), "^\nFile not found\\.$");
}

TEST(LoadOrExitDeathTest, BadInputExitsWithOneLineOnStandardError) {
    Problem p(0);
    const std::string net = writeFile("exit_bad.net", "2\n2 0\n");
    EXPECT_EXIT(loadOrExit(p, kFormatNetworkWithEvidence, net, nullptr),
                ::testing::ExitedWithCode(1),
                "^exit_bad\\.net: line 2: domain size 0 of variable 1 is below 1\n$");
    const std::string good = writeFile("exit_good.net", kTwoVariables);
    const std::string evid = "exit_missing.evid";
    EXPECT_EXIT(loadOrExit(p, kFormatNetworkWithEvidence, good, &evid),
                ::testing::ExitedWithCode(1), "^exit_missing\\.evid: cannot be opened\n$");
    // Read as the text format, the same file has no variable count.
    EXPECT_EXIT(loadOrExit(p, kFormatBayesText, good, nullptr), ::testing::ExitedWithCode(1),
                "^exit_good\\.net: line 3: the number of variables is 0, it must be at least 1\n$");
}

TEST(LoadOrExitDeathTest, GoodInputReturns) {
    Problem p(0);
    loadOrExit(p, kFormatNetworkWithEvidence, writeFile("exit_ok.net", kTwoVariables), nullptr);
    EXPECT_EQ(p.numVars, 2);
}

}  // namespace
