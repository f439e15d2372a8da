// The depth-first codes from a file: AND/OR (or OR) branch and bound for
// every i-bound and cache bound, then the summary file.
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
#include "search/aobb/aobb_solver.h"

namespace {

// The scheme of every run: the listed one when there is exactly one.
CachingScheme cachingScheme(const Params& params) {
    return params.cachingSchemes.size() == 1 ? params.cachingSchemes.front()
                                             : CachingScheme::Classic;
}

std::string summaryName(const Params& params) {
    if (!params.summaryStem.empty())
        return formatText("summary_%s.txt", params.summaryStem.c_str());
    return formatText("summary_%s_A%d_C%d_PT%d_LUB%d_GUB%d.txt",
                      summaryInputName(params.inputFile).c_str(), params.algorithm,
                      static_cast<int>(cachingScheme(params)),
                      static_cast<int>(params.orderingHeuristic),
                      static_cast<int>(params.localBound), static_cast<int>(params.globalBound));
}

}  // namespace

RunSettings depthFirstSettings(const Params& params, const AlgorithmCode& codeRow) {
    RunSettings run;
    run.heuristic = codeRow.heuristic;
    run.bound = params.localBound;
    run.globalBound = params.globalBound;
    run.propagation = codeRow.propagation;
    run.timeLimit = params.timeLimit;
    run.trace = params.verbose;
    run.scheme = cachingScheme(params);
    run.recordAssignment = !params.assignmentFile.empty();
    run.anytime = params.anytime;
    run.memoryBudget = params.memoryBudget * 1048576;
    run.gubMaxRuns = 0;
    run.gubMaxSteps = 0;
    run.iBoundForTime = params.iBoundForTime;
    run.localSearch = params.localSearch;
    run.consistency = params.consistency;
    return run;
}

RunStatus runDepthFirstFromFile(const Params& params) {
    const int code = params.algorithm;
    const AlgorithmCode* codeRow = findAlgorithmCode(code, RunRoutine::DepthFirstFromFile);
    if (codeRow == nullptr)
        return RunStatus::failed(formatText("algorithm %d is no depth-first search", code));

    AobbSolver solver(0, kProduct, kElimMax);
    OriginalVariables original;
    const RunStatus prepared = prepareFromFile(solver, params, codeRow->space == SearchSpace::AndOr,
                                               true, std::cout, &original);
    if (!prepared.ok()) return prepared;
    applyHeuristicSettings(solver, params);

    RunSettings run = depthFirstSettings(params, *codeRow);
    std::vector<ResultRow> rows;
    for (int iBound : reportedIBounds(runIBounds(solver, params), std::cerr)) {
        for (int cBound : params.cacheBounds) {
            run.iBound = iBound;
            run.cacheBound = cBound;
            const RunResult result =
                solveDepthFirst(solver, run, std::cout, params.outputFile, std::cerr);
            // The i-bound the answer came from, when the run chose it.
            ResultRow row = startRow(solver, code, result.iBound > 0 ? result.iBound : iBound);
            row.cacheBound = cBound;
            row.time = result.searchTime + result.preprocessTime;
            row.wall = row.time + solver.pseudoTreeTime + solver.loadTime;
            row.nodes = result.nodes;
            row.cost = result.scaled;
            row.solved = result.outcome != Outcome::OutOfTime;
            rows.push_back(row);
            // After a time-out the best solution found so far, if any.
            // A model without solution of non-zero value has no assignment to give.
            if (run.recordAssignment)
                writeAssignmentFile(params.assignmentFile, original,
                                    result.found ? &solver.bestAssignment : nullptr, std::cerr);
            std::cout.flush();
        }
    }
    writeSummaryFile(summaryName(params), SummaryLayout{codeRow->summaryLine, false, true, true},
                     solver, rows);
    return RunStatus();
}
