#pragma once

#include <limits>
#include <vector>

#include "consistency/soft_arc.h"
#include "heuristics/ibound_choice.h"
#include "model/heuristic_kind.h"

class SearchClock;

// Settings and results of one run of either search, and the events a
// running search reports. The driver fills the settings from the parameter
// file and prints every block and line from the results and events.

// Where OR nodes take their initial lower bound from (the `ubl` key). The
// values are the codes the summary file names carry.
enum class BoundSource : int { None = 0, Greedy = 1, LocalSearch = 3 };

// Where the global lower bound comes from (the `ubg` key).
enum class GlobalBound : int { None = 0, LocalSearch = 1 };

// Which variables cache their values (the `cs` key).
enum class CachingScheme : int { Classic = 1, Adaptive = 2 };

// How a run ended: solved, no solution of non-zero value (propagation), out
// of time, or stopped by the memory budget (best-first).
enum class Outcome : int { Solved = 0, NoSolution = 1, OutOfTime = 2, OutOfMemory = 3 };

// An upper bound on the optimum that is not known (scaled values).
constexpr double kNoBound = std::numeric_limits<double>::infinity();

// Whether a depth-first run asked for iBoundForTime compiles in rounds: with
// the static heuristic, without propagation or a global bound. The one rule
// of the search and of the ibtime key's warnings.
inline bool roundsApply(HeuristicKind heuristic, bool propagation, GlobalBound globalBound) {
    return heuristic == HeuristicKind::Static && !propagation && globalBound == GlobalBound::None;
}

// A bound that other processes raise while a depth-first search runs (the
// subproblems of a split share their best solutions). At a reading of its
// clock, once RunSettings::exchangeInterval has gone by since the last
// exchange, the search hands over its best solution and prunes from then on
// against the value returned, as against RunSettings::knownBound.
class SharedBound {
  public:
    virtual ~SharedBound() = default;
    // incumbent: the search's best value (scaled, the global constant
    // excluded; minus infinity: none) and its assignment in the solver's
    // numbering (empty when not recorded). Returns the best value found
    // elsewhere, in the same scale (minus infinity: none).
    virtual double exchange(double incumbent, const std::vector<int>& assignment) = 0;
};

// What one run of a search is asked to do.
struct RunSettings {
    int iBound = 0;
    int cacheBound = 0;
    HeuristicKind heuristic = HeuristicKind::Static;
    BoundSource bound = BoundSource::None;
    GlobalBound globalBound = GlobalBound::None;
    bool propagation = false;
    CachingScheme scheme = CachingScheme::Classic;
    double timeLimit = 0;  // seconds; 0 means none (the headers print whole seconds)
    // A budget counted in readings of `clock` instead (0: none): a clock
    // that counts its readings ends the run at the same point on any
    // machine. When set, it replaces timeLimit.
    double readingLimit = 0;
    bool trace = false;            // a progress event every traceInterval of search
    double traceInterval = 1.0;    // in the units of `clock`
    SearchClock* clock = nullptr;  // the time source; null: the process clock
    // Keep the assignment behind the value (depth-first: cached entries then
    // hold theirs too).
    bool recordAssignment = false;
    // Depth-first: report every better complete solution to the listener.
    bool anytime = false;
    // Bytes, 0 for none: past it the depth-first caches stop storing new
    // entries and the best-first search stops with Outcome::OutOfMemory.
    double memoryBudget = 0;
    // Depth-first: the value (scaled, global constant excluded) of a solution
    // known from elsewhere. The search prunes against it as against its own
    // best solution and looks only for better ones: when it finds none, the
    // run's value is this bound, with no assignment behind it.
    double knownBound = -std::numeric_limits<double>::infinity();
    // Depth-first: raises knownBound while the search runs (null: never),
    // polled every exchangeInterval of `clock`.
    SharedBound* shared = nullptr;
    double exchangeInterval = 1.0;
    // Tries and steps of the local search behind GlobalBound::LocalSearch.
    int gubMaxRuns = 5;
    int gubMaxSteps = 10000;
    // Depth-first, static heuristic, no propagation or global bound: compile
    // at small i-bounds first and search each within a node budget, raising
    // the i-bound (at most to iBound) only when the search does not finish.
    bool iBoundForTime = false;
    IBoundRoundSizes roundSizes;
    // Depth-first, no propagation or global bound: a guided local search
    // from the best solution at intervals of AND nodes; a better solution
    // it finds becomes the search's bound with its assignment (which the
    // run then records). The first runs after localSearchInterval AND nodes
    // (networks proved sooner never see it), each next one after twice the
    // nodes of the interval before, at most 2^21; each takes two steps per
    // node of its interval.
    bool localSearch = false;
    long localSearchInterval = 1L << 16;
    // Depth-first: the soft arc consistency bound kept beside the heuristic
    // (the tighter of the two is used at every node).
    ConsistencyLevel consistency = ConsistencyLevel::None;
    // Below a node whose children's subtrees all have at most this many
    // variables the layer is not propagated: the heuristic is close to exact
    // there, and the propagation measured as pure cost on every network
    // tried. Tests lower it to reach small models.
    int consistencySmallSubtree = 64;

