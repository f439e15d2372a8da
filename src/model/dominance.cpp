#include "model/dominance.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

#include "model/function.h"
#include "model/problem.h"

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

class Pruner {
  public:
    explicit Pruner(Problem& p) : p_(p) {}

    DominanceOutcome run();

  private:
    // b is as good as a in every table, or better by a margin in the product
    // of all tables over x whatever their other variables take.
    bool dominates(int b, int a) const {
        const size_t at = static_cast<size_t>(a) * d_ + b;
        return dom_[at] != 0 || gain_[at] < -kMargin;
    }
    void findTables();
    void markIneligible();
    bool pruneVariable(int x);
    void compareRows(int x, const Function& f, const std::vector<double>& logs, int at);
    void shrinkTables(DominanceOutcome& outcome);

    Problem& p_;
    std::vector<std::vector<int>> tablesOf_;  // function indices, by variable
    std::vector<std::vector<uint8_t>> live_;
    std::vector<uint8_t> eligible_;
    // A log10 margin far above rounding: a removal through gain_ is never a
    // tie, so the MPE value stays exactly what it was.
    static constexpr double kMargin = 1e-9;

    // dom_[a * d_ + b]: b's entry is at least a's in every row seen so far.
    std::vector<uint8_t> dom_;
    // gain_[a * d_ + b]: the sum over the tables seen so far of the largest
    // log10(entry of a / entry of b) over their rows; below 0, b beats a in
    // the product of those tables whatever values the others take.
    std::vector<double> gain_;
    std::vector<double> tableGain_;  // the same for the table at hand
    std::vector<double> logRow_;
    // log10 of every entry (0 for a zero), made at a table's first use: a
    // table is read once per variable of its scope, and again whenever a
    // neighbour loses values, and its entries stay the same until the end.
    std::vector<std::vector<double>> logTables_;
    const std::vector<double>& logTable(int k);
    int d_ = 0;
    std::vector<int> counter_;
    std::vector<double> row_;
};

void Pruner::findTables() {
    tablesOf_.assign(p_.numVars, {});
    for (size_t k = 0; k < p_.functions.size(); ++k)
        for (int v : p_.functions[k]->scope)
            if (tablesOf_[v].empty() || tablesOf_[v].back() != static_cast<int>(k))
                tablesOf_[v].push_back(static_cast<int>(k));
}

// A product is monotone in each entry only while no entry is negative.
void Pruner::markIneligible() {
    eligible_.assign(p_.numVars, 1);
    for (int v = 0; v < p_.numVars; ++v)
        if (p_.isEvidence(v) || p_.domainSizes[v] < 2) eligible_[v] = 0;
    for (const auto& f : p_.functions) {
        const bool signed_ =
            std::any_of(f->table.begin(), f->table.end(), [](double e) { return !(e >= 0); });
        if (signed_)
            for (int v : f->scope) eligible_[v] = 0;
    }
}

// Clears dom_ for every pair (a, b) of live values of x where some row of f
// (a tuple of the other scope variables over their live values, or their
// evidence value) has a's entry above b's. at: x's place in f's scope.
// logs: log10 of f's entries.
void Pruner::compareRows(int x, const Function& f, const std::vector<double>& logs, int at) {
    const int arity = f.arity;
    const int sx = f.strideAt(at);
    const std::vector<uint8_t>& lx = live_[x];
    auto allowed = [&](int i, int k) {
        const int w = f.scope[i];
        return p_.isEvidence(w) ? k == p_.value[w] : live_[w][k] != 0;
    };
    // Odometer over the other scope variables, each at its allowed values.
    counter_.assign(arity, 0);
    auto firstFrom = [&](int i, int k) {
        while (k < p_.domainSizes[f.scope[i]] && !allowed(i, k)) ++k;
        return k;
    };
    for (int i = 0; i < arity; ++i) {
        if (i == at) continue;
        counter_[i] = firstFrom(i, 0);
        // No row at all (evidence outside the domain): nothing is learnt.
        if (counter_[i] == p_.domainSizes[f.scope[i]]) {
            std::fill(dom_.begin(), dom_.end(), 0);
            std::fill(tableGain_.begin(), tableGain_.end(), kInfinity);
            return;
        }
    }
    row_.resize(d_);
    logRow_.resize(d_);
    // The row's first entry, kept up to date as the odometer turns.
    int base = 0;
    for (int i = 0; i < arity; ++i)
        if (i != at) base += counter_[i] * f.strideAt(i);
    while (true) {
        for (int k = 0; k < d_; ++k) {
            row_[k] = f.table[base + k * sx];
            logRow_[k] = logs[base + k * sx];
        }
        for (int a = 0; a < d_; ++a) {
            if (!lx[a]) continue;
            uint8_t* da = dom_.data() + static_cast<size_t>(a) * d_;
            for (int b = 0; b < d_; ++b) da[b] &= static_cast<uint8_t>(row_[a] <= row_[b]);
            if (!(row_[a] > 0)) continue;  // a zero of a: no gain for a here
            double* ga = tableGain_.data() + static_cast<size_t>(a) * d_;
            for (int b = 0; b < d_; ++b) {
                const double g = row_[b] > 0 ? logRow_[a] - logRow_[b] : kInfinity;
                if (g > ga[b]) ga[b] = g;
            }
        }
        int i = arity - 1;
        for (; i >= 0; --i) {
            if (i == at) continue;
            const int next = firstFrom(i, counter_[i] + 1);
            if (next < p_.domainSizes[f.scope[i]]) {
                base += (next - counter_[i]) * f.strideAt(i);
                counter_[i] = next;
                break;
            }
            const int first = firstFrom(i, 0);
            base += (first - counter_[i]) * f.strideAt(i);
            counter_[i] = first;
        }
        if (i < 0) return;
    }
}

