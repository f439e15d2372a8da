#pragma once

#include <memory>
#include <vector>

#include "base/search_clock.h"
#include "heuristics/tightening.h"
#include "model/function.h"
#include "model/table_algebra.h"
#include "model/table_pool.h"

class Problem;
class Bucket;
class BucketElimination;

// A group of functions of one bucket whose unassigned variables, the bucket
// variable included, number at most the i-bound.
class MiniBucket {
  public:
    MiniBucket(int index, Bucket* bucket) : index(index), bucket(bucket) {}
    virtual ~MiniBucket() = default;

    int index;
    Bucket* bucket;
    std::vector<Function*> functions;
    std::vector<int> variables;  // increasing index
    // Cost shift over the variables all mini-buckets of the bucket share,
    // added to this mini-bucket's functions (heuristics/moment_matching.h);
    // the shifts of one bucket sum to zero. None without tightening.
    std::unique_ptr<Function> shift;
    // The message computeMessage last produced, held by its target bucket.
    Function* message = nullptr;

    bool fits(const Function& f, int iBound) const;
    void add(Function* f);
    std::unique_ptr<Function> computeMessage(int combine, int elim,
                                             const DomainFilter* filter = nullptr);
};

// The functions whose highest-position scope variable sits at this position:
// problem functions (borrowed from the model) first, then received messages
// and conditioned copies (owned by the bucket, isOriginal false) in arrival
// order. `functions` lists them all in working order; the bucket owns the
// messages through `messages_` until reset.
class Bucket {
  public:
    Bucket(int position, int variable, BucketElimination* engine)
        : position(position), variable(variable), engine(engine) {}
    virtual ~Bucket();

    int position;
    int variable;
    std::vector<Function*> functions;
    std::vector<std::unique_ptr<MiniBucket>> miniBuckets;
    BucketElimination* engine;

    void partition(int iBound);
    void reset();
    // Both stop between two messages once the deadline has passed.
    void processBucket(int combine, int elim, int iBound, bool resetAfter, int target,
                       Deadline* deadline);
    void processBucketFiltered(int combine, int elim, int iBound, const DomainFilter& domains,
                               int target, Deadline* deadline);
    // Scaled values (model/value_scale.h).
    double rootProfile(int combine, int elim, std::vector<double>& profile);
    double rootProfileFiltered(int combine, int elim, std::vector<double>& profile,
                               const DomainFilter& domains);
    double problemFunctionsValue(int combine);
    // Takes ownership of a message produced by a bucket at a higher position.
    void receive(std::unique_ptr<Function> g);

  private:
    void place(std::unique_ptr<Function> g, int target);
    void place(MiniBucket& from, std::unique_ptr<Function> g, int target);
    // The bucket's functions as the kernels take them.
    const std::vector<Function*>& scaledFunctions(int combine);
    std::vector<Function*> scratch_;
    std::vector<std::unique_ptr<Function>> messages_;
};

// One bucket per ordering position; runs mini-bucket elimination over all
// positions (the static heuristic) or over the positions of one subtree
// (dynamic heuristic and greedy bounds). Buckets are processed from the
// highest position down.
//
// The buckets list the problem's own functions, whose tables stay in the
// model's scale; the engine computes in scaled form (model/value_scale.h)
// and reads a problem function through its scaled copy, made once when the
// buckets are built. Messages and conditioned copies are scaled already.
// The *Scaled runs return scaled values, which cannot underflow; the plain
// runs return the same results in the model's scale.
class BucketElimination {
  public:
    explicit BucketElimination(Problem* problem) : problem(problem) {}
    virtual ~BucketElimination() = default;

    Problem* problem;
    // Where the messages' tables come from and go back to when a bucket
    // resets; declared before the buckets, which give back as they go.
    TablePool tablePool;
    std::vector<std::unique_ptr<Bucket>> buckets;
    // Cost shifting between the mini-buckets of a bucket; the settings
    // apply to every run that follows.
    Tightening tightening = Tightening::None;
    int tighteningRounds = kDefaultTighteningRounds;

