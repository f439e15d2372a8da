// Guided local search: preparation, tries, the GLS+ loop with incremental
// move scores, penalties, and the text report.
#include "localsearch/sls_search.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <limits>
#include <ostream>
#include <string>

namespace {

// The default clock: processor time this process has used, in seconds.
double processSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// Caches are rebuilt from scratch this often (in steps) to stop rounding
// drift of the incremental scores.
constexpr long kRebuildInterval = 100000;
// Reading the process clock is a system call, much dearer than a step; the
// try time advances every this many steps.
constexpr long kClockStride = 64;
// Far below any step count, so steps_ minus it is larger than any tabu length below about 1e8, and
// a value never left is not tabu.
constexpr long kNeverChanged = -100000000;
// Time per try when no limit of any kind was set.
constexpr double kFallbackMaxTime = 5.0;

}  // namespace

// ------------------------------------------------------------ records

void SlsPotential::build(int functionArity, const int* functionScope, int tableSize,
                         const double* table, const std::vector<int>& domainSizes) {
    arity = functionArity;
    scope.clear();
    if (arity > 0) {
        // Reorders the scope so the function's last variable comes first; for example (a,b,c)
        // becomes (c,a,b).
        scope.push_back(functionScope[arity - 1]);
        scope.insert(scope.end(), functionScope, functionScope + arity - 1);
    }
    // Strides are row-major over the reordered scope: the last position has stride 1 and position
    // 0 is the slowest.
    computeStrides(domainSizes);
    logTable.assign(static_cast<size_t>(tableSize), kSlsZeroLog);
    penalties.assign(static_cast<size_t>(tableSize), 0.0);
    currentIndex = 0;
    // Walk the function's tuples (last variable fastest) with an odometer
    // over the function's scope; the function's last variable sits at
    // position 0 here, every other one moves one position right.
    std::vector<int> digits(static_cast<size_t>(arity), 0);
    // Trace with three binary variables: k=1 (c=1) lands at target 4, the stride of c at position
    // 0, and k=2 (b=1) carries c back to 0 and lands at 1.
    int target = 0;
    for (int k = 0; k < tableSize; ++k) {
        const double x = table[k];
        // Entries stored as base-10 logs; a zero or negative entry gets the kSlsZeroLog sentinel
        // that selectsZero looks for.
        logTable[static_cast<size_t>(target)] = x > 0 ? std::log10(x) : kSlsZeroLog;
        for (int i = arity - 1; i >= 0; --i) {
            const int at = i == arity - 1 ? 0 : i + 1;
            if (++digits[i] < domainSizes[functionScope[i]]) {
                target += strides[at];
                break;
            }
            // A digit that wrapped had added its stride domain-1 times, so that much is taken off
            // before the carry moves on.
            target -= (digits[i] - 1) * strides[at];
            digits[i] = 0;
        }
    }
}

void SlsPotential::computeStrides(const std::vector<int>& domainSizes) {
    strides.assign(static_cast<size_t>(arity), 1);
    // For example, with domains 3 and 2 at positions 1 and 2, the strides are 2·3=6, 2 and 1.
    for (int j = arity - 2; j >= 0; --j) strides[j] = strides[j + 1] * domainSizes[scope[j + 1]];
}

void SlsVariable::allocate(int domain) {
    domainSize = domain;
    logScore.assign(static_cast<size_t>(domain), 0.0);
    penaltyScore.assign(static_cast<size_t>(domain), 0.0);
    // Value-indexed caches: score change, penalty change and the step at which each value was last
    // left.
    lastChange.assign(static_cast<size_t>(domain), kNeverChanged);
}

// ------------------------------------------------------------ set-up

SlsSearch::SlsSearch() : clock(processSeconds) {}

void SlsSearch::setup(int n, const std::vector<int>& values, std::vector<SlsVariable>& variables,
                      const std::vector<SlsPotential*>& potentials) {
    n_ = n;
    // Each try starts from these first n values; the variables themselves stay owned by the
    // caller.
    startValues_.assign(values.begin(), values.begin() + n);
    vars_ = &variables;
    pots_ = potentials;
    init = 2;
    // Recorded so prepare can report the time between setup and the start of the search.
    setupTime_ = clock();
}

