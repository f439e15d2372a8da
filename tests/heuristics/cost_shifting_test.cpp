// Cost-shifted mini-bucket bounds on small random models: never below the
// exhaustive MPE, never above plain mini-bucket elimination on the same
// partition, exact from the induced width plus one; and the dry run that
// picks the i-bound from a memory budget against the tables a run makes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "heuristics/bucket_elimination.h"
#include "heuristics/ibound_choice.h"
#include "heuristics/random_models.h"
#include "model/value_scale.h"
#include "support/oracle.h"

namespace {

bool atLeast(double bound, double exact) { return bound >= exact * (1 - 1e-9); }
bool atMost(double bound, double limit) { return bound <= limit * (1 + 1e-9); }

struct TighteningCase {
    Tightening kind;
    int rounds;
};

const TighteningCase kTightenings[] = {
    {Tightening::MomentMatching, 0}, {Tightening::JoinGraph, 1}, {Tightening::JoinGraph, 6}};

class CostShifting : public PreparedCaseTest {
  protected:
    void use(const TighteningCase& t) {
        engine().tightening = t.kind;
        engine().tighteningRounds = t.rounds;
    }
    double plainFull(int ib) {
        engine().tightening = Tightening::None;
        return engine().runFull(kProduct, kElimMax, ib, false, profile);
    }
};

TEST_P(CostShifting, FullBoundLiesBetweenTheMpeAndThePlainBound) {
    for (int ib = 1; ib <= exactBound; ++ib) {
        const double plain = plainFull(ib);
        for (const TighteningCase& t : kTightenings) {
            SCOPED_TRACE(testing::Message() << "i-bound " << ib << ", kind "
                                            << static_cast<int>(t.kind) << ", rounds " << t.rounds);
            use(t);
            const double v = engine().runFull(kProduct, kElimMax, ib, false, profile);
            EXPECT_TRUE(atLeast(v * model->globalConstant, exact)) << v << " below " << exact;
            EXPECT_TRUE(atMost(v, plain)) << v << " above plain " << plain;
            if (ib == exactBound) {
                EXPECT_TRUE(closeRelative(v * model->globalConstant, exact));
            }
            // The root profile is the one the bound comes from.
            if (!profile.empty()) {
                EXPECT_DOUBLE_EQ(*std::max_element(profile.begin(), profile.end()), v);
            }
        }
    }
    engine().resetAll();
    EXPECT_EQ(bucketContents(*model), placed);
}

// What makes the bound valid: the shifts of one bucket add up to nothing, or
// all say "impossible" together.
TEST_P(CostShifting, ShiftsOfEveryBucketSumToZero) {
    for (int ib = 1; ib < exactBound; ++ib) {
        SCOPED_TRACE(ib);
        for (const TighteningCase& t : kTightenings) {
            use(t);
            engine().runFull(kProduct, kElimMax, ib, false, profile);
            for (const auto& b : engine().buckets) {
                if (b->miniBuckets.size() < 2 || !b->miniBuckets.front()->shift) continue;
                const int size = b->miniBuckets.front()->shift->tableSize;
                for (int c = 0; c < size; ++c) {
                    double sum = 0;
                    int impossible = 0;
                    for (const auto& mb : b->miniBuckets) {
                        ASSERT_EQ(mb->shift->tableSize, size);
                        sum += mb->shift->table[c];
                        impossible += mb->shift->table[c] == kLogZero;
                    }
                    if (impossible > 0)
                        EXPECT_EQ(impossible, static_cast<int>(b->miniBuckets.size()));
                    else
                        EXPECT_NEAR(sum, 0.0, 1e-9);
                }
            }
        }
    }
    engine().resetAll();
}

// A tightened run leaves nothing behind: a plain run afterwards gives what it
// gave before.
TEST_P(CostShifting, PlainRunAfterTightenedRunsIsUnchanged) {
    const int ib = std::max(1, exactBound - 1);
    const double before = plainFull(ib);
    for (const TighteningCase& t : kTightenings) {
        use(t);
        engine().runFull(kProduct, kElimMax, ib, true, profile);
    }
    EXPECT_DOUBLE_EQ(plainFull(ib), before);
    engine().resetAll();
    EXPECT_EQ(bucketContents(*model), placed);
}

// Sizes asked for again after the assignment changed are the new state's:
// each is compared with a dry run on a thread of its own, which has seen
// nothing before.
TEST_P(CostShifting, DryRunSizesFollowTheAssignment) {
    if (model->numVars == 0) GTEST_SKIP() << "every variable was evidence";
    const int first = model->ordering.front(), last = model->ordering.back();
    const std::vector<std::pair<int, int>> states = {{-1, -1}, {0, -1}, {0, 1}, {-1, -1}, {-1, 0}};
    for (auto [a, b] : states) {
        SCOPED_TRACE(std::to_string(a) + " " + std::to_string(b));
        model->value[first] = a;
        model->value[last] = std::min(b, model->domainSizes[last] - 1);
        for (int ib = 1; ib <= exactBound + 1; ++ib) {
            const HeuristicTables here = heuristicTables(*model, ib, Tightening::MomentMatching);
            HeuristicTables fresh;
            std::thread([&] {
                fresh = heuristicTables(*model, ib, Tightening::MomentMatching);
            }).join();
            EXPECT_EQ(here.bytes, fresh.bytes) << ib;
            EXPECT_EQ(here.exact, fresh.exact) << ib;
        }
    }
    model->value[first] = model->value[last] = -1;
}

// The dry run counts exactly the tables a plain full run leaves in the
// buckets, and knows when the run is exact.
TEST_P(CostShifting, DryRunCountsTheTablesOfAPlainRun) {
    for (int ib = 1; ib <= exactBound + 1; ++ib) {
        SCOPED_TRACE(ib);
        const HeuristicTables dry = heuristicTables(*model, ib, Tightening::None);
        plainFull(ib);
        double bytes = 0;
        bool oneEach = true;
        for (const auto& b : engine().buckets) {
            for (const Function* f : b->functions)
                if (!f->isOriginal) bytes += f->tableSize * sizeof(double);
            oneEach = oneEach && b->miniBuckets.size() <= 1;
        }
        EXPECT_DOUBLE_EQ(dry.bytes, bytes);
        EXPECT_EQ(dry.exact, oneEach);
        EXPECT_GE(heuristicTables(*model, ib, Tightening::MomentMatching).bytes, dry.bytes);
        engine().resetAll();
    }
}

TEST_P(CostShifting, ChosenIBoundIsTheLargestThatFits) {
    int exactAt = 1;
    while (!heuristicTables(*model, exactAt, Tightening::None).exact) ++exactAt;
    for (int target = 1; target <= exactAt; ++target) {
        const double budget = heuristicTables(*model, target, Tightening::None).bytes;
        const int chosen = largestIBoundWithin(*model, budget, Tightening::None);
        SCOPED_TRACE(testing::Message() << "budget of i-bound " << target << ": " << budget);
        EXPECT_GE(chosen, target);
        EXPECT_LE(chosen, exactAt);
        EXPECT_LE(heuristicTables(*model, chosen, Tightening::None).bytes, budget);
        for (int above = chosen + 1; above <= exactAt; ++above)
            EXPECT_GT(heuristicTables(*model, above, Tightening::None).bytes, budget) << above;
        // A caller taking at most `ceiling` of the answer gets what it would
        // take from the full look.
        for (int ceiling = 1; ceiling <= exactAt + 1; ++ceiling)
            EXPECT_EQ(
                std::min(ceiling, largestIBoundWithin(*model, budget, Tightening::None, ceiling)),
                std::min(ceiling, chosen))
                << "ceiling " << ceiling;
    }
    EXPECT_EQ(largestIBoundWithin(*model, 1e18, Tightening::JoinGraph), exactAt);
}

// The rounds of a run that picks its i-bound for the time: rising i-bounds,
// each compile at most `growth` times the one before unless it is the next
// i-bound, ending unbounded at the cap or the exact pass, whichever is first.
TEST_P(CostShifting, IBoundRoundsRiseToTheCapByTheGrowth) {
    int exactAt = 1;
    while (!heuristicTables(*model, exactAt, Tightening::None).exact) ++exactAt;
    auto bytes = [&](int i) {
        return heuristicTables(*model, i, Tightening::MomentMatching).bytes;
    };
    double entries = 0;
    for (const auto& f : model->functions) entries += f->tableSize;
    struct Case {
        int cap;
        IBoundRoundSizes sizes;
    };
    const Case cases[] = {
        {exactAt + 3, IBoundRoundSizes()},  // small tables: the cap at once
        {exactAt + 3, {0, 1, 1, 1e18, 5}},
        {exactAt, {0, 4, 64, 1e18, 5}},
        {std::max(1, exactAt - 1), {0, 2, 1e18, 1e18, 1}},
        {exactAt, {0, 4, 1e18, 2, 1}},  // the budget of reading the model
        {1, {0, 1, 1, 1e18, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cap " << c.cap << " growth " << c.sizes.growth);
        const std::vector<IBoundRound> rounds =
            iBoundRounds(*model, c.cap, Tightening::MomentMatching, c.sizes);
        ASSERT_FALSE(rounds.empty());
        EXPECT_EQ(rounds.back().iBound, std::min(c.cap, exactAt));
        EXPECT_EQ(rounds.back().nodeBudget, 0);
        if (c.sizes.firstBytes > 0)
            EXPECT_EQ(rounds.size(), 1u);
        else
            EXPECT_EQ(rounds.front().iBound, 1);
        for (size_t k = 0; k + 1 < rounds.size(); ++k) {
            const int i = rounds[k].iBound;
            const int next = rounds[k + 1].iBound;
            EXPECT_GT(next, i);
            EXPECT_GE(rounds[k].nodeBudget, c.sizes.leastNodes);
            EXPECT_GE(rounds[k].nodeBudget, entries / c.sizes.entriesPerNode - 1);
            if (next > i + 1) {
                EXPECT_LE(bytes(next), c.sizes.growth * bytes(i)) << i;
            }
            for (int skipped = next + 1; skipped <= rounds.back().iBound; ++skipped)
                EXPECT_GT(bytes(skipped), c.sizes.growth * bytes(i)) << i << " " << skipped;
        }
    }
    EXPECT_EQ(iBoundRounds(*model, 0, Tightening::None).size(), 1u);
}

// The subproblem runs of the dynamic heuristic, with the ancestors of each
// variable assigned at random, against the exhaustive maximum below it.
class TightenedSubtreeRuns : public CostShifting {};

TEST_P(TightenedSubtreeRuns, BoundTheSubproblemBelowEveryVariable) {
    std::mt19937 rng(static_cast<unsigned>(GetParam().seed));
    DomainFilter all;
    all.reset(model->numVars, model->domainSizes);
    for (int X = 0; X < model->numVars; ++X) {
        SCOPED_TRACE("variable " + std::to_string(X));
        const std::vector<int> ancestors = model->ancestorList(X);
        for (size_t i = 1; i < ancestors.size(); ++i) {
            const int a = ancestors[i];
            model->value[a] = std::uniform_int_distribution<int>(0, model->domainSizes[a] - 1)(rng);
        }
        const int first = model->position[X];
        const int lastPos = model->subtreeLast[X];
        const double sub = rangeMaximum(*model, first, lastPos);
        for (int ib = 1; ib <= exactBound; ++ib) {
            SCOPED_TRACE(ib);
            use(kTightenings[0]);
            const double range =
                engine().runRange(kProduct, kElimMax, ib, true, first, lastPos, &profile);
            EXPECT_TRUE(atLeast(range, sub)) << range << " below " << sub;
            EXPECT_TRUE(ib < exactBound || closeRelative(range, sub)) << range << " vs " << sub;
            const double filtered =
                engine().runRangeFiltered(kProduct, kElimMax, ib, first, lastPos, all);
            EXPECT_TRUE(atLeast(filtered, sub)) << filtered << " below " << sub;
            std::vector<int> solution(model->numVars, -1);
            double greedy = -5;
            const double estimate = engine().runRangeGreedy(kProduct, kElimMax, ib, true, first,
                                                            lastPos, nullptr, greedy, solution);
            EXPECT_TRUE(atLeast(estimate, sub)) << estimate << " below " << sub;
            EXPECT_TRUE(atLeast(sub, greedy)) << greedy << " above " << sub;
            EXPECT_EQ(bucketContents(*model), placed);
        }
        for (size_t i = 1; i < ancestors.size(); ++i) model->value[ancestors[i]] = -1;
    }
}

// The option does something: on the set as a whole, some bounds get
// strictly tighter than plain mini-bucket elimination.
TEST(CostShiftingEffect, TightensSomeBoundsOfTheSmallModels) {
    int tighter[3] = {0, 0, 0};
    std::vector<double> profile;
    for (const ModelCase& c : smallModelCases()) {
        PreparedModel prepared = prepareModel(c);
        ASSERT_NE(prepared.model, nullptr) << prepared.error;
        BucketElimination& engine = *prepared.model->buckets;
        for (int ib = 1; ib <= prepared.model->inducedWidth; ++ib) {
            engine.tightening = Tightening::None;
            const double plain = engine.runFull(kProduct, kElimMax, ib, false, profile);
            for (int k = 0; k < 3; ++k) {
                engine.tightening = kTightenings[k].kind;
                engine.tighteningRounds = kTightenings[k].rounds;
                tighter[k] +=
                    engine.runFull(kProduct, kElimMax, ib, false, profile) < plain * (1 - 1e-6);
            }
        }
    }
    for (int k = 0; k < 3; ++k) EXPECT_GT(tighter[k], 5) << k;
    EXPECT_GE(tighter[2], tighter[0]);
}

INSTANTIATE_TEST_SUITE_P(SmallModels, CostShifting, ::testing::ValuesIn(smallModelCases()),
                         caseTestName);
INSTANTIATE_TEST_SUITE_P(SmallModels, TightenedSubtreeRuns,
                         ::testing::ValuesIn(preprocessedModelCases()), caseTestName);

}  // namespace
