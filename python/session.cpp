/*
 * Moves models between the solver's Problem and the solver-free ModelData, checks models built
 * from arrays, writes them as UAI files and runs one solve on them. readModel loads a file into a
 * Problem and copies it out with fromProblem; solveData goes the other way, handing installModel
 * to the run context so that each solve builds its own Problem from the same data. Array-built
 * models go through checkModel first, which rejects a model with no variables, out-of-range
 * scopes, wrongly sized tables and bad evidence. StoppableClock gives solves a CPU-time reading
 * that leaps past any limit once one of its flags is raised.
 */
#include "session.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <ostream>

#include "base/timer.h"
#include "base/whole_file.h"
#include "driver/answer.h"
#include "driver/report.h"
#include "driver/runs.h"
#include "model/function.h"
#include "model/loader.h"
#include "model/network_format.h"
#include "model/problem.h"
#include "model/text_input.h"
#include "model/uai_reader.h"
#include "model/value_scale.h"

namespace {

// ------------------------------------------------------------ models

std::string shapeText(const std::vector<long long>& sizes) {
    // Tuple-style text: {2, 3} gives "(2, 3)", a single size {3} gives "(3,)" with the trailing
    // comma, and no sizes give "()".
    std::string text = "(";
    for (size_t i = 0; i < sizes.size(); ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(sizes[i]);
    }
    return text + (sizes.size() == 1 ? ",)" : ")");
}

// Copies domains, every function's scope and table, and names; variables without evidence get -1.
ModelData fromProblem(const Problem& p) {
    ModelData model;
    model.domains = p.domainSizes;
    for (const auto& f : p.functions) model.tables.push_back({f->scope, f->table});
    model.evidence.assign(p.numVars, -1);
    for (int v = 0; v < p.numVars; ++v)
        if (p.isEvidence(v)) model.evidence[v] = p.getValue(v);
    model.names = p.names;
    return model;
}

// The problem a reader would have made of the model's data.
void installModel(const ModelData& model, Problem& p) {
    p.modelKind = 0;
    p.numVars = static_cast<int>(model.domains.size());
    // Dereferences the largest domain, so domains must not be empty; checkModel rejects a model
    // with no variables.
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
    p.names = model.names;
}

// "(i, j, ...)": the position of a flat index in a table of these sizes.
std::string entryText(long long flat, const std::vector<long long>& sizes) {
    // Decodes the flat index with the last scope variable fastest: flat 5 in sizes (2, 3) gives 5
    // % 3 = 2, then 1 % 2 = 1, so "(1, 2)".
    std::vector<long long> index(sizes.size());
    for (size_t j = sizes.size(); j-- > 0;) {
        index[j] = flat % sizes[j];
        flat /= sizes[j];
    }
    return shapeText(index);
}

// Checks one table in order: scope variables in range and distinct, entry count within
// kMaxTableEntries, shape and length matching the scope, then every entry finite and non-negative;
// the first failure is returned.
Status checkTable(const ModelData& model, size_t index, const std::vector<long long>* shape) {
    const ModelData::Table& t = model.tables[index];
    const std::string name = "factor " + std::to_string(index);
    const int n = static_cast<int>(model.domains.size());
    long long entries = 1;
    std::vector<long long> sizes;
    for (size_t j = 0; j < t.scope.size(); ++j) {
        const int v = t.scope[j];
        if (v < 0 || v >= n) return Status::bad(name + ": scope variable " + outsideRange(v, n));
        // Only the scope positions before j are searched, so each repeat is reported at its second
        // occurrence.
        if (std::find(t.scope.begin(), t.scope.begin() + j, v) != t.scope.begin() + j)
            return Status::bad(name + ": scope lists variable " + std::to_string(v) + " twice");
        sizes.push_back(model.domains[v]);
        entries *= model.domains[v];
        // Tested after each multiplication, so the product stops growing as soon as it passes the
        // bound.
        if (entries > kMaxTableEntries)
            return Status::bad(name + ": table would have more than " +
                               std::to_string(kMaxTableEntries) + " entries");
    }
    // Scope {0, 1} over domains {2, 3} needs 6 values; a flat list of 5 is reported as "table of
    // shape (5,), its scope needs (2, 3)", while a given shape is reported as given.
    if ((shape != nullptr && *shape != sizes) || static_cast<long long>(t.values.size()) != entries)
        return Status::bad(name + ": table of shape " +
                           (shape != nullptr
                                ? shapeText(*shape)
                                : shapeText({static_cast<long long>(t.values.size())})) +
                           ", its scope needs " + shapeText(sizes));
    for (size_t e = 0; e < t.values.size(); ++e) {
        const double x = t.values[e];
        // NaN fails isfinite and is not below 0, so it is reported as not a finite number.
        if (std::isfinite(x) && x >= 0) continue;
        return Status::bad(name + ": entry " + entryText(static_cast<long long>(e), sizes) +
                           " is " + formatText("%g", x) +
                           (x < 0 ? ", a negative number" : ", not a finite number"));
    }
    return {};
}

std::string numberText(double x) {
    char buffer[32];
    // std::to_chars with no format writes the shortest text that reads back as the same double,
    // which keeps writeUai's entries exact.
    const auto end = std::to_chars(buffer, buffer + sizeof(buffer), x);
    return std::string(buffer, end.ptr);
}

bool writeText(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // The file is closed even after a short write; success needs both the full write and a clean
    // close.
    return std::fclose(f) == 0 && written;
}

// ------------------------------------------------------------ solves

// A limit no solve reaches, for runs without one: the clock can then still
// end them.
constexpr double kNoLimit = 1e9;

// How far a stopped clock runs ahead: past kNoLimit and any limit a user gives.
constexpr double kStopJump = 1e15;

Status statusOf(const RunStatus& s) {
    if (s.ok()) return {};
    // A missing file prefers the detail text, falling back to the message when the detail is
    // empty; every other failure counts as bad input.
    if (s.kind == RunStatus::Kind::FileNotFound)
        return {Status::kNotFound, s.detail.empty() ? s.message : s.detail};
    return Status::bad(s.message);
}

}  // namespace