void SlsSearch::say(const char* format, ...) {
    if (!report || out == nullptr) return;
    char buffer[512];
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // vsnprintf returns the full length even when it truncates, so a longer message is written
    // again into a string of that size plus one, using the copy because args has been consumed; a
    // negative result writes nothing.
    const int size = std::vsnprintf(buffer, sizeof buffer, format, args);
    if (size >= static_cast<int>(sizeof buffer)) {
        std::string longer(static_cast<size_t>(size) + 1, '\0');
        std::vsnprintf(&longer[0], longer.size(), format, copy);
        out->write(longer.data(), size);
    } else if (size > 0) {
        out->write(buffer, size);
    }
    va_end(copy);
    va_end(args);
}

std::string SlsSearch::formatWarning(const char* format, double check, double claimed) {
    char buffer[256];
    // Messages longer than the buffer are cut off.
    std::snprintf(buffer, sizeof buffer, format, check, claimed);
    return buffer;
}

int SlsSearch::nextRandom(int n) {
    // Park-Miller minimal standard generator by Schrage's decomposition.
    const int32_t hi = randomState_ / 127773;
    const int32_t lo = randomState_ % 127773;
    const int32_t t = 16807 * lo - 2836 * hi;
    randomState_ = t > 0 ? t : t + 2147483647;
    // Reduced to 0..n-1, so n must be positive; chooseMove only asks when it has at least one
    // move.
    return randomState_ % n;
}

void SlsSearch::prepare() {
    randomState_ = seed;
    totalTime_ = 0;
    totalSteps_ = 0;
    tries_ = 0;
    optimalTries_ = 0;
    // Far below any real log score, so the first try's best replaces it.
    overallBest_ = -1e100;
    overallAssignment_.assign(static_cast<size_t>(n_), 0);
    overallTry_ = 0;
    overallTime_ = 0;
    worst_ = 1e100;
    sum_ = 0;
    bestProbability_ = 0;
    bestLog10_ = -std::numeric_limits<double>::infinity();

    say("... allocate memory for data structures\n");
    std::vector<SlsVariable>& vars = *vars_;
    for (int i = 0; i < n_; ++i) {
        SlsVariable& v = vars[i];
        // Caches are reallocated only when their size no longer matches the domain.
        if (static_cast<int>(v.logScore.size()) != v.domainSize) v.allocate(v.domainSize);
        v.occurrences.clear();
        v.neighbours.clear();
    }
    // -1 means the variable is not on the good list.
    goodSlot_.assign(static_cast<size_t>(n_), -1);
    good_.clear();
    tryBestAssignment_.assign(static_cast<size_t>(n_), 0);

    say("... preprocessStructuredParts\n");
    for (int p = 0; p < static_cast<int>(pots_.size()); ++p)
        for (int j = 0; j < pots_[p]->arity; ++j)
            vars[pots_[p]->scope[j]].occurrences.push_back({p, j});

    say("... initializeAllDataStructuresFromVarsAndPots\n");
    // goodSlot_ doubles as the "already listed" mark while neighbours are
    // gathered; it is all -1 again afterwards.
    for (int i = 0; i < n_; ++i) {
        SlsVariable& v = vars[i];
        // A variable is its own first neighbour, so a flip refreshes it along with the others.
        v.neighbours.push_back(i);
        goodSlot_[i] = 0;
        for (const SlsOccurrence& o : v.occurrences)
            for (int y : pots_[o.potential]->scope)
                if (goodSlot_[y] < 0) {
                    goodSlot_[y] = 0;
                    v.neighbours.push_back(y);
                }
        for (int y : v.neighbours) goodSlot_[y] = -1;
    }

    // At most the number of variables.
    effectiveStrength_ = perturbationStrength < n_ ? perturbationStrength : n_;
    say("effective pertubation strength = %d\n", effectiveStrength_);
    // With every limit left at its default, the try time is capped instead, so the loop has a way
    // to end.
    if (maxTime == kDefaultMaxTime && maxSteps == kDefaultMaxSteps &&
        maxIterations == kDefaultMaxIterations)
        maxTime = kFallbackMaxTime;
    readTime_ = clock() - setupTime_;

    say("begin parameters\n");
    say("  preprocessingBound %lf\n", preprocessingBound);
    say("  =====================\n");
    say("  optimalLogMPE %lf\n", optimalLogMPE);
    say("  maxRuns %d\n", maxRuns);
    say("  seed %d\n", 1);
    say("  maxTime %lf\n", maxTime);
    say("  maxSteps %ld\n", maxSteps);
    say("  maxIterations %ld\n", maxIterations);
    say("  caching %d\n", caching);
    say("  init %d\n", init);
    say("  algo GLS (%d)\n", algorithm);
    say("   GLS increment%lf\n", glsIncrement);
    say("   GLS smoothing factor%lf\n", glsSmoothingFactor);
    say("   GLS scaling interval%d\n", glsScalingInterval);
    say("   Real GLS %d\n", realGls);
    say("   GLS penalty multiplication factor %lf\n", glsPenaltyFactor);
    say("  EPS = %g\n", kSlsEps);
    say("end parameters\n\n");
    say("Begin problem %s\n\n", "unknown");
}

