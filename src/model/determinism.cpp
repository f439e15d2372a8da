#include "model/determinism.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>

#include "model/function.h"
#include "model/problem.h"

namespace {

// An entry that no solution of non-zero value can use. NaN counts as zero,
// as it does when the engines take the logarithm of the table.
bool isZero(double x) { return !(x > 0); }

// A table with a zero entry. Its non-zero entries that still agree with the
// live values are entries[begin .. begin + count); the others are moved
// behind them as they die, so the list only shrinks. A table without zero
// entries never removes a value (every combination of live values has a
// non-zero entry) and takes no part.
struct Table {
    int begin = 0;
    int count = 0;
    int scopeBegin = 0;  // into scopeVar, scopeStride, scopeDomain
    int arity = 0;
    bool queued = false;
};

class Propagator {
  public:
    explicit Propagator(const Problem& p) : p_(p) {
        initialDomains();
        if (p.modelKind == 0) collectTables();
    }

    LiveValues run() {
        if (result_.feasible) propagate();
        return std::move(result_);
    }

  private:
    void initialDomains() {
        const int n = p_.numVars;
        result_.offset.resize(n);
        result_.liveCount.resize(n);
        int slots = 0;
        for (int v = 0; v < n; ++v) {
            result_.offset[v] = slots;
            slots += p_.domainSizes[v];
        }
        result_.live.assign(slots, 1);
        stamp_.assign(slots, 0);
        for (int v = 0; v < n; ++v) {
            const int d = p_.domainSizes[v];
            const int a = p_.value[v];
            if (p_.isEvidence(v) && a >= 0 && a < d) {
                std::fill_n(result_.live.begin() + result_.offset[v], d, 0);
                result_.live[result_.offset[v] + a] = 1;
                result_.liveCount[v] = 1;
            } else {
                result_.liveCount[v] = d;
            }
            if (result_.liveCount[v] == 0) result_.feasible = false;
        }
    }

    void collectTables() {
        const int n = p_.numVars;
        std::vector<int> tablesOfVar(n + 1, 0);
        for (const auto& fp : p_.functions) {
            const Function& f = *fp;
            if (std::none_of(f.table.begin(), f.table.end(), isZero)) continue;
            if (f.arity == 0) {
                result_.feasible = false;
                continue;
            }
            Table t;
            t.begin = static_cast<int>(entries_.size());
            t.scopeBegin = static_cast<int>(scopeVar_.size());
            t.arity = f.arity;
            for (int i = 0; i < static_cast<int>(f.table.size()); ++i)
                if (!isZero(f.table[i])) entries_.push_back(i);
            t.count = static_cast<int>(entries_.size()) - t.begin;
            if (t.count == 0) result_.feasible = false;
            // Strides of the table layout: last scope variable fastest.
            scopeStride_.resize(scopeVar_.size() + f.arity);
            int stride = 1;
            for (int i = f.arity - 1; i >= 0; --i) {
                scopeStride_[t.scopeBegin + i] = stride;
                stride *= p_.domainSizes[f.scope[i]];
            }
            for (int v : f.scope) {
                scopeVar_.push_back(v);
                scopeDomain_.push_back(p_.domainSizes[v]);
                ++tablesOfVar[v + 1];
            }
            tables_.push_back(t);
        }
        // Tables of each variable, contiguous, in table order.
        for (int v = 0; v < n; ++v) tablesOfVar[v + 1] += tablesOfVar[v];
        varTableBegin_ = tablesOfVar;
        varTables_.resize(tablesOfVar[n]);
        for (int t = 0; t < static_cast<int>(tables_.size()); ++t) {
            const Table& table = tables_[t];
            for (int k = 0; k < table.arity; ++k)
                varTables_[tablesOfVar[scopeVar_[table.scopeBegin + k]]++] = t;
        }
        int maxArity = 0;
        for (const Table& t : tables_) maxArity = std::max(maxArity, t.arity);
        slots_.resize(maxArity);
        queue_.resize(tables_.size());
    }

    // First-in first-out over the tables; a table is in the queue at most
    // once, so a ring of one slot per table holds it.
    void enqueue(int t) {
        if (tables_[t].queued) return;
        tables_[t].queued = true;
        queue_[(head_ + queued_) % queue_.size()] = t;
        ++queued_;
    }

    void propagate() {
        for (int t = 0; t < static_cast<int>(tables_.size()); ++t) enqueue(t);
        while (queued_ > 0) {
            const int t = queue_[head_];
            head_ = (head_ + 1) % queue_.size();
            --queued_;
            tables_[t].queued = false;
            if (!revise(t)) {
                result_.feasible = false;
                return;
            }
        }
    }

