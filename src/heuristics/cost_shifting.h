#pragma once

#include <vector>

#include "heuristics/moment_matching.h"

class BucketElimination;
class Deadline;

// Cost shifting between mini-buckets. The mini-buckets of a bucket each
// maximise their own copy of the bucket variable, which loosens the bound.
// Adding to every mini-bucket r a shift d_r over the variables C that all of
// them share, with sum_r d_r = 0, leaves the bucket's combination unchanged,
// so the messages stay upper bounds whatever the shifts are, and the
// searches stay exact: a node's estimate reads its own bucket's functions
// unshifted, and the shifts only change the messages.
//
// All of it works on scaled values (base-10 logarithms, zero as minus
// infinity), where a shift is an addition.

// The whole-model pass (runFullScaled) with the engine's tightening: the
// mini-bucket messages of a pass with moment matching, unless their root
// bound is above the one of plain mini-bucket elimination on the same
// partition, in which case the plain messages; then, for the join-graph
// setting, rounds of cost shifting over the join graph of the mini-buckets,
// each kept only when it lowers the root bound. Leaves the messages in the
// buckets as runFullScaled does and returns the root bound. Every pass and
// round stops at the deadline (null: none) as runFullScaled's do.
double tightenedFullRun(BucketElimination& be, int combine, int elim, int iBound, bool resetAfter,
                        std::vector<double>& profile, Deadline* deadline);