// ------------------------------------------------------------ run and tries

void SlsSearch::run(std::vector<int>& bestAssignment, double& bestScore) {
    prepare();
    while (tries_ < maxRuns) runTry();
    finalReport();
    bestAssignment = overallAssignment_;
    bestScore = overallBest_;
    // With no try, or a best assignment that selects a zero entry, the probability is 0 and its
    // log is minus infinity.
    const bool possible = tries_ > 0 && !selectsZero(overallAssignment_);
    bestLog10_ = possible ? overallBest_ : -std::numeric_limits<double>::infinity();
    bestProbability_ = possible ? std::pow(10.0, overallBest_) : 0.0;
    // The working lists are rebuilt by the next run.
    good_.clear();
    moveVars_.clear();
    moveValues_.clear();
}

void SlsSearch::runTry() {
    ++tries_;
    tryBest_ = -1e100;
    // The generator's state at the start of the try, reported with its solution.
    trySeed_ = randomState_;
    say("begin try %d\nseed: %d\n", tries_, randomState_);
    steps_ = 0;
    localMinima_ = 0;
    tryBestStep_ = 0;
    tryBestTime_ = 0;

    say("...init changing data structures\n");
    std::vector<SlsVariable>& vars = *vars_;
    const double start = clock();
    for (int i = 0; i < n_; ++i) vars[i].value = startValues_[i];
    lastReading_ = clock();
    // The try's time includes this reset.
    tryTime_ = lastReading_ - start;
    const double initTime = tryTime_;

    say("...init caching\n");
    buildCaches();
    // The start assignment is the first best of the try, since tryBest_ starts far below any
    // score.
    if (currentScore_ > tryBest_ + kSlsEps) noteBest();
    for (SlsPotential* p : pots_) std::fill(p->penalties.begin(), p->penalties.end(), 0.0);

    say("Running algorithm GLS+\n");
    say("starting GLS at time %lf\n", tryTime_);
    glsLoop();
    say("Ran %ld iterations, %ld of which were LMs\n", steps_, localMinima_);
    closeTry();
    say("begin further_infos%d\n", tries_);
    say("  Preprocessing time (same each run): %lf\n", 0.0);
    say("  Init time for run: %lf\n", initTime);
    say("  Total time for run: %lf\n", tryTime_);
    say("  Total #(steps) and #(iterations) this run: %d, %d\n", static_cast<int>(steps_), 0);
    say("end further_infos%d\n\n", tries_);
    totalTime_ += tryTime_;
    totalSteps_ += steps_;
}

void SlsSearch::glsLoop() {
    long sinceReading = 0;
    // A try ends on time, on steps, or once its best reaches the known optimum within EPS.
    while (tryTime_ < maxTime && steps_ < maxSteps && tryBest_ + kSlsEps < optimalLogMPE) {
        // The modulo is also 0 at step 0, so caches are rebuilt at the start as well as every
        // kRebuildInterval steps.
        if (steps_ % kRebuildInterval == 0) buildCaches();
        int k = 0;
        const int x = chooseMove(k);
        // No improving move: a local minimum, where penalties grow; every glsScalingInterval-th
        // minimum first shrinks the existing ones.
        if (x < 0) {
            ++localMinima_;
            if (localMinima_ % glsScalingInterval == 0) smoothPenalties();
            updatePenalties();
        } else {
            flip(x, k);
        }
        ++steps_;
        // tryTime_ may trail the clock by up to kClockStride steps, so a limit can be overrun by
        // that much.
        if (++sinceReading >= kClockStride) {
            sinceReading = 0;
            const double now = clock();
            tryTime_ += now - lastReading_;
            lastReading_ = now;
        }
        if (currentScore_ > tryBest_ + kSlsEps) noteBest();
    }
}

