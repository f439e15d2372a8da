#pragma once

#include <limits>
#include <vector>

#include "heuristics/tightening.h"

class Problem;

// What a whole-model mini-bucket pass at one i-bound would allocate, found
// by a dry run of the partitioning over the scopes alone: no table is made.
struct HeuristicTables {
    double bytes = 0;   // messages, conditioned copies and, with tightening, shifts and work tables
    bool exact = true;  // every bucket fits in one mini-bucket
};

// The dry run of the pass at iBound over p's buckets as buildBuckets places
// the functions (needs the ordering), under p's current assignment.
HeuristicTables heuristicTables(const Problem& p, int iBound, Tightening tightening);

// The largest i-bound whose tables take at most `bytes`, looking no further
// than the first i-bound at which the pass is exact; 1 when none fits. A
// caller that takes at most `ceiling` of the answer stops the look there
// when the ceiling fits: the larger passes are the costliest dry runs.
int largestIBoundWithin(const Problem& p, double bytes, Tightening tightening,
                        int ceiling = std::numeric_limits<int>::max());

// One compile of a run that picks its i-bound for the time: the i-bound and
// the AND nodes its search may expand before the next, larger compile (0:
// no limit, the last round).
struct IBoundRound {
    int iBound = 0;
    long nodeBudget = 0;
    // The compile's cost in AND nodes (its tables over bytesPerNode): what
    // a search weighs against starting this round.
    double compileNodes = 0;
};

// The sizes that shape those rounds. The first compiles tables of a few MB;
// each next one at most `growth` times the tables of the one before (and a
// larger i-bound), so every compile but the last costs a fraction of the
// last one. A round's search may expand one node per `bytesPerNode` bytes
// of its tables, about the time its compile took (moment matching
// included): a search that needs more is better served by a tighter bound.
// Whatever its compile, a round may search as long as reading the model
// took: one node per `entriesPerNode` entries of the model's tables (a model
// of large tables, such as one of many-valued variables, is often proved by
// a short search at a small i-bound). A search at its budget whose progress
// predicts that it ends within `extension` times the next compile's cost in
// nodes goes on, up to that many more nodes: finishing is cheaper than the
// compile. The budgets come from table sizes and node counts, never from
// clocks, so a run repeats exactly.
struct IBoundRoundSizes {
    double firstBytes = 4.0 * 1048576;
    double growth = 4;
    double bytesPerNode = 256;
    double entriesPerNode = 4;
    long leastNodes = 1000;
    double extension = 1;
};

// The rounds of such a run up to `cap` (the i-bound the memory allows), the
// last one unbounded. Past the first exact pass nothing larger helps: the
// rounds stop there.
std::vector<IBoundRound> iBoundRounds(const Problem& p, int cap, Tightening tightening,
                                      const IBoundRoundSizes& sizes = IBoundRoundSizes());
