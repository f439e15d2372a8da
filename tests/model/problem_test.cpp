/*
 * Unit tests for Problem: constructor defaults per model kind, the split between assigned values
 * and evidence flags, and the single save slot. They also cover the absorbing values of addCosts
 * and multiplyProbabilities, and connectComponents joining separate components through a new
 * one-valued variable.
 */
#include "model/problem.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "model/function.h"
#include "model_builder.h"
#include "structure/components.h"

namespace {

// Kind 0 starts from a neutral product of 1, and kind 1 from a neutral sum of 0.
TEST(Problem, ConstructorDefaultsFollowModelKind) {
    Problem probabilistic(0);
    EXPECT_EQ(probabilistic.modelKind, 0);
    EXPECT_EQ(probabilistic.globalConstant, 1.0);
    Problem costs(1);
    EXPECT_EQ(costs.modelKind, 1);
    EXPECT_EQ(costs.globalConstant, 0.0);
    EXPECT_EQ(costs.numVars, 0);
    EXPECT_EQ(costs.inducedWidth, -1);
    EXPECT_EQ(costs.channelNoise, 0.22);
}

// clearEvidence only drops the flag and leaves the value assigned; clearAssignment then unassigns
// it.
TEST(Problem, ClearEvidenceKeepsValue) {
    auto p = makeProblem({3, 3, 3, 3, 3});
    p->setEvidence(4, 2);
    EXPECT_TRUE(p->isEvidence(4));
    EXPECT_TRUE(p->isAssigned(4));
    p->clearEvidence(4);
    EXPECT_EQ(p->getValue(4), 2);
    EXPECT_FALSE(p->isEvidence(4));
    p->clearAssignment();
    EXPECT_FALSE(p->isAssigned(4));
}

// The second save overwrites the first, so restoring brings back both the value 0 on variable 1
// and its evidence flag.
TEST(Problem, SaveSlotHoldsOnlyTheLastSave) {
    auto p = makeProblem({2, 2});
    p->setValue(0, 1);
    p->saveAssignment();
    p->setEvidence(1, 0);
    p->saveAssignment();
    p->clearAssignment();
    p->clearEvidence(1);
    p->restoreAssignment();
    EXPECT_EQ(p->value, (std::vector<int>{1, 0}));
    EXPECT_TRUE(p->isEvidence(1));
}

// The value named inf absorbs under addCosts, and -1 absorbs under multiplyProbabilities. Other
// pairs combine as plain sums and products, so inf times 0 is 0 and -1 plus 0.5 is -0.5.
TEST(Problem, CombinationMarkersAbsorb) {
    struct Case {
        double a, b, sum, product;
    };
    const double inf = 2147483647.0;
    const std::vector<Case> cases = {
        {5, inf, inf, 5 * inf}, {inf, 0, inf, 0}, {-1, 0.5, -0.5, -1},
        {0.5, -1, -0.5, -1},    {2, 3, 5, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << ", " << c.b);
        EXPECT_EQ(Problem::addCosts(c.a, c.b), c.sum);
        EXPECT_EQ(Problem::multiplyProbabilities(c.a, c.b), c.product);
    }
}

// Runs for both model kinds. The two tables form components {0, 1} and {2, 3}. connectComponents
// must add variable 4 with one value, unassigned and not evidence, and grow the saved arrays too.
// It must keep the evidence on variable 1 and add one kind-2 connector per component over that
// component's first variable and 4. The connector table holds the neutral value, 1 for products
// and 0 for costs, so it leaves every combination unchanged.
TEST(Problem, ConnectComponentsAddsOneDummyAndAConnectorPerComponent) {
    for (int kind : {0, 1}) {
        SCOPED_TRACE(kind);
        auto p = makeProblem({2, 3, 2, 2}, kind);
        addTable(*p, {0, 1}, std::vector<double>(6, 0.5));
        addTable(*p, {3, 2}, std::vector<double>(4, 0.5));
        p->setEvidence(1, 2);
        EXPECT_FALSE(isConnected(*p));

        p->connectComponents({{0, 1}, {2, 3}});

        ASSERT_EQ(p->numVars, 5);
        EXPECT_EQ(p->domainSizes[4], 1);
        EXPECT_EQ(p->value, (std::vector<int>{-1, 2, -1, -1, -1}));
        EXPECT_EQ(p->savedValue.size(), 5u);
        EXPECT_EQ(p->evidence, (std::vector<uint8_t>{0, 1, 0, 0, 0}));
        EXPECT_EQ(p->savedEvidence.size(), 5u);
        ASSERT_EQ(p->numFunctions, 4);
        ASSERT_EQ(p->functions.size(), 4u);
        const double neutral = kind == 0 ? 1.0 : 0.0;
        const std::vector<int> firsts{0, 2};
        for (int k = 0; k < 2; ++k) {
            const Function& c = *p->functions[2 + k];
            EXPECT_EQ(c.id, 2 + k);
            EXPECT_EQ(c.kind, 2);
            EXPECT_EQ(c.scope, (std::vector<int>{firsts[k], 4}));
            EXPECT_EQ(c.table, std::vector<double>(2, neutral));
        }
        EXPECT_TRUE(isConnected(*p));
    }
}

}  // namespace
