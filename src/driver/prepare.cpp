/*
 * Turns an input file or an installed model into a problem ready for search, and reports each
 * failure as a RunStatus. prepareModel fixes the order of steps. It loads the model and adds the
 * fixed values to the evidence. It then propagates zeros, removes dominated values and eliminates
 * dead ends. Next it either drops the unit domains, when the evidence is kept, or preprocesses.
 * Last it builds the pseudo tree. Each optional step reads its switch from Params and writes one
 * line to out. prepareStructure builds the tree, distributes the functions and prints the BAYES
 * and PP statistics.
 */
#include "driver/prepare.h"

#include <iomanip>
#include <ostream>

#include "base/format.h"
#include "base/timer.h"
#include "base/whole_file.h"
#include "consistency/soft_arc.h"
#include "driver/params.h"
#include "heuristics/bucket_elimination.h"
#include "model/determinism.h"
#include "model/dominance.h"
#include "model/function.h"
#include "model/loader.h"
#include "model/network_format.h"
#include "model/preprocess.h"
#include "model/problem.h"
#include "structure/builder.h"

namespace {

// An unreadable file also yields Unknown, so the callers treat it like a file whose format cannot
// be told.
NetworkFormat fileFormat(const std::string& fileName) {
    std::string text;
    if (!readWholeFile(fileName, text)) return NetworkFormat::Unknown;
    return detectNetworkFormat(text);
}

}  // namespace

RunStatus loadProblem(Problem& p, int format, const std::string& fileName,
                      const std::string* evidenceFileName) {
    // The text reader could take another format's lines for its own.
    if (format == kFormatBayesText) {
        const NetworkFormat found = fileFormat(fileName);
        // Unknown passes through, so that load reports its own error. Only a file recognised as
        // another format is refused before it is parsed.
        if (found != NetworkFormat::BayesText && found != NetworkFormat::Unknown)
            return RunStatus::failed(
                fileName +
                (found == NetworkFormat::NetworkWithEvidence
                     ? std::string(" is a network-with-evidence file")
                     : std::string(" is a ") + networkFormatName(found) + " network") +
                "; algorithm 80 reads the Bayesian-network text format only");
    }
    const LoadStatus s = load(p, format, fileName, evidenceFileName);
    if (s.ok()) return RunStatus();
    // The reader's message is kept as the third field, apart from the fixed "File not found."
    // text.
    if (s.code == LoadStatus::kFileNotFound)
        return {RunStatus::Kind::FileNotFound, "File not found.", s.message};
    // Only after a failed load in the network-with-evidence format is the file read a second time,
    // to tell whether it is in the text format instead.
    if (format == kFormatNetworkWithEvidence && fileFormat(fileName) == NetworkFormat::BayesText)
        return RunStatus::failed(
            fileName +
            " is in the Bayesian-network text format, which only algorithm 80 reads; the "
            "other codes read network-with-evidence, UAI, BIF, XMLBIF and Hugin net files");
    return {RunStatus::Kind::BadInput, s.message};
}

RunStatus buildStatus(const BuildResult& built) {
    if (built.ok) return RunStatus();
    if (built.hypergraphDisconnected)
        return {RunStatus::Kind::Disconnected, "Hypergraph is disconnected."};
    return RunStatus::failed(built.error);
}

