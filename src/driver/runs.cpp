/*
 * Builds a search's settings from the parameters and the caller's context, picks the run routine
 * for an algorithm code, and packs a search result into the record a caller receives. runSettings
 * must come before applyContext, so that the context's clock, limit and listener override what the
 * parameters set. solveModel dispatches on the routine in the code's table row, and chosenIBounds
 * prints the i-bound warnings while also collecting them into the record.
 */
#include "driver/runs.h"

#include "base/format.h"
#include "driver/heuristic_settings.h"
#include "model/preprocess.h"

namespace {

// The scheme of every run: the listed one when there is exactly one.
CachingScheme cachingScheme(const Params& params) {
    // With zero or several listed schemes, every run uses Classic: {Adaptive} gives Adaptive,
    // while {Adaptive, Classic} gives Classic.
    return params.cachingSchemes.size() == 1 ? params.cachingSchemes.front()
                                             : CachingScheme::Classic;
}

}  // namespace

std::string RunContext::path(const std::string& name) const {
    // For example, folder "out" and name "summary_x.txt" give "out/summary_x.txt".
    return folder.empty() ? name : folder + "/" + name;
}

RunSettings runSettings(const Params& params, const AlgorithmCode& codeRow) {
    RunSettings run;
    run.heuristic = codeRow.heuristic;
    run.bound = params.localBound;
    run.globalBound = params.globalBound;
    run.propagation = codeRow.propagation;
    run.timeLimit = params.timeLimit;
    run.trace = params.verbose;
    run.scheme = cachingScheme(params);
    // The named assignment and the JSON line show the assignment too.
    run.recordAssignment =
        !params.assignmentFile.empty() || params.showNames || !params.jsonFile.empty();
    run.anytime = params.anytime;
    // The budget parameter is taken in megabytes: multiplying by 1048576 turns 2 into 2097152
    // bytes.
    run.memoryBudget = params.memoryBudget * 1048576;
    // The global bound's local search makes no tries of its own from the
    // parameters.
    run.gubMaxRuns = 0;
    run.gubMaxSteps = 0;
    run.iBoundForTime = params.iBoundForTime;
    run.localSearch = params.localSearch;
    run.consistency = params.consistency;
    return run;
}

void applyContext(RunSettings& run, const RunContext& ctx) {
    if (ctx.clock != nullptr) run.clock = ctx.clock;
    if (ctx.timeLimit) run.timeLimit = *ctx.timeLimit;
    // A listener turns anytime on, so the search reports incumbents for the listener to hear.
    if (ctx.events != nullptr) run.anytime = true;
    // A caller without files takes the assignment from the record.
    if (!ctx.files) run.recordAssignment = true;
}

RunRoutine modelRoutine(int code) {
    const AlgorithmCode* row = findAlgorithmCode(code);
    // An unlisted code maps to None, which solveModel reports as a failure.
    return row != nullptr ? row->withFile : RunRoutine::None;
}

RunRecord solveModel(const Params& params, RunContext& ctx) {
    switch (modelRoutine(params.algorithm)) {
        case RunRoutine::MiniBucket:
            return runMiniBucket(params, ctx);
        case RunRoutine::DepthFirstFromFile:
            return runDepthFirst(params, ctx);
        case RunRoutine::BestFirstFromFile:
            return runBestFirst(params, ctx);
        case RunRoutine::LocalSearchFromFile:
            return runLocalSearch(params, ctx);
        default:
            break;
    }
    RunRecord none;
    none.status = RunStatus::failed(formatText("algorithm %d solves no model", params.algorithm));
    return none;
}

SolveRecord solveRecord(const RunResult& result, const OriginalVariables& original,
                        const std::vector<int>& best) {
    SolveRecord r;
    r.outcome = result.outcome;
    r.found = result.found;
    // NoSolution also counts as optimal, since that outcome comes from a search that finished.
    r.optimal = result.outcome == Outcome::Solved || result.outcome == Outcome::NoSolution;
    r.log10 = result.scaled;
    r.nodes = result.nodes;
    r.seconds = result.preprocessTime + result.searchTime;
    r.iBound = result.iBound;
    // The bound is kept only for runs stopped by time or memory; otherwise it stays at kNoBound.
    if (result.outcome == Outcome::OutOfTime || result.outcome == Outcome::OutOfMemory)
        r.bound = result.bound;
    if (result.found) r.assignment = original.inputValues(best);
    return r;
}

std::vector<int> chosenIBounds(const Problem& p, const Params& params, RunContext& ctx,
                               RunRecord& record) {
    const IBoundChoice choice = runIBounds(p, params);
    record.warnings.insert(record.warnings.end(), choice.warnings.begin(), choice.warnings.end());
    return reportedIBounds(choice, ctx.err);
}
