// Dominated values leave the domains; the MPE value and an optimal
// assignment (read back in the input's values) must survive, checked
// against exhaustive enumeration.
#include "model/dominance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "model_builder.h"
#include "support/oracle.h"

namespace {

struct Case {
    std::string name;
    std::vector<int> domains;
    std::vector<std::vector<int>> scopes;
    std::vector<std::vector<double>> tables;
    std::vector<std::pair<int, int>> evidence;
    std::vector<std::vector<int>> kept;  // input values that stay, per variable
};

TEST(Dominance, RemovesExactlyTheDominatedValues) {
    const std::vector<Case> cases = {
        {"a prior keeps its best value", {3}, {{0}}, {{0.2, 0.5, 0.3}}, {}, {{1}}},
        {"of equal values the smaller stays", {3}, {{0}}, {{0.4, 0.2, 0.4}}, {}, {{0}}},
        {"no value better for every parent value",
         {2, 2},
         {{0, 1}},
         {{0.9, 0.1, 0.2, 0.8}},
         {},
         {{0, 1}, {0, 1}}},
        {"evidence decides the row",
         {2, 3},
         {{0, 1}},
         {{0.2, 0.7, 0.1, 0.5, 0.1, 0.4}},
         {{0, 0}},
         {{0, 1}, {1}}},
        {"better in the product of the tables, not in each",
         {2, 2},
         {{0}, {0, 1}},
         {{0.2, 0.8}, {0.5, 0.5, 0.4, 0.6}},
         {},
         {{1}, {1}}},
        {"a negative entry leaves its variables alone",
         {2, 2},
         {{0}, {0, 1}},
         {{0.1, 0.9}, {1, -1, 1, 1}},
         {},
         {{0, 1}, {0, 1}}},
        {"a variable in no table keeps one value", {2, 3}, {{0}}, {{0.3, 0.7}}, {}, {{1}, {0}}},
        {"zeros of one value", {2, 3}, {{0, 1}}, {{0, 0.5, 0.5, 0, 0.2, 0.8}}, {}, {{1}, {2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = makeProblem(c.domains);
        for (size_t k = 0; k < c.scopes.size(); ++k) addTable(*p, c.scopes[k], c.tables[k]);
        for (auto [v, a] : c.evidence) p->setEvidence(v, a);
        const DominanceOutcome outcome = pruneDominatedValues(*p);
        int removed = 0;
        for (int v = 0; v < p->numVars; ++v) {
            std::vector<int> kept;
            for (int k = 0; k < p->domainSizes[v]; ++k)
                kept.push_back(outcome.inputValue[v].empty() ? k : outcome.inputValue[v][k]);
            if (!p->isEvidence(v)) {
                EXPECT_EQ(kept, c.kept[v]) << "variable " << v;
            }
            removed += c.domains[v] - p->domainSizes[v];
        }
        EXPECT_EQ(outcome.removedValues, removed);
        for (const auto& f : p->functions) EXPECT_EQ(f->computeTableSize(), f->tableSize);
    }
}

// Comparing the values of a variable costs pairs of values times rows; the
// pruning stops where that would cost far more than reading the model (a
// thousand values in one small table), keeping every value from there on:
// the variable at hand and those after it.
TEST(Dominance, StopsWhereComparingWouldCostFarMoreThanReading) {
    const struct {
        int values;
        int removed;  // of variable 0, then variable 1 is looked at
        int kept1;
    } cases[] = {{500, 499, 1}, {1200, 0, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values);
        auto p = makeProblem({c.values, 3});
        std::vector<double> prior(c.values);
        for (int k = 0; k < c.values; ++k) prior[k] = (k + 1.0) / c.values;
        addTable(*p, {0}, prior);
        addTable(*p, {1}, {0.2, 0.5, 0.3});
        EXPECT_EQ(pruneDominatedValues(*p).removedValues, c.removed + 3 - c.kept1);
        EXPECT_EQ(p->domainSizes[0], c.values - c.removed);
        EXPECT_EQ(p->domainSizes[1], c.kept1);
    }
}

// Random networks with many ties and zeros, some evidence: the MPE value is
// the same before and after, and the best assignment of the pruned model,
// read in the input's values, scores it in the input model.
TEST(Dominance, KeepsTheMpeValueAndAnOptimalAssignment) {
    std::mt19937 rng(5);
    int removedSomewhere = 0;
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        const int n = 2 + static_cast<int>(rng() % 5);
        std::vector<int> domains(n);
        for (int& d : domains) d = 1 + static_cast<int>(rng() % 4);
        auto build = [&](std::mt19937 gen) {
            auto p = makeProblem(domains);
            const int tables = 1 + static_cast<int>(gen() % 5);
            for (int t = 0; t < tables; ++t) {
                std::vector<int> scope;
                for (int v = 0; v < n; ++v)
                    if (gen() % 3 == 0) scope.push_back(v);
                if (scope.empty()) scope.push_back(static_cast<int>(gen() % n));
                std::shuffle(scope.begin(), scope.end(), gen);
                int64_t size = 1;
                for (int v : scope) size *= domains[v];
                std::vector<double> table(size);
                const double levels[] = {0, 0.25, 0.5, 0.5, 0.75, 1};
                for (double& e : table) e = levels[gen() % 6];
                addTable(*p, scope, table);
            }
            for (int v = 0; v < n; ++v)
                if (gen() % 5 == 0) p->setEvidence(v, static_cast<int>(gen() % domains[v]));
            return p;
        };
        const std::mt19937 start(rng());
        auto input = build(start);
        auto pruned = build(start);
        const double mpe = bruteForceMpe(*input);
        const DominanceOutcome outcome = pruneDominatedValues(*pruned);
        removedSomewhere += outcome.removedValues;
        EXPECT_EQ(bruteForceMpe(*pruned), mpe);

        // The best assignment of the pruned model, by enumeration.
        std::vector<int> x(n, 0), best;
        double bestValue = -1;
        for (int v = 0; v < n; ++v)
            if (pruned->isEvidence(v)) x[v] = pruned->value[v];
        while (true) {
            const double value = assignmentValue(*pruned, x);
            if (value > bestValue) {
                bestValue = value;
                best = x;
            }
            int v = n - 1;
            for (; v >= 0; --v) {
                if (pruned->isEvidence(v)) continue;
                if (++x[v] < pruned->domainSizes[v]) break;
                x[v] = 0;
            }
            if (v < 0) break;
        }
        for (int v = 0; v < n; ++v)
            if (!outcome.inputValue[v].empty()) best[v] = outcome.inputValue[v][best[v]];
        EXPECT_EQ(assignmentValue(*input, best), mpe);
    }
    EXPECT_GT(removedSomewhere, 0);
}

}  // namespace
