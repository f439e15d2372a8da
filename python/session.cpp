#include "session.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <ostream>

#include "base/timer.h"
#include "base/whole_file.h"
#include "clauses/clause_engine.h"
#include "driver/algorithm_codes.h"
#include "driver/heuristic_settings.h"
#include "driver/prepare.h"
#include "driver/report.h"
#include "driver/search_report.h"
#include "heuristics/bucket_elimination.h"
#include "model/function.h"
#include "model/loader.h"
#include "model/network_format.h"
#include "model/preprocess.h"
#include "model/text_input.h"
#include "model/uai_reader.h"
#include "model/value_scale.h"
#include "search/aobb/aobb_solver.h"
#include "search/aobf/aobf_solver.h"
#include "structure/builder.h"

namespace {

// ------------------------------------------------------------ models

std::string shapeText(const std::vector<long long>& sizes) {
    std::string text = "(";
    for (size_t i = 0; i < sizes.size(); ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(sizes[i]);
    }
    return text + (sizes.size() == 1 ? ",)" : ")");
}

ModelData fromProblem(const Problem& p) {
    ModelData model;
    model.domains = p.domainSizes;
    for (const auto& f : p.functions) model.tables.push_back({f->scope, f->table});
    model.evidence.assign(p.numVars, -1);
    for (int v = 0; v < p.numVars; ++v)
        if (p.isEvidence(v)) model.evidence[v] = p.getValue(v);
    return model;
}

// The problem a reader would have made of the model's data.
void installModel(const ModelData& model, Problem& p) {
    p.modelKind = 0;
    p.numVars = static_cast<int>(model.domains.size());
    p.maxDomainSize = *std::max_element(model.domains.begin(), model.domains.end());
    p.allocateVariableArrays();
    p.domainSizes = model.domains;
    p.maxArity = 0;
    for (const ModelData::Table& t : model.tables) {
        auto f =
            std::make_unique<Function>(static_cast<int>(p.functions.size()), t.scope, t.values);
        f->kind = 0;
        f->setOwner(&p);
        p.maxArity = std::max(p.maxArity, f->arity);
        p.addFunction(std::move(f));
    }
    p.numFunctions = static_cast<int>(p.functions.size());
    for (int v = 0; v < p.numVars; ++v)
        if (model.evidence[v] >= 0) p.setEvidence(v, model.evidence[v]);
}

// "(i, j, ...)": the position of a flat index in a table of these sizes.
std::string entryText(long long flat, const std::vector<long long>& sizes) {
    std::vector<long long> index(sizes.size());
    for (size_t j = sizes.size(); j-- > 0;) {
        index[j] = flat % sizes[j];
        flat /= sizes[j];
    }
    return shapeText(index);
}

Status checkTable(const ModelData& model, size_t index, const std::vector<long long>* shape) {
    const ModelData::Table& t = model.tables[index];
    const std::string name = "factor " + std::to_string(index);
    const int n = static_cast<int>(model.domains.size());
    long long entries = 1;
    std::vector<long long> sizes;
    for (size_t j = 0; j < t.scope.size(); ++j) {
        const int v = t.scope[j];
        if (v < 0 || v >= n) return Status::bad(name + ": scope variable " + outsideRange(v, n));
        if (std::find(t.scope.begin(), t.scope.begin() + j, v) != t.scope.begin() + j)
            return Status::bad(name + ": scope lists variable " + std::to_string(v) + " twice");
        sizes.push_back(model.domains[v]);
        entries *= model.domains[v];
        if (entries > kMaxTableEntries)
            return Status::bad(name + ": table would have more than " +
                               std::to_string(kMaxTableEntries) + " entries");
    }
    if ((shape != nullptr && *shape != sizes) || static_cast<long long>(t.values.size()) != entries)
        return Status::bad(name + ": table of shape " +
                           (shape != nullptr
                                ? shapeText(*shape)
                                : shapeText({static_cast<long long>(t.values.size())})) +
                           ", its scope needs " + shapeText(sizes));
    for (size_t e = 0; e < t.values.size(); ++e) {
        const double x = t.values[e];
        if (std::isfinite(x) && x >= 0) continue;
        return Status::bad(name + ": entry " + entryText(static_cast<long long>(e), sizes) +
                           " is " + formatText("%g", x) +
                           (x < 0 ? ", a negative number" : ", not a finite number"));
    }
    return {};
}

std::string numberText(double x) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof(buffer), x);
    return std::string(buffer, end.ptr);
}

