// `tolvane --combine`: the results of a split's subproblems read back into
// what a single from-file run writes.
#include <algorithm>
#include <cmath>
#include <optional>
#include <ostream>

#include "base/format.h"
#include "driver/algorithm_codes.h"
#include "driver/answer.h"
#include "driver/assignment.h"
#include "driver/params.h"
#include "driver/prepare.h"
#include "driver/report.h"
#include "driver/runs.h"
#include "driver/search_report.h"
#include "model/function.h"
#include "model/loader.h"
#include "model/preprocess.h"
#include "model/problem.h"
#include "model/value_scale.h"
#include "split/frontier.h"
#include "split/split.h"
#include "split/split_files.h"
#include "split/split_solve.h"

namespace {

// The log10 value of x, an assignment of the input file's variables
// (evidence included), in the loaded network p: the product of its tables.
// None when x is no assignment of it: of another length, a value outside
// its variable's domain or against the evidence.
std::optional<double> inputValueOf(Problem& p, const std::vector<int>& x) {
    if (static_cast<int>(x.size()) != p.numVars) return std::nullopt;
    for (int v = 0; v < p.numVars; ++v)
        if (x[v] < 0 || x[v] >= p.domainSize(v) || (p.isEvidence(v) && p.getValue(v) != x[v]))
            return std::nullopt;
    for (int v = 0; v < p.numVars; ++v) p.setValue(v, x[v]);
    double log10 = 0;
    for (const auto& f : p.functions) {
        const double entry = f->evaluate();
        if (entry == 0) return kLogZero;
        log10 += std::log10(entry);
    }
    return log10;
}

std::string resultIndex(size_t k) {
    return k == 0 ? std::string(kSplitIndex) : std::to_string(k - 1);
}

// The faults of the results whose values the combine could take: every
// result with a value above 0 must hold an assignment of the network that
// scores that value, so that an edited or damaged file never becomes the
// answer. The network is read again from the manifest's files, into
// network (whose names the answer shows).
std::vector<std::string> unscoredResults(const Params& params,
                                         const std::vector<SubproblemResult>& results,
                                         const std::vector<std::string>& names, Problem& network) {
    std::vector<std::string> faults;
    const std::string* evidence = params.evidenceFile ? &*params.evidenceFile : nullptr;
    if (const RunStatus loaded =
            loadProblem(network, kFormatNetworkWithEvidence, params.inputFile, evidence);
        !loaded.ok()) {
        faults.push_back("cannot check the results against " + params.inputFile + ": " +
                         (loaded.detail.empty() ? loaded.message : loaded.detail));
        return faults;
    }
    for (size_t k = 0; k < results.size(); ++k) {
        const SubproblemResult& r = results[k];
        if (!r.run.found || r.run.scaled == kLogZero) continue;
        const std::string& name = names[k];
        const std::optional<double> scored = inputValueOf(network, r.assignment);
        if (!scored) {
            faults.push_back(name + ": its assignment is no assignment of " + params.inputFile);
            continue;
        }
        const double slack = 1e-9 * std::max(1.0, std::fabs(r.run.scaled));
        if (!(std::fabs(*scored - r.run.scaled) <= slack))
            faults.push_back(name + ": its log10 " + formatText("%g", r.run.scaled) +
                             " is not the value of its assignment, log10 " +
                             formatLogarithm(*scored, true));
    }
    return faults;
}

// Every result of the split, its own first, then as results of their own
// the solutions the subproblems published while they ran (found-K, the
// name of each in names); the faults of those that are missing, damaged,
// another split's or not scored by their assignment.
std::vector<std::string> readResults(const std::string& dir, const Manifest& m,
                                     const Params& params, std::vector<SubproblemResult>& results,
                                     std::vector<std::string>& names, Problem& network) {
    results.assign(static_cast<size_t>(m.count) + 1, SubproblemResult());
    names.clear();
    std::vector<std::string> faults;
    for (size_t k = 0; k < results.size(); ++k) {
        const std::string index = resultIndex(k);
        names.push_back(resultName(dir, index));
        if (std::optional<std::string> fault = readResult(names.back(), m.id, index, results[k]))
            faults.push_back(std::move(*fault));
    }
    for (int k = 0; k < m.count; ++k) {
        PublishedSolution found;
        if (!readPublished(dir, m.id, k, found)) continue;
        SubproblemResult& r = results.emplace_back();
        r.run.found = true;
        r.run.scaled = found.log10;
        r.assignment = std::move(found.assignment);
        r.modelKind = results.front().modelKind;
        names.push_back(publishedName(dir, k));
    }
    if (faults.empty()) faults = unscoredResults(params, results, names, network);
    return faults;
}

// A subproblem that pruned against a value the others published relies on
// a solution of that value: the combine must hold one.
std::vector<std::string> unbackedResults(const std::vector<SubproblemResult>& results,
                                         const std::vector<std::string>& names, double best) {
    std::vector<std::string> faults;
    for (size_t k = 0; k < results.size(); ++k)
        if (results[k].shared != kLogZero && !(boundWithSlack(results[k].shared) <= best))
            faults.push_back(names[k] + ": it pruned against a shared solution of log10 " +
                             formatLogarithm(results[k].shared, true) +
                             " that no result or found file holds");
    return faults;
}

// The figures of the whole solve: the best value, the split's known
// solution unless a subproblem beats it (a subproblem that does not says
// so, with no value); best is the result that holds it, -1 for none.
RunResult combinedRun(const std::vector<SubproblemResult>& results, int& best) {
    RunResult total;
    total.scaled = kLogZero;
    best = -1;
    for (size_t k = 0; k < results.size(); ++k) {
        const RunResult& r = results[k].run;
        if (r.outcome == Outcome::OutOfTime) total.outcome = Outcome::OutOfTime;
        if (r.found && (best < 0 || r.scaled > results[best].run.scaled))
            best = static_cast<int>(k);
        total.nodes += r.nodes;
        total.preprocessTime += r.preprocessTime;
        total.searchTime += r.searchTime;
        total.memoryBytes = std::max(total.memoryBytes, r.memoryBytes);
        total.cacheUsage = std::max(total.cacheUsage, r.cacheUsage);
    }
    total.found = best >= 0;
    if (total.found) {
        total.scaled = results[best].run.scaled;
        total.iBound = results[best].run.iBound;
    }
    return total;
}

// The solution-value file and the assignment file, when the parameters name
// one (in their layout); nothing is written unless everything can be, the
// JSON file too.
RunStatus writeCombinedFiles(const std::string& valueName, const Params& params,
                             const RunResult& total, const SubproblemResult* best, int modelKind,
                             const ModelNames& names, std::ostream& err) {
    if (const std::optional<std::string> why = unwritableReason(valueName))
        return RunStatus::failed("cannot write the solution-value file " + valueName + ": " + *why);
    if (!params.assignmentFile.empty())
        if (const std::optional<std::string> why = unwritableReason(params.assignmentFile))
            return RunStatus::failed("cannot write the assignment file " + params.assignmentFile +
                                     ": " + *why);
    if (!params.jsonFile.empty())
        if (const std::optional<std::string> why = unwritableReason(params.jsonFile))
            return RunStatus::failed("cannot write the JSON file " + params.jsonFile + ": " + *why);
    if (total.found)
        writeSolutionValue(valueName, total.scaled, modelKind, err);
    else
        writeNoSolutionValue(valueName, err);
    if (!params.assignmentFile.empty()) {
        const bool has = total.found && total.scaled != kLogZero;
        writeInputAssignment(params.assignmentFile, has ? &best->assignment : nullptr, err,
                             params.namedAssignment ? &names : nullptr);
    }
    return RunStatus();
}

}  // namespace

