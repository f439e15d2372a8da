// The clause store: Booleans, adding and removing clauses, choosing their
// watches, and growing or compacting the literal pool.
#include <algorithm>
#include <cassert>

#include "clauses/clause_engine.h"

ClauseEngine::ClauseEngine(const ClauseEngineSettings& settings) : settings_(settings) {
    settings_.initialPoolCapacity = std::max(settings_.initialPoolCapacity, 1);
    pool_.assign(settings_.initialPoolCapacity, 0);
    poolUsed_ = 1;  // element 0 stands before the first clause
    createBooleans({});
}

void ClauseEngine::createBooleans(const std::vector<int>& domainSizes) {
    firstBoolean_.assign(domainSizes.size(), 0);
    varOf_.assign(1, -1);
    valOf_.assign(1, -1);
    for (size_t k = 0; k < domainSizes.size(); ++k) {
        firstBoolean_[k] = static_cast<int>(varOf_.size());
        for (int l = 0; l < domainSizes[k]; ++l) {
            varOf_.push_back(static_cast<int>(k));
            valOf_.push_back(l);
        }
    }
    const size_t n = varOf_.size();
    value_.assign(n, kUnassigned);
    level_.assign(n, -1);
    antecedent_.assign(n, -1);
    stackPosition_.assign(n, -1);
    positiveCount_.assign(n, 0);
    negativeCount_.assign(n, 0);
    branchable_.assign(n, 1);
    branchable_[0] = 0;
    watches_.assign(2 * n, {});
    stacks_.assign(n, {});  // levels 0 .. B
    freeBooleans_ = static_cast<int>(n) - 1;
}

// First position between from and to (inclusive, walking by step) that is
// not watched yet and whose literal is not false; failing that, the false
// one of highest decision level. -1 when every position is watched.
int ClauseEngine::chooseWatch(int from, int to, int step) const {
    int fallback = -1;
    for (int q = from;; q += step) {
        const int e = pool_[q];
        if ((e & 3) == kUnwatched) {
            const int literal = e >> 2;
            if (literalValue(literal) != kFalse) return q;
            if (fallback < 0 || level_[literal >> 1] > level_[pool_[fallback] >> 3]) fallback = q;
        }
        if (q == to) return fallback;
    }
}

void ClauseEngine::watch(int position, int state) {
    pool_[position] = (pool_[position] & ~3) | state;
    watches_[pool_[position] >> 2].push_back(position);
}

bool ClauseEngine::addClause(const std::vector<int>& literals) {
    std::vector<int>& sorted = addScratch_;
    sorted.assign(literals.begin(), literals.end());
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    // Literals of one Boolean are neighbours once sorted: both signs make a
    // clause that always holds.
    for (size_t i = 1; i < sorted.size(); ++i)
        if (booleanOfLiteral(sorted[i]) == booleanOfLiteral(sorted[i - 1])) return false;
    const int n = static_cast<int>(sorted.size());
    if (n == 0) {
        // Nothing can satisfy an empty clause.
        status_ = kUnsatisfiable;
        return false;
    }
    while (static_cast<size_t>(poolUsed_) + n + 1 > pool_.size()) {
        if (!growPool()) {
            outOfMemory_ = true;
            status_ = kOutOfMemory;
            return false;
        }
    }
    int c;
    if (!freeSlots_.empty()) {
        c = *freeSlots_.begin();
        freeSlots_.erase(freeSlots_.begin());
    } else {
        c = static_cast<int>(clauses_.size());
        clauses_.emplace_back();
    }
    Clause& clause = clauses_[c];
    clause = Clause();
    clause.first = poolUsed_;
    clause.size = n;
    for (int literal : sorted) {
        pool_[poolUsed_++] = literal * 4;
        ++(signOfLiteral(literal) == 0 ? positiveCount_
                                       : negativeCount_)[booleanOfLiteral(literal)];
    }
    pool_[poolUsed_++] = -c;
    if (n >= 2) {
        const int last = clause.first + n - 1;
        watch(chooseWatch(clause.first, last, 1), kWatchForward);
        watch(chooseWatch(last, clause.first, -1), kWatchBackward);
    }
    ++clausesAdded_;
    literalsAdded_ += n;
    return true;
}

