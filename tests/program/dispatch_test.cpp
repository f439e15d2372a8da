#include "program/dispatch.h"

#include <gtest/gtest.h>

namespace {

struct DispatchCase {
    int algorithm;
    RunRoutine fromFile;
    RunRoutine withoutFile;
};

TEST(Dispatch, AlgorithmCodeAndInputFileChooseRoutine) {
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
        p.inputFile.clear();
        EXPECT_EQ(selectRunRoutine(p), c.withoutFile);
    }
}

}  // namespace
