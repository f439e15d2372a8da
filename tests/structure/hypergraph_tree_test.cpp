// Pseudo trees from the hypergraph decomposition: the dual hypergraph, the
// decomposition's small cases, the tree of the conversion, the disconnected
// case, and validity on random models.

#include "structure/hypergraph_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/random.h"
#include "driver/prepare.h"
#include "heuristics/random_models.h"
#include "model/function.h"
#include "model/model_builder.h"
#include "model/problem.h"
#include "structure/builder.h"
#include "structure/hypergraph_decomposition.h"
#include "structure/pseudo_tree.h"

namespace {

std::vector<double> ones(const Problem& p, const std::vector<int>& scope) {
    size_t size = 1;
    for (int v : scope) size *= p.domainSizes[v];
    return std::vector<double>(size, 0.5);
}

std::unique_ptr<Problem> modelOf(int n, const std::vector<std::vector<int>>& scopes) {
    auto p = makeProblem(std::vector<int>(n, 2));
    for (const auto& scope : scopes) addTable(*p, scope, ones(*p, scope));
    return p;
}

std::vector<int> childrenOf(const PseudoTree& t, int v) {
    std::vector<int> out;
    t.childrenOf(v, out);
    return out;
}

int parentOf(const PseudoTree& t, int v) {
    const PseudoTreeNode* node = t.nodeOf(v);
    return node->parent == nullptr ? -1 : node->parent->variable;
}

// Empty when t is a pseudo tree of p: one node per variable, every node
// reached from the root at its recorded depth, the recorded tree depth the
// largest, and every function's scope on one root-to-leaf path.
std::string pseudoTreeFault(const Problem& p, const PseudoTree& t) {
    if (static_cast<int>(t.nodes.size()) != p.numVars) return "node count differs";
    if (t.root == nullptr || t.root->parent != nullptr) return "no root";
    std::vector<int> seen(p.numVars, 0);
    int deepest = 0;
    std::vector<const PseudoTreeNode*> stack{t.root};
    while (!stack.empty()) {
        const PseudoTreeNode* x = stack.back();
        stack.pop_back();
        if (x->variable < 0 || x->variable >= p.numVars || seen[x->variable]++)
            return "variable placed twice";
        if (x->depth != (x->parent == nullptr ? 0 : x->parent->depth + 1)) return "wrong depth";
        const size_t k = x->children.size();
        if (x->nodeType != (k == 0 ? 2 : (k == 1 ? 0 : 1))) return "wrong node type";
        deepest = std::max(deepest, x->depth);
        for (const PseudoTreeNode* c : x->children) {
            if (c->parent != x) return "child without its parent";
            stack.push_back(c);
        }
    }
    if (std::count(seen.begin(), seen.end(), 1) != p.numVars) return "variable not reached";
    if (deepest != t.depth) return "tree depth is not the deepest node";
    auto isAncestor = [&](int a, int v) {
        for (const PseudoTreeNode* x = t.nodeOf(v); x != nullptr; x = x->parent)
            if (x->variable == a) return true;
        return false;
    };
    for (const auto& f : p.functions) {
        int low = -1;
        for (int v : f->scope)
            if (low < 0 || t.nodeOf(v)->depth > t.nodeOf(low)->depth) low = v;
        for (int v : f->scope)
            if (!isAncestor(v, low))
                return "scope of function " + std::to_string(f->id) + " off one path";
    }
    return "";
}

TEST(DualHypergraph, VerticesAreFunctionsOfTwoOrMoreVariablesAndEdgesSharedVariables) {
    auto p = modelOf(5, {{0}, {0, 1}, {1, 2}, {3}, {1, 2, 3}, {4, 3}});
    addTable(*p, {}, {0.5});  // a constant
    const DualHypergraph d(p->numVars, p->functions);
    ASSERT_EQ(d.vertexCount, 4);
    EXPECT_EQ(&d.function(1), p->functions[1].get());
    EXPECT_EQ(&d.function(2), p->functions[2].get());
    EXPECT_EQ(&d.function(3), p->functions[4].get());
    EXPECT_EQ(&d.function(4), p->functions[5].get());
    const std::vector<std::vector<int>> perVariable = {{1}, {1, 2, 3}, {2, 3}, {3, 4}, {4}};
    EXPECT_EQ(d.variableVertices, perVariable);
    ASSERT_EQ(d.hyperedges.size(), 3u);
    const int variables[] = {1, 2, 3};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(d.hyperedges[k].variable, variables[k]);
        EXPECT_EQ(d.hyperedges[k].vertices, perVariable[variables[k]]);
    }
    EXPECT_FALSE(d.weighted);
}

