// The zero propagation (determinism = yes) on the networks of the shared
// benchmark folder next to the repository, with their evidence: the time of
// one propagation to the fixed point on the loaded model, and as counters
// the variables it fixes (fixed), the values it removes from the variables
// that stay (removed) and whether it proves that no solution has a non-zero
// value (infeasible).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "model/determinism.h"
#include "model/loader.h"
#include "model/problem.h"

namespace {

namespace fs = std::filesystem;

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
    const fs::path shared = SHARED_BENCH_DIR;
    std::vector<fs::path> nets;
    if (fs::is_directory(shared))
        for (const auto& entry : fs::directory_iterator(shared))
            if (entry.path().extension() == ".net") nets.push_back(entry.path());
    std::sort(nets.begin(), nets.end());
    for (const fs::path& net : nets) {
        fs::path ev = net;
        ev.replace_extension(".ev");
        benchmark::RegisterBenchmark(("file/" + net.stem().string()).c_str(), benchPropagation,
                                     net.string(), ev.string())
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