RunStatus runCombine(const std::string& dir, const std::string& valueFile, std::ostream& out,
                     std::ostream& err) {
    Manifest m;
    if (const RunStatus read = readManifest(dir, m); !read.ok()) return read;
    Params params;
    if (const RunStatus read = readSplitParams(dir, m, params); !read.ok()) return read;
    const AlgorithmCode* code = depthFirstCode(params);
    if (code == nullptr)
        return RunStatus::failed(parametersName(dir) + " names no depth-first code");
    std::vector<SubproblemResult> results;
    std::vector<std::string> names;
    Problem network(0);
    std::vector<std::string> faults = readResults(dir, m, params, results, names, network);
    int best = -1;
    const RunResult total = combinedRun(results, best);
    if (faults.empty()) faults = unbackedResults(results, names, total.scaled);
    if (!faults.empty()) {
        for (size_t i = 0; i + 1 < faults.size(); ++i) err << "tolvane: " << faults[i] << "\n";
        return RunStatus::failed(faults.back());
    }
    const std::string valueName = valueFile.empty() ? dir + "/value" : valueFile;
    const SubproblemResult* answer = best >= 0 ? &results[best] : nullptr;
    const RunStatus written = writeCombinedFiles(valueName, params, total, answer,
                                                 results.front().modelKind, network.names, err);
    if (!written.ok()) return written;
    writeDepthFirstResult(out, runSettings(params, *code), total, kProduct);
    // The named assignment and the JSON line of the single run, from its
    // record of the one solve.
    RunRecord record;
    SolveRecord& solve = record.solves.emplace_back(solveRecord(total, OriginalVariables(), {}));
    if (answer != nullptr && total.scaled != kLogZero) solve.assignment = answer->assignment;
    solve.cacheBound = params.cacheBounds.empty() ? 0 : params.cacheBounds.front();
    RunContext ctx(out, err);
    reportSolve(params, ctx, record, network.names);
    out << formatText("\nsubproblems:\t%d\n", m.count);
    out << "   subproblem\tnodes\tCPU seconds\n";
    for (size_t k = 0; k <= static_cast<size_t>(m.count); ++k)
        out << formatText("   %s\t%ld\t%.4f\n", resultIndex(k).c_str(), results[k].run.nodes,
                          results[k].cpuSeconds);
    return RunStatus();
}
