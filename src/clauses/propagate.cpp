// Unit propagation over two watched literals, the per-level assignment
// stacks, and the preprocessing that sets what is forced before any
// decision.

#include "clauses/clause_engine.h"

// Records j's value, reason and level, pushes the literal now true onto that level's stack (which
// collectPruned and undoLevel walk), then visits the watch list of the literal now false. stacks_
// grows on demand, so any level passed in has a stack.
void ClauseEngine::assignBoolean(int j, int v, int antecedent, int level) {
    if (level >= static_cast<int>(stacks_.size())) stacks_.resize(level + 1);
    std::vector<int>& stack = stacks_[level];
    value_[j] = static_cast<uint8_t>(v);
    antecedent_[j] = antecedent;
    level_[j] = level;
    stackPosition_[j] = static_cast<int>(stack.size());
    stack.push_back(v == kTrue ? positiveLiteral(j) : negativeLiteral(j));
    // Only the clauses watching the literal that became false are visited.
    std::vector<int>& list = watches_[v == kTrue ? negativeLiteral(j) : positiveLiteral(j)];
    // A watch that moveWatch relocates has already been added to its new literal's list, so it is
    // swap-removed here without advancing i, and the list's order is not kept. A watch that stays
    // has only queued a unit or recorded a conflict, which propagate handles afterwards.
    for (size_t i = 0; i < list.size();) {
        if (moveWatch(list[i])) {
            list[i] = list.back();
            list.pop_back();
        } else {
            ++i;
        }
    }
    ++implications_;
    // freeBooleans_ counts unassigned branchable Booleans; undoLevel adds each one back.
    if (branchable_[j]) --freeBooleans_;
}

// The watched literal at position has become false. Looks for a literal
// that is not false and not the clause's other watch, first in the watch's
// own direction, then in the other; moves the watch there (true), or else
// reports the clause as conflicting or unit (false).
bool ClauseEngine::moveWatch(int position) {
    int32_t* pool = pool_.data();
    const int element = pool[position];
    const int state = element & 3;
    const int direction = state == kWatchForward ? 1 : -1;
    int other = -1;
    int clause = -1;
    for (int step : {direction, -direction}) {
        for (int q = position + step;; q += step) {
            const int e = pool[q];
            // An element of 0 or below is this clause's end marker (walking forward), or the
            // previous clause's marker or pool element 0 (walking backward), so each walk stays
            // inside the clause. One of the two steps is always forward, so clause is known
            // whenever both walks fail.
            if (e <= 0) {
                if (step > 0) clause = -e;
                break;
            }
            if ((e & 3) != kUnwatched) {
                other = q;
                continue;
            }
            const int literal = e >> 2;
            if (literalValue(literal) == kFalse) continue;
            pool[q] = e | state;
            pool[position] = element & ~3;
            watches_[literal].push_back(q);
            return true;
        }
    }
    // Both walks passed the clause's other watch, so other is its position. If that literal is
    // false, every literal is false and the clause conflicts. If it is unassigned, the clause is
    // unit and queues it with this clause as the reason. If it is true, the clause holds and
    // nothing is queued.
    const int otherLiteral = pool[other] >> 2;
    const int otherValue = literalValue(otherLiteral);
    if (otherValue == kFalse)
        conflicts_.push_back(clause);
    else if (otherValue >= kUnassigned)
        queue_.emplace_back(otherLiteral, clause);
    return false;
}

bool ClauseEngine::propagate() {
    conflicts_.clear();
    while (queueHead_ < queue_.size() && conflicts_.empty()) {
        // The entry is copied, not referenced: assignBoolean can append to queue_ and move its
        // storage.
        const auto [literal, antecedent] = queue_[queueHead_++];
        const int j = booleanOfLiteral(literal);
        const int v = literalValue(literal);
        if (v >= kUnassigned) {
            assignBoolean(j, signOfLiteral(literal) == 0 ? kTrue : kFalse, antecedent,
                          decisionLevel);
        } else if (v == kFalse) {
            conflicts_.push_back(antecedent);
        } else if (antecedent_[j] != -1 && antecedent != -1 &&
                   clauses_[antecedent].size < clauses_[antecedent_[j]].size) {
            // A literal that is already true keeps the shorter of its two clause reasons; a
            // decision, whose antecedent is -1, is never given one.
            antecedent_[j] = antecedent;
        }
    }
    // Entries left behind by a conflict are dropped, so the next call starts from an empty queue.
    queue_.clear();
    queueHead_ = 0;
    return conflicts_.empty();
}

