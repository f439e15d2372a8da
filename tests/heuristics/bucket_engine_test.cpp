// Hand-built buckets: partitioning, message placement, evidence buckets,
// empty scopes and greedy ties.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/search_clock.h"
#include "heuristics/bucket_elimination.h"
#include "model/function.h"
#include "model/model_builder.h"
#include "model/problem.h"
#include "support/oracle.h"

namespace {

// Positions from a root-first variable order, and buckets along them.
void placeAlong(Problem& p, const std::vector<int>& rootFirst) {
    // position is the inverse of ordering, and variables missing from rootFirst keep -1; it is
    // filled before a fresh engine is made and buildBuckets runs, so placement reads the new
    // positions.
    p.ordering = rootFirst;
    p.position.assign(p.numVars, -1);
    for (int i = 0; i < static_cast<int>(rootFirst.size()); ++i) p.position[rootFirst[i]] = i;
    p.buckets = std::make_unique<BucketElimination>(&p);
    p.buckets->buildBuckets();
}

// Flattens a bucket's partition into function ids, one inner vector per mini-bucket in list order,
// so a whole partition compares with a single EXPECT_EQ.
std::vector<std::vector<int>> miniBucketIds(const Bucket& b) {
    std::vector<std::vector<int>> ids;
    for (const auto& mb : b.miniBuckets) {
        ids.emplace_back();
        for (const Function* f : mb->functions) ids.back().push_back(f->id);
    }
    return ids;
}

// Variables A, B, C, X (all binary) at positions 0..3; X's bucket holds
// f0(A,X), f1(B,X), f2(X), f3(A,B,X), f4(X), f5(C,X).
std::unique_ptr<Problem> partitionFixture() {
    // Every table is filled with 0.5, so only the scopes matter here; 1 << scope.size() entries
    // because all four variables are binary.
    auto p = makeProblem({2, 2, 2, 2});
    const std::vector<std::vector<int>> scopes = {{0, 3}, {1, 3}, {3}, {0, 1, 3}, {3}, {2, 3}};
    for (const auto& scope : scopes)
        addTable(*p, scope, std::vector<double>(1 << scope.size(), 0.5));
    // With the identity order X sits at position 3, the highest, and every scope holds X, so all
    // six functions land in X's bucket.
    placeAlong(*p, {0, 1, 2, 3});
    return p;
}

// Functions are tried largest first (f3, then f0, f1, f5, then f2, f4), each going into the first
// mini-bucket that fits. With i-bound 2: f3 already holds three variables, so nothing else joins
// it; f0 opens a second; f1 would make {A,B,X} there and opens a third; f5 opens a fourth; f2 and
// f4 add only X to {A,X}, which stays at 2, so they join the second.
TEST(Bucket, PartitionFillsTheFirstMiniBucketThatFits) {
    struct Case {
        int iBound;
        std::vector<std::vector<int>> expected;  // function ids per mini-bucket
    };
    const Case cases[] = {
        // Every function with another variable starts its own mini-bucket;
        // the unary ones share one.
        {1, {{3}, {0}, {1}, {5}, {2, 4}}},
        {2, {{3}, {0, 2, 4}, {1}, {5}}},
        {3, {{3, 0, 1, 2, 4}, {5}}},
        {4, {{3, 0, 1, 5, 2, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iBound);
        auto p = partitionFixture();
        Bucket& x = *p->buckets->buckets[3];
        x.partition(c.iBound);
        EXPECT_EQ(miniBucketIds(x), c.expected);
        // Each mini-bucket's index must equal its place in the list after partitioning.
        for (int i = 0; i < static_cast<int>(x.miniBuckets.size()); ++i)
            EXPECT_EQ(x.miniBuckets[i]->index, i);
    }
}

// fits counts the union of the held and candidate scopes, X included, skipping assigned variables.
// A candidate with no unassigned variable fits even when the held scopes are already over the
// bound.
TEST(MiniBucket, FitsCountsTheBucketVariableAndOnlyUnassignedVariables) {
    struct Case {
        const char* name;
        std::vector<std::vector<int>> held;  // scopes already in the mini-bucket
        std::vector<int> candidate;
        std::vector<int> assigned;
        int iBound;
        bool fits;
    };
    // Variables A=0, B=1, C=2, X=3.
    const Case cases[] = {
        {"new variable beyond the bound", {{0, 3}}, {1, 3}, {}, 2, false},
        {"new variable within the bound", {{0, 3}}, {1, 3}, {}, 3, true},
        {"only the bucket variable", {{0, 3}}, {3}, {}, 2, true},
        {"bucket already over the bound", {{0, 1, 3}}, {3}, {}, 2, false},
        {"nothing unassigned always fits", {{0, 2, 3}}, {1}, {1}, 2, true},
        {"assigned variables do not count", {{0, 3}}, {1, 3}, {1}, 2, true},
        {"empty mini-bucket, too large", {}, {0, 1, 3}, {}, 2, false},
        {"empty mini-bucket, within bound", {}, {0, 1, 3}, {}, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh problem for each case, so values assigned in one case do not carry into the
        // next.
        auto p = makeProblem({2, 2, 2, 2});
        for (int v : c.assigned) p->setValue(v, 0);
        std::vector<Function*> held;
        for (const auto& scope : c.held)
            held.push_back(&addTable(*p, scope, std::vector<double>(1 << scope.size(), 1.0)));
        Function& candidate =
            addTable(*p, c.candidate, std::vector<double>(1 << c.candidate.size(), 1.0));
        MiniBucket mb(0, nullptr);
        for (Function* f : held) mb.add(f);
        EXPECT_EQ(mb.fits(candidate, c.iBound), c.fits);
    }
}

// f(A, X) and g(B, X) in X's bucket, with A, B, X at positions 0, 1, 2.
TEST(Bucket, MessagesLandInTheBucketOfTheirHighestVariable) {
    struct Message {
        int bucket;
        std::vector<int> scope;
        std::vector<double> table;
    };
    struct Case {
        int iBound;
        std::vector<Message> messages;
    };
    const Case cases[] = {
        {2, {{0, {0}, {0.9, 0.6}}, {1, {1}, {0.3, 0.8}}}},
        {3, {{1, {0, 1}, {0.27, 0.45, 0.12, 0.48}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iBound);
        auto p = makeProblem({2, 2, 2});
        addTable(*p, {0, 2}, {0.1, 0.9, 0.6, 0.4});
        addTable(*p, {1, 2}, {0.2, 0.3, 0.8, 0.5});
        placeAlong(*p, {0, 1, 2});
        p->buckets->buckets[2]->processBucket(kProduct, kElimMax, c.iBound, false, 0, nullptr);
        EXPECT_EQ(p->buckets->buckets[2]->miniBuckets.size(), c.messages.size());
        // Counting every non-original function in every bucket checks that no message beyond the
        // expected ones was placed anywhere.
        int received = 0;
        for (const auto& b : p->buckets->buckets)
            for (const Function* f : b->functions) received += f->isOriginal ? 0 : 1;
        EXPECT_EQ(received, static_cast<int>(c.messages.size()));
        for (const Message& m : c.messages) {
            const Bucket& b = *p->buckets->buckets[m.bucket];
            ASSERT_FALSE(b.functions.empty());
            // A message is appended, so it is the last function of its target bucket.
            const Function& g = *b.functions.back();
            EXPECT_FALSE(g.isOriginal);
            EXPECT_EQ(g.id, -1);
            EXPECT_EQ(g.scope, m.scope);
            EXPECT_EQ(g.originPosition, 2);
            EXPECT_EQ(g.targetPosition, m.bucket);
            // Messages hold base-10 logarithms.
            ASSERT_EQ(g.table.size(), m.table.size());
            // The tables hold base-10 logarithms, so each entry is raised back by pow(10, ·)
            // before comparing.
            for (size_t i = 0; i < m.table.size(); ++i)
                EXPECT_NEAR(std::pow(10.0, g.table[i]), m.table[i], 1e-12);
        }
    }
}

// X = 1 picks the middle entry of each X slice: f(A,X) gives {0.2, 0.5} for A's bucket, g(X,B)
// gives the X = 1 row {0.21, 0.22} for B's bucket, and the unary {0.7, 0.8, 0.9} becomes the
// constant 0.8, which goes to position 1, the target argument.
TEST(Bucket, EvidenceBucketSendsConditionedCopies) {
    // A, B binary; X ternary with evidence X = 1, at positions 0, 1, 2.
    auto p = makeProblem({2, 2, 3});
    addTable(*p, {0, 2}, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6});
    addTable(*p, {2, 1}, {0.11, 0.12, 0.21, 0.22, 0.31, 0.32});
    addTable(*p, {2}, {0.7, 0.8, 0.9});
    p->setEvidence(2, 1);
    placeAlong(*p, {0, 1, 2});
    // An i-bound of 1 would split a partition; the copies stay whole. A
    // copy that became constant goes to the target, here position 1.
    p->buckets->buckets[2]->processBucket(kProduct, kElimMax, 1, false, 1, nullptr);
    // An evidence bucket is not partitioned, so no mini-buckets are built even at i-bound 1.
    EXPECT_TRUE(p->buckets->buckets[2]->miniBuckets.empty());

    struct Copy {
        int bucket;
        int index;  // in that bucket's list
        std::vector<int> scope;
        std::vector<double> table;
    };
    const Copy copies[] = {
        {0, 0, {0}, {0.2, 0.5}},
        {1, 0, {1}, {0.21, 0.22}},
        {1, 1, {}, {0.8}},
    };
    for (const Copy& c : copies) {
        SCOPED_TRACE(c.bucket * 10 + c.index);
        const Bucket& b = *p->buckets->buckets[c.bucket];
        ASSERT_GT(static_cast<int>(b.functions.size()), c.index);
        const Function& g = *b.functions[c.index];
        EXPECT_FALSE(g.isOriginal);
        EXPECT_EQ(g.scope, c.scope);
        EXPECT_EQ(g.isConstant, c.scope.empty());
        EXPECT_EQ(g.originPosition, 2);
        EXPECT_EQ(g.targetPosition, c.bucket);
        ASSERT_EQ(g.table.size(), c.table.size());
        for (size_t i = 0; i < c.table.size(); ++i)
            EXPECT_NEAR(std::pow(10.0, g.table[i]), c.table[i], 1e-12);
    }
    // All three originals hold X, so buckets 0 and 1 started empty; these counts show that they
    // hold only the copies.
    EXPECT_EQ(p->buckets->buckets[0]->functions.size(), 1u);
    EXPECT_EQ(p->buckets->buckets[1]->functions.size(), 2u);
}

// The scope-less table is the second one added, and the test takes its id to be 1; of three
// functions, only the other two may sit in a bucket.
TEST(BucketElimination, FunctionWithEmptyScopeIsInNoBucket) {
    auto p = makeProblem({2, 2});
    addTable(*p, {0}, {0.5, 0.5});
    addTable(*p, {}, {0.3});
    addTable(*p, {1, 0}, {0.1, 0.2, 0.3, 0.4});
    placeAlong(*p, {1, 0});
    int held = 0;
    for (const auto& b : p->buckets->buckets)
        for (const Function* f : b->functions) {
            EXPECT_NE(f->id, 1);
            ++held;
        }
    EXPECT_EQ(held, 2);
    // Even the two functions held in buckets must report isPlaced as false after buildBuckets
    // alone.
    for (const auto& f : p->functions) EXPECT_FALSE(f->isPlaced);
}

// X (position 0) and Y (position 1), both ternary; values 1 and 2 tie at
// every step, value 0 is worse.
TEST(BucketElimination, GreedyTiesGoToTheSmallestValue) {
    // Joint values: X=0 gives 0.2·1 = 0.2; X=1 or 2 gives 0.7·0.6 = 0.42 with Y=1 or 2. The greedy
    // pass must break both ties toward value 1, giving {1,1}. Even at i-bound 1, Y's bucket holds
    // one function, so the estimate is exact at 0.42.
    auto p = makeProblem({3, 3});
    addTable(*p, {0}, {0.2, 0.7, 0.7});
    addTable(*p, {0, 1}, {1, 1, 1, 0.1, 0.6, 0.6, 0.1, 0.6, 0.6});
    placeAlong(*p, {0, 1});
    for (int iBound : {1, 2}) {
        SCOPED_TRACE(iBound);
        std::vector<int> solution(2, -1);
        double greedy = 0;
        // Returns the bound and fills greedy and solution in the same pass.
        const double estimate = p->buckets->runRangeGreedy(kProduct, kElimMax, iBound, true, 0, 1,
                                                           nullptr, greedy, solution);
        EXPECT_EQ(solution, (std::vector<int>{1, 1}));
        EXPECT_DOUBLE_EQ(greedy, 0.42);
        EXPECT_DOUBLE_EQ(estimate, 0.42);

        std::vector<double> profile;
        // greedyAssignment reads the buckets that runFull compiled, so it must follow a full run
        // and come before resetAll.
        p->buckets->runFull(kProduct, kElimMax, iBound, false, profile);
        solution.assign(2, -1);
        EXPECT_DOUBLE_EQ(p->buckets->greedyAssignment(kProduct, kElimMax, 0, 1, solution), 0.42);
        EXPECT_EQ(solution, (std::vector<int>{1, 1}));
        // Clears this run's messages so the next i-bound starts from the placed functions.
        p->buckets->resetAll();
    }
}

// A leaf's run computes no message: the best over X of its bucket's product.
TEST(BucketElimination, LeafRangeRunFoldsItsOwnBucket) {
    // With A = 1, each profile entry is g(1,x)·h(x) over X's three values; f(A) lies in bucket 0,
    // outside the range 1..1, so it takes no part.
    auto p = makeProblem({2, 3});
    addTable(*p, {0}, {0.5, 0.5});
    addTable(*p, {0, 1}, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6});
    addTable(*p, {1}, {0.9, 0.1, 0.5});
    placeAlong(*p, {0, 1});
    p->setValue(0, 1);
    std::vector<double> profile;
    const double h = p->buckets->runRange(kProduct, kElimMax, 1, true, 1, 1, &profile);
    ASSERT_EQ(profile.size(), 3u);
    EXPECT_DOUBLE_EQ(profile[0], 0.4 * 0.9);
    EXPECT_DOUBLE_EQ(profile[1], 0.5 * 0.1);
    EXPECT_DOUBLE_EQ(profile[2], 0.6 * 0.5);
    EXPECT_DOUBLE_EQ(h, 0.4 * 0.9);
    // The run leaves the assignment as it found it: A keeps 1 and X stays unassigned.
    EXPECT_EQ(p->value, (std::vector<int>{1, -1}));
}

}  // namespace

// A deadline stops every kind of pass between buckets: one that has come
// before the first bucket leaves no message anywhere, one far off changes
// nothing; the readings of the clock are what the deadline sees.
TEST(BucketElimination, DeadlineStopsPassesBetweenBuckets) {
    // The partition fixture puts every function in one bucket, so a pass that is not stopped must
    // leave at least one message.
    struct Case {
        const char* name;
        Tightening tightening;
        bool range;
    };
    const Case cases[] = {
        {"full", Tightening::None, false},
        {"full mm", Tightening::MomentMatching, false},
        {"full jglp", Tightening::JoinGraph, false},
        {"range", Tightening::None, true},
    };
    for (const Case& c : cases) {
        for (double budget : {1.0, 100.0}) {
            SCOPED_TRACE(std::string(c.name) + " budget " + std::to_string(budget));
            auto p = partitionFixture();
            BucketElimination& be = *p->buckets;
            be.tightening = c.tightening;
            // The first reading is at 1: a budget of 1 has passed there.
            SteppingClock clock(1.0);
            // The clock's first reading is 1, so a budget of 1 has passed there and a budget of
            // 100 has not.
            Deadline deadline(clock, 0, budget);
            std::vector<double> profile;
            if (c.range)
                be.runRangeScaled(kProduct, kElimMax, 1, false, 0, 3, &profile, &deadline);
            else
                be.runFullScaled(kProduct, kElimMax, 1, false, profile, &deadline);
            const bool stopped = budget == 1.0;
            EXPECT_EQ(deadline.hasPassed(), stopped);
            int messages = 0;
            for (const auto& b : be.buckets)
                for (const Function* f : b->functions) messages += !f->isOriginal;
            if (stopped)
                EXPECT_EQ(messages, 0);
            else
                EXPECT_GT(messages, 0);
        }
    }
}
