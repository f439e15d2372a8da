#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/owned.h"
#include "model/heuristic_kind.h"

class DualHypergraph;
class Function;
class Graph;
class PseudoTree;
class BucketElimination;

// Absorbing markers of the two combinations: an infinite cost and a missing
// probability.
constexpr double kInfiniteCost = 2147483647.0;
constexpr double kMissingValue = -1.0;

// Names of the input file's variables and of their values, in the input's
// numbering: preprocessing renumbers the model, never these, so an answer in
// the input's numbering finds its names here. A name the file does not give
// is empty, and so is a list the file has none of.
struct ModelNames {
    std::vector<std::string> variables;            // variables[v]
    std::vector<std::vector<std::string>> states;  // states[v][k]

    // The name, or an empty string when there is none.
    const std::string& variable(int v) const;
    const std::string& state(int v, int k) const;
};

// The graphical model every run works on, and the base class of both solvers.
// Variables are 0..numVars-1 with values 0..domainSizes[i]-1; `value` holds
// the current assignment (-1: unassigned). The problem owns its functions and
// every structure derived from it (graphs, pseudo tree, buckets, contexts).
class Problem {
  public:
    explicit Problem(int kindArgument);
    virtual ~Problem();

    Problem(const Problem&) = delete;
    Problem& operator=(const Problem&) = delete;

    // ---- model ----
    int modelKind;  // 0 probabilistic (product, max), 1 costs (sum, min)
    int numVars = 0;
    int maxDomainSize = 0;
    int numFunctions = 0;
    int maxArity = 0;
    std::vector<int> domainSizes;
    std::vector<std::unique_ptr<Function>> functions;
    double globalConstant;
    // globalConstant in scaled form (model/value_scale.h), kept apart because
    // the product of many evidence probabilities leaves the double range.
    double globalConstantScaled = 0.0;
    double channelNoise = 0.22;
    ModelNames names;

    // ---- assignment ----
    std::vector<int> value;
    std::vector<uint8_t> evidence;
    std::vector<int> savedValue;
    std::vector<uint8_t> savedEvidence;
    // Two per-variable integer records for the later stages (the second one
    // holds the transmitted word of generated coding networks).
    std::vector<int> auxiliary;
    std::vector<int> transmitted;

    // ---- derived structures ----
    std::vector<int> ordering;  // position -> variable
    std::vector<int> position;  // variable -> position
    Owned<Graph> primalGraph;
    Owned<Graph> inducedGraph;
    Owned<DualHypergraph> dualHypergraph;
    Owned<PseudoTree> pseudoTree;
    std::vector<int> laterNeighbours;
    // Tree lists. Positions are the pseudo tree's depth-first preorder, so the
    // subtree of v is the run ordering[position[v] .. subtreeLast[v]]: stored
    // as that range instead of one list per variable (a chain would need
    // quadratic memory otherwise). parentOf[v] is -1 for the root.
    std::vector<int> subtreeLast;
    std::vector<int> parentOf;
    Owned<BucketElimination> buckets;
    std::vector<std::vector<int>> contextList;
    std::vector<std::vector<int>> secondContextList;

    int inducedWidth = -1;
    int pseudoTreeDepth = -1;
    int graphNodes = -1;
    int graphEdges = -1;
    double graphDensity = -1;
    double loadTime = 0;
    double pseudoTreeTime = 0;
    // The solution value in the model's scale (a probability below the double
    // range reads 0 here) and in scaled form, which the files are written from.
    double solutionValue = 0;
    double solutionScaled = 0;
    // Best value found so far by a search, in scaled form.
    double incumbent = 0;

    // ---- assignment operations ----
    void allocateVariableArrays();
    void freeVariableArrays();
    int domainSize(int i) const { return domainSizes[i]; }
    void setValue(int i, int v) { value[i] = v; }
    void clearValue(int i) { value[i] = -1; }
    int getValue(int i) const { return value[i]; }
    bool isAssigned(int i) const { return value[i] >= 0; }
    void clearAssignment();
    void setEvidence(int i, int v) {
        evidence[i] = 1;
        value[i] = v;
    }
    void clearEvidence(int i) { evidence[i] = 0; }
    bool isEvidence(int i) const { return evidence[i] != 0; }
    void saveAssignment();
    void restoreAssignment();

    // ---- model operations ----
    void addFunction(std::unique_ptr<Function> f);
    // Joins the components through a new dummy variable of domain 1: one
    // neutral function over each component's first variable and the dummy.
    void connectComponents(const std::vector<std::vector<int>>& components);

    static double addCosts(double a, double b) {
        return (a == kInfiniteCost || b == kInfiniteCost) ? kInfiniteCost : a + b;
    }
    static double multiplyProbabilities(double a, double b) {
        return (a == kMissingValue || b == kMissingValue) ? kMissingValue : a * b;
    }

    // ---- virtual operations (the solvers override them) ----
    virtual double estimate(int, int) { return -1; }
    // The solvers fill contextList by their own rules; a bare model has none.
    virtual void buildContexts() {}
    virtual void freeContexts();
    virtual double arcWeight(int /*var*/, int /*val*/) { return -1; }
    virtual double subproblemHeuristic(HeuristicKind, int, int /*var*/,
                                       std::vector<double>* /*perValue*/) {
        return -1;
    }
    virtual double nodeHeuristicWithMap(HeuristicKind, int, int /*var*/, int, int* /*best*/,
                                        std::map<int, double>* /*estimates*/) {
        return -1;
    }
    virtual double nodeHeuristicWithBest(HeuristicKind, int, int /*var*/, int, int* /*best*/) {
        return -1;
    }
    virtual double nodeHeuristic(HeuristicKind, int, int /*var*/, int) { return -1; }
    virtual std::string orKey(int) { return std::string(); }
    virtual std::string andKey(int /*var*/, int /*val*/) { return std::string(); }

    // v's subtree in depth-first preorder, v first.
    const int* subtreeBegin(int v) const { return ordering.data() + position[v]; }
    const int* subtreeEnd(int v) const { return ordering.data() + subtreeLast[v] + 1; }
    std::vector<int> subtreeList(int v) const {
        return std::vector<int>(subtreeBegin(v), subtreeEnd(v));
    }
    // w lies in v's subtree (v included).
    bool inSubtree(int v, int w) const {
        return position[v] <= position[w] && position[w] <= subtreeLast[v];
    }
    // v, its parent, ..., the root.
    std::vector<int> ancestorList(int v) const;
    bool hasTree() const { return pseudoTree != nullptr; }
    // Pseudo-tree children of v in the tree's order (filled by the builder).
    const std::vector<int>& childrenOfVar(int v) const { return treeChildren[v]; }
    std::vector<std::vector<int>> treeChildren;
};
