#pragma once

#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/search_clock.h"
#include "clauses/clause_engine.h"
#include "consistency/soft_arc.h"
#include "heuristics/static_heuristic.h"
#include "localsearch/sls_search.h"
#include "model/heuristic_kind.h"
#include "model/problem.h"
#include "model/table_algebra.h"
#include "search/aobb/cache_table.h"
#include "search/aobb/search_node.h"
#include "search/common/settings.h"

// Depth-first AND/OR branch and bound over the pseudo tree, guided by a
// static or dynamic mini-bucket heuristic, with context caching. Over a chain
// pseudo tree the same search is OR branch and bound. One solver serves many
// runs: a run releases its nodes, caches and contexts before it returns.
class AobbSolver : public Problem {
  public:
    AobbSolver(int kindArgument, int combineOp, int eliminationOp);
    ~AobbSolver() override;

    int combineOp;
    int eliminationOp;

    // Read-only views of the working state, for tests.
    const std::vector<SearchNode*>& openNodes() const { return openStack; }
    const std::vector<SearchNode*>& closedNodes() const { return closedList; }
    // Whether a propagation run's clause engine and live values are still held.
    bool holdsPropagationState() const { return engine != nullptr || !domains.empty(); }
    int cacheTableCount() const { return static_cast<int>(caches.size()); }
    const CacheTable& cacheTable(int X) const { return caches[X]; }

    long nodeCount = 0;
    double cacheUsage = 0;
    double searchTime = 0;
    double preprocessTime = 0;

    // ---- a run: beginRun, then startPropagation for a propagation run,
    // then finishRun ----
    // The run's settings, its only input, are kept until the next run;
    // contexts and cached variables, and the local-search model when a bound
    // of the run needs it.
    void beginRun(const RunSettings& run);
    // Propagation runs: the clause form of the model's zeros; what its
    // preprocessing found goes to start. False, the run ended, when the
    // model has no solution of non-zero value.
    bool startPropagation(EngineStart& start);
    // Heuristic, search and release of everything the run built; the
    // listener hears the run's events.
    RunResult finishRun(SearchListener& listener);
    // The settings of the current (or last) run; a propagation run has
    // neither initial nor global bounds.
    const RunSettings& runSettings() const { return run_; }
    // After a run with recordAssignment: the value of every variable in the
    // solution reported (the best one found after a time-out); empty when
    // the run found none.
    std::vector<int> bestAssignment;

    // ---- search ----
    // Runs the search from the pseudo tree's root with the run's settings;
    // false when out of time (then every node is released and searchTime is
    // set).
    bool search(double& result);

    // ---- local-search bounds: the best score of a local search, a base-10
    // logarithm (minus infinity when no assignment is possible) ----
    // Of the subproblem below X under the path ending at the AND node
    // pathNode (none: the whole model); needs the local-search model.
    double localSearchBound(int X, const SearchNode* pathNode);
    // Of the whole model, with the run's gubMaxRuns tries of gubMaxSteps
    // steps.
    double globalSearchBound();
    // The local search alone; its report goes to out when report is set.
    // Its best score (the global constant included) is left in
    // solutionScaled and the assignment behind it in bestAssignment.
    // Returns the warnings of its failed self-checks, for the caller to show.
    // Each try stops after maxSteps steps too.
    std::vector<std::string> runLocalSearchOnly(int maxRuns, long timeLimit, std::ostream& out,
                                                bool report,
                                                long maxSteps = SlsSearch::kDefaultMaxSteps);

    // ---- estimates (these and the arc weights are scaled values) ----
    double staticEstimate(int X, std::vector<double>* perValue);
    double dynamicEstimate(int X, int iBound, std::vector<double>* perValue);
    // With the run's heuristic and i-bound: the estimate of the subproblem
    // below X and the initial lower bound of its OR node (from the run's
    // bound source) under the path ending at the AND node pathNode.
    std::pair<double, double> orEstimate(int X, const SearchNode* pathNode);
    // The estimate of X = x under pathNode: the product of its children's
    // estimates, which go to childHeuristics with their initial lower bounds
    // in childBounds. In a propagation run only the live values count and
    // the children's bounds are 0.
    double andEstimate(int X, int x, const SearchNode* pathNode,
                       std::vector<double>& childHeuristics, std::vector<double>& childBounds);
    double orEstimateLive(int X);

    // ---- caching ----
    void selectCachedClassic(int cBound);
    void selectCachedAdaptive(int cBound);
    // Cached values are scaled; a miss answers minus infinity (a zero,
    // which is never stored).
    double cacheLookup(int X, uint32_t hash, const std::string& key) const;
    void cacheStore(int X, uint32_t hash, const std::string& key, double value);
    void resetCache(int Y);
    double cacheBytesEstimate() const;
    double cacheFillPercentage() const;
    void clearCachesClassic();
    void clearCachesAdaptive();
    int cachedCount() const;
    // Builds the key of X = x from the current assignment into key.
    void buildKey(int X, int x, std::string& key) const;

