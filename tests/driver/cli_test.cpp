#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_run.h"

namespace {

const char kUsage[] =
    "Call with input file, (optional) evidence file, parameter file and output file\n";

TEST(TolvaneProgram, TooFewArgumentsPrintUsage) {
    const std::vector<std::vector<std::string>> argumentLists = {
        {}, {"net.uai"}, {"net.uai", "params.txt"}};
    for (const auto& args : argumentLists) {
        SCOPED_TRACE(args.size());
        const RunResult r = runTolvane(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, kUsage);
        EXPECT_EQ(r.err, "");
    }
}

TEST(TolvaneProgram, UnreadableParameterFileIsReported) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"net.uai", "missing_params.txt", "out.txt"},
         "Problem opening file missing_params.txt, exiting.\n"},
        {{"net.uai", "ev.txt", "missing_params.txt", "out.txt"},
         "Problem opening file missing_params.txt, exiting.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.size());
        const RunResult r = runTolvane(c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.message);
    }
}

TEST(TolvaneProgram, CommentOnlyParameterFileRunsNothing) {
    std::ofstream("comments_params.txt") << "# nothing set\n\n   \n#a = 4\n";
    std::remove("comments_out.txt");
    const RunResult r = runTolvane({"net.uai", "comments_params.txt", "comments_out.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(std::ifstream("comments_out.txt").good());
}

TEST(TolvaneProgram, ExperimentModeRefusesWithOneLine) {
    // No input file selects the generated-instance experiments.
    for (const char* code : {"3", "30", "9"}) {
        SCOPED_TRACE(code);
        std::ofstream("experiment_params.txt")
            << "a = " << code << "\nh = minfill\nib = 2\ncb = 2\nn = 10\nk = 2\np = 2\ns = 1\n";
        std::remove("experiment_out.txt");
        const RunResult r = runTolvane({"", "experiment_params.txt", "experiment_out.txt"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err,
                  "tolvane: generated-instance experiments (no input file) are not available in "
                  "this build yet\n");
        EXPECT_FALSE(std::ifstream("experiment_out.txt").good());
    }
}

}  // namespace
