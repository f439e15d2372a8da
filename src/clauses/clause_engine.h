#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "model/table_algebra.h"

class Problem;

// Booleans and literals. Model variable k taking value l is one Boolean
// j >= 1 (index 0 stands for nothing); literal 2j says j is true, 2j + 1
// says j is false. A literal occurrence in the pool is stored as
// literal * 4 + watch state, so the Boolean is the element / 8.
inline int positiveLiteral(int j) { return 2 * j; }
inline int negativeLiteral(int j) { return 2 * j + 1; }
inline int booleanOfLiteral(int literal) { return literal >> 1; }
inline int signOfLiteral(int literal) { return literal & 1; }

// Watch states of a literal occurrence in the pool.
enum WatchState : int { kUnwatched = 0, kWatchBackward = 1, kWatchForward = 3 };

// Boolean values; a literal's value is its Boolean's value xor its sign, so
// 2 and 3 both mean unassigned.
enum BooleanValue : uint8_t { kFalse = 0, kTrue = 1, kUnassigned = 2 };

// What building the clause form found: the clauses asked for and the
// Booleans made, then what preprocessing set (or its conflict).
struct EngineStart {
    int64_t clauses = 0;
    int booleans = 0;
    int unused = 0;    // Booleans in no clause, set true
    int onePhase = 0;  // Booleans of one polarity only, set to it
    size_t setAtStart = 0;
    bool conflict = false;
};

// Tuning of the clause store. The defaults are what the search uses; tests
// shrink them to force the pool to grow, compact or run out.
struct ClauseEngineSettings {
    int initialPoolCapacity = 32768;
    double memoryLimit = 1073741824.0;  // bytes
};

// The determinism of a model (the table entries that are exactly 0) as a
// formula in clause form, with unit propagation over two watched literals
// per clause. Clauses live back to back in one pool of 32-bit elements, each
// followed by minus its index; clauses are referred to by index and pool
// position, never by pointer, so the pool can grow or be compacted. The
// caller owns the decision level: it raises it, asserts a value, reads the
// values that became impossible (collectPruned) and undoes the level.
// Invariant between calls: every clause of two or more literals has exactly
// two watched occurrences, each listed in its literal's watch list.
class ClauseEngine {
  public:
    enum Status : int { kUndetermined = 0, kUnsatisfiable = 1, kOutOfMemory = 4 };

    ClauseEngine() : ClauseEngine(ClauseEngineSettings()) {}
    explicit ClauseEngine(const ClauseEngineSettings& settings);

    ClauseEngine(const ClauseEngine&) = delete;
    ClauseEngine& operator=(const ClauseEngine&) = delete;

    // Encodes the model (every zero entry of every function except the
    // component connectors, at-most-one and at-least-one value per
    // variable) and preprocesses; status 1 when preprocessing finds a
    // conflict. What it found is in start().
    void buildFromModel(const Problem& p);
    const EngineStart& start() const { return start_; }

    int status() const { return status_; }
    int numClauses() const { return static_cast<int>(clauses_.size() - freeSlots_.size()); }
    int64_t numLiterals() const { return literalsAdded_ - deletedLiterals_; }

    int decisionLevel = 0;

    // Queues "variable k takes value l" and propagates; false on a conflict.
    // A value outside the domain queues nothing and gives true.
    bool assertValue(int k, int l);
    // For every Boolean made false at the current level, in the order they
    // were assigned: clears the value's bit and appends (k, l) to undo.
    void collectPruned(DomainFilter& domains, std::vector<std::pair<int, int>>& undo) const;
    // Unassigns everything assigned at the current level (the level itself
    // is left to the caller).
    void undoLevel();

    // ---- building blocks of buildFromModel, also used by the tests ----
    // Creates the Booleans of variables with these domain sizes.
    void createBooleans(const std::vector<int>& domainSizes);
    // Adds the clause of the literals; duplicates are dropped and a clause
    // holding a literal and its negation is not added. False when the clause
    // was not added.
    bool addClause(const std::vector<int>& literals);
    // Removes a clause; its slot is reused and its pool room reclaimed by
    // the next compaction.
    void removeClause(int c);
    // Sets what is forced before any decision; false on a conflict.
    bool preprocess();

    // ---- inspection ----
    int numBooleans() const { return static_cast<int>(varOf_.size()) - 1; }
    int booleanOf(int k, int l) const { return firstBoolean_[k] + l; }
    int variableOf(int j) const { return varOf_[j]; }
    int valueIndexOf(int j) const { return valOf_[j]; }
    int valueOf(int j) const { return value_[j]; }
    int levelOf(int j) const { return level_[j]; }
    int antecedentOf(int j) const { return antecedent_[j]; }
    int64_t implications() const { return implications_; }
    int compactions() const { return compactions_; }
    int growths() const { return growths_; }
    int freeBooleans() const { return freeBooleans_; }
    size_t poolCapacity() const { return pool_.size(); }
    // The literals of every clause in use, by clause index (removed slots
    // give empty lists), read back from the pool.
    std::vector<std::vector<int>> clauseLiterals() const;
    // True when every clause of two or more literals has exactly two
    // watched occurrences and the watch lists hold exactly those.
    bool watchesConsistent() const;

  private:
    struct Clause {
        int first = 0;  // pool position of the first literal
        int size = 0;
        uint8_t status = 0;  // 0 input clause, 2 deleted
        uint32_t group = 0;
        double activity = 0;
    };

    int literalValue(int literal) const { return value_[literal >> 1] ^ (literal & 1); }
    void assignBoolean(int j, int v, int antecedent, int level);
    bool moveWatch(int position);
    bool propagate();
    int chooseWatch(int from, int to, int step) const;
    bool growPool();
    int compactPool();
    double memoryEstimate() const;
    void watch(int position, int state);

    ClauseEngineSettings settings_;

    // Booleans: mapping and per-Boolean records (index 0 unused).
    std::vector<int> firstBoolean_;  // per model variable
    std::vector<int> varOf_;
    std::vector<int> valOf_;
    std::vector<uint8_t> value_;
    std::vector<int> level_;
    std::vector<int> antecedent_;
    std::vector<int> stackPosition_;
    std::vector<int> positiveCount_;
    std::vector<int> negativeCount_;
    std::vector<uint8_t> branchable_;
    std::vector<std::vector<int>> watches_;  // per literal: pool positions

    std::vector<Clause> clauses_;
    std::set<int> freeSlots_;
    std::vector<int32_t> pool_;  // capacity = size(); poolUsed_ elements in use
    int poolUsed_ = 0;

    std::vector<std::vector<int>> stacks_;    // per level: literals made true
    std::vector<std::pair<int, int>> queue_;  // (literal, antecedent clause or -1)
    size_t queueHead_ = 0;
    std::vector<int> conflicts_;

    int64_t clausesAdded_ = 0;
    int64_t literalsAdded_ = 0;
    int64_t deletedLiterals_ = 0;
    int64_t implications_ = 0;
    int freeBooleans_ = 0;
    int compactions_ = 0;
    int growths_ = 0;
    int status_ = kUndetermined;
    bool outOfMemory_ = false;
    int verbosity_ = 0;
    EngineStart start_;

    std::vector<int> addScratch_;  // addClause: the request, sorted
};
