// Algorithm codes 9 and 10: best-first AND/OR search over the
// context-minimal graph for every i-bound, then the summary file.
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
#include "search/aobf/aobf_solver.h"
#include "structure/pseudo_tree.h"

namespace {

// A given stem replaces the whole generated part, so stem "x" gives "summary_x.txt". Otherwise the
// name carries the name summaryInputName derives from the input file, the algorithm code, and the
// ordering heuristic as an integer.
std::string summaryName(const Params& params) {
    if (!params.summaryStem.empty())
        return formatText("summary_%s.txt", params.summaryStem.c_str());
    return formatText("summary_%s_A%d_PT%d.txt", summaryInputName(params.inputFile).c_str(),
                      params.algorithm, static_cast<int>(params.orderingHeuristic));
}

// Time is preprocessing plus search, and wall adds the solver's load time. A time-out overwrites
// both with the time limit, so such a row shows the limit rather than the seconds spent. An
// out-of-time row has solved and outOfMemory both false.
ResultRow bestFirstRow(const AobfSolver& solver, int code, int iBound, const RunResult& result,
                       int timeLimit) {
    ResultRow row = startRow(solver, code, iBound);
    row.time = result.searchTime + result.preprocessTime;
    row.wall = row.time + solver.loadTime;
    if (result.outcome == Outcome::OutOfTime) row.time = row.wall = timeLimit;
    row.nodes = result.nodes;
    row.cost = result.scaled;
    row.solved = result.outcome == Outcome::Solved;
    row.outOfMemory = result.outcome == Outcome::OutOfMemory;
    return row;
}

}  // namespace

RunRecord runBestFirst(const Params& params, RunContext& ctx) {
    RunRecord record;
    const int code = params.algorithm;
    // Only a code listed with the best-first routine proceeds; any other code fails before a model
    // is read.
    const AlgorithmCode* codeRow = findAlgorithmCode(code, RunRoutine::BestFirstFromFile);
    if (codeRow == nullptr) {
        record.status = RunStatus::failed(formatText("algorithm %d is no best-first search", code));
        return record;
    }
    AobfSolver solver(0, kProduct, kElimMax);
    OriginalVariables original;
    // original is filled here and later turns the solver's assignments back into the input's
    // values.
    record.status = prepareModel(solver, params, ctx.model, Preparation(), ctx.out, &original);
    if (!record.status.ok()) return record;
    // The pseudo tree is written only when the run writes files, no ordering file was given, and
    // the solver built a tree.
    if (ctx.files && params.orderingFile.empty() && solver.pseudoTree)
        solver.pseudoTree->writeTreeFile(ctx.path("pseudotree.pt"));
    applyHeuristicSettings(solver, params);

    RunSettings run = runSettings(params, *codeRow);
    // shown keeps the parameters' settings for the printed headers, while run receives the
    // context's clock, limit and listener.
    RunSettings shown = run;
    applyContext(run, ctx);
    const std::string valueFile = ctx.files ? params.outputFile : std::string();
    std::vector<ResultRow> rows;
    // Every i-bound reuses the same solver; the solve records and the rows are appended in the
    // same order.
    for (int iBound : chosenIBounds(solver, params, ctx, record)) {
        run.iBound = shown.iBound = iBound;
        const RunResult result =
            solveBestFirst(solver, run, shown, ctx.out, valueFile, ctx.err, ctx.events);
        SolveRecord& solve =
            record.solves.emplace_back(solveRecord(result, original, solver.bestAssignment));
        solve.iBound = iBound;
        rows.push_back(bestFirstRow(solver, code, iBound, result, params.timeLimit));
        // The assignment file is rewritten after every i-bound, so at the end it holds the last
        // solve's assignment, or none when that solve did not finish as Solved.
        if (ctx.files && !params.assignmentFile.empty())
            writeAssignmentFile(params.assignmentFile, original,
                                rows.back().solved ? &solver.bestAssignment : nullptr, ctx.err,
                                params.namedAssignment ? &solver.names : nullptr);
        reportSolve(params, ctx, record, solver.names);
        ctx.out.flush();
    }
    // The summary is written once, after all i-bounds, from the collected rows.
    if (ctx.files)
        writeSummaryFile(ctx.path(summaryName(params)),
                         SummaryLayout{codeRow->summaryLine, true, false, false}, solver, rows);
    return record;
}
