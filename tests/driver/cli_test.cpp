/*
 * Checks how the program handles its command line through `runTolvane`, which reports exit status,
 * standard output and standard error. Too few arguments print the usage line with status 0. An
 * unreadable parameter file is reported on standard error with status 1. A parameter file that
 * sets nothing ends with a missing-code error and no output file.
 */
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
    // Zero, one and two arguments: each is fewer than the input, parameter and output files the
    // program needs.
    const std::vector<std::vector<std::string>> argumentLists = {
        {}, {"net.uai"}, {"net.uai", "params.txt"}};
    for (const auto& args : argumentLists) {
        SCOPED_TRACE(args.size());
        const ProgramRun r = runTolvane(args);
        // Status 0 even though nothing ran.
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
    // The parameter file is the second-to-last argument with or without an evidence file.
    const Case cases[] = {
        {{"net.uai", "missing_params.txt", "out.txt"},
         "Problem opening file missing_params.txt, exiting.\n"},
        {{"net.uai", "ev.txt", "missing_params.txt", "out.txt"},
         "Problem opening file missing_params.txt, exiting.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.size());
        const ProgramRun r = runTolvane(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.message);
    }
}

TEST(TolvaneProgram, CommentOnlyParameterFileRunsNothing) {
    // Comment, blank and whitespace-only lines, and a commented-out `a` setting: none of them sets
    // a key.
    std::ofstream("comments_params.txt") << "# nothing set\n\n   \n#a = 4\n";
    // Removed first, so the closing check shows this run wrote no output file.
    std::remove("comments_out.txt");
    const ProgramRun r = runTolvane({"net.uai", "comments_params.txt", "comments_out.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "tolvane: comments_params.txt: no algorithm code: set a (tolvane --help lists the "
              "codes)\n");
    EXPECT_FALSE(std::ifstream("comments_out.txt").good());
}

}  // namespace
