#pragma once

#include <iosfwd>
#include <vector>

struct Params;
class Problem;

// Hands the mini-bucket settings of params (tightening and its rounds) to
// p's bucket engine; p's pseudo tree and buckets are built.
void applyHeuristicSettings(Problem& p, const Params& params);

// The i-bounds the runs go through. Without a heuristic memory budget, the
// listed ones. With one, the largest i-bound whose tables fit in it, found
// before any table is made: alone when no i-bound is listed, else as a cap
// on each listed one. Then, whatever the budget, an i-bound whose tables
// would not fit in the share of machineBytes the heuristic may take is
// lowered to the largest that fits, with one line on err saying so; the
// dynamic heuristic holds at most the tables of a whole-model pass at a
// time, so the same rule keeps it safe. A machineBytes of 0 (unknown)
// checks nothing.
std::vector<int> runIBounds(const Problem& p, const Params& params, double machineBytes,
                            std::ostream& err);

// The same for this machine, its lines going to standard error.
std::vector<int> runIBounds(const Problem& p, const Params& params);

// The part of the machine's memory the heuristic's tables may take: the
// model, the search and everything else running keep the rest.
constexpr double kHeuristicMemoryShare = 0.75;
