// Algorithm codes 3, 4, 30, 40, 300, 400, 3000, 4000 from a file: depth-first AND/OR (or OR) branch
// and bound for every i-bound and cache bound, then the summary file.
#include <cstdio>
#include <iostream>
#include <vector>

#include "driver/assignment.h"
#include "driver/heuristic_settings.h"
#include "driver/params.h"
#include "driver/prepare.h"
#include "driver/report.h"
#include "driver/runs.h"
#include "driver/summary.h"
#include "model/preprocess.h"
#include "search/aobb/aobb_solver.h"

namespace {

bool isOrCode(int code) { return code == 30 || code == 40 || code == 3000 || code == 4000; }
bool isPropagationCode(int code) { return code >= 300; }

int boundMode(int localBound) { return localBound == 2 ? kBoundLocalSearch : localBound; }

const char* algorithmLine(int code) {
    switch (code) {
        case 3: return "\nAlgorithm: AOMB w/ HEUR_SMBE\n\n\n";
        case 4: return "\nAlgorithm: AOMB w/ HEUR_DMBE\n\n\n";
        case 30: return "\nAlgorithm: BBMB w/ HEUR_SMBE\n\n\n";
        case 40: return "\nAlgorithm: BBMB w/ HEUR_DMBE\n\n\n";
        case 300: return "\nAlgorithm: AOMB+SAT w/ HEUR_SMBE\n\n\n";
        case 400: return "\nAlgorithm: AOMB+SAT w/ HEUR_DMBE\n\n\n";
        case 3000: return "\nAlgorithm: BBMB+SAT w/ HEUR_SMBE\n\n\n";
        case 4000: return "\nAlgorithm: BBMB+SAT w/ HEUR_DMBE\n\n\n";
        default: return "";
    }
}

int cachingScheme(const Params& params) {
    return params.cachingSchemes.size() == 1 ? params.cachingSchemes.front() : 1;
}

void writeSummary(const Params& params, const AobbSolver& solver,
                  const std::vector<ResultRow>& rows) {
    std::string name;
    if (!params.summaryStem.empty())
        name = formatText("summary_%s.txt", params.summaryStem.c_str());
    else
        name = formatText("summary_%s_A%d_C%d_PT%d_LUB%d_GUB%d.txt",
                          summaryInputName(params.inputFile).c_str(), params.algorithm,
                          cachingScheme(params), params.orderingHeuristic,
                          boundMode(params.localBound), params.globalBound);
    std::FILE* f = std::fopen(name.c_str(), "w");
    if (f == nullptr) return;
    const ResultRow model = startRow(solver, params.algorithm, 0);
    std::fprintf(f, "\nAverage induced width: %d", model.width);
    std::fprintf(f, "\nAverage pseudo-tree height: %d", model.height);
    std::fprintf(f, "\nNumber of instances: %d", 1);
    std::fputs(algorithmLine(params.algorithm), f);
    std::fputs("\na,\tib,\tcb,\tw,\th,\twall\ttime,\tnodes,\tcost,\tsolved", f);
    for (const ResultRow& r : rows)
        std::fprintf(f, "\n%d,\t%d,\t%d,\t%d,\t%d,\t%10g,\t%10g,\t%10ld,\t%10g,\t%d", r.code,
                     r.iBound, r.cacheBound, r.width, r.height, r.wall, r.time, r.nodes,
                     summaryCost(r), r.solved ? 1 : 0);
    std::fputs("\n", f);
    std::fclose(f);
}

}  // namespace

int runDepthFirstFromFile(const Params& params) {
    const int code = params.algorithm;
    const bool propagation = isPropagationCode(code);
    const int mode = boundMode(params.localBound);
    const int heuristic = (code == 3 || code == 30 || code == 300 || code == 3000)
                              ? kHeuristicStatic
                              : kHeuristicDynamic;

    AobbSolver solver(0, kProduct, kElimMax);
    solver.outputFile = params.outputFile;
    solver.recordAssignment = !params.assignmentFile.empty();
    solver.anytime = params.anytime;
    solver.cacheBudget = params.memoryBudget * 1048576;
    OriginalVariables original;
    prepareFromFile(solver, params, !isOrCode(code), true, std::cout, &original);
    applyHeuristicSettings(solver, params);

    std::vector<ResultRow> rows;
    for (int iBound : runIBounds(solver, params)) {
        for (int cBound : params.cacheBounds) {
            if (params.cachingSchemes.empty())
                solver.cacheScheme = 1;
            else if (params.cachingSchemes.size() == 1)
                solver.cacheScheme = params.cachingSchemes.front();
            solver.gubMaxRuns = 0;
            solver.gubMaxSteps = 0;
            const int outcome =
                propagation ? solver.runWithPropagation(iBound, cBound, heuristic, params.timeLimit,
                                                        std::cout, params.verbose)
                : params.globalBound == 1
                    ? solver.runWithGlobalBound(iBound, cBound, heuristic, mode, params.timeLimit,
                                                std::cout, params.verbose)
                    : solver.runPlain(iBound, cBound, heuristic, mode, params.timeLimit,
                                      std::cout, params.verbose);
            ResultRow row = startRow(solver, code, iBound);
            row.cacheBound = cBound;
            row.time = solver.searchTime + solver.preprocessTime;
            row.wall = row.time + solver.pseudoTreeTime + solver.loadTime;
            row.nodes = solver.nodeCount;
            row.cost = solver.solutionScaled;
            row.solved = outcome != kOutOfTime;
            rows.push_back(row);
            // After a time-out the best solution found so far, if any.
            // A model without solution of non-zero value has no assignment to give.
            const bool found = outcome == kSolved || (outcome == kOutOfTime && solver.incumbent > kLogZero);
            if (solver.recordAssignment)
                writeAssignmentFile(params.assignmentFile, original,
                                    found ? &solver.bestAssignment : nullptr, std::cerr);
            std::cout.flush();
        }
    }
    writeSummary(params, solver, rows);
    return 0;
}
