/*
 * Checks how selectRunRoutine maps an algorithm code, with and without an input file, to a
 * RunRoutine, and that run routines called directly with a code not their own fail with a fixed
 * message. For each code, the first test sets inputFile and then clears it, so every row checks
 * both choices. The second test wraps runDepthFirst and runBestFirst so that all routines share
 * one function-pointer type with the experiment routines.
 */
#include "program/dispatch.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "driver/runs.h"
#include "experiments/experiments.h"

namespace {

// fromFile is the routine expected when inputFile is set; withoutFile is the routine expected when
// it is empty.
struct DispatchCase {
    int algorithm;
    RunRoutine fromFile;
    RunRoutine withoutFile;
};

TEST(Dispatch, AlgorithmCodeAndInputFileChooseRoutine) {
    // Codes 3, 4, 30, 40, 300, 400, 3000 and 4000 pick depth-first search, 9 and 10 pick
    // best-first, 80 picks local search only with a file, and 1 picks mini-bucket either way.
    // Nearby codes such as 2, 5, 31 and 90, and negative codes, pick None.
    const DispatchCase cases[] = {
        {1, RunRoutine::MiniBucket, RunRoutine::MiniBucket},
        {3, RunRoutine::DepthFirstFromFile, RunRoutine::DepthFirstExperiment},
        {4, RunRoutine::DepthFirstFromFile, RunRoutine::DepthFirstExperiment},
        {30, RunRoutine::DepthFirstFromFile, RunRoutine::DepthFirstExperiment},
        {40, RunRoutine::DepthFirstFromFile, RunRoutine::DepthFirstExperiment},
        {300, RunRoutine::DepthFirstFromFile, RunRoutine::DepthFirstExperiment},
        {400, RunRoutine::DepthFirstFromFile, RunRoutine::DepthFirstExperiment},
        {3000, RunRoutine::DepthFirstFromFile, RunRoutine::DepthFirstExperiment},
        {4000, RunRoutine::DepthFirstFromFile, RunRoutine::DepthFirstExperiment},
        {9, RunRoutine::BestFirstFromFile, RunRoutine::BestFirstExperiment},
        {10, RunRoutine::BestFirstFromFile, RunRoutine::BestFirstExperiment},
        {80, RunRoutine::LocalSearchFromFile, RunRoutine::None},
        {0, RunRoutine::None, RunRoutine::None},
        {2, RunRoutine::None, RunRoutine::None},
        {5, RunRoutine::None, RunRoutine::None},
        {8, RunRoutine::None, RunRoutine::None},
        {31, RunRoutine::None, RunRoutine::None},
        {90, RunRoutine::None, RunRoutine::None},
        {-3, RunRoutine::None, RunRoutine::None},
    };
    for (const DispatchCase& c : cases) {
        SCOPED_TRACE(c.algorithm);
        Params p;
        p.algorithm = c.algorithm;
        p.inputFile = "net.uai";
        EXPECT_EQ(selectRunRoutine(p), c.fromFile);
        // An empty inputFile is what selects the experiment routines.
        p.inputFile.clear();
        EXPECT_EQ(selectRunRoutine(p), c.withoutFile);
    }
}

// Keeps only the status of the search result, so these wrappers match the signature of the
// experiment routines.
RunStatus depthFirst(const Params& p, RunContext& ctx) { return runDepthFirst(p, ctx).status; }
RunStatus bestFirst(const Params& p, RunContext& ctx) { return runBestFirst(p, ctx).status; }

// A library caller may call any routine with any code: one that is not the
// code's own refuses before it reads a file.
TEST(Dispatch, RoutinesRefuseCodesThatAreNotTheirs) {
    struct Case {
        RunStatus (*routine)(const Params&, RunContext&);
        int algorithm;
        const char* message;
    };
    const Case cases[] = {
        {depthFirst, 9, "algorithm 9 is no depth-first search"},
        {depthFirst, 7, "algorithm 7 is no depth-first search"},
        {bestFirst, 3, "algorithm 3 is no best-first search"},
        {runDepthFirstExperiment, 10, "algorithm 10 runs no depth-first experiment"},
        {runBestFirstExperiment, 4000, "algorithm 4000 runs no best-first experiment"},
        {runBestFirstExperiment, 80, "algorithm 80 runs no best-first experiment"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Params p;
        p.algorithm = c.algorithm;
        // No file of this name is created, so a routine that opened its input before checking the
        // code would report an open failure; exact message equality shows that the code check
        // comes first.
        p.inputFile = "none.net";
        std::ostringstream out, err;
        // String streams collect whatever the routine writes, keeping it off the test output.
        RunContext ctx(out, err);
        const RunStatus s = c.routine(p, ctx);
        EXPECT_EQ(s.kind, RunStatus::Kind::Failed);
        EXPECT_EQ(s.message, c.message);
    }
}

}  // namespace