void ClauseEngine::removeClause(int c) {
    assert(c >= 0 && c < static_cast<int>(clauses_.size()) && clauses_[c].status != 2);
    Clause& clause = clauses_[c];
    for (int q = clause.first; q < clause.first + clause.size; ++q) {
        const int e = pool_[q];
        const int literal = e >> 2;
        if ((e & 3) != kUnwatched) {
            std::vector<int>& list = watches_[literal];
            list.erase(std::find(list.begin(), list.end(), q));
        }
        --(signOfLiteral(literal) == 0 ? positiveCount_
                                       : negativeCount_)[booleanOfLiteral(literal)];
        // End markers where the literals were: compaction drops them all.
        pool_[q] = -c;
    }
    clause.status = 2;
    deletedLiterals_ += clause.size;
    freeSlots_.insert(c);
}

double ClauseEngine::memoryEstimate() const {
    const double slots = static_cast<double>(clauses_.size());
    const double freeSlots = static_cast<double>(freeSlots_.size());
    return 8 * (slots - freeSlots) + 24 * slots + 92 * static_cast<double>(varOf_.size()) +
           4 * static_cast<double>(pool_.size()) - 4 * freeSlots;
}

// Makes room in the pool: compacts when much of it is dead, else grows it by
// a factor that shrinks as the estimated memory nears the limit. A
// compaction that frees nothing counts as no room made, so the caller's
// loop always ends.
bool ClauseEngine::growPool() {
    const double inUse = static_cast<double>(poolUsed_);
    const double utilisation =
        static_cast<double>(literalsAdded_ - deletedLiterals_) /
        (static_cast<double>(freeSlots_.size()) + inUse - static_cast<double>(clauses_.size()));
    if (utilisation < 0.67 && compactPool() > 0) return true;
    const double m = memoryEstimate();
    const double limit = settings_.memoryLimit;
    double factor;
    if (m < limit / 4)
        factor = 2;
    else if (m < limit / 2)
        factor = 1.5;
    else if (m < 0.8 * limit)
        factor = 1.2;
    else
        return utilisation < 0.9 && compactPool() > 0;
    const size_t capacity = pool_.size();
    const size_t grown =
        std::max(static_cast<size_t>(static_cast<double>(capacity) * factor), capacity + 1);
    // Clauses and watches refer to pool positions, which a move keeps.
    pool_.resize(grown, 0);
    ++growths_;
    return true;
}

// Keeps element 0 and every element that is a literal or directly follows
// one, then rebuilds the watch lists and clause starts from what is kept.
// Returns the number of elements freed.
int ClauseEngine::compactPool() {
    int kept = 1;
    bool previousIsLiteral = false;
    for (int q = 1; q < poolUsed_; ++q) {
        const int e = pool_[q];
        const bool isLiteral = e > 0;
        if (isLiteral || previousIsLiteral) pool_[kept++] = e;
        previousIsLiteral = isLiteral;
    }
    const int freed = poolUsed_ - kept;
    poolUsed_ = kept;
    for (std::vector<int>& list : watches_) list.clear();
    for (int q = 1; q < poolUsed_; ++q) {
        const int e = pool_[q];
        if (e > 0) {
            if ((e & 3) != kUnwatched) watches_[e >> 2].push_back(q);
        } else {
            Clause& clause = clauses_[-e];
            clause.first = q - clause.size;
        }
    }
    ++compactions_;
    return freed;
}

std::vector<std::vector<int>> ClauseEngine::clauseLiterals() const {
    std::vector<std::vector<int>> out(clauses_.size());
    for (size_t c = 0; c < clauses_.size(); ++c) {
        if (clauses_[c].status == 2) continue;
        for (int q = clauses_[c].first; pool_[q] > 0; ++q) out[c].push_back(pool_[q] >> 2);
    }
    return out;
}

bool ClauseEngine::watchesConsistent() const {
    std::vector<std::vector<int>> expected(watches_.size());
    for (const Clause& clause : clauses_) {
        if (clause.status == 2) continue;
        int watched = 0;
        for (int q = clause.first; q < clause.first + clause.size; ++q)
            if ((pool_[q] & 3) != kUnwatched) {
                ++watched;
                expected[pool_[q] >> 2].push_back(q);
            }
        if (watched != (clause.size >= 2 ? 2 : 0)) return false;
    }
    for (size_t literal = 0; literal < watches_.size(); ++literal) {
        std::vector<int> actual = watches_[literal];
        std::sort(actual.begin(), actual.end());
        std::sort(expected[literal].begin(), expected[literal].end());
        if (actual != expected[literal]) return false;
    }
    return true;
}
