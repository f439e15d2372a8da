// Depth-first AND/OR branch and bound on a generated 12 x 12 grid network of
// domain 2: static (code 3) and dynamic (code 4) mini-bucket heuristic over
// several i-bounds, without caching and with c-bound 10. Small i-bounds do not
// finish, so every run stops after one second of search; the rate counter
// gives AND nodes expanded per second of CPU time either way.

#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>

#include "base/random.h"
#include "driver/prepare.h"
#include "generators/generators.h"
#include "model/preprocess.h"
#include "search/aobb/aobb_solver.h"
#include "structure/builder.h"
#include "support/solve.h"

namespace {

constexpr long kTimeLimitSeconds = 1;

std::unique_ptr<AobbSolver> gridSolver(std::ostream& sink) {
    resetRandomState();
    auto solver = std::make_unique<AobbSolver>(0, kProduct, kElimMax);
    if (!generateGridNetwork(*solver, 12, 12, 2) || !fillAllTables(*solver, 0)) return nullptr;
    preprocess(*solver);
    if (!prepareStructure(*solver, BuildOptions(), sink).ok) return nullptr;
    return solver;
}

void BM_AobbGrid12(benchmark::State& state) {
    const auto heuristic = static_cast<HeuristicKind>(state.range(0));
    const int iBound = static_cast<int>(state.range(1));
    const int cBound = static_cast<int>(state.range(2));
    std::ostringstream sink;
    std::unique_ptr<AobbSolver> solver = gridSolver(sink);
    if (solver == nullptr) {
        state.SkipWithError("grid generation failed");
        return;
    }
    double nodes = 0;
    double solved = 0;
    RunSettings run = searchSettings(iBound, cBound, heuristic);
    run.timeLimit = kTimeLimitSeconds;
    for (auto _ : state) {
        sink.str("");
        const Outcome outcome = solve(*solver, run, sink);
        nodes += static_cast<double>(solver->nodeCount);
        solved += outcome == Outcome::Solved ? 1 : 0;
    }
    state.counters["width"] = solver->inducedWidth;
    state.counters["and_nodes"] = benchmark::Counter(nodes, benchmark::Counter::kAvgIterations);
    state.counters["and_nodes_per_s"] = benchmark::Counter(nodes, benchmark::Counter::kIsRate);
    state.counters["solved"] = benchmark::Counter(solved, benchmark::Counter::kAvgIterations);
}

// The cost of keeping the assignment (key assignment): the same static runs
// with and without it.
void BM_AobbGrid12Recording(benchmark::State& state) {
    const int iBound = static_cast<int>(state.range(0));
    const int cBound = static_cast<int>(state.range(1));
    std::ostringstream sink;
    std::unique_ptr<AobbSolver> solver = gridSolver(sink);
    if (solver == nullptr) {
        state.SkipWithError("grid generation failed");
        return;
    }
    RunSettings run = searchSettings(iBound, cBound);
    run.timeLimit = kTimeLimitSeconds;
    run.recordAssignment = state.range(2) != 0;
    double nodes = 0;
    for (auto _ : state) {
        sink.str("");
        solve(*solver, run, sink);
        nodes += static_cast<double>(solver->nodeCount);
    }
    state.counters["and_nodes_per_s"] = benchmark::Counter(nodes, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_AobbGrid12Recording)
    ->ArgNames({"ib", "cb", "record"})
    ->ArgsProduct({{6, 8}, {0, 10}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_AobbGrid12)
    ->ArgNames({"heuristic", "ib", "cb"})
    ->ArgsProduct({{0, 1}, {2, 4, 6, 8}, {0, 10}})  // heuristic: 0 static, 1 dynamic
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
