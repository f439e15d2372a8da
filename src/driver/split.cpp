#include "driver/split.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <optional>
#include <ostream>
#include <sstream>
#include <utility>
#include <vector>

#include "base/format.h"
#include "base/search_clock.h"
#include "base/timer.h"
#include "driver/algorithm_codes.h"
#include "driver/assignment.h"
#include "driver/heuristic_settings.h"
#include "driver/params.h"
#include "driver/prepare.h"
#include "driver/report.h"
#include "driver/runs.h"
#include "driver/search_report.h"
#include "heuristics/bucket_elimination.h"
#include "heuristics/static_heuristic.h"
#include "model/function.h"
#include "model/loader.h"
#include "model/preprocess.h"
#include "model/problem.h"
#include "model/text_input.h"
#include "model/value_scale.h"
#include "search/aobb/aobb_solver.h"

namespace fs = std::filesystem;

namespace {

const char kManifestHeader[] = "tolvane split 1";
const char kSubproblemHeader[] = "tolvane subproblem 1";
const char kResultHeader[] = "tolvane result 1";

std::string manifestName(const std::string& dir) { return dir + "/manifest"; }
std::string parametersName(const std::string& dir) { return dir + "/parameters"; }
std::string subproblemName(const std::string& dir, int k) {
    return dir + "/subproblem-" + std::to_string(k);
}
std::string resultName(const std::string& dir, const std::string& k) {
    return dir + "/result-" + k;
}

// Writes through a temporary name in the same folder and renames, so that a
// reader never sees half a file. The name is the process's own: a task run
// twice at once (a requeued array task) must not write into the other's
// file. False when any step fails; nothing is left behind then.
bool writeWhole(const std::string& name, const std::string& text) {
    const std::string partial = name + ".part" + std::to_string(::getpid());
    std::FILE* f = std::fopen(partial.c_str(), "w");
    if (f == nullptr) return false;
    std::fputs(text.c_str(), f);
    const bool written = std::ferror(f) == 0;
    const bool closed = std::fclose(f) == 0;
    if (written && closed && std::rename(partial.c_str(), name.c_str()) == 0) return true;
    std::remove(partial.c_str());
    return false;
}

// 64-bit FNV-1a: the split's id, from everything that makes the split.
uint64_t fingerprint(const std::string& text) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// The lines of a small text file as (first word, rest of the line) pairs,
// first line apart: the files of a split are written by this module only,
// so anything unexpected in them is damage.
struct KeyedFile {
    std::string header;
    std::vector<std::pair<std::string, std::string>> lines;

    const std::string* find(const std::string& key) const {
        for (const auto& line : lines)
            if (line.first == key) return &line.second;
        return nullptr;
    }
};

bool readKeyedFile(const std::string& name, KeyedFile& file) {
    std::string text;
    if (!readWholeFile(name, text)) return false;
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, file.header)) return false;
    while (std::getline(in, line)) {
        const size_t blank = line.find(' ');
        if (blank == std::string::npos)
            file.lines.emplace_back(line, "");
        else
            file.lines.emplace_back(line.substr(0, blank), line.substr(blank + 1));
    }
    return true;
}

// A whole number of decimal digits only, within int.
bool parseIndex(const std::string& text, int& value) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    value = std::atoi(text.c_str());
    return true;
}

bool parseLong(const std::string& text, long& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0' && value >= 0;
}

bool parseReal(const std::string& text, double& value) {
    if (text == "-inf") {
        value = kLogZero;
        return true;
    }
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return *end == '\0' && std::isfinite(value);
}

// Whole numbers separated by blanks, the first their count.
bool parseIntList(const std::string& text, std::vector<int>& values) {
    std::istringstream in(text);
    long count = 0;
    // Every number takes two characters at least: a damaged count must not
    // reserve more.
    if (!(in >> count) || count < 0 || count > static_cast<long>(text.size())) return false;
    values.assign(static_cast<size_t>(count), 0);
    for (int& v : values)
        if (!(in >> v)) return false;
    std::string rest;
    return !(in >> rest);
}

std::string intList(const std::vector<int>& values) {
    std::string text = std::to_string(values.size());
    for (int v : values) text += " " + std::to_string(v);
    return text;
}

