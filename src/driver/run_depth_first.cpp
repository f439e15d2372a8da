// The depth-first codes: AND/OR (or OR) branch and bound for every i-bound
// and cache bound, then the summary file.
#include <ostream>
#include <vector>

#include "driver/algorithm_codes.h"
#include "driver/answer.h"
#include "driver/assignment.h"
#include "driver/heuristic_settings.h"
#include "driver/params.h"
#include "driver/prepare.h"
#include "driver/report.h"
#include "driver/runs.h"
#include "driver/search_report.h"
#include "driver/summary.h"
#include "model/preprocess.h"
#include "search/aobb/aobb_solver.h"

namespace {

// Outside the stem case, the name encodes as integers the algorithm, the caching scheme held by
// run, the ordering heuristic, and the local and global bound settings. The loop never changes the
// scheme, so run after the loop gives the same name as before it.
std::string summaryName(const Params& params, const RunSettings& run) {
    if (!params.summaryStem.empty())
        return formatText("summary_%s.txt", params.summaryStem.c_str());
    return formatText("summary_%s_A%d_C%d_PT%d_LUB%d_GUB%d.txt",
                      summaryInputName(params.inputFile).c_str(), params.algorithm,
                      static_cast<int>(run.scheme), static_cast<int>(params.orderingHeuristic),
                      static_cast<int>(params.localBound), static_cast<int>(params.globalBound));
}

// Unlike the best-first row, wall also adds the pseudo-tree time and a time-out keeps the measured
// time. solved means only that the search did not run out of time, so NoSolution and OutOfMemory
// rows count as solved. The i-bound comes from the record, which may hold the one the run chose.
ResultRow depthFirstRow(const AobbSolver& solver, int code, const SolveRecord& record,
                        const RunResult& result) {
    ResultRow row = startRow(solver, code, record.iBound);
    row.cacheBound = record.cacheBound;
    row.time = result.searchTime + result.preprocessTime;
    row.wall = row.time + solver.pseudoTreeTime + solver.loadTime;
    row.nodes = result.nodes;
    row.cost = result.scaled;
    row.solved = result.outcome != Outcome::OutOfTime;
    return row;
}

}  // namespace

RunRecord runDepthFirst(const Params& params, RunContext& ctx) {
    RunRecord record;
    const int code = params.algorithm;
    const AlgorithmCode* codeRow = findAlgorithmCode(code, RunRoutine::DepthFirstFromFile);
    if (codeRow == nullptr) {
        record.status =
            RunStatus::failed(formatText("algorithm %d is no depth-first search", code));
        return record;
    }
    AobbSolver solver(0, kProduct, kElimMax);
    OriginalVariables original;
    Preparation how;
    // Only AND/OR codes ask preparation to keep the pseudo tree.
    how.keepTree = codeRow->space == SearchSpace::AndOr;
    record.status = prepareModel(solver, params, ctx.model, how, ctx.out, &original);
    if (!record.status.ok()) return record;
    applyHeuristicSettings(solver, params);

    RunSettings run = runSettings(params, *codeRow);
    RunSettings shown = run;
    applyContext(run, ctx);
    const std::string valueFile = ctx.files ? params.outputFile : std::string();
    std::vector<ResultRow> rows;
    // Each pair of i-bound and cache bound is one solve, with i-bound as the outer loop: two
    // i-bounds and three cache bounds give six solves, six rows and six result blocks. An empty
    // cache-bound list runs nothing and leaves the summary without rows.
    for (int iBound : chosenIBounds(solver, params, ctx, record)) {
        for (int cBound : params.cacheBounds) {
            run.iBound = shown.iBound = iBound;
            run.cacheBound = shown.cacheBound = cBound;
            const RunResult result =
                solveDepthFirst(solver, run, shown, ctx.out, valueFile, ctx.err, ctx.events);
            SolveRecord& solve =
                record.solves.emplace_back(solveRecord(result, original, solver.bestAssignment));
            // The i-bound the answer came from, when the run chose it.
            solve.iBound = result.iBound > 0 ? result.iBound : iBound;
            solve.cacheBound = cBound;
            rows.push_back(depthFirstRow(solver, code, solve, result));
            // After a time-out the best solution found so far, if any.
            // A model without solution of non-zero value has no assignment to give.
            if (ctx.files && !params.assignmentFile.empty())
                writeAssignmentFile(params.assignmentFile, original,
                                    result.found ? &solver.bestAssignment : nullptr, ctx.err,
                                    params.namedAssignment ? &solver.names : nullptr);
            // reportSolve receives the whole record after each solve, and its last entry is the
            // solve just added.
            reportSolve(params, ctx, record, solver.names);
            ctx.out.flush();
        }
    }
    // The summary is written once, after every pair has been solved.
    if (ctx.files)
        writeSummaryFile(ctx.path(summaryName(params, run)),
                         SummaryLayout{codeRow->summaryLine, false, true, true}, solver, rows);
    return record;
}
