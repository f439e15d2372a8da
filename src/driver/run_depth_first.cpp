// Algorithm codes 3, 4, 30, 40, 300, 400, 3000, 4000 from a file: depth-first AND/OR (or OR) branch
// and bound for every i-bound and cache bound, then the summary file.
#include <iostream>
#include <vector>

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

bool isOrCode(int code) { return code == 30 || code == 40 || code == 3000 || code == 4000; }
bool isPropagationCode(int code) { return code >= 300; }

const char* algorithmLine(int code) {
    switch (code) {
        case 3:
            return "\nAlgorithm: AOMB w/ HEUR_SMBE\n\n\n";
        case 4:
            return "\nAlgorithm: AOMB w/ HEUR_DMBE\n\n\n";
        case 30:
            return "\nAlgorithm: BBMB w/ HEUR_SMBE\n\n\n";
        case 40:
            return "\nAlgorithm: BBMB w/ HEUR_DMBE\n\n\n";
        case 300:
            return "\nAlgorithm: AOMB+SAT w/ HEUR_SMBE\n\n\n";
        case 400:
            return "\nAlgorithm: AOMB+SAT w/ HEUR_DMBE\n\n\n";
        case 3000:
            return "\nAlgorithm: BBMB+SAT w/ HEUR_SMBE\n\n\n";
        case 4000:
            return "\nAlgorithm: BBMB+SAT w/ HEUR_DMBE\n\n\n";
        default:
            return "";
    }
}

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

int runDepthFirstFromFile(const Params& params) {
    const int code = params.algorithm;
    const bool propagation = isPropagationCode(code);
    const HeuristicKind heuristic = (code == 3 || code == 30 || code == 300 || code == 3000)
                                        ? HeuristicKind::Static
                                        : HeuristicKind::Dynamic;

    AobbSolver solver(0, kProduct, kElimMax);
    OriginalVariables original;
    prepareFromFile(solver, params, !isOrCode(code), true, std::cout, &original);
    applyHeuristicSettings(solver, params);

    RunSettings run;
    run.heuristic = heuristic;
    run.bound = params.localBound;
    run.globalBound = params.globalBound;
    run.propagation = propagation;
    run.timeLimit = params.timeLimit;
    run.trace = params.verbose;
    run.scheme = cachingScheme(params);
    run.recordAssignment = !params.assignmentFile.empty();
    run.anytime = params.anytime;
    run.memoryBudget = params.memoryBudget * 1048576;
    run.gubMaxRuns = 0;
    run.gubMaxSteps = 0;
    std::vector<ResultRow> rows;
    for (int iBound : runIBounds(solver, params)) {
        for (int cBound : params.cacheBounds) {
            run.iBound = iBound;
            run.cacheBound = cBound;
            const RunResult result =
                solveDepthFirst(solver, run, std::cout, params.outputFile, std::cerr);
            ResultRow row = startRow(solver, code, iBound);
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
    writeSummaryFile(summaryName(params), SummaryLayout{algorithmLine(code), false, true, true},
                     solver, rows);
    return 0;
}