std::string logText(double scaled) {
    return scaled == kLogZero ? std::string("-inf") : formatText("%.17g", scaled);
}

// What the manifest says.
struct Manifest {
    std::string id;
    std::string network;
    std::string evidence;  // empty: none
    int count = 0;
};

RunStatus readManifest(const std::string& dir, Manifest& m) {
    KeyedFile file;
    if (!readKeyedFile(manifestName(dir), file))
        return RunStatus::failed(dir + " holds no split (no manifest)");
    const std::string* id = file.find("id");
    const std::string* network = file.find("network");
    const std::string* count = file.find("subproblems");
    if (file.header != kManifestHeader || id == nullptr || network == nullptr || count == nullptr ||
        !parseIndex(*count, m.count))
        return RunStatus::failed(manifestName(dir) + " is not the manifest of a split");
    m.id = *id;
    m.network = *network;
    if (const std::string* evidence = file.find("evidence")) m.evidence = *evidence;
    return RunStatus();
}

// The settings of the split: its parameter file, with the network and
// evidence of the manifest.
RunStatus readSplitParams(const std::string& dir, const Manifest& m, Params& params) {
    std::ifstream in(parametersName(dir));
    if (!in) return RunStatus::failed("cannot read " + parametersName(dir));
    parseParameters(in, params);
    params.inputFile = m.network;
    if (!m.evidence.empty()) params.evidenceFile = m.evidence;
    return RunStatus();
}

const AlgorithmCode* depthFirstCode(const Params& params) {
    return findAlgorithmCode(params.algorithm, RunRoutine::DepthFirstFromFile);
}

std::string absolutePath(const std::string& name) {
    std::error_code ec;
    const fs::path path = fs::absolute(name, ec);
    return ec ? name : path.lexically_normal().string();
}

// ---- the frontier ----

// A subproblem: values of the first variables of the pseudo tree's order
// (the preprocessed model's variables and values), the log10 of the number
// of assignments left to the others, the heuristic's bound on its best
// value (scaled, the global constant included; plus infinity when not
// bounded) and the estimate of its size the frontier grows by.
struct Cut {
    std::vector<int> values;
    double logSize = 0;
    double bound = kUnbounded;
    double estimate = 0;
    int liveChildren = -1;  // once split: how many of its children live

    static constexpr double kUnbounded = std::numeric_limits<double>::infinity();
};

// The variables a cut may fix, in the tree's depth-first order: those of the
// input file (not the connector of components) with a choice left.
std::vector<int> branchingVariables(const AobbSolver& solver, const std::vector<int>& inputOf) {
    std::vector<int> vars;
    for (int q = 0; q < solver.numVars; ++q) {
        const int v = solver.ordering[q];
        if (inputOf[v] >= 0 && solver.domainSizes[v] > 1) vars.push_back(v);
    }
    return vars;
}

// Below the split's known solution by more than rounding: the slack a bound
// handed to the subproblems keeps, so that rounding never prunes a solution
// as good as the known one.
double boundWithSlack(double log10) { return log10 - 1e-9 * std::max(1.0, std::fabs(log10)); }

// The exact value (log10) of a complete assignment in the solver's
// numbering: every table of the model and the global constant.
double valueOf(AobbSolver& s, const std::vector<int>& x) {
    for (int v = 0; v < s.numVars; ++v) s.setValue(v, x[v]);
    double g = kScaledIdentity;
    for (int v = 0; v < s.numVars; ++v) g = combineScaled(g, s.arcWeight(v, x[v]));
    for (int v = 0; v < s.numVars; ++v) s.clearValue(v);
    return combineScaled(g, s.globalConstantScaled);
}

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

// A short guided local search on the model's own tables, counted in steps so
// that the same input always finds the same solution: where determinism
// makes the greedy assignment select a zero, it walks away from the zeros.
constexpr int kSplitSearchTries = 4;
constexpr long kSplitSearchSteps = 20000;

// Its best assignment, in the solver's numbering, and that assignment's
// exact value (the search's own score is a sum it kept along the way).
std::pair<double, std::vector<int>> localSearchSolution(AobbSolver& s) {
    std::ostringstream quiet;
    s.runLocalSearchOnly(kSplitSearchTries, static_cast<long>(SlsSearch::kDefaultMaxTime), quiet,
                         false, kSplitSearchSteps);
    std::vector<int> x = s.bestAssignment;
    s.bestAssignment.clear();
    if (static_cast<int>(x.size()) != s.numVars) return {kLogZero, {}};
    const double value = valueOf(s, x);
    return {value, std::move(x)};
}

