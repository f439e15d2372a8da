// Clause propagation on deterministic networks: codes 3 against 300 (AND/OR
// search) and 30 against 3000 (OR search over a chain) on random networks
// with 90 % deterministic rows, coding networks and 8 x 8 grids of domain 4
// whose entries are zero with probability 0.5 or 0.9 (each row keeps one
// non-zero entry, so at most 75 % are zeros). Every solve stops after 5 CPU
// seconds; the counters give the AND nodes,
// whether the search finished and the share of zero entries. BM_Assertion
// measures the engine alone: assertion, collection of the pruned values and
// undo along random paths of the pseudo tree's order, in ns per assertion.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/random.h"
#include "clauses/clause_engine.h"
#include "driver/prepare.h"
#include "generators/generators.h"
#include "model/function.h"
#include "model/preprocess.h"
#include "search/aobb/aobb_solver.h"
#include "structure/builder.h"
#include "support/solve.h"

namespace {

constexpr long kTimeLimitSeconds = 5;
constexpr int kIBound = 6;
constexpr int kCBound = 10;

enum Network : int { kRandom = 0, kCoding = 1, kGridHalf = 2, kGridNinety = 3 };

// Each entry is zero with probability share; a row left without a non-zero
// entry gets one back, so that every parent configuration stays possible.
void zeroEntries(Problem& p, double share) {
    for (auto& f : p.functions) {
        const int d = p.domainSizes[f->scope.back()];
        for (size_t row = 0; row < f->table.size(); row += d) {
            bool any = false;
            for (int j = 0; j < d; ++j) {
                if (randomReal() < share) f->table[row + j] = 0.0;
                any = any || f->table[row + j] != 0.0;
            }
            if (!any) f->table[row + randomInt(d)] = randomReal() + 0.01;
        }
    }
}

bool generate(Problem& p, int network) {
    resetRandomState();
    switch (network) {
        case kRandom:
            return generateRandomNetwork(p, 80, 3, 3, 60) && fillAllTables(p, 1, 90);
        case kCoding:
            return generateCodingNetwork(p, 80, 4);
        default:
            if (!generateGridNetwork(p, 8, 8, 4) || !fillAllTables(p, 0)) return false;
            zeroEntries(p, network == kGridHalf ? 0.5 : 0.9);
            return true;
    }
}

double zeroShare(const Problem& p) {
    double zeros = 0, entries = 0;
    for (const auto& f : p.functions) {
        for (double x : f->table) zeros += x == 0.0 ? 1 : 0;
        entries += static_cast<double>(f->table.size());
    }
    return entries > 0 ? zeros / entries : 0;
}

std::unique_ptr<AobbSolver> solverFor(int network, bool keepTree, std::ostream& sink) {
    auto solver = std::make_unique<AobbSolver>(0, kProduct, kElimMax);
    if (!generate(*solver, network)) return nullptr;
    preprocess(*solver);
    BuildOptions options;
    options.keepTree = keepTree;
    if (!prepareStructure(*solver, options, sink).ok) return nullptr;
    return solver;
}

void BM_Search(benchmark::State& state) {
    const int network = static_cast<int>(state.range(0));
    const int code = static_cast<int>(state.range(1));
    const bool keepTree = code == 3 || code == 300;
    const bool propagation = code >= 300;
    std::ostringstream sink;
    std::unique_ptr<AobbSolver> solver = solverFor(network, keepTree, sink);
    if (solver == nullptr) {
        state.SkipWithError("generation failed");
        return;
    }
    double nodes = 0, solved = 0;
    RunSettings run = searchSettings(kIBound, kCBound);
    run.propagation = propagation;
    run.timeLimit = kTimeLimitSeconds;
    for (auto _ : state) {
        sink.str("");
        const Outcome outcome = solve(*solver, run, sink);
        nodes += static_cast<double>(solver->nodeCount);
        solved += outcome != Outcome::OutOfTime ? 1 : 0;
    }
    state.counters["width"] = solver->inducedWidth;
    state.counters["zeros"] = zeroShare(*solver);
    state.counters["and_nodes"] = benchmark::Counter(nodes, benchmark::Counter::kAvgIterations);
    state.counters["solved"] = benchmark::Counter(solved, benchmark::Counter::kAvgIterations);
    state.counters["log10_value"] = std::log10(solver->solutionValue);
}

// Random root-to-leaf walks over the ordering: at each variable a random
// live value is asserted one level deeper, until a conflict or the end;
// then every level is undone.
void BM_Assertion(benchmark::State& state) {
    const int network = static_cast<int>(state.range(0));
    std::ostringstream sink;
    std::unique_ptr<AobbSolver> solver = solverFor(network, true, sink);
    if (solver == nullptr) {
        state.SkipWithError("generation failed");
        return;
    }
    ClauseEngine engine;
    engine.buildFromModel(*solver);
    if (engine.status() == ClauseEngine::kUnsatisfiable) {
        state.SkipWithError("no solution");
        return;
    }
    DomainFilter domains;
    domains.reset(solver->numVars, solver->domainSizes);
    std::vector<std::pair<int, int>> undo;
    engine.collectPruned(domains, undo);
    std::vector<size_t> undoStart;
    double assertions = 0, pruned = 0, conflicts = 0;
    for (auto _ : state) {
        undo.clear();
        undoStart.clear();
        for (int v : solver->ordering) {
            int live[64];
            int count = 0;
            for (int x = 0; x < solver->domainSizes[v] && count < 64; ++x)
                if (domains.allows(v, x)) live[count++] = x;
            if (count == 0) break;
            undoStart.push_back(undo.size());
            ++engine.decisionLevel;
            const bool ok = engine.assertValue(v, live[randomInt(count)]);
            engine.collectPruned(domains, undo);
            assertions += 1;
            if (!ok) {
                conflicts += 1;
                break;
            }
        }
        pruned += static_cast<double>(undo.size());
        while (engine.decisionLevel > 0) {
            for (size_t i = undoStart.back(); i < undo.size(); ++i)
                domains.set(undo[i].first, undo[i].second);
            undo.resize(undoStart.back());
            undoStart.pop_back();
            engine.undoLevel();
            --engine.decisionLevel;
        }
    }
    state.counters["ns_per_assertion"] = benchmark::Counter(
        assertions * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["pruned_per_assertion"] = pruned / assertions;
    state.counters["conflict_share"] = conflicts / assertions;
}

}  // namespace

BENCHMARK(BM_Search)
    ->ArgNames({"net", "code"})
    ->ArgsProduct({{kRandom, kCoding, kGridHalf, kGridNinety}, {3, 300, 30, 3000}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Assertion)
    ->ArgName("net")
    ->DenseRange(kRandom, kGridNinety)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
