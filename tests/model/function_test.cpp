/*
 * Checks how a Function lays out and reads its table over a problem built by makeProblem: the
 * tuple index of the current assignment, the one-entry constant case, allocation and refilling,
 * the indicator transform, and condition. condition must return a new function over the remaining
 * scope, with id and kind reset and marked not original, and leave the problem's assignment and
 * evidence untouched. Each Function gets its owner before any call that needs domain sizes or
 * values.
 */
#include "model/function.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/problem.h"
#include "model_builder.h"

namespace {

// Each case checks that tupleIndex, the slot storeValue writes and the value evaluate reads all
// agree. Worked case with domains 2, 3, 2: scope {0, 1, 2} and values {1, 2, 0} give (1·3+2)·2+0 =
// 10, the variables taken in scope order with the last one fastest.
TEST(Function, TupleIndexHasLastScopeVariableFastest) {
    struct Case {
        std::vector<int> scope;
        std::vector<int> values;  // indexed by variable 0, 1, 2
        int expected;
    };
    // Variables 0, 1, 2 have domain sizes 2, 3, 2.
    const std::vector<Case> cases = {
        {{0, 1, 2}, {1, 2, 0}, 10}, {{0, 1, 2}, {1, 2, 1}, 11},
        {{0, 1, 2}, {0, 0, 0}, 0},  {{2, 0, 1}, {1, 2, 0}, 5},  // 0*6 + 1*3 + 2
        {{1, 2}, {1, 2, 1}, 5},                                 // 2*2 + 1
        {{1}, {0, 2, 0}, 2},
    };
    auto p = makeProblem({2, 3, 2});
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.scope));
        Function f(-1, c.scope);
        // The owner supplies the domain sizes that allocateTable and tupleIndex read, so it is set
        // before either is called.
        f.setOwner(p.get());
        f.allocateTable(0);
        p->value = c.values;
        EXPECT_EQ(f.tupleIndex(), c.expected);
        f.storeValue(7.5);
        EXPECT_EQ(f.table[c.expected], 7.5);
        EXPECT_EQ(f.evaluate(), 7.5);
    }
}

// An empty scope still has one table entry at index 0. Lookups by position answer -1 rather than
// reading past the scope, and fill overwrites that single entry.
TEST(Function, ConstantHasNoVariablesAndOneEntry) {
    auto p = makeProblem({2});
    Function f(-1, {}, {0.25});
    f.setOwner(p.get());
    EXPECT_TRUE(f.isConstant);
    EXPECT_EQ(f.lastVariable(), -1);
    EXPECT_EQ(f.variableAt(0), -1);
    EXPECT_EQ(f.lastScopeIndex(), 0);
    EXPECT_EQ(f.tupleIndex(), 0);
    EXPECT_FALSE(f.contains(0));
    EXPECT_EQ(f.computeTableSize(), 1);
    EXPECT_EQ(f.evaluate(), 0.25);
    f.storeValue(0.5);
    EXPECT_EQ(f.table, std::vector<double>{0.5});
    f.fill(3);
    EXPECT_EQ(f.table, std::vector<double>{3});
}

// allocateTable sizes the table as the product of the scope's domain sizes (2·3 = 6 here) and
// fills it with the given value. A table given to the constructor is refilled, not kept, and an
// empty scope gets one entry.
TEST(Function, AllocateTableCreatesOrRefills) {
    auto p = makeProblem({2, 3});
    Function fresh(-1, {0, 1});
    fresh.setOwner(p.get());
    fresh.allocateTable(2);
    EXPECT_EQ(fresh.tableSize, 6);
    EXPECT_EQ(fresh.table, std::vector<double>(6, 2));

    Function ready(-1, {1}, {1, 2, 3});
    ready.setOwner(p.get());
    ready.allocateTable(0.5);
    EXPECT_EQ(ready.tableSize, 3);
    EXPECT_EQ(ready.table, std::vector<double>(3, 0.5));

    Function constant(-1, {});
    constant.setOwner(p.get());
    constant.allocateTable(4);
    EXPECT_EQ(constant.tableSize, 1);
    EXPECT_EQ(constant.table, std::vector<double>{4});
}