void SlsSearch::noteBest() {
    tryBest_ = currentScore_;
    const std::vector<SlsVariable>& vars = *vars_;
    // The assignment is copied now because later steps move the variables on.
    for (int i = 0; i < n_; ++i) tryBestAssignment_[i] = vars[i].value;
    tryBestTime_ = tryTime_;
    tryBestStep_ = steps_;
    say("  best %12.6lf    %dth %12.6lf    flip %8d    it %8d    time %5.2lf    p.str %d   #goodV "
        "%d \n",
        tryBest_, 1, -1.0, static_cast<int>(steps_), 0, tryTime_, effectiveStrength_,
        static_cast<int>(good_.size()));
}

void SlsSearch::closeTry() {
    if (report) {
        // Recomputed from scratch, so drift in the incremental score shows up as a mismatch.
        const double check = scoreOf(tryBestAssignment_);
        if (std::fabs(check - tryBest_) > kSlsEps) {
            say("Log probability %lf of best run assignment does not match %lf\n", check, tryBest_);
            warnings_.push_back(
                formatWarning("Log probability %lf of best run assignment does not match %lf\n",
                              check, tryBest_));
        }
    }
    const bool optimal = tryBest_ > optimalLogMPE - kSlsEps;
    say("end try %d\n\n", tries_);
    say("begin solution %d\n", tries_);
    say("  best %lf\n", tryBest_);
    say("  time %lf\n", tryBestTime_);
    say("  iteration %d\n", 0);
    say("  flip %d\n", static_cast<int>(tryBestStep_));
    say("  seed %d\n", trySeed_);
    say("\nOptimal MPE found: %s\n\n", optimal ? "yes" : "no");
    say("end solution %d\n\n", tries_);
    say("begin solutiondata %d\n", tries_);
    say("end solutiondata %d\n\n", tries_);

    if (optimal) ++optimalTries_;
    if (tryBest_ < worst_) worst_ = tryBest_;
    sum_ += tryBest_;
    // A later try must beat the best by more than EPS, so on ties the earlier try is kept.
    if (tryBest_ > overallBest_ + kSlsEps) {
        overallBest_ = tryBest_;
        overallAssignment_ = tryBestAssignment_;
        overallTry_ = tries_;
        overallTime_ = tryBestTime_;
    }
}

void SlsSearch::finalReport() {
    if (!report || out == nullptr) return;
    // With no tries, worst and average fall back to overallBest_.
    const double worst = tries_ > 0 ? worst_ : overallBest_;
    const double average = tries_ > 0 ? sum_ / tries_ : overallBest_;
    say("end problem %s\n\n", "unknown");
    say("begin further_global_infos 1\n");
    say("\tInstance contains %d variables\n", n_);
    say("\tRead in and init took %lf seconds\n", readTime_);
    say("\n================== STATS ================\n");
    say("Worst solution quality found: %lf\n", worst);
    say("Average solution quality found: %lf\n", average);
    say("Best solution quality found: %lf\n", overallBest_);
    say("%d/%d runs found optimal MPE.\n", optimalTries_, tries_);
    say("=========================================\n\n");
    if (tries_ > 0) {
        const double check = scoreOf(overallAssignment_);
        if (std::fabs(check - overallBest_) > kSlsEps) {
            say("Log probability %lf of overall best assignment does not match %lf\n", check,
                overallBest_);
            warnings_.push_back(
                formatWarning("Log probability %lf of overall best assignment does not match %lf\n",
                              check, overallBest_));
        }
    }
    say("  Best found log probability: %lf, prob: %e\n", overallBest_,
        std::pow(10.0, overallBest_));
    say("  Experiment took %lf seconds of CPU time, best solution was found after %lf seconds of "
        "run %d.\n",
        totalTime_, overallTime_, overallTry_);
    say("end further_global_infos 1\n\n");
    say("begin system 1\n");
    say("end system 1\n\n");
    say("Done. Wrote to %s. Exiting.\n", "dummy.sls");
    out->flush();
}