namespace {

// Counts every table entry as a tuple and every zero entry as a nogood, over all functions. For
// example, 50 zeros among 200 tuples print 25 %. With no tuples it prints 0 rather than dividing
// by zero.
void printDeterminism(const Problem& p, std::ostream& out) {
    long long tuples = 0;
    long long nogoods = 0;
    for (const auto& f : p.functions) {
        tuples += f->tableSize;
        for (double e : f->table)
            if (e == 0.0) ++nogoods;
    }
    out << "\nBAYES: number of tuples:\t" << tuples;
    out << "\nBAYES: number of nogoods:\t" << nogoods;
    out << "\nBAYES: degree of determinism:\t"
        << (tuples > 0 ? static_cast<double>(nogoods) / static_cast<double>(tuples) * 100 : 0.0)
        << " %";
    out << "\n";
    out.flush();
}

void printStatistics(const Problem& p, bool forced, double preprocessingTime, std::ostream& out) {
    out << "\nPP: forced connected:\t\t" << (forced ? "yes" : "no");
    out << "\nPP: number of variables:\t" << p.numVars;
    out << "\nPP: number of functions:\t" << p.numFunctions;
    out << "\nPP: domain size bound:\t\t" << p.maxDomainSize;
    out << "\nPP: constraint arity:\t\t" << p.maxArity;
    out << "\nPP: channel noise:\t\t" << p.channelNoise;
    out << "\nPP: induced width:\t\t" << p.inducedWidth;
    out << "\nPP: pseudo-tree depth:\t\t" << p.pseudoTreeDepth;
    out << "\nPP: number of nodes in graph:\t" << p.graphNodes;
    out << "\nPP: number of edges in graph:\t" << p.graphEdges;
    out << "\nPP: graph density:\t\t" << p.graphDensity << " %";
    out << "\nPP: preprocessing time:\t\t" << preprocessingTime << " seconds";
    out << "\nPP: pseudo-tree time:\t\t" << p.pseudoTreeTime << " seconds";
    out << "\n";
    out.flush();
}

}  // namespace

BuildResult prepareStructure(Problem& p, const BuildOptions& options, std::ostream& out) {
    // The preprocessing time covers both the tree build and distributeFunctions.
    const double t0 = timerSeconds();
    BuildResult built = buildPseudoTree(p, options);
    // The components are printed before the ok check, so a failed build still shows them. Each
    // line gives a component's size and its first member.
    for (const auto& component : built.joinedComponents)
        out << "\nComponent: " << component.size() << " --> " << component.front();
    if (!built.ok) return built;
    // Runs only after a successful build.
    distributeFunctions(p);
    const double preprocessingTime = timerSeconds() - t0;
    // Fixed notation with four decimals from here on, for the rest of the run.
    out << std::fixed << std::setprecision(4);
    // The determinism statistics are printed only for modelKind 0.
    if (p.modelKind == 0) printDeterminism(p, out);
    printStatistics(p, built.forcedConnected(), preprocessingTime, out);
    return built;
}

namespace {

// An installer, when given, replaces the file: format and the evidence file are not used then.
RunStatus loadModel(Problem& p, const Params& params, const ModelInstaller& model, int format) {
    if (model) {
        model(p);
        return RunStatus();
    }
    // Null when the command line named no evidence file.
    const std::string* evidence = params.evidenceFile ? &*params.evidenceFile : nullptr;
    return loadProblem(p, format, params.inputFile, evidence);
}

// The pairs are checked one at a time, and the values set before a bad pair stay set. A variable
// already in the evidence passes only when it is fixed to the same value, which changes nothing.
RunStatus fixValues(Problem& p, const Params& params, const std::vector<FixedValue>& fixed) {
    for (const FixedValue& f : fixed) {
        if (f.var < 0 || f.var >= p.numVars || f.value < 0 || f.value >= p.domainSize(f.var) ||
            (p.isEvidence(f.var) && p.getValue(f.var) != f.value))
            return {RunStatus::Kind::BadInput,
                    formatText("%s: variable %d cannot be fixed to %d", params.inputFile.c_str(),
                               f.var, f.value)};
        p.setEvidence(f.var, f.value);
    }
    return RunStatus();
}

RunStatus buildTree(Problem& p, const Params& params, const Preparation& how, std::ostream& out) {
    BuildOptions options;
    // A tree file overrides the tree method.
    if (!params.orderingFile.empty()) {
        options.treeMethod = TreeMethod::File;
        options.treeFile = params.orderingFile;
    } else {
        options.treeMethod = params.orderingHeuristic;
    }
    // A model with no variables is accepted even without a tree method.
    if (how.requireTree && p.numVars > 0 && options.treeMethod == TreeMethod::None)
        return RunStatus::failed(
            "the search needs a pseudo tree: set h to minfill, hypergraph, default, file or "
            "superlink");
    options.keepTree = how.keepTree;
    options.oneFunctionTree = how.oneFunctionTree;
    options.orderingTries = params.orderingTries;
    return buildStatus(prepareStructure(p, options, out));
}

}  // namespace