const std::vector<double>& Pruner::logTable(int k) {
    if (logTables_.size() < p_.functions.size()) logTables_.resize(p_.functions.size());
    const Function& f = *p_.functions[k];
    std::vector<double>& logs = logTables_[k];
    if (logs.empty() && !f.table.empty()) {
        logs.resize(f.table.size());
        for (size_t e = 0; e < f.table.size(); ++e)
            logs[e] = f.table[e] > 0 ? std::log10(f.table[e]) : 0;
    }
    return logs;
}

// Removes x's dominated values; true when any went.
bool Pruner::pruneVariable(int x) {
    d_ = p_.domainSizes[x];
    dom_.assign(static_cast<size_t>(d_) * d_, 1);
    gain_.assign(static_cast<size_t>(d_) * d_, 0.0);
    for (int k : tablesOf_[x]) {
        const Function& f = *p_.functions[k];
        const int at =
            static_cast<int>(std::find(f.scope.begin(), f.scope.end(), x) - f.scope.begin());
        tableGain_.assign(static_cast<size_t>(d_) * d_, -kInfinity);
        compareRows(x, f, logTable(k), at);
        // -inf + inf (a is impossible in one table, b in another) is NaN,
        // which never counts as a gain.
        for (size_t i = 0; i < gain_.size(); ++i) gain_[i] += tableGain_[i];
    }
    std::vector<uint8_t>& lx = live_[x];
    bool removed = false;
    for (int a = 0; a < d_; ++a) {
        if (!lx[a]) continue;
        for (int b = 0; b < d_; ++b) {
            if (b == a || !lx[b] || !dominates(b, a)) continue;
            // Of two equal values the smaller stays.
            if (dominates(a, b) && b > a) continue;
            lx[a] = 0;
            removed = true;
            break;
        }
    }
    return removed;
}

void Pruner::shrinkTables(DominanceOutcome& outcome) {
    std::vector<uint8_t> shrunk(p_.numVars, 0);
    outcome.inputValue.assign(p_.numVars, {});
    for (int v = 0; v < p_.numVars; ++v) {
        const int kept = static_cast<int>(std::count(live_[v].begin(), live_[v].end(), 1));
        if (kept == p_.domainSizes[v]) continue;
        shrunk[v] = 1;
        outcome.removedValues += p_.domainSizes[v] - kept;
        for (int k = 0; k < p_.domainSizes[v]; ++k)
            if (live_[v][k]) outcome.inputValue[v].push_back(k);
    }
    for (auto& f : p_.functions) {
        if (std::none_of(f->scope.begin(), f->scope.end(), [&](int v) { return shrunk[v]; }))
            continue;
        // Every entry of the kept values, in the table order of the new
        // domains (last scope variable fastest).
        auto valueAt = [&](int i, int k) {
            const int v = f->scope[i];
            return shrunk[v] ? outcome.inputValue[v][k] : k;
        };
        auto sizeAt = [&](int i) {
            const int v = f->scope[i];
            return shrunk[v] ? static_cast<int>(outcome.inputValue[v].size()) : p_.domainSizes[v];
        };
        std::vector<double> table;
        std::vector<int> counter(f->arity, 0);
        while (true) {
            int index = 0;
            for (int i = 0; i < f->arity; ++i) index += valueAt(i, counter[i]) * f->strideAt(i);
            table.push_back(f->table[index]);
            int i = f->arity - 1;
            for (; i >= 0; --i) {
                if (++counter[i] < sizeAt(i)) break;
                counter[i] = 0;
            }
            if (i < 0) break;
        }
        f->table = std::move(table);
        f->tableSize = static_cast<int>(f->table.size());
    }
    int largest = 0;
    for (int v = 0; v < p_.numVars; ++v) {
        if (shrunk[v]) p_.domainSizes[v] = static_cast<int>(outcome.inputValue[v].size());
        largest = std::max(largest, p_.domainSizes[v]);
    }
    p_.maxDomainSize = largest;
    for (auto& f : p_.functions)
        if (std::any_of(f->scope.begin(), f->scope.end(), [&](int v) { return shrunk[v]; }))
            f->setOwner(&p_);  // new strides
}

DominanceOutcome Pruner::run() {
    DominanceOutcome outcome;
    if (p_.modelKind != 0) return outcome;
    findTables();
    markIneligible();
    live_.resize(p_.numVars);
    for (int v = 0; v < p_.numVars; ++v) live_[v].assign(p_.domainSizes[v], 1);
    // A queue of variables to look at; a removal puts its neighbours back.
    std::vector<int> queue;
    std::vector<uint8_t> queued(p_.numVars, 0);
    for (int v = p_.numVars - 1; v >= 0; --v)
        if (eligible_[v]) {
            queue.push_back(v);
            queued[v] = 1;
        }
    while (!queue.empty()) {
        const int x = queue.back();
        queue.pop_back();
        queued[x] = 0;
        if (!pruneVariable(x)) continue;
        for (int k : tablesOf_[x])
            for (int w : p_.functions[k]->scope)
                if (w != x && eligible_[w] && !queued[w]) {
                    queue.push_back(w);
                    queued[w] = 1;
                }
    }
    shrinkTables(outcome);
    return outcome;
}

}  // namespace

DominanceOutcome pruneDominatedValues(Problem& p) { return Pruner(p).run(); }
