/*
 * Checks preprocess and generateEvidence on small hand-built problems and on random networks.
 * preprocess is expected to fold each table whose variables are all known, either as evidence or
 * because they have a single value, into globalConstant. It conditions the remaining tables on the
 * known variables and renumbers the kept variables and functions densely in their old order. Names
 * stay in the input numbering and no value is left assigned. generateEvidence is expected to draw
 * a value for each variable from its tables, then mark the requested number of variables as
 * evidence and leave the rest unassigned.
 */
#include "model/preprocess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "base/random.h"
#include "model/function.h"
#include "model/problem.h"
#include "model_builder.h"
#include "support/oracle.h"

namespace {

// Expected state of every variable not chosen as evidence: value -1 and evidence flag 0.
void expectNothingAssigned(const Problem& p) {
    EXPECT_EQ(p.value, std::vector<int>(p.numVars, -1));
    EXPECT_EQ(p.evidence, std::vector<uint8_t>(p.numVars, 0));
}

TEST(Preprocess, EvidencePriorFoldsIntoGlobalConstant) {
    auto p = makeProblem({2, 3});
    addTable(*p, {0}, {0.3, 0.7});
    addTable(*p, {0, 1}, {0.1, 0.2, 0.7, 0.5, 0.25, 0.25});
    p->names.variables = {"a", "b"};
    p->globalConstant = 5;
    p->setEvidence(0, 1);

    preprocess(*p);

    // 0.7, not 5 × 0.7: the preset globalConstant of 5 does not survive preprocessing, only the
    // prior's entry at a = 1.
    EXPECT_DOUBLE_EQ(p->globalConstant, 0.7);
    EXPECT_EQ(p->numVars, 1);
    EXPECT_EQ(p->domainSizes, std::vector<int>{3});
    EXPECT_EQ(p->maxDomainSize, 3);
    ASSERT_EQ(p->numFunctions, 1);
    ASSERT_EQ(p->functions.size(), 1u);
    const Function& f = *p->functions[0];
    EXPECT_EQ(f.id, 0);
    EXPECT_EQ(f.kind, 0);
    EXPECT_TRUE(f.isOriginal);
    EXPECT_EQ(f.scope, std::vector<int>{0});
    // Row a = 1 of the row-major pair table, entries 3 to 5, now a table over b renumbered to 0.
    EXPECT_EQ(f.table, (std::vector<double>{0.5, 0.25, 0.25}));
    // The names stay in the input's numbering.
    EXPECT_EQ(p->names.variables, (std::vector<std::string>{"a", "b"}));
    expectNothingAssigned(*p);
}

// Variable 1 has one value, so it counts as known at 0. Its table {0.9} goes into the constant. In
// the table over {0, 1, 2} its index adds nothing, so the four entries stay in order over the
// renumbered scope {0, 1}.
TEST(Preprocess, DomainSizeOneVariableIsConditionedAtZero) {
    auto p = makeProblem({2, 1, 2});
    addTable(*p, {1}, {0.9});
    addTable(*p, {0, 1, 2}, {0.1, 0.2, 0.3, 0.4});

    preprocess(*p);

    EXPECT_DOUBLE_EQ(p->globalConstant, 0.9);
    EXPECT_EQ(p->numVars, 2);
    EXPECT_EQ(p->domainSizes, (std::vector<int>{2, 2}));
    ASSERT_EQ(p->numFunctions, 1);
    EXPECT_EQ(p->functions[0]->scope, (std::vector<int>{0, 1}));
    EXPECT_EQ(p->functions[0]->table, (std::vector<double>{0.1, 0.2, 0.3, 0.4}));
}

// Under the cost model (kind 1), known tables add: 3 from variable 0 at value 1 plus 4 from
// variable 1 at value 2 gives 7, again dropping the preset 100.
TEST(Preprocess, CostModelAddsConstants) {
    auto p = makeProblem({3, 3, 2}, 1);
    addTable(*p, {0}, {0, 3, 9}, 1);
    addTable(*p, {1}, {1, 2, 4}, 1);
    addTable(*p, {2}, {5, 6}, 1);
    p->globalConstant = 100;
    p->setEvidence(0, 1);
    p->setEvidence(1, 2);

    preprocess(*p);

    EXPECT_DOUBLE_EQ(p->globalConstant, 7);
    EXPECT_EQ(p->numVars, 1);
    ASSERT_EQ(p->numFunctions, 1);
    EXPECT_EQ(p->functions[0]->table, (std::vector<double>{5, 6}));
}

TEST(Preprocess, RenumbersKeptVariablesAndFunctionsInOrder) {
    // Variables 1 and 3 are evidence; 0, 2, 4 become 0, 1, 2.
    const std::vector<int> domains{2, 3, 4, 2, 3};
    auto p = makeProblem(domains);
    addTable(*p, {3}, {0.5, 0.5});
    addTable(*p, {0, 1}, {1, 2, 3, 4, 5, 6});
    addTable(*p, {1, 3}, {1, 2, 3, 4, 5, 6});
    addTable(*p, {4, 2, 1, 0}, {});
    Function& big = *p->functions.back();
    big.allocateTable(0);
    for (int t = 0; t < big.tableSize; ++t) big.table[t] = t;
    const std::vector<double> bigTable = big.table;
    p->setEvidence(1, 2);
    p->setEvidence(3, 1);

    preprocess(*p);

    // Table {3} at value 1 gives 0.5, and table {1, 3} at index 2·2 + 1 = 5 gives 6; both fold
    // into the constant.
    EXPECT_DOUBLE_EQ(p->globalConstant, 0.5 * 6);
    EXPECT_EQ(p->numVars, 3);
    EXPECT_EQ(p->domainSizes, (std::vector<int>{2, 4, 3}));
    EXPECT_EQ(p->maxDomainSize, 4);
    ASSERT_EQ(p->numFunctions, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(p->functions[i]->id, i);
        EXPECT_TRUE(p->functions[i]->isOriginal);
    }
    EXPECT_EQ(p->functions[0]->scope, std::vector<int>{0});
    // Row-major with the last variable fastest: index x0·3 + 2 picks entries 2 and 5 of {1, …, 6},
    // that is 3 and 6.
    EXPECT_EQ(p->functions[0]->table, (std::vector<double>{3, 6}));
    // Old variables 4, 2, 0 keep their order in the scope and are renamed 2, 1, 0.
    EXPECT_EQ(p->functions[1]->scope, (std::vector<int>{2, 1, 0}));
    // Every entry matches the old table at the evidence value of variable 1.
    auto old = makeProblem(domains);
    std::vector<int> x(5, 0);
    x[1] = 2;
    for (x[4] = 0; x[4] < 3; ++x[4])
        for (x[2] = 0; x[2] < 4; ++x[2])
            for (x[0] = 0; x[0] < 2; ++x[0]) {
                // The assignment is set in the new numbering, while the reference index uses the
                // old numbering with variable 1 fixed at 2.
                p->value = {x[0], x[2], x[4]};
                EXPECT_EQ(p->functions[1]->evaluate(),
                          bigTable[referenceIndex(*old, {4, 2, 1, 0}, x)]);
            }
}

// With every variable evidence, both tables fold: 0.75 from the prior at 1, and 0.4 at entry 2
// (row 1, column 0) of the pair table. This leaves an empty problem.
TEST(Preprocess, NothingLeftWhenEveryVariableIsKnown) {
    auto p = makeProblem({2, 2});
    addTable(*p, {0}, {0.25, 0.75});
    addTable(*p, {0, 1}, {0.1, 0.9, 0.4, 0.6});
    p->setEvidence(0, 1);
    p->setEvidence(1, 0);

    preprocess(*p);

    EXPECT_DOUBLE_EQ(p->globalConstant, 0.75 * 0.4);
    EXPECT_EQ(p->numVars, 0);
    EXPECT_EQ(p->maxDomainSize, 0);
    EXPECT_EQ(p->numFunctions, 0);
    EXPECT_TRUE(p->functions.empty());
    EXPECT_TRUE(p->value.empty());
}

// Builds 40 random networks of 3 to 7 variables with domains of 1 to 3. Each variable gets one
// table over a random subset of earlier variables in shuffled order followed by itself, with
// entries in (0, 1], and about one variable in three becomes evidence. The brute-force MPE value
// must survive preprocessing up to relative rounding. Every kept function must have a dense id and
// a scope inside the new variable range.
TEST(Preprocess, KeepsMpeValueOfRandomNetworks) {
    std::mt19937 rng(7);
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE(trial);
        const int n = 3 + static_cast<int>(rng() % 5);
        std::vector<int> domains(n);
        for (int& d : domains) d = 1 + static_cast<int>(rng() % 3);
        auto p = makeProblem(domains);
        for (int v = 0; v < n; ++v) {
            std::vector<int> scope;
            for (int u = 0; u < v; ++u)
                if (rng() % 3 == 0) scope.push_back(u);
            std::shuffle(scope.begin(), scope.end(), rng);
            scope.push_back(v);
            Function& f = addTable(*p, scope, {});
            f.allocateTable(0);
            for (double& e : f.table) e = (1 + rng() % 100) / 100.0;
        }
        for (int v = 0; v < n; ++v)
            if (rng() % 3 == 0) p->setEvidence(v, static_cast<int>(rng() % domains[v]));
        const double before = bruteForceMpe(*p);

        preprocess(*p);

        EXPECT_TRUE(closeRelative(bruteForceMpe(*p), before))
            << bruteForceMpe(*p) << " vs " << before;
        for (int i = 0; i < p->numFunctions; ++i) {
            EXPECT_EQ(p->functions[i]->id, i);
            for (int v : p->functions[i]->scope) EXPECT_LT(v, p->numVars);
        }
    }
}

