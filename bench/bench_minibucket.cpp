// Full mini-bucket elimination on grid networks: the compile step of the
// static heuristic and the whole of algorithm code 1.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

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

double systemSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_stime.tv_sec) + 1e-6 * static_cast<double>(u.ru_stime.tv_usec);
}

// The static heuristic's compile as the searches run it, moment matching
// on, at i-bounds whose messages are megabytes each: the cost of getting
// table memory shows beside the kernel's. Each compile starts from the
// messages the last one left, as a run over several i-bounds does.
// per_entry_ns is CPU ns per message entry the compile keeps; sys_s the
// system time per compile (fresh pages).
void BM_CompileGrid(benchmark::State& state) {
    static std::unique_ptr<Problem> p = makeGrid(40, 40);
    const int iBound = static_cast<int>(state.range(0));
    p->buckets->tightening = Tightening::MomentMatching;
    std::vector<double> profile;
    const double sys0 = systemSeconds();
    for (auto _ : state)
        benchmark::DoNotOptimize(p->buckets->runFullScaled(0, 2, iBound, false, profile));
    const double sys = systemSeconds() - sys0;
    double entries = 0;
    for (const auto& b : p->buckets->buckets)
        for (const Function* f : b->functions)
            if (!f->isOriginal) entries += f->tableSize;
    p->buckets->resetAll();
    p->buckets->tightening = Tightening::None;
    state.counters["entries"] = entries;
    state.counters["per_entry"] = benchmark::Counter(
        entries, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["sys_s"] = sys / static_cast<double>(state.iterations());
    state.counters["induced_width"] = p->inducedWidth;
}

BENCHMARK(BM_CompileGrid)->Arg(18)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace

BENCHMARK_MAIN();