bool ClauseEngine::assertValue(int k, int l) {
    if (k < 0 || k >= static_cast<int>(firstBoolean_.size()) || l < 0) return true;
    const int j = firstBoolean_[k] + l;
    // l beyond the domain lands on another variable's Boolean. With domain sizes 3 and 2,
    // firstBoolean_ is {1, 4}, so assertValue(0, 3) gives j = 4, whose varOf_ is 1, and it returns
    // true with nothing queued.
    if (j >= static_cast<int>(varOf_.size()) || varOf_[j] != k) return true;
    queue_.emplace_back(positiveLiteral(j), -1);
    return propagate();
}

void ClauseEngine::collectPruned(DomainFilter& domains,
                                 std::vector<std::pair<int, int>>& undo) const {
    if (decisionLevel < 0 || decisionLevel >= static_cast<int>(stacks_.size())) return;
    for (int literal : stacks_[decisionLevel]) {
        // Only negative literals mean a Boolean made false, that is, a value ruled out; the true
        // Boolean of an asserted or forced value is skipped.
        if (signOfLiteral(literal) == 0) continue;
        const int j = booleanOfLiteral(literal);
        domains.clear(varOf_[j], valOf_[j]);
        undo.emplace_back(varOf_[j], valOf_[j]);
    }
}

void ClauseEngine::undoLevel() {
    if (decisionLevel < 0 || decisionLevel >= static_cast<int>(stacks_.size())) return;
    std::vector<int>& stack = stacks_[decisionLevel];
    // The stack is walked newest first, so Booleans are unassigned in the reverse order of their
    // assignment; j < 1 skips index 0, which stands for nothing.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        const int j = booleanOfLiteral(*it);
        if (j < 1) continue;
        value_[j] = kUnassigned;
        antecedent_[j] = -1;
        level_[j] = -1;
        stackPosition_[j] = -1;
        if (branchable_[j]) ++freeBooleans_;
    }
    stack.clear();
}

bool ClauseEngine::preprocess() {
    verbosity_ = 2;
    const int saved = decisionLevel;
    decisionLevel = 0;
    const int n = numBooleans();
    int unused = 0;
    // A Boolean in no clause constrains nothing and has empty watch lists, so it is set true
    // directly at level 0.
    for (int j = 1; j <= n; ++j) {
        if (value_[j] != kUnassigned || positiveCount_[j] != 0 || negativeCount_[j] != 0) continue;
        assignBoolean(j, kTrue, -1, 0);
        propagate();
        ++unused;
    }
    start_.unused = unused;

    int onePhase = 0;
    // Pure Booleans are only queued here, so their values are still unassigned during the unit
    // scan below; Booleans in no clause were set by the first loop and are skipped.
    for (int j = 1; j <= n; ++j) {
        if (value_[j] != kUnassigned) continue;
        if (positiveCount_[j] == 0)
            queue_.emplace_back(negativeLiteral(j), -1);
        else if (negativeCount_[j] == 0)
            queue_.emplace_back(positiveLiteral(j), -1);
        else
            continue;
        ++onePhase;
    }
    start_.onePhase = onePhase;

    // Unit clauses. A clause that some literal already satisfies forces
    // nothing, so only clauses whose other literals are all false count.
    for (size_t c = 0; c < clauses_.size(); ++c) {
        const Clause& clause = clauses_[c];
        if (clause.status == 2) continue;
        int unassigned = -1;
        int count = 0;
        bool satisfied = false;
        // Clauses of one literal get no watches from addClause, so propagation never visits them
        // and this scan is what sets them.
        for (int q = clause.first; q < clause.first + clause.size; ++q) {
            const int literal = pool_[q] >> 2;
            const int v = literalValue(literal);
            if (v >= kUnassigned) {
                unassigned = literal;
                ++count;
            } else if (v == kTrue) {
                satisfied = true;
            }
        }
        if (count == 1 && !satisfied) queue_.emplace_back(unassigned, static_cast<int>(c));
    }

    const bool ok = propagate();
    decisionLevel = saved;
    start_.conflict = !ok;
    // setAtStart counts every literal on level 0's stack: unused, pure and unit-forced Booleans
    // and all that they implied.
    if (ok) start_.setAtStart = stacks_[0].size();
    return ok;
}
