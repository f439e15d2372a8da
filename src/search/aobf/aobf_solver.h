#pragma once

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "base/search_clock.h"
#include "heuristics/static_heuristic.h"
#include "model/heuristic_kind.h"
#include "model/problem.h"
#include "search/common/settings.h"

// Best-first AND/OR search over the context-minimal search graph, guided by a
// mini-bucket heuristic. The algebra (product with max, or sum with min) is
// fixed at construction. Each run builds the AND contexts into contextList
// (X first, then the ancestors its subproblem depends on, parent first),
// compiles the static heuristic when asked, searches, and releases all of it
// again; the statistics of the last run stay readable afterwards.
class AobfSolver : public Problem {
  public:
    AobfSolver(int kindArgument, int combine, int elim);

    int combineOp;
    int eliminationOp;
    long nodeCount = 0;     // expanded AND nodes
    double peakMemory = 0;  // bytes, largest estimate of the search graph
    double searchTime = 0;
    double preprocessTime = 0;
    // After a run with recordAssignment: the solution's assignment (empty
    // after a run that found none).
    std::vector<int> bestAssignment;

    // A run: beginRun keeps the settings, the run's only input, and builds
    // the contexts; finishRun prepares the heuristic, searches, releases
    // what the run built and reports; the listener hears the progress
    // events. A search graph that reaches memoryBudget stops the run with
    // Outcome::OutOfMemory.
    void beginRun(const RunSettings& run);
    RunResult finishRun(SearchListener& listener);

    bool maximising() const { return eliminationOp == 2; }
    // Node values, estimates and arc weights are scaled (model/value_scale.h).
    // The value an OR node holds before its first revision.
    double worstValue() const;
    double neutralValue() const;

    // The OR-key counter is shared by every solver of the process.
    static int nextOrKey();
    static void resetOrKeys();

    // Appends the AND key of X = x (context values from the assignment).
    void appendAndKey(int X, int x, std::string& out) const;
    // Arc weights of every value of X at once, into weights[0..d-1].
    void allArcWeights(int X, std::vector<double>& weights);

    void buildContexts() override;
    void freeContexts() override;
    double arcWeight(int X, int x) override;
    double subproblemHeuristic(HeuristicKind heuristicType, int iBound, int X,
                               std::vector<double>* perValue) override;
    double nodeHeuristicWithMap(HeuristicKind heuristicType, int iBound, int X, int x, int* best,
                                std::map<int, double>* estimates) override;
    double nodeHeuristicWithBest(HeuristicKind heuristicType, int iBound, int X, int x,
                                 int* best) override;
    double nodeHeuristic(HeuristicKind heuristicType, int iBound, int X, int x) override;
    std::string orKey(int n) override;
    std::string andKey(int X, int x) override;

  private:
    // ---- working state of a run ----
    double timeLimit = 0;  // seconds; 0 or less means none
    double searchStart = 0;
    double traceInterval = 0;
    double lastTrace = 0;

    // The search loop alone, with the run's settings: needs the contexts
    // (and, for the static heuristic, the compiled buckets) in place and
    // searchStart, timeLimit and the trace fields set. On success
    // solutionScaled holds the root's value (before the global constant).
    Outcome search(SearchListener& listener);

    void compileStatic();
    RunSettings run_;
    SearchClock* clock_ = nullptr;
    // Where the run's mini-bucket passes stop, handed to every pass: the
    // compile's end, then the search's for the dynamic heuristic's passes;
    // none without a limit.
    Deadline passDeadline_;

    StaticHeuristic staticHeuristic_;
    std::vector<double> profile_;
    std::vector<double> weights_;
};
