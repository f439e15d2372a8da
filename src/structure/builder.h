#pragma once

#include <iosfwd>
#include <string>

class Problem;

enum TreeMethod : int {
    kTreeNone = 0,
    kTreeMinfill = 1,
    kTreeHypergraph = 2,
    kTreeDefault = 3,
    kTreeFile = 4,
    kTreeSuperlink = 5
};

struct BuildOptions {
    bool buildTree = true;
    bool computeOrder = true;
    int treeMethod = kTreeMinfill;
    int orderingCode = 1;
    std::string treeFile;
    bool printStats = true;
    bool keepTree = true;  // false: replace the tree by a chain along its preorder
};

struct BuildResult {
    bool ok = true;
    std::string error;  // one line, when !ok
    bool hypergraphDisconnected = false;  // tree method 2 found no top cut
    double preprocessingTime = 0;
};

// Prepares a loaded, preprocessed model for solving: joins its components,
// orders it, builds the pseudo tree by the chosen method, sets the ordering
// positions to the tree's preorder, fills the tree lists, distributes the
// functions into buckets and prints the BAYES and PP statistics to out
// (switched to fixed notation with four decimals for the rest of the run).
BuildResult buildPseudoTree(Problem& p, const BuildOptions& options, std::ostream& out);
