// Table evaluation and variable elimination, the two kernels under every
// heuristic and search step.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "model/function.h"
#include "model/problem.h"
#include "model/table_algebra.h"

namespace {

std::unique_ptr<Problem> makeProblem(const std::vector<int>& domains) {
    auto p = std::make_unique<Problem>(0);
    p->numVars = static_cast<int>(domains.size());
    p->maxDomainSize = *std::max_element(domains.begin(), domains.end());
    p->allocateVariableArrays();
    p->domainSizes = domains;
    return p;
}

Function& addRandomTable(Problem& p, std::vector<int> scope, std::mt19937& rng) {
    auto f = std::make_unique<Function>(p.numFunctions++, std::move(scope));
    f->setOwner(&p);
    f->allocateTable(0);
    std::uniform_real_distribution<double> entry(0.01, 1.0);
    for (double& e : f->table) e = entry(rng);
    Function& ref = *f;
    p.addFunction(std::move(f));
    return ref;
}

// One evaluation per iteration; before it one scope variable steps to its
// next value, as a search does when it moves to a sibling.
void BM_FunctionEvaluate(benchmark::State& state) {
    const int arity = static_cast<int>(state.range(0));
    std::mt19937 rng(1);
    auto p = makeProblem({3, 4, 2, 3, 4, 2, 3, 4});
    std::vector<int> scope{6, 1, 4, 0, 3};
    scope.resize(arity);
    Function& f = addRandomTable(*p, scope, rng);
    for (int v = 0; v < p->numVars; ++v) p->setValue(v, 0);
    int step = 0;
    double sum = 0;
    for (auto _ : state) {
        const int v = scope[step];
        p->value[v] = p->value[v] + 1 == p->domainSizes[v] ? 0 : p->value[v] + 1;
        step = step + 1 == arity ? 0 : step + 1;
        sum += f.evaluate();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FunctionEvaluate)->Arg(4)->Arg(5);

// A bucket of three functions over 16 binary variables plus the eliminated
// variable v (domain 2): two halves of arity 9 and one table over all 17.
// The result has 2^16 entries; per_entry is the time per evaluated table
// entry, i.e. per (result entry, value of v, function).
void BM_Eliminate(benchmark::State& state) {
    const int combine = static_cast<int>(state.range(0));
    const int elim = static_cast<int>(state.range(1));
    const int m = 16, v = 16;
    std::mt19937 rng(2);
    auto p = makeProblem(std::vector<int>(m + 1, 2));
    std::vector<int> low{v}, high{v}, all;
    for (int i = 0; i < m / 2; ++i) low.push_back(i);
    for (int i = m / 2; i < m; ++i) high.push_back(i);
    for (int i = m - 1; i >= 0; --i) all.push_back(i);
    all.push_back(v);
    std::vector<Function*> bucket{&addRandomTable(*p, low, rng), &addRandomTable(*p, high, rng),
                                  &addRandomTable(*p, all, rng)};
    std::vector<int> S(m + 1);
    for (int i = 0; i <= m; ++i) S[i] = i;
    for (auto _ : state) {
        std::unique_ptr<Function> g = eliminate(*p, v, bucket, S, combine, elim);
        benchmark::DoNotOptimize(g->table.data());
    }
    const double entries = double(1 << m) * p->domainSizes[v] * bucket.size();
    state.counters["per_entry"] = benchmark::Counter(
        entries, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Eliminate)
    ->Args({kProduct, kElimMax})
    ->Args({kSum, kElimMin})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
