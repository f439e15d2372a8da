// Best-first AND/OR search (codes 9 and 10) on a 12x12 binary grid network:
// expanded AND nodes per second, the search graph's memory estimate and the
// process's resident memory.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "grid_model.h"
#include "search/aobf/aobf_solver.h"
#include "support/solve.h"

namespace {

std::unique_ptr<AobfSolver> makeGrid(int rows, int cols) {
    auto s = std::make_unique<AobfSolver>(0, kProduct, kElimMax);
    buildGridModel(*s, rows, cols);
    return s;
}

// A field of /proc/self/status in megabytes (the kernel reports kB).
double statusMegabytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, field.size(), field) == 0)
            return std::stod(line.substr(field.size() + 1)) / 1024.0;
    return -1;
}

void runGrid(benchmark::State& state, HeuristicKind heuristic) {
    static std::unique_ptr<AobfSolver> s = makeGrid(12, 12);
    const int iBound = static_cast<int>(state.range(0));
    long nodes = 0;
    for (auto _ : state) {
        std::ostringstream out;
        solve(*s, searchSettings(iBound, 0, heuristic), out);
        nodes += s->nodeCount;
    }
    state.counters["and_nodes"] = static_cast<double>(s->nodeCount);
    state.counters["and_nodes_per_s"] =
        benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
    state.counters["graph_MB"] = s->peakMemory / 1048576.0;
    state.counters["VmHWM_MB"] = statusMegabytes("VmHWM:");
    state.counters["induced_width"] = s->inducedWidth;
}

void BM_AobfStaticGrid12(benchmark::State& state) { runGrid(state, HeuristicKind::Static); }
void BM_AobfDynamicGrid12(benchmark::State& state) { runGrid(state, HeuristicKind::Dynamic); }

BENCHMARK(BM_AobfStaticGrid12)->Arg(6)->Arg(10)->Arg(14)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AobfDynamicGrid12)->Arg(6)->Arg(10)->Arg(14)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
