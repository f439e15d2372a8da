#pragma once

#include <vector>

struct Params;
class Problem;

// Hands the mini-bucket settings of params (tightening and its rounds) to
// p's bucket engine; p's pseudo tree and buckets are built.
void applyHeuristicSettings(Problem& p, const Params& params);

// The i-bounds the runs go through. Without a heuristic memory budget, the
// listed ones. With one, the largest i-bound whose tables fit in it, found
// before any table is made: alone when no i-bound is listed, else as a cap
// on each listed one.
std::vector<int> runIBounds(const Problem& p, const Params& params);
