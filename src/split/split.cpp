// `tolvane --split`: the network prepared and run for a budget of its own,
// the frontier cut and bounded, and the folder written.
#include "split/split.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <sstream>
#include <utility>
#include <vector>

#include "base/format.h"
#include "base/search_clock.h"
#include "base/timer.h"
#include "base/whole_file.h"
#include "driver/algorithm_codes.h"
#include "driver/heuristic_settings.h"
#include "driver/params.h"
#include "driver/prepare.h"
#include "driver/report.h"
#include "driver/runs.h"
#include "model/preprocess.h"
#include "model/value_scale.h"
#include "search/aobb/aobb_solver.h"
#include "split/frontier.h"
#include "split/split_files.h"
#include "split/split_solve.h"

namespace fs = std::filesystem;

namespace {

std::string absolutePath(const std::string& name) {
    std::error_code ec;
    const fs::path path = fs::absolute(name, ec);
    return ec ? name : path.lexically_normal().string();
}

// What a split needs before it prepares anything: a depth-first code, trees
// of its own, a folder without a split and the parameter file's text.
RunStatus checkSplit(const Params& params, const std::string& parameterFile, const std::string& dir,
                     std::string& parameters) {
    if (depthFirstCode(params) == nullptr)
        return RunStatus::failed(
            formatText("a split needs a depth-first code (3, 4, 30, 40, 300, 400, 3000, 4000), "
                       "not %d",
                       params.algorithm));
    if (params.orderingHeuristic == TreeMethod::File || !params.orderingFile.empty())
        return RunStatus::failed("a split builds its own pseudo trees: h = file cannot be split");
    std::error_code ec;
    if (fs::exists(manifestName(dir), ec)) return RunStatus::failed(dir + " already holds a split");
    if (!readWholeFile(parameterFile, parameters))
        return RunStatus::failed("cannot read " + parameterFile);
    return RunStatus();
}

// Takes a solution of log10 `value` as the split's known one when it is
// better than what the split knows.
void keepBetter(SubproblemResult& own, double value, std::vector<int> assignment) {
    if (own.run.found && value <= own.run.scaled) return;
    own.run.found = true;
    own.run.scaled = value;
    own.assignment = std::move(assignment);
}

// Progress lines of the split's own search with a budget in readings:
// about one a CPU second with examples/best.params (whose search read its
// clock some 16000 times a CPU second on pedigree40, where the bare static
// heuristic's reads it some 70000 times), the dynamic heuristic's at
// every node.
constexpr double kStaticReadingsPerLine = 1 << 14;
constexpr double kDynamicReadingsPerLine = 1 << 8;

// The split's own run. A short guided local search first, whose solution
// the search then prunes against; then a short search: it proves the easy
// networks on the spot, and the best solution it finds on the others is the
// bound the subproblems prune with. A split into one subproblem would only
// repeat it: then the run is the whole solve, with no budget of its own.
SubproblemResult ownRun(AobbSolver& solver, const Params& params, const OriginalVariables& original,
                        const RunSettings& wholeRun, double ownReadings, std::ostream& out,
                        std::ostream& err, double start) {
    SubproblemResult own;
    own.run.scaled = kLogZero;
    own.modelKind = solver.modelKind;
    ProgressLines progress(out, "split", start);
    if (params.splitCount <= 1)
        return solvePrepared(solver, params, original, wholeRun, err, &progress);
    if (ownReadings <= 0) {
        own.run.outcome = Outcome::OutOfTime;
        own.ending = Ending::OutOfTime;
        return own;
    }
    auto [searched, x] = localSearchSolution(solver);
    out << formatText("split: local search, log10 %s, %.1f CPU seconds\n",
                      formatLogarithm(searched, true).c_str(), timerSeconds() - start)
        << std::flush;
    progress.setKnown(searched);
    SteppingClock readings(1.0);
    RunSettings run = wholeRun;
    run.clock = &readings;
    // The dynamic heuristic's search reads the clock at every node, not
    // every 64th, and a node of it costs a pass of mini-buckets.
    const bool isStatic = run.heuristic == HeuristicKind::Static;
    run.readingLimit = isStatic ? ownReadings : ownReadings / 64;
    run.traceInterval = isStatic ? kStaticReadingsPerLine : kDynamicReadingsPerLine;
    const double t0 = timerSeconds();
    own = solveAbove(solver, params, original, run, searched, err, &progress);
    // Nothing beats the local search's solution: it is the optimum.
    if (own.ending == Ending::BelowBound) own.ending = Ending::Solved;
    if (searched != kLogZero) keepBetter(own, searched, original.inputValues(x));
    // Its times are readings: the CPU seconds it took, shared between
    // compile and search as the readings were.
    const double seconds = timerSeconds() - t0;
    const double counted = own.run.preprocessTime + own.run.searchTime;
    const double compileShare = counted > 0 ? own.run.preprocessTime / counted : 1;
    own.run.preprocessTime = seconds * compileShare;
    own.run.searchTime = seconds - own.run.preprocessTime;
    return own;
}

// The network the split prepared, with what it needs to cut it.
struct Prepared {
    AobbSolver& solver;
    const Params& params;
    const OriginalVariables& original;
    const std::vector<int>& inputOf;  // the input file's variable of each of the solver's
    const std::vector<int>& vars;     // the variables a cut may fix
};

// The frontier of at most params.splitCount cuts. The heuristic bounds the
// cuts whenever the split searched or was told a solution (the test of the
// bare cuts does neither); its greedy assignment and a short local search
// may then improve own's known solution first.
// ownIBound is the i-bound of the split's own run, none when it did not run.
std::vector<Cut> boundedFrontier(const Prepared& p, SubproblemResult& own, bool bounded,
                                 std::optional<int> ownIBound, std::ostream& err) {
    std::optional<CutBounds> bounds;
    if (p.solver.numVars > 0 && bounded) {
        const int iBound =
            ownIBound ? *ownIBound : reportedIBounds(runIBounds(p.solver, p.params), err).front();
        bounds.emplace(p.solver, p.vars, iBound);
        if (bounds->greedyValue() != kLogZero)
            keepBetter(own, bounds->greedyValue(),
                       p.original.inputValues(bounds->greedyAssignment()));
        // The split's own run began with the local search.
        if (!ownIBound) {
            auto [searched, x] = localSearchSolution(p.solver);
            if (searched != kLogZero) keepBetter(own, searched, p.original.inputValues(x));
        }
    }
    const double knownValue = own.run.found ? own.run.scaled : kLogZero;
    return cutFrontier(p.solver, p.vars, static_cast<size_t>(p.params.splitCount),
                       bounds ? &*bounds : nullptr, knownValue);
}

// The network cannot be cut within the count asked for: the split solves
// it, pruning with what it knows, and own becomes that solve's result.
void solveUncut(const Prepared& p, const RunSettings& wholeRun, SubproblemResult& own,
                std::ostream& err) {
    const double knownValue = own.run.found ? own.run.scaled : kLogZero;
    SubproblemResult rest = solveAbove(p.solver, p.params, p.original, wholeRun, knownValue, err);
    rest.run.nodes += own.run.nodes;
    rest.run.preprocessTime += own.run.preprocessTime;
    rest.run.searchTime += own.run.searchTime;
    // It finds only what beats the known solution: when it ends without,
    // out of time too, the known one stands.
    if (rest.ending == Ending::BelowBound) rest.ending = Ending::Solved;
    if (own.run.found && (!rest.run.found || rest.run.scaled <= own.run.scaled)) {
        rest.run.found = true;
        rest.run.scaled = own.run.scaled;
        rest.assignment = own.assignment;
    }
    own = std::move(rest);
}

// The fixed values of every cut, (variable, value) pairs in the input
// file's numbering.
// A second round's cuts begin with the values its straggler fixed.
std::vector<std::vector<int>> fixedPairsOf(const Prepared& p, const std::vector<Cut>& cuts,
                                           const std::vector<int>& prefix) {
    std::vector<std::vector<int>> fixed;
    for (const Cut& cut : cuts) {
        std::vector<int>& pairs = fixed.emplace_back(prefix);
        for (size_t i = 0; i < cut.values.size(); ++i) {
            const int input = p.inputOf[p.vars[i]];
            pairs.push_back(input);
            pairs.push_back(p.original.toInput(input, cut.values[i]));
        }
    }
    return fixed;
}

// The folder: parameters, subproblems, the split's own result and, last,
// the manifest.
RunStatus writeSplitFolder(const std::string& dir, const Manifest& m, const std::string& parameters,
                           const std::vector<Cut>& cuts,
                           const std::vector<std::vector<int>>& fixedPairs,
                           const SubproblemResult& own) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (!fs::is_directory(dir, ec)) return RunStatus::failed("cannot create the folder " + dir);
    if (!writeWholeFile(parametersName(dir), parameters))
        return RunStatus::failed("cannot write " + parametersName(dir));
    for (size_t k = 0; k < cuts.size(); ++k) {
        const int index = static_cast<int>(k);
        const SubproblemFile file{cuts[k].estimate, cuts[k].logSize, cuts[k].bound, fixedPairs[k]};
        if (!writeSubproblem(dir, m.id, index, file))
            return RunStatus::failed("cannot write " + subproblemName(dir, index));
    }
    if (!writeResult(dir, m.id, kSplitIndex, own))
        return RunStatus::failed("cannot write " + resultName(dir, kSplitIndex));
    if (!writeManifest(dir, m)) return RunStatus::failed("cannot write " + manifestName(dir));
    return RunStatus();
}

