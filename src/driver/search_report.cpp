/*
 * Prints the console blocks of the depth-first and best-first searches and runs each search
 * between its header and its result. solveDepthFirst and solveBestFirst both begin the solver's
 * run, print a header from the shown settings, and finish the run through a PrintingListener. Both
 * then write the value file before printing the result block. The listener prints progress lines
 * as events arrive, passes each event on to the caller's listener when there is one, and records
 * whether its last output ended a line, so that a result block always starts on a new line.
 */
#include "driver/search_report.h"

#include <algorithm>
#include <ostream>
#include <utility>

#include "clauses/clause_engine.h"
#include "driver/report.h"
#include "model/value_scale.h"
#include "search/aobb/aobb_solver.h"
#include "search/aobf/aobf_solver.h"

namespace {

const char* heuristicName(HeuristicKind heuristic) {
    // Static prints as SMBE; every other heuristic kind prints as DMBE.
    return heuristic == HeuristicKind::Static ? "SMBE" : "DMBE";
}

void writeFigures(std::ostream& out, const RunResult& result) {
    out << formatText("\n   CPU time (preproc):\t%12.4f", result.preprocessTime);
    out << formatText("\n   CPU time (search):\t%12.4f", result.searchTime);
    out << formatText("\n   CPU time (total):\t%12.4f", result.preprocessTime + result.searchTime);
    out << formatText("\n   number of nodes:\t\t%ld", result.nodes);
    // Bytes divided by 1048576 give megabytes: for example, 3145728 bytes prints as 3.0000 MB.
    out << formatText("\n   memory usage:\t\t%.4f MB", result.memoryBytes / 1048576);
}

std::string valueWithLogarithm(double scaled, int combine) {
    // The value comes first and its logarithm follows in parentheses; insideDoubleRange tells
    // formatLogarithm whether the value itself fits in a double.
    return formatScaledValue(scaled, combine) + " (" +
           formatLogarithm(scaled, insideDoubleRange(scaled, combine)) + ")";
}

// The cost line above shows 0 when the run stopped before any solution,
// which would read as a proven zero: this line says there is none.
void writeNoSolutionLine(std::ostream& out, const RunResult& result) {
    if (!result.found) out << "\n   no solution found: the cost above stands for none";
}

// After a time-out: the upper bound on the optimum the search held and, with
// a solution, how far (log10) the solution may be from the optimum.
void writeBoundLines(std::ostream& out, const RunResult& result, int combine) {
    // A search that held no bound prints neither line.
    if (result.bound == kNoBound) return;
    out << "\n   bound on the optimum:\t" << valueWithLogarithm(result.bound, combine);
    // The gap is the bound minus the solution in log10, clamped at 0: a bound of -3.2 and a
    // solution of -3.5 print 0.3000. Without a solution, or with a zero-valued one (kLogZero), no
    // gap line appears.
    if (result.found && result.scaled != kLogZero)
        out << formatText("\n   gap (log10):\t\t%.4f", std::max(0.0, result.bound - result.scaled));
}

}  // namespace

void writeDepthFirstHeader(std::ostream& out, const RunSettings& run, int cachedCount) {
    out << "\nAOBB started ...";
    out << formatText("\n   time limit:\t%ld", static_cast<long>(run.timeLimit));
    out << formatText("\n   i-bound:\t%d", run.iBound);
    out << formatText("\n   c-bound:\t%d", run.cacheBound);
    out << formatText("\n   cache sch:\t%s",
                      run.scheme == CachingScheme::Adaptive ? "adaptive" : "classic");
    out << formatText("\n   cache impl:\t%s", "hash");
    // The cached count is shown only for a cache bound above zero.
    if (run.cacheBound > 0) out << formatText("\n   # cached:\t%d", cachedCount);
    out << formatText("\n   heuristic:\t%s", heuristicName(run.heuristic));
    out << formatText("\n   ordering:\t%s", "SVO");
    out << formatText("\n   BCP:\t\t%s", run.propagation ? "true" : "false");
}