bool writeText(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && written;
}

// ------------------------------------------------------------ solves

// The code's row; solveModel has checked that there is one.
const AlgorithmCode& codeRow(int code) { return *findAlgorithmCode(code); }

// A limit no solve reaches, for runs without one: the clock can then still
// end them.
constexpr double kNoLimit = 1e9;

// How far a stopped clock runs ahead: past kNoLimit and any limit a user gives.
constexpr double kStopJump = 1e15;

// The model prepared as the program prepares it from a file: the zeros
// propagated and the dominated values removed when asked, the evidence removed (or, for the
// mini-bucket bound, only the variables of one value), the pseudo tree and the buckets built, the
// heuristic settings applied.
Status prepare(Problem& p, const ModelData& model, const Params& params, bool keepTree,
               bool requireTree, bool keepEvidence, OriginalVariables& original,
               std::ostream& out) {
    installModel(model, p);
    applyDeterminismIfSet(p, params, out);
    std::vector<std::vector<int>> inputValue = pruneIfSet(p, params, out);
    eliminateDeadEndsIfSet(p, params, out);
    if (keepEvidence) {
        removeUnitDomains(p);
    } else {
        preprocess(p, &original);
        original.inputValue = std::move(inputValue);
    }
    BuildOptions options;
    options.treeMethod = params.orderingHeuristic;
    options.keepTree = keepTree;
    if (requireTree && p.numVars > 0 && options.treeMethod == TreeMethod::None)
        return Status::bad(
            "the search needs a pseudo tree: set tree to minfill, hypergraph, default or "
            "superlink");
    const BuildResult built = prepareStructure(p, options, out);
    if (!built.ok)
        return Status::bad(built.hypergraphDisconnected ? "Hypergraph is disconnected."
                                                        : built.error);
    applyHeuristicSettings(p, params);
    return {};
}

// The i-bound of the solve; a lowering to fit the machine is added to
// warnings.
int firstIBound(const Problem& p, const Params& params, std::vector<std::string>& warnings) {
    IBoundChoice choice = runIBounds(p, params);
    warnings.insert(warnings.end(), choice.warnings.begin(), choice.warnings.end());
    return choice.bounds.empty() ? 0 : choice.bounds.front();
}

void takeRunFigures(const RunResult& result, SolveAnswer& answer) {
    answer.outcome = result.outcome;
    answer.found = result.found;
    answer.optimal = result.outcome == Outcome::Solved || result.outcome == Outcome::NoSolution;
    answer.log10 = result.scaled;
    answer.nodes = result.nodes;
    answer.seconds = result.preprocessTime + result.searchTime;
}

RunSettings runSettings(const Params& params, int iBound, double timeLimit, SearchClock& clock) {
    RunSettings run;
    run.iBound = iBound;
    run.cacheBound = params.cacheBounds.empty() ? 0 : params.cacheBounds.front();
    const AlgorithmCode& row = codeRow(params.algorithm);
    run.heuristic = row.heuristic;
    run.bound = params.localBound;
    run.globalBound = params.globalBound;
    run.propagation = row.propagation;
    run.recordAssignment = true;
    run.memoryBudget = params.memoryBudget * 1048576;
    run.scheme =
        params.cachingSchemes.size() == 1 ? params.cachingSchemes.front() : CachingScheme::Classic;
    run.timeLimit = timeLimit;
    run.trace = params.verbose;
    run.clock = &clock;
    run.iBoundForTime = params.iBoundForTime;
    run.localSearch = params.localSearch;
    run.consistency = params.consistency;
    return run;
}

