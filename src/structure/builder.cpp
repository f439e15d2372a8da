/*
 * Builds a model's variable order, its pseudo tree and the graphs they come from, in the order
 * buildPseudoTree runs them. First the primal graph is built and any disconnected pieces are
 * joined. Then the dual hypergraph is made and, when asked, an elimination order is chosen and the
 * induced graph is triangulated along it. Next a tree is made by the chosen method and attached,
 * which rewrites the ordering and position arrays from the tree's depth-first order. Last, the
 * parent, children and subtree lists are filled and the triangulation is redone to match.
 */
#include "structure/builder.h"

#include <climits>
#include <cstdint>
#include <random>

#include "base/random.h"
#include "base/timer.h"
#include "model/function.h"
#include "model/problem.h"
#include "structure/components.h"
#include "structure/graph.h"
#include "structure/hypergraph_decomposition.h"
#include "structure/hypergraph_tree.h"
#include "structure/pseudo_tree.h"

namespace {

// Positions run opposite to elimination, so the last variable eliminated is the root at position
// 0. With n=3 and order {2,0,1}, the positions are 2→2, 0→1 and 1→0, and ordering becomes [1,0,2].
void setPositionsFromEliminationOrder(Problem& p, const std::vector<int>& order) {
    const int n = p.numVars;
    p.ordering.assign(n, -1);
    p.position.assign(n, -1);
    for (int j = 0; j < n; ++j) {
        p.position[order[j]] = n - 1 - j;
        p.ordering[n - 1 - j] = order[j];
    }
}

// The inverse of setPositionsFromEliminationOrder: it reads ordering from the deepest position up
// to the root.
std::vector<int> eliminationOrderFromPositions(const Problem& p) {
    std::vector<int> order;
    order.reserve(p.numVars);
    for (int pos = p.numVars - 1; pos >= 0; --pos) order.push_back(p.ordering[pos]);
    return order;
}

// The induced graph starts as a copy of the primal graph, so the fill edges of an earlier
// triangulation never carry over.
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
    // Each variable must have a position within range, and ordering must map that position back to
    // the variable, or the tree left it out.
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
        // The deepest scope variable is the one with the greatest position; each other scope
        // variable is then checked against it with inSubtree.
        for (int v : f->scope)
            if (deepest < 0 || p.position[v] > p.position[deepest]) deepest = v;
        for (int v : f->scope) {
            if (!p.inSubtree(v, deepest)) {
                result.ok = false;
                result.error = "tree file " + treeFile +
                               " is no pseudo tree of the model: variables " + std::to_string(v) +
                               " and " + std::to_string(deepest) +
                               " share a function but lie on different branches";
                return false;
            }
        }
    }
    return true;
}

}  // namespace

std::vector<std::vector<int>> joinComponents(Problem& p) {
    if (!p.primalGraph) p.primalGraph = std::make_unique<Graph>();
    p.primalGraph->buildFromFunctions(p.numVars, p.functions);
    std::vector<std::vector<int>> components = connectedComponents(*p.primalGraph);
    // A connected model is left unchanged and gets an empty list. Otherwise the components found
    // before joining are returned, and the graph is rebuilt from the joined functions.
    if (components.size() < 2) return {};
    p.connectComponents(components);
    p.primalGraph->buildFromFunctions(p.functions);
    return components;
}

namespace {

// The first order breaks ties in the usual way. Each later try breaks ties at random, and a new
// order replaces the best only with a smaller width, or with the same width and a smaller height.
std::vector<int> greedyOrder(const Graph& g, int rule, int tries) {
    std::vector<int> best;
    g.computeOrdering(rule, best);
    if (tries <= 1) return best;
    Graph::OrderQuality bestQuality = g.orderQuality(best);
    std::mt19937_64 ties(static_cast<uint64_t>(randomInt(INT_MAX)));
    std::vector<int> order;
    for (int t = 1; t < tries; ++t) {
        order.clear();
        g.computeOrdering(rule, order, &ties);
        const Graph::OrderQuality q = g.orderQuality(order);
        if (q.width < bestQuality.width ||
            (q.width == bestQuality.width && q.height < bestQuality.height)) {
            best.swap(order);
            bestQuality = q;
        }
    }
    return best;
}

}  // namespace

void orderVariables(Problem& p, const BuildOptions& options, bool addedDummy) {
    std::vector<int> order;
    const int n = p.numVars;
    switch (options.orderingRule) {
        case OrderingRule::Reverse:
            // The elimination order n-1 down to 0 gives each variable the position equal to its
            // own number.
            for (int v = n - 1; v >= 0; --v) order.push_back(v);
            break;
        case OrderingRule::FromPositions:
            // When the joining added a variable and the positions known from before lack it, that
            // variable goes at the last position.
            if (addedDummy && static_cast<int>(p.position.size()) == n - 1) {
                p.ordering.push_back(n - 1);
                p.position.push_back(n - 1);
            }
            order = eliminationOrderFromPositions(p);
            break;
        default:
            // Every other rule is passed to the graph's ordering as its number.
            order = greedyOrder(*p.primalGraph, static_cast<int>(options.orderingRule),
                                options.orderingTries);
            break;
    }
    triangulateAlong(p, order);
    setPositionsFromEliminationOrder(p, order);
}

