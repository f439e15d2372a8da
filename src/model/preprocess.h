#pragma once

#include <cstddef>
#include <vector>

class Problem;

// Where preprocessing put the variables of the model it was given: the new
// index of a kept variable (-1 for a removed one) and the value a removed
// variable was conditioned on (-1 for a kept one). When values were removed
// from domains before (model/dominance.h), inputValue[v][k] is the input's
// value behind value k of variable v (empty: the values are the input's).
struct OriginalVariables {
    std::vector<int> newIndex;
    std::vector<int> fixedValue;
    std::vector<std::vector<int>> inputValue;

    // The input's value behind value k of input variable v.
    int toInput(int v, int k) const {
        if (static_cast<size_t>(v) >= inputValue.size() || inputValue[v].empty() || k < 0) return k;
        return k < static_cast<int>(inputValue[v].size()) ? inputValue[v][k] : k;
    }

    // The values of the model's own variables, given the values of the
    // preprocessed model's, in the input's values (extra trailing entries, such as the component
    // connector, are ignored; a missing one reads 0): a removed variable
    // takes the value it was conditioned on.
    std::vector<int> inputValues(const std::vector<int>& solved) const;
};

// Removes every evidence variable and every variable of domain size 1 by
// conditioning the functions on their values, folds the functions that are or
// become constant into globalConstant and globalConstantScaled (their old
// values are dropped; the scaled one holds any product the engines can
// represent, the other may leave the double range) and renumbers the
// kept variables and functions densely in their old order. Afterwards no
// variable is assigned or evidence and function ids equal their positions;
// the names stay in the input's numbering (Problem::names).
void preprocess(Problem& p);
// The same, also telling where every variable went when original is given.
void preprocess(Problem& p, OriginalVariables* original);

// As preprocess, but evidence variables stay in the model with their
// evidence; only the variables of domain size 1 are removed.
void removeUnitDomains(Problem& p);

// Forward-samples a full assignment from a probabilistic network, each
// variable from the first function that has it as its last scope variable,
// then keeps `count` distinct variables drawn at random as evidence with
// their sampled values; count is clamped to 0..numVars. A variable that no
// function can sample (no function has it as child, or the parents of every
// such function wait on it) is drawn uniformly when the sampling gets stuck,
// lowest index first.
void generateEvidence(Problem& p, int count);
