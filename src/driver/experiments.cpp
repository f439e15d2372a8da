// The experiments that run when no input file is given: a series of generated
// instances, each solved for every listed bound, then one summary file.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <vector>

#include "base/random.h"
#include "driver/experiment_instances.h"
#include "driver/experiment_rows.h"
#include "driver/params.h"
#include "driver/prepare.h"
#include "driver/report.h"
#include "driver/runs.h"
#include "driver/search_report.h"
#include "driver/shard.h"
#include "driver/shard_merge.h"
#include "search/aobb/aobb_solver.h"
#include "search/aobf/aobf_solver.h"
#include "structure/builder.h"
#include "structure/components.h"

namespace {

// The best-first experiment draws again while its instances are
// disconnected; settings that never give a connected one end here instead
// of drawing forever.
constexpr int kMaxDrawsPerInstance = 1000;

// Whether instance i of the series (0-based) is solved by this process: all
// of them, or the shard's share.
bool solvesInstance(const std::optional<Shard>& shard, int instance) {
    return !shard || shard->solves(instance);
}

HeuristicKind heuristicOf(int code) {
    return (code == 3 || code == 30 || code == 300 || code == 3000 || code == 9)
               ? HeuristicKind::Static
               : HeuristicKind::Dynamic;
}

// The fields every row of one instance shares.
ExperimentRow instanceRow(const Problem& p, int instance, int code) {
    ExperimentRow row;
    row.instance = instance;
    row.code = code;
    row.width = std::max(p.inducedWidth, 0);
    row.height = std::max(p.pseudoTreeDepth, 0);
    return row;
}

// ---- the calls into the solvers, one per experiment kind ----

// The figures of the depth-first or OR run that just ended.
ExperimentRow branchAndBoundRow(const RunResult& result, ExperimentRow row) {
    row.time = result.searchTime + result.preprocessTime;
    row.preprocessTime = result.preprocessTime;
    row.nodes = result.nodes;
    row.cost = result.scaled;
    row.solved = result.outcome != Outcome::OutOfTime;
    return row;
}

RunSettings runSettings(const Params& params, const ExperimentRow& row) {
    RunSettings run;
    run.iBound = row.iBound;
    run.cacheBound = row.cacheBound;
    run.heuristic = heuristicOf(params.algorithm);
    run.timeLimit = params.timeLimit;
    run.trace = params.verbose;
    return run;
}

ExperimentRow experimentDepthFirst(AobbSolver& solver, const Params& params, CachingScheme scheme,
                                   ExperimentRow row) {
    const int code = params.algorithm;
    RunSettings run = runSettings(params, row);
    run.scheme = scheme;
    if (code == 300 || code == 400) {
        run.propagation = true;
    } else {
        solver.gubMaxRuns = 0;
        solver.gubMaxSteps = 0;
        run.bound = params.localBound;
        run.globalBound = params.globalBound;
    }
    return branchAndBoundRow(solveDepthFirst(solver, run, std::cout, params.outputFile, std::cerr),
                             row);
}

ExperimentRow experimentOr(AobbSolver& solver, const Params& params, ExperimentRow row) {
    const RunSettings run = runSettings(params, row);
    return branchAndBoundRow(solveDepthFirst(solver, run, std::cout, params.outputFile, std::cerr),
                             row);
}

ExperimentRow experimentBestFirst(AobfSolver& solver, const Params& params, ExperimentRow row) {
    const RunResult result =
        solveBestFirst(solver, runSettings(params, row), std::cout, params.outputFile, std::cerr);
    row.solved = result.outcome == Outcome::Solved;
    row.time = result.outcome == Outcome::OutOfTime ? params.timeLimit
                                                    : result.searchTime + result.preprocessTime;
    row.nodes = result.nodes;
    row.cost = result.value;
    row.memory = result.memoryBytes;
    return row;
}

// ---- one instance ----

void configure(AobbSolver& solver, const Params& params) {
    solver.anytime = params.anytime;
    solver.cacheBudget = params.memoryBudget * 1048576;
}

void configure(AobfSolver& solver, const Params& params) {
    solver.graphBudget = params.memoryBudget * 1048576;
}

// The next instance of the series in a fresh solver; the best-first
// experiment keeps only connected ones.
template <class Solver>
std::unique_ptr<Solver> drawInstance(ExperimentKind kind, const Params& params) {
    for (int draw = 0; draw < kMaxDrawsPerInstance; ++draw) {
        auto solver = std::make_unique<Solver>(0, kProduct, kElimMax);
        std::string error;
        if (!generateExperimentInstance(*solver, kind, params, &error)) failRun(error);
        if (kind != ExperimentKind::BestFirst || isConnected(*solver)) {
            configure(*solver, params);
            return solver;
        }
    }
    failRun(
        formatText("no connected instance in %d draws: the best-first experiment needs "
                   "settings that give connected networks",
                   kMaxDrawsPerInstance));
}

void buildInstanceTree(Problem& problem, const Params& params, bool keepTree, int number) {
    BuildOptions options;
    options.treeMethod = params.orderingHeuristic;
    options.orderingTries = params.orderingTries;
    options.keepTree = keepTree;
    const BuildResult built = prepareStructure(problem, options, std::cout);
    if (!built.ok) failBuild(built);
    std::cout << "\nInstance: " << number;
}

// Solves instance i (0-based) for every setting of the bounds, appending
// its rows.
void solveInstance(AobbSolver& solver, ExperimentKind kind, const Params& params, int i,
                   std::vector<ExperimentRow>& rows) {
    const ExperimentRow base = instanceRow(solver, i, params.algorithm);
    if (kind == ExperimentKind::Or) {
        for (int iBound : params.iBounds) {
            ExperimentRow row = base;
            row.iBound = iBound;
            rows.push_back(experimentOr(solver, params, row));
            std::cout.flush();
        }
        return;
    }
    const std::vector<CachingScheme> schemes =
        params.cachingSchemes.empty() ? std::vector<CachingScheme>{CachingScheme::Classic}
                                      : params.cachingSchemes;
    for (size_t s = 0; s < schemes.size(); ++s) {
        for (int iBound : params.iBounds)
            for (int cacheBound : params.cacheBounds) {
                // Without caching the scheme makes no difference: one run is enough.
                if (cacheBound == 0 && s > 0) continue;
                ExperimentRow row = base;
                row.cachingScheme = static_cast<int>(schemes[s]);
                row.iBound = iBound;
                row.cacheBound = cacheBound;
                rows.push_back(experimentDepthFirst(solver, params, schemes[s], row));
                std::cout.flush();
            }
    }
}

void solveInstance(AobfSolver& solver, ExperimentKind, const Params& params, int i,
                   std::vector<ExperimentRow>& rows) {
    const ExperimentRow base = instanceRow(solver, i + 1, params.algorithm);
    for (int iBound : params.iBounds) {
        ExperimentRow row = base;
        row.iBound = iBound;
        rows.push_back(experimentBestFirst(solver, params, row));
        std::cout.flush();
    }
}

// Draws every instance of the series in order, solves those this process
// solves, and writes the summary of their rows.
template <class Solver>
int runExperiment(ExperimentKind kind, const Params& params) {
    const std::string error = experimentSettingsError(kind, params);
    if (!error.empty()) failRun(error);
    const std::optional<Shard> shard = selectedShard(params);
    std::vector<ExperimentRow> rows;
    ExperimentTotals totals;
    for (int i = 0; i < params.numInstances; ++i) {
        std::unique_ptr<Solver> solver = drawInstance<Solver>(kind, params);
        if (!solvesInstance(shard, i)) continue;
        // The searches draw too; the next instance must not depend on that.
        const RandomState afterDraw = saveRandomState();
        buildInstanceTree(*solver, params, kind != ExperimentKind::Or, i + 1);
        totals.widthSum += std::max(solver->inducedWidth, 0);
        totals.heightSum += std::max(solver->pseudoTreeDepth, 0);
        solveInstance(*solver, kind, params, i, rows);
        restoreRandomState(afterDraw);
        if (shard) reportShardProgress(*shard, i + 1, params.numInstances);
    }
    finishExperiment(kind, params, rows, totals);
    return 0;
}

bool isOrCode(int code) { return code == 30 || code == 40 || code == 3000 || code == 4000; }

}  // namespace

int runDepthFirstExperiment(const Params& params) {
    return isOrCode(params.algorithm)
               ? runExperiment<AobbSolver>(ExperimentKind::Or, params)
               : runExperiment<AobbSolver>(ExperimentKind::DepthFirst, params);
}

int runBestFirstExperiment(const Params& params) {
    return runExperiment<AobfSolver>(ExperimentKind::BestFirst, params);
}
