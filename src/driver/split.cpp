#include "driver/split.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <utility>
#include <vector>

#include "base/format.h"
#include "base/timer.h"
#include "driver/algorithm_codes.h"
#include "driver/assignment.h"
#include "driver/heuristic_settings.h"
#include "driver/params.h"
#include "driver/prepare.h"
#include "driver/report.h"
#include "driver/runs.h"
#include "driver/search_report.h"
#include "model/preprocess.h"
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
std::string resultName(const std::string& dir, int k) {
    return dir + "/result-" + std::to_string(k);
}

// Writes through a temporary name in the same folder and renames, so that a
// reader never sees half a file. False when any step fails; nothing is left
// behind then.
bool writeWhole(const std::string& name, const std::string& text) {
    const std::string partial = name + ".part";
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
    if (!(in >> count) || count < 0) return false;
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
// (the preprocessed model's variables and values) and the log10 of the
// number of assignments left to the others.
struct Cut {
    std::vector<int> values;
    double logSize = 0;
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

// Splits the largest cut (the one with the fewest values fixed; the first
// of them) by the values of the next variable, while the cuts stay at most
// `most`.
std::vector<Cut> cutFrontier(const AobbSolver& solver, const std::vector<int>& vars, int most) {
    double logSize = 0;
    for (int v : vars) logSize += std::log10(static_cast<double>(solver.domainSizes[v]));
    std::deque<Cut> cuts{Cut{{}, logSize}};
    std::vector<Cut> done;
    while (!cuts.empty()) {
        const Cut& next = cuts.front();
        const size_t depth = next.values.size();
        if (depth == vars.size()) {
            done.push_back(next);
            cuts.pop_front();
            continue;
        }
        const int d = solver.domainSizes[vars[depth]];
        if (static_cast<long>(done.size() + cuts.size()) - 1 + d > most) break;
        Cut parent = next;
        cuts.pop_front();
        parent.logSize -= std::log10(static_cast<double>(d));
        for (int x = 0; x < d; ++x) {
            Cut child = parent;
            child.values.push_back(x);
            cuts.push_back(std::move(child));
        }
    }
    done.insert(done.end(), cuts.begin(), cuts.end());
    return done;
}

// ---- results ----

// The figures of the subproblem's run (its value in scaled, minus infinity
// when nothing was found), with what the combine needs besides.
struct SubproblemResult {
    RunResult run;
    int modelKind = 0;
    std::vector<int> assignment;  // the input file's values; empty when not recorded
    double cpuSeconds = 0;        // of the whole process
};

std::string resultText(const std::string& id, int k, const SubproblemResult& r) {
    std::string text = std::string(kResultHeader) + "\n";
    text += "id " + id + "\n";
    text += "index " + std::to_string(k) + "\n";
    const RunResult& run = r.run;
    text += std::string("outcome ") +
            (run.outcome == Outcome::OutOfTime ? "out-of-time" : "solved") + "\n";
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

// Reads result k of the split with this id; the reason when it is missing,
// damaged or another split's.
std::optional<std::string> readResult(const std::string& dir, const std::string& id, int k,
                                      SubproblemResult& r) {
    const std::string name = resultName(dir, k);
    KeyedFile file;
    if (!readKeyedFile(name, file)) return name + ": missing (subproblem not solved)";
    const auto field = [&](const char* key) -> std::string {
        const std::string* value = file.find(key);
        return value != nullptr ? *value : std::string("?");
    };
    if (file.header != kResultHeader) return name + ": not a result file";
    if (field("id") != id) return name + ": the result of another split";
    int index = -1;
    RunResult& run = r.run;
    std::istringstream times(field("cpu"));
    const std::string outcome = field("outcome");
    const std::string found = field("found");
    const bool sound =
        parseIndex(field("index"), index) && index == k &&
        (outcome == "solved" || outcome == "out-of-time") && (found == "yes" || found == "no") &&
        parseReal(field("log10"), run.scaled) && parseIndex(field("kind"), r.modelKind) &&
        parseLong(field("nodes"), run.nodes) && parseReal(field("memory"), run.memoryBytes) &&
        parseReal(field("cache"), run.cacheUsage) &&
        parseIntList(field("assignment"), r.assignment) &&
        static_cast<bool>(times >> r.cpuSeconds >> run.preprocessTime >> run.searchTime);
    if (!sound) return name + ": damaged";
    run.outcome = outcome == "solved" ? Outcome::Solved : Outcome::OutOfTime;
    run.found = found == "yes";
    return std::nullopt;
}

}  // namespace

// ---- split ----

RunStatus runSplit(const Params& params, const std::string& parameterFile, const std::string& dir,
                   std::ostream& out) {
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
    fs::create_directories(dir, ec);
    if (!fs::is_directory(dir, ec)) return RunStatus::failed("cannot create the folder " + dir);
    std::string parameters;
    if (!readWholeFile(parameterFile, parameters))
        return RunStatus::failed("cannot read " + parameterFile);

    AobbSolver solver(0, kProduct, kElimMax);
    OriginalVariables original;
    std::ostringstream preparation;
    const RunStatus prepared = prepareFromFile(solver, params, code->space == SearchSpace::AndOr,
                                               true, preparation, &original);
    if (!prepared.ok()) return prepared;

    std::vector<int> inputOf(solver.numVars, -1);
    for (size_t v = 0; v < original.newIndex.size(); ++v)
        if (original.newIndex[v] >= 0 && original.newIndex[v] < solver.numVars)
            inputOf[original.newIndex[v]] = static_cast<int>(v);
    const std::vector<int> vars = branchingVariables(solver, inputOf);
    const std::vector<Cut> cuts = cutFrontier(solver, vars, params.splitCount);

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

    if (!writeWhole(parametersName(dir), parameters))
        return RunStatus::failed("cannot write " + parametersName(dir));
    for (size_t k = 0; k < cuts.size(); ++k) {
        std::string text = std::string(kSubproblemHeader) + "\n";
        text += "id " + m.id + "\n";
        text += "index " + std::to_string(k) + "\n";
        text += formatText("estimate %.6f\n", cuts[k].logSize);
        text += "fixed " + fixedLines[k] + "\n";
        const std::string name = subproblemName(dir, static_cast<int>(k));
        if (!writeWhole(name, text)) return RunStatus::failed("cannot write " + name);
    }
    std::string manifest = std::string(kManifestHeader) + "\n";
    manifest += "id " + m.id + "\n";
    manifest += "network " + m.network + "\n";
    if (!m.evidence.empty()) manifest += "evidence " + m.evidence + "\n";
    manifest += "subproblems " + std::to_string(m.count) + "\n";
    if (!writeWhole(manifestName(dir), manifest))
        return RunStatus::failed("cannot write " + manifestName(dir));
    out << formatText("split: %d subproblems in %s, %.4f CPU seconds\n", m.count, dir.c_str(),
                      timerSeconds() - start);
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
    applyHeuristicSettings(solver, params);
    RunSettings run = depthFirstSettings(params, *code);
    run.trace = false;
    run.anytime = false;
    run.iBound = runIBounds(solver, params).front();
    run.cacheBound = params.cacheBounds.front();

    SubproblemResult r;
    r.modelKind = solver.modelKind;
    if (!beginDepthFirst(solver, run, preparation)) {
        // The clause engine proved the subproblem without solution of
        // non-zero value: its value 0 is exact.
        r.run.outcome = Outcome::NoSolution;
        r.run.found = true;
        r.run.scaled = kLogZero;
    } else {
        SearchListener quiet;
        r.run = solver.finishRun(quiet);
        if (!r.run.found) r.run.scaled = kLogZero;
        if (run.recordAssignment && r.run.found && r.run.scaled != kLogZero)
            r.assignment = original.inputValues(solver.bestAssignment);
    }
    r.cpuSeconds = timerSeconds() - start;
    const std::string result = resultName(dir, k);
    if (!writeWhole(result, resultText(m.id, k, r)))
        return RunStatus::failed("cannot write " + result);
    out << formatText("subproblem %d of %d: log10 %s, %ld nodes, %.4f CPU seconds\n", k, m.count,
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

    std::vector<SubproblemResult> results(static_cast<size_t>(m.count));
    int faults = 0;
    for (int k = 0; k < m.count; ++k)
        if (const std::optional<std::string> fault = readResult(dir, m.id, k, results[k])) {
            err << "tolvane: " << *fault << "\n";
            ++faults;
        }
    if (faults > 0)
        return RunStatus::failed(
            formatText("%d of %d results missing or unusable; nothing written", faults, m.count));

    RunResult total;
    total.scaled = kLogZero;
    int best = -1;
    int modelKind = 0;
    for (int k = 0; k < m.count; ++k) {
        const RunResult& r = results[k].run;
        if (r.outcome == Outcome::OutOfTime) total.outcome = Outcome::OutOfTime;
        modelKind = results[k].modelKind;
        if (r.found && (best < 0 || r.scaled > results[best].run.scaled)) best = k;
        total.nodes += r.nodes;
        total.preprocessTime += r.preprocessTime;
        total.searchTime += r.searchTime;
        total.memoryBytes = std::max(total.memoryBytes, r.memoryBytes);
        total.cacheUsage = std::max(total.cacheUsage, r.cacheUsage);
    }
    total.found = best >= 0;
    if (total.found) total.scaled = results[best].run.scaled;
    const std::string valueName = valueFile.empty() ? dir + "/value" : valueFile;
    if (total.found)
        writeSolutionValue(valueName, total.scaled, modelKind, err);
    else
        writeNoSolutionValue(valueName, err);
    if (!params.assignmentFile.empty()) {
        const bool has = total.found && total.scaled != kLogZero;
        writeInputAssignment(params.assignmentFile, has ? &results[best].assignment : nullptr, err);
    }
    RunSettings run = depthFirstSettings(params, *code);
    writeDepthFirstResult(out, run, total, kProduct);
    out << formatText("\nsubproblems:\t%d\n", m.count);
    out << "   subproblem\tnodes\tCPU seconds\n";
    for (int k = 0; k < m.count; ++k)
        out << formatText("   %d\t%ld\t%.4f\n", k, results[k].run.nodes, results[k].cpuSeconds);
    return RunStatus();
}
