/*
 * Checks Cairn, a trie over assignments taken in a fixed sampling order. Each node in storage
 * holds a mark (DONTKNOW, CONSISTENT or INCONSISTENT) and a child_loc, and each block holds one
 * node per value of the variable at one position in the order. The tests drive AddAssignment,
 * AddGood, AddNoGood and check, then read back getStorage, getNextVar and getNextPointer. Here
 * next_var is a position in the order, and next_pointer is the start of the current block.
 * Assigning the last variable in the order links back to block 0, so the next call must again name
 * the first variable, and misuse is expected to stop the process through assert.
 */
#include "sampling/cairn.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "sampling/test_models.h"

namespace {

// Domain sizes 2, 3 and 4, sampled in the order 2, 0, 1, so that positions in
// the order and variable numbers differ.
class CairnTest : public testing::Test {
  protected:
    // These domain sizes give the root block for variable 2 four nodes, each block under it two
    // nodes (variable 0), and each block below that three nodes (variable 1).
    GM model = modelWithDomains({2, 3, 4});
    std::vector<int> order = {2, 0, 1};
    Cairn cairn{model, order};

    // Walks one full path in the order 2, 0, 1, which leaves the cairn back at the root block.
    void assign(int v2, int v0, int v1) {
        cairn.AddAssignment(2, v2);
        cairn.AddAssignment(0, v0);
        cairn.AddAssignment(1, v1);
    }
};

// Puts a backslash before each regex metacharacter, so that signatures and assert conditions, with
// their parentheses, pipes and brackets, match literally in the death-test pattern.
std::string escapeRegex(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        if (std::string(".[]{}()\\*+?|^$").find(c) != std::string::npos) {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

}  // namespace

TEST_F(CairnTest, StartsAtAnUnknownRootBlockOfTheFirstVariable) {
    // At first only the root block exists: one node per value of variable 2, the first variable in
    // the order.
    ASSERT_EQ(cairn.getStorage().size(), 4u);
    for (const CairnNode& node : cairn.getStorage()) {
        EXPECT_EQ(node.v, DONTKNOW);
        EXPECT_EQ(node.child_loc, -1);
    }
    // getNextVar gives a position in the order, so 0 here stands for variable 2.
    EXPECT_EQ(cairn.getNextVar(), 0);
    EXPECT_EQ(cairn.getNextPointer(), 0);
}

TEST_F(CairnTest, AssignmentCreatesChildBlocksAndReturnsToRootAfterLastVariable) {
    // Value 1 of variable 2 gets a new two-node block for variable 0, appended at indices 4 and 5,
    // and the pointer moves there.
    cairn.AddAssignment(2, 1);
    EXPECT_EQ(cairn.getNextVar(), 1);
    EXPECT_EQ(cairn.getNextPointer(), 4);
    EXPECT_EQ(cairn.getStorage().size(), 4u + 2u);
    // Value 0 of variable 0 is node 4, and its child block of three nodes for variable 1 goes at
    // indices 6 to 8.
    cairn.AddAssignment(0, 0);
    EXPECT_EQ(cairn.getNextPointer(), 6);
    EXPECT_EQ(cairn.getStorage().size(), 4u + 2u + 3u);
    // Node 6+2 = 8 belongs to the last variable, so no block is added and the pointer wraps to 0.
    cairn.AddAssignment(1, 2);

    EXPECT_EQ(cairn.getNextVar(), 0);
    EXPECT_EQ(cairn.getNextPointer(), 0);
    const std::vector<CairnNode>& storage = cairn.getStorage();
    // Each chosen node becomes CONSISTENT and the last one links to 0, while an untouched sibling
    // such as node 7 stays DONTKNOW.
    EXPECT_EQ(storage[1].v, CONSISTENT);
    EXPECT_EQ(storage[1].child_loc, 4);
    EXPECT_EQ(storage[4].child_loc, 6);
    EXPECT_EQ(storage[8].v, CONSISTENT);
    EXPECT_EQ(storage[8].child_loc, 0);
    EXPECT_EQ(storage[7].v, DONTKNOW);
}

TEST_F(CairnTest, RevisitedPathReusesItsBlocks) {
    // Path 1,0,2 fills 4+2+3 = 9 nodes; path 1,0,1 shares both blocks and only marks node 7.
    assign(1, 0, 2);
    assign(1, 0, 1);
    EXPECT_EQ(cairn.getStorage().size(), 9u);
    // Value 1 of variable 0 is node 5, which needs its own three-node block, giving 12.
    assign(1, 1, 0);
    EXPECT_EQ(cairn.getStorage().size(), 12u);
    // Root value 3 needs a two-node block and then a three-node one: 12+2+3 = 17.
    assign(3, 1, 0);
    EXPECT_EQ(cairn.getStorage().size(), 17u);
}

TEST_F(CairnTest, AdvancingCheckWalksAKnownPath) {
    assign(1, 0, 2);
    // With advance set, check follows the child_loc of a CONSISTENT node as AddAssignment does,
    // but it adds no storage.
    EXPECT_EQ(cairn.check(2, 1, true), CONSISTENT);
    EXPECT_EQ(cairn.getNextPointer(), 4);
    EXPECT_EQ(cairn.check(0, 0, true), CONSISTENT);
    EXPECT_EQ(cairn.check(1, 2, true), CONSISTENT);
    EXPECT_EQ(cairn.getNextVar(), 0);
    EXPECT_EQ(cairn.getNextPointer(), 0);
    EXPECT_EQ(cairn.getStorage().size(), 9u);
}

TEST_F(CairnTest, MarksStayOnTheirNodeAndCheckWithoutAdvanceDoesNotMove) {
    // Without advance, check only reads the mark of node next_pointer+val in the current block.
    EXPECT_EQ(cairn.check(2, 3, false), DONTKNOW);
    cairn.AddNoGood(2, 3);
    // Marking a value good twice is allowed; the asserts refuse only a good on an INCONSISTENT
    // node and a no-good on a CONSISTENT one.
    cairn.AddGood(2, 0);
    cairn.AddGood(2, 0);
    EXPECT_EQ(cairn.check(2, 3, false), INCONSISTENT);
    EXPECT_EQ(cairn.check(2, 0, false), CONSISTENT);
    EXPECT_EQ(cairn.check(2, 1, false), DONTKNOW);
    EXPECT_EQ(cairn.getNextVar(), 0);
    EXPECT_EQ(cairn.getNextPointer(), 0);

    // The same value of variable 0 under another root value is another node.
    cairn.AddAssignment(2, 0);
    // This no-good falls on node 5, in the block that root value 0 has just received at 4.
    cairn.AddNoGood(0, 1);
    cairn.AddAssignment(0, 0);
    cairn.AddAssignment(1, 0);
    // Root value 1 then gets its block at 9, so value 1 of variable 0 under it is node 10, which
    // is still DONTKNOW.
    assign(1, 0, 0);
    EXPECT_EQ(cairn.check(2, 1, true), CONSISTENT);
    EXPECT_EQ(cairn.check(0, 1, false), DONTKNOW);
}

TEST(Cairn, SingleVariableOrderWrapsAtOnce) {
    GM model = modelWithDomains({3});
    std::vector<int> order = {0};
    Cairn cairn(model, order);
    // With a single variable, each assignment links straight back to 0, so no block is ever added
    // beyond the root's three nodes.
    cairn.AddAssignment(0, 2);
    cairn.AddAssignment(0, 2);
    EXPECT_EQ(cairn.getNextPointer(), 0);
    EXPECT_EQ(cairn.getStorage().size(), 3u);
    EXPECT_EQ(cairn.check(0, 2, true), CONSISTENT);
    EXPECT_EQ(cairn.getNextPointer(), 0);
}

TEST(Cairn, BrokenRequirementsAbortWithConditionLineAndFunction) {
    struct Case {
        const char* name;
        std::function<void(Cairn&)> misuse;
        const char* signature;
        const char* condition;
    };
    // Each misuse runs on a fresh cairn at the root, with variable 2 (domain 4) due next.
    const Case cases[] = {
        {"good after no-good",
         [](Cairn& c) {
             c.AddNoGood(2, 1);
             c.AddGood(2, 1);
         },
         "void Cairn::AddGood(int, int)",
         "storage[next_pointer+val].v == DONTKNOW || storage[next_pointer+val].v==CONSISTENT"},
        {"no-good after good",
         [](Cairn& c) {
             c.AddGood(2, 1);
             c.AddNoGood(2, 1);
         },
         "void Cairn::AddNoGood(int, int)",
         "storage[next_pointer+val].v == DONTKNOW || storage[next_pointer+val].v==INCONSISTENT"},
        {"assignment of a no-good",
         [](Cairn& c) {
             c.AddNoGood(2, 1);
             c.AddAssignment(2, 1);
         },
         "void Cairn::AddAssignment(int, int)",
         "storage[next_pointer+val].v == DONTKNOW || storage[next_pointer+val].v == CONSISTENT"},
        {"variable out of order", [](Cairn& c) { c.AddAssignment(0, 1); },
         "void Cairn::AddAssignment(int, int)", "sampling_order[next_var]==var"},
        {"check of the wrong variable", [](Cairn& c) { c.check(1, 0, false); },
         "CAIRNNODE_VAL Cairn::check(int, int, bool)", "sampling_order[next_var]==var"},
        {"advance over an unknown value", [](Cairn& c) { c.check(2, 1, true); },
         "CAIRNNODE_VAL Cairn::check(int, int, bool)", "storage[next_pointer+val].v==CONSISTENT"},
        {"advance where no block exists",
         [](Cairn& c) {
             c.AddGood(2, 1);
             // AddGood marks the node CONSISTENT without creating a child block, so advancing
             // finds child_loc -1.
             c.check(2, 1, true);
         },
         "CAIRNNODE_VAL Cairn::check(int, int, bool)", "storage[next_pointer+val].child_loc != -1"},
        {"value outside the domain", [](Cairn& c) { c.AddGood(2, 4); },
         "void Cairn::AddGood(int, int)", "val >= 0 && val < domainSize(var)"},
    };
    GM model = modelWithDomains({2, 3, 4});
    std::vector<int> order = {2, 0, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cairn cairn(model, order);
        // The pattern follows the assert failure message: file and line, function signature, then
        // the condition text exactly as it is written in the source.
        std::string expected = "cairn\\.cpp:[0-9]+: " + escapeRegex(c.signature) + ": Assertion `" +
                               escapeRegex(c.condition) + "' failed\\.";
        EXPECT_DEATH(c.misuse(cairn), expected);
    }
}

TEST(Cairn, RepeatedVariableInOrderIsCaughtAtItsFirstPosition) {
    GM model = modelWithDomains({2, 2});
    // The constructor accepts the repeated variable; the repetition only surfaces on the first
    // AddAssignment of variable 0, through the `next_var ==0' assertion.
    std::vector<int> order = {0, 1, 0};
    Cairn cairn(model, order);
    EXPECT_DEATH(cairn.AddAssignment(0, 0), "Assertion `next_var ==0' failed");
}

TEST(Cairn, EmptyOrderIsRefused) {
    GM model = modelWithDomains({2});
    std::vector<int> order;
    // The constructor itself asserts, so it must run inside the death test.
    EXPECT_DEATH(Cairn(model, order), "Assertion `!sampling_order.empty\\(\\)' failed");
}