// Variable 0: prior that always gives 1; variable 1 copies variable 0;
// variable 2 is 1 minus variable 1.
std::unique_ptr<Problem> deterministicChain() {
    auto p = makeProblem({3, 2, 2});
    addTable(*p, {0}, {0, 1, 0});
    // Row-major with the last variable fastest: row 1 is {0, 1}, so variable 1 can only take 1.
    addTable(*p, {0, 1}, {1, 0, 0, 1, 1, 0});
    // Row 1 is {1, 0}, so variable 2 can only take 0, giving the sampled assignment {1, 1, 0}.
    addTable(*p, {1, 2}, {0, 1, 1, 0});
    return p;
}

// Resetting twice and comparing the next draw shows that a count of zero consumes no random
// numbers and marks nothing.
TEST(GenerateEvidence, ZeroCountDrawsNothing) {
    resetRandomState();
    const double first = randomReal();
    resetRandomState();
    auto p = deterministicChain();
    generateEvidence(*p, 0);
    EXPECT_EQ(randomReal(), first);
    expectNothingAssigned(*p);
}

// Counts above the number of variables clamp to 3. Chosen variables carry their only possible
// sampled value, and unchosen ones are left at -1.
TEST(GenerateEvidence, ChosenVariablesKeepSampledValues) {
    const std::vector<int> sampled{1, 1, 0};
    for (int count : {1, 2, 3, 10}) {
        SCOPED_TRACE(count);
        resetRandomState();
        auto p = deterministicChain();
        generateEvidence(*p, count);
        int chosen = 0;
        for (int v = 0; v < 3; ++v) {
            if (p->isEvidence(v)) {
                ++chosen;
                EXPECT_EQ(p->getValue(v), sampled[v]) << "variable " << v;
            } else {
                EXPECT_EQ(p->getValue(v), -1) << "variable " << v;
            }
        }
        EXPECT_EQ(chosen, std::min(count, 3));
    }
}

