#pragma once

#include <cstdint>
#include <iosfwd>
#include <limits>
#include <string>
#include <vector>

// Guided local search (GLS+) for a good complete assignment of a model given
// as tables of probabilities. The score of an assignment is the sum of the
// base-10 logarithms of the entries it selects, so 10 to the best score is
// the value of a real assignment: a lower bound on the optimum.

// Comparison tolerance of scores and utilities.
constexpr double kSlsEps = 0.00001;
// Log score given to an entry of exactly 0.
constexpr double kSlsZeroLog = -10000.0;

// One table in the search's own layout. The scope is the function's scope
// with its last variable moved to the front; logTable[i] belongs to the
// tuple whose value at scope position j is (i / strides[j]) % domain, that
// is the first scope variable varies slowest and strides[arity-1] = 1.
// penalties has one entry per tuple; currentIndex is the tuple the current
// assignment selects (only meaningful while a search runs).
struct SlsPotential {
    int arity = 0;
    std::vector<int> scope;
    std::vector<int> strides;
    std::vector<double> logTable;
    std::vector<double> penalties;
    int currentIndex = 0;

    // Fills the potential from a table over functionScope whose last scope
    // variable varies fastest; domainSizes is indexed by variable. Entries of
    // 0 (and anything not positive) score kSlsZeroLog.
    void build(int functionArity, const int* functionScope, int tableSize, const double* table,
               const std::vector<int>& domainSizes);
    void computeStrides(const std::vector<int>& domainSizes);
};

// Where a variable occurs: a potential (index into the search's list) and
// the variable's position in that potential's scope.
struct SlsOccurrence {
    int potential;
    int position;
};

// One model variable. The per-value arrays hold, for every value v, the
// change of the log score (logScore) and of the weighted penalty term
// (penaltyScore) if the variable took v now; both are 0 at the current value.
class SlsVariable {
  public:
    void setIndex(int i) { index = i; }
    void allocate(int domain);

    int index = 0;
    int value = 0;
    int domainSize = 0;
    bool fixed = false;
    std::vector<SlsOccurrence> occurrences;
    std::vector<int> neighbours;  // variables sharing a potential, itself included
    std::vector<double> logScore;
    std::vector<double> penaltyScore;
    std::vector<long> lastChange;
};

using SlsClock = double (*)();

class SlsSearch {
  public:
    SlsSearch();

    // Settings (the callers change maxRuns, maxSteps, maxTime and report).
    int maxRuns = 10;
    double maxTime = kDefaultMaxTime;
    long maxSteps = kDefaultMaxSteps;
    long maxIterations = kDefaultMaxIterations;
    int caching = 3;
    int init = 0;
    int algorithm = 1;
    double glsIncrement = 1.0;
    double glsSmoothingFactor = 0.999;
    int glsScalingInterval = 200;
    int realGls = 1;
    // The random generator's start: runs with other seeds take other moves.
    int32_t seed = 1;
    double glsPenaltyFactor = 10000.0;
    int tabuLength = 0;
    double preprocessingBound = 1000.0;
    double optimalLogMPE = 1e100;
    int perturbationType = 2;
    int perturbationStrength = 2;
    bool report = false;
    // Where the report goes when report is set.
    std::ostream* out = nullptr;
    // Processor seconds; the default reads the process clock.
    SlsClock clock;

    // n variables with their start values. The records stay the caller's;
    // the search works on them until run returns.
    void setup(int n, const std::vector<int>& values, std::vector<SlsVariable>& variables,
               const std::vector<SlsPotential*>& potentials);
    // All tries; writes the overall best assignment and its score.
    void run(std::vector<int>& bestAssignment, double& bestScore);

    // After run: 10 to the best score, or 0 when the best assignment selects
    // a zero entry (a sum of logarithms would otherwise let large entries
    // offset the zero marker).
    double bestProbability() const { return bestProbability_; }
    // The same as a base-10 logarithm (minus infinity for 0), exact where
    // the probability itself would underflow.
    double bestLog10() const { return bestLog10_; }

    // The self-checks of the last run with report set that failed: a best
    // score that its assignment does not give back. One line each, for the
    // caller to show; the search itself writes only to out.
    const std::vector<std::string>& warnings() const { return warnings_; }

    // Statistics of the last run.
    int tries() const { return tries_; }
    long lastTrySteps() const { return steps_; }
    long totalSteps() const { return totalSteps_; }

    static constexpr double kDefaultMaxTime = 100000000.0;
    static constexpr long kDefaultMaxSteps = 100000000;
    static constexpr long kDefaultMaxIterations = 100000000;

  private:
    void prepare();
    void runTry();
    void glsLoop();
    void buildCaches();
    int chooseMove(int& newValue);
    void flip(int x, int k);
    void updatePenalties();
    void smoothPenalties();
    void refreshGood(int x);
    void noteBest();
    void closeTry();
    void finalReport();
    double utilityOf(int p) const;
    void rebuildUtilities();
    void updateUtility(int p);
    void siftUp(int at);
    void siftDown(int at);
    double scoreOf(const std::vector<int>& assignment) const;
    bool selectsZero(const std::vector<int>& assignment) const;
    int nextRandom(int n);
    void say(const char* format, ...) __attribute__((format(printf, 2, 3)));
    static std::string formatWarning(const char* format, double check, double claimed);

    int n_ = 0;
    std::vector<int> startValues_;
    std::vector<SlsVariable>* vars_ = nullptr;
    std::vector<SlsPotential*> pots_;
    double setupTime_ = 0;
    double readTime_ = 0;

    int32_t randomState_ = 1;
    int32_t trySeed_ = 1;
    int effectiveStrength_ = 0;

    // One try.
    double currentScore_ = 0;
    double tryBest_ = -1e100;
    std::vector<int> tryBestAssignment_;
    double tryTime_ = 0;
    double tryBestTime_ = 0;
    double lastReading_ = 0;
    long tryBestStep_ = 0;
    long steps_ = 0;
    long localMinima_ = 0;
    std::vector<int> good_;
    std::vector<int> goodSlot_;  // position in good_, -1 when absent
    std::vector<int> moveVars_;  // scratch of chooseMove: tied moves
    std::vector<int> moveValues_;
    // Penalty utilities of the potentials (-log entry / (penalty + 1) of the
    // selected tuple) in an indexed max-heap, so a local minimum finds the
    // potentials to penalise without scanning all of them.
    std::vector<double> utility_;
    std::vector<int> heap_;
    std::vector<int> heapSlot_;
    std::vector<int> penalised_;  // scratch of updatePenalties

    // The whole run.
    int tries_ = 0;
    int optimalTries_ = 0;
    double overallBest_ = -1e100;
    std::vector<int> overallAssignment_;
    int overallTry_ = 0;
    double overallTime_ = 0;
    double worst_ = 1e100;
    double sum_ = 0;
    double totalTime_ = 0;
    long totalSteps_ = 0;
    double bestProbability_ = 0;
    double bestLog10_ = -std::numeric_limits<double>::infinity();
    std::vector<std::string> warnings_;
};
