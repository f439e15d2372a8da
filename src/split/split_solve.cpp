#include "split/split_solve.h"

#include <algorithm>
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
                               std::ostream& err, SearchListener* listener) {
    applyHeuristicSettings(solver, params);
    run.trace = listener != nullptr;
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
    r.run = solver.finishRun(listener != nullptr ? *listener : quiet);
    if (r.run.outcome == Outcome::OutOfTime) r.ending = Ending::OutOfTime;
    if (!r.run.found) r.run.scaled = kLogZero;
    if (run.recordAssignment && r.run.found && r.run.scaled != kLogZero)
        r.assignment = original.inputValues(solver.bestAssignment);
    return r;
}

SubproblemResult solveAbove(AobbSolver& solver, const Params& params,
                            const OriginalVariables& original, RunSettings run, double known,
                            std::ostream& err, SearchListener* listener, SharedSolutions* shared) {
    // The solution the run must beat (log10), none when every solution of
    // the subproblem has value 0.
    double beaten = kLogZero;
    if (known != kLogZero && solver.globalConstantScaled != kLogZero) {
        run.knownBound = boundWithSlack(known) - solver.globalConstantScaled;
        beaten = known;
    }
    run.shared = shared;
    SubproblemResult r = solvePrepared(solver, params, original, run, err, listener);
    if (shared != nullptr && shared->received() != kLogZero) {
        r.shared = shared->received();
        beaten = std::max(beaten, r.shared);
    }
    // The search ends at a bound itself when nothing beats it (a value with
    // no assignment of its own, which rounding may put a hair above the
    // bound); out of time, what it found below the bound is beaten by the
    // solution behind the bound. Halfway between a bound and its solution
    // tells them apart.
    const double below = beaten != kLogZero ? beaten - (beaten - boundWithSlack(beaten)) / 2 : 0;
    if (beaten != kLogZero && r.run.found && r.run.scaled < below) {
        if (r.ending == Ending::Solved) r.ending = Ending::BelowBound;
        r.run.found = false;
        r.run.scaled = kLogZero;
        r.assignment.clear();
    }
    return r;
}

SharedSolutions::SharedSolutions(const std::string& dir, const std::string& id, int k, int count,
                                 const AobbSolver& solver, const OriginalVariables& original,
                                 double known)
    : dir_(dir),
      id_(id),
      k_(k),
      count_(count),
      solver_(solver),
      original_(original),
      known_(known),
      published_(kLogZero),
      received_(kLogZero) {
    // A rerun publishes only what beats the run before it.
    PublishedSolution before;
    if (readPublished(dir_, id_, k_, before)) published_ = before.log10;
}

void SharedSolutions::publish(double log10, const std::vector<int>& inputAssignment) {
    if (log10 > published_ && log10 > received_ && log10 > known_ &&
        writePublished(dir_, id_, k_, PublishedSolution{log10, inputAssignment}))
        published_ = log10;
}

double SharedSolutions::exchange(double incumbent, const std::vector<int>& assignment) {
    const double constant = solver_.globalConstantScaled;
    if (constant == kLogZero) return kLogZero;
    const double value = incumbent == kLogZero ? kLogZero : combineScaled(incumbent, constant);
    // Only the search's own solutions: a value handed to it has no
    // assignment behind it.
    if (value != kLogZero && static_cast<int>(assignment.size()) == solver_.numVars)
        publish(value, original_.inputValues(assignment));
    for (int j = 0; j < count_; ++j) {
        PublishedSolution other;
        if (j != k_ && readPublished(dir_, id_, j, other) && other.log10 > received_)
            received_ = other.log10;
    }
    return received_ == kLogZero ? kLogZero : boundWithSlack(received_) - constant;
}

double ProgressLines::best(double scaledIncumbent) const {
    return std::max(scaledIncumbent, known_);
}

void ProgressLines::progress(double /*seconds*/, long nodes, int /*open*/, int /*closed*/,
                             double scaledIncumbent, double scaledBound) {
    std::string text = formatText("%s: %.1f CPU seconds, %ld nodes, best log10 %s", name_.c_str(),
                                  timerSeconds() - start_, nodes,
                                  formatLogarithm(best(scaledIncumbent), true).c_str());
    if (scaledBound != kNoBound) text += ", bound log10 " + formatLogarithm(scaledBound, true);
    if (shared_ != nullptr && shared_->received() != kLogZero)
        text += ", shared log10 " + formatLogarithm(shared_->received(), true);
    out_ << text << std::endl;
}

void ProgressLines::round(int iBound, long nodes, double scaledBound, double scaledIncumbent) {
    out_ << formatText(
                "%s: %.1f CPU seconds, round at i-bound %d ended, %ld nodes, best log10 %s, "
                "bound log10 %s",
                name_.c_str(), timerSeconds() - start_, iBound, nodes,
                formatLogarithm(best(scaledIncumbent), true).c_str(),
                formatLogarithm(scaledBound, true).c_str())
         << std::endl;
}

