// Guided local search on a 30 x 30 grid network (domain 2) and on random
// networks of 500 variables (domain 2, tables with 2 parents): steps per
// second of CPU time, and the best log10 value one second of search reaches
// next to the log10 of the optimum (found once by the depth-first search;
// when that does not finish in its limit, the best value it found and the
// mini-bucket upper bound are shown instead, and "exact" is 0).

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <vector>

#include "base/random.h"
#include "driver/prepare.h"
#include "generators/generators.h"
#include "heuristics/bucket_elimination.h"
#include "localsearch/sls_search.h"
#include "model/function.h"
#include "model/preprocess.h"
#include "search/aobb/aobb_solver.h"
#include "structure/builder.h"
#include "support/solve.h"

namespace {

std::unique_ptr<AobbSolver> network(int which) {
    resetRandomState();
    auto p = std::make_unique<AobbSolver>(0, kProduct, kElimMax);
    const bool made = which == 0   ? generateGridNetwork(*p, 30, 30, 2)
                      : which == 1 ? generateRandomNetwork(*p, 500, 2, 2, 400)
                                   : generateRandomNetwork(*p, 500, 2, 2, 200);
    if (!made || !fillAllTables(*p, 0)) return nullptr;
    preprocess(*p);
    std::ostringstream sink;
    if (!prepareStructure(*p, BuildOptions(), sink).ok) return nullptr;
    return p;
}

// The search's records for a whole model, all variables free, start at 0.
struct SlsModel {
    std::vector<SlsVariable> variables;
    std::vector<SlsPotential> potentials;
    std::vector<SlsPotential*> list;

    explicit SlsModel(const Problem& p) : variables(p.numVars), potentials(p.functions.size()) {
        for (int v = 0; v < p.numVars; ++v) variables[v].allocate(p.domainSizes[v]);
        for (size_t k = 0; k < p.functions.size(); ++k) {
            const Function& f = *p.functions[k];
            potentials[k].build(f.arity, f.scope.data(), f.tableSize, f.table.data(),
                                p.domainSizes);
            list.push_back(&potentials[k]);
        }
    }

    double run(SlsSearch& s, int n) {
        s.setup(n, std::vector<int>(n, 0), variables, list);
        std::vector<int> best;
        double score = 0;
        s.run(best, score);
        return score;
    }
};

void BM_SlsSteps(benchmark::State& state) {
    std::unique_ptr<AobbSolver> p = network(static_cast<int>(state.range(0)));
    if (p == nullptr) {
        state.SkipWithError("generation failed");
        return;
    }
    SlsModel model(*p);
    double steps = 0;
    for (auto _ : state) {
        SlsSearch s;
        s.maxRuns = 1;
        s.maxSteps = 200000;
        model.run(s, p->numVars);
        steps += static_cast<double>(s.totalSteps());
    }
    state.counters["steps_per_s"] = benchmark::Counter(steps, benchmark::Counter::kIsRate);
}

// Reference value of a network: the depth-first search with a large i-bound
// and caching, limited to a minute.
struct Reference {
    double log10Value;
    double log10Upper;
    bool exact;
};

Reference reference(AobbSolver& p) {
    std::ostringstream sink;
    const int iBound = std::min(p.inducedWidth + 1, 18);
    // Before the search: a search that runs out of time leaves its path
    // assigned, and the mini-buckets would condition on it.
    std::vector<double> profile;
    const double upper = p.buckets->runFull(kProduct, kElimMax, iBound, false, profile);
    p.buckets->resetAll();
    RunSettings run = searchSettings(iBound, iBound);
    run.timeLimit = 60;
    const Outcome outcome = solve(p, run, sink);
    return {std::log10(p.solutionValue), std::log10(upper * p.globalConstant),
            outcome == Outcome::Solved};
}

void BM_SlsOneSecond(benchmark::State& state) {
    std::unique_ptr<AobbSolver> p = network(static_cast<int>(state.range(0)));
    if (p == nullptr) {
        state.SkipWithError("generation failed");
        return;
    }
    const Reference ref = reference(*p);
    SlsModel model(*p);
    double best = 0;
    for (auto _ : state) {
        SlsSearch s;
        s.maxRuns = 1;
        s.maxTime = 1;
        best = model.run(s, p->numVars) + std::log10(p->globalConstant);
    }
    state.counters["width"] = p->inducedWidth;
    state.counters["sls_log10"] = best;
    state.counters["opt_log10"] = ref.log10Value;
    state.counters["exact"] = ref.exact ? 1 : 0;
    state.counters["mb_upper_log10"] = ref.log10Upper;
    state.counters["gap_log10"] = ref.log10Value - best;
}

}  // namespace

// Networks: 0 the grid, 1 the random network, 2 a sparser random network
// (200 tables with parents) whose optimum the depth-first search finds.
BENCHMARK(BM_SlsSteps)->ArgName("network")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlsOneSecond)
    ->ArgName("network")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
