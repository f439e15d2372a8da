#pragma once

#include <vector>

#include "sampling/gm.h"

enum CAIRNNODE_VAL { CONSISTENT = 0, INCONSISTENT = 1, DONTKNOW = 2 };

// One value of one variable under one path of earlier values.
struct CairnNode {
    int v;          // a CAIRNNODE_VAL
    int child_loc;  // first node of the child block in storage; -1 until created
};

// Consistent and inconsistent values along a fixed sampling order, kept as an
// OR tree in one flat array. A block is the run of d nodes for the d values
// of one variable under one path; the root block, for the first variable of
// the order, starts at index 0, and blocks refer to each other by index only,
// so growing storage never invalidates a position. The current position is
// the variable sampling_order[next_var] and the block starting at
// next_pointer. Every operation requires its variable to be the one expected
// and its value to be in that variable's domain; a broken requirement ends
// the program with the failed condition, the line and the function.
class Cairn {
  public:
    // Sets up the root block, all DONTKNOW, and the position at its start.
    // The model and the order must outlive the Cairn; the order must name at
    // least one variable of the model.
    Cairn(const GM& model, const std::vector<int>& sampling_order);

    // Marks var = val consistent and moves to the block below it, creating
    // that block on the first visit; after the last variable of the order the
    // position returns to the root block.
    void AddAssignment(int var, int val);

    // Mark var = val consistent / inconsistent without moving.
    void AddGood(int var, int val);
    void AddNoGood(int var, int val);

    // What is known of var = val. With advance, also moves below it, which
    // requires the node to be consistent and to have a child block.
    CAIRNNODE_VAL check(int var, int val, bool advance);

    const std::vector<CairnNode>& getStorage() const { return storage; }
    int getNextVar() const { return next_var; }
    int getNextPointer() const { return next_pointer; }

  private:
    void appendBlock(int var);
    int domainSize(int var) const;
    void advanceVar();

    std::vector<CairnNode> storage;
    const std::vector<int>& sampling_order;
    int next_var = 0;
    int next_pointer = 0;
    const GM& model;
};
