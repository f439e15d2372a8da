// `tolvane --combine`: the results of a split's subproblems read back into
// what a single from-file run writes.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <utility>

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

// The results of a split and of the second rounds below it: the files
// read, the rows of the table, the faults and the stragglers that have no
// second round.
struct Gathered {
    std::vector<SubproblemResult> results;
    std::vector<std::string> names;                    // the file of each result
    std::vector<std::pair<std::string, size_t>> rows;  // the table: label, result
    std::vector<std::string> faults;
    std::vector<std::string> open;
    int again = 0;  // second rounds taken
};

void gather(const std::string& dir, const Manifest& m, const std::string& label, Gathered& g);

// The second round of subproblem k of the split m in dir, when it was made:
// it must be that subproblem's (the split's id and k in its manifest, every
// one of its subproblems k's fixed values and more, no two the same). Its
// results then answer for k's search space; true when it does.
bool gatherAgain(const std::string& dir, const Manifest& m, int k, const std::string& label,
                 Gathered& g) {
    const std::string again = againName(dir, k);
    std::error_code ec;
    if (!std::filesystem::exists(manifestName(again), ec)) return false;
    Manifest am;
    if (const RunStatus read = readManifest(again, am); !read.ok()) {
        g.faults.push_back(read.message);
        return false;
    }
    std::vector<int> prefix;
    if (am.parent != m.id || am.part != k || am.network != m.network || am.evidence != m.evidence ||
        !readSubproblemFixed(dir, m.id, k, prefix)) {
        g.faults.push_back(again + ": not the second round of " + subproblemName(dir, k));
        return false;
    }
    std::set<std::vector<int>> seen;
    for (int j = 0; j < am.count; ++j) {
        std::vector<int> pairs;
        if (!readSubproblemFixed(again, am.id, j, pairs) || pairs.size() < prefix.size() ||
            !std::equal(prefix.begin(), prefix.end(), pairs.begin()) ||
            !seen.insert(pairs).second) {
            g.faults.push_back(subproblemName(again, j) + ": missing, damaged or outside " +
                               subproblemName(dir, k));
            return false;
        }
    }
    ++g.again;
    gather(again, am, label + std::to_string(k) + "/", g);
    return true;
}

// Every result of the split, its own first, then as results of their own
// the solutions the subproblems published while they ran (found-K), then
// those of the second rounds of the subproblems that ran past a budget.
void gather(const std::string& dir, const Manifest& m, const std::string& label, Gathered& g) {
    const size_t first = g.results.size();
    for (size_t k = 0; k <= static_cast<size_t>(m.count); ++k) {
        const std::string index = resultIndex(k);
        g.rows.emplace_back(label + index, g.results.size());
        g.names.push_back(resultName(dir, index));
        if (std::optional<std::string> fault =
                readResult(g.names.back(), m.id, index, g.results.emplace_back()))
            g.faults.push_back(std::move(*fault));
    }
    for (int k = 0; k < m.count; ++k) {
        PublishedSolution found;
        if (!readPublished(dir, m.id, k, found)) continue;
        SubproblemResult& r = g.results.emplace_back();
        r.run.found = true;
        r.run.scaled = found.log10;
        r.assignment = std::move(found.assignment);
        r.modelKind = g.results[first].modelKind;
        g.names.push_back(publishedName(dir, k));
    }
    for (int k = 0; k < m.count; ++k) {
        const size_t at = first + 1 + static_cast<size_t>(k);
        if (g.results[at].ending != Ending::Budget) continue;
        // Its second round answers for what it left: it is proved when that is.
        if (gatherAgain(dir, m, k, label, g))
            g.results[at].run.outcome = Outcome::Solved;
        else
            g.open.push_back(g.names[at]);
    }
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
    Gathered g;
    gather(dir, m, "", g);
    Problem network(0);
    if (g.faults.empty()) g.faults = unscoredResults(params, g.results, g.names, network);
    int best = -1;
    const RunResult total = combinedRun(g.results, best);
    if (g.faults.empty()) g.faults = unbackedResults(g.results, g.names, total.scaled);
    if (!g.faults.empty()) {
        for (size_t i = 0; i + 1 < g.faults.size(); ++i) err << "tolvane: " << g.faults[i] << "\n";
        return RunStatus::failed(g.faults.back());
    }
    for (const std::string& name : g.open)
        err << "tolvane: " << name
            << ": ran past its budget and has no second round: the value is not proved\n";
    const std::string valueName = valueFile.empty() ? dir + "/value" : valueFile;
    const SubproblemResult* answer = best >= 0 ? &g.results[best] : nullptr;
    const RunStatus written = writeCombinedFiles(valueName, params, total, answer,
                                                 g.results.front().modelKind, network.names, err);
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
    if (g.again > 0) out << formatText("second rounds:\t%d\n", g.again);
    out << "   subproblem\tnodes\tCPU seconds\n";
    for (const auto& [label, k] : g.rows)
        out << formatText("   %s\t%ld\t%.4f\n", label.c_str(), g.results[k].run.nodes,
                          g.results[k].cpuSeconds);
    return RunStatus();
}
