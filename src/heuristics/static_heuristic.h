#pragma once

#include <vector>

#include "model/table_algebra.h"

class Function;
class Problem;

// The static mini-bucket heuristic read off compiled buckets. For a variable
// X it combines every function held in X's bucket with the messages that
// buckets of X's subtree produced and placed in buckets above X (scanned in
// bucket order, then stored order), and takes the best over X's values.
// The gathered lists are fixed once the buckets are compiled, so they are
// built once per compile instead of at every search node, together with the
// scaled table (model/value_scale.h) that each gathered function is read by.
class StaticHeuristic {
  public:
    // Gathers the lists from the buckets as they stand (after runFull
    // without reset) for the combination the buckets were compiled with.
    // Needs the pseudo-tree lists of the problem.
    void compile(const Problem& p, int combine = kProduct);
    void clear() {
        gathered_.clear();
        tables_.clear();
        strideOfX_.clear();
    }
    bool compiled() const { return !gathered_.empty(); }

    // Best over the values of X (skipping values the filter forbids) of the
    // combination of the gathered functions, scaled; per-value results are
    // appended to perValue when given. Leaves the assignment as it found it.
    double estimateScaled(Problem& p, int X, int combine, int elim, std::vector<double>* perValue,
                          const DomainFilter* live = nullptr);
    // The same in the model's scale.
    double estimate(Problem& p, int X, int combine, int elim, std::vector<double>* perValue,
                    const DomainFilter* live = nullptr);

    const std::vector<Function*>& gathered(int X) const { return gathered_[X]; }

  private:
    std::vector<std::vector<Function*>> gathered_;
    std::vector<std::vector<const double*>> tables_;  // per gathered function: its scaled table
    std::vector<std::vector<int>> strideOfX_;         // per gathered function: stride of X in it
    std::vector<int> base_;
};

// Scaled combination of the problem's own functions in X's bucket for every
// value of X (messages are left out), into weights[0..d-1]. Leaves the
// assignment as it found it.
void arcWeights(Problem& p, int X, int combine, std::vector<double>& weights);
