#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class Problem;
struct LiveValues;

// How much soft arc consistency the cost layer keeps (the `consistency`
// key): none; node consistency over the tables that conditioning leaves with
// one open variable; arc consistency over every table (projections onto each
// open variable); and arc consistency with the directional part, which
// first extends the unary costs of a table's deepest open variable into the
// table so that more cost can be projected towards the root.
enum class ConsistencyLevel : int { None = 0, Node = 1, Arc = 2, Directional = 3 };

// A lower bound on the cost of every open subproblem of a depth-first
// search, kept by cost shifting beside the model: the model's tables are
// never changed, so arc weights and cached values stay in the model's terms.
//
// Costs are -log10 of the entries, each table shifted so that its smallest
// cost is 0 (its largest log10 entry is kept as the table's offset); a zero
// entry is an infinite cost. A table g is reparameterised implicitly:
//     g'(t) = g(t) - sum over scope positions i of d[g,i](t_i),
// where d[g,i] is the cost moved from g to the unary cost u of its i-th
// variable (a projection adds to it, an extension takes from it). Node
// consistency moves the least unary cost of a variable Y into c0[Y].
// Functions are bucketed at their deepest scope variable in the pseudo tree
// (the largest position); since every scope lies on one root-to-leaf path,
// a table with an open variable has all its open variables in one subtree,
// and no shift crosses two sibling subproblems. For the subtree C of an open
// variable, with g' >= 0 and min u = 0 on the values alive:
//     cost of C's buckets >= sum over Y in C of c0[Y] + K_C,
// where K_C adds back d[g,X](x) for every table g in C's buckets and every
// variable X of g assigned on the path. Both are kept per position (the
// position of Y, the bucket of g) in a Fenwick tree, so the bound of a
// subtree is a range sum over its preorder positions.
//
// Values whose every completion has an infinite cost leave their domains;
// a domain that empties proves the subproblem's value 0. Every change goes
// to a trail with a mark per assignment, so that undo restores the state
// exactly (each old value is written back, nothing is recomputed).
class SoftArcConsistency {
  public:
    // The largest live slice (product of the open variables' live domain
    // sizes) of a table that the search's propagation still visits; larger
    // tables keep their shifts until assignments shrink them. Building visits
    // every table whatever its size.
    static constexpr int64_t kDefaultSliceCap = 4096;

    // Builds the layer over p's tables (a model of probabilities,
    // preprocessed, its pseudo tree built: positions and subtree ranges set)
    // and makes it consistent at the root. False when the layer cannot serve
    // (costs, negative entries, a constant table, evidence left in the
    // model) or when the root propagation empties a domain (the model has no
    // assignment of non-zero value); the caller then goes without it.
    bool build(const Problem& p, ConsistencyLevel level, int64_t sliceCap = kDefaultSliceCap);
    // The same over a model that may have no pseudo tree yet and may hold
    // evidence (each evidence variable keeps its value alone), with the
    // variables in their own order, for preprocessing.
    bool buildForPreprocessing(const Problem& p, ConsistencyLevel level);
    // Dead-end elimination on the shifted costs: removes every value a of a
    // variable for which another live value b is better whatever the other
    // variables take (its unary cost lower by more than every table over
    // the variable can give back). An optimal assignment survives. The
    // number removed.
    int removeDominatedValues();
    // Alternates removeDominatedValues and arc consistency until neither
    // removes anything; removed counts the values dead-end elimination
    // removed. False when a domain empties.
    bool eliminateDeadEnds(int& removed);
    // The values alive, in the form the model's preprocessing applies.
    void liveValues(LiveValues& out) const;
    bool built() const { return built_; }
    // Whether the last build failed because the root propagation emptied a
    // domain: the model has no assignment of non-zero value.
    bool provedEmpty() const { return provedEmpty_; }
    ConsistencyLevel level() const { return level_; }

    // Assigns X = x at a new trail level and propagates; false when a domain
    // empties (no completion of non-zero value: the level must still be
    // undone).
    bool assign(int X, int x);
    // Undoes the last level; undoAll goes back to the root state.
    void undo();
    void undoAll();
    int levels() const { return static_cast<int>(marks_.size()); }

