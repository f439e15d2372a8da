#pragma once

#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

#include "heuristics/static_heuristic.h"

class AobbSolver;

// The frontier of a split: the subproblems it cuts the network into, grown
// from the whole network along the pseudo tree's order, and the bounds and
// solutions that decide which of them are worth solving.

// A subproblem: values of the first variables of the pseudo tree's order
// (the preprocessed model's variables and values), the log10 of the number
// of assignments left to the others, the heuristic's bound on its best
// value (scaled, the global constant included; plus infinity when not
// bounded) and the estimate of its size the frontier grows by.
struct Cut {
    std::vector<int> values;
    double logSize = 0;
    double bound = kUnbounded;
    double estimate = 0;
    int liveChildren = -1;  // once split: how many of its children live

    static constexpr double kUnbounded = std::numeric_limits<double>::infinity();
};

// The variables a cut may fix, in the tree's depth-first order: those of the
// input file (inputOf[v] >= 0; not the connector of components) with a
// choice left.
std::vector<int> branchingVariables(const AobbSolver& solver, const std::vector<int>& inputOf);

// Below the split's known solution by more than rounding: the slack a bound
// handed to the subproblems keeps, so that rounding never prunes a solution
// as good as the known one.
double boundWithSlack(double log10);

// A short guided local search on the model's own tables, counted in steps so
// that the same input always finds the same solution: where determinism
// makes the greedy assignment select a zero, it walks away from the zeros.
// Its best assignment, in the solver's numbering, and that assignment's
// exact value (the search's own score is a sum it kept along the way).
std::pair<double, std::vector<int>> localSearchSolution(AobbSolver& s);

// The static mini-bucket heuristic of the whole network, compiled at the
// split: it bounds the best completion of every cut as the search bounds a
// node (the fixed prefix's own tables times the estimates of the subtrees
// below it), and the greedy assignment its compile reads off is a first
// known solution. Whatever the run's heuristic, the static one bounds as
// surely.
class CutBounds {
  public:
    CutBounds(AobbSolver& s, const std::vector<int>& vars, int iBound);
    ~CutBounds();
    CutBounds(const CutBounds&) = delete;
    CutBounds& operator=(const CutBounds&) = delete;

    double greedyValue() const { return greedyValue_; }
    const std::vector<int>& greedyAssignment() const { return greedy_; }

    // The bound on the best value of the network with vars_[i] = values[i]
    // for every value given.
    double bound(const std::vector<int>& values);

  private:
    // Unassigns the prefix up to position last and adds the constant.
    double finish(int last, double g);

    AobbSolver& s_;
    const std::vector<int>& vars_;
    StaticHeuristic heuristic_;
    std::vector<int> greedy_;
    double greedyValue_;
};

// Grows the frontier from the whole network: the cut of the largest
// estimate is split by the values of its next variable, as long as the cuts
// stay at most `most` (a cut whose children would not fit is passed over). With bounds and a known
// solution (log10, minus infinity: none), a cut whose bound cannot beat the known solution is
// dropped: the known solution answers for it. The estimate is then the heuristic's gap over the
// known solution, else the free variables' log10 size. Empty when every cut was dropped.
std::vector<Cut> cutFrontier(const AobbSolver& solver, const std::vector<int>& vars, size_t most,
                             CutBounds* bounds, double known);
