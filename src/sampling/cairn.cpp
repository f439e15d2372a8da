/*
 * Keeps an OR tree of consistent and inconsistent value marks along a fixed sampling order in a
 * flat node array, adding one block per newly visited path. AddAssignment moves the position down
 * one level, creating child blocks on demand and returning to the root after the last variable.
 * AddGood and AddNoGood only mark the current block. check reads a node and can also move below
 * it. Every entry point validates its arguments with a check that aborts in every build.
 */
#include "sampling/cairn.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Follows the usual assert message layout, but is never compiled out.
[[noreturn]] void checkFailed(const char* condition, const char* file, int line,
                              const char* function) {
    std::fprintf(stderr, "%s:%d: %s: Assertion `%s' failed.\n", file, line, function, condition);
    std::fflush(stderr);
    std::abort();
}

}  // namespace

// Stays on in every build type: these guard the caller's use of the tree, and
// a missed one would write outside the array.
#define CAIRN_CHECK(condition) \
    ((condition) ? (void)0 : checkFailed(#condition, __FILE__, __LINE__, __PRETTY_FUNCTION__))

// A failed check prints its condition as written, spacing included, so the
// checks below keep their spelling.
// clang-format off
Cairn::Cairn(const GM& model, const std::vector<int>& sampling_order)
    : sampling_order(sampling_order), model(model) {
    CAIRN_CHECK(!sampling_order.empty());
    for (int var : sampling_order) {
        CAIRN_CHECK(var >= 0 && var < (int)model.variables.size());
    }
    // The root block starts at index 0, where next_pointer begins.
    appendBlock(sampling_order[0]);
}

void Cairn::appendBlock(int var) {
    // Blocks are only appended at the end, so existing indices stay valid.
    storage.resize(storage.size() + domainSize(var), CairnNode{DONTKNOW, -1});
}

int Cairn::domainSize(int var) const { return (int)model.variables[var].domain.size(); }

void Cairn::advanceVar() {
    ++next_var;
    // Wrapping to the first variable makes the next sample start again at the root.
    if (next_var == (int)sampling_order.size()) {
        next_var = 0;
    }
}

void Cairn::AddAssignment(int var, int val) {
    CAIRN_CHECK(sampling_order[next_var]==var);
    CAIRN_CHECK(val >= 0 && val < domainSize(var));
    // Advancing first makes next_var name the child's variable when the block below is appended.
    advanceVar();
    CAIRN_CHECK(storage[next_pointer+val].v == DONTKNOW || storage[next_pointer+val].v == CONSISTENT);
    const int node = next_pointer + val;
    storage[node].v = CONSISTENT;
    // For the last variable, child_loc 0 points back at the root block, so check with advance on
    // that node also returns to the root.
    if (var == sampling_order.back()) {
        CAIRN_CHECK(next_var ==0);
        storage[node].child_loc = 0;
        next_pointer = 0;
        return;
    }
    if (storage[node].child_loc == -1) {
        // The new block's start is taken before appending. For example, 5 stored nodes and a
        // 3-value variable give the block [5, 8).
        const int block = (int)storage.size();
        appendBlock(sampling_order[next_var]);
        storage[node].child_loc = block;
    }
    next_pointer = storage[node].child_loc;
}

void Cairn::AddGood(int var, int val) {
    CAIRN_CHECK(sampling_order[next_var]==var);
    CAIRN_CHECK(val >= 0 && val < domainSize(var));
    CAIRN_CHECK(storage[next_pointer+val].v == DONTKNOW || storage[next_pointer+val].v==CONSISTENT);
    storage[next_pointer + val].v = CONSISTENT;
}

// A value already marked consistent cannot be marked inconsistent here, nor the reverse in
// AddGood.
void Cairn::AddNoGood(int var, int val) {
    CAIRN_CHECK(sampling_order[next_var]==var);
    CAIRN_CHECK(val >= 0 && val < domainSize(var));
    CAIRN_CHECK(storage[next_pointer+val].v == DONTKNOW || storage[next_pointer+val].v==INCONSISTENT);
    storage[next_pointer + val].v = INCONSISTENT;
}

CAIRNNODE_VAL Cairn::check(int var, int val, bool advance) {
    CAIRN_CHECK(sampling_order[next_var]==var);
    CAIRN_CHECK(val >= 0 && val < domainSize(var));
    // Read before any move, so the result is for var = val in the current block.
    const CAIRNNODE_VAL result = (CAIRNNODE_VAL)storage[next_pointer + val].v;
    if (!advance) {
        return result;
    }
    advanceVar();
    CAIRN_CHECK(storage[next_pointer+val].v==CONSISTENT);
    CAIRN_CHECK(storage[next_pointer+val].child_loc != -1);
    next_pointer = storage[next_pointer + val].child_loc;
    return result;
}
// clang-format on
