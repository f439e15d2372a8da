// The structure builder: joined components, tree methods, the chain of the
// OR runs, tree files, and the printed statistics.

#include "structure/builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "driver/prepare.h"
#include "heuristics/bucket_elimination.h"
#include "heuristics/random_models.h"
#include "model/function.h"
#include "model/model_builder.h"
#include "model/problem.h"
#include "structure/graph.h"
#include "structure/pseudo_tree.h"

namespace {

// P(A), P(B | A), P(C | B): a chain A - B - C with one zero entry.
std::unique_ptr<Problem> chainNetwork() {
    // Table entries total 2 + 4 + 4 = 10, and the only 0.0 is in P(C | B); chainBlock's 10 tuples,
    // 1 nogood and 10 % determinism follow from this.
    auto p = makeProblem({2, 2, 2});
    addTable(*p, {0}, {0.3, 0.7});
    addTable(*p, {0, 1}, {0.9, 0.1, 0.2, 0.8});
    addTable(*p, {1, 2}, {1.0, 0.0, 0.4, 0.6});
    return p;
}

// Two separate groups {0, 1} and {2, 3}, no zero entries.
std::unique_ptr<Problem> twoGroups() {
    auto p = makeProblem({2, 2, 2, 2});
    addTable(*p, {0}, {0.3, 0.7});
    addTable(*p, {0, 1}, {0.9, 0.1, 0.2, 0.8});
    addTable(*p, {2}, {0.5, 0.5});
    addTable(*p, {2, 3}, {0.6, 0.4, 0.1, 0.9});
    return p;
}

// Centre 0 with leaves 1..4.
std::unique_ptr<Problem> star() {
    auto p = makeProblem({2, 2, 2, 2, 2});
    addTable(*p, {0}, {0.4, 0.6});
    for (int leaf = 1; leaf <= 4; ++leaf) addTable(*p, {0, leaf}, {0.1, 0.9, 0.7, 0.3});
    return p;
}

// With keepTree false, the builder lays the tree's preorder out as a chain in which each variable
// is the parent of the next, as ChainFollowsThePreorderOfTheBuiltTree checks.
BuildOptions withTree(TreeMethod method, bool keepTree = true) {
    BuildOptions options;
    options.treeMethod = method;
    options.keepTree = keepTree;
    return options;
}

// A failed build is recorded as a non-fatal expectation that carries the builder's error. The
// printed text is still returned, so the caller's own checks run.
std::string build(Problem& p, const BuildOptions& options) {
    std::ostringstream out;
    const BuildResult r = prepareStructure(p, options, out);
    EXPECT_TRUE(r.ok) << r.error;
    return out.str();
}

// Both timing lines end in a number of seconds that varies from run to run, so the number becomes
// T. For example, "0.0031 seconds" turns into "T seconds", which matches chainBlock.
std::string maskTimes(const std::string& text) {
    static const std::regex time("(time:\t\t)[0-9.]+( seconds)");
    return std::regex_replace(text, time, "$1T$2");
}

// The tree's preorder from its root, read off the tree itself.
std::vector<int> treePreorder(const Problem& p) {
    std::vector<int> order;
    // Collecting the root's subtree in the tree's own order gives the preorder of the whole tree,
    // independent of the ordering the builder stored.
    p.pseudoTree->subtreeVariables(p.pseudoTree->root->variable, order);
    return order;
}

// Induced width of eliminating the variables from the highest position down
// to position 0 in the model's primal graph.
int widthAlongPositions(const Problem& p) {
    // These are the adjacency sets of the primal graph: every pair of distinct variables that
    // share a scope is joined in both directions.
    std::vector<std::set<int>> adjacent(p.numVars);
    for (const auto& f : p.functions)
        for (int a : f->scope)
            for (int b : f->scope)
                if (a != b) adjacent[a].insert(b);
    int width = 0;
    // Each step removes the variable at pos, counts its remaining neighbours, joins those
    // neighbours pairwise and drops the variable from their sets; the largest count is the width.
    // For the star with ordering {1, 2, 3, 4, 0}, centre 0 goes first with four neighbours, giving
    // 4.
    for (int pos = p.numVars - 1; pos >= 0; --pos) {
        const std::set<int> later = adjacent[p.ordering[pos]];
        width = std::max(width, static_cast<int>(later.size()));
        for (int a : later) {
            adjacent[a].erase(p.ordering[pos]);
            for (int b : later)
                if (a != b) adjacent[a].insert(b);
        }
    }
    return width;
}

// This is the expected output for chainNetwork, where only the tree depth varies. The edges A-B
// and B-C are 2 of the 3 possible pairs, hence the 66.6667 % density.
std::string chainBlock(int depth) {
    return "\nBAYES: number of tuples:\t10"
           "\nBAYES: number of nogoods:\t1"
           "\nBAYES: degree of determinism:\t10.0000 %"
           "\n"
           "\nPP: forced connected:\t\tno"
           "\nPP: number of variables:\t3"
           "\nPP: number of functions:\t3"
           "\nPP: domain size bound:\t\t2"
           "\nPP: constraint arity:\t\t2"
           "\nPP: channel noise:\t\t0.2200"
           "\nPP: induced width:\t\t1"
           "\nPP: pseudo-tree depth:\t\t" +
           std::to_string(depth) +
           "\nPP: number of nodes in graph:\t3"
           "\nPP: number of edges in graph:\t2"
           "\nPP: graph density:\t\t66.6667 %"
           "\nPP: preprocessing time:\t\tT seconds"
           "\nPP: pseudo-tree time:\t\tT seconds"
           "\n";
}

// Both chains have depth 2, which is three variables minus one. A depth of -1 marks that no tree
// was built.
TEST(BuildPseudoTree, PrintsTheWholeStatisticsBlock) {
    struct Case {
        const char* name;
        BuildOptions options;
        int depth;
    };
    // Min-fill eliminates A, C, B: B is the root with children C and A.
    const Case cases[] = {
        {"minfill", withTree(TreeMethod::Minfill), 1},
        {"minfill as a chain", withTree(TreeMethod::Minfill, false), 2},
        {"default chain", withTree(TreeMethod::Default), 2},
        {"no tree", withTree(TreeMethod::None), -1},
    };
    // Each case builds a fresh network, because prepareStructure rewrites the problem it is given.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = chainNetwork();
        EXPECT_EQ(maskTimes(build(*p, c.options)), chainBlock(c.depth));
    }
}