// f(A, B) and g(B, C): two vertices are split without the partitioner, B is
// cut, and the second half (g) is converted first.
TEST(HypergraphTree, TwoFunctionsSharingOneVariable) {
    auto p = modelOf(3, {{0, 1}, {1, 2}});
    const DualHypergraph d(p->numVars, p->functions);
    HypergraphDecomposer decomposer(1);
    DecompositionNode* top = decomposer.run(d);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->cutVariables, std::vector<int>{1});
    EXPECT_EQ(top->functions, (std::vector<int>{1, 2}));
    EXPECT_EQ(top->children[0]->leafFunction, 1);
    EXPECT_EQ(top->children[1]->leafFunction, 2);

    const HypergraphTreeResult built = buildHypergraphTree(d, p->numVars);
    ASSERT_FALSE(built.disconnected);
    const PseudoTree& t = *built.tree;
    EXPECT_EQ(t.root->variable, 1);
    EXPECT_EQ(childrenOf(t, 1), (std::vector<int>{2, 0}));
    EXPECT_EQ(t.depth, 1);
    EXPECT_EQ(t.root->nodeType, 1);
    EXPECT_EQ(pseudoTreeFault(*p, t), "");
}

// A variable of a single function is no hyperedge: it hangs below the
// function's leaf, in scope order. Unary functions add nothing.
TEST(HypergraphTree, VariablesOfOneFunctionHangBelowItsLeafInScopeOrder) {
    auto p = modelOf(5, {{0, 1, 2}, {2}, {2, 3}, {4}, {3, 4}, {0}});
    const DualHypergraph d(p->numVars, p->functions);
    ASSERT_EQ(d.vertexCount, 3);
    resetRandomState();
    const HypergraphTreeResult built = buildHypergraphTree(d, p->numVars);
    ASSERT_FALSE(built.disconnected);
    const PseudoTree& t = *built.tree;
    EXPECT_EQ(pseudoTreeFault(*p, t), "");
    // Variables 0 and 1 occur only in the first function: a chain 0 -> 1 in
    // scope order below the separator that cut the function off.
    EXPECT_EQ(parentOf(t, 1), 0);
    EXPECT_TRUE(childrenOf(t, 1).empty());
    EXPECT_EQ(parentOf(t, 0), 2);
}

TEST(HypergraphTree, ASingleFunctionOfTwoVariablesIsADisconnectedHypergraph) {
    auto p = modelOf(3, {{0}, {0, 1, 2}, {2}});
    const DualHypergraph d(p->numVars, p->functions);
    const HypergraphTreeResult built = buildHypergraphTree(d, p->numVars);
    EXPECT_TRUE(built.disconnected);
    EXPECT_EQ(built.tree, nullptr);

    BuildOptions options;
    options.treeMethod = TreeMethod::Hypergraph;
    std::ostringstream out;
    const BuildResult result = prepareStructure(*p, options, out);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.hypergraphDisconnected);
}

TEST(HypergraphTree, ASingleVariableGetsAOneNodeTree) {
    auto p = modelOf(1, {{0}});
    BuildOptions options;
    options.treeMethod = TreeMethod::Hypergraph;
    std::ostringstream out;
    ASSERT_TRUE(prepareStructure(*p, options, out).ok);
    EXPECT_EQ(p->pseudoTreeDepth, 0);
    EXPECT_EQ(pseudoTreeFault(*p, *p->pseudoTree), "");
}

// Three to five vertices are split with balance 1 (parts as equal as the
// count allows); every inner node's functions are the sorted union of its
// children's, and every hyperedge is cut exactly once, at the node that
// first separates its functions.
TEST(HypergraphDecomposer, EveryHyperedgeIsCutOnceWhereItsFunctionsPart) {
    std::mt19937 rng(8);
    for (int round = 0; round < 40; ++round) {
        std::unique_ptr<Problem> p = randomFactorModel(rng);
        const DualHypergraph d(p->numVars, p->functions);
        if (d.vertexCount < 2) continue;
        HypergraphDecomposer decomposer(round);
        DecompositionNode* top = decomposer.run(d);
        std::vector<int> cutCount(p->numVars, 0);
        std::vector<DecompositionNode*> stack{top};
        int leaves = 0;
        while (!stack.empty()) {
            DecompositionNode* x = stack.back();
            stack.pop_back();
            if (x->isLeaf()) {
                ++leaves;
                EXPECT_EQ(x->functions, std::vector<int>{x->leafFunction});
                continue;
            }
            const auto& a = x->children[0]->functions;
            const auto& b = x->children[1]->functions;
            const int n = static_cast<int>(x->functions.size());
            if (n >= 3 && n <= 5) {
                EXPECT_LE(std::abs(int(a.size()) - int(b.size())), 1);
            }
            std::vector<int> merged(a);
            merged.insert(merged.end(), b.begin(), b.end());
            std::sort(merged.begin(), merged.end());
            EXPECT_EQ(x->functions, merged);
            for (int v : x->cutVariables) {
                ++cutCount[v];
                const auto& holders = d.variableVertices[v];
                auto in = [&](const std::vector<int>& side) {
                    return std::any_of(holders.begin(), holders.end(), [&](int f) {
                        return std::binary_search(side.begin(), side.end(), f);
                    });
                };
                EXPECT_TRUE(in(a) && in(b)) << "variable " << v;
            }
            for (auto& c : x->children) {
                EXPECT_EQ(c->parent, x);
                stack.push_back(c.get());
            }
        }
        EXPECT_EQ(leaves, d.vertexCount);
        for (const auto& edge : d.hyperedges) EXPECT_EQ(cutCount[edge.variable], 1);
    }
}

