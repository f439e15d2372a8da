// Best-first search on many small random networks, checked against
// exhaustive enumeration at every i-bound with both heuristics.

#include <gtest/gtest.h>

#include <sstream>

#include "heuristics/bucket_elimination.h"
#include "search/aobf_models.h"
#include "support/oracle.h"
#include "support/solve.h"

namespace {

class AobfProperty : public ::testing::TestWithParam<unsigned> {};

TEST_P(AobfProperty, FindsTheExhaustiveMpeAtEveryIBound) {
    auto solver = randomNetwork(GetParam());
    // The exact value is taken before prepareModel, from the model as built.
    const double exact = bruteForceMpe(*solver);
    ASSERT_EQ(prepareModel(*solver), "");
    // Solution values are written to /dev/null and discarded.
    runFiles().valueFile = "/dev/null";
    // At i-bound inducedWidth + 1 the heuristic is exact, so the loop covers every bound from the
    // loosest, 1, up to the exact one.
    const int exactBound = solver->inducedWidth + 1;
    for (HeuristicKind heuristic : {HeuristicKind::Static, HeuristicKind::Dynamic}) {
        for (int ib = 1; ib <= exactBound; ++ib) {
            SCOPED_TRACE(testing::Message() << "heuristic " << heuristic << ", i-bound " << ib);
            std::ostringstream out;
            // ASSERT stops the test at the first run that does not solve, so later bounds never
            // run on a failed state.
            ASSERT_EQ(solve(*solver, searchSettings(ib, 0, heuristic), out), Outcome::Solved);
            EXPECT_TRUE(closeRelative(solver->solutionValue, exact))
                << solver->solutionValue << " vs " << exact;
            // An exact heuristic never lets the marking leave the optimal
            // solution tree, which holds one AND node per variable.
            if (ib == exactBound) {
                EXPECT_EQ(solver->nodeCount, solver->numVars);
            }
        }
    }
}

TEST_P(AobfProperty, FindsTheExhaustiveMpeWithTightenedHeuristics) {
    auto solver = randomNetwork(GetParam());
    const double exact = bruteForceMpe(*solver);
    ASSERT_EQ(prepareModel(*solver), "");
    for (Tightening kind : {Tightening::MomentMatching, Tightening::JoinGraph}) {
        // Tightening is set on the solver's shared bucket structure, so it applies to every solve
        // that follows, under both heuristics and at each i-bound.
        solver->buckets->tightening = kind;
        for (HeuristicKind heuristic : {HeuristicKind::Static, HeuristicKind::Dynamic}) {
            for (int ib = 1; ib <= solver->inducedWidth + 1; ++ib) {
                SCOPED_TRACE(testing::Message()
                             << "tightening " << static_cast<int>(kind) << ", heuristic "
                             << heuristic << ", i-bound " << ib);
                std::ostringstream out;
                ASSERT_EQ(solve(*solver, searchSettings(ib, 0, heuristic), out), Outcome::Solved);
                EXPECT_TRUE(closeRelative(solver->solutionValue, exact))
                    << solver->solutionValue << " vs " << exact;
            }
        }
    }
}

// Range excludes its end, giving 80 networks.
INSTANTIATE_TEST_SUITE_P(RandomNetworks, AobfProperty, ::testing::Range(1u, 81u));

}  // namespace