TEST(BuildPseudoTree, JoinsSeparateGroupsThroughADummyVariable) {
    auto p = twoGroups();
    const std::string out = build(*p, withTree(TreeMethod::Minfill));
    // Calling rfind with start position 0 can only match at the very beginning, so this checks
    // that the output opens with one Component line per group, followed by the BAYES lines.
    EXPECT_EQ(out.rfind("\nComponent: 2 --> 0\nComponent: 2 --> 2\nBAYES: number of tuples:\t16"
                        "\nBAYES: number of nogoods:\t0"
                        "\nBAYES: degree of determinism:\t0.0000 %\n",
                        0),
              0u)
        << out;
    // The PP counts include the joining: five variables, which are the four given plus dummy 4,
    // and six functions, compared with the four tables added in twoGroups.
    EXPECT_NE(out.find("\nPP: forced connected:\t\tyes\n"), std::string::npos);
    EXPECT_NE(out.find("\nPP: number of variables:\t5\n"), std::string::npos);
    EXPECT_NE(out.find("\nPP: number of functions:\t6\n"), std::string::npos);
    // The graph statistics describe the model as it was given.
    EXPECT_NE(out.find("\nPP: number of nodes in graph:\t4\n"), std::string::npos);
    EXPECT_NE(out.find("\nPP: number of edges in graph:\t2\n"), std::string::npos);

    // The dummy has a one-value domain and every variable gets a position. The subtree of the
    // variable at position 0 ends at position 4, so it covers all five variables.
    ASSERT_EQ(p->numVars, 5);
    EXPECT_EQ(p->domainSizes[4], 1);
    EXPECT_EQ(p->subtreeLast[p->ordering[0]], 4);
    for (int v = 0; v < 5; ++v) EXPECT_GE(p->position[v], 0);
}

// The tree of every small model: positions are its preorder, the lists
// agree with it, and every scope lies on one root-to-leaf path.
class BuilderProperty : public ::testing::TestWithParam<ModelCase> {};

