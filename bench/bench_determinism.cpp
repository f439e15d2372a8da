// The zero propagation (determinism = yes) on the networks of benchmarks/,
// with their evidence: the time of one propagation to the fixed point on the
// loaded model, and as counters the variables it fixes (fixed), the values it removes from the
// variables that stay (removed) and whether it proves that no solution has a non-zero value
// (infeasible).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "benchmark_networks.h"
#include "model/determinism.h"
#include "model/loader.h"
#include "model/problem.h"

namespace {

void benchPropagation(benchmark::State& state, const std::string& net, const std::string& ev) {
    Problem p(0);
    if (!load(p, kFormatNetworkWithEvidence, net, &ev).ok()) {
        state.SkipWithError("cannot load the network");
        return;
    }
    for (auto _ : state) {
        LiveValues values = propagateZeros(p);
        benchmark::DoNotOptimize(values.live.data());
    }
    const DeterminismOutcome outcome = applyDeterminism(p);
    state.counters["fixed"] = outcome.fixedVariables;
    state.counters["removed"] = outcome.removedValues;
    state.counters["infeasible"] = outcome.feasible ? 0 : 1;
    state.counters["vars"] = p.numVars;
}

}  // namespace

int main(int argc, char** argv) {
    for (const BenchmarkNetwork& n : benchmarkNetworks(BENCHMARKS_DIR)) {
        benchmark::RegisterBenchmark(("file/" + n.name).c_str(), benchPropagation, n.net.string(),
                                     n.evidence.string())
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