// The static mini-bucket heuristic of the whole network, compiled at the
// split: it bounds the best completion of every cut as the search bounds a
// node (the fixed prefix's own tables times the estimates of the subtrees
// below it), and the greedy assignment its compile reads off is a first
// known solution. Whatever the run's heuristic, the static one bounds as
// surely.
class CutBounds {
  public:
    CutBounds(AobbSolver& s, const std::vector<int>& vars, int iBound)
        : s_(s), vars_(vars), greedy_(s.numVars, 0) {
        // A run leaves its last path assigned.
        for (int i = 0; i < s.numVars; ++i) {
            s.clearValue(i);
            s.clearEvidence(i);
        }
        s.buckets->resetAll();
        double value = kScaledIdentity;
        s.buckets->runRangeGreedyScaled(s.combineOp, s.eliminationOp, iBound, false, 0,
                                        s.numVars - 1, nullptr, value, greedy_);
        greedyValue_ = combineScaled(value, s.globalConstantScaled);
        heuristic_.compile(s, s.combineOp);
    }
    ~CutBounds() {
        heuristic_.clear();
        s_.buckets->resetAll();
    }
    CutBounds(const CutBounds&) = delete;
    CutBounds& operator=(const CutBounds&) = delete;

    double greedyValue() const { return greedyValue_; }
    const std::vector<int>& greedyAssignment() const { return greedy_; }

    // The bound on the best value of the network with vars_[i] = values[i]
    // for every value given.
    double bound(const std::vector<int>& values) {
        if (values.empty()) return finish(-1, kScaledIdentity);
        const int last = s_.position[vars_[values.size() - 1]];
        double g = kScaledIdentity;
        size_t next = 0;
        for (int q = 0; q <= last; ++q) {
            const int v = s_.ordering[q];
            int x = 0;
            if (next < values.size() && vars_[next] == v)
                x = values[next++];
            else if (s_.domainSizes[v] != 1)
                return finish(q - 1, Cut::kUnbounded);  // not a prefix: no bound
            g = combineScaled(g, s_.arcWeight(v, x));
            s_.setValue(v, x);
        }
        // The subtrees that hang below the prefix, each under its context.
        for (int q = 0; q <= last; ++q)
            for (int c : s_.childrenOfVar(s_.ordering[q]))
                if (s_.position[c] > last)
                    g = combineScaled(g, heuristic_.estimateScaled(s_, c, s_.combineOp,
                                                                   s_.eliminationOp, nullptr));
        return finish(last, g);
    }

  private:
    // Unassigns the prefix up to position last and adds the constant.
    double finish(int last, double g) {
        for (int q = 0; q <= last; ++q) s_.clearValue(s_.ordering[q]);
        if (last < 0 && s_.numVars > 0)
            g = heuristic_.estimateScaled(s_, s_.ordering[0], s_.combineOp, s_.eliminationOp,
                                          nullptr);
        return g == Cut::kUnbounded ? g : combineScaled(g, s_.globalConstantScaled);
    }

    AobbSolver& s_;
    const std::vector<int>& vars_;
    StaticHeuristic heuristic_;
    std::vector<int> greedy_;
    double greedyValue_ = kLogZero;
};