TEST_P(BuilderProperty, PositionsFollowTheTreePreorder) {
    // Each method is run on the same case, and prepareModel builds the model from scratch every
    // time.
    for (TreeMethod method : {TreeMethod::Minfill, TreeMethod::Default, TreeMethod::Superlink}) {
        SCOPED_TRACE(static_cast<int>(method));
        PreparedModel prepared = prepareModel(GetParam(), withTree(method));
        ASSERT_NE(prepared.model, nullptr) << prepared.error;
        const Problem& p = *prepared.model;
        // A model without variables has no tree, so it is skipped for this method.
        if (p.numVars == 0) continue;
        ASSERT_TRUE(p.hasTree());
        EXPECT_EQ(treePreorder(p), p.ordering);
        EXPECT_EQ(p.pseudoTreeDepth, p.pseudoTree->depth);
        // The stored width must equal the width of eliminating from the last position back to the
        // root in the primal graph.
        EXPECT_EQ(p.inducedWidth, widthAlongPositions(p));
        for (int v = 0; v < p.numVars; ++v) {
            SCOPED_TRACE(v);
            EXPECT_EQ(p.ordering[p.position[v]], v);
            const PseudoTreeNode* node = p.pseudoTree->nodeOf(v);
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(p.parentOf[v], node->parent ? node->parent->variable : -1);
            std::vector<int> subtree;
            p.pseudoTree->subtreeVariables(v, subtree);
            EXPECT_EQ(p.subtreeList(v), subtree);
        }
        // Positions follow the preorder, so an ancestor always sits before its descendants. Taking
        // the scope variable with the highest position and requiring it to lie in every other
        // scope variable's subtree therefore puts the whole scope on one path.
        for (const auto& f : p.functions) {
            int deepest = f->scope.front();
            for (int v : f->scope)
                if (p.position[v] > p.position[deepest]) deepest = v;
            for (int v : f->scope) EXPECT_TRUE(p.inSubtree(v, deepest)) << v << " " << deepest;
        }
    }
}

TEST_P(BuilderProperty, ChainFollowsThePreorderOfTheBuiltTree) {
    PreparedModel tree = prepareModel(GetParam(), withTree(TreeMethod::Minfill, true));
    PreparedModel chain = prepareModel(GetParam(), withTree(TreeMethod::Minfill, false));
    ASSERT_NE(tree.model, nullptr) << tree.error;
    ASSERT_NE(chain.model, nullptr) << chain.error;
    const Problem& p = *chain.model;
    if (p.numVars == 0) return;
    // Both builds use min-fill. The chain keeps the tree's ordering, makes each variable the
    // parent of the next, has depth n - 1, and lets every subtree run to the last position.
    EXPECT_EQ(p.ordering, tree.model->ordering);
    EXPECT_EQ(p.pseudoTreeDepth, p.numVars - 1);
    for (int pos = 0; pos < p.numVars; ++pos) {
        const int v = p.ordering[pos];
        EXPECT_EQ(p.parentOf[v], pos == 0 ? -1 : p.ordering[pos - 1]);
        EXPECT_EQ(p.subtreeLast[v], p.numVars - 1);
    }
    EXPECT_EQ(treePreorder(p), p.ordering);
}

TEST_P(BuilderProperty, TreeFileRebuildsTheSameTree) {
    PreparedModel original = prepareModel(GetParam(), withTree(TreeMethod::Minfill));
    ASSERT_NE(original.model, nullptr) << original.error;
    const Problem& p = *original.model;
    if (p.numVars == 0) return;
    // Each parameter gets its own file name, so instances never share a file.
    const std::string file = "builder_roundtrip_" + caseName(GetParam()) + ".pt";
    ASSERT_TRUE(p.pseudoTree->writeTreeFile(file));
    BuildOptions fromFile = withTree(TreeMethod::File);
    fromFile.treeFile = file;
    PreparedModel rebuilt = prepareModel(GetParam(), fromFile);
    // The file is removed before the ASSERT, because a failing ASSERT returns early and would
    // leave the file behind.
    std::remove(file.c_str());
    ASSERT_NE(rebuilt.model, nullptr) << rebuilt.error;
    const Problem& q = *rebuilt.model;
    EXPECT_EQ(q.ordering, p.ordering);
    EXPECT_EQ(q.parentOf, p.parentOf);
    EXPECT_EQ(q.treeChildren, p.treeChildren);
    EXPECT_EQ(q.pseudoTreeDepth, p.pseudoTreeDepth);
    EXPECT_EQ(q.inducedWidth, p.inducedWidth);
}

INSTANTIATE_TEST_SUITE_P(SmallModels, BuilderProperty, ::testing::ValuesIn(smallModelCases()),
                         caseTestName);

// The star's min-fill tree has the centre as root with four leaf children, giving depth 1. As a
// chain, the same five variables stack to depth 5 - 1 = 4.
TEST(BuildPseudoTree, ChainOfAStarIsDeeperThanItsTree) {
    auto tree = star();
    build(*tree, withTree(TreeMethod::Minfill));
    EXPECT_EQ(tree->pseudoTreeDepth, 1);
    auto chain = star();
    build(*chain, withTree(TreeMethod::Minfill, false));
    EXPECT_EQ(chain->pseudoTreeDepth, 4);
    EXPECT_EQ(chain->ordering, tree->ordering);
}