// ------------------------------------------------------------ scores

double SlsSearch::scoreOf(const std::vector<int>& assignment) const {
    double score = 0;
    for (const SlsPotential* p : pots_) {
        int index = 0;
        // The same row-major index as build's strides over the reordered scope.
        for (int j = 0; j < p->arity; ++j) index += assignment[p->scope[j]] * p->strides[j];
        score += p->logTable[index];
    }
    return score;
}

bool SlsSearch::selectsZero(const std::vector<int>& assignment) const {
    for (const SlsPotential* p : pots_) {
        int index = 0;
        for (int j = 0; j < p->arity; ++j) index += assignment[p->scope[j]] * p->strides[j];
        // Only the zero sentinel counts, not a merely small entry.
        if (p->logTable[index] == kSlsZeroLog) return true;
    }
    return false;
}

void SlsSearch::buildCaches() {
    std::vector<SlsVariable>& vars = *vars_;
    currentScore_ = 0;
    for (SlsPotential* p : pots_) {
        int index = 0;
        for (int j = 0; j < p->arity; ++j) index += vars[p->scope[j]].value * p->strides[j];
        // Kept per potential so flips can update the score by entry differences.
        p->currentIndex = index;
        currentScore_ += p->logTable[index];
    }
    const double factor = glsPenaltyFactor;
    for (int i = 0; i < n_; ++i) {
        SlsVariable& v = vars[i];
        double* logScore = v.logScore.data();
        double* penaltyScore = v.penaltyScore.data();
        for (int m = 0; m < v.domainSize; ++m) {
            logScore[m] = 0;
            penaltyScore[m] = 0;
            v.lastChange[m] = kNeverChanged;
        }
        for (const SlsOccurrence& o : v.occurrences) {
            const SlsPotential& p = *pots_[o.potential];
            const int c = p.currentIndex;
            const int stride = p.strides[o.position];
            // The index of the current tuple with this variable's digit set to 0.
            const int base = c - v.value * stride;
            const double* table = p.logTable.data();
            const double* pen = p.penalties.data();
            for (int m = 0; m < v.domainSize; ++m) {
                if (m == v.value) continue;
                const int idx = base + m * stride;
                // Gain in total log score if v moved to m; for example entries -1 now and -0.5 at
                // m add 0.5. The current value keeps 0.
                logScore[m] += table[idx] - table[c];
                // Moving onto a tuple with a larger penalty lowers the score by factor times the
                // difference.
                penaltyScore[m] -= factor * (pen[idx] - pen[c]);
            }
        }
    }
    // Clears the good list through the slot marks, then refills it from the fresh scores.
    for (int i : good_) goodSlot_[i] = -1;
    good_.clear();
    for (int i = 0; i < n_; ++i) refreshGood(i);
    // Current indices changed, so every utility and the heap are rebuilt.
    rebuildUtilities();
}

// Adds x to the good list when one of its moves scores above EPS, removes
// it otherwise.
void SlsSearch::refreshGood(int x) {
    const SlsVariable& v = (*vars_)[x];
    double best = -std::numeric_limits<double>::infinity();
    for (int m = 0; m < v.domainSize; ++m) {
        if (m == v.value) continue;
        const double s = v.logScore[m] + v.penaltyScore[m];
        if (s > best) best = s;
    }
    int& slot = goodSlot_[x];
    if (best > kSlsEps) {
        if (slot < 0) {
            slot = static_cast<int>(good_.size());
            good_.push_back(x);
        }
    } else if (slot >= 0) {
        // Swap-remove: the last entry fills the freed slot; for example removing slot 1 of [4,7,9]
        // gives [4,9], with goodSlot_[9] set to 1.
        const int last = good_.back();
        good_[slot] = last;
        goodSlot_[last] = slot;
        good_.pop_back();
        slot = -1;
    }
}

