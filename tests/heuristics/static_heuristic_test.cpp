// The static heuristic's gathered lists against the selection rule written
// out directly, and its estimates against the exhaustive subproblem maximum.

#include "heuristics/static_heuristic.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "driver/prepare.h"
#include "heuristics/bucket_elimination.h"
#include "heuristics/random_models.h"
#include "structure/builder.h"
#include "support/oracle.h"

namespace {

// X's own bucket in stored order, then every message of buckets 0 ..
// pos(X) - 1 (in bucket order, then stored order) that a bucket of X's
// subtree below X produced.
std::vector<Function*> gatherDirectly(const Problem& p, int X) {
    const int pos = p.position[X];
    std::vector<Function*> gathered = p.buckets->buckets[pos]->functions;
    for (int q = 0; q < pos; ++q)
        for (Function* f : p.buckets->buckets[q]->functions)
            if (!f->isOriginal && f->originPosition > pos && f->originPosition <= p.subtreeLast[X])
                gathered.push_back(f);
    return gathered;
}

class StaticHeuristicProperty : public ::testing::TestWithParam<ModelCase> {};

TEST_P(StaticHeuristicProperty, GathersByTheRuleAndBoundsEverySubproblem) {
    PreparedModel prepared = prepareModel(GetParam());
    ASSERT_NE(prepared.model, nullptr) << prepared.error;
    Problem& p = *prepared.model;
    if (p.numVars == 0) GTEST_SKIP() << "every variable was evidence";
    const int exactBound = p.inducedWidth + 1;
    std::mt19937 rng(static_cast<unsigned>(GetParam().seed) + 99u);
    std::vector<double> profile;
    for (int ib = 1; ib <= exactBound; ++ib) {
        SCOPED_TRACE(ib);
        const double full = p.buckets->runFull(kProduct, kElimMax, ib, false, profile);
        StaticHeuristic h;
        h.compile(p);
        for (int X = 0; X < p.numVars; ++X) {
            SCOPED_TRACE("variable " + std::to_string(X));
            EXPECT_EQ(h.gathered(X), gatherDirectly(p, X));

            const std::vector<int> ancestors = p.ancestorList(X);
            for (size_t i = 1; i < ancestors.size(); ++i) {
                const int a = ancestors[i];
                p.value[a] = std::uniform_int_distribution<int>(0, p.domainSizes[a] - 1)(rng);
            }
            const std::vector<int> valuesBefore = p.value;
            const double sub = rangeMaximum(p, p.position[X], p.subtreeLast[X]);
            const double estimate = h.estimate(p, X, kProduct, kElimMax, nullptr);
            EXPECT_EQ(p.value, valuesBefore);
            EXPECT_GE(estimate, sub * (1 - 1e-9));
            EXPECT_TRUE(ib < exactBound || closeRelative(estimate, sub)) << estimate;
            for (size_t i = 1; i < ancestors.size(); ++i) p.value[ancestors[i]] = -1;
        }
        EXPECT_DOUBLE_EQ(h.estimate(p, p.ordering[0], kProduct, kElimMax, nullptr), full);
    }
    p.buckets->resetAll();
}

INSTANTIATE_TEST_SUITE_P(SmallModels, StaticHeuristicProperty,
                         ::testing::ValuesIn(preprocessedModelCases()), caseTestName);

// A (root) -> X -> Y as a chain, with f(A, Y), g(X, Y), h(A, X). At i-bound 2
// Y's bucket splits: its message over A lands above X, the one over X in X's
// bucket; X's own message goes to A's bucket.
TEST(StaticHeuristic, DescendantMessagesAboveXBelongToX) {
    auto p = makeProblem({2, 2, 2});
    Function& f = addTable(*p, {0, 2}, {0.9, 0.1, 0.4, 0.6});
    Function& g = addTable(*p, {1, 2}, {0.3, 0.7, 0.8, 0.2});
    Function& hx = addTable(*p, {0, 1}, {0.5, 0.5, 0.1, 0.9});
    const char* treeFile = "static_heuristic_chain.pt";
    std::ofstream(treeFile) << "3\n0 1 2 \n0 -1 1 1 \n1 0 1 2 \n2 1 0 \n\n";
    BuildOptions options;
    options.treeMethod = TreeMethod::File;
    options.treeFile = treeFile;
    std::ostringstream sink;
    ASSERT_TRUE(prepareStructure(*p, options, sink).ok);
    std::remove(treeFile);
    ASSERT_EQ(p->ordering, (std::vector<int>{0, 1, 2}));

    std::vector<double> profile;
    p->buckets->runFull(kProduct, kElimMax, 2, false, profile);
    StaticHeuristic heuristic;
    heuristic.compile(*p);
    const auto& buckets = p->buckets->buckets;
    ASSERT_EQ(buckets[0]->functions.size(), 2u);
    Function* fromYToA = buckets[0]->functions[0];
    Function* fromXToA = buckets[0]->functions[1];
    ASSERT_EQ(fromYToA->originPosition, 2);
    ASSERT_EQ(fromXToA->originPosition, 1);
    ASSERT_EQ(buckets[1]->functions.size(), 2u);
    Function* fromYToX = buckets[1]->functions[1];
    ASSERT_EQ(fromYToX->originPosition, 2);

    // The leaf gathers only its own bucket.
    EXPECT_EQ(heuristic.gathered(2), (std::vector<Function*>{&f, &g}));
    // X: its bucket, then Y's message placed above X; not X's own message.
    EXPECT_EQ(heuristic.gathered(1), (std::vector<Function*>{&hx, fromYToX, fromYToA}));
    EXPECT_EQ(heuristic.gathered(0), (std::vector<Function*>{fromYToA, fromXToA}));
    p->buckets->resetAll();
}

}  // namespace