Status readModel(const std::string& path, const std::string* evidencePath, ModelFormat format,
                 ModelData& model) {
    // Only Detect and Uai read the text here; a Uai file is loaded below as the
    // network-with-evidence format.
    if (format == ModelFormat::Detect || format == ModelFormat::Uai) {
        std::string text;
        if (!readWholeFile(path, text)) {
            // A file that cannot be opened is not found; one that opens but cannot be read gets
            // its reason.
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
    // model is only replaced once the load has succeeded.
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
        // shapes, when given, is read at every table index.
        Status s = checkTable(model, i, shapes != nullptr ? &(*shapes)[i] : nullptr);
        if (!s.ok()) return s;
    }
    // Marks each variable that appears in some table's scope.
    std::vector<bool> inTable(static_cast<size_t>(n), false);
    for (const ModelData::Table& t : model.tables)
        for (int v : t.scope) inTable[v] = true;
    if (std::optional<std::string> problem = untabledValuesProblem(model.domains, inTable))
        return Status::bad(*problem);
    // A shorter evidence list is padded with -1, a longer one cut to the variable count.
    if (static_cast<int>(model.evidence.size()) != n) model.evidence.resize(n, -1);
    // Allowed values run from -1 to the domain size minus 1.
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
            // checkTable has already required exactly one entry for an empty scope.
            constant *= t.values[0];
            anyConstant = true;
        } else {
            kept.push_back(std::move(t));
        }
    }
    if (anyConstant) {
        // When every table was constant, a table of ones over variable 0 is added to carry the
        // constant: a lone table [4] over domain 3 becomes {0}: [4, 4, 4].
        if (kept.empty())
            kept.push_back({{0}, std::vector<double>(static_cast<size_t>(model.domains[0]), 1.0)});
        // The constant goes into the first kept table.
        for (double& x : kept.front().values) x *= constant;
    }
    model.tables = std::move(kept);
    return {};
}

Status setNames(ModelData& model, std::vector<std::string> variables,
                std::vector<std::vector<std::string>> states) {
    const size_t n = model.domains.size();
    if (!variables.empty() && variables.size() != n)
        return Status::bad("names: " + std::to_string(variables.size()) + " variable names for " +
                           std::to_string(n) + " variables");
    if (!states.empty() && states.size() != n)
        return Status::bad("states: " + std::to_string(states.size()) + " lists for " +
                           std::to_string(n) + " variables");
    // Evidence and answers by name need one variable per name.
    std::vector<std::string> sorted;
    // Empty names are left out, so any number of variables may go unnamed.
    for (const std::string& name : variables)
        if (!name.empty()) sorted.push_back(name);
    std::sort(sorted.begin(), sorted.end());
    const auto twice = std::adjacent_find(sorted.begin(), sorted.end());
    if (twice != sorted.end())
        return Status::bad("names: two variables are named \"" + *twice + "\"");
    for (size_t v = 0; v < states.size(); ++v)
        if (!states[v].empty() && states[v].size() != static_cast<size_t>(model.domains[v]))
            return Status::bad("states of variable " + std::to_string(v) + ": " +
                               std::to_string(states[v].size()) + " names for " +
                               std::to_string(model.domains[v]) + " values");
    // The names are moved in only after every check passes, so a failure leaves model.names as it
    // was.
    model.names.variables = std::move(variables);
    model.names.states = std::move(states);
    return {};
}