    bool alive(int Y, int y) const { return alive_[unaryAt_[Y] + y] != 0; }
    bool isAssigned(int Y) const { return value_[Y] >= 0; }
    double unaryCost(int Y, int y) const { return unary_[unaryAt_[Y] + y]; }
    // Lower bound on the cost of the tables in the buckets of Y's subtree,
    // every variable of which is open, under the current assignment.
    double subtreeCost(int Y) const;
    // The corresponding upper bound on the subtree's value, as a base-10
    // logarithm: the offsets of its tables less subtreeCost, with a margin
    // for rounding on the safe side. With Y = y, unaryCost(Y, y) more comes
    // off.
    double subtreeLog10Bound(int Y) const;
    double subtreeLog10Bound(int Y, int y) const;
    // The root's lower bound on the whole model's cost and the offsets of
    // every table: the model's largest value is at most 10^(offset - cost).
    double rootCost() const;
    double totalOffset() const { return offsetPrefix_.empty() ? 0 : offsetPrefix_.back(); }

    // Every number of the state, for tests that undo must restore exactly.
    std::vector<double> snapshot() const;
    // Counters: propagations (one per assign) and values removed.
    long propagations = 0;
    long removals = 0;

  private:
    struct Fn {
        int arity = 0;
        int scopeAt = 0;     // into scope_, stride_, deltaAt_
        int64_t costAt = 0;  // into cost_
        int bucketPos = 0;   // position of the deepest scope variable
        int open = 0;        // scope variables not assigned (trailed)
    };
    struct Occurrence {
        int fn;
        int index;  // scope position of the variable in fn
    };

    bool buildOver(const Problem& p, ConsistencyLevel level, int64_t sliceCap, bool chain);
    // The least of g'(t with X = a) - g'(t with X = b) over the live tuples t
    // of table f, X its j-th variable; 0 when there is none.
    double leastDifference(int f, int j, int a, int b);
    bool propagate(int64_t cap);
    bool project(int f, int j);
    // Projects f onto every open variable of its scope.
    bool projectAll(int f);
    bool directional(int f, int z, int y);
    bool nodeConsistency(int Y);
    void removeValue(int Y, int y);
    int64_t liveSlice(int f) const;
    // Visits every tuple of f that agrees with the assigned variables and
    // gives each open variable a live value: visit(values, cost), values
    // indexed by scope position, cost the reparameterised one.
    template <class Visit>
    void forEachLive(int f, Visit&& visit);

    void setDouble(double& slot, double v) {
        dtrail_.emplace_back(&slot, slot);
        slot = v;
    }
    void setInt(int& slot, int v) {
        itrail_.emplace_back(&slot, slot);
        slot = v;
    }
    void addAtPosition(int pos, double v);
    double prefix(int pos) const;  // sum over positions 0..pos

    bool built_ = false;
    bool provedEmpty_ = false;
    ConsistencyLevel level_ = ConsistencyLevel::None;
    int64_t sliceCap_ = kDefaultSliceCap;
    int n_ = 0;
    std::vector<int> position_;
    std::vector<int> subtreeLast_;
    std::vector<int> varAt_;  // position -> variable
    std::vector<int> domain_;
    std::vector<int> unaryAt_;
    std::vector<double> unary_;
    std::vector<int> alive_;
    std::vector<int> aliveCount_;
    std::vector<int> value_;
    std::vector<Fn> fn_;
    std::vector<int> scope_;
    std::vector<int> stride_;
    std::vector<int> deltaAt_;  // per scope entry: first slot of d[g,i] in delta_
    std::vector<double> delta_;
    std::vector<double> cost_;
    std::vector<int> occurrenceAt_;  // per variable, into occurrence_ (n + 1 entries)
    std::vector<Occurrence> occurrence_;
    std::vector<double> fenwick_;       // c0 and K per position, 1-based
    std::vector<double> offsetPrefix_;  // table offsets summed by bucket position

    std::vector<std::pair<double*, double>> dtrail_;
    std::vector<std::pair<int*, int>> itrail_;
    std::vector<std::pair<size_t, size_t>> marks_;

    // Propagation queues and scratch, sized once.
    std::vector<int> fnQueue_;
    std::vector<uint8_t> fnQueued_;
    std::vector<int> dacHeap_;  // positions, largest first
    std::vector<uint8_t> dacQueued_;
    std::vector<int> ncList_;
    std::vector<uint8_t> ncQueued_;
    std::vector<double> scratchA_;
    std::vector<double> scratchB_;
    std::vector<double> scratchAll_;
    std::vector<int> minAt_;
    std::vector<int> tuple_;
    std::vector<int> openPos_;
    std::vector<const double*> openDelta_;
    int64_t work_ = 0;
};