// Grows the frontier from the whole network: the cut of the largest
// estimate is split by the values of its next variable, as long as the cuts
// stay at most `most` (a cut whose children would not fit is passed over). With bounds and a known
// solution (log10, minus infinity: none), a cut whose bound cannot beat the known solution is
// dropped: the known solution answers for it. The estimate is then the heuristic's gap over the
// known solution, else the free variables' log10 size. Empty when every cut was dropped.
std::vector<Cut> cutFrontier(const AobbSolver& solver, const std::vector<int>& vars, size_t most,
                             CutBounds* bounds, double known) {
    const bool pruning = bounds != nullptr && known != kLogZero;
    const double floor = pruning ? boundWithSlack(known) : kLogZero;
    const auto make = [&](std::vector<int> values, double logSize, std::vector<Cut>& into) {
        Cut cut{std::move(values), logSize};
        if (bounds != nullptr) cut.bound = bounds->bound(cut.values);
        if (pruning && cut.bound < floor) return;
        // How many times the heuristic's bound exceeds the known solution,
        // times the assignments the cut leaves: either makes a search
        // longer.
        cut.estimate = pruning ? cut.bound - known + logSize : logSize;
        into.push_back(std::move(cut));
    };
    double logSize = 0;
    for (int v : vars) logSize += std::log10(static_cast<double>(solver.domainSizes[v]));
    std::vector<Cut> cuts;
    make({}, logSize, cuts);
    std::vector<Cut> children;
    while (true) {
        // The largest cut that can still be split within the count.
        int largest = -1;
        for (size_t i = 0; i < cuts.size(); ++i) {
            const Cut& c = cuts[i];
            const bool fits =
                c.liveChildren < 0 || cuts.size() - 1 + static_cast<size_t>(c.liveChildren) <= most;
            if (c.values.size() < vars.size() && fits &&
                (largest < 0 || c.estimate > cuts[largest].estimate))
                largest = static_cast<int>(i);
        }
        if (largest < 0) break;
        Cut& parent = cuts[largest];
        const int d = solver.domainSizes[vars[parent.values.size()]];
        children.clear();
        for (int x = 0; x < d; ++x) {
            std::vector<int> values = parent.values;
            values.push_back(x);
            make(std::move(values), parent.logSize - std::log10(static_cast<double>(d)), children);
        }
        parent.liveChildren = static_cast<int>(children.size());
        if (cuts.size() - 1 + children.size() > most) continue;
        cuts.erase(cuts.begin() + largest);
        cuts.insert(cuts.begin() + largest, std::make_move_iterator(children.begin()),
                    std::make_move_iterator(children.end()));
    }
    return cuts;
}

// ---- results ----

// How a result file's run ended.
enum class Ending {
    Solved,      // its value is exact
    OutOfTime,   // its value is the best found, if any
    BelowBound,  // nothing in it beats the split's known solution
    Bound,       // the split's own run: a known solution only
};

const char* const kEndingWords[] = {"solved", "out-of-time", "below-bound", "bound"};

// A result file: the figures of the run (its value scaled, minus infinity
// when nothing was found) with what the combine needs besides.
struct SubproblemResult {
    Ending ending = Ending::Solved;
    RunResult run;
    int modelKind = 0;
    std::vector<int> assignment;  // the input file's values; empty when not recorded
    double cpuSeconds = 0;        // of the whole process
};

const char kSplitIndex[] = "split";

std::string resultText(const std::string& id, const std::string& index, const SubproblemResult& r) {
    const RunResult& run = r.run;
    std::string text = std::string(kResultHeader) + "\n";
    text += "id " + id + "\n";
    text += "index " + index + "\n";
    text += std::string("outcome ") + kEndingWords[static_cast<int>(r.ending)] + "\n";
    text += std::string("found ") + (run.found ? "yes" : "no") + "\n";
    text += "log10 " + logText(run.scaled) + "\n";
    text += "kind " + std::to_string(r.modelKind) + "\n";
    text += "nodes " + std::to_string(run.nodes) + "\n";
    text += "memory " + formatText("%.17g", run.memoryBytes) + "\n";
    text += "cache " + formatText("%.17g", run.cacheUsage) + "\n";
    text += "assignment " + intList(r.assignment) + "\n";
    // The times last and alone, so that two runs compare equal without
    // them: the whole process, then the heuristic's compile and the search.
    text += formatText("cpu %.4f %.4f %.4f\n", r.cpuSeconds, run.preprocessTime, run.searchTime);
    return text;
}