// The generator is reset once before the loop, so the draws differ. Value 1 has zero probability
// and must never come up, while value 0 should appear about 20% of the time, within 0.03 over 4000
// draws.
TEST(GenerateEvidence, SamplesFromTheTable) {
    resetRandomState();
    int zeros = 0;
    const int draws = 4000;
    for (int k = 0; k < draws; ++k) {
        auto p = makeProblem({3});
        addTable(*p, {0}, {0.2, 0, 0.8});
        generateEvidence(*p, 1);
        ASSERT_TRUE(p->isEvidence(0));
        ASSERT_NE(p->getValue(0), 1);
        zeros += p->getValue(0) == 0;
    }
    EXPECT_NEAR(zeros / static_cast<double>(draws), 0.2, 0.03);
}

// Each table {1, 0, 0, 1} is nonzero only where its two variables agree. The cases give variable 0
// no table of its own, tie the two variables in a cycle, or give no table at all. Each variable
// must still receive a value in its domain, and where tables exist the two values must agree.
TEST(GenerateEvidence, VariablesNoFunctionSamplesGetAValue) {
    struct Case {
        const char* name;
        std::vector<std::vector<int>> scopes;  // every table copies its first variable
    };
    const std::vector<Case> cases = {
        {"orphan_parent", {{0, 1}}},
        {"cycle", {{1, 0}, {0, 1}}},
        {"no_function", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetRandomState();
        auto p = makeProblem({2, 2});
        for (const auto& scope : c.scopes) addTable(*p, scope, {1, 0, 0, 1});
        generateEvidence(*p, 2);
        for (int v = 0; v < 2; ++v) {
            ASSERT_TRUE(p->isEvidence(v));
            EXPECT_GE(p->getValue(v), 0);
            EXPECT_LT(p->getValue(v), 2);
        }
        if (!c.scopes.empty()) {
            EXPECT_EQ(p->getValue(0), p->getValue(1));
        }
    }
}

}  // namespace
