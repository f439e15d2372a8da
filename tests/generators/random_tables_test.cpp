/*
 * Tests Function::fillRandomTable for each table type, and fillRandomCosts, on a single function
 * built by OneTable. Tables are laid out in rows, one per assignment of the parents in scope
 * order, and each row holds one entry per value of the last (child) variable. Only domain sizes
 * and scope differ between cases, so each expected table can be written out in full.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/random.h"
#include "generators/table_checks.h"
#include "model/function.h"
#include "model/problem.h"

namespace {

// A problem with the given domain sizes holding one function over `scope`.
struct OneTable {
    Problem problem{0};
    // Non-owning pointer to the one function, which the problem holds.
    Function* f = nullptr;

    OneTable(const std::vector<int>& domains, std::vector<int> scope) {
        problem.numVars = static_cast<int>(domains.size());
        // domains must not be empty, since max_element would then return end and dereferencing it
        // is undefined; maxDomainSize is set before the arrays are allocated.
        problem.maxDomainSize = *std::max_element(domains.begin(), domains.end());
        problem.allocateVariableArrays();
        problem.domainSizes = domains;
        auto g = std::make_unique<Function>(0, std::move(scope));
        g->setOwner(&problem);
        f = g.get();
        problem.addFunction(std::move(g));
        problem.numFunctions = 1;
    }
};

}  // namespace

TEST(RandomTable, TypeZeroRowsAreDistributionsWithPositiveEntries) {
    resetRandomState();
    OneTable t({3, 2, 4}, {0, 1, 2});
    t.f->fillRandomTable(0);
    // 3*2*4 = 24 entries, forming 6 rows of 4.
    ASSERT_EQ(t.f->tableSize, 24);
    expectDistributionRows(*t.f, 4);
}

TEST(RandomTable, TypeOneRowsAreDeterministicAtPercent100AndRandomAtPercent0) {
    resetRandomState();
    OneTable t({2, 3, 5}, {0, 1, 2});
    // With 100 percent, each of the 2*3 = 6 rows holds a single 1 at a random column among its 5.
    t.f->fillRandomTable(1, 100);
    std::vector<int> positions;
    for (int r = 0; r < 6; ++r) {
        const auto row = t.f->table.begin() + 5 * r;
        EXPECT_EQ(std::count(row, row + 5, 1.0), 1) << "row " << r;
        EXPECT_EQ(std::count(row, row + 5, 0.0), 4) << "row " << r;
        positions.push_back(static_cast<int>(std::find(row, row + 5, 1.0) - row));
    }
    EXPECT_GT(std::set<int>(positions.begin(), positions.end()).size(), 1u)
        << "the 1 is placed at random";

    // With 0 percent the same type fills ordinary random distribution rows.
    t.f->fillRandomTable(1, 0);
    expectDistributionRows(*t.f, 5);
}

TEST(RandomTable, TypeTwoFirstEntryFallsWithEveryNonzeroParent) {
    OneTable t({3, 2, 2}, {0, 1, 2});
    t.problem.channelNoise = 0.5;
    // The first entry of a row is 0.01 times channelNoise raised to the number of nonzero parents.
    // For example, row (2,1) has two nonzero parents and gets 0.01*0.25 = 0.0025.
    t.f->fillRandomTable(2);
    // Rows (A, B) in table order; 0.01 * 0.5^(nonzero parents), then 1 minus it.
    const std::vector<double> expected = {0.01,   0.99,   0.005, 0.995, 0.005,  0.995,
                                          0.0025, 0.9975, 0.005, 0.995, 0.0025, 0.9975};
    ASSERT_EQ(t.f->tableSize, 12);
    for (int i = 0; i < 12; ++i) EXPECT_DOUBLE_EQ(t.f->table[i], expected[i]) << i;
}

TEST(RandomTable, TypeFourCopiesItsParentOrIsUniform) {
    struct Case {
        const char* name;
        std::vector<int> domains;
        std::vector<int> scope;
        std::vector<double> expected;
    };
    // Type 4 puts a 1 in the column equal to the parent's value. Parent values beyond the child's
    // domain leave their row zero, as with {3,2}, where row 2 is [0,0]; no parent gives a uniform
    // row, and two parents give all zeros.
    const Case cases[] = {
        {"no parent", {4}, {0}, {0.25, 0.25, 0.25, 0.25}},
        {"one parent", {3, 3}, {0, 1}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"parent with more values than the child", {3, 2}, {0, 1}, {1, 0, 0, 1, 0, 0}},
        {"two parents", {2, 2, 2}, {0, 1, 2}, std::vector<double>(8, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneTable t(c.domains, c.scope);
        t.f->fillRandomTable(4);
        EXPECT_EQ(t.f->table, c.expected);
    }
}

TEST(RandomTable, TypeFiveIsTheParityOfItsParents) {
    struct Case {
        const char* name;
        std::vector<int> domains;
        std::vector<int> scope;
        std::vector<double> expected;
    };
    // Type 5 puts a 1 in column 0 when the count of nonzero parents is even and in column 1 when
    // it is odd. Rows follow scope order, not variable index order, and fewer than two parents
    // leave the table zero.
    const Case cases[] = {
        // Rows (A, B, C) with B three-valued: a nonzero value counts as one.
        {"three parents", {2, 3, 2, 2}, {0, 1, 2, 3}, {1, 0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0,  //
                                                       0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1}},
        {"two parents, scope out of index order", {2, 2, 2}, {2, 0, 1}, {1, 0, 0, 1, 0, 1, 1, 0}},
        {"one parent stays zero", {2, 2}, {0, 1}, {0, 0, 0, 0}},
        {"no parent stays zero", {2}, {0}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneTable t(c.domains, c.scope);
        t.f->fillRandomTable(5);
        EXPECT_EQ(t.f->table, c.expected);
    }
}

TEST(RandomTable, OddShapesAndUnknownTypesStayInsideTheTable) {
    // Each expected entry equals 0.01 times 0.22 per nonzero parent; for example, row (1,1) gives
    // 0.01*0.22*0.22 = 0.000484.
    struct Case {
        const char* name;
        int type;
        std::vector<int> domains;
        std::vector<double> expected;
    };
    // Scope (A, B, C); types 2 and 5 write a pair per row, which a one-valued
    // child cannot hold, and a three-valued child keeps zeros past the pair.
    const Case cases[] = {
        {"type 2, one-valued child", 2, {2, 2, 1}, {0.01, 0.0022, 0.0022, 0.000484}},
        {"type 5, one-valued child", 5, {2, 2, 1}, {1, 0, 0, 1}},
        {"type 5, three-valued child", 5, {2, 2, 3}, {1, 0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0}},
        {"unknown type", 3, {2, 2, 2}, std::vector<double>(8, 0)},
        {"negative type", -1, {2, 2, 2}, std::vector<double>(8, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneTable t(c.domains, {0, 1, 2});
        t.f->allocateTable(7);  // a refill starts from zeros
        t.f->fillRandomTable(c.type);
        // The table size must match the expected size, meaning no write grew the table.
        ASSERT_EQ(t.f->table.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_DOUBLE_EQ(t.f->table[i], c.expected[i]) << i;
    }
}

TEST(RandomTable, LeavesTheAssignmentAlone) {
    resetRandomState();
    OneTable t({2, 3, 2}, {0, 1, 2});
    t.problem.setValue(0, 1);
    t.problem.setEvidence(2, 0);
    const auto value = t.problem.value;
    const auto evidence = t.problem.evidence;
    // No table type, at 50 percent, and no cost fill may change any value or evidence.
    for (int type : {0, 1, 2, 4, 5}) t.f->fillRandomTable(type, 50);
    t.f->fillRandomCosts(50, 5);
    EXPECT_EQ(t.problem.value, value);
    EXPECT_EQ(t.problem.evidence, evidence);
}

TEST(RandomCosts, TightnessFixesTheNumberOfCostedEntries) {
    struct Case {
        int tightness, maxCost, costed;
    };
    // The table has 12 entries; above 100 percent every entry gets a cost.
    const Case cases[] = {{50, 10, 6}, {0, 5, 0},    {100, 1, 12}, {33, 1, 3},
                          {25, 3, 3},  {150, 3, 12}, {-20, 3, 0}};
    resetRandomState();
    for (const Case& c : cases) {
        SCOPED_TRACE("tightness " + std::to_string(c.tightness) + " maxCost " +
                     std::to_string(c.maxCost));
        OneTable t({3, 2, 2}, {0, 1, 2});
        t.f->fillRandomCosts(c.tightness, c.maxCost);
        ASSERT_EQ(t.f->tableSize, 12);
        int costed = 0;
        for (double e : t.f->table) {
            if (e == 0) continue;
            ++costed;
            EXPECT_EQ(e, static_cast<int>(e)) << "costs are whole numbers";
            EXPECT_GE(e, 1);
            EXPECT_LE(e, c.maxCost);
        }
        EXPECT_EQ(costed, c.costed);
    }
}

TEST(RandomCosts, CostsSpreadOverOneToMaxCost) {
    resetRandomState();
    OneTable t({10, 10}, {0, 1});
    // At 100 percent all 100 entries get a cost, so no zero appears, and every value from 1 to 4
    // shows up.
    t.f->fillRandomCosts(100, 4);
    std::set<double> seen(t.f->table.begin(), t.f->table.end());
    EXPECT_EQ(seen, (std::set<double>{1, 2, 3, 4}));
}
