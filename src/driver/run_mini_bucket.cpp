// Algorithm code 1: one mini-bucket elimination pass over the whole network.
#include <cmath>
#include <ostream>

#include "base/search_clock.h"
#include "base/timer.h"
#include "driver/answer.h"
#include "driver/heuristic_settings.h"
#include "driver/params.h"
#include "driver/prepare.h"
#include "driver/report.h"
#include "driver/runs.h"
#include "heuristics/bucket_elimination.h"
#include "model/preprocess.h"
#include "model/value_scale.h"
#include "search/aobb/aobb_solver.h"

namespace {

// The pass is the whole solve: a limit stops it between two buckets.
SolveRecord solveByMiniBuckets(Problem& p, int iBound, double timeLimit, SearchClock& clock,
                               const std::string& valueFile, RunContext& ctx) {
    SolveRecord record;
    record.iBound = iBound;
    const double start = clock.now();
    Deadline deadline = timeLimit > 0 ? Deadline(clock, start, timeLimit) : Deadline();
    std::vector<double> profile;
    const int combine = p.modelKind == 0 ? kProduct : kSum;
    double v = p.buckets->runFullScaled(combine, kElimMax, iBound, false, profile, &deadline);
    record.seconds = clock.now() - start;
    if (deadline.hasPassed()) {
        record.outcome = Outcome::OutOfTime;
        ctx.out << "\nout of time: yes" << formatText("\nCPU time: %g", record.seconds) << "\n";
        if (!valueFile.empty()) writeNoSolutionValue(valueFile, ctx.err);
        return record;
    }
    v = combineScaled(v, p.globalConstantScaled);
    // The natural logarithm of the value, from its scaled form.
    const double ln = combine == kProduct ? v * std::log(10.0) : std::log(v);
    ctx.out << "\nSolution cost: " << formatScaledValue(v, combine) << " ("
            << formatLogarithm(ln, insideDoubleRange(v, combine)) << ")";
    ctx.out << formatText("\nCPU time: %g", record.seconds);
    ctx.out << "\n";
    p.solutionScaled = v;
    p.solutionValue = fromScaled(combine, v);
    record.found = true;
    record.log10 = v;
    if (!valueFile.empty()) writeSolutionValue(valueFile, v, p.modelKind, ctx.err);
    return record;
}

}  // namespace

RunRecord runMiniBucket(const Params& params, RunContext& ctx) {
    RunRecord record;
    if (params.iBounds.empty() && params.heuristicBudget <= 0) {
        record.status = RunStatus::failed("algorithm 1 needs an i-bound: set ib or mbmemory");
        return record;
    }
    AobbSolver solver(0, kProduct, kElimMax);
    Preparation how;
    how.requireTree = false;
    // A tree file numbers the variables of the model the searches solve,
    // the evidence removed: the bound is taken over that model, as the
    // searches' heuristic takes it. Otherwise the evidence stays: evidence
    // buckets condition their functions, so the bound is the one of the
    // network given the evidence.
    how.keepEvidence = params.orderingFile.empty();
    record.status = prepareModel(solver, params, ctx.model, how, ctx.out);
    if (!record.status.ok()) return record;
    applyHeuristicSettings(solver, params);
    const int iBound = chosenIBounds(solver, params, ctx, record).front();
    const double limit = ctx.timeLimit ? *ctx.timeLimit : params.timeLimit;
    SearchClock& clock = ctx.clock != nullptr ? *ctx.clock : processClock();
    record.solves.push_back(solveByMiniBuckets(solver, iBound, limit, clock,
                                               ctx.files ? params.outputFile : std::string(), ctx));
    reportSolve(params, ctx, record, solver.names);
    return record;
}