// The best move over the good list, ties (within EPS) broken at random;
// -1 at a local minimum.
int SlsSearch::chooseMove(int& newValue) {
    const std::vector<SlsVariable>& vars = *vars_;
    double f = -std::numeric_limits<double>::infinity();
    moveVars_.clear();
    moveValues_.clear();
    for (int x : good_) {
        const SlsVariable& v = vars[x];
        // Fixed variables are never moved.
        if (v.fixed) continue;
        for (int m = 0; m < v.domainSize; ++m) {
            if (m == v.value) continue;
            // A value left fewer than tabuLength steps ago is off limits.
            if (tabuLength > 0 && steps_ - v.lastChange[m] < tabuLength) continue;
            const double s = v.logScore[m] + v.penaltyScore[m];
            // A move better by more than EPS starts a new tie set; one within EPS of the best
            // joins it.
            if (s > f + kSlsEps) {
                f = s;
                moveVars_.clear();
                moveValues_.clear();
            } else if (s < f - kSlsEps) {
                continue;
            }
            moveVars_.push_back(x);
            moveValues_.push_back(m);
        }
    }
    // Also covers an empty candidate set, where f is still minus infinity.
    if (!(f > kSlsEps)) return -1;
    // Uniform choice among the tied best moves.
    const int pick = nextRandom(static_cast<int>(moveVars_.size()));
    newValue = moveValues_[pick];
    return moveVars_[pick];
}

void SlsSearch::flip(int x, int k) {
    std::vector<SlsVariable>& vars = *vars_;
    SlsVariable& xv = vars[x];
    const int old = xv.value;
    if (k == old) return;
    const double factor = glsPenaltyFactor;
    for (const SlsOccurrence& o : xv.occurrences) {
        SlsPotential& p = *pots_[o.potential];
        const double* table = p.logTable.data();
        const double* pen = p.penalties.data();
        const int before = p.currentIndex;
        // Only x's digit changes in the tuple's index.
        const int after = before + (k - old) * p.strides[o.position];
        const double d = table[after] - table[before];
        const double e = pen[after] - pen[before];
        currentScore_ += d;
        for (int m = 0; m < xv.domainSize; ++m) {
            // x's scores are relative to its value, so every one shifts by the change at the new
            // value: old table[m]-table[before] minus d gives table[m]-table[after].
            xv.logScore[m] -= d;
            xv.penaltyScore[m] += factor * e;
        }
        for (int j = 0; j < p.arity; ++j) {
            if (j == o.position) continue;
            SlsVariable& y = vars[p.scope[j]];
            const int stride = p.strides[j];
            const int shift = y.value * stride;
            for (int m = 0; m < y.domainSize; ++m) {
                if (m == y.value) continue;
                const int delta = m * stride - shift;
                // A neighbour's score for m depends on x's value, so it changes by the gain at the
                // new tuple minus the gain at the old one.
                const double dl =
                    (table[after + delta] - table[after]) - (table[before + delta] - table[before]);
                const double dp =
                    (pen[after + delta] - pen[after]) - (pen[before + delta] - pen[before]);
                y.logScore[m] += dl;
                y.penaltyScore[m] -= factor * dp;
            }
        }
        p.currentIndex = after;
        updateUtility(o.potential);
    }
    // Set exactly rather than left at the accumulated difference, which could carry rounding.
    xv.logScore[k] = 0;
    xv.penaltyScore[k] = 0;
    // Returning to the old value is tabu for tabuLength steps.
    xv.lastChange[old] = steps_;
    xv.value = k;
    // The neighbours include x itself, so x's good-list entry is refreshed too.
    for (int y : xv.neighbours) refreshGood(y);
}

void SlsSearch::smoothPenalties() {
    const double s = glsSmoothingFactor;
    for (SlsPotential* p : pots_)
        for (double& x : p->penalties) x *= s;
    std::vector<SlsVariable>& vars = *vars_;
    for (int i = 0; i < n_; ++i)
        for (double& x : vars[i].penaltyScore) x *= s;
    // Utilities divide by the penalty, so they are recomputed.
    rebuildUtilities();
}

