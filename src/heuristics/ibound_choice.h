#pragma once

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
// than the first i-bound at which the pass is exact; 1 when none fits.
int largestIBoundWithin(const Problem& p, double bytes, Tightening tightening);
