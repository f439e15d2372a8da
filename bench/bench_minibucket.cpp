// Full mini-bucket elimination on grid networks: the compile step of the
// static heuristic and the whole of algorithm code 1.
#include <benchmark/benchmark.h>

#include <cmath>
#include <sstream>

#include "grid_model.h"
#include "heuristics/bucket_elimination.h"

namespace {

std::unique_ptr<Problem> makeGrid(int rows, int cols) {
    auto p = std::make_unique<Problem>(0);
    buildGridModel(*p, rows, cols);
    return p;
}

void BM_RunFullGrid30(benchmark::State& state) {
    static std::unique_ptr<Problem> p = makeGrid(30, 30);
    const int iBound = static_cast<int>(state.range(0));
    std::vector<double> profile;
    double value = 0;
    for (auto _ : state) {
        value = p->buckets->runFull(0, 2, iBound, false, profile);
        benchmark::DoNotOptimize(value);
    }
    p->buckets->resetAll();
    state.counters["log10_bound"] = std::log10(value);
    state.counters["induced_width"] = p->inducedWidth;
}

BENCHMARK(BM_RunFullGrid30)->Arg(10)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
