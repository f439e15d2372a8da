// Algorithm codes 9 and 10 from a file: best-first AND/OR search over the
// context-minimal graph for every i-bound, then the summary file.
#include <iostream>
#include <vector>

#include "driver/algorithm_codes.h"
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

std::string summaryName(const Params& params) {
    if (!params.summaryStem.empty())
        return formatText("summary_%s.txt", params.summaryStem.c_str());
    return formatText("summary_%s_A%d_PT%d.txt", summaryInputName(params.inputFile).c_str(),
                      params.algorithm, static_cast<int>(params.orderingHeuristic));
}

}  // namespace

RunStatus runBestFirstFromFile(const Params& params) {
    const int code = params.algorithm;
    const AlgorithmCode* codeRow = findAlgorithmCode(code, RunRoutine::BestFirstFromFile);
    if (codeRow == nullptr)
        return RunStatus::failed(formatText("algorithm %d is no best-first search", code));

    AobfSolver solver(0, kProduct, kElimMax);
    OriginalVariables original;
    const RunStatus prepared = prepareFromFile(solver, params, true, true, std::cout, &original);
    if (!prepared.ok()) return prepared;
    if (params.orderingFile.empty() && solver.pseudoTree)
        solver.pseudoTree->writeTreeFile("pseudotree.pt");
    applyHeuristicSettings(solver, params);

    RunSettings run;
    run.heuristic = codeRow->heuristic;
    run.timeLimit = params.timeLimit;
    run.trace = params.verbose;
    run.recordAssignment = !params.assignmentFile.empty();
    run.memoryBudget = params.memoryBudget * 1048576;
    std::vector<ResultRow> rows;
    for (int iBound : reportedIBounds(runIBounds(solver, params), std::cerr)) {
        run.iBound = iBound;
        const RunResult result =
            solveBestFirst(solver, run, std::cout, params.outputFile, std::cerr);
        ResultRow row = startRow(solver, code, iBound);
        row.time = result.searchTime + result.preprocessTime;
        row.wall = row.time + solver.loadTime;
        if (result.outcome == Outcome::OutOfTime) row.time = row.wall = params.timeLimit;
        row.nodes = result.nodes;
        row.cost = result.scaled;
        row.solved = result.outcome == Outcome::Solved;
        row.outOfMemory = result.outcome == Outcome::OutOfMemory;
        rows.push_back(row);
        if (run.recordAssignment)
            writeAssignmentFile(params.assignmentFile, original,
                                row.solved ? &solver.bestAssignment : nullptr, std::cerr);
        std::cout.flush();
    }
    writeSummaryFile(summaryName(params), SummaryLayout{codeRow->summaryLine, true, false, false},
                     solver, rows);
    return RunStatus();
}