void writeDepthFirstResult(std::ostream& out, const RunSettings& run, const RunResult& result,
                           int combine, bool lineEnded) {
    // lineEnded is false when the header's last line, or a listener's partial output, is still
    // open; the result block then starts on a new line.
    if (!lineEnded) out << '\n';
    // Only a time-out reports a best-so-far cost with its no-solution and bound lines; every other
    // outcome prints its cost as the optimal one.
    if (result.outcome == Outcome::OutOfTime) {
        out << "   out of time: yes";
        out << formatText("\n   best solution cost:\t%s",
                          formatScaledValue(result.scaled, combine).c_str());
        writeNoSolutionLine(out, result);
        writeBoundLines(out, result, combine);
    } else {
        out << "   out of time: no";
        out << "\n   optimal solution cost:\t" << valueWithLogarithm(result.scaled, combine);
    }
    // The used i-bound appears only when the run chooses its i-bound to fit the time, and
    // result.iBound then carries that choice.
    if (run.iBoundForTime) out << formatText("\n   i-bound used:\t%d", result.iBound);
    writeFigures(out, result);
    // Cache usage is printed only when propagation is off.
    if (!run.propagation)
        out << formatText("\n   cache usage:\t\t\t%.4f %s", result.cacheUsage, "%");
    out << "\nEND.\n";
}

void writeBestFirstHeader(std::ostream& out, const RunSettings& run) {
    out << "\nAOBF started ..."
        << formatText("\n   time limit:\t%ld", static_cast<long>(run.timeLimit))
        << formatText("\n   i-bound:\t%d", run.iBound) << "\n   search:\tgraph"
        << formatText("\n   heuristic:\t%s", heuristicName(run.heuristic));
}

void writeBestFirstResult(std::ostream& out, const RunResult& result, int combine, bool lineEnded) {
    if (!lineEnded) out << '\n';
    // Only Solved prints as optimal here. Out of time and out of memory both print result.value
    // with %g, not the scaled form that the depth-first block uses.
    if (result.outcome == Outcome::Solved) {
        out << "   out of time: no"
            << "\n   optimal solution cost:\t" << valueWithLogarithm(result.scaled, combine);
    } else {
        out << (result.outcome == Outcome::OutOfTime ? "   out of time: yes"
                                                     : "   out of memory: yes")
            << formatText("\n   best solution cost:\t%g", result.value);
        writeNoSolutionLine(out, result);
    }
    writeFigures(out, result);
    out << "\nEND.\n";
}

void writeEngineStart(std::ostream& out, const EngineStart& start) {
    out << "\nINIT: number of clauses: " << start.clauses
        << "\nINIT: number of variables: " << start.booleans << "\n";
    if (start.unused > 0) out << start.unused << " Variables are defined but not used \n";
    if (start.onePhase > 0) out << start.onePhase << " Variables only appear in one phase.\n";
    // A conflict replaces the count of variables set during preprocessing.
    if (start.conflict)
        out << " CONFLICT during preprocess \n";
    else
        out << start.setAtStart << " vars set during preprocess; \n";
    out.flush();
}

void PrintingListener::line(const std::string& text) {
    // Each line goes out whole, its end included, so that a reader of a pipe
    // sees it at once; the text before it may not have ended its line.
    out_ << (lineEnded_ ? "" : "\n") << text << '\n';
    out_.flush();
    // Ending the line here lets the next line, or the result block, start without an extra
    // newline.
    lineEnded_ = true;
}

// Each listener event prints its line first and then goes to the caller's listener, if one was
// given.
void PrintingListener::globalBound(double scaled) {
    line(formatText("   GUB:\t\t%s (%.4f)", formatScaledValue(scaled, combine_).c_str(), scaled));
    if (events_ != nullptr) events_->globalBound(scaled);
}

void PrintingListener::progress(double seconds, long nodes, int open, int closed,
                                double scaledIncumbent, double scaledBound) {
    std::string text =
        formatText("    -time %10.1f, nodes %ld, open %d, closed %d, cost %s", seconds, nodes, open,
                   closed, formatScaledValue(scaledIncumbent, combine_).c_str());
    // The bound is appended only when the search holds one.
    if (scaledBound != kNoBound)
        text += " (bound " + formatScaledValue(scaledBound, combine_) + ")";
    line(text);
    if (events_ != nullptr)
        events_->progress(seconds, nodes, open, closed, scaledIncumbent, scaledBound);
}

void PrintingListener::graphProgress(double seconds, long nodes, double memoryBytes) {
    line(formatText("    -time %10.1f, nodes %ld, memory %.1fMB", seconds, nodes,
                    memoryBytes / 1048576.0));
    if (events_ != nullptr) events_->graphProgress(seconds, nodes, memoryBytes);
}

