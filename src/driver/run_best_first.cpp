// Algorithm codes 9 and 10 from a file: best-first AND/OR search over the
// context-minimal graph for every i-bound, then the summary file.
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
#include "search/aobf/aobf_solver.h"
#include "structure/pseudo_tree.h"

namespace {

void writeSummary(const Params& params, const AobfSolver& solver,
                  const std::vector<ResultRow>& rows) {
    std::string name;
    if (!params.summaryStem.empty())
        name = formatText("summary_%s.txt", params.summaryStem.c_str());
    else
        name = formatText("summary_%s_A%d_PT%d.txt", summaryInputName(params.inputFile).c_str(),
                          params.algorithm, params.orderingHeuristic);
    std::FILE* f = std::fopen(name.c_str(), "w");
    if (f == nullptr) return;
    const ResultRow model = startRow(solver, params.algorithm, 0);
    std::fprintf(f, "\nAverage induced width: %5.2f", static_cast<double>(model.width));
    std::fprintf(f, "\nAverage pseudo-tree height: %5.2f", static_cast<double>(model.height));
    std::fprintf(f, "\nNumber of instances: %d", 1);
    std::fputs(params.algorithm == 9 ? "\nAlgorithm: AOBF w/ HEUR_SMBE\n\n\n"
                                     : "\nAlgorithm: AOBF w/ HEUR_DMBE\n\n\n",
               f);
    std::fputs("\na,\tib,\tw,\th,\twall\ttime,\tnodes,\tcost,\tsolved", f);
    for (const ResultRow& r : rows) {
        std::fprintf(f, "\n%d,\t%d,\t%d,\t%d,\t%10g,\t%10g,\t%10ld,\t%10g,\t%d", r.code, r.iBound,
                     r.width, r.height, r.wall, r.time, r.nodes, summaryCost(r), r.solved ? 1 : 0);
        if (r.outOfMemory) std::fputs(",\tout of memory", f);
    }
    std::fclose(f);
}

}  // namespace

int runBestFirstFromFile(const Params& params) {
    const int code = params.algorithm;
    const int heuristic = code == 9 ? kHeuristicStatic : kHeuristicDynamic;

    AobfSolver solver(0, kProduct, kElimMax);
    solver.outputFile = params.outputFile;
    solver.recordAssignment = !params.assignmentFile.empty();
    solver.graphBudget = params.memoryBudget * 1048576;
    OriginalVariables original;
    prepareFromFile(solver, params, true, true, std::cout, &original);
    if (params.orderingFile.empty() && solver.pseudoTree)
        solver.pseudoTree->writeTreeFile("pseudotree.pt");
    applyHeuristicSettings(solver, params);

    std::vector<ResultRow> rows;
    for (int iBound : runIBounds(solver, params)) {
        const int outcome =
            solver.run(iBound, heuristic, params.timeLimit, std::cout, params.verbose);
        ResultRow row = startRow(solver, code, iBound);
        row.time = solver.searchTime + solver.preprocessTime;
        row.wall = row.time + solver.loadTime;
        if (outcome == kAobfOutOfTime) row.time = row.wall = params.timeLimit;
        row.nodes = solver.nodeCount;
        row.cost = solver.solutionScaled;
        row.solved = outcome == kAobfSolved;
        row.outOfMemory = outcome == kAobfOutOfMemory;
        rows.push_back(row);
        if (solver.recordAssignment)
            writeAssignmentFile(params.assignmentFile, original,
                                row.solved ? &solver.bestAssignment : nullptr, std::cerr);
        std::cout.flush();
    }
    writeSummary(params, solver, rows);
    return 0;
}
