#pragma once

#include <cstdint>
#include <vector>

class Problem;

// The values each variable can still take in a solution of non-zero value,
// as found by propagating the zero entries of the tables from the evidence:
// a value stays only while every table over its variable has a non-zero
// entry that agrees with it and with the values still open to the table's
// other variables (generalized arc consistency over each table's non-zero
// entries), repeated until nothing changes.
struct LiveValues {
    // False when some variable has no value left: no complete assignment
    // consistent with the evidence has a non-zero value.
    bool feasible = true;
    std::vector<int> offset;     // first slot of each variable in `live`
    std::vector<uint8_t> live;   // 1 for a value that stays
    std::vector<int> liveCount;  // values that stay, per variable

    bool isLive(int v, int a) const { return live[offset[v] + a] != 0; }
};

// Runs the propagation on a loaded model (evidence set, not yet
// preprocessed); reads the model only. An evidence variable starts with its
// evidence value alone. Cost models have no zeros to propagate: every value
// stays.
LiveValues propagateZeros(const Problem& p);

// What applyDeterminism did to the model.
struct DeterminismOutcome {
    bool feasible = true;
    int fixedVariables = 0;  // variables left with one value, now evidence
    int removedValues = 0;   // values removed from the variables that stay
};

// Propagates the zeros (propagateZeros) and applies the result, so that the
// usual preprocessing then works on the smaller model: a variable left with
// one value becomes evidence at that value, and every table entry that
// gives a removed value to a variable that stays becomes 0. When there is no
// solution of non-zero value, every variable becomes evidence (the
// evidence values kept, value 0 for the others), so that preprocessing
// folds the whole model into a global constant of 0. The model's variables
// and values keep their numbers.
DeterminismOutcome applyDeterminism(Problem& p);

// The same with values found by other means: the variables left with one
// value become evidence, the removed values of the others 0 in every table
// (or, when values is not feasible, every variable evidence as above).
DeterminismOutcome applyLiveValues(Problem& p, const LiveValues& values);