    // ---- Problem slots ----
    void buildContexts() override;
    void freeContexts() override;
    double arcWeight(int var, int val) override;
    double subproblemHeuristic(HeuristicKind heuristic, int iBound, int var,
                               std::vector<double>* perValue) override;
    double nodeHeuristic(HeuristicKind heuristic, int iBound, int var, int val) override;
    std::string andKey(int var, int val) override;

  private:
    // White-box tests reach the working state through this.
    friend struct AobbSolverProbe;

    // ---- working state of a run ----
    std::vector<SearchNode*> openStack;   // back = top
    std::vector<SearchNode*> closedList;  // back = front of the list
    std::vector<CacheTable> caches;
    std::vector<int> seedAssignment;
    double cacheBytes = 0;
    double searchBudget = 0;
    double searchStart = 0;
    double traceInterval = 1.0;
    double lastTrace = 0;
    double lastExchange_ = 0;  // the clock at the last exchange with run_.shared
    SearchNode* gubRoot = nullptr;
    // Propagation runs only: the clause form of the model's zeros and the
    // values still live for every variable.
    std::unique_ptr<ClauseEngine> engine;
    DomainFilter domains;

    bool expand(SearchNode* n);
    bool expandOr(SearchNode* o);
    bool expandAnd(SearchNode* a);
    bool pruningTestPasses(const SearchNode* a) const;
    void process(SearchNode* n);
    void retract(SearchNode* n);
    void finish(SearchNode* n);
    void finishAnd(SearchNode* a);
    void finishOr(SearchNode* c);
    void releaseAllNodes();
    void sortAndPush(std::vector<SearchNode*>& local);
    void storeInCache(SearchNode* a);
    void noteIncumbent(const SearchNode* o, const std::vector<int>& sol);
    // Tells the listener of a complete solution of value e (scaled, before
    // the global constant) when it beats every one told before, by more than
    // rounding; a value of 0 is never told. finishing: the node being
    // finished, whose value its parent already holds.
    void announceSolution(double e, const SearchNode* finishing = nullptr);
    // The upper bound on the optimum (scaled, before the global constant)
    // from the open part of the search, kept in bestBound_ when tighter;
    // bestBound_ itself when nothing is open.
    double openSearchBound(const SearchNode* finishing);
    // The share of the search tree done, every child of a node weighing the
    // same (an OR node's values, an AND node's subproblems): 0 at the start,
    // 1 at the end. Walks the open path, never per node.
    double searchProgress();
    // At a round's node budget: whether the search goes on, and how far.
    bool extendRound();
    // The bound of a line: bestBound_ tightened by the open search, with the
    // global constant; kNoBound when none is known.
    double lineBound(const SearchNode* finishing);
    // out[ordering[q]] := sol[q - position[X]] for the preorder positions q
    // in [from, to] of X's subtree.
    void spreadSolution(int X, const std::vector<int>& sol, int from, int to,
                        std::vector<int>& out) const;
    int subtreeSize(int X) const { return subtreeLast[X] - position[X] + 1; }

    // ---- the local search beside the search (RunSettings::localSearch) ----
    // Whether the search has reached the AND nodes of the next local search.
    bool localSearchDue() const {
        return localSearchNext_ > 0 && nodesBefore_ + nodeCount >= localSearchNext_;
    }
    // One local search from the best solution, whose better solution, if
    // any, becomes the search's; schedules the next.
    void localSearchFromIncumbent();
    // Hands the incumbent to run_.shared and prunes against what it returns.
    void exchangeBound();
    // The root OR node of the running search (the first expanded, or the
    // only one open); null when there is none.
    SearchNode* rootNode() {
        return !closedList.empty() ? closedList.front()
                                   : (!openStack.empty() ? openStack.front() : nullptr);
    }
    // The first local search of a run, at its start.
    void scheduleLocalSearch();
    // Makes a solution of value v (scaled, before the global constant)
    // found outside the search the search's best, with its assignment.
    void injectSolution(double v, const std::vector<int>& assignment);
    long localSearchNext_ = 0;  // cumulative AND nodes of the next one, 0: none
    long localSearchInterval_ = 0;
    int localSearchCalls_ = 0;
    int localSearchHalvings_ = 0;        // of the steps, after runs that found nothing better
    double localSearchLast_ = kLogZero;  // the best value when the last one ended

    void compileStatic();
    // The compiles and searches of a run with iBoundForTime, from t0 within
    // the run's time: true with the optimum in result when one proves it.
    bool searchInRounds(double& result, double t0, SearchListener& listener);
    // Whether the search starts from incumbent and its seedAssignment: a
    // global bound, or the best solution of an earlier round.
    bool startsFromIncumbent() const { return globalBoundSearch() || seeded_; }
    void endRun();
    void compileStaticGreedy();