// A listener that prints what the program prints and passes every event on.
class EchoingListener : public SearchListener {
  public:
    EchoingListener(std::ostream& out, SearchListener& events)
        : printer_(out, kProduct, false), events_(events) {}
    void globalBound(double scaled) override {
        printer_.globalBound(scaled);
        events_.globalBound(scaled);
    }
    void progress(double seconds, long nodes, int open, int closed, double incumbent,
                  double bound) override {
        printer_.progress(seconds, nodes, open, closed, incumbent, bound);
        events_.progress(seconds, nodes, open, closed, incumbent, bound);
    }
    void graphProgress(double seconds, long nodes, double memoryBytes) override {
        printer_.graphProgress(seconds, nodes, memoryBytes);
        events_.graphProgress(seconds, nodes, memoryBytes);
    }
    void incumbent(double seconds, long nodes, double log10Value, double log10Bound) override {
        events_.incumbent(seconds, nodes, log10Value, log10Bound);
    }
    bool lineEnded() const { return printer_.lineEnded(); }

  private:
    PrintingListener printer_;
    SearchListener& events_;
};

SolveAnswer solveDepthFirstModel(const ModelData& model, const Params& params, double timeLimit,
                                 SearchClock& clock, SearchListener& events, std::ostream& out) {
    SolveAnswer answer;
    AobbSolver solver(0, kProduct, kElimMax);
    OriginalVariables original;
    answer.status =
        prepare(solver, model, params, codeRow(params.algorithm).space == SearchSpace::AndOr, true,
                false, original, out);
    if (!answer.status.ok()) return answer;
    answer.iBound = firstIBound(solver, params, answer.warnings);
    RunSettings run = runSettings(params, answer.iBound, timeLimit, clock);
    run.anytime = true;
    // From a file the program makes no local-search try for the global bound.
    run.gubMaxRuns = 0;
    run.gubMaxSteps = 0;
    if (!beginDepthFirst(solver, run, out)) {
        answer.outcome = Outcome::NoSolution;
        answer.optimal = true;
        answer.log10 = kLogZero;
        return answer;
    }
    RunSettings shown = run;
    shown.timeLimit = params.timeLimit;
    writeDepthFirstHeader(out, shown, solver.cachedCount());
    EchoingListener listener(out, events);
    const RunResult result = solver.finishRun(listener);
    writeDepthFirstResult(out, shown, result, kProduct, listener.lineEnded());
    takeRunFigures(result, answer);
    // With ibtime, the i-bound of the last round.
    if (result.iBound > 0) answer.iBound = result.iBound;
    if (result.found) answer.assignment = original.inputValues(solver.bestAssignment);
    return answer;
}

SolveAnswer solveBestFirstModel(const ModelData& model, const Params& params, double timeLimit,
                                SearchClock& clock, SearchListener& events, std::ostream& out) {
    SolveAnswer answer;
    AobfSolver solver(0, kProduct, kElimMax);
    OriginalVariables original;
    answer.status = prepare(solver, model, params, true, true, false, original, out);
    if (!answer.status.ok()) return answer;
    answer.iBound = firstIBound(solver, params, answer.warnings);
    const RunSettings run = runSettings(params, answer.iBound, timeLimit, clock);
    RunSettings shown = run;
    shown.timeLimit = params.timeLimit;
    solver.beginRun(run);
    writeBestFirstHeader(out, shown);
    EchoingListener listener(out, events);
    const RunResult result = solver.finishRun(listener);
    writeBestFirstResult(out, result, kProduct, listener.lineEnded());
    takeRunFigures(result, answer);
    if (result.found) answer.assignment = original.inputValues(solver.bestAssignment);
    return answer;
}

SolveAnswer solveMiniBucketModel(const ModelData& model, const Params& params, std::ostream& out) {
    SolveAnswer answer;
    AobbSolver solver(0, kProduct, kElimMax);
    OriginalVariables unused;
    answer.status = prepare(solver, model, params, true, false, true, unused, out);
    if (!answer.status.ok()) return answer;
    answer.iBound = firstIBound(solver, params, answer.warnings);
    if (answer.iBound <= 0) {
        answer.status = Status::bad("the mini-bucket bound needs an i-bound of 1 or more");
        return answer;
    }
    const double start = timerSeconds();
    std::vector<double> profile;
    const double v =
        solver.buckets->runFullScaled(kProduct, kElimMax, answer.iBound, false, profile);
    answer.seconds = timerSeconds() - start;
    answer.found = true;
    answer.log10 = combineScaled(v, solver.globalConstantScaled);
    return answer;
}