// Only entries above zero become 1; zero and negative entries stay as they are, so -1 survives. A
// table that was never allocated stays empty.
TEST(Function, ToIndicatorMapsOnlyPositiveEntriesToOne) {
    auto p = makeProblem({4});
    Function f(-1, {0}, {0, 2.5, -1, 0.3});
    f.setOwner(p.get());
    f.toIndicator();
    EXPECT_EQ(f.table, (std::vector<double>{0, 1, -1, 1}));

    Function empty(-1, {0});
    empty.setOwner(p.get());
    empty.toIndicator();
    EXPECT_TRUE(empty.table.empty());
}

struct ConditionCase {
    std::string name;
    std::vector<int> scope;
    std::vector<double> table;
    int v, a;
    int evidenceValue;  // evidence on v before conditioning, or -1
    std::vector<int> expectedScope;
    std::vector<double> expectedTable;
};

class FunctionCondition : public ::testing::TestWithParam<ConditionCase> {};

// Variables 0, 1, 2 with domain sizes 2, 3, 2; the table entry of a tuple is
// its index, so every expected table can be read off the layout.
TEST_P(FunctionCondition, KeepsScopeOrderAndAssignment) {
    const ConditionCase& c = GetParam();
    auto p = makeProblem({2, 3, 2});
    // Id 4 and kind 0 are set so the checks below can see that the conditioned function resets
    // both to -1. The assignment to variable 2 must be neither used nor cleared by condition.
    Function f(4, c.scope, c.table);
    f.kind = 0;
    f.setOwner(p.get());
    if (c.evidenceValue >= 0) p->setEvidence(c.v, c.evidenceValue);
    p->setValue(2, 1);
    const std::vector<int> valueBefore = p->value;
    const std::vector<uint8_t> evidenceBefore = p->evidence;

    std::unique_ptr<Function> g = f.condition(c.v, c.a);

    EXPECT_EQ(g->scope, c.expectedScope);
    EXPECT_EQ(g->arity, static_cast<int>(c.expectedScope.size()));
    EXPECT_EQ(g->table, c.expectedTable);
    EXPECT_EQ(g->tableSize, static_cast<int>(c.expectedTable.size()));
    EXPECT_EQ(g->isConstant, c.expectedScope.empty());
    EXPECT_EQ(g->id, -1);
    EXPECT_EQ(g->kind, -1);
    EXPECT_FALSE(g->isOriginal);
    EXPECT_EQ(g->owner(), p.get());
    EXPECT_EQ(p->value, valueBefore);
    EXPECT_EQ(p->evidence, evidenceBefore);
}

// FirstOfTwo: scope {1, 0} gives index x1·2 + x0, so x1 = 1 keeps entries 2 and 3. MiddleOfThree:
// index x0·6 + x1·2 + x2, so x1 = 2 keeps 4, 5, 10 and 11. EvidenceValueWinsOverRequest asks for
// value 0, but evidence 1 selects 0.2.
INSTANTIATE_TEST_SUITE_P(
    Cases, FunctionCondition,
    ::testing::Values(
        ConditionCase{"OnlyVariableGivesConstant", {1}, {0.1, 0.2, 0.3}, 1, 2, -1, {}, {0.3}},
        ConditionCase{"FirstOfTwo", {1, 0}, {0, 1, 2, 3, 4, 5}, 1, 1, -1, {0}, {2, 3}},
        ConditionCase{"LastOfTwo", {1, 0}, {0, 1, 2, 3, 4, 5}, 0, 1, -1, {1}, {1, 3, 5}},
        ConditionCase{"MiddleOfThree",
                      {0, 1, 2},
                      {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
                      1,
                      2,
                      -1,
                      {0, 2},
                      {4, 5, 10, 11}},
        ConditionCase{"EvidenceValueWinsOverRequest", {1}, {0.1, 0.2, 0.3}, 1, 0, 1, {}, {0.2}},
        ConditionCase{
            "VariableOutsideScopeGivesCopy", {0, 2}, {1, 2, 3, 4}, 1, 0, -1, {0, 2}, {1, 2, 3, 4}}),
    [](const ::testing::TestParamInfo<ConditionCase>& info) { return info.param.name; });

}  // namespace