    // Whether the deadline stops the pass before bucket b; charges it the
    // entries of the messages made since the last check and of b's tables.
    bool stopsBefore(Deadline* deadline, const Bucket& b) {
        if (deadline == nullptr || !deadline->isSet()) return false;
        double work = 0;
        for (const Function* f : b.functions) work += f->tableSize;
        return deadline->passedAfter(work + takeMadeEntries());
    }
    // The same between two messages of one bucket.
    bool stopsNow(Deadline* deadline) {
        return deadline != nullptr && deadline->isSet() && deadline->passedAfter(takeMadeEntries());
    }

    // Processes the buckets from last down to first + 1, placing every
    // message within first..last; stops at the deadline.
    void eliminateDown(int combine, int elim, int iBound, bool resetAfter, int first, int last,
                       Deadline* deadline);

    int bucketCount() const { return static_cast<int>(buckets.size()); }
    void buildBuckets();
    void resetAll();
    int targetPositionOf(const Function& g) const;

    // The function as the kernels read it under combine: a problem
    // function's scaled copy, any other function itself.
    Function* scaled(Function* f, int combine) const {
        return combine == kProduct && f->isOriginal ? logCopies_[f->id].get() : f;
    }

    // Every run takes the end of the running solve's time from its caller,
    // who owns it (null: none): the run stops between two buckets (or two
    // messages of one) once it has passed, leaving the messages made so far
    // (the results are then meaningless and the solve ends out of time).
    //
    // The whole-model pass, tightened when the settings say so; defined
    // with the cost shifting (heuristics/cost_shifting.cpp), which works on
    // the rest of the engine.
    double runFullScaled(int combine, int elim, int iBound, bool resetAfter,
                         std::vector<double>& profile, Deadline* deadline = nullptr);
    // The subproblem runs take a subtree as its consecutive range of
    // positions first..last (positions are the pseudo tree's preorder).
    double runRangeScaled(int combine, int elim, int iBound, bool resetAfter, int first, int last,
                          std::vector<double>* profile, Deadline* deadline = nullptr);
    double runRangeFilteredScaled(int combine, int elim, int iBound, int first, int last,
                                  const DomainFilter& domains, Deadline* deadline = nullptr);
    double runRangeGreedyScaled(int combine, int elim, int iBound, bool resetAfter, int first,
                                int last, std::vector<double>* profile, double& greedyValue,
                                std::vector<int>& solution, Deadline* deadline = nullptr);
    double greedyAssignmentScaled(int combine, int elim, int first, int last,
                                  std::vector<int>& solution);

    // The same runs in the model's scale (profile entries too).
    double runFull(int combine, int elim, int iBound, bool resetAfter, std::vector<double>& profile,
                   Deadline* deadline = nullptr);
    double runRange(int combine, int elim, int iBound, bool resetAfter, int first, int last,
                    std::vector<double>* profile, Deadline* deadline = nullptr);
    double runRangeFiltered(int combine, int elim, int iBound, int first, int last,
                            const DomainFilter& domains, Deadline* deadline = nullptr);
    double runRangeGreedy(int combine, int elim, int iBound, bool resetAfter, int first, int last,
                          std::vector<double>* profile, double& greedyValue,
                          std::vector<int>& solution, Deadline* deadline = nullptr);
    double greedyAssignment(int combine, int elim, int first, int last, std::vector<int>& solution);

  private:
    void greedyWalk(int combine, int elim, int first, int last, double& greedyValue,
                    std::vector<int>& solution);
    // Base-10 logarithm copies of the problem's functions, by function id.
    std::vector<std::unique_ptr<Function>> logCopies_;

    friend class MiniBucket;
    friend class Bucket;
    double takeMadeEntries() {
        const double made = madeEntries_;
        madeEntries_ = 0;
        return made;
    }
    // Entries of the messages and copies placed since the deadline last
    // took them: the work the passes have done.
    double madeEntries_ = 0;
    // A mini-bucket's functions as the kernel takes them; mini-buckets are
    // made anew by every partition, so the buffer lives here.
    std::vector<Function*> messageScratch_;
    std::vector<double> scratchProfile_;  // per-bucket profiles of the greedy walk
    std::vector<double> rootScratch_;     // root profile nobody asked for
    std::vector<int> savedValues_;
};

// The entries of a scaled profile in the model's scale; null does nothing.
void profileFromScaled(int combine, std::vector<double>* profile);

// Gives p its bucket engine, when it has none, and places every function in
// the bucket of its highest-position variable. Needs the ordering positions.
void distributeFunctions(Problem& p);
