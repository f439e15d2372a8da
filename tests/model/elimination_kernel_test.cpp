// eliminate plans its loops by table layout (blocks in the largest table's
// order, v inside or outside the block, tables read at a unit or constant
// stride, broadcast or through offset lists, a plain odometer for small
// results). Whatever the plan, every entry must be the plain enumeration's
// value bit for bit: the combination formed from 0 in list order and the
// values of v folded in increasing order.
#include "model/elimination_kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "model/function.h"
#include "model/problem.h"
#include "model/table_algebra.h"
#include "model/table_pool.h"
#include "model/value_scale.h"
#include "model_builder.h"

namespace {

// The plain enumeration over the owner's assignment, reading tables with
// Function::evaluate.
std::vector<double> enumerate(Problem& p, int v, const std::vector<Function*>& F,
                              const std::vector<int>& M, int combine, int elim,
                              const DomainFilter* filter) {
    // The owner's assignment is changed while enumerating and restored at the end, so the caller
    // sees p.value unchanged.
    const std::vector<int> saved = p.value;
    std::vector<double> out;
    std::vector<int> counter(M.size(), 0);
    // The loop body runs at least once, so an empty M still yields the one entry of a constant
    // result.
    while (true) {
        for (size_t i = 0; i < M.size(); ++i) p.value[M[i]] = counter[i];
        double g = scaledInitial(combine, elim);
        // Values of v that the filter rejects are skipped; if all are rejected, g stays at its
        // initial value.
        for (int j = 0; j < p.domainSizes[v]; ++j) {
            if (filter != nullptr && !filter->allows(v, j)) continue;
            p.value[v] = j;
            double c = kScaledIdentity;
            // Both kinds of combination are formed by adding the entries of the tables.
            for (const Function* f : F) c += f->evaluate();
            foldScaled(combine, elim, g, c);
        }
        out.push_back(g);
        // The odometer advances the last kept variable fastest, the same order as the result
        // table, and ends once every position has wrapped back to zero.
        int i = static_cast<int>(M.size()) - 1;
        for (; i >= 0; --i) {
            if (++counter[i] < p.domainSizes[M[i]]) break;
            counter[i] = 0;
        }
        if (i < 0) break;
    }
    p.value = saved;
    return out;
}

// Compares the stored bits, so +0 and -0 differ and identical NaNs match, unlike ==.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// One elimination problem: the domains, the variable v to eliminate, the tables' scopes, the
// variables given fixed values, and kept variables that appear in no table.
struct Layout {
    std::string name;
    std::vector<int> domains;
    int v;
    std::vector<std::vector<int>> scopes;  // in list order
    std::vector<int> assigned;             // variables set outside the kept set
    std::vector<int> extraKept = {};       // kept variables in no table
};

// Lets gtest print a failing parameter by its name.
void PrintTo(const Layout& layout, std::ostream* os) { *os << layout.name; }

// The half-open range [from, to).
std::vector<int> range(int from, int to) {
    std::vector<int> r;
    for (int i = from; i < to; ++i) r.push_back(i);
    return r;
}

std::vector<int> reversed(std::vector<int> r) {
    std::reverse(r.begin(), r.end());
    return r;
}

// Layouts that take each path of the planner at least once, small and large.
std::vector<Layout> layouts() {
    // Each layout names the planner path it is meant to reach; e.g. "no tables" keeps only
    // variable 0 and v, so the result has two entries, each the fold of the identity over v's
    // values.
    return {
        {"v last, binary, blocks",
         std::vector<int>(13, 2),
         12,
         {range(0, 13), {3, 12}, range(6, 13)},
         {}},
        {"v first, binary, blocks",
         std::vector<int>(13, 2),
         0,
         {range(0, 13), {0, 5}, {0, 11, 12}},
         {}},
        {"v in the middle", std::vector<int>(13, 2), 6, {range(0, 13), range(4, 9), {6}}, {}},
        {"largest table reversed",
         std::vector<int>(12, 2),
         11,
         {{11, 0, 1, 2}, reversed(range(0, 12)), {5, 11}},
         {}},
        {"largest table lacks v", std::vector<int>(12, 2), 11, {range(0, 11), {2, 11}, {11}}, {}},
        {"ternary, three tables", std::vector<int>(9, 3), 4, {range(0, 9), {8, 4, 0}, {4, 6}}, {}},
        {"mixed domains with ones",
         {2, 3, 1, 5, 2, 1, 4, 2, 3},
         3,
         {range(0, 9), {3, 1, 8}, {6, 3}, {2, 3, 5}},
         {}},
        {"one table", std::vector<int>(12, 2), 5, {range(0, 12)}, {}},
        {"six tables",
         std::vector<int>(11, 2),
         10,
         {range(0, 11), {10, 0}, {1, 10}, {2, 3, 10}, {9, 10}, {10}},
         {}},
        {"domain of v above the block", {2, 2, 2, 2, 2, 600}, 5, {range(0, 6), {0, 5}}, {}},
        {"a large domain kept", {700, 2, 3}, 1, {{0, 1, 2}, {1, 0}}, {}},
        {"assigned variables inside the scopes",
         std::vector<int>(14, 2),
         7,
         {range(0, 14), {1, 7, 9}, {13, 7}},
         {2, 9, 13}},
        {"small: two variables", {3, 2}, 1, {{0, 1}}, {}},
        {"small: only v", {4}, 0, {{0}, {0}}, {}},
        {"small: assigned and reversed", {2, 3, 2, 2}, 2, {{3, 2, 1, 0}, {2, 0}}, {1}},
        {"no tables", {2, 3}, 1, {}, {}, {0}},
        {"a result large enough for reused storage",
         std::vector<int>(15, 2),
         14,
         {range(0, 15), {3, 14}},
         {}},
        {"kept variables in no table",
         std::vector<int>(12, 2),
         3,
         {range(3, 9), {3}},
         {},
         {0, 1, 10, 11}},
    };
}

// The layout's tables, filled at random, and the variables they range over
// once the layout's assigned ones have their values (sorted, with v).
std::vector<Function*> fillLayout(Problem& p, const Layout& layout, int combine, std::mt19937& rng,
                                  std::vector<int>& S) {
    // S starts with the extra kept variables and v, gathers every scope, loses the assigned
    // variables, and is then sorted and deduplicated.
    std::vector<Function*> F;
    S = layout.extraKept;
    S.push_back(layout.v);
    for (const std::vector<int>& scope : layout.scopes) {
        Function& f = addTable(p, scope, {});
        // The table is sized from the scope and then overwritten entry by entry.
        f.allocateTable(0);
        // Zero probabilities (minus infinity) and ties included.
        for (double& e : f.table) {
            const int r = static_cast<int>(rng() % 23);
            // Product entries are kLogZero or a multiple of -0.125; sum entries are 0 to 3 in
            // steps of 0.5, so ties are frequent.
            e = combine == kProduct ? (r == 0 ? kLogZero : -0.125 * r) : 0.5 * (r % 7);
        }
        F.push_back(&f);
        S.insert(S.end(), scope.begin(), scope.end());
    }
    for (int w : layout.assigned) {
        // The assigned variables keep these values in p.value, where both eliminate and enumerate
        // read them.
        p.setValue(w, static_cast<int>(rng() % layout.domains[w]));
        S.erase(std::remove(S.begin(), S.end(), w), S.end());
    }
    std::sort(S.begin(), S.end());
    S.erase(std::unique(S.begin(), S.end()), S.end());
    return F;
}

class EliminationKernel : public ::testing::TestWithParam<Layout> {};

TEST_P(EliminationKernel, MatchesEnumerationBitForBit) {
    const Layout& layout = GetParam();
    // Each pairing of combination and elimination tested against every layout.
    const int ops[][2] = {
        {kProduct, kElimMax}, {kProduct, kElimSum}, {kSum, kElimMin}, {kSum, kElimSum}};
    std::mt19937 rng(7);
    for (const auto& op : ops) {
        const int combine = op[0], elim = op[1];
        auto p = makeProblem(layout.domains, combine == kProduct ? 0 : 1);
        std::vector<int> S;
        const std::vector<Function*> F = fillLayout(*p, layout, combine, rng, S);
        std::vector<int> M;
        // M is the expected result scope: the kept variables without v, in sorted order.
        for (int w : S)
            if (w != layout.v) M.push_back(w);

        // some forbids the odd values of v, so a v of domain 1 is left unfiltered; none forbids
        // every value; all only resets, clearing nothing.
        DomainFilter some;
        some.reset(p->numVars, p->domainSizes);
        for (int j = 1; j < p->domainSizes[layout.v]; j += 2) some.clear(layout.v, j);
        DomainFilter none;
        none.reset(p->numVars, p->domainSizes);
        for (int j = 0; j < p->domainSizes[layout.v]; ++j) none.clear(layout.v, j);
        const DomainFilter all = [&] {
            DomainFilter d;
            d.reset(p->numVars, p->domainSizes);
            return d;
        }();
        const DomainFilter* filters[] = {nullptr, &all, &some, &none};
        for (const DomainFilter* filter : filters) {
            SCOPED_TRACE("combine " + std::to_string(combine) + " elim " + std::to_string(elim) +
                         (filter == nullptr ? " unfiltered"
                          : filter == &all  ? " all allowed"
                          : filter == &some ? " some allowed"
                                            : " none allowed"));
            const std::vector<int> before = p->value;
            auto g = eliminate(*p, layout.v, F, S, combine, elim, filter);
            // eliminate must restore the owner's assignment.
            EXPECT_EQ(p->value, before);
            ASSERT_EQ(g->scope, M);
            const std::vector<double> expected =
                enumerate(*p, layout.v, F, M, combine, elim, filter);
            // Storage handed back by a pool holds whatever the last table
            // left there: every entry must be written.
            TablePool pool;
            // The pooled vector is filled with NaN, so any entry that eliminate fails to write
            // stays NaN and fails the bit comparison.
            pool.give(std::vector<double>(expected.size(), std::nan("")));
            auto reused = eliminate(*p, layout.v, F, S, combine, elim, filter, &pool);
            for (const Function* result : {g.get(), reused.get()}) {
                ASSERT_EQ(result->table.size(), expected.size());
                // Counts every mismatch but reports only the first three.
                int wrong = 0;
                for (size_t t = 0; t < expected.size(); ++t)
                    if (!sameBits(result->table[t], expected[t]) && ++wrong <= 3)
                        ADD_FAILURE() << "entry " << t << ": " << result->table[t] << " instead of "
                                      << expected[t];
                EXPECT_EQ(wrong, 0);
            }
        }
    }
}

// Turns the layout's name into a test name by replacing each character that is not a letter or
// digit with '_'.
std::string layoutName(const ::testing::TestParamInfo<Layout>& info) {
    std::string name;
    for (char c : info.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Layouts, EliminationKernel, ::testing::ValuesIn(layouts()), layoutName);

// The max-marginal plans its blocks the same way but folds every tuple of
// the whole scope into a small result, whose variables may lie anywhere in
// the block or outside it; a subtracted table (the message a mini-bucket
// sent) turns a tuple impossible where it is minus infinity. The result
// must be the plain enumeration's bit for bit.
class MaxMarginalKernel : public ::testing::TestWithParam<Layout> {};

TEST_P(MaxMarginalKernel, MatchesEnumerationBitForBit) {
    const Layout& layout = GetParam();
    std::mt19937 rng(11);
    auto p = makeProblem(layout.domains, 0);
    std::vector<int> S;
    const std::vector<Function*> tables = fillLayout(*p, layout, kProduct, rng, S);
    const std::vector<const Function*> F(tables.begin(), tables.end());
    std::vector<int> withoutV;
    for (int w : S)
        if (w != layout.v) withoutV.push_back(w);
    // The subtracted table spans every kept variable except v, with kLogZero or a multiple of
    // -0.25 in each entry.
    Function& minus = addTable(*p, withoutV, {});
    minus.allocateTable(0);
    for (double& e : minus.table) {
        const int r = static_cast<int>(rng() % 9);
        e = r == 0 ? kLogZero : -0.25 * r;
    }

    // The result scopes run from none through v alone, the first kept variable with v, and the
    // last kept variable, up to all but v and all of S; sorting and deduplicating turns {v, v}
    // into {v} when v is first.
    const std::vector<std::vector<int>> outScopes = {{},         {layout.v}, {S.front(), layout.v},
                                                     {S.back()}, withoutV,   S};
    for (const std::vector<int>& outScope : outScopes) {
        std::vector<int> scope = outScope;
        std::sort(scope.begin(), scope.end());
        scope.erase(std::unique(scope.begin(), scope.end()), scope.end());
        for (const Function* subtracted :
             {static_cast<const Function*>(nullptr), &std::as_const(minus)}) {
            SCOPED_TRACE("result over " + std::to_string(scope.size()) + " variables" +
                         (subtracted != nullptr ? ", message subtracted" : ""));
            // Both tables start at kLogZero, so any tuple that no assignment reaches keeps that
            // value, and tupleIndex reads the owner's current assignment.
            Function out(-1, scope);
            out.setOwner(p.get());
            out.allocateTable(kLogZero);
            Function expected(-1, scope);
            expected.setOwner(p.get());
            expected.allocateTable(kLogZero);

            const std::vector<int> before = p->value;
            std::vector<int> counter(S.size(), 0);
            while (true) {
                for (size_t i = 0; i < S.size(); ++i) p->value[S[i]] = counter[i];
                double c = kScaledIdentity;
                for (const Function* f : F) c += f->evaluate();
                if (subtracted != nullptr) {
                    const double m = subtracted->evaluate();
                    // Where the message is kLogZero the tuple becomes impossible, instead of
                    // subtracting minus infinity.
                    c = m == kLogZero ? kLogZero : c - m;
                }
                double& o = expected.table[expected.tupleIndex()];
                if (c > o) o = c;
                int i = static_cast<int>(S.size()) - 1;
                for (; i >= 0; --i) {
                    if (++counter[i] < p->domainSizes[S[i]]) break;
                    counter[i] = 0;
                }
                if (i < 0) break;
            }
            p->value = before;

            // foldMaxMarginal must restore p.value just as eliminate does.
            foldMaxMarginal(*p, F, subtracted, S, out);
            EXPECT_EQ(p->value, before);
            for (int t = 0; t < expected.tableSize; ++t)
                ASSERT_TRUE(sameBits(out.table[t], expected.table[t]))
                    << "entry " << t << ": " << out.table[t] << " instead of " << expected.table[t];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, MaxMarginalKernel, ::testing::ValuesIn(layouts()), layoutName);

// Random buckets of every shape: scopes in any order, domains 1 to 4, some
// variables assigned, results from one entry to a few thousand.
TEST(EliminationKernelRandom, BucketsMatchEnumerationBitForBit) {
    // 150 trials with 3 to 11 variables; every third trial uses domains 1 to 2, the others 1 to 4.
    std::mt19937 rng(99);
    for (int trial = 0; trial < 150; ++trial) {
        SCOPED_TRACE(trial);
        const int n = 3 + static_cast<int>(rng() % 9);
        std::vector<int> domains(n);
        for (int& d : domains) d = 1 + static_cast<int>(rng() % (trial % 3 == 0 ? 2 : 4));
        const int combine = trial % 2 == 0 ? kProduct : kSum;
        // Products are maximised and sums minimised.
        const int elim = combine == kProduct ? kElimMax : kElimMin;
        auto p = makeProblem(domains, combine == kProduct ? 0 : 1);
        const int v = static_cast<int>(rng() % n);
        std::vector<Function*> F;
        std::vector<int> S{v};
        const int numFunctions = 1 + static_cast<int>(rng() % 5);
        for (int k = 0; k < numFunctions; ++k) {
            std::vector<int> scope = range(0, n);
            std::shuffle(scope.begin(), scope.end(), rng);
            // Each table keeps 1 to min(n, 8) shuffled variables; v is added back in about three
            // of four cases, so some tables leave it out.
            scope.resize(1 + rng() % std::min(n, 8));
            if (std::find(scope.begin(), scope.end(), v) == scope.end() && rng() % 4 != 0)
                scope.push_back(v);
            Function& f = addTable(*p, scope, {});
            f.allocateTable(0);
            // Entries are multiples of 1/64 between 0 and -999/64.
            for (double& e : f.table) e = -static_cast<double>(rng() % 1000) / 64.0;
            F.push_back(&f);
            S.insert(S.end(), scope.begin(), scope.end());
        }
        std::sort(S.begin(), S.end());
        S.erase(std::unique(S.begin(), S.end()), S.end());
        // In about a third of the trials one kept variable other than v is given a value and
        // dropped from S; as S has no duplicates, one erase removes it.
        if (rng() % 3 == 0) {
            const int w = S[rng() % S.size()];
            if (w != v) {
                p->setValue(w, static_cast<int>(rng() % domains[w]));
                S.erase(std::find(S.begin(), S.end(), w));
            }
        }
        std::vector<int> M;
        for (int w : S)
            if (w != v) M.push_back(w);
        // Random buckets are checked without a filter or a pool.
        auto g = eliminate(*p, v, F, S, combine, elim);
        const std::vector<double> expected = enumerate(*p, v, F, M, combine, elim, nullptr);
        ASSERT_EQ(g->table.size(), expected.size());
        for (size_t t = 0; t < expected.size(); ++t)
            ASSERT_TRUE(sameBits(g->table[t], expected[t]))
                << "entry " << t << ": " << g->table[t] << " instead of " << expected[t];
    }
}

}  // namespace
