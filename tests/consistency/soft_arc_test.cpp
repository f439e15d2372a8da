// The soft arc consistency layer: its bounds never fall below the optimum of
// the subproblem they bound (checked by enumeration under random partial
// assignments, at every level and on every model shape), values it removes
// have no completion of non-zero value, and undo restores the state exactly.

#include "consistency/soft_arc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "model/function.h"
#include "model/problem.h"
#include "support/factor_models.h"

namespace {

struct Case {
    const char* name;
    ModelShape shape;
    double scale;  // entries multiplied by it: above 1 makes a Markov network with large entries
};

std::vector<Case> cases() {
    std::vector<Case> out;
    ModelShape dag;
    dag.variables = 8;
    dag.maxParents = 3;
    out.push_back({"dag", dag, 1});
    ModelShape zeros = dag;
    zeros.zeroShare = 0.35;
    out.push_back({"dag with many zeros", zeros, 1});
    ModelShape coarse = dag;
    coarse.coarse = true;
    out.push_back({"dag with ties", coarse, 1});
    ModelShape grid;
    grid.structure = ModelShape::Structure::Grid;
    grid.rows = 3;
    grid.cols = 3;
    out.push_back({"grid", grid, 1});
    ModelShape factors;
    factors.structure = ModelShape::Structure::Factors;
    factors.variables = 8;
    factors.tables = 7;
    factors.maxArity = 4;
    factors.chain = true;
    factors.maxDomain = 4;
    out.push_back({"markov, large entries", factors, 30});
    ModelShape split = factors;
    split.splitChain = true;
    split.zeroShare = 0.25;
    out.push_back({"markov, two parts, zeros", split, 1});
    return out;
}

// log10 of the largest product of the tables bucketed in Y's subtree over
// the assignments of the subtree's variables that agree with x outside it
// (and with Y = y when y >= 0); -inf when every one is 0.
double subtreeOptimum(const Problem& p, std::vector<int> x, int Y, int y) {
    const int first = p.position[Y];
    const int last = p.subtreeLast[Y];
    std::vector<const Function*> mine;
    for (const auto& f : p.functions) {
        int deepest = -1;
        for (int v : f->scope) deepest = std::max(deepest, p.position[v]);
        if (deepest >= first && deepest <= last) mine.push_back(f.get());
    }
    std::vector<int> vars(p.ordering.begin() + first, p.ordering.begin() + last + 1);
    for (int v : vars) x[v] = 0;
    if (y >= 0) x[Y] = y;
    double best = -HUGE_VAL;
    while (true) {
        double sum = 0;
        for (const Function* f : mine) sum += std::log10(entryAt(p, *f, x));
        best = std::max(best, sum);
        int k = static_cast<int>(vars.size()) - 1;
        for (; k >= 0; --k) {
            const int v = vars[k];
            if (v == Y && y >= 0) continue;
            if (++x[v] < p.domainSizes[v]) break;
            x[v] = 0;
        }
        if (k < 0) return best;
    }
}

// Whether any completion of x (the variables at positions from `from` on)
// has a non-zero product of every table.
bool anyCompletion(const Problem& p, std::vector<int> x, int from) {
    const int n = p.numVars;
    for (int q = from; q < n; ++q) x[p.ordering[q]] = 0;
    while (true) {
        double product = 1;
        for (const auto& f : p.functions) product *= entryAt(p, *f, x);
        if (product > 0) return true;
        int q = n - 1;
        for (; q >= from; --q) {
            const int v = p.ordering[q];
            if (++x[v] < p.domainSizes[v]) break;
            x[v] = 0;
        }
        if (q < from) return false;
    }
}

FactorSpec scaled(FactorSpec m, double factor) {
    for (auto& t : m.tables)
        for (double& e : t) e *= factor;
    return m;
}

constexpr ConsistencyLevel kLevels[] = {ConsistencyLevel::Node, ConsistencyLevel::Arc,
                                        ConsistencyLevel::Directional};

TEST(SoftArcConsistency, BoundsNeverFallBelowTheSubproblemOptimum) {
    std::mt19937 rng(35);
    for (const Case& c : cases())
        for (ConsistencyLevel level : kLevels)
            for (int trial = 0; trial < 12; ++trial) {
                SCOPED_TRACE(std::string(c.name) + " level " +
                             std::to_string(static_cast<int>(level)) + " trial " +
                             std::to_string(trial));
                Problem p(0);
                ASSERT_TRUE(prepareNetwork(p, scaled(randomModel(rng, c.shape), c.scale), true));
                SoftArcConsistency layer;
                if (!layer.build(p, level)) {
                    // Only a model without a solution of non-zero value is refused.
                    EXPECT_FALSE(anyCompletion(p, std::vector<int>(p.numVars, 0), 0));
                    continue;
                }
                EXPECT_LE(bruteForceLog10Mpe(p) - std::log10(p.globalConstant),
                          layer.totalOffset() - layer.rootCost() + 1e-9);
                // Assign a preorder prefix of random values, checking every
                // open subtree's bound before each step.
                std::vector<int> x(p.numVars, 0);
                const int depth = std::uniform_int_distribution<int>(0, p.numVars - 1)(rng);
                for (int q = 0; q <= depth; ++q) {
                    const int Y = p.ordering[q];
                    const double opt = subtreeOptimum(p, x, Y, -1);
                    EXPECT_LE(opt, layer.subtreeLog10Bound(Y) + 1e-9);
                    for (int y = 0; y < p.domainSizes[Y]; ++y) {
                        const double withY = subtreeOptimum(p, x, Y, y);
                        if (!layer.alive(Y, y)) {
                            EXPECT_EQ(withY, -HUGE_VAL) << "value " << y << " removed";
                        } else {
                            EXPECT_LE(withY, layer.subtreeLog10Bound(Y, y) + 1e-9);
                        }
                    }
                    std::vector<int> live;
                    for (int y = 0; y < p.domainSizes[Y]; ++y)
                        if (layer.alive(Y, y)) live.push_back(y);
                    ASSERT_FALSE(live.empty());
                    x[Y] = live[std::uniform_int_distribution<size_t>(0, live.size() - 1)(rng)];
                    if (!layer.assign(Y, x[Y])) {
                        // A wipe-out: no completion of the prefix has a non-zero value.
                        EXPECT_FALSE(anyCompletion(p, x, q + 1));
                        break;
                    }
                }
            }
}

TEST(SoftArcConsistency, UndoRestoresEveryNumber) {
    std::mt19937 rng(7);
    for (const Case& c : cases())
        for (ConsistencyLevel level : kLevels) {
            SCOPED_TRACE(c.name);
            Problem p(0);
            ASSERT_TRUE(prepareNetwork(p, scaled(randomModel(rng, c.shape), c.scale), true));
            SoftArcConsistency layer;
            if (!layer.build(p, level)) continue;
            const std::vector<double> root = layer.snapshot();
            std::vector<std::vector<double>> states{root};
            for (int q = 0; q < p.numVars; ++q) {
                const int Y = p.ordering[q];
                int y = 0;
                while (y < p.domainSizes[Y] && !layer.alive(Y, y)) ++y;
                const bool ok = layer.assign(Y, y);
                states.push_back(layer.snapshot());
                if (!ok) break;
            }
            states.pop_back();
            while (layer.levels() > 0) {
                layer.undo();
                EXPECT_EQ(layer.snapshot(), states.back());
                states.pop_back();
            }
            EXPECT_EQ(layer.snapshot(), root);
        }
}

TEST(SoftArcConsistency, RefusesWhatItCannotServe) {
    std::mt19937 rng(3);
    ModelShape shape;
    Problem costs(1);
    ASSERT_TRUE(prepareNetwork(costs, randomModel(rng, shape), true));
    SoftArcConsistency layer;
    EXPECT_FALSE(layer.build(costs, ConsistencyLevel::Arc));
    Problem p(0);
    ASSERT_TRUE(prepareNetwork(p, randomModel(rng, shape), true));
    EXPECT_FALSE(layer.build(p, ConsistencyLevel::None));
    EXPECT_TRUE(layer.build(p, ConsistencyLevel::Arc));
}

// Directional consistency concentrates a chain's costs where node
// consistency can take them: on a chain of equal pairwise tables that
// prefer disagreement the root bound is the optimum, which projections
// alone do not reach.
TEST(SoftArcConsistency, DirectionalBoundIsTighterOnAChain) {
    FactorSpec m;
    m.domains = {2, 2, 2, 2};
    for (int v = 1; v < 4; ++v) {
        m.scopes.push_back({v - 1, v});
        m.tables.push_back({0.1, 1.0, 1.0, 0.1});
    }
    m.scopes.push_back({0});
    m.tables.push_back({1.0, 0.2});
    m.scopes.push_back({3});
    m.tables.push_back({1.0, 0.3});
    double bound[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        Problem p(0);
        ASSERT_TRUE(prepareNetwork(p, m, true));
        SoftArcConsistency layer;
        ASSERT_TRUE(layer.build(p, k == 0 ? ConsistencyLevel::Arc : ConsistencyLevel::Directional));
        bound[k] = layer.totalOffset() - layer.rootCost();
        if (k == 1) {
            EXPECT_NEAR(bound[k], log10MpeOf(m), 1e-9);
        }
    }
    EXPECT_LT(bound[1], bound[0] - 0.1);
}

// Dead-end elimination on the shifted costs keeps the optimum: the best
// assignment over the values left is the model's optimum, on every shape
// (evidence in the model included, as preprocessing sees it), and a value
// worse everywhere goes.
TEST(SoftArcConsistency, DeadEndEliminationKeepsTheOptimum) {
    std::mt19937 rng(53);
    int removedTotal = 0;
    for (const Case& c : cases())
        for (int trial = 0; trial < 15; ++trial) {
            SCOPED_TRACE(std::string(c.name) + " trial " + std::to_string(trial));
            ModelShape shape = c.shape;
            shape.evidence = trial % 3;
            Problem p(0);
            fillProblem(p, scaled(randomModel(rng, shape), c.scale));
            SoftArcConsistency layer;
            int removed = 0;
            const bool built = layer.buildForPreprocessing(p, ConsistencyLevel::Directional);
            const double optimum = bruteForceLog10Mpe(p);
            if (!built) {
                EXPECT_TRUE(layer.provedEmpty());
                EXPECT_EQ(optimum, -HUGE_VAL);
                continue;
            }
            if (!layer.eliminateDeadEnds(removed)) {
                EXPECT_EQ(optimum, -HUGE_VAL) << "wiped out";
                continue;
            }
            removedTotal += removed;
            double best = -HUGE_VAL;
            forEachAssignment(p, [&](const std::vector<int>& x) {
                for (int v = 0; v < p.numVars; ++v)
                    if (!layer.alive(v, x[v])) return;
                double sum = 0;
                for (const auto& f : p.functions) sum += std::log10(entryAt(p, *f, x));
                best = std::max(best, sum);
            });
            EXPECT_NEAR(best, optimum, 1e-9);
        }
    EXPECT_GT(removedTotal, 0);
    // Y's value 1 is worse than 0 under every value of X.
    FactorSpec m;
    m.domains = {2, 2};
    m.scopes = {{0, 1}, {1}};
    m.tables = {{0.5, 0.4, 0.2, 0.1}, {1.0, 0.9}};
    Problem p(0);
    fillProblem(p, m);
    SoftArcConsistency layer;
    int removed = 0;
    ASSERT_TRUE(layer.buildForPreprocessing(p, ConsistencyLevel::Directional));
    ASSERT_TRUE(layer.eliminateDeadEnds(removed));
    EXPECT_TRUE(layer.alive(1, 0));
    EXPECT_FALSE(layer.alive(1, 1));
}

}  // namespace
