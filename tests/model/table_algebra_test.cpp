/*
 * Tests the table kernels eliminate, valueProfile, combineAll and bestValue. Probability tables
 * are fed in the form made by toScaled(kProduct, ...) and read back through fromScaled, while cost
 * tables stay as given. Most kernel calls are wrapped in an AssignmentGuard, which checks at the
 * end of its block that the problem's value and evidence arrays are unchanged. The random test
 * compares eliminate with a plain enumeration over every tuple of the kept variables.
 */
#include "model/table_algebra.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "model/function.h"
#include "model/problem.h"
#include "model/value_scale.h"
#include "model_builder.h"

namespace {

// The kernels take probability tables as base-10 logarithms.
std::vector<double> logs(std::vector<double> table) {
    for (double& e : table) e = toScaled(kProduct, e);
    return table;
}

std::vector<double> probabilities(std::vector<double> table) {
    for (double& e : table) e = fromScaled(kProduct, e);
    return table;
}

void expectProbabilities(const std::vector<double>& scaled, const std::vector<double>& expected) {
    const std::vector<double> got = probabilities(scaled);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-12) << i;
}

// The value and evidence arrays before a kernel runs, compared afterwards.
struct AssignmentGuard {
    // Copies both arrays at construction; the destructor compares, so the check runs when the
    // enclosing block ends, after every kernel call in it.
    explicit AssignmentGuard(const Problem& p) : p(p), value(p.value), evidence(p.evidence) {}
    ~AssignmentGuard() {
        EXPECT_EQ(p.value, value);
        EXPECT_EQ(p.evidence, evidence);
    }
    const Problem& p;
    std::vector<int> value;
    std::vector<uint8_t> evidence;
};

// Maximising out variable 1 keeps the larger entry of each row: 0.9 for row 0 and 0.6 for row 1. A
// new table has id -1 and is not original.
TEST(Eliminate, MaxOverOneTable) {
    auto p = makeProblem({2, 2});
    Function& f = addTable(*p, {0, 1}, logs({0.1, 0.9, 0.6, 0.4}));
    AssignmentGuard guard(*p);
    auto g = eliminate(*p, 1, {&f}, {0, 1}, kProduct, kElimMax);
    EXPECT_EQ(g->scope, std::vector<int>{0});
    expectProbabilities(g->table, {0.9, 0.6});
    EXPECT_EQ(g->id, -1);
    EXPECT_FALSE(g->isOriginal);
}

TEST(Eliminate, MinOfSummedCosts) {
    auto p = makeProblem({2, 3}, 1);
    Function& f = addTable(*p, {0, 1}, {4, 1, 7, 2, 9, 3}, 1);
    Function& h = addTable(*p, {1}, {0, 5, 1}, 1);
    AssignmentGuard guard(*p);
    auto g = eliminate(*p, 1, {&f, &h}, {0, 1}, kSum, kElimMin);
    // Row 0: 4, 6, 8; row 1: 2, 14, 4.
    EXPECT_EQ(g->table, (std::vector<double>{4, 2}));
}

// 0.2 + 0.5 + 0.3 = 1, whose scaled form is 0; eliminating the only variable leaves a one-entry
// constant table.
TEST(Eliminate, OnlyTheEliminatedVariableGivesConstant) {
    auto p = makeProblem({3});
    Function& f = addTable(*p, {0}, logs({0.2, 0.5, 0.3}));
    AssignmentGuard guard(*p);
    auto g = eliminate(*p, 0, {&f}, {0}, kProduct, kElimSum);
    EXPECT_TRUE(g->isConstant);
    EXPECT_EQ(g->tableSize, 1);
    EXPECT_NEAR(g->table[0], 0.0, 1e-15);
}

// With both values of variable 1 forbidden, nothing is folded, and each entry keeps the fold's
// starting value.
TEST(Eliminate, FilterForbiddingEveryValueLeavesInitialValue) {
    auto p = makeProblem({2, 2}, 1);
    Function& f = addTable(*p, {0, 1}, {1, 2, 3, 4}, 1);
    DomainFilter filter;
    filter.reset(p->numVars, p->domainSizes);
    filter.clear(1, 0);
    filter.clear(1, 1);
    AssignmentGuard guard(*p);
    auto g = eliminate(*p, 1, {&f}, {0, 1}, kSum, kElimMin, &filter);
    EXPECT_EQ(g->table, (std::vector<double>{2147483647.0, 2147483647.0}));
    // Nothing allowed is worth nothing: a zero probability.
    auto h = eliminate(*p, 1, {&f}, {0, 1}, kProduct, kElimMax, &filter);
    EXPECT_EQ(h->table, (std::vector<double>{kLogZero, kLogZero}));
}