SolveAnswer solveLocalSearchModel(const ModelData& model, const Params& params, double timeLimit,
                                  std::ostream& out) {
    SolveAnswer answer;
    AobbSolver solver(0, kProduct, kElimMax);
    OriginalVariables original;
    answer.status = prepare(solver, model, params, true, false, false, original, out);
    if (!answer.status.ok()) return answer;
    const double start = timerSeconds();
    // One try of whole seconds, as the program's; a fraction counts as a second.
    const std::vector<std::string> warnings =
        solver.runLocalSearchOnly(1, static_cast<long>(std::ceil(timeLimit)), out, params.verbose);
    if (params.verbose)
        for (const std::string& w : warnings) out << w;
    answer.seconds = timerSeconds() - start;
    answer.found = static_cast<int>(solver.bestAssignment.size()) == solver.numVars;
    answer.log10 = solver.solutionScaled;
    if (answer.found) answer.assignment = original.inputValues(solver.bestAssignment);
    return answer;
}

}  // namespace

Status readModel(const std::string& path, const std::string* evidencePath, ModelFormat format,
                 ModelData& model) {
    if (format == ModelFormat::Detect || format == ModelFormat::Uai) {
        std::string text;
        if (!readWholeFile(path, text)) {
            if (!std::ifstream(path)) return {Status::kNotFound, path + ": cannot be opened"};
            return Status::bad(path + ": " + unreadableReason(path));
        }
        if (format == ModelFormat::Uai && !isUaiText(text))
            return Status::bad(path +
                               ": not a UAI network (its first word is not BAYES or MARKOV)");
        // The program's own decision, so that both read a file as one format.
        if (format == ModelFormat::Detect)
            format = detectNetworkFormat(text) == NetworkFormat::BayesText ? ModelFormat::BayesText
                                                                           : ModelFormat::Network;
    }
    if (format == ModelFormat::BayesText && evidencePath != nullptr)
        return Status::bad(path +
                           ": a network in the Bayesian-network text format holds its evidence");
    // The readers tell a missing network apart, not a missing evidence file.
    if (evidencePath != nullptr && !std::ifstream(*evidencePath))
        return {Status::kNotFound, *evidencePath + ": cannot be opened"};
    Problem p(0);
    const LoadStatus s =
        load(p, format == ModelFormat::BayesText ? kFormatBayesText : kFormatNetworkWithEvidence,
             path, evidencePath);
    if (s.code == LoadStatus::kFileNotFound) return {Status::kNotFound, s.message};
    if (!s.ok()) return Status::bad(s.message);
    model = fromProblem(p);
    return {};
}

Status checkModel(ModelData& model, const std::vector<std::vector<long long>>* shapes) {
    const int n = static_cast<int>(model.domains.size());
    if (n < 1) return Status::bad("a model needs at least one variable");
    for (int v = 0; v < n; ++v)
        if (model.domains[v] < 1)
            return Status::bad("domain size " + std::to_string(model.domains[v]) + " of variable " +
                               std::to_string(v) + " is below 1");
    for (size_t i = 0; i < model.tables.size(); ++i) {
        Status s = checkTable(model, i, shapes != nullptr ? &(*shapes)[i] : nullptr);
        if (!s.ok()) return s;
    }
    std::vector<bool> inTable(static_cast<size_t>(n), false);
    for (const ModelData::Table& t : model.tables)
        for (int v : t.scope) inTable[v] = true;
    if (std::optional<std::string> problem = untabledValuesProblem(model.domains, inTable))
        return Status::bad(*problem);
    if (static_cast<int>(model.evidence.size()) != n) model.evidence.resize(n, -1);
    for (int v = 0; v < n; ++v)
        if (model.evidence[v] >= model.domains[v] || model.evidence[v] < -1)
            return Status::bad("evidence of variable " + std::to_string(v) + ": value " +
                               outsideRange(model.evidence[v], model.domains[v]));
    // A table over no variable is a constant factor of the product.
    double constant = 1.0;
    bool anyConstant = false;
    std::vector<ModelData::Table> kept;
    for (ModelData::Table& t : model.tables) {
        if (t.scope.empty()) {
            constant *= t.values[0];
            anyConstant = true;
        } else {
            kept.push_back(std::move(t));
        }
    }
    if (anyConstant) {
        if (kept.empty())
            kept.push_back({{0}, std::vector<double>(static_cast<size_t>(model.domains[0]), 1.0)});
        for (double& x : kept.front().values) x *= constant;
    }
    model.tables = std::move(kept);
    return {};
}

