#include "structure/builder.h"

#include <iomanip>
#include <ostream>

#include "driver/timer.h"
#include "heuristics/bucket_elimination.h"
#include "model/function.h"
#include "model/problem.h"
#include "structure/components.h"
#include "structure/graph.h"
#include "structure/hypergraph_decomposition.h"
#include "structure/hypergraph_tree.h"
#include "structure/pseudo_tree.h"

namespace {

void setPositionsFromEliminationOrder(Problem& p, const std::vector<int>& order) {
    const int n = p.numVars;
    p.ordering.assign(n, -1);
    p.position.assign(n, -1);
    for (int j = 0; j < n; ++j) {
        p.position[order[j]] = n - 1 - j;
        p.ordering[n - 1 - j] = order[j];
    }
}

std::vector<int> eliminationOrderFromPositions(const Problem& p) {
    std::vector<int> order;
    order.reserve(p.numVars);
    for (int pos = p.numVars - 1; pos >= 0; --pos) order.push_back(p.ordering[pos]);
    return order;
}

void triangulateAlong(Problem& p, const std::vector<int>& order) {
    *p.inducedGraph = *p.primalGraph;
    int width = 0;
    p.inducedGraph->triangulate(order, width, p.laterNeighbours);
    p.inducedWidth = width;
}

// Parent, children and subtree ranges of every variable, read off the tree.
void fillTreeLists(Problem& p) {
    const PseudoTree& tree = *p.pseudoTree;
    const int n = p.numVars;
    p.parentOf.assign(n, -1);
    p.treeChildren.assign(n, {});
    p.subtreeLast.assign(n, -1);
    for (int v = 0; v < n; ++v) {
        const PseudoTreeNode* node = tree.nodeOf(v);
        if (node == nullptr) continue;
        if (node->parent != nullptr) p.parentOf[v] = node->parent->variable;
        tree.childrenOf(v, p.treeChildren[v]);
    }
    // Positions are the preorder: a subtree ends where its last child's
    // subtree ends.
    for (int pos = n - 1; pos >= 0; --pos) {
        const int v = p.ordering[pos];
        const auto& kids = p.treeChildren[v];
        p.subtreeLast[v] = kids.empty() ? pos : p.subtreeLast[kids.back()];
    }
}

// A tree from a file must reach every variable from its root and hold every
// function's scope on one root-to-leaf path; otherwise the search would
// silently give wrong answers.
bool treeCoversModel(Problem& p, const std::string& treeFile, BuildResult& result) {
    for (int v = 0; v < p.numVars; ++v) {
        if (p.position[v] < 0 || p.position[v] >= p.numVars || p.ordering[p.position[v]] != v) {
            result.ok = false;
            result.error = "tree file " + treeFile + " does not reach variable " +
                           std::to_string(v) + " from its root";
            return false;
        }
    }
    fillTreeLists(p);
    for (const auto& f : p.functions) {
        int deepest = -1;
        for (int v : f->scope)
            if (deepest < 0 || p.position[v] > p.position[deepest]) deepest = v;
        for (int v : f->scope) {
            if (!p.inSubtree(v, deepest)) {
                result.ok = false;
                result.error = "tree file " + treeFile + " is no pseudo tree of the model: variables " +
                               std::to_string(v) + " and " + std::to_string(deepest) +
                               " share a function but lie on different branches";
                return false;
            }
        }
    }
    return true;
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

BuildResult buildPseudoTree(Problem& p, const BuildOptions& options, std::ostream& out) {
    BuildResult result;
    const double t0 = timerSeconds();
    if (!p.primalGraph) p.primalGraph = std::make_unique<Graph>();
    if (!p.inducedGraph) p.inducedGraph = std::make_unique<Graph>();
    p.primalGraph->buildFromFunctions(p.numVars, p.functions);

    const std::vector<std::vector<int>> components = connectedComponents(*p.primalGraph);
    const bool forced = components.size() >= 2;
    const bool addedDummy = forced;
    if (forced) p.connectComponents(components, out);

    p.dualHypergraph = std::make_unique<DualHypergraph>(p.numVars, p.functions);

    if (options.computeOrder) {
        std::vector<int> order;
        const int n = p.numVars;
        switch (options.orderingCode) {
            case 0:
                for (int v = n - 1; v >= 0; --v) order.push_back(v);
                break;
            case 4:
                if (addedDummy && static_cast<int>(p.position.size()) == n - 1) {
                    p.ordering.push_back(n - 1);
                    p.position.push_back(n - 1);
                }
                order = eliminationOrderFromPositions(p);
                break;
            default:
                p.primalGraph->computeOrdering(options.orderingCode, order);
                break;
        }
        triangulateAlong(p, order);
        setPositionsFromEliminationOrder(p, order);
    }

    // A model whose every variable was evidence has nothing to search.
    if (options.buildTree && p.numVars > 0) {
        const double t1 = timerSeconds();
        std::unique_ptr<PseudoTree> tree;
        switch (options.treeMethod) {
            case kTreeNone:
                break;
            case kTreeMinfill:
            case kTreeSuperlink:
                tree = std::make_unique<PseudoTree>(p.numVars);
                tree->buildFromInducedGraph(*p.inducedGraph, p.ordering, p.position);
                break;
            case kTreeHypergraph: {
                HypergraphTreeResult built = buildHypergraphTree(*p.dualHypergraph, p.numVars);
                if (built.disconnected) {
                    result.ok = false;
                    result.hypergraphDisconnected = true;
                    result.error = "the hypergraph of the model is disconnected";
                    return result;
                }
                tree = std::move(built.tree);
                break;
            }
            case kTreeDefault: {
                std::vector<int> sequence;
                if (options.computeOrder)
                    sequence = p.ordering;
                else
                    for (int v = 0; v < p.numVars; ++v) sequence.push_back(v);
                tree = std::make_unique<PseudoTree>();
                tree->addNodes(sequence);
                tree->buildChain();
                break;
            }
            case kTreeFile: {
                tree = std::make_unique<PseudoTree>();
                std::string error;
                if (!tree->readTreeFile(options.treeFile, &error)) {
                    result.ok = false;
                    result.error = error;
                    return result;
                }
                if (static_cast<int>(tree->nodes.size()) != p.numVars) {
                    result.ok = false;
                    result.error = "tree file " + options.treeFile + " has " +
                                   std::to_string(tree->nodes.size()) + " nodes, the model " +
                                   std::to_string(p.numVars) + " variables";
                    return result;
                }
                break;
            }
            default:
                result.ok = false;
                result.error = "unknown tree method " + std::to_string(options.treeMethod);
                return result;
        }
        if (tree) {
            p.pseudoTree = std::move(tree);
            p.pseudoTree->dfsPositions(p.ordering, p.position);
            if (options.treeMethod == kTreeFile && !treeCoversModel(p, options.treeFile, result))
                return result;
            if (!options.keepTree) {
                auto chain = std::make_unique<PseudoTree>();
                chain->addNodes(p.ordering);
                chain->buildChain();
                p.pseudoTree = std::move(chain);
            }
            p.pseudoTreeDepth = p.pseudoTree->depth;
            fillTreeLists(p);
            if (options.computeOrder) triangulateAlong(p, eliminationOrderFromPositions(p));
        }
        p.pseudoTreeTime = timerSeconds() - t1;
    }

    if (!p.buckets) p.buckets = std::make_unique<BucketElimination>(&p);
    p.buckets->buildBuckets();
    result.preprocessingTime = timerSeconds() - t0;
    p.graphNodes = p.primalGraph->nodeCount;
    p.graphEdges = p.primalGraph->edgeCount;
    p.graphDensity = p.primalGraph->density;

    out << std::fixed << std::setprecision(4);
    if (p.modelKind == 0) {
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
    if (options.printStats) printStatistics(p, forced, result.preprocessingTime, out);
    return result;
}