// Reads the result `index` of the split with this id; the reason when it is
// missing, damaged or another split's.
std::optional<std::string> readResult(const std::string& name, const std::string& id,
                                      const std::string& index, SubproblemResult& r) {
    KeyedFile file;
    if (!readKeyedFile(name, file)) return name + ": missing (not solved yet)";
    const auto field = [&](const char* key) -> std::string {
        const std::string* value = file.find(key);
        return value != nullptr ? *value : std::string("?");
    };
    if (file.header != kResultHeader) return name + ": not a result file";
    if (field("id") != id) return name + ": the result of another split";
    RunResult& run = r.run;
    int ending = 0;
    while (ending < 4 && field("outcome") != kEndingWords[ending]) ++ending;
    std::istringstream times(field("cpu"));
    const std::string found = field("found");
    const bool sound =
        field("index") == index && ending < 4 && (found == "yes" || found == "no") &&
        parseReal(field("log10"), run.scaled) && parseIndex(field("kind"), r.modelKind) &&
        parseLong(field("nodes"), run.nodes) && parseReal(field("memory"), run.memoryBytes) &&
        parseReal(field("cache"), run.cacheUsage) &&
        parseIntList(field("assignment"), r.assignment) &&
        static_cast<bool>(times >> r.cpuSeconds >> run.preprocessTime >> run.searchTime);
    if (!sound) return name + ": damaged";
    r.ending = static_cast<Ending>(ending);
    run.found = found == "yes";
    run.outcome = r.ending == Ending::OutOfTime ? Outcome::OutOfTime : Outcome::Solved;
    return std::nullopt;
}

bool writeResult(const std::string& dir, const std::string& id, const std::string& index,
                 const SubproblemResult& r) {
    return writeWhole(resultName(dir, index), resultText(id, index, r));
}