Status writeUai(const ModelData& model, const std::string& path, const std::string& evidencePath) {
    std::string text = "MARKOV\n" + std::to_string(model.domains.size()) + "\n";
    for (size_t v = 0; v < model.domains.size(); ++v)
        text += (v > 0 ? " " : "") + std::to_string(model.domains[v]);
    text += "\n" + std::to_string(model.tables.size()) + "\n";
    for (const ModelData::Table& t : model.tables) {
        text += std::to_string(t.scope.size());
        for (int v : t.scope) text += " " + std::to_string(v);
        text += "\n";
    }
    for (const ModelData::Table& t : model.tables) {
        text += "\n" + std::to_string(t.values.size()) + "\n";
        for (size_t e = 0; e < t.values.size(); ++e) {
            text += numberText(t.values[e]);
            text += (e + 1 == t.values.size() ? '\n' : ' ');
        }
    }
    if (!writeText(path, text)) return {Status::kCannotWrite, path + ": cannot be written"};
    if (evidencePath.empty()) return {};
    std::string pairs;
    int count = 0;
    for (size_t v = 0; v < model.evidence.size(); ++v) {
        if (model.evidence[v] < 0) continue;
        ++count;
        pairs += " " + std::to_string(v) + " " + std::to_string(model.evidence[v]);
    }
    if (!writeText(evidencePath, std::to_string(count) + pairs + "\n"))
        return {Status::kCannotWrite, evidencePath + ": cannot be written"};
    return {};
}

double StoppableClock::now() {
    const double t = timerSeconds();
    if (!stop_.load(std::memory_order_relaxed)) return t;
    // Past any limit at once: the compile stops at its next check of the
    // clock and the run ends as a time-out does, search or no search. Each
    // reading runs further ahead, so that a limit counted from a reading
    // taken after the stop (the search's start) is passed all the same.
    return t + kStopJump * static_cast<double>(++stoppedReadings_);
}

RunRoutine solveRoutine(int code) {
    // The routine the program runs for the code on a file.
    const AlgorithmCode* row = findAlgorithmCode(code);
    return row != nullptr ? row->withFile : RunRoutine::None;
}

SolveAnswer solveModel(const ModelData& model, const Params& params, double timeLimit,
                       SearchClock& clock, SearchListener& events, std::ostream& out) {
    // The program's limits are whole seconds and 0 is none; a fraction is
    // kept, and no limit becomes one no solve reaches, so that the clock can
    // still end the run.
    const double limit = timeLimit > 0 ? std::min(timeLimit, kNoLimit) : kNoLimit;
    SolveAnswer answer;
    switch (solveRoutine(params.algorithm)) {
        case RunRoutine::MiniBucket:
            answer = solveMiniBucketModel(model, params, out);
            break;
        case RunRoutine::DepthFirstFromFile:
            answer = solveDepthFirstModel(model, params, limit, clock, events, out);
            break;
        case RunRoutine::BestFirstFromFile:
            answer = solveBestFirstModel(model, params, limit, clock, events, out);
            break;
        case RunRoutine::LocalSearchFromFile:
            answer = solveLocalSearchModel(model, params, std::min(timeLimit, kNoLimit), out);
            break;
        default:
            answer.status = Status::bad("algorithm code " + std::to_string(params.algorithm) +
                                        " is not one the module runs");
            break;
    }
    answer.insideDouble = insideDoubleRange(answer.log10, kProduct);
    return answer;
}