    // The local-search view of the model, built by the runs that need it
    // and released at their end: one record per variable and one potential
    // per original function, stored bucket by bucket from the highest
    // position down (firstOfPosition[p + 1] .. firstOfPosition[p] - 1 is
    // the bucket at p).
    struct LocalSearchModel {
        bool built = false;
        std::vector<SlsVariable> variables;
        std::vector<SlsPotential> potentials;
        std::vector<int> firstOfPosition;
        std::vector<SlsPotential*> all;
        std::vector<SlsPotential*> list;  // scratch: the potentials of one search
        std::vector<int> start;           // scratch: start values
        std::vector<int> best;            // scratch: best assignment
        SlsPotential constant;            // the global constant, for the report
        // One search serves every bound of the run, so its working arrays
        // keep their capacity from one OR node to the next.
        SlsSearch search;
    };
    void buildLocalSearchModel();
    void releaseLocalSearchModel();
    void appendBucketPotentials(int p, std::vector<SlsPotential*>& list);
    // Runs the model's search with these settings (the others at their
    // defaults) over the potentials of list; the best score (as above).
    double runLocalSearch(int maxRuns, long maxSteps, double maxTime, bool report,
                          std::ostream* out, const std::vector<SlsPotential*>& list);
    LocalSearchModel localSearch_;

    // ---- soft arc consistency: a cost layer beside the model whose subtree
    // bounds tighten the heuristic; built once per run, at the root state at
    // the start of every search ----
    bool consistent() const { return layerOn_; }
    // The layer is switched off for the rest of a search when, over a window
    // of propagations, it cut almost nothing that the heuristic would not
    // have cut: its work then only slows the search down. The verdict holds
    // for the later rounds of the run too: their heuristic is no weaker.
    void noteLayerCut() { ++layerCuts_; }
    // Whether a, which failed the pruning test with the layer's bound, would
    // have passed it with the heuristic's.
    bool layerMadeTheCut(SearchNode* a) const;
    bool layerOn_ = false;
    bool layerDeclined_ = false;
    long layerWindow_ = 0;
    long layerCuts_ = 0;
    // Assigns a's value in the layer and tightens the bounds of a's new
    // children; false when the layer proves a's value 0.
    bool consistencyCheck(SearchNode* a);
    SoftArcConsistency consistency_;

    // ---- propagation ----
    bool propagating() const { return engine != nullptr; }
    bool startEngine(EngineStart& start);
    bool propagationCheck(SearchNode* a);
    void undoPropagation(SearchNode* a);
    bool adaptiveCaching() const { return run_.scheme == CachingScheme::Adaptive; }
    // The run's heuristic estimate of the subproblem below X.
    double runEstimate(int X) {
        return run_.heuristic == HeuristicKind::Static ? staticEstimate(X, nullptr)
                                                       : dynamicEstimate(X, run_.iBound, nullptr);
    }
    bool globalBoundSearch() const { return run_.globalBound == GlobalBound::LocalSearch; }

    StaticHeuristic static_;
    NodePool pool_;
    // Product of the other children's estimates is taken in increasing
    // variable order; childOrderByVar_[X] lists X's child positions so.
    std::vector<std::vector<int>> childOrderByVar_;
    std::vector<SearchNode*> local_;
    RunSettings run_;
    SearchClock* clock_ = nullptr;
    // Where the run's mini-bucket passes stop, handed to every pass: the
    // compile's end, then the search's for the dynamic heuristic's passes;
    // none without a limit.
    Deadline passDeadline_;
    SearchListener* listener_ = nullptr;
    double announced_ = 0;  // the best value told to the listener in this run
    // The lines of a run count time and AND nodes from the start of its
    // solve (finishRun), over every round of iBoundForTime: the start, and
    // the nodes of the rounds before the current search.
    double solveStart_ = 0;
    long nodesBefore_ = 0;
    // The tightest upper bound on the optimum the run has seen (scaled,
    // before the global constant): heuristic estimates of the root, tightened
    // by openSearchBound.
    double bestBound_ = kNoBound;
    // Rounds of iBoundForTime: the AND nodes a search may expand (0: no
    // limit), whether the last search stopped there, and whether the next
    // starts from the incumbent kept.
    long nodeLimit_ = 0;
    bool stoppedForNodes_ = false;
    // The nodes a round may still expand past its budget when its progress
    // predicts the end (roundAllowance_), and the budget's size.
    long roundAllowance_ = 0;
    long roundBudget_ = 0;
    bool seeded_ = false;
    double cacheBytesHeld_ = 0;
    std::vector<int> incumbentAssignment_;
};
