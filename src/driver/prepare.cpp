#include "driver/prepare.h"

#include <cstdlib>
#include <iostream>

#include "driver/params.h"
#include "model/determinism.h"
#include "model/loader.h"
#include "model/preprocess.h"
#include "model/problem.h"
#include "structure/builder.h"

void failRun(const std::string& message) {
    std::cout.flush();
    std::cerr << "tolvane: " << message << "\n";
    std::exit(1);
}

void failBuild(const BuildResult& built) {
    if (built.hypergraphDisconnected) {
        std::cout << "\nHypergraph is disconnected.";
        std::cout.flush();
        std::exit(1);
    }
    failRun(built.error);
}

void prepareFromFile(Problem& p, const Params& params, bool keepTree, bool requireTree,
                     std::ostream& out, OriginalVariables* original) {
    const std::string* evidence = params.evidenceFile ? &*params.evidenceFile : nullptr;
    loadOrExit(p, kFormatNetworkWithEvidence, params.inputFile, evidence);
    applyDeterminismIfSet(p, params, out);
    preprocess(p, original);
    buildTreeFromParams(p, params, keepTree, requireTree, out);
}

void applyDeterminismIfSet(Problem& p, const Params& params, std::ostream& out) {
    if (!params.determinism) return;
    const DeterminismOutcome outcome = applyDeterminism(p);
    if (outcome.feasible)
        out << "\nDeterminism: removed " << outcome.fixedVariables << " variables and "
            << outcome.removedValues << " values";
    else
        out << "\nDeterminism: no solution of non-zero value";
}

void buildTreeFromParams(Problem& p, const Params& params, bool keepTree, bool requireTree,
                         std::ostream& out) {
    BuildOptions options;
    if (!params.orderingFile.empty()) {
        options.treeMethod = kTreeFile;
        options.treeFile = params.orderingFile;
    } else {
        options.treeMethod = params.orderingHeuristic;
    }
    if (requireTree && p.numVars > 0 && options.treeMethod == kTreeNone)
        failRun("the search needs a pseudo tree: set h to minfill, hypergraph, default, file or superlink");
    options.keepTree = keepTree;
    BuildResult built = buildPseudoTree(p, options, out);
    if (!built.ok) failBuild(built);
}
