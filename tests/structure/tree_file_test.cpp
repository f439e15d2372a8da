/*
 * Tests the pseudo tree's text file format. A hand-built tree must write a fixed example byte for
 * byte, and reading that example must restore the root, depths and node types. Random trees must
 * round-trip with their node ids, and an empty tree must round-trip too. Each malformed file must
 * fail with a one-line message and leave the tree empty. The helpers write and read raw text and
 * compare two trees node by node.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "graph_fixtures.h"
#include "structure/pseudo_tree.h"
#include "support/scratch_dir.h"

// The files these tests write land in a scratch directory of their own.
static ::testing::Environment* const ownDirectory =
    ::testing::AddGlobalTestEnvironment(new OwnDirectory("tree_file"));

namespace {

// Layout: node count, the variables, then one record per node giving variable, parent (-1 for the
// root), child count and children; for example "0 -1 2 1 2" is root 0 with children 1 and 2.
const char* const kExample =
    "4\n"
    "0 1 2 3 \n"
    "0 -1 2 1 2 \n"
    "1 0 0 \n"
    "2 0 1 3 \n"
    "3 2 0 \n"
    "\n";

void writeText(const std::string& path, const std::string& text) {
    // The temporary stream truncates, writes and closes within this one statement, so the file is
    // complete before the caller reads it.
    std::ofstream(path, std::ios::trunc) << text;
}

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// Nodes are matched by index, and parents are compared by variable because the two trees hold
// different node objects; the ASSERT on size ends the helper before the loop could index past the
// shorter list.
void expectSameTree(const PseudoTree& a, const PseudoTree& b) {
    ASSERT_EQ(a.nodes.size(), b.nodes.size());
    EXPECT_EQ(a.depth, b.depth);
    EXPECT_EQ(a.root->variable, b.root->variable);
    for (size_t i = 0; i < a.nodes.size(); ++i) {
        const PseudoTreeNode& x = *a.nodes[i];
        const PseudoTreeNode& y = *b.nodes[i];
        SCOPED_TRACE("node " + std::to_string(i));
        EXPECT_EQ(x.variable, y.variable);
        // The copy's ids must equal their positions, so the reader is expected to assign ids in
        // file order.
        EXPECT_EQ(y.id, static_cast<int>(i));
        EXPECT_EQ(x.parent ? x.parent->variable : -1, y.parent ? y.parent->variable : -1);
        EXPECT_EQ(x.depth, y.depth);
        EXPECT_EQ(x.nodeType, y.nodeType);
        std::vector<int> cx, cy;
        a.childrenOf(x.variable, cx);
        b.childrenOf(y.variable, cy);
        EXPECT_EQ(cx, cy);
    }
}

TEST(TreeFile, WritesTheExampleExactly) {
    PseudoTree t(4);
    // Sets both directions of the link; the writer is expected to derive the records from these
    // fields alone.
    auto link = [&](int parent, int child) {
        t.nodeOf(parent)->children.push_back(t.nodeOf(child));
        t.nodeOf(child)->parent = t.nodeOf(parent);
    };
    link(0, 1);
    link(0, 2);
    link(2, 3);
    t.root = t.nodeOf(0);
    std::ostringstream out;
    t.writeTree(out);
    EXPECT_EQ(out.str(), kExample);
    ASSERT_TRUE(t.writeTreeFile("example.pt"));
    EXPECT_EQ(readText("example.pt"), kExample);
}

TEST(TreeFile, ReadsTheExample) {
    // Unlike the writer's output, this has no trailing spaces and no final newline, so the reader
    // must accept looser whitespace.
    writeText("example_in.pt", "4\n0 1 2 3\n0 -1 2 1 2\n1 0 0\n2 0 1 3\n3 2 0");
    PseudoTree t;
    std::string error;
    ASSERT_TRUE(t.readTreeFile("example_in.pt", &error)) << error;
    EXPECT_EQ(t.root->variable, 0);
    // Depth 2 comes from the path 0, 2, 3.
    EXPECT_EQ(t.depth, 2);
    EXPECT_EQ(t.nodeOf(3)->depth, 2);
    // Root 0 has type 1, inner node 2 has type 0, and leaf 1 has type 2.
    EXPECT_EQ(t.nodeOf(0)->nodeType, 1);
    EXPECT_EQ(t.nodeOf(2)->nodeType, 0);
    EXPECT_EQ(t.nodeOf(1)->nodeType, 2);
}

// Node ids that differ from the variables, children out of variable order.
TEST(TreeFile, RoundTripKeepsShapeAndNodeIds) {
    std::mt19937 rng(3);
    for (int trial = 0; trial < 10; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        // Sizes run 1, 4, ..., 28, so the first trial is a lone root.
        const int n = 1 + trial * 3;
        std::vector<int> sequence(n);
        for (int v = 0; v < n; ++v) sequence[v] = v;
        // Shuffling makes node ids differ from variables.
        std::shuffle(sequence.begin(), sequence.end(), rng);
        PseudoTree original;
        original.addNodes(sequence);
        for (int i = 1; i < n; ++i) {
            // The parent is drawn from the earlier nodes only, so each node gets a parent that
            // already exists, and nodes[0] stays the only root.
            PseudoTreeNode* parent = original.nodes[rng() % i].get();
            PseudoTreeNode* child = original.nodes[i].get();
            parent->children.push_back(child);
            child->parent = parent;
            child->depth = parent->depth + 1;
            original.depth = std::max(original.depth, child->depth);
        }
        original.root = original.nodes[0].get();
        original.setNodeTypes();

        ASSERT_TRUE(original.writeTreeFile("round_trip.pt"));
        PseudoTree copy;
        std::string error;
        ASSERT_TRUE(copy.readTreeFile("round_trip.pt", &error)) << error;
        expectSameTree(original, copy);
    }
}

TEST(TreeFile, EmptyTreeRoundTrips) {
    PseudoTree empty;
    // An empty tree writes the count 0 followed by two empty lines.
    ASSERT_TRUE(empty.writeTreeFile("empty.pt"));
    EXPECT_EQ(readText("empty.pt"), "0\n\n\n");
    // The copy starts with three nodes, so a successful read must discard them.
    PseudoTree copy(3);
    std::string error;
    ASSERT_TRUE(copy.readTreeFile("empty.pt", &error)) << error;
    EXPECT_TRUE(copy.nodes.empty());
    EXPECT_EQ(copy.root, nullptr);
}

TEST(TreeFile, WriteFailsOnUnwritablePath) {
    PseudoTree t(1);
    // The directory is never created, so opening the file fails.
    EXPECT_FALSE(t.writeTreeFile("no_such_dir/tree.pt"));
}

struct BadFile {
    std::string name;
    std::string text;
    std::string message;  // expected part of the error
};

class BadTreeFile : public testing::TestWithParam<BadFile> {};

TEST_P(BadTreeFile, IsRejectedWithOneLine) {
    const BadFile& c = GetParam();
    const std::string path = "bad_" + c.name + ".pt";
    writeText(path, c.text);
    // Starting non-empty checks that a failed read clears the tree rather than keeping its old
    // contents.
    PseudoTree t(2);
    std::string error;
    EXPECT_FALSE(t.readTreeFile(path, &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_TRUE(t.nodes.empty());
    EXPECT_EQ(t.root, nullptr);
}

// For example, huge_count runs out of input after two variables and reports truncation;
// cycle_below_nothing has 1 and 2 as each other's parents, so neither hangs below root 0.
INSTANTIATE_TEST_SUITE_P(
    TreeFile, BadTreeFile,
    testing::Values(
        BadFile{"empty", "", "truncated"}, BadFile{"short_variables", "3\n0 1", "truncated"},
        BadFile{"short_records", "2\n0 1\n0 -1 1 1\n", "truncated"},
        BadFile{"short_children", "2\n0 1\n0 -1 2 1", "truncated"},
        BadFile{"huge_count", "1000000000\n0 1\n", "truncated"},
        BadFile{"word", "2\n0 x\n", "expected a number"},
        BadFile{"negative_count", "-1\n", "negative node count"},
        BadFile{"negative_variable", "2\n0 -3\n", "variable -3 is not in 0..1"},
        BadFile{"variable_too_large", "2\n0 5\n", "variable 5 is not in 0..1"},
        BadFile{"variable_twice", "2\n1 1\n", "variable 1 listed twice"},
        BadFile{"unknown_record", "2\n0 1\n0 -1 1 1\n7 0 0\n", "variable 7 is not among"},
        BadFile{"unknown_parent", "2\n0 1\n0 -1 1 1\n1 -2 0\n", "variable -2 is not among"},
        BadFile{"unknown_child", "2\n0 1\n0 -1 1 9\n1 0 0\n", "variable 9 is not among"},
        BadFile{"negative_child", "2\n0 1\n0 -1 1 -1\n1 0 0\n", "variable -1 is not among"},
        BadFile{"negative_child_count", "2\n0 1\n0 -1 -1\n1 0 0\n", "child count -1"},
        BadFile{"child_count_too_large", "2\n0 1\n0 -1 3 1 1 1\n1 0 0\n", "child count 3"},
        BadFile{"node_twice", "2\n0 1\n0 -1 1 1\n0 -1 1 1\n", "node 0 listed twice"},
        BadFile{"child_twice", "2\n0 1\n0 -1 2 1 1\n1 0 0\n", "listed as a child twice"},
        BadFile{"other_parent", "3\n0 1 2\n0 -1 1 1\n1 2 0\n2 0 0\n", "its parent is 2"},
        BadFile{"parent_not_listing", "2\n0 1\n0 -1 0\n1 0 0\n", "not among the children"},
        BadFile{"two_roots", "2\n0 1\n0 -1 0\n1 -1 0\n", "both have no parent"},
        BadFile{"no_root", "2\n0 1\n0 1 1 1\n1 0 1 0\n", "no node without a parent"},
        BadFile{"cycle_below_nothing", "3\n0 1 2\n0 -1 0\n1 2 1 2\n2 1 1 1\n",
                "not below the root"}),
    [](const testing::TestParamInfo<BadFile>& info) { return info.param.name; });

TEST(TreeFile, MissingFileIsReported) {
    PseudoTree t;
    std::string error;
    EXPECT_FALSE(t.readTreeFile("no_such_file.pt", &error));
    // The message is checked in full, including the path.
    EXPECT_EQ(error, "cannot open tree file no_such_file.pt");
}

}  // namespace
