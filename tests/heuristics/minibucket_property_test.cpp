// Mini-bucket runs on many small random models, checked against exhaustive
// enumeration: exact from the induced width plus one, an upper bound below,
// and greedy values that are the values of the assignments they return.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "heuristics/bucket_elimination.h"
#include "heuristics/random_models.h"
#include "support/oracle.h"

namespace {

// The relative slack of 1e-9 lets a bound that equals the exact value up to rounding still pass:
// for exact = 0.5, any bound from 0.4999999995 up is accepted.
bool atLeast(double bound, double exact) { return bound >= exact * (1 - 1e-9); }

class MiniBucketProperty : public PreparedCaseTest {};

TEST_P(MiniBucketProperty, FullRunIsExactFromWidthPlusOneAndAnUpperBoundBelow) {
    for (int ib = 1; ib <= exactBound + 1; ++ib) {
        SCOPED_TRACE(ib);
        // Scaled by the model's global constant so it can be compared with exact.
        const double v =
            engine().runFull(kProduct, kElimMax, ib, false, profile) * model->globalConstant;
        // From exactBound on, every run must reach the exhaustive value; below it, only an upper
        // bound is required.
        if (ib >= exactBound)
            EXPECT_TRUE(closeRelative(v, exact)) << v << " vs " << exact;
        else
            EXPECT_TRUE(atLeast(v, exact)) << v << " below " << exact;
    }
}

TEST_P(MiniBucketProperty, BucketsHoldEachFunctionAtItsHighestPositionInListOrder) {
    std::vector<std::vector<const Function*>> expected(model->numVars);
    for (const auto& f : model->functions) {
        // Every function must have a variable in the ordering, or it would belong to no bucket.
        const int h = highestPosition(*model, *f);
        ASSERT_GE(h, 0);
        // Built in model->functions order, so the check also fixes the order inside each bucket.
        expected[h].push_back(f.get());
    }
    for (int pos = 0; pos < model->numVars; ++pos) {
        SCOPED_TRACE(pos);
        const Bucket& b = *engine().buckets[pos];
        EXPECT_EQ(b.variable, model->ordering[pos]);
        EXPECT_EQ(std::vector<const Function*>(b.functions.begin(), b.functions.end()),
                  expected[pos]);
    }
}

TEST_P(MiniBucketProperty, ResetAllAfterAFullRunLeavesThePlacedFunctionsInSortedOrder) {
    std::vector<std::vector<Function*>> before;
    // Captured once, before any run; a stable sort of a list that was already stably sorted gives
    // the same result, so one expected order serves every i-bound.
    for (const auto& b : engine().buckets) before.push_back(b->functions);
    for (int ib = 1; ib <= exactBound; ++ib) {
        SCOPED_TRACE(ib);
        engine().runFull(kProduct, kElimMax, ib, false, profile);
        engine().resetAll();
        for (int pos = 0; pos < model->numVars; ++pos) {
            SCOPED_TRACE(pos);
            std::vector<Function*> expected = before[pos];
            // Every processed bucket of an unassigned variable was sorted
            // by partition; the root bucket and evidence buckets were not.
            const Bucket& b = *engine().buckets[pos];
            // Position 0 and evidence buckets keep list order; the rest end up ordered by
            // unassigned count, most first, with ties in their old order.
            if (pos > 0 && !model->isEvidence(b.variable))
                std::stable_sort(expected.begin(), expected.end(),
                                 [](const Function* x, const Function* y) {
                                     return x->unassignedCount() > y->unassignedCount();
                                 });
            EXPECT_EQ(b.functions, expected);
            // resetAll must also drop each bucket's mini-buckets.
            EXPECT_TRUE(b.miniBuckets.empty());
        }
    }
}

TEST_P(MiniBucketProperty, RootRangeRunEqualsFullRun) {
    if (model->numVars == 0) GTEST_SKIP() << "every variable was evidence";
    // The root's subtree ends at the last position, so a range run over 0..last() covers the whole
    // model.
    ASSERT_EQ(model->subtreeLast[model->ordering[0]], last());
    for (int ib = 1; ib <= exactBound + 1; ++ib) {
        SCOPED_TRACE(ib);
        const double full = engine().runFull(kProduct, kElimMax, ib, false, profile);
        // Without this reset, the full run's messages would still sit in the buckets when the
        // range run starts.
        engine().resetAll();
        const double range = engine().runRange(kProduct, kElimMax, ib, true, 0, last(), &profile);
        EXPECT_DOUBLE_EQ(range, full);
        EXPECT_EQ(bucketContents(*model), placed);
    }
}

TEST_P(MiniBucketProperty, RootGreedyValueIsTheProductAtItsAssignment) {
    if (model->numVars == 0) GTEST_SKIP() << "every variable was evidence";
    const std::vector<int> valuesBefore = model->value;
    for (int ib = 1; ib <= exactBound; ++ib) {
        SCOPED_TRACE(ib);
        std::vector<int> solution(model->numVars, -1);
        // Starts at -5 so the check below shows whether runRangeGreedy wrote it.
        double greedy = -5;
        const double estimate = engine().runRangeGreedy(kProduct, kElimMax, ib, true, 0, last(),
                                                        nullptr, greedy, solution);
        EXPECT_EQ(model->value, valuesBefore);
        EXPECT_EQ(bucketContents(*model), placed);
        for (int v = 0; v < model->numVars; ++v) {
            ASSERT_GE(solution[v], 0);
            ASSERT_LT(solution[v], model->domainSizes[v]);
            // Evidence variables must come back at their evidence values.
            if (model->isEvidence(v)) {
                EXPECT_EQ(solution[v], model->value[v]);
            }
        }
        EXPECT_TRUE(closeRelative(greedy, rangeProductAt(*model, 0, last(), solution)));
        EXPECT_TRUE(atLeast(estimate, greedy)) << estimate << " below " << greedy;
        // From exactBound on, the greedy assignment must be optimal, with the same value as the
        // bound and as the exhaustive MPE.
        if (ib >= exactBound) {
            EXPECT_TRUE(closeRelative(greedy, estimate));
            EXPECT_TRUE(closeRelative(greedy * model->globalConstant, exact));
        }
    }
}

TEST_P(MiniBucketProperty, GreedyAssignmentFromCompiledBucketsIsAchievable) {
    if (model->numVars == 0) GTEST_SKIP() << "every variable was evidence";
    for (int ib = 1; ib <= exactBound; ++ib) {
        SCOPED_TRACE(ib);
        const double full = engine().runFull(kProduct, kElimMax, ib, false, profile);
        // A snapshot of the compiled buckets; greedyAssignment must leave them unchanged.
        const auto compiled = bucketContents(*model);
        std::vector<int> solution(model->numVars, -1);
        const double greedy = engine().greedyAssignment(kProduct, kElimMax, 0, last(), solution);
        EXPECT_EQ(bucketContents(*model), compiled);
        EXPECT_TRUE(closeRelative(greedy, rangeProductAt(*model, 0, last(), solution)));
        EXPECT_TRUE(atLeast(full, greedy));
        // Below exactBound the greedy value may fall short of the bound; from exactBound on it
        // must equal it.
        EXPECT_TRUE(ib < exactBound || closeRelative(greedy, full));
    }
    engine().resetAll();
}

// The subproblem runs below every variable, with the variable's ancestors
// assigned at random, against the exhaustive maximum of the subproblem. The
// solvers run them on preprocessed models only.
class SubtreeRunProperty : public MiniBucketProperty {};

TEST_P(SubtreeRunProperty, BoundsTheSubproblemBelowEveryVariable) {
    std::mt19937 rng(static_cast<unsigned>(GetParam().seed));
    for (int X = 0; X < model->numVars; ++X) {
        SCOPED_TRACE("variable " + std::to_string(X));
        const std::vector<int> ancestors = model->ancestorList(X);
        for (size_t i = 1; i < ancestors.size(); ++i) {
            const int a = ancestors[i];
            model->value[a] = std::uniform_int_distribution<int>(0, model->domainSizes[a] - 1)(rng);
        }
        // Each run below must restore exactly this assignment.
        const std::vector<int> valuesBefore = model->value;
        const int first = model->position[X];
        const int lastPos = model->subtreeLast[X];
        // The exhaustive maximum over positions first..lastPos, with the ancestors fixed at the
        // values just drawn.
        const double sub = rangeMaximum(*model, first, lastPos);

        // One allowed value for every variable of the subtree.
        DomainFilter single;
        // Starting from model->value keeps the drawn ancestor values in pick; inside the subtree,
        // each variable keeps one allowed value, so the filtered run sees only one configuration.
        single.reset(model->numVars, model->domainSizes);
        std::vector<int> pick = model->value;
        for (int pos = first; pos <= lastPos; ++pos) {
            const int v = model->ordering[pos];
            pick[v] = std::uniform_int_distribution<int>(0, model->domainSizes[v] - 1)(rng);
            for (int k = 0; k < model->domainSizes[v]; ++k)
                if (k != pick[v]) single.clear(v, k);
        }

        for (int ib = 1; ib <= exactBound; ++ib) {
            SCOPED_TRACE(ib);
            const double range =
                engine().runRange(kProduct, kElimMax, ib, true, first, lastPos, &profile);
            EXPECT_EQ(model->value, valuesBefore);
            EXPECT_EQ(bucketContents(*model), placed);
            EXPECT_TRUE(atLeast(range, sub)) << range << " below " << sub;
            EXPECT_TRUE(ib < exactBound || closeRelative(range, sub)) << range << " vs " << sub;

            std::vector<int> solution(model->numVars, -1);
            double greedy = -5;
            const double estimate = engine().runRangeGreedy(kProduct, kElimMax, ib, true, first,
                                                            lastPos, nullptr, greedy, solution);
            EXPECT_EQ(model->value, valuesBefore);
            EXPECT_EQ(bucketContents(*model), placed);
            // The greedy variant must give the same bound as the plain range run, to the last bit.
            EXPECT_DOUBLE_EQ(estimate, range);
            std::vector<int> x = model->value;
            // Subtree variables take the greedy choice and the rest keep their current values, so
            // the product can be checked; entries outside the subtree must stay -1.
            for (int v = 0; v < model->numVars; ++v) {
                if (model->inSubtree(X, v))
                    x[v] = solution[v];
                else
                    EXPECT_EQ(solution[v], -1) << "outside the subtree: " << v;
            }
            EXPECT_TRUE(closeRelative(greedy, rangeProductAt(*model, first, lastPos, x)));
            EXPECT_TRUE(atLeast(estimate, greedy));
            EXPECT_TRUE(ib < exactBound || closeRelative(greedy, sub));

            const double filtered =
                engine().runRangeFiltered(kProduct, kElimMax, ib, first, lastPos, single);
            EXPECT_EQ(model->value, valuesBefore);
            EXPECT_EQ(bucketContents(*model), placed);
            // With one value per variable there is nothing to maximise, so at any i-bound the
            // filtered result equals the product at pick.
            EXPECT_TRUE(closeRelative(filtered, rangeProductAt(*model, first, lastPos, pick)))
                << filtered;
        }
        // Ancestors go back to unassigned so the next variable's draw starts clean.
        for (size_t i = 1; i < ancestors.size(); ++i) model->value[ancestors[i]] = -1;
    }
}

INSTANTIATE_TEST_SUITE_P(SmallModels, MiniBucketProperty, ::testing::ValuesIn(smallModelCases()),
                         caseTestName);
INSTANTIATE_TEST_SUITE_P(SmallModels, SubtreeRunProperty,
                         ::testing::ValuesIn(preprocessedModelCases()), caseTestName);

}  // namespace