// One depth-first run of the prepared solver with the split's settings
// (the first i-bound and cache bound); the assignment is recorded in the
// input file's values.
SubproblemResult solvePrepared(AobbSolver& solver, const Params& params,
                               const OriginalVariables& original, RunSettings run) {
    applyHeuristicSettings(solver, params);
    run.trace = false;
    run.anytime = false;
    run.iBound = reportedIBounds(runIBounds(solver, params), std::cerr).front();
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

// solvePrepared, pruning against a known solution of log10 `known` (minus
// infinity: none), in the solver's own scale: its fixed values' tables went
// into its global constant. A run that finds nothing above the known
// solution ends below-bound, with no value.
SubproblemResult solveAbove(AobbSolver& solver, const Params& params,
                            const OriginalVariables& original, RunSettings run, double known) {
    double bound = kLogZero;
    if (known != kLogZero && solver.globalConstantScaled != kLogZero) {
        run.knownBound = boundWithSlack(known) - solver.globalConstantScaled;
        bound = combineScaled(run.knownBound, solver.globalConstantScaled);
    }
    SubproblemResult r = solvePrepared(solver, params, original, run);
    // The search ends at the bound itself when nothing beats it.
    if (r.ending == Ending::Solved && bound != kLogZero && r.run.scaled <= bound) {
        r.ending = Ending::BelowBound;
        r.run.found = false;
        r.run.scaled = kLogZero;
        r.assignment.clear();
    }
    return r;
}

// The faults of the results whose values the combine could take: every
// result with a value above 0 must hold an assignment of the network that
// scores that value, so that an edited or damaged file never becomes the
// answer. The network is read again from the manifest's files.
std::vector<std::string> unscoredResults(const std::string& dir, const Params& params,
                                         const std::vector<SubproblemResult>& results) {
    std::vector<std::string> faults;
    Problem network(0);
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
        const std::string name =
            resultName(dir, k == 0 ? std::string(kSplitIndex) : std::to_string(k - 1));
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

}  // namespace

// ---- split ----

RunStatus runSplit(const Params& params, const std::string& parameterFile, const std::string& dir,
                   std::ostream& out, double ownReadings, const KnownSolution* known,
                   SearchClock* clock) {
    const double start = timerSeconds();
    const AlgorithmCode* code = depthFirstCode(params);
    if (code == nullptr)
        return RunStatus::failed(
            formatText("a split needs a depth-first code (3, 4, 30, 40, 300, 400, 3000, 4000), "
                       "not %d",
                       params.algorithm));
    if (params.orderingHeuristic == TreeMethod::File || !params.orderingFile.empty())
        return RunStatus::failed("a split builds its own pseudo trees: h = file cannot be split");
    std::error_code ec;
    if (fs::exists(manifestName(dir), ec)) return RunStatus::failed(dir + " already holds a split");
    std::string parameters;
    if (!readWholeFile(parameterFile, parameters))
        return RunStatus::failed("cannot read " + parameterFile);

    AobbSolver solver(0, kProduct, kElimMax);
    OriginalVariables original;
    std::ostringstream preparation;
    const RunStatus prepared = prepareFromFile(solver, params, code->space == SearchSpace::AndOr,
                                               true, preparation, &original);
    if (!prepared.ok()) return prepared;

    // A short run first: it proves the easy networks on the spot, and the
    // best solution it finds on the others is the bound the subproblems
    // prune with. A split into one subproblem would only repeat it: then
    // the run is the whole solve, with no budget of its own.
    const bool whole = params.splitCount <= 1;
    SubproblemResult own;
    own.run.scaled = kLogZero;
    own.modelKind = solver.modelKind;
    RunSettings wholeRun = depthFirstSettings(params, *code);
    wholeRun.recordAssignment = true;
    wholeRun.clock = clock;
    if (whole) {
        own = solvePrepared(solver, params, original, wholeRun);
    } else if (ownReadings > 0) {
        SteppingClock readings(1.0);
        RunSettings run = wholeRun;
        run.clock = &readings;
        // The dynamic heuristic's search reads the clock at every node, not
        // every 64th, and a node of it costs a pass of mini-buckets.
        run.timeLimit = run.heuristic == HeuristicKind::Static ? ownReadings : ownReadings / 64;
        const double t0 = timerSeconds();
        own = solvePrepared(solver, params, original, run);
        // Its times are readings: the CPU seconds it took, shared between
        // compile and search as the readings were.
        const double seconds = timerSeconds() - t0;
        const double counted = own.run.preprocessTime + own.run.searchTime;
        const double compileShare = counted > 0 ? own.run.preprocessTime / counted : 1;
        own.run.preprocessTime = seconds * compileShare;
        own.run.searchTime = seconds - own.run.preprocessTime;
    } else {
        own.run.outcome = Outcome::OutOfTime;
        own.ending = Ending::OutOfTime;
    }
    bool solved = whole || own.ending == Ending::Solved;
    if (!solved) {
        own.ending = Ending::Bound;
        own.run.outcome = Outcome::Solved;
    }
    if (!solved && known != nullptr && (!own.run.found || known->log10 > own.run.scaled)) {
        own.run.found = true;
        own.run.scaled = known->log10;
        own.assignment = known->assignment;
    }

    std::vector<int> inputOf(solver.numVars, -1);
    for (size_t v = 0; v < original.newIndex.size(); ++v)
        if (original.newIndex[v] >= 0 && original.newIndex[v] < solver.numVars)
            inputOf[original.newIndex[v]] = static_cast<int>(v);
    const std::vector<int> vars = branchingVariables(solver, inputOf);
    std::vector<Cut> cuts;
    if (!solved) {
        // The heuristic bounds the cuts whenever the split searched or was
        // told a solution; the test of the bare cuts does neither.
        std::optional<CutBounds> bounds;
        if (solver.numVars > 0 && (ownReadings > 0 || known != nullptr)) {
            const int iBound = ownReadings > 0
                                   ? own.run.iBound
                                   : reportedIBounds(runIBounds(solver, params), std::cerr).front();
            bounds.emplace(solver, vars, iBound);
            const double greedy = bounds->greedyValue();
            if (greedy != kLogZero && (!own.run.found || greedy > own.run.scaled)) {
                own.run.found = true;
                own.run.scaled = greedy;
                own.assignment = original.inputValues(bounds->greedyAssignment());
            }
            const auto [searched, x] = localSearchSolution(solver);
            if (searched != kLogZero && (!own.run.found || searched > own.run.scaled)) {
                own.run.found = true;
                own.run.scaled = searched;
                own.assignment = original.inputValues(x);
            }
        }
        const double knownValue = own.run.found ? own.run.scaled : kLogZero;
        cuts = cutFrontier(solver, vars, static_cast<size_t>(params.splitCount),
                           bounds ? &*bounds : nullptr, knownValue);
        if (cuts.empty()) {
            // No cut can beat the known solution: it is the optimum.
            solved = true;
            own.ending = Ending::Solved;
        } else if (cuts.size() == 1 && cuts.front().values.empty()) {
            // The network cannot be cut within the count asked for: the
            // split solves it, pruning with what it knows.
            bounds.reset();
            SubproblemResult rest = solveAbove(solver, params, original, wholeRun, knownValue);
            rest.run.nodes += own.run.nodes;
            rest.run.preprocessTime += own.run.preprocessTime;
            rest.run.searchTime += own.run.searchTime;
            // It finds only what beats the known solution: when it ends
            // without, out of time too, the known one stands.
            if (rest.ending == Ending::BelowBound) rest.ending = Ending::Solved;
            if (own.run.found && (!rest.run.found || rest.run.scaled <= own.run.scaled)) {
                rest.run.found = true;
                rest.run.scaled = own.run.scaled;
                rest.assignment = own.assignment;
            }
            own = std::move(rest);
            solved = true;
            cuts.clear();
        }
    }

    Manifest m;
    m.network = absolutePath(params.inputFile);
    if (params.evidenceFile) m.evidence = absolutePath(*params.evidenceFile);
    m.count = static_cast<int>(cuts.size());
    std::vector<std::string> fixedLines;
    std::string identity = m.network + "\n" + m.evidence + "\n" + parameters + "\n";
    for (const Cut& cut : cuts) {
        std::vector<int> pairs;
        for (size_t i = 0; i < cut.values.size(); ++i) {
            const int input = inputOf[vars[i]];
            pairs.push_back(input);
            pairs.push_back(original.toInput(input, cut.values[i]));
        }
        fixedLines.push_back(intList(pairs));
        identity += fixedLines.back() + "\n";
    }
    m.id = formatText("%016llx", static_cast<unsigned long long>(fingerprint(identity)));

    fs::create_directories(dir, ec);
    if (!fs::is_directory(dir, ec)) return RunStatus::failed("cannot create the folder " + dir);
    if (!writeWhole(parametersName(dir), parameters))
        return RunStatus::failed("cannot write " + parametersName(dir));
    for (size_t k = 0; k < cuts.size(); ++k) {
        std::string text = std::string(kSubproblemHeader) + "\n";
        text += "id " + m.id + "\n";
        text += "index " + std::to_string(k) + "\n";
        text += formatText("estimate %.6f\n", cuts[k].estimate);
        text += formatText("size %.6f\n", cuts[k].logSize);
        if (cuts[k].bound != Cut::kUnbounded) text += "bound " + logText(cuts[k].bound) + "\n";
        text += "fixed " + fixedLines[k] + "\n";
        const std::string name = subproblemName(dir, static_cast<int>(k));
        if (!writeWhole(name, text)) return RunStatus::failed("cannot write " + name);
    }
    own.cpuSeconds = timerSeconds() - start;
    if (!writeResult(dir, m.id, kSplitIndex, own))
        return RunStatus::failed("cannot write " + resultName(dir, kSplitIndex));
    std::string manifest = std::string(kManifestHeader) + "\n";
    manifest += "id " + m.id + "\n";
    manifest += "network " + m.network + "\n";
    if (!m.evidence.empty()) manifest += "evidence " + m.evidence + "\n";
    manifest += "subproblems " + std::to_string(m.count) + "\n";
    if (!writeWhole(manifestName(dir), manifest))
        return RunStatus::failed("cannot write " + manifestName(dir));
    if (own.ending == Ending::OutOfTime)
        out << formatText("split: out of time, best log10 %s; 0 subproblems in %s",
                          formatLogarithm(own.run.scaled, true).c_str(), dir.c_str());
    else if (solved)
        out << formatText("split: solved on the spot, log10 %s; 0 subproblems in %s",
                          formatLogarithm(own.run.scaled, true).c_str(), dir.c_str());
    else
        out << formatText("split: %d subproblems in %s, known solution log10 %s", m.count,
                          dir.c_str(), formatLogarithm(own.run.scaled, true).c_str());
    out << formatText(", %.4f CPU seconds\n", own.cpuSeconds);
    return RunStatus();
}

// ---- solve ----

RunStatus runSubproblem(const std::string& dir, const std::string& index, std::ostream& out) {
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

    KeyedFile file;
    const std::string name = subproblemName(dir, k);
    std::vector<int> pairs;
    if (!readKeyedFile(name, file) || file.header != kSubproblemHeader ||
        file.find("id") == nullptr || *file.find("id") != m.id || file.find("fixed") == nullptr ||
        !parseIntList(*file.find("fixed"), pairs) || pairs.size() % 2 != 0)
        return RunStatus::failed(name + " is missing or damaged");
    std::vector<FixedValue> fixed;
    for (size_t i = 0; i < pairs.size(); i += 2) fixed.push_back({pairs[i], pairs[i + 1]});

    AobbSolver solver(0, kProduct, kElimMax);
    OriginalVariables original;
    std::ostringstream preparation;
    const RunStatus prepared = prepareConditioned(
        solver, params, fixed, code->space == SearchSpace::AndOr, preparation, &original);
    if (!prepared.ok()) return prepared;
    // The assignment goes into the result whatever the settings: the combine
    // takes no value that its assignment does not score.
    RunSettings run = depthFirstSettings(params, *code);
    run.recordAssignment = true;
    SubproblemResult r =
        solveAbove(solver, params, original, run, own.run.found ? own.run.scaled : kLogZero);
    r.cpuSeconds = timerSeconds() - start;
    const std::string key = std::to_string(k);
    if (!writeResult(dir, m.id, key, r))
        return RunStatus::failed("cannot write " + resultName(dir, key));
    out << formatText("subproblem %d of %d: %s, log10 %s, %ld nodes, %.4f CPU seconds\n", k,
                      m.count, kEndingWords[static_cast<int>(r.ending)],
                      formatLogarithm(r.run.scaled, true).c_str(), r.run.nodes, r.cpuSeconds);
    return RunStatus();
}

// ---- combine ----

RunStatus runCombine(const std::string& dir, const std::string& valueFile, std::ostream& out,
                     std::ostream& err) {
    Manifest m;
    if (const RunStatus read = readManifest(dir, m); !read.ok()) return read;
    Params params;
    if (const RunStatus read = readSplitParams(dir, m, params); !read.ok()) return read;
    const AlgorithmCode* code = depthFirstCode(params);
    if (code == nullptr)
        return RunStatus::failed(parametersName(dir) + " names no depth-first code");

    // The split's own result first, then the subproblems'.
    std::vector<SubproblemResult> results(static_cast<size_t>(m.count) + 1);
    std::vector<std::string> faults;
    for (int k = -1; k < m.count; ++k) {
        const std::string index = k < 0 ? std::string(kSplitIndex) : std::to_string(k);
        if (std::optional<std::string> fault =
                readResult(resultName(dir, index), m.id, index, results[k + 1]))
            faults.push_back(std::move(*fault));
    }
    if (faults.empty()) faults = unscoredResults(dir, params, results);
    if (!faults.empty()) {
        for (size_t i = 0; i + 1 < faults.size(); ++i) err << "tolvane: " << faults[i] << "\n";
        return RunStatus::failed(faults.back());
    }

    // The best value: the split's known solution unless a subproblem beats
    // it (a subproblem that does not says so, with no value).
    RunResult total;
    total.scaled = kLogZero;
    int best = -1;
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
    if (total.found) total.scaled = results[best].run.scaled;
    const std::string valueName = valueFile.empty() ? dir + "/value" : valueFile;
    // Nothing is written unless everything can be.
    if (const std::optional<std::string> why = unwritableReason(valueName))
        return RunStatus::failed("cannot write the solution-value file " + valueName + ": " + *why);
    if (!params.assignmentFile.empty())
        if (const std::optional<std::string> why = unwritableReason(params.assignmentFile))
            return RunStatus::failed("cannot write the assignment file " + params.assignmentFile +
                                     ": " + *why);
    if (total.found)
        writeSolutionValue(valueName, total.scaled, results.front().modelKind, err);
    else
        writeNoSolutionValue(valueName, err);
    if (!params.assignmentFile.empty()) {
        const bool has = total.found && total.scaled != kLogZero;
        writeInputAssignment(params.assignmentFile, has ? &results[best].assignment : nullptr, err);
    }
    writeDepthFirstResult(out, depthFirstSettings(params, *code), total, kProduct);
    out << formatText("\nsubproblems:\t%d\n", m.count);
    out << "   subproblem\tnodes\tCPU seconds\n";
    for (size_t k = 0; k < results.size(); ++k)
        out << formatText("   %s\t%ld\t%.4f\n",
                          k == 0 ? kSplitIndex : std::to_string(k - 1).c_str(),
                          results[k].run.nodes, results[k].cpuSeconds);
    return RunStatus();
}
