#include "model/determinism.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "clauses/clause_engine.h"
#include "model/function.h"
#include "model/problem.h"
#include "model_builder.h"
#include "support/factor_models.h"
#include "support/oracle.h"

namespace {

std::vector<int> liveOf(const LiveValues& values, const Problem& p, int v) {
    std::vector<int> live;
    for (int a = 0; a < p.domainSizes[v]; ++a)
        if (values.isLive(v, a)) live.push_back(a);
    return live;
}

// x0 has no value that table (x0, x1) allows with every value of x1 and
// table (x0, x1) forbids x0 = 0 whatever x1 is. No clause of the zero
// entries ever becomes unit without a decision, so unit propagation keeps
// x0 = 0; it has no non-zero entry in its row, so it is removed here.
TEST(Determinism, RemovesAValueThatUnitPropagationKeeps) {
    auto p = makeProblem({2, 3});
    addTable(*p, {0}, {0.5, 0.5});
    addTable(*p, {0, 1}, {0, 0, 0, 0.2, 0.3, 0.5});

    ClauseEngine engine;
    engine.buildFromModel(*p);
    ASSERT_NE(engine.status(), ClauseEngine::kUnsatisfiable);
    EXPECT_NE(engine.valueOf(engine.booleanOf(0, 0)), kFalse);

    const LiveValues values = propagateZeros(*p);
    ASSERT_TRUE(values.feasible);
    EXPECT_EQ(liveOf(values, *p, 0), std::vector<int>{1});
    EXPECT_EQ(liveOf(values, *p, 1), (std::vector<int>{0, 1, 2}));
}

// Copies along a chain listed from its far end, so that the evidence at
// x0 reaches x5 only through tables revised again after their neighbours
// changed; x6 = x5 xor x4 is fixed through a table of three variables.
TEST(Determinism, ReachesTheFixedPointAlongAChain) {
    auto p = makeProblem({2, 2, 2, 2, 2, 2, 2});
    const std::vector<double> copy = {1, 0, 0, 1};
    for (int v = 5; v >= 1; --v) addTable(*p, {v - 1, v}, copy);
    addTable(*p, {4, 5, 6}, {1, 0, 0, 1, 0, 1, 1, 0});
    p->setEvidence(0, 1);

    const LiveValues values = propagateZeros(*p);
    ASSERT_TRUE(values.feasible);
    for (int v = 0; v < 6; ++v) EXPECT_EQ(liveOf(values, *p, v), std::vector<int>{1}) << v;
    EXPECT_EQ(liveOf(values, *p, 6), std::vector<int>{0});
}

TEST(Determinism, FindsWhenNoSolutionHasANonZeroValue) {
    struct Case {
        const char* name;
        std::vector<int> domains;
        std::vector<std::pair<std::vector<int>, std::vector<double>>> tables;
        std::vector<std::pair<int, int>> evidence;
    };
    const std::vector<Case> cases = {
        {"evidence against a copy", {2, 2}, {{{0, 1}, {1, 0, 0, 1}}}, {{0, 0}, {1, 1}}},
        {"table of zeros", {2, 3}, {{{0}, {0.5, 0.5}}, {{1}, {0, 0, 0}}}, {}},
        {"constant zero", {2}, {{{0}, {0.5, 0.5}}, {{}, {0}}}, {}},
        // The evidence at both ends of a chain of copies disagrees.
        {"chain of copies",
         {2, 2, 2},
         {{{0, 1}, {1, 0, 0, 1}}, {{1, 2}, {1, 0, 0, 1}}},
         {{0, 0}, {2, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = makeProblem(c.domains);
        for (const auto& [scope, table] : c.tables) addTable(*p, scope, table);
        for (auto [v, a] : c.evidence) p->setEvidence(v, a);
        ASSERT_EQ(bruteForceMpe(*p), 0.0);
        EXPECT_FALSE(propagateZeros(*p).feasible);

        const DeterminismOutcome outcome = applyDeterminism(*p);
        EXPECT_FALSE(outcome.feasible);
        for (int v = 0; v < p->numVars; ++v) EXPECT_TRUE(p->isEvidence(v)) << v;
        for (auto [v, a] : c.evidence) EXPECT_EQ(p->getValue(v), a);
        EXPECT_EQ(assignmentValue(*p, p->value), 0.0);
    }
}

TEST(Determinism, ApplyFixesVariablesAndZeroesDeadValues) {
    // x0 is evidence 0, whose row forbids x1 = 0; with x1 at 1 or 2 the
    // table over (x1, x2, x3) allows only x2 = 0, so x2 is fixed.
    auto p = makeProblem({2, 3, 2, 1});
    addTable(*p, {0, 1}, {0, 0.5, 0.5, 0.2, 0.3, 0.5});
    Function& pair = addTable(*p, {1, 2, 3}, {0.4, 0.6, 0.7, 0, 0.8, 0});
    Function& prior = addTable(*p, {1}, {0.2, 0.3, 0.5});
    p->setEvidence(0, 0);
    const double mpe = bruteForceMpe(*p);

    const DeterminismOutcome outcome = applyDeterminism(*p);
    EXPECT_TRUE(outcome.feasible);
    EXPECT_EQ(outcome.fixedVariables, 1);
    EXPECT_EQ(outcome.removedValues, 1);
    EXPECT_TRUE(p->isEvidence(2));
    EXPECT_EQ(p->getValue(2), 0);
    EXPECT_FALSE(p->isEvidence(1));
    EXPECT_FALSE(p->isEvidence(3));  // domain size 1: preprocessing removes it anyway
    // x1 = 0 is dead: zeroed in both tables that hold x1.
    EXPECT_EQ(prior.table, (std::vector<double>{0, 0.3, 0.5}));
    EXPECT_EQ(pair.table, (std::vector<double>{0, 0, 0.7, 0, 0.8, 0}));
    EXPECT_DOUBLE_EQ(bruteForceMpe(*p), mpe);
}

TEST(Determinism, CostModelsKeepEveryValue) {
    auto p = makeProblem({2, 2}, 1);
    addTable(*p, {0, 1}, {0, 3, 0, 0}, 1);
    p->setEvidence(0, 1);
    const LiveValues values = propagateZeros(*p);
    EXPECT_TRUE(values.feasible);
    EXPECT_EQ(liveOf(values, *p, 0), std::vector<int>{1});
    EXPECT_EQ(liveOf(values, *p, 1), (std::vector<int>{0, 1}));
}

// Every value used by some complete assignment of non-zero value.
std::vector<std::vector<char>> usedValues(const Problem& p, bool& any) {
    std::vector<std::vector<char>> used(p.numVars);
    for (int v = 0; v < p.numVars; ++v) used[v].assign(p.domainSizes[v], 0);
    std::vector<int> x(p.numVars, 0);
    for (int v = 0; v < p.numVars; ++v)
        if (p.isEvidence(v)) x[v] = p.getValue(v);
    any = false;
    while (true) {
        if (assignmentValue(p, x) > 0) {
            any = true;
            for (int v = 0; v < p.numVars; ++v) used[v][x[v]] = 1;
        }
        int v = p.numVars - 1;
        for (; v >= 0; --v) {
            if (p.isEvidence(v)) continue;
            if (++x[v] < p.domainSizes[v]) break;
            x[v] = 0;
        }
        if (v < 0) return used;
    }
}

// Whether table f has a non-zero entry giving a to scope position i and
// live values to the other positions.
bool supported(const Problem& p, const Function& f, int i, int a, const LiveValues& values) {
    std::vector<int> x(p.numVars, 0);
    for (int index = 0; index < static_cast<int>(f.table.size()); ++index) {
        int rest = index;
        for (int k = f.arity - 1; k >= 0; --k) {
            x[f.scope[k]] = rest % p.domainSizes[f.scope[k]];
            rest /= p.domainSizes[f.scope[k]];
        }
        if (x[f.scope[i]] != a || !(f.table[index] > 0)) continue;
        bool live = true;
        for (int v : f.scope) live = live && values.isLive(v, x[v]);
        if (live) return true;
    }
    return false;
}

// On random networks with many zeros and evidence: no value of a non-zero
// solution is removed, an infeasible verdict is never wrong, every value
// kept has a live non-zero entry in every table over it (the fixed point),
// and applying the result keeps the MPE.
TEST(Determinism, RandomNetworksSoundAndAtTheFixedPoint) {
    std::mt19937 rng(17);
    int infeasible = 0;
    int fixedTotal = 0;
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        const int n = 4 + trial % 5;
        FactorSpec net = randomDag(rng, n, 3, trial % 2 == 0, 0.35 + 0.05 * (trial % 6));
        for (int v = 0; v < n; ++v)
            if (std::uniform_int_distribution<int>(0, 4)(rng) == 0)
                net.evidence.push_back(
                    {v, std::uniform_int_distribution<int>(0, net.domains[v] - 1)(rng)});
        Problem p(0);
        fillProblem(p, net);

        bool any = false;
        const std::vector<std::vector<char>> used = usedValues(p, any);
        const LiveValues values = propagateZeros(p);
        if (!values.feasible) {
            EXPECT_FALSE(any);
            ++infeasible;
        } else {
            for (int v = 0; v < n; ++v) {
                for (int a = 0; a < p.domainSizes[v]; ++a) {
                    EXPECT_TRUE(!used[v][a] || values.isLive(v, a)) << v << "=" << a;
                    if (!values.isLive(v, a)) continue;
                    for (const auto& f : p.functions) {
                        for (int i = 0; i < f->arity; ++i) {
                            if (f->scope[i] != v) continue;
                            EXPECT_TRUE(supported(p, *f, i, a, values))
                                << v << "=" << a << " in table " << f->id;
                        }
                    }
                }
            }
        }
        const double mpe = bruteForceMpe(p);
        const DeterminismOutcome outcome = applyDeterminism(p);
        fixedTotal += outcome.fixedVariables;
        EXPECT_EQ(bruteForceMpe(p), mpe);
    }
    // The networks cover both verdicts and do fix variables.
    EXPECT_GT(infeasible, 0);
    EXPECT_GT(fixedTotal, 0);
}

}  // namespace
