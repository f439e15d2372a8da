#pragma once

#include <memory>
#include <string>
#include <vector>

class Problem;
class PseudoTree;

// How the pseudo tree is built (the `h` key).
enum class TreeMethod : int {
    None = 0,
    Minfill = 1,
    Hypergraph = 2,
    Default = 3,  // a chain along the min-fill order
    File = 4,
    Superlink = 5,  // built as Minfill
};

// How the elimination order is found.
enum class OrderingRule : int {
    Reverse = 0,  // variables in decreasing index
    MinFill = 1,
    MinDegree = 2,
    MinDegreeFill = 3,
    FromPositions = 4,  // keep the ordering positions already set
};

struct BuildOptions {
    bool buildTree = true;
    bool computeOrder = true;
    TreeMethod treeMethod = TreeMethod::Minfill;
    OrderingRule orderingRule = OrderingRule::MinFill;
    // Greedy orders to try: the first with the rule's own tie-breaking, the
    // others with ties broken at random (seeded by one draw of the program's
    // generator); the smallest induced width wins, then the lowest
    // elimination tree, then the earliest.
    int orderingTries = 1;
    std::string treeFile;
    bool keepTree = true;  // false: replace the tree by a chain along its preorder
    // Tree method hypergraph on a model left with one function of two or
    // more variables: true builds that function's chain
    // (buildOneFunctionTree) where false fails as disconnected.
    bool oneFunctionTree = false;
};

struct BuildResult {
    bool ok = true;
    std::string error;                    // one line, when !ok
    bool hypergraphDisconnected = false;  // tree method 2 found no top cut
    // The components that were joined through a dummy variable; empty when
    // the model was connected.
    std::vector<std::vector<int>> joinedComponents;
    bool forcedConnected() const { return !joinedComponents.empty(); }
};

// Prepares a loaded, preprocessed model for solving: joins its components,
// orders it, builds the pseudo tree by the chosen method, sets the ordering
// positions to the tree's preorder and fills the tree lists. Sets
// pseudoTreeTime and the graph figures. The buckets are the heuristics'
// business and come after.
BuildResult buildPseudoTree(Problem& p, const BuildOptions& options);

// ---- the steps of buildPseudoTree ----

// Builds the primal graph; when it has several components, joins them
// through a dummy variable and returns them.
std::vector<std::vector<int>> joinComponents(Problem& p);

// Elimination order by options.orderingRule, the induced graph along it and
// the ordering positions (the first eliminated variable last).
void orderVariables(Problem& p, const BuildOptions& options, bool addedDummy);

// The tree that options.treeMethod describes over p's current order; null
// for the method none. False, with the error in result, when it cannot be
// built.
bool makeTree(const Problem& p, const BuildOptions& options, std::unique_ptr<PseudoTree>& tree,
              BuildResult& result);

// Installs tree in p: positions become its preorder, a file tree is checked
// to cover the model, a chain replaces it unless options.keepTree, then the
// depth, the tree lists and (with a computed order) the induced graph follow.
bool attachTree(Problem& p, std::unique_ptr<PseudoTree> tree, const BuildOptions& options,
                BuildResult& result);