RunStatus prepareModel(Problem& p, const Params& params, const ModelInstaller& model,
                       const Preparation& how, std::ostream& out, OriginalVariables* original,
                       const std::vector<FixedValue>& fixed) {
    // Fixing the values before the zeros are propagated lets the determinism step work from them
    // as evidence.
    const RunStatus loaded = loadModel(p, params, model, how.format);
    if (!loaded.ok()) return loaded;
    const RunStatus fixedStatus = fixValues(p, params, fixed);
    if (!fixedStatus.ok()) return fixedStatus;
    // Runs even when how.prune is off.
    applyDeterminismIfSet(p, params, out);
    std::vector<std::vector<int>> inputValue;
    if (how.prune) {
        // Prune and dead-end elimination run before preprocessing, while the values still match
        // the input's.
        inputValue = pruneIfSet(p, params, out);
        eliminateDeadEndsIfSet(p, params, out);
    }
    if (how.keepEvidence) {
        // A variable of domain size 1 has its value already; kept, it would
        // only widen the tables and the graph as it does nothing else.
        removeUnitDomains(p);
    } else {
        // With keepEvidence set, the value map from pruning is dropped. Here it goes to original,
        // or is empty when pruning is off.
        preprocess(p, original);
        if (original != nullptr) original->inputValue = std::move(inputValue);
    }
    return buildTree(p, params, how, out);
}

// An infeasible outcome is only written to out; preparation goes on.
void applyDeterminismIfSet(Problem& p, const Params& params, std::ostream& out) {
    if (!params.determinism) return;
    const DeterminismOutcome outcome = applyDeterminism(p);
    if (outcome.feasible)
        out << "\nDeterminism: removed " << outcome.fixedVariables << " variables and "
            << outcome.removedValues << " values";
    else
        out << "\nDeterminism: no solution of non-zero value";
}

// Returns an empty map when pruning is off.
std::vector<std::vector<int>> pruneIfSet(Problem& p, const Params& params, std::ostream& out) {
    if (!params.prune) return {};
    DominanceOutcome outcome = pruneDominatedValues(p);
    out << "\nDominance: removed " << outcome.removedValues << " values";
    return std::move(outcome.inputValue);
}

void eliminateDeadEndsIfSet(Problem& p, const Params& params, std::ostream& out) {
    if (!params.deadEnds) return;
    SoftArcConsistency layer;
    int removed = 0;
    LiveValues values;
    // There are three cases. If the layer builds, elimination either yields the live values or
    // marks the problem infeasible. If the layer proves the problem empty, the problem is
    // infeasible. Otherwise the model is left unchanged.
    if (layer.buildForPreprocessing(p, ConsistencyLevel::Directional)) {
        if (layer.eliminateDeadEnds(removed))
            layer.liveValues(values);
        else
            values.feasible = false;
    } else if (layer.provedEmpty()) {
        values.feasible = false;
    } else {
        // A model the layer cannot serve (costs, negative entries) stays.
        out << "\nDead ends: removed 0 variables and 0 values";
        return;
    }
    // Also used for the infeasible case, so that its line reports no solution.
    const DeterminismOutcome outcome = applyLiveValues(p, values);
    if (outcome.feasible)
        out << "\nDead ends: removed " << outcome.fixedVariables << " variables and "
            << outcome.removedValues << " values";
    else
        out << "\nDead ends: no solution of non-zero value";
}
