#pragma once

#include <iosfwd>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "heuristics/heuristic_kind.h"
#include "heuristics/static_heuristic.h"
#include "model/problem.h"
#include "model/table_algebra.h"
#include "search/aobb/cache_table.h"
#include "search/aobb/search_node.h"


// Sources of the initial lower bound of OR nodes.
enum BoundCode : int { kBoundNone = 0, kBoundGreedy = 1, kBoundLocalSearch = 3 };

// Outcome of a run: the search finished, ran out of time, or (propagation
// runs) the model has no solution.
enum RunOutcome : int { kSolved = 0, kNoSolution = 1, kOutOfTime = 2 };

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
    int cacheScheme = 1;  // 1 classic, 2 adaptive
    int gubMaxRuns = 5;
    int gubMaxSteps = 10000;

    std::vector<SearchNode*> openStack;   // back = top
    std::vector<SearchNode*> closedList;  // back = front of the list
    std::vector<std::vector<int>>& contexts = contextList;
    std::vector<std::vector<int>>& resetLists = secondContextList;
    std::vector<CacheTable> caches;
    std::vector<int> seedAssignment;

    long nodeCount = 0;
    double cacheBytes = 0;
    double cacheUsage = 0;
    double searchBudget = 0;
    double searchStart = 0;
    double traceInterval = 1.0;
    double lastTrace = 0;
    double searchTime = 0;
    double preprocessTime = 0;
    SearchNode* gubRoot = nullptr;

    // ---- run procedures: print header and result block to out ----
    int runPlain(int iBound, int cBound, int heuristic, int boundCode, long timeLimit,
                 std::ostream& out, bool trace);
    int runWithGlobalBound(int iBound, int cBound, int heuristic, int boundCode, long timeLimit,
                           std::ostream& out, bool trace);
    // Where the solution value file goes; set by the driver.
    std::string outputFile;

    // ---- search ----
    // Runs the search from the pseudo tree's root; false when out of time
    // (then every node is released and searchTime is set).
    bool search(int heuristic, int iBound, int boundCode, std::ostream& out, bool trace,
                double& result);

    // ---- estimates (these and the arc weights are scaled values) ----
    double staticEstimate(int X, std::vector<double>* perValue);
    double dynamicEstimate(int X, int iBound, std::vector<double>* perValue);
    std::pair<double, double> orEstimate(int heuristic, int iBound, int X, int boundCode,
                                         const SearchNode* pathNode);
    double andEstimate(int heuristic, int iBound, int X, int x, const SearchNode* pathNode,
                       int boundCode, std::vector<double>& childHeuristics,
                       std::vector<double>& childBounds);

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
    double subproblemHeuristic(int heuristic, int iBound, int var,
                               std::vector<double>* perValue) override;
    double nodeHeuristic(int heuristic, int iBound, int var, int val) override;
    std::string andKey(int var, int val) override;

private:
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

    int prepareRun(int cBound);
    void compileStatic(int iBound);
    void writeHeader(std::ostream& out, long timeLimit, int iBound, int cBound, int heuristic) const;
    void writeResult(std::ostream& out, bool finished, double scaled) const;
    void endRun(int heuristic);

    bool globalBoundSearch_ = false;
    int runHeuristic_ = 0;
    int runIBound_ = 0;
    int runBoundCode_ = 0;
    StaticHeuristic static_;
    NodePool pool_;
    // Product of the other children's estimates is taken in increasing
    // variable order; childOrderByVar_[X] lists X's child positions so.
    std::vector<std::vector<int>> childOrderByVar_;
    std::vector<SearchNode*> local_;
    std::vector<double> weightScratch_;
    std::string keyScratch_;
};