double SlsSearch::utilityOf(int p) const {
    const SlsPotential& pot = *pots_[p];
    // Worked case: a log entry of -2 with penalty 1 gives 1; improbable, rarely penalised tuples
    // rank highest.
    return -pot.logTable[pot.currentIndex] / (pot.penalties[pot.currentIndex] + 1);
}

// A constant potential (no variable) takes no part: no move can change its
// entry, so a penalty on it could only delay the penalties that matter.
void SlsSearch::rebuildUtilities() {
    const int count = static_cast<int>(pots_.size());
    utility_.resize(count);
    heapSlot_.assign(count, -1);
    heap_.clear();
    for (int p = 0; p < count; ++p) {
        utility_[p] = utilityOf(p);
        if (pots_[p]->arity == 0) continue;
        heapSlot_[p] = static_cast<int>(heap_.size());
        heap_.push_back(p);
    }
    // Builds the max-heap bottom-up from the last parent.
    for (int at = static_cast<int>(heap_.size()) / 2 - 1; at >= 0; --at) siftDown(at);
}

void SlsSearch::updateUtility(int p) {
    const double before = utility_[p];
    utility_[p] = utilityOf(p);
    // Potentials reach here from flips and penalty updates only when they have a variable, so they
    // have a heap slot.
    if (utility_[p] > before)
        siftUp(heapSlot_[p]);
    else
        siftDown(heapSlot_[p]);
}

void SlsSearch::siftUp(int at) {
    const int p = heap_[at];
    while (at > 0) {
        const int up = (at - 1) / 2;
        if (!(utility_[heap_[up]] < utility_[p])) break;
        heap_[at] = heap_[up];
        heapSlot_[heap_[at]] = at;
        at = up;
    }
    heap_[at] = p;
    heapSlot_[p] = at;
}

void SlsSearch::siftDown(int at) {
    const int count = static_cast<int>(heap_.size());
    const int p = heap_[at];
    while (true) {
        int child = 2 * at + 1;
        if (child >= count) break;
        // Follows the larger child to keep the largest utility at the root.
        if (child + 1 < count && utility_[heap_[child]] < utility_[heap_[child + 1]]) ++child;
        if (!(utility_[p] < utility_[heap_[child]])) break;
        heap_[at] = heap_[child];
        heapSlot_[heap_[at]] = at;
        at = child;
    }
    heap_[at] = p;
    heapSlot_[p] = at;
}

// Penalises the selected tuple of every potential whose utility is within
// EPS of the largest, in list order.
void SlsSearch::updatePenalties() {
    if (heap_.empty()) return;
    // Heap order means a node below the threshold has no descendant above it, so the walk prunes
    // there.
    const double threshold = utility_[heap_[0]] - kSlsEps;
    // The heap's nodes at or above the threshold form a subtree at its root.
    penalised_.clear();
    moveVars_.assign(1, 0);  // reused as the stack of heap slots to visit
    while (!moveVars_.empty()) {
        const int at = moveVars_.back();
        moveVars_.pop_back();
        if (at >= static_cast<int>(heap_.size()) || utility_[heap_[at]] < threshold) continue;
        penalised_.push_back(heap_[at]);
        moveVars_.push_back(2 * at + 1);
        moveVars_.push_back(2 * at + 2);
    }
    // Sorted to penalise in potential order rather than heap order.
    std::sort(penalised_.begin(), penalised_.end());
    std::vector<SlsVariable>& vars = *vars_;
    const double raise = glsIncrement * glsPenaltyFactor;
    for (int index : penalised_) {
        SlsPotential* p = pots_[index];
        // Every other value of each scope variable leaves the penalised tuple, so its penalty
        // score rises by factor times the increment.
        p->penalties[p->currentIndex] += glsIncrement;
        for (int y : p->scope) {
            SlsVariable& v = vars[y];
            for (int m = 0; m < v.domainSize; ++m)
                if (m != v.value) v.penaltyScore[m] += raise;
            // Scores only rise here, so only variables not yet on the good list can change
            // membership.
            if (goodSlot_[y] < 0) refreshGood(y);
        }
    }
    // Utilities are updated after all penalties are in place, so the heap does not reorder during
    // the scan above.
    for (int index : penalised_) updateUtility(index);
}
