#pragma once

#include <vector>

class Problem;

// Context rule shared by both solvers: X, then every proper ancestor of X
// (parent first) adjacent in the induced graph to a proper descendant of X.
void buildContextLists(const Problem& p, std::vector<std::vector<int>>& out);
