#pragma once

#include <vector>

class Problem;

// What dominance pruning did: the values it removed and, for every
// variable, the input value behind each value that stays (empty for a
// variable it left alone), so that outputs keep the input's values.
struct DominanceOutcome {
    int removedValues = 0;
    std::vector<std::vector<int>> inputValue;  // [variable][value]
};

// Removes from the domain of every variable that is not evidence the values
// that another value of it dominates: value a goes when some value b that
// stays gives, in every table over the variable and whatever values the
// table's other variables take (their evidence value for evidence
// variables), an entry at least as large as a's. Replacing a by b in any
// assignment then never lowers the product, so the MPE value is unchanged
// and an optimal assignment survives. Of two values that dominate each
// other (equal entries everywhere) the larger one goes. Repeated until
// nothing changes, as a removal can make other values dominated. The tables
// shrink with the domains (the kept values keep their relative order);
// variables keep their numbers. Only models of probabilities (modelKind 0)
// are pruned, and a variable in a table with a negative or NaN entry is
// left alone. Runs on a loaded model, before preprocessing.
DominanceOutcome pruneDominatedValues(Problem& p);