void writeSplitLine(std::ostream& out, const SubproblemResult& own, bool solved, int count,
                    const std::string& dir) {
    if (own.ending == Ending::OutOfTime)
        out << formatText("split: out of time, best log10 %s; 0 subproblems in %s",
                          formatLogarithm(own.run.scaled, true).c_str(), dir.c_str());
    else if (solved)
        out << formatText("split: solved on the spot, log10 %s; 0 subproblems in %s",
                          formatLogarithm(own.run.scaled, true).c_str(), dir.c_str());
    else
        out << formatText("split: %d subproblems in %s, known solution log10 %s", count,
                          dir.c_str(), formatLogarithm(own.run.scaled, true).c_str());
    out << formatText(", %.4f CPU seconds\n", own.cpuSeconds);
}

// What a split cuts: the whole network, or a subproblem of an earlier split
// that ran past its budget (its fixed values kept, the frontier grown below
// them).
struct SplitScope {
    std::vector<FixedValue> fixed;  // empty: the whole network
    std::vector<int> prefixPairs;   // the same, as (variable, value) pairs
    std::string parent;             // the earlier split's id; empty: none
    int part = -1;
};

// The cuts of the prepared network, largest estimate first; none when the
// split solved it (own then holds the value).
std::vector<Cut> chooseCuts(const Prepared& p, const RunSettings& wholeRun, SubproblemResult& own,
                            bool& solved, double ownReadings, const KnownSolution* known,
                            std::ostream& err) {
    std::vector<Cut> cuts;
    if (solved) return cuts;
    own.ending = Ending::Bound;
    own.run.outcome = Outcome::Solved;
    if (known != nullptr) keepBetter(own, known->log10, known->assignment);
    cuts =
        boundedFrontier(p, own, ownReadings > 0 || known != nullptr,
                        ownReadings > 0 ? std::optional<int>(own.run.iBound) : std::nullopt, err);
    // No cut can beat the known solution: it is the optimum.
    if (cuts.empty()) own.ending = Ending::Solved;
    if (cuts.size() == 1 && cuts.front().values.empty()) {
        solveUncut(p, wholeRun, own, err);
        cuts.clear();
    }
    solved = cuts.empty();
    // Largest estimate first: a scheduler that starts the subproblems in
    // their order (GNU parallel, a Slurm array) runs them longest-first,
    // so that with more subproblems than workers the short ones fill in
    // at the end.
    std::stable_sort(cuts.begin(), cuts.end(),
                     [](const Cut& a, const Cut& b) { return a.estimate > b.estimate; });
    return cuts;
}