TEST(BuildPseudoTree, WithoutATreeBucketsFollowTheMinFillOrder) {
    auto p = star();
    build(*p, withTree(TreeMethod::None));
    Graph primal;
    primal.buildFromFunctions(p->numVars, p->functions);
    std::vector<int> order;
    // Code 1 asks Graph for its min-fill order, which is then compared with the builder's
    // positions.
    primal.computeOrdering(1, order);
    ASSERT_EQ(static_cast<int>(order.size()), p->numVars);
    // Positions reverse the elimination order: order[0], the first variable eliminated, sits at
    // the last position, which is 4 for the star.
    for (int j = 0; j < p->numVars; ++j) EXPECT_EQ(p->position[order[j]], p->numVars - 1 - j);
    EXPECT_FALSE(p->hasTree());
    EXPECT_EQ(p->pseudoTreeDepth, -1);
    ASSERT_EQ(p->buckets->bucketCount(), p->numVars);
    for (int pos = 0; pos < p->numVars; ++pos) {
        const Bucket& b = *p->buckets->buckets[pos];
        EXPECT_EQ(b.variable, p->ordering[pos]);
        // Every function in a bucket must have its highest-position scope variable at that
        // bucket's position.
        for (const Function* f : b.functions) EXPECT_EQ(highestPosition(*p, *f), pos);
    }
}

// A chain from a file that puts the centre of a star last: eliminating the
// centre first joins all leaves, so the width is that of the file's order,
// not min-fill's 1.
TEST(BuildPseudoTree, WidthFollowsTheOrderOfTheTreeFromAFile) {
    auto p = star();
    const std::string file = "builder_star_chain.pt";
    // The expected ordering {1, 2, 3, 4, 0} is the second line of this file.
    std::ofstream(file) << "5\n1 2 3 4 0 \n1 -1 1 2 \n2 1 1 3 \n3 2 1 4 \n4 3 1 0 \n0 4 0 \n\n";
    BuildOptions options = withTree(TreeMethod::File);
    options.treeFile = file;
    build(*p, options);
    std::remove(file.c_str());
    EXPECT_EQ(p->ordering, (std::vector<int>{1, 2, 3, 4, 0}));
    // Eliminating from the last position removes the centre first, which joins its four leaves
    // pairwise, so the width is 4.
    EXPECT_EQ(p->inducedWidth, 4);
    EXPECT_EQ(widthAlongPositions(*p), 4);
}

// f(0, 1), g(1, 2), h(0, 2): only a chain through all three is a pseudo tree.
TEST(BuildPseudoTree, TreeFileMustBeAPseudoTreeOverEveryVariable) {
    struct Case {
        const char* name;
        const char* contents;  // nullptr: no file
        bool ok;
    };
    const Case cases[] = {
        {"chain", "3\n0 1 2 \n0 -1 1 1 \n1 0 1 2 \n2 1 0 \n\n", true},
        {"g on two branches", "3\n0 1 2 \n0 -1 2 1 2 \n1 0 0 \n2 0 0 \n\n", false},
        {"variable 2 missing", "2\n0 1 \n0 -1 1 1 \n1 0 0 \n\n", false},
        {"truncated", "3\n0 1 2 \n0 -1 1 1 \n", false},
        {"no file", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The three pairwise tables form a triangle, so no two of the variables can sit on
        // separate branches.
        auto p = makeProblem({2, 2, 2});
        addTable(*p, {0, 1}, {0.1, 0.2, 0.3, 0.4});
        addTable(*p, {1, 2}, {0.1, 0.2, 0.3, 0.4});
        addTable(*p, {0, 2}, {0.1, 0.2, 0.3, 0.4});
        const std::string file = "builder_tree_file.pt";
        // Any leftover file is removed first, so the no-file case really finds none.
        std::remove(file.c_str());
        if (c.contents != nullptr) std::ofstream(file) << c.contents;
        BuildOptions options = withTree(TreeMethod::File);
        options.treeFile = file;
        std::ostringstream out;
        const BuildResult r = prepareStructure(*p, options, out);
        std::remove(file.c_str());
        EXPECT_EQ(r.ok, c.ok) << r.error;
        // The valid chain file fixes the ordering 0, 1, 2 and a depth of 2.
        if (c.ok) {
            EXPECT_EQ(p->ordering, (std::vector<int>{0, 1, 2}));
            EXPECT_EQ(p->pseudoTreeDepth, 2);
        } else {
            // Each failure message must name the file and stay on a single line.
            EXPECT_NE(r.error.find(file), std::string::npos) << r.error;
            EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
        }
    }
}

}  // namespace
