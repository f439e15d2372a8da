#include "model/problem.h"

#include <algorithm>
#include <ostream>

#include "heuristics/bucket_elimination.h"
#include "model/function.h"
#include "structure/components.h"
#include "structure/graph.h"
#include "structure/hypergraph_decomposition.h"
#include "structure/pseudo_tree.h"

Problem::Problem(int kindArgument)
    : modelKind(kindArgument), globalConstant(kindArgument == 1 ? 0.0 : 1.0) {}

Problem::~Problem() {
    if (buckets) buckets->resetAll();
}

void Problem::allocateVariableArrays() {
    value.assign(numVars, -1);
    evidence.assign(numVars, 0);
    savedValue.assign(numVars, -1);
    savedEvidence.assign(numVars, 0);
    domainSizes.assign(numVars, maxDomainSize);
    auxiliary.assign(numVars, 0);
    transmitted.assign(numVars, 0);
}

void Problem::freeVariableArrays() {
    value.clear();
    evidence.clear();
    savedValue.clear();
    savedEvidence.clear();
    domainSizes.clear();
    auxiliary.clear();
    transmitted.clear();
}

void Problem::clearAssignment() {
    for (int& v : value) v = -1;
}

void Problem::saveAssignment() {
    savedValue = value;
    savedEvidence = evidence;
}

void Problem::restoreAssignment() {
    value = savedValue;
    evidence = savedEvidence;
}

void Problem::addFunction(std::unique_ptr<Function> f) { functions.push_back(std::move(f)); }

bool Problem::isConnected() const {
    Graph g;
    g.buildFromFunctions(numVars, functions);
    return connectedComponents(g).size() == 1;
}

void Problem::connectComponents(const std::vector<std::vector<int>>& components,
                                std::ostream& out) {
    const int dummy = numVars;
    ++numVars;
    domainSizes.push_back(1);
    value.push_back(-1);
    savedValue.push_back(-1);
    evidence.push_back(0);
    savedEvidence.push_back(0);
    auxiliary.push_back(0);
    transmitted.push_back(0);
    for (const auto& component : components) {
        out << "\nComponent: " << component.size() << " --> " << component.front();
        std::vector<int> scope{component.front(), dummy};
        auto f = std::make_unique<Function>(numFunctions, scope);
        ++numFunctions;
        f->kind = 2;
        f->setOwner(this);
        f->allocateTable(modelKind == 0 ? 1.0 : 0.0);
        functions.push_back(std::move(f));
    }
    numFunctions = static_cast<int>(functions.size());
    if (!primalGraph) primalGraph = std::make_unique<Graph>();
    primalGraph->buildFromFunctions(functions);
}

std::vector<int> Problem::ancestorList(int v) const {
    std::vector<int> path;
    for (int a = v; a >= 0; a = parentOf[a]) path.push_back(a);
    return path;
}

void Problem::buildContextLists(std::vector<std::vector<int>>& out) const {
    // Bottom-up over the preorder: up[x] holds the proper ancestors of x that
    // are adjacent to some variable of x's subtree. The context of x is the
    // union of its children's sets without x, ordered parent first (the
    // ancestors on a path have increasing positions from the root).
    out.assign(numVars, {});
    std::vector<std::vector<int>> up(numVars);
    auto byPositionDesc = [this](int a, int b) { return position[a] > position[b]; };
    for (int pos = numVars - 1; pos >= 0; --pos) {
        const int x = ordering[pos];
        std::vector<int>& ctx = out[x];
        std::vector<int> below;
        for (int c : childrenOfVar(x))
            for (int a : up[c])
                if (a != x) below.push_back(a);
        std::sort(below.begin(), below.end(), byPositionDesc);
        below.erase(std::unique(below.begin(), below.end()), below.end());
        ctx.push_back(x);
        ctx.insert(ctx.end(), below.begin(), below.end());
        std::vector<int>& mine = up[x];
        mine = below;
        for (int a : inducedGraph->neighbours(x))
            if (a != x && inSubtree(a, x)) mine.push_back(a);
        std::sort(mine.begin(), mine.end(), byPositionDesc);
        mine.erase(std::unique(mine.begin(), mine.end()), mine.end());
        for (int c : childrenOfVar(x)) std::vector<int>().swap(up[c]);
    }
}

void Problem::buildContexts() { buildContextLists(contextList); }

void Problem::freeContexts() {
    contextList.clear();
    secondContextList.clear();
}