// Random factor models, networks and grids, raw and preprocessed, with and
// without evidence: the builder's hypergraph tree is a pseudo tree of the
// (joined) model, and its positions and tree lists follow it.
class HypergraphTreeOnModels : public ::testing::TestWithParam<ModelCase> {};

TEST_P(HypergraphTreeOnModels, IsAPseudoTreeOfTheModel) {
    std::unique_ptr<Problem> p = makeModel(GetParam());
    ASSERT_NE(p, nullptr);
    if (GetParam().preprocessed) preprocess(*p);
    BuildOptions options;
    options.treeMethod = TreeMethod::Hypergraph;
    std::ostringstream out;
    const BuildResult built = prepareStructure(*p, options, out);
    if (!built.ok) {
        // Only a model left with one function of two or more variables.
        ASSERT_TRUE(built.hypergraphDisconnected) << built.error;
        EXPECT_EQ(p->dualHypergraph->vertexCount, 1);
        return;
    }
    if (p->numVars == 0) return;
    ASSERT_NE(p->pseudoTree, nullptr);
    EXPECT_EQ(pseudoTreeFault(*p, *p->pseudoTree), "");
    EXPECT_EQ(p->pseudoTreeDepth, p->pseudoTree->depth);
    EXPECT_EQ(p->ordering[0], p->pseudoTree->root->variable);
}

INSTANTIATE_TEST_SUITE_P(SmallModels, HypergraphTreeOnModels,
                         ::testing::ValuesIn(smallModelCases()), caseTestName);

// Each attempt draws its seed from the process generator: replaying the
// draws one attempt at a time shows that the five-attempt tree is the
// earliest of the shallowest.
TEST(HypergraphTree, KeepsTheEarliestShallowestOfFiveAttempts) {
    auto p = makeProblem(std::vector<int>(36, 2));
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c) {
            std::vector<int> scope{r * 6 + c};
            if (c > 0) scope.insert(scope.begin(), r * 6 + c - 1);
            if (r > 0) scope.insert(scope.begin(), (r - 1) * 6 + c);
            addTable(*p, scope, ones(*p, scope));
        }
    const DualHypergraph d(p->numVars, p->functions);
    resetRandomState();
    std::vector<std::string> trees;
    std::vector<int> depths;
    for (int attempt = 0; attempt < 5; ++attempt) {
        const HypergraphTreeResult one = buildHypergraphTree(d, p->numVars, 1);
        std::ostringstream text;
        one.tree->writeTree(text);
        trees.push_back(text.str());
        depths.push_back(one.tree->depth);
    }
    resetRandomState();
    const HypergraphTreeResult best = buildHypergraphTree(d, p->numVars);
    const auto shallowest = std::min_element(depths.begin(), depths.end());
    EXPECT_EQ(best.tree->depth, *shallowest);
    std::ostringstream text;
    best.tree->writeTree(text);
    EXPECT_EQ(text.str(), trees[shallowest - depths.begin()]);
}

TEST(HypergraphTree, SameProcessRandomStateSameTree) {
    std::mt19937 rng(12);
    std::unique_ptr<Problem> p = randomFactorModel(rng);
    for (int i = 0; i < 3; ++i) addTable(*p, {i, i + 1}, ones(*p, {i, i + 1}));
    const DualHypergraph d(p->numVars, p->functions);
    resetRandomState();
    const HypergraphTreeResult first = buildHypergraphTree(d, p->numVars);
    resetRandomState();
    const HypergraphTreeResult second = buildHypergraphTree(d, p->numVars);
    std::ostringstream a, b;
    first.tree->writeTree(a);
    second.tree->writeTree(b);
    EXPECT_EQ(a.str(), b.str());
}

}  // namespace
