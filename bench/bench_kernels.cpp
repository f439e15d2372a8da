// Table evaluation and variable elimination, the two kernels under every
// heuristic and search step.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

#include "model/function.h"
#include "model/problem.h"
#include "model/table_algebra.h"
#include "model/value_scale.h"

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

// Variable elimination against the fastest loop that does the same
// arithmetic: a flat max-plus pass over aligned arrays that hold every
// (result entry, value) pair of every function in order. Each benchmark
// times that flat loop in the same run, so the figures compare under the
// same machine load: per_entry_ns is CPU ns per (result entry x value x
// function) of eliminate, flat_per_entry_ns the same for the flat loop, and
// ratio their quotient.
struct Shape {
    std::vector<int> domains;              // by variable
    int v;                                 // eliminated variable
    std::vector<std::vector<int>> scopes;  // one per function, in order
};

std::vector<int> range(int from, int to) {
    std::vector<int> r;
    for (int i = from; i < to; ++i) r.push_back(i);
    return r;
}

std::vector<int> with(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The shapes: messages as the mini-bucket engine sees them (scopes in
// increasing index, one large table and smaller ones), the same with the
// eliminated variable first or in the middle, non-binary domains, one
// table alone, a large table whose scope runs against the result's, and
// a small case whose tables stay in the cache.
std::vector<Shape> shapes() {
    std::vector<Shape> s;
    // 0: the eliminated variable last everywhere, binary, 20 kept variables.
    s.push_back({std::vector<int>(21, 2), 20, {range(0, 21), with(range(10, 20), {20}), {5, 20}}});
    // 1: the eliminated variable first (the slowest in every table).
    s.push_back({std::vector<int>(21, 2), 0, {range(0, 21), with({0}, range(1, 11)), {0, 12}}});
    // 2: in the middle, two tables of the same size.
    s.push_back({std::vector<int>(21, 2), 10, {range(0, 21), range(0, 21)}});
    // 3: domain 3, 12 kept variables, three tables.
    s.push_back({std::vector<int>(13, 3), 6, {range(0, 13), range(3, 10), {6, 12}}});
    // 4: domain 5, 8 kept variables, four tables.
    s.push_back({std::vector<int>(9, 5), 8, {range(0, 9), {1, 2, 8}, {4, 8}, {0, 8}}});
    // 5: one table over 21 binary variables.
    s.push_back({std::vector<int>(21, 2), 20, {range(0, 21)}});
    // 6: 16 kept variables, the largest table in reverse order.
    std::vector<int> reversed = range(0, 16);
    std::reverse(reversed.begin(), reversed.end());
    reversed.push_back(16);
    s.push_back({std::vector<int>(17, 2),
                 16,
                 {with({16}, range(0, 8)), with({16}, range(8, 16)), reversed}});
    // 7: shape 0 over 14 kept variables: every table fits in the cache.
    s.push_back({std::vector<int>(15, 2), 14, {range(0, 15), with(range(7, 14), {14}), {5, 14}}});
    return s;
}

double cpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + 1e-9 * t.tv_nsec;
}

struct AlignedFree {
    void operator()(double* d) const { std::free(d); }
};
using AlignedArray = std::unique_ptr<double[], AlignedFree>;

AlignedArray alignedArray(size_t n) {
    const size_t bytes = ((n * sizeof(double) + 63) / 64) * 64;
    return AlignedArray(static_cast<double*>(std::aligned_alloc(64, bytes)));
}

// out[t] = max over j of (0 + a_0[t dv + j] + ... + a_{nf-1}[t dv + j]);
// DV 0 reads the number of values at run time.
template <int NF, int DV>
void flatPass(const std::vector<AlignedArray>& in, double* out, size_t size, int values) {
    const int dv = DV > 0 ? DV : values;
    const double* a[NF];
    for (int f = 0; f < NF; ++f) a[f] = in[f].get();
    for (size_t t = 0; t < size; ++t) {
        double g = kLogZero;
        for (int j = 0; j < dv; ++j) {
            double c = kScaledIdentity;
            for (int f = 0; f < NF; ++f) c += a[f][t * dv + j];
            if (g < c) g = c;
        }
        out[t] = g;
    }
}

template <int NF>
void flatPass(const std::vector<AlignedArray>& in, double* out, size_t size, int dv) {
    if (dv == 2)
        flatPass<NF, 2>(in, out, size, dv);
    else
        flatPass<NF, 0>(in, out, size, dv);
}

// Seconds per flat pass, the best of a few.
double flatSeconds(int nf, size_t size, int dv) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> entry(-3.0, 0.0);
    std::vector<AlignedArray> in;
    for (int f = 0; f < nf; ++f) {
        in.push_back(alignedArray(size * dv));
        for (size_t i = 0; i < size * dv; ++i) in.back()[i] = entry(rng);
    }
    AlignedArray out = alignedArray(size);
    double best = 1e30;
    for (int rep = 0; rep < 7; ++rep) {
        const double start = cpuSeconds();
        switch (nf) {
            case 1:
                flatPass<1>(in, out.get(), size, dv);
                break;
            case 2:
                flatPass<2>(in, out.get(), size, dv);
                break;
            case 3:
                flatPass<3>(in, out.get(), size, dv);
                break;
            default:
                flatPass<4>(in, out.get(), size, dv);
                break;
        }
        benchmark::DoNotOptimize(out.get());
        benchmark::ClobberMemory();
        best = std::min(best, cpuSeconds() - start);
    }
    return best;
}

void BM_EliminateVsFlat(benchmark::State& state) {
    const Shape shape = shapes()[state.range(0)];
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> entry(-3.0, 0.0);
    auto p = makeProblem(shape.domains);
    std::vector<Function*> F;
    std::vector<int> S;
    for (const std::vector<int>& scope : shape.scopes) {
        auto f = std::make_unique<Function>(p->numFunctions++, scope);
        f->setOwner(p.get());
        f->allocateTable(0);
        for (double& e : f->table) e = entry(rng);
        F.push_back(f.get());
        p->addFunction(std::move(f));
        S.insert(S.end(), scope.begin(), scope.end());
    }
    std::sort(S.begin(), S.end());
    S.erase(std::unique(S.begin(), S.end()), S.end());
    size_t size = 1;
    for (int w : S)
        if (w != shape.v) size *= shape.domains[w];
    const int dv = shape.domains[shape.v];
    const int nf = static_cast<int>(F.size());

    const double start = cpuSeconds();
    for (auto _ : state) {
        std::unique_ptr<Function> g = eliminate(*p, shape.v, F, S, kProduct, kElimMax);
        benchmark::DoNotOptimize(g->table.data());
    }
    const double entries = double(size) * dv * nf;
    const double perEntry = (cpuSeconds() - start) * 1e9 / entries / state.iterations();
    const double flat = flatSeconds(nf, size, dv) * 1e9 / entries;
    state.counters["per_entry_ns"] = perEntry;
    state.counters["flat_per_entry_ns"] = flat;
    state.counters["ratio"] = perEntry / flat;
    state.counters["functions"] = nf;
    state.counters["values"] = dv;
    state.counters["result_entries"] = double(size);
}
BENCHMARK(BM_EliminateVsFlat)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

}  // namespace