    // Drops the entries of table t that use a dead value, then the values of
    // its variables that no entry left uses. False when a variable has no
    // value left.
    bool revise(int t) {
        Table& table = tables_[t];
        const int* var = scopeVar_.data() + table.scopeBegin;
        const int* stride = scopeStride_.data() + table.scopeBegin;
        const int* domain = scopeDomain_.data() + table.scopeBegin;
        const int* offset = result_.offset.data();
        uint8_t* live = result_.live.data();
        int* slot = slots_.data();
        int* entry = entries_.data() + table.begin;
        const int arity = table.arity;
        const uint32_t mark = ++revision_;

        int count = table.count;
        for (int i = 0; i < count;) {
            const int index = entry[i];
            bool alive = true;
            for (int k = 0; k < arity; ++k) {
                slot[k] = offset[var[k]] + index / stride[k] % domain[k];
                if (!live[slot[k]]) {
                    alive = false;
                    break;
                }
            }
            if (!alive) {
                entry[i] = entry[--count];
                continue;
            }
            for (int k = 0; k < arity; ++k) stamp_[slot[k]] = mark;
            ++i;
        }
        table.count = count;

        for (int k = 0; k < arity; ++k) {
            const int v = var[k];
            bool changed = false;
            for (int s = offset[v], end = s + domain[k]; s < end; ++s) {
                if (live[s] && stamp_[s] != mark) {
                    live[s] = 0;
                    --result_.liveCount[v];
                    changed = true;
                }
            }
            if (!changed) continue;
            if (result_.liveCount[v] == 0) return false;
            for (int j = varTableBegin_[v]; j < varTableBegin_[v + 1]; ++j)
                if (varTables_[j] != t) enqueue(varTables_[j]);
        }
        return true;
    }

    const Problem& p_;
    LiveValues result_;
    std::vector<uint32_t> stamp_;  // revision that last found the value used
    uint32_t revision_ = 0;
    std::vector<Table> tables_;
    std::vector<int> entries_;
    std::vector<int> scopeVar_;
    std::vector<int> scopeStride_;
    std::vector<int> scopeDomain_;
    std::vector<int> varTableBegin_;
    std::vector<int> varTables_;
    std::vector<int> slots_;  // live-value slots of the entry being checked
    std::vector<int> queue_;
    std::size_t head_ = 0;
    std::size_t queued_ = 0;
};

// Sets to 0 every entry of f that gives a removed value to a variable that
// stays in the model.
void zeroDeadEntries(Function& f, const Problem& p, const LiveValues& values,
                     const std::vector<uint8_t>& pruned) {
    std::vector<int> positions;
    std::vector<int> strides(f.arity);
    int stride = 1;
    for (int i = f.arity - 1; i >= 0; --i) {
        strides[i] = stride;
        stride *= p.domainSizes[f.scope[i]];
        if (pruned[f.scope[i]]) positions.push_back(i);
    }
    if (positions.empty()) return;
    for (int index = 0; index < static_cast<int>(f.table.size()); ++index) {
        for (int i : positions) {
            const int v = f.scope[i];
            if (!values.isLive(v, index / strides[i] % p.domainSizes[v])) {
                f.table[index] = 0.0;
                break;
            }
        }
    }
}

}  // namespace

LiveValues propagateZeros(const Problem& p) { return Propagator(p).run(); }

DeterminismOutcome applyDeterminism(Problem& p) { return applyLiveValues(p, propagateZeros(p)); }

DeterminismOutcome applyLiveValues(Problem& p, const LiveValues& values) {
    DeterminismOutcome outcome;
    if (!values.feasible) {
        // Every complete assignment that keeps the evidence has value 0, so
        // any of them carries the model's value.
        outcome.feasible = false;
        for (int v = 0; v < p.numVars; ++v)
            if (!p.isEvidence(v)) p.setEvidence(v, 0);
        return outcome;
    }
    std::vector<uint8_t> pruned(p.numVars, 0);
    bool anyPruned = false;
    for (int v = 0; v < p.numVars; ++v) {
        const int d = p.domainSizes[v];
        if (d <= 1 || p.isEvidence(v)) continue;
        if (values.liveCount[v] == 1) {
            int a = 0;
            while (!values.isLive(v, a)) ++a;
            p.setEvidence(v, a);
            ++outcome.fixedVariables;
        } else if (values.liveCount[v] < d) {
            outcome.removedValues += d - values.liveCount[v];
            pruned[v] = 1;
            anyPruned = true;
        }
    }
    if (anyPruned)
        for (auto& f : p.functions) zeroDeadEntries(*f, p, values, pruned);
    return outcome;
}