// Value 1 of variable 1 is forbidden, so row 0 maximises over 0.1 and 0.6, and row 1 over 0.4 and
// 0.2.
TEST(Eliminate, FilterSkipsForbiddenValues) {
    auto p = makeProblem({2, 3});
    Function& f = addTable(*p, {0, 1}, logs({0.1, 0.9, 0.6, 0.4, 0.5, 0.2}));
    DomainFilter filter;
    filter.reset(p->numVars, p->domainSizes);
    filter.clear(1, 1);
    auto g = eliminate(*p, 1, {&f}, {0, 1}, kProduct, kElimMax, &filter);
    expectProbabilities(g->table, {0.6, 0.4});
}

// Reference elimination by plain enumeration over a private assignment, in
// the model's scale (tables given in it): entry of tuple m of M (increasing
// index, last fastest) = fold over v of the combination of every table, read
// with row-major indices.
std::vector<double> referenceEliminate(const Problem& p, int v, const std::vector<Function*>& F,
                                       const std::vector<std::vector<double>>& tables,
                                       const std::vector<int>& M, std::vector<int> x, int combine,
                                       int elim) {
    std::vector<double> out;
    std::vector<int> counter(M.size(), 0);
    while (true) {
        for (size_t i = 0; i < M.size(); ++i) x[M[i]] = counter[i];
        // Starting values are kMinInitial for min, -1 for max (below every entry the tests
        // generate) and 0 for sum.
        double g = elim == kElimMin ? kMinInitial : (elim == kElimMax ? -1.0 : 0.0);
        for (int j = 0; j < p.domainSizes[v]; ++j) {
            x[v] = j;
            double c = combine == kProduct ? 1.0 : 0.0;
            for (const Function* f : F) {
                // tables is indexed by function id, so ids must follow the order in which tables
                // were pushed. x keeps the fixed variable's value taken from the problem.
                const double e = tables[f->id][referenceIndex(p, f->scope, x)];
                c = combine == kProduct ? c * e : c + e;
            }
            if (elim == kElimSum) g += c;
            if (elim == kElimMax) g = std::max(g, c);
            if (elim == kElimMin) g = std::min(g, c);
        }
        out.push_back(g);
        // Odometer step: increment the last counter, carrying leftwards. When the first counter
        // wraps, every tuple has been produced; with M empty the loop is skipped and exactly one
        // entry is returned.
        int i = static_cast<int>(M.size()) - 1;
        for (; i >= 0; --i) {
            if (++counter[i] < p.domainSizes[M[i]]) break;
            counter[i] = 0;
        }
        if (i < 0) return out;
    }
}

// Each of 60 trials builds 6 variables with domains 1 to 3 and alternates the model kind. It
// assigns one variable outside the kept set and adds 1 to 3 tables over 1 to 4 distinct shuffled
// variables, with entries from 0 to 9.99. The eliminated variable is the first of the first scope,
// moved to the next index when that is the fixed one. The operator pair cycles with the trial
// number.
TEST(Eliminate, AgreesWithEnumerationOnRandomBuckets) {
    std::mt19937 rng(2024);
    const int ops[][2] = {{kProduct, kElimMax}, {kProduct, kElimSum}, {kSum, kElimMin}};
    for (int trial = 0; trial < 60; ++trial) {
        SCOPED_TRACE(trial);
        const int n = 6;
        std::vector<int> domains(n);
        for (int& d : domains) d = 1 + static_cast<int>(rng() % 3);
        auto p = makeProblem(domains, trial % 2);
        // One variable is assigned outside the kept set: it must act as a
        // fixed offset into every table that holds it.
        const int fixed = static_cast<int>(rng() % n);
        p->setValue(fixed, static_cast<int>(rng() % domains[fixed]));
        std::vector<Function*> F;
        std::vector<std::vector<double>> tables;  // model scale, by function id
        std::vector<int> S;
        const int numFunctions = 1 + static_cast<int>(rng() % 3);
        for (int k = 0; k < numFunctions; ++k) {
            std::vector<int> scope(n);
            for (int i = 0; i < n; ++i) scope[i] = i;
            std::shuffle(scope.begin(), scope.end(), rng);
            scope.resize(1 + rng() % 4);
            Function& f = addTable(*p, scope, {});
            f.allocateTable(0);
            for (double& e : f.table) e = (rng() % 1000) / 100.0;
            // Kept in model scale before the in-place conversion below, for use by the reference.
            tables.push_back(f.table);
            F.push_back(&f);
            for (int w : scope)
                if (w != fixed) S.push_back(w);
        }
        int v = F[0]->scope[0];
        if (v == fixed) v = (fixed + 1) % n;
        S.push_back(v);
        std::sort(S.begin(), S.end());
        // S is the sorted union of all scopes minus the fixed variable, plus v. M is S without v
        // and must equal the result's scope.
        S.erase(std::unique(S.begin(), S.end()), S.end());
        std::vector<int> M;
        for (int w : S)
            if (w != v) M.push_back(w);

        const auto [combine, elim] = ops[trial % 3];
        for (Function* f : F)
            for (double& e : f->table) e = toScaled(combine, e);
        AssignmentGuard guard(*p);
        auto g = eliminate(*p, v, F, S, combine, elim);
        EXPECT_EQ(g->scope, M);
        const std::vector<double> expected =
            referenceEliminate(*p, v, F, tables, M, p->value, combine, elim);
        ASSERT_EQ(g->table.size(), expected.size());
        for (size_t t = 0; t < expected.size(); ++t) {
            const double got = fromScaled(combine, g->table[t]);
            // Relative tolerance of 1e-9, which becomes absolute for entries below 1.
            EXPECT_NEAR(got, expected[t], 1e-9 * std::max(1.0, std::abs(expected[t])))
                << "entry " << t;
        }
    }
}

