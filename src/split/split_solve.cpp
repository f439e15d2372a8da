#include "split/split_solve.h"

#include <ostream>
#include <sstream>

#include "base/format.h"
#include "base/timer.h"
#include "driver/algorithm_codes.h"
#include "driver/heuristic_settings.h"
#include "driver/params.h"
#include "driver/prepare.h"
#include "driver/report.h"
#include "driver/runs.h"
#include "driver/search_report.h"
#include "model/preprocess.h"
#include "model/value_scale.h"
#include "search/aobb/aobb_solver.h"
#include "split/frontier.h"
#include "split/split.h"

const AlgorithmCode* depthFirstCode(const Params& params) {
    return findAlgorithmCode(params.algorithm, RunRoutine::DepthFirstFromFile);
}

SubproblemResult solvePrepared(AobbSolver& solver, const Params& params,
                               const OriginalVariables& original, RunSettings run,
                               std::ostream& err) {
    applyHeuristicSettings(solver, params);
    run.trace = false;
    run.anytime = false;
    run.iBound = reportedIBounds(runIBounds(solver, params), err).front();
    run.cacheBound = params.cacheBounds.front();
    SubproblemResult r;
    r.modelKind = solver.modelKind;
    std::ostringstream engineLines;
    if (!beginDepthFirst(solver, run, engineLines)) {
        // The clause engine proved that no solution has a non-zero value:
        // the value 0 is exact.
        r.run.found = true;
        r.run.scaled = kLogZero;
        return r;
    }
    SearchListener quiet;
    r.run = solver.finishRun(quiet);
    if (r.run.outcome == Outcome::OutOfTime) r.ending = Ending::OutOfTime;
    if (!r.run.found) r.run.scaled = kLogZero;
    if (run.recordAssignment && r.run.found && r.run.scaled != kLogZero)
        r.assignment = original.inputValues(solver.bestAssignment);
    return r;
}

SubproblemResult solveAbove(AobbSolver& solver, const Params& params,
                            const OriginalVariables& original, RunSettings run, double known,
                            std::ostream& err) {
    double bound = kLogZero;
    if (known != kLogZero && solver.globalConstantScaled != kLogZero) {
        run.knownBound = boundWithSlack(known) - solver.globalConstantScaled;
        bound = combineScaled(run.knownBound, solver.globalConstantScaled);
    }
    SubproblemResult r = solvePrepared(solver, params, original, run, err);
    // The search ends at the bound itself when nothing beats it.
    if (r.ending == Ending::Solved && bound != kLogZero && r.run.scaled <= bound) {
        r.ending = Ending::BelowBound;
        r.run.found = false;
        r.run.scaled = kLogZero;
        r.assignment.clear();
    }
    return r;
}

RunStatus runSubproblem(const std::string& dir, const std::string& index, std::ostream& out,
                        std::ostream& err) {
    const double start = timerSeconds();
    int k = 0;
    if (!parseIndex(index, k))
        return RunStatus::failed("the subproblem number must be a whole number, not \"" + index +
                                 "\"");
    Manifest m;
    if (const RunStatus read = readManifest(dir, m); !read.ok()) return read;
    if (k >= m.count) {
        out << formatText("subproblem %d: nothing to solve (the split has %d subproblems)\n", k,
                          m.count);
        return RunStatus();
    }
    Params params;
    if (const RunStatus read = readSplitParams(dir, m, params); !read.ok()) return read;
    const AlgorithmCode* code = depthFirstCode(params);
    if (code == nullptr)
        return RunStatus::failed(parametersName(dir) + " names no depth-first code");
    SubproblemResult own;
    if (const std::optional<std::string> fault =
            readResult(resultName(dir, kSplitIndex), m.id, kSplitIndex, own))
        return RunStatus::failed(*fault);
    std::vector<int> pairs;
    if (!readSubproblemFixed(dir, m.id, k, pairs))
        return RunStatus::failed(subproblemName(dir, k) + " is missing or damaged");
    std::vector<FixedValue> fixed;
    for (size_t i = 0; i < pairs.size(); i += 2) fixed.push_back({pairs[i], pairs[i + 1]});

    AobbSolver solver(0, kProduct, kElimMax);
    OriginalVariables original;
    std::ostringstream preparation;
    // Fixing the cut may leave one function of two or more variables, which
    // has no bisection; the subproblem is solved all the same.
    Preparation how;
    how.keepTree = code->space == SearchSpace::AndOr;
    how.oneFunctionTree = true;
    const RunStatus prepared =
        prepareModel(solver, params, ModelInstaller(), how, preparation, &original, fixed);
    if (!prepared.ok()) return prepared;
    // The assignment goes into the result whatever the settings: the combine
    // takes no value that its assignment does not score.
    RunSettings run = runSettings(params, *code);
    run.recordAssignment = true;
    SubproblemResult r =
        solveAbove(solver, params, original, run, own.run.found ? own.run.scaled : kLogZero, err);
    r.cpuSeconds = timerSeconds() - start;
    const std::string key = std::to_string(k);
    if (!writeResult(dir, m.id, key, r))
        return RunStatus::failed("cannot write " + resultName(dir, key));
    out << formatText("subproblem %d of %d: %s, log10 %s, %ld nodes, %.4f CPU seconds\n", k,
                      m.count, endingWord(r.ending), formatLogarithm(r.run.scaled, true).c_str(),
                      r.run.nodes, r.cpuSeconds);
    return RunStatus();
}