void PrintingListener::incumbent(double seconds, long nodes, double log10Value, double log10Bound) {
    // The caller's listener hears every incumbent before the anytime check, so a caller receives
    // incumbents even when the console prints none.
    if (events_ != nullptr) events_->incumbent(seconds, nodes, log10Value, log10Bound);
    if (!anytime_) return;
    // The same solution, valued by a local search and then by the search,
    // can differ in its last bits: a line would announce nothing new.
    std::string value = formatText("%g", log10Value);
    // Values are compared by their %g text. For example, -3.2500000001 and -3.25 both print as
    // -3.25, so the second of the two is not printed.
    if (value == lastIncumbent_) return;
    std::string text = formatText("    -incumbent: time %.4f, nodes %ld, log10 ", seconds, nodes);
    text += value;
    if (log10Bound != kNoBound) text += formatText(" (bound %g)", log10Bound);
    line(text);
    // Only a printed value becomes the last one; skipped values never replace it.
    lastIncumbent_ = std::move(value);
}

void PrintingListener::round(int iBound, long nodes, double scaledBound, double scaledIncumbent) {
    line(formatText("    -round: i-bound %d, nodes %ld, bound %s, cost %s", iBound, nodes,
                    formatScaledValue(scaledBound, combine_).c_str(),
                    formatScaledValue(scaledIncumbent, combine_).c_str()));
    if (events_ != nullptr) events_->round(iBound, nodes, scaledBound, scaledIncumbent);
}

void PrintingListener::roundEnd(int iBound, double seconds, long nodes, bool found,
                                double log10Value, double log10Bound) {
    // In log10 as the incumbent lines are: a value line reads 0 beyond the
    // range of a double.
    std::string text = formatText("    -round end: i-bound %d, time %.4f, nodes %ld, log10 ",
                                  iBound, seconds, nodes);
    // A round that found nothing prints "none" in place of a number.
    text += found ? formatText("%g", log10Value) : std::string("none");
    if (log10Bound != kNoBound) text += formatText(" (bound %g)", log10Bound);
    line(text);
    if (events_ != nullptr)
        events_->roundEnd(iBound, seconds, nodes, found, log10Value, log10Bound);
}

bool beginDepthFirst(AobbSolver& solver, const RunSettings& run, std::ostream& out) {
    // beginRun always runs first; the propagation engine starts only when run.propagation is set,
    // and its start block is printed whether or not it stays live.
    solver.beginRun(run);
    if (!run.propagation) return true;
    EngineStart start;
    const bool live = solver.startPropagation(start);
    writeEngineStart(out, start);
    return live;
}

namespace {

// The solution-value file of a run: its value, or empty without a solution.
void writeValueFile(const std::string& valueFile, const RunResult& result, int modelKind,
                    std::ostream& err) {
    if (valueFile.empty()) return;
    // Either branch writes the file, so a value left by an earlier run is not read as this run's
    // value.
    if (result.found)
        writeSolutionValue(valueFile, result.scaled, modelKind, err);
    else
        writeNoSolutionValue(valueFile, err);
}

}  // namespace

RunResult solveDepthFirst(AobbSolver& solver, const RunSettings& run, const RunSettings& shown,
                          std::ostream& out, const std::string& valueFile, std::ostream& err,
                          SearchListener* events) {
    // A false start from propagation skips the header, the listener and the result block; the
    // caller receives a NoSolution result valued at kLogZero.
    if (!beginDepthFirst(solver, run, out)) {
        RunResult none;
        none.outcome = Outcome::NoSolution;
        none.scaled = kLogZero;
        // The proof is this run's answer, value 0; a value file left
        // from an earlier run would read as one.
        if (!valueFile.empty()) writeSolutionValue(valueFile, none.scaled, solver.modelKind, err);
        return none;
    }
    // The header uses shown, so it prints the parameters' whole-second limit even when run holds
    // the caller's fractional one; cachedCount is read after beginRun.
    writeDepthFirstHeader(out, shown, solver.cachedCount());
    // Anytime printing follows shown.anytime; events still reach the caller's listener through the
    // PrintingListener.
    PrintingListener listener(out, solver.combineOp, shown.anytime, events);
    const RunResult result = solver.finishRun(listener);
    writeValueFile(valueFile, result, solver.modelKind, err);
    writeDepthFirstResult(out, shown, result, solver.combineOp, listener.lineEnded());
    return result;
}

RunResult solveBestFirst(AobfSolver& solver, const RunSettings& run, const RunSettings& shown,
                         std::ostream& out, const std::string& valueFile, std::ostream& err,
                         SearchListener* events) {
    solver.beginRun(run);
    writeBestFirstHeader(out, shown);
    // Best-first passes false for anytime, so its console never prints incumbent lines, although
    // the caller's listener still receives them.
    PrintingListener listener(out, solver.combineOp, false, events);
    const RunResult result = solver.finishRun(listener);
    // As in the depth-first path, the value file is written before the result block is printed.
    writeValueFile(valueFile, result, solver.modelKind, err);
    writeBestFirstResult(out, result, solver.combineOp, listener.lineEnded());
    return result;
}