// With variable 0 at 1, row 1 of f is {0.4, 0.5, 0.2} and h is {2, 1, 3}, so the profile is {0.8,
// 0.5, 0.6} and the best is 0.8. The preset {42} checks that the profile is resized. With variable
// 1 as evidence at 2, only that value's entry, 0.6, is listed.
TEST(ValueProfile, OneEntryPerValueOrOneForEvidence) {
    auto p = makeProblem({2, 3});
    Function& f = addTable(*p, {0, 1}, logs({0.1, 0.9, 0.6, 0.4, 0.5, 0.2}));
    Function& h = addTable(*p, {1}, logs({2, 1, 3}));
    std::vector<double> profile{42};
    p->setValue(0, 1);
    {
        AssignmentGuard guard(*p);
        const double best = valueProfile(*p, 1, {&f, &h}, kProduct, kElimMax, profile);
        expectProbabilities(profile, {0.8, 0.5, 0.6});
        EXPECT_NEAR(fromScaled(kProduct, best), 0.8, 1e-12);
    }
    p->setEvidence(1, 2);
    {
        AssignmentGuard guard(*p);
        const double best = valueProfile(*p, 1, {&f, &h}, kProduct, kElimMax, profile);
        expectProbabilities(profile, {0.6});
        EXPECT_NEAR(fromScaled(kProduct, best), 0.6, 1e-12);
    }
    // A filter lists exactly the allowed values, evidence or not.
    DomainFilter filter;
    filter.reset(p->numVars, p->domainSizes);
    filter.clear(1, 2);
    {
        AssignmentGuard guard(*p);
        valueProfile(*p, 1, {&f, &h}, kProduct, kElimMax, profile, &filter);
        EXPECT_EQ(profile.size(), 2u);
    }
}

// At variable 0 = 1 and variable 1 = 0, f reads entry 2 (3) and h reads entry 0 (10), giving
// product 30 and sum 13. An empty list yields the neutral element, which is 0 in both scales.
TEST(CombineAll, CombinesAtCurrentAssignment) {
    auto p = makeProblem({2, 2});
    Function& f = addTable(*p, {0, 1}, {1, 2, 3, 4});
    Function& h = addTable(*p, {1}, {10, 20});
    Function& logF = addTable(*p, {0, 1}, logs({1, 2, 3, 4}));
    Function& logH = addTable(*p, {1}, logs({10, 20}));
    p->setValue(0, 1);
    p->setValue(1, 0);
    AssignmentGuard guard(*p);
    EXPECT_NEAR(fromScaled(kProduct, combineAll({&logF, &logH}, kProduct)), 30, 1e-12);
    EXPECT_EQ(combineAll({&f, &h}, kSum), 13);
    EXPECT_EQ(combineAll({}, kProduct), 0);  // log10 of 1
    EXPECT_EQ(combineAll({}, kSum), 0);
}

// Ties go to the smallest index. Min and max need a strict gain over their start, so a lone
// 2147483647 under min gives -1. Sum has no best value, an empty profile gives -1, and
// evidenceValue 3 is returned whatever the profile holds.
TEST(BestValue, StrictImprovementAndTiesToSmallest) {
    struct Case {
        std::vector<double> profile;
        int elim;
        int evidenceValue;
        int expected;
    };
    // Max takes its first entry even when it is a zero probability.
    const std::vector<Case> cases = {
        {logs({0.2, 0.7, 0.7}), kElimMax, -1, 1},
        {{5, 3, 3}, kElimMin, -1, 1},
        {{0.2, 0.7, 0.7}, kElimSum, -1, -1},
        {logs({0, 0}), kElimMax, -1, 0},
        {logs({0, 0.5}), kElimMax, -1, 1},
        {{2147483647.0}, kElimMin, -1, -1},
        {{}, kElimMax, -1, -1},
        {logs({0.4}), kElimMax, 3, 3},
        {logs({0}), kElimMax, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.profile) + " elim " + std::to_string(c.elim));
        EXPECT_EQ(bestValue(c.profile, c.elim, c.evidenceValue), c.expected);
    }
}

}  // namespace
