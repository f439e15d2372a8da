// Tree method "hypergraph" through the tolvane program: every search code
// solves with it, the best-first runs write its tree, and a model with a
// single function of two or more variables ends with the decomposition's
// message.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/program_run.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

struct Solve {
    int status;
    std::string out;
    std::string value;
};

// Runs tolvane in dir on the asia example (or net when given) with the
// parameter text.
Solve solveIn(const ScratchDir& dir, const std::string& params, const std::string& net = "") {
    dir.write("params.txt", params);
    std::string input = std::string(TOLVANE_EXAMPLES_DIR) + "/asia.net";
    if (!net.empty()) input = dir.write("net.txt", net);
    fs::remove(dir.path("value.txt"));
    const ProgramRun run = runTolvane({input, "params.txt", "value.txt"}, dir.path());
    return {run.status, run.out, readFile(dir.path("value.txt"))};
}

TEST(HypergraphProgram, EverySearchCodeGivesTheMinfillValue) {
    const ScratchDir dir("hypergraph");
    for (int code : {3, 4, 30, 40, 9, 10}) {
        SCOPED_TRACE("code " + std::to_string(code));
        const std::string common = "a = " + std::to_string(code) + "\nib = 2\ncb = 0\n";
        const Solve minfill = solveIn(dir, common + "h = minfill\n");
        const Solve hypergraph = solveIn(dir, common + "h = hypergraph\n");
        ASSERT_EQ(minfill.status, 0);
        ASSERT_EQ(hypergraph.status, 0) << hypergraph.out;
        EXPECT_FALSE(hypergraph.value.empty());
        EXPECT_EQ(hypergraph.value, minfill.value);
    }
}

TEST(HypergraphProgram, BestFirstRunWritesTheTreeItUsed) {
    const ScratchDir dir("hypergraph");
    const Solve built = solveIn(dir, "a = 9\nib = 2\nh = hypergraph\n");
    ASSERT_EQ(built.status, 0);
    ASSERT_TRUE(fs::exists(dir.path("pseudotree.pt")));
    fs::rename(dir.path("pseudotree.pt"), dir.path("given.pt"));
    const Solve reread = solveIn(dir, "a = 9\nib = 2\nft = given.pt\n");
    ASSERT_EQ(reread.status, 0);
    EXPECT_EQ(reread.value, built.value);
    const auto depthLine = [](const std::string& out) {
        const size_t at = out.find("PP: pseudo-tree depth:");
        return out.substr(at, out.find('\n', at) - at);
    };
    EXPECT_EQ(depthLine(reread.out), depthLine(built.out));
}

TEST(HypergraphProgram, ASingleFunctionOfTwoVariablesEndsTheRun) {
    // P(A) and P(B | A): one function of two variables, so no bisection.
    const std::string net = "2\n2 2\n0\n1 0\n/\n0 0.3 0.7\n0 0.9 0.1 0.2 0.8\n/\n0 A\n1 B\n";
    const ScratchDir dir("hypergraph");
    for (int code : {1, 4, 9}) {
        SCOPED_TRACE("code " + std::to_string(code));
        const std::string params =
            "a = " + std::to_string(code) + "\nib = 2\ncb = 0\nh = hypergraph\n";
        const Solve run = solveIn(dir, params, net);
        EXPECT_EQ(run.status, 1);
        const std::string message = "\nHypergraph is disconnected.";
        ASSERT_GE(run.out.size(), message.size());
        EXPECT_EQ(run.out.substr(run.out.size() - message.size()), message);
        EXPECT_EQ(run.value, "");
    }
}

}  // namespace
