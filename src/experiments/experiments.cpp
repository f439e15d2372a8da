// The experiments that run when no input file is given: a series of generated
// instances, each solved for every listed bound, then one summary file.
#include "experiments/experiments.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <ostream>
#include <vector>

#include "base/random.h"
#include "driver/algorithm_codes.h"
#include "driver/params.h"
#include "driver/prepare.h"
#include "driver/report.h"
#include "driver/runs.h"
#include "driver/search_report.h"
#include "experiments/experiment_instances.h"
#include "experiments/experiment_rows.h"
#include "experiments/shard.h"
#include "experiments/shard_merge.h"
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

// The row of the experiment's code; the two routines at the end make sure
// it has one before anything else runs.
const AlgorithmCode& codeRow(const Params& params) { return *findAlgorithmCode(params.algorithm); }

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

// The settings of the row's run: the parameters' (driver/runs.h), with the
// row's bounds; the experiments record no assignment and compile once.
RunSettings experimentSettings(const Params& params, const ExperimentRow& row) {
    RunSettings run = runSettings(params, codeRow(params));
    run.iBound = row.iBound;
    run.cacheBound = row.cacheBound;
    run.recordAssignment = false;
    run.iBoundForTime = false;
    return run;
}

ExperimentRow experimentDepthFirst(AobbSolver& solver, const Params& params, CachingScheme scheme,
                                   ExperimentRow row, RunContext& ctx) {
    RunSettings run = experimentSettings(params, row);
    run.scheme = scheme;
    return branchAndBoundRow(solveDepthFirst(solver, run, run, ctx.out, params.outputFile, ctx.err),
                             row);
}

// The OR experiment searches without propagation, caching or outside
// bounds whatever the code.
ExperimentRow experimentOr(AobbSolver& solver, const Params& params, ExperimentRow row,
                           RunContext& ctx) {
    RunSettings run = experimentSettings(params, row);
    run.propagation = false;
    run.scheme = CachingScheme::Classic;
    run.bound = BoundSource::None;
    run.globalBound = GlobalBound::None;
    return branchAndBoundRow(solveDepthFirst(solver, run, run, ctx.out, params.outputFile, ctx.err),
                             row);
}

ExperimentRow experimentBestFirst(AobfSolver& solver, const Params& params, ExperimentRow row,
                                  RunContext& ctx) {
    const RunSettings run = experimentSettings(params, row);
    const RunResult result = solveBestFirst(solver, run, run, ctx.out, params.outputFile, ctx.err);
    row.solved = result.outcome == Outcome::Solved;
    row.outOfMemory = result.outcome == Outcome::OutOfMemory;
    row.time = result.outcome == Outcome::OutOfTime ? params.timeLimit
                                                    : result.searchTime + result.preprocessTime;
    row.nodes = result.nodes;
    row.cost = result.value;
    row.memory = result.memoryBytes;
    return row;
}

// ---- one instance ----

// The next instance of the series in a fresh solver; the best-first
// experiment keeps only connected ones.
template <class Solver>
RunStatus drawInstance(ExperimentKind kind, const Params& params, std::unique_ptr<Solver>& solver) {
    for (int draw = 0; draw < kMaxDrawsPerInstance; ++draw) {
        solver = std::make_unique<Solver>(0, kProduct, kElimMax);
        std::string error;
        if (!generateExperimentInstance(*solver, kind, params, &error))
            return RunStatus::failed(error);
        if (kind != ExperimentKind::BestFirst || isConnected(*solver)) return RunStatus();
    }
    return RunStatus::failed(
        formatText("no connected instance in %d draws: the best-first experiment needs "
                   "settings that give connected networks",
                   kMaxDrawsPerInstance));
}

RunStatus buildInstanceTree(Problem& problem, const Params& params, bool keepTree, int number,
                            RunContext& ctx) {
    BuildOptions options;
    options.treeMethod = params.orderingHeuristic;
    options.orderingTries = params.orderingTries;
    options.keepTree = keepTree;
    const RunStatus built = buildStatus(prepareStructure(problem, options, ctx.out));
    if (!built.ok()) return built;
    ctx.out << "\nInstance: " << number;
    return RunStatus();
}

// Solves instance i (0-based) for every setting of the bounds, appending
// its rows.
void solveInstance(AobbSolver& solver, ExperimentKind kind, const Params& params, int i,
                   std::vector<ExperimentRow>& rows, RunContext& ctx) {
    const ExperimentRow base = instanceRow(solver, i, params.algorithm);
    if (kind == ExperimentKind::Or) {
        for (int iBound : params.iBounds) {
            ExperimentRow row = base;
            row.iBound = iBound;
            rows.push_back(experimentOr(solver, params, row, ctx));
            ctx.out.flush();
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
                rows.push_back(experimentDepthFirst(solver, params, schemes[s], row, ctx));
                ctx.out.flush();
            }
    }
}

void solveInstance(AobfSolver& solver, ExperimentKind, const Params& params, int i,
                   std::vector<ExperimentRow>& rows, RunContext& ctx) {
    const ExperimentRow base = instanceRow(solver, i + 1, params.algorithm);
    for (int iBound : params.iBounds) {
        ExperimentRow row = base;
        row.iBound = iBound;
        rows.push_back(experimentBestFirst(solver, params, row, ctx));
        ctx.out.flush();
    }
}

// Draws every instance of the series in order, solves those this process
// solves, and writes the summary of their rows.
template <class Solver>
RunStatus runExperiment(ExperimentKind kind, const Params& params, RunContext& ctx) {
    const std::string error = experimentSettingsError(kind, params);
    if (!error.empty()) return RunStatus::failed(error);
    const std::optional<Shard> shard = selectedShard(params);
    std::vector<ExperimentRow> rows;
    ExperimentTotals totals;
    for (int i = 0; i < params.numInstances; ++i) {
        std::unique_ptr<Solver> solver;
        const RunStatus drawn = drawInstance<Solver>(kind, params, solver);
        if (!drawn.ok()) return drawn;
        if (!solvesInstance(shard, i)) continue;
        // The searches draw too; the next instance must not depend on that.
        const RandomState afterDraw = saveRandomState();
        const RunStatus built =
            buildInstanceTree(*solver, params, kind != ExperimentKind::Or, i + 1, ctx);
        if (!built.ok()) return built;
        totals.widthSum += std::max(solver->inducedWidth, 0);
        totals.heightSum += std::max(solver->pseudoTreeDepth, 0);
        solveInstance(*solver, kind, params, i, rows, ctx);
        restoreRandomState(afterDraw);
        if (shard) reportShardProgress(ctx.out, *shard, i + 1, params.numInstances);
    }
    return finishExperiment(kind, params, rows, totals, ctx);
}

RunStatus noExperiment(const Params& params, const char* what) {
    return RunStatus::failed(
        formatText("algorithm %d runs no %s experiment", params.algorithm, what));
}

}  // namespace

RunStatus runDepthFirstExperiment(const Params& params, RunContext& ctx) {
    const std::optional<ExperimentKind> kind = experimentKindOfCode(params.algorithm);
    if (!kind || *kind == ExperimentKind::BestFirst) return noExperiment(params, "depth-first");
    return runExperiment<AobbSolver>(*kind, params, ctx);
}

RunStatus runBestFirstExperiment(const Params& params, RunContext& ctx) {
    if (experimentKindOfCode(params.algorithm) != ExperimentKind::BestFirst)
        return noExperiment(params, "best-first");
    return runExperiment<AobfSolver>(ExperimentKind::BestFirst, params, ctx);
}