// The split, once checked: prepares the network (with the scope's fixed
// values), runs its own search, cuts and writes the folder.
RunStatus splitScope(const Params& params, const std::string& parameters, const std::string& dir,
                     const SplitScope& scope, std::ostream& out, std::ostream& err,
                     double ownReadings, const KnownSolution* known, SearchClock* clock,
                     double start) {
    const AlgorithmCode& code = *depthFirstCode(params);
    AobbSolver solver(0, kProduct, kElimMax);
    OriginalVariables original;
    std::ostringstream preparation;
    Preparation how;
    how.keepTree = code.space == SearchSpace::AndOr;
    // As for a subproblem: its fixed values may leave one function of two
    // or more variables, which has no bisection.
    how.oneFunctionTree = !scope.fixed.empty();
    const RunStatus prepared =
        prepareModel(solver, params, ModelInstaller(), how, preparation, &original, scope.fixed);
    if (!prepared.ok()) return prepared;

    RunSettings wholeRun = runSettings(params, code);
    wholeRun.recordAssignment = true;
    wholeRun.clock = clock;
    SubproblemResult own = ownRun(solver, params, original, wholeRun, ownReadings, out, err, start);
    bool solved = params.splitCount <= 1 || own.ending == Ending::Solved;
    std::vector<int> inputOf(solver.numVars, -1);
    for (size_t v = 0; v < original.newIndex.size(); ++v)
        if (original.newIndex[v] >= 0 && original.newIndex[v] < solver.numVars)
            inputOf[original.newIndex[v]] = static_cast<int>(v);
    const std::vector<int> vars = branchingVariables(solver, inputOf);
    const Prepared p{solver, params, original, inputOf, vars};
    const std::vector<Cut> cuts = chooseCuts(p, wholeRun, own, solved, ownReadings, known, err);

    const std::vector<std::vector<int>> fixedPairs = fixedPairsOf(p, cuts, scope.prefixPairs);
    std::vector<std::string> fixedLines;
    for (const std::vector<int>& pairs : fixedPairs) fixedLines.push_back(fixedValuesText(pairs));
    Manifest m;
    m.network = absolutePath(params.inputFile);
    if (params.evidenceFile) m.evidence = absolutePath(*params.evidenceFile);
    m.count = static_cast<int>(cuts.size());
    m.parent = scope.parent;
    m.part = scope.part;
    m.id = splitId(m, parameters, fixedLines);
    own.cpuSeconds = timerSeconds() - start;
    const RunStatus written = writeSplitFolder(dir, m, parameters, cuts, fixedPairs, own);
    if (!written.ok()) return written;
    writeSplitLine(out, own, solved, m.count, dir);
    return RunStatus();
}