namespace {

// What a subproblem's solve reads from the folder besides its manifest.
struct SubproblemInputs {
    Params params;
    const AlgorithmCode* code = nullptr;
    SubproblemResult own;  // the split's own result
    std::vector<FixedValue> fixed;
};

RunStatus readSubproblemInputs(const std::string& dir, const Manifest& m, int k,
                               SubproblemInputs& in) {
    if (const RunStatus read = readSplitParams(dir, m, in.params); !read.ok()) return read;
    in.code = depthFirstCode(in.params);
    if (in.code == nullptr)
        return RunStatus::failed(parametersName(dir) + " names no depth-first code");
    if (const std::optional<std::string> fault =
            readResult(resultName(dir, kSplitIndex), m.id, kSplitIndex, in.own))
        return RunStatus::failed(*fault);
    std::vector<int> pairs;
    if (!readSubproblemFixed(dir, m.id, k, pairs))
        return RunStatus::failed(subproblemName(dir, k) + " is missing or damaged");
    for (size_t i = 0; i < pairs.size(); i += 2) in.fixed.push_back({pairs[i], pairs[i + 1]});
    return RunStatus();
}

// The solve of subproblem k, sharing solutions through the folder; a
// budget (positive) bounds its compile and search.
RunStatus solveSubproblem(const std::string& dir, const Manifest& m, int k,
                          const SubproblemInputs& in, SearchClock* clock, double budget,
                          double start, std::ostream& out, std::ostream& err, SubproblemResult& r) {
    AobbSolver solver(0, kProduct, kElimMax);
    OriginalVariables original;
    std::ostringstream preparation;
    // Fixing the cut may leave one function of two or more variables, which
    // has no bisection; the subproblem is solved all the same.
    Preparation how;
    how.keepTree = in.code->space == SearchSpace::AndOr;
    how.oneFunctionTree = true;
    const RunStatus prepared =
        prepareModel(solver, in.params, ModelInstaller(), how, preparation, &original, in.fixed);
    if (!prepared.ok()) return prepared;
    // The assignment goes into the result whatever the settings: the combine
    // takes no value that its assignment does not score.
    RunSettings run = runSettings(in.params, *in.code);
    run.recordAssignment = true;
    run.clock = clock;
    const bool budgetBinds = budget > 0 && (run.timeLimit <= 0 || budget < run.timeLimit);
    if (budgetBinds) run.timeLimit = budget;
    const double ownValue = in.own.run.found ? in.own.run.scaled : kLogZero;
    SharedSolutions shared(dir, m.id, k, m.count, solver, original, ownValue);
    // What the subproblems solved before this one found prunes from the start.
    shared.exchange(kLogZero, {});
    const double known = std::max(ownValue, shared.received());
    out << formatText("subproblem %d of %d: %d variables to search above log10 %s\n", k, m.count,
                      solver.numVars, formatLogarithm(known, true).c_str())
        << std::flush;
    ProgressLines progress(out, "subproblem " + std::to_string(k), start, &shared);
    r = solveAbove(solver, in.params, original, run, known, err, &progress, &shared);
    if (r.run.found && r.run.scaled != kLogZero) shared.publish(r.run.scaled, r.assignment);
    if (budgetBinds && r.ending == Ending::OutOfTime) r.ending = Ending::Budget;
    return RunStatus();
}

}  // namespace

RunStatus runSubproblem(const std::string& dir, const std::string& index, std::ostream& out,
                        std::ostream& err, SearchClock* clock, double budget) {
    const double start = timerSeconds();
    int k = 0;
    if (const RunStatus number = parseSubproblemNumber(index, k); !number.ok()) return number;
    Manifest m;
    if (const RunStatus read = readManifest(dir, m); !read.ok()) return read;
    if (k >= m.count) {
        out << formatText("subproblem %d: nothing to solve (the split has %d subproblems)\n", k,
                          m.count);
        return RunStatus();
    }
    SubproblemInputs in;
    if (const RunStatus read = readSubproblemInputs(dir, m, k, in); !read.ok()) return read;
    SubproblemResult r;
    if (budget == 0) {
        // Nothing searched: all of it goes to the second round.
        r.ending = Ending::Budget;
        r.run.outcome = Outcome::OutOfTime;
        r.run.scaled = kLogZero;
        r.modelKind = in.own.modelKind;
    } else if (const RunStatus solved =
                   solveSubproblem(dir, m, k, in, clock, budget, start, out, err, r);
               !solved.ok()) {
        return solved;
    }
    r.cpuSeconds = timerSeconds() - start;
    const std::string key = std::to_string(k);
    if (!writeResult(dir, m.id, key, r))
        return RunStatus::failed("cannot write " + resultName(dir, key));
    out << formatText("subproblem %d of %d: %s, log10 %s, %ld nodes, %.4f CPU seconds\n", k,
                      m.count, endingWord(r.ending), formatLogarithm(r.run.scaled, true).c_str(),
                      r.run.nodes, r.cpuSeconds);
    return RunStatus();
}