bool makeTree(const Problem& p, const BuildOptions& options, std::unique_ptr<PseudoTree>& tree,
              BuildResult& result) {
    switch (options.treeMethod) {
        case TreeMethod::None:
            return true;
        case TreeMethod::Minfill:
        case TreeMethod::Superlink:
            tree = std::make_unique<PseudoTree>(p.numVars);
            // Minfill and Superlink both build the tree from the triangulated graph, so they need
            // orderVariables to have run first.
            tree->buildFromInducedGraph(*p.inducedGraph, p.ordering, p.position);
            return true;
        case TreeMethod::Hypergraph: {
            if (options.oneFunctionTree && p.dualHypergraph->vertexCount == 1) {
                tree = buildOneFunctionTree(*p.dualHypergraph, p.numVars);
                return true;
            }
            HypergraphTreeResult built = buildHypergraphTree(*p.dualHypergraph, p.numVars);
            if (built.disconnected) {
                result.ok = false;
                result.hypergraphDisconnected = true;
                result.error = "the hypergraph of the model is disconnected";
                return false;
            }
            tree = std::move(built.tree);
            return true;
        }
        case TreeMethod::Default: {
            // Without a computed order, the chain simply follows the variable numbers 0 to n-1.
            std::vector<int> sequence;
            if (options.computeOrder)
                sequence = p.ordering;
            else
                for (int v = 0; v < p.numVars; ++v) sequence.push_back(v);
            tree = std::make_unique<PseudoTree>();
            tree->addNodes(sequence);
            tree->buildChain();
            return true;
        }
        case TreeMethod::File: {
            tree = std::make_unique<PseudoTree>();
            std::string error;
            if (!tree->readTreeFile(options.treeFile, &error)) {
                result.ok = false;
                result.error = error;
                return false;
            }
            // Only the node count is checked here; whether the tree really covers the model is
            // checked in attachTree, after the positions come from the tree.
            if (static_cast<int>(tree->nodes.size()) != p.numVars) {
                result.ok = false;
                result.error = "tree file " + options.treeFile + " has " +
                               std::to_string(tree->nodes.size()) + " nodes, the model " +
                               std::to_string(p.numVars) + " variables";
                return false;
            }
            return true;
        }
    }
    result.ok = false;
    result.error = "unknown tree method " + std::to_string(static_cast<int>(options.treeMethod));
    return false;
}

bool attachTree(Problem& p, std::unique_ptr<PseudoTree> tree, const BuildOptions& options,
                BuildResult& result) {
    p.pseudoTree = std::move(tree);
    // The tree's depth-first order replaces the ordering and positions chosen earlier, whatever
    // the method.
    p.pseudoTree->dfsPositions(p.ordering, p.position);
    if (options.treeMethod == TreeMethod::File && !treeCoversModel(p, options.treeFile, result))
        return false;
    // When the tree is not kept, a chain along the same positions takes its place, so positions
    // stay unchanged but every variable gets one child.
    if (!options.keepTree) {
        auto chain = std::make_unique<PseudoTree>();
        chain->addNodes(p.ordering);
        chain->buildChain();
        p.pseudoTree = std::move(chain);
    }
    p.pseudoTreeDepth = p.pseudoTree->depth;
    fillTreeLists(p);
    // The induced graph is triangulated again along the tree's order, because the positions may
    // differ from the order it was first triangulated along.
    if (options.computeOrder) triangulateAlong(p, eliminationOrderFromPositions(p));
    return true;
}

BuildResult buildPseudoTree(Problem& p, const BuildOptions& options) {
    BuildResult result;
    if (!p.inducedGraph) p.inducedGraph = std::make_unique<Graph>();
    result.joinedComponents = joinComponents(p);
    p.dualHypergraph = std::make_unique<DualHypergraph>(p.numVars, p.functions);
    if (options.computeOrder) orderVariables(p, options, result.forcedConnected());

    // A model whose every variable was evidence has nothing to search.
    if (options.buildTree && p.numVars > 0) {
        const double t1 = timerSeconds();
        std::unique_ptr<PseudoTree> tree;
        // A failed method returns early with result.ok false, and pseudoTreeTime is then left
        // unset. The None method leaves tree null, so attachTree is skipped.
        if (!makeTree(p, options, tree, result)) return result;
        if (tree && !attachTree(p, std::move(tree), options, result)) return result;
        p.pseudoTreeTime = timerSeconds() - t1;
    }
    // The graph statistics come from the primal graph after joining, so any edges added to connect
    // the components are counted.
    p.graphNodes = p.primalGraph->nodeCount;
    p.graphEdges = p.primalGraph->edgeCount;
    p.graphDensity = p.primalGraph->density;
    return result;
}