// The best solution a second round of subproblem k starts from: the split's
// known one, k's own and every one the subproblems published.
KnownSolution knownForAgain(const std::string& dir, const Manifest& m, const SubproblemResult& own,
                            const SubproblemResult& straggler) {
    KnownSolution best{kLogZero, {}};
    const auto take = [&best](double log10, const std::vector<int>& x) {
        if (log10 > best.log10 && !x.empty()) best = KnownSolution{log10, x};
    };
    if (own.run.found) take(own.run.scaled, own.assignment);
    if (straggler.run.found) take(straggler.run.scaled, straggler.assignment);
    for (int j = 0; j < m.count; ++j) {
        PublishedSolution found;
        if (readPublished(dir, m.id, j, found)) take(found.log10, found.assignment);
    }
    return best;
}

}  // namespace

RunStatus runSplit(const Params& params, const std::string& parameterFile, const std::string& dir,
                   std::ostream& out, std::ostream& err, double ownReadings,
                   const KnownSolution* known, SearchClock* clock) {
    const double start = timerSeconds();
    std::string parameters;
    if (const RunStatus checked = checkSplit(params, parameterFile, dir, parameters); !checked.ok())
        return checked;
    return splitScope(params, parameters, dir, SplitScope(), out, err, ownReadings, known, clock,
                      start);
}

RunStatus runSplitSubproblem(const std::string& dir, const std::string& index,
                             const std::string& count, std::ostream& out, std::ostream& err,
                             SearchClock* clock) {
    const double start = timerSeconds();
    int k = 0;
    int n = 0;
    if (const RunStatus number = parseSubproblemNumber(index, k); !number.ok()) return number;
    if (!parseIndex(count, n) || n < 1)
        return RunStatus::failed(
            "the count of a second round must be a whole number from 1, not \"" + count + "\"");
    Manifest m;
    if (const RunStatus read = readManifest(dir, m); !read.ok()) return read;
    if (k >= m.count)
        return RunStatus::failed(formatText("%s has no subproblem %d", dir.c_str(), k));
    Params params;
    if (const RunStatus read = readSplitParams(dir, m, params); !read.ok()) return read;
    SubproblemResult own, straggler;
    for (const auto& [key, r] :
         {std::pair{std::string(kSplitIndex), &own}, std::pair{std::to_string(k), &straggler}})
        if (const std::optional<std::string> fault =
                readResult(resultName(dir, key), m.id, key, *r))
            return RunStatus::failed(*fault);
    if (straggler.ending != Ending::Budget)
        return RunStatus::failed(
            formatText("subproblem %d of %s did not run past a budget: it ended %s", k, dir.c_str(),
                       endingWord(straggler.ending)));
    SplitScope scope;
    if (!readSubproblemFixed(dir, m.id, k, scope.prefixPairs))
        return RunStatus::failed(subproblemName(dir, k) + " is missing or damaged");
    for (size_t i = 0; i < scope.prefixPairs.size(); i += 2)
        scope.fixed.push_back({scope.prefixPairs[i], scope.prefixPairs[i + 1]});
    scope.parent = m.id;
    scope.part = k;
    params.splitCount = n;
    const std::string again = againName(dir, k);
    std::string parameters;
    if (const RunStatus checked = checkSplit(params, parametersName(dir), again, parameters);
        !checked.ok())
        return checked;
    const KnownSolution known = knownForAgain(dir, m, own, straggler);
    return splitScope(params, parameters, again, scope, out, err, 0,
                      known.assignment.empty() ? nullptr : &known, clock, start);
}