Status writeUai(const ModelData& model, const std::string& path, const std::string& evidencePath) {
    // Header: the word MARKOV, the variable count, the domain sizes on one line, the table count,
    // then one line per table with its scope size and variables.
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
        // Each table follows as a blank line, its entry count, and its entries on one line.
        text += "\n" + std::to_string(t.values.size()) + "\n";
        for (size_t e = 0; e < t.values.size(); ++e) {
            text += numberText(t.values[e]);
            text += (e + 1 == t.values.size() ? '\n' : ' ');
        }
    }
    // The model file is written before the evidence file, so a failure on the evidence still
    // leaves the model file in place.
    if (!writeText(path, text)) return {Status::kCannotWrite, path + ": cannot be written"};
    if (evidencePath.empty()) return {};
    std::string pairs;
    int count = 0;
    for (size_t v = 0; v < model.evidence.size(); ++v) {
        if (model.evidence[v] < 0) continue;
        ++count;
        // Evidence {-1, 2, 0} gives the line "2 1 2 2 0": the count, then variable-value pairs.
        pairs += " " + std::to_string(v) + " " + std::to_string(model.evidence[v]);
    }
    if (!writeText(evidencePath, std::to_string(count) + pairs + "\n"))
        return {Status::kCannotWrite, evidencePath + ": cannot be written"};
    return {};
}

bool StoppableClock::stopped() const {
    // Any non-null raised flag stops the clock; relaxed loads suffice because only the flag's own
    // value is read.
    for (const std::atomic<bool>* flag : flags_)
        if (flag != nullptr && flag->load(std::memory_order_relaxed)) return true;
    return false;
}

double StoppableClock::now() {
    // Whole milliseconds, as the process clock reads them.
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    // Nanoseconds are cut to whole milliseconds before scaling: 2 s and 345678901 ns give 2345 ms,
    // read as 2.345 s.
    const double t = static_cast<double>(ts.tv_sec * 1000 + ts.tv_nsec / 1000000) * 0.001;
    if (!stopped()) return t;
    // Past any limit at once: the compile stops at its next check of the
    // clock and the run ends as a time-out does, search or no search. Each
    // reading runs further ahead, so that a limit counted from a reading
    // taken after the stop (the search's start) is passed all the same.
    return t + kStopJump * static_cast<double>(++stoppedReadings_);
}

SolveAnswer solveData(const ModelData& model, const Params& params, double timeLimit,
                      SearchClock& clock, SearchListener& events, std::ostream& out) {
    SolveAnswer answer;
    const RunRoutine routine = modelRoutine(params.algorithm);
    // A code with no routine is refused before any run context is made.
    if (routine == RunRoutine::None) {
        answer.status = Status::bad("algorithm code " + std::to_string(params.algorithm) +
                                    " is not one the module runs");
        return answer;
    }
    // Only the first listed i-bound is checked, as only the first is solved.
    if (routine == RunRoutine::MiniBucket && !params.iBounds.empty() && params.iBounds[0] < 1) {
        answer.status = Status::bad("the mini-bucket bound needs an i-bound of 1 or more");
        return answer;
    }
    // What the program writes to standard error goes with the console; the
    // i-bound warnings come back in the record as well.
    RunContext ctx(out, out);
    ctx.files = false;
    // The lambda holds model by reference; it builds the Problem when the driver asks for it
    // during this call.
    ctx.model = [&model](Problem& p) { installModel(model, p); };
    ctx.clock = &clock;
    // The program's limits are whole seconds and 0 is none; a fraction is
    // kept, and no limit becomes one no solve reaches, so that the clock can
    // still end the run.
    ctx.timeLimit = timeLimit > 0 ? std::min(timeLimit, kNoLimit) : kNoLimit;
    ctx.events = &events;
    const RunRecord record = solveModel(params, ctx);
    answer.status = statusOf(record.status);
    answer.warnings = record.warnings;
    // Without a recorded solve, answer.solve stays default-built; of several, only the first is
    // kept.
    if (!record.solves.empty()) answer.solve = record.solves.front();
    answer.outcomeText = outcomeWord(answer.solve);
    answer.insideDouble = insideDoubleRange(answer.solve.log10, kProduct);
    return answer;
}