    // The limit of the run in the units of its clock; 0: none.
    double limit() const { return readingLimit > 0 ? readingLimit : timeLimit; }
};

// What one run reports: the figures of the result block and the summary row.
struct RunResult {
    Outcome outcome = Outcome::Solved;
    double scaled = 0;   // the final value in scaled form, the global constant applied
    double value = 0;    // the same in the model's scale (a marker when nothing was found)
    bool found = false;  // a solution (the best one after a time-out) stands behind scaled
    double preprocessTime = 0;
    double searchTime = 0;
    long nodes = 0;
    double memoryBytes = 0;  // cache entries (depth-first) or graph peak (best-first)
    double cacheUsage = 0;   // percent of the cached contexts' capacity (depth-first)
    int iBound = 0;          // the i-bound of the heuristic the run ended with
    // Depth-first: the tightest upper bound on the optimum the run showed
    // (scaled, the global constant included); kNoBound when it has none.
    double bound = kNoBound;
};

// The events of a running search, in the order they happen. The default
// ignores them all.
class SearchListener {
  public:
    virtual ~SearchListener() = default;
    // The local-search value the depth-first search starts from (scaled).
    virtual void globalBound(double /*scaled*/) {}
    // Once a second with RunSettings::trace: depth-first figures (seconds
    // and nodes since the solve started, every round of iBoundForTime
    // included; the upper bound on the optimum, scaled with the global
    // constant, kNoBound when unknown)...
    virtual void progress(double /*seconds*/, long /*nodes*/, int /*open*/, int /*closed*/,
                          double /*scaledIncumbent*/, double /*scaledBound*/) {}
    // ...and best-first ones.
    virtual void graphProgress(double /*seconds*/, long /*nodes*/, double /*memoryBytes*/) {}
    // A better complete solution of the depth-first search; log10 of its
    // value and of the upper bound on the optimum at that moment (kNoBound
    // when unknown), the global constant included; seconds and nodes as
    // for progress.
    virtual void incumbent(double /*seconds*/, long /*nodes*/, double /*log10Value*/,
                           double /*log10Bound*/) {}
    // With RunSettings::iBoundForTime and trace: a round at iBound ended
    // after `nodes` nodes without a proof; the heuristic's bound on the
    // optimum and the best solution so far, kept for the next round (both
    // scaled, the global constant included).
    virtual void round(int /*iBound*/, long /*nodes*/, double /*scaledBound*/,
                       double /*scaledIncumbent*/) {}
    // With RunSettings::iBoundForTime and trace: the end of every round's
    // search, the last one included, in the terms of incumbent (seconds and
    // nodes since the solve started, log10 of the best solution and of the
    // bound on the optimum, kNoBound when unknown); found false: no solution
    // yet.
    virtual void roundEnd(int /*iBound*/, double /*seconds*/, long /*nodes*/, bool /*found*/,
                          double /*log10Value*/, double /*log10Bound*/) {}
};
