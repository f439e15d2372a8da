#pragma once

#include <memory>
#include <vector>

class Bucket;
class BucketElimination;
class Function;
class MiniBucket;
class Problem;

// The per-bucket part of cost shifting (heuristics/cost_shifting.h): what
// the engine calls while it processes a bucket, and the kernels the
// join-graph rounds share with it. None of it calls back into the engine.

// Whether runs of be under these operators shift costs: only the product of
// probabilities under max is tightened.
bool tightens(const BucketElimination& be, int combine, int elim);

// Moment matching among the mini-buckets of b, just partitioned: afterwards
// every mini-bucket has the same max-marginal over C (the average of the
// ones before). With againstMessages, a mini-bucket is taken minus the
// message it sent last (the join-graph rounds); a tuple of C that is
// impossible in some mini-bucket then keeps its shifts. Without, such a
// tuple is impossible for the whole bucket and every shift there becomes
// minus infinity, which carries zeros from one mini-bucket to the others.
void matchMoments(Bucket& b, int combine, bool againstMessages);

// out := the max over every tuple of S (increasing variable index, last
// fastest) of the sum of the tables F, minus `minus` when given (a minus
// infinity there makes the tuple minus infinity), folded onto out's scope,
// a subset of S. Variables of F outside S are assigned and stay fixed.
void maxMarginal(Problem& p, const std::vector<const Function*>& F, const Function* minus,
                 const std::vector<int>& S, Function& out);

// A table of p over scope, every entry fill, owned by nobody but the caller.
std::unique_ptr<Function> newTable(Problem& p, std::vector<int> scope, double fill);

// A mini-bucket's functions as the kernels take them, its shift included.
void scaledFunctions(const MiniBucket& mb, int combine, std::vector<const Function*>& out);

// Gives every mini-bucket of b a shift, zero where it has none yet, over the
// variables all of them share (the bucket variable at least); returns those.
std::vector<int> addShifts(Bucket& b);
