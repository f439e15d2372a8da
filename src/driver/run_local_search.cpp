// Algorithm code 80: the guided local search alone on a network in the
// line-tagged Bayesian-network text format; no summary file.
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "base/timer.h"
#include "driver/answer.h"
#include "driver/params.h"
#include "driver/prepare.h"
#include "driver/runs.h"
#include "model/preprocess.h"
#include "search/aobb/aobb_solver.h"

RunRecord runLocalSearch(const Params& params, RunContext& ctx) {
    RunRecord record;
    AobbSolver solver(0, kProduct, kElimMax);
    OriginalVariables original;
    Preparation how;
    how.format = kFormatBayesText;
    how.requireTree = false;
    how.prune = false;
    record.status = prepareModel(solver, params, ctx.model, how, ctx.out, &original);
    if (!record.status.ok()) return record;
    const double start = timerSeconds();
    // One try of whole seconds; a fraction counts as a second.
    const double limit = ctx.timeLimit ? std::ceil(*ctx.timeLimit) : params.timeLimit;
    const std::vector<std::string> warnings =
        solver.runLocalSearchOnly(1, static_cast<long>(limit), ctx.out, params.verbose);
    ctx.out.flush();
    for (const std::string& line : warnings) ctx.err << line;
    SolveRecord& solve = record.solves.emplace_back();
    solve.seconds = timerSeconds() - start;
    solve.found = static_cast<int>(solver.bestAssignment.size()) == solver.numVars;
    solve.log10 = solver.solutionScaled;
    if (solve.found) solve.assignment = original.inputValues(solver.bestAssignment);
    reportSolve(params, ctx, record, solver.names);
    return record;
}
