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
    // One ordered pair of live values of the variable at hand: whether b's
    // entry is at least a's in every row seen so far, and the sum over the
    // tables seen so far of the largest log10(entry of a / entry of b) over
    // their rows (below 0: b beats a in the product of those tables
    // whatever values the others take), with the same for the table at hand.
    // A pair whose gain is infinite (a row where b is 0 and a is not) and
    // that is not dominated row by row can never dominate: it is dropped, so
    // that on tables with zeros most pairs are gone after a few rows.
    struct Pair {
        int a = 0;
        int b = 0;
        bool dom = true;
        double gain = 0;
        double tableGain = -kInfinity;
    };
    void findTables();
    void markIneligible();
    bool pruneVariable(int x);
    template <typename Row>
    bool forEachRow(const Function& f, int at, Row&& row);
    bool compareRows(int k, int at);
    const uint8_t* zeroColumn(int k, int at);
    void shrinkTables(DominanceOutcome& outcome);

    Problem& p_;
    std::vector<std::vector<int>> tablesOf_;  // function indices, by variable
    std::vector<std::vector<uint8_t>> live_;
    std::vector<uint8_t> eligible_;
    // A log10 margin far above rounding: a removal through a gain is never a
    // tie, so the MPE value stays exactly what it was.
    static constexpr double kMargin = 1e-9;

    std::vector<Pair> pairs_;
    std::vector<Pair> settled_;       // scratch: the pairs a table settles without its rows
    std::vector<uint8_t> dominates_;  // [a * d_ + b]: b dominates a
    // [k]: for every place of table k's scope, one flag per value of its
    // variable: 0 in every entry of the table. Made at the table's first use.
    std::vector<std::vector<uint8_t>> zeroColumns_;
    std::vector<double> logRow_;
    // log10 of every entry (0 for a zero), made at a table's first use: a
    // table is read once per variable of its scope, and again whenever a
    // neighbour loses values, and its entries stay the same until the end.
    std::vector<std::vector<double>> logTables_;
    const std::vector<double>& logTable(int k);
    int d_ = 0;
    std::vector<int> counter_;
    std::vector<double> row_;
    // Work left, counted in pair comparisons and row entries read. The
    // pruning costs at most about what reading the tables cost: a network
    // of large tables over many-valued variables, solved in a millisecond,
    // must not spend a tenth of a second here (the networks of the
    // benchmarks need 0.03 to 11 per entry). When it runs out, the values
    // removed so far stay removed (still exact).
    long budget_ = 0;
    static constexpr long kWorkPerEntry = 16;
    static constexpr long kWorkBase = 1L << 20;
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

// Calls row(base) for the first entry of every row of f (a tuple of the
// other scope variables over their live values, or their evidence value),
// x's values at stride f.strideAt(at) from there, until row returns false.
// False when f has no row at all (evidence outside the domain).
template <typename Row>
bool Pruner::forEachRow(const Function& f, int at, Row&& row) {
    const int arity = f.arity;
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
        if (counter_[i] == p_.domainSizes[f.scope[i]]) return false;
    }
    // The row's first entry, kept up to date as the odometer turns.
    int base = 0;
    for (int i = 0; i < arity; ++i)
        if (i != at) base += counter_[i] * f.strideAt(i);
    while (row(base)) {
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
        if (i < 0) break;
    }
    return true;
}

// Brings every pair up to date with the rows of f, dropping the pairs that
// can no longer dominate. at: x's place in f's scope. logs: log10 of f's
// entries. False when the work budget ran out in f's rows.
bool Pruner::compareRows(int k, int at) {
    const Function& f = *p_.functions[k];
    const std::vector<double>& logs = logTable(k);
    const int sx = f.strideAt(at);
    // A value that is 0 in every entry of f gains nothing anywhere in f and
    // is below or equal to every other value: its pairs are settled without
    // the rows (values the zeros' propagation removed are such).
    const uint8_t* zero = zeroColumn(k, at);
    settled_.clear();
    size_t active = 0;
    for (const Pair& pair : pairs_) {
        if (!zero[pair.a])
            pairs_[active++] = pair;
        else
            settled_.push_back(pair);
    }
    pairs_.resize(active);
    row_.resize(d_);
    logRow_.resize(d_);
    const bool anyRow = forEachRow(f, at, [&](int base) {
        budget_ -= static_cast<long>(pairs_.size()) + d_;
        if (budget_ < 0 || pairs_.empty()) return false;
        for (int k = 0; k < d_; ++k) {
            row_[k] = f.table[base + k * sx];
            logRow_[k] = logs[base + k * sx];
        }
        size_t kept = 0;
        for (size_t i = 0; i < pairs_.size(); ++i) {
            Pair& pair = pairs_[i];
            const double ra = row_[pair.a], rb = row_[pair.b];
            pair.dom = pair.dom && ra <= rb;
            // A zero of a gives no gain for a here.
            if (ra > 0) {
                const double g = rb > 0 ? logRow_[pair.a] - logRow_[pair.b] : kInfinity;
                if (g > pair.tableGain) pair.tableGain = g;
            }
            if (pair.dom || pair.tableGain != kInfinity) {
                if (kept != i) pairs_[kept] = pair;
                ++kept;
            }
        }
        pairs_.resize(kept);
        return true;
    });
    if (budget_ < 0) return false;
    // No row at all (evidence outside the domain): nothing is learnt.
    if (!anyRow) {
        pairs_.clear();
        return true;
    }
    pairs_.insert(pairs_.end(), settled_.begin(), settled_.end());
    // -inf + inf (a is impossible in one table, b in another) is NaN, which
    // never counts as a gain, nor does +inf: such a pair is done with.
    size_t kept = 0;
    for (Pair& pair : pairs_) {
        pair.gain += pair.tableGain;
        pair.tableGain = -kInfinity;
        if (pair.dom || pair.gain < kInfinity) pairs_[kept++] = pair;
    }
    pairs_.resize(kept);
    return true;
}

const uint8_t* Pruner::zeroColumn(int k, int at) {
    if (zeroColumns_.size() < p_.functions.size()) zeroColumns_.resize(p_.functions.size());
    const Function& f = *p_.functions[k];
    std::vector<uint8_t>& flags = zeroColumns_[k];
    int offset = 0;
    for (int i = 0; i < at; ++i) offset += p_.domainSizes[f.scope[i]];
    if (flags.empty()) {
        int total = 0;
        for (int v : f.scope) total += p_.domainSizes[v];
        flags.assign(total, 0);
        const size_t size = f.table.size();
        int first = 0;
        for (int i = 0; i < f.arity; ++i) {
            const size_t stride = f.strideAt(i), d = p_.domainSizes[f.scope[i]];
            // The entries of value v: blocks of stride entries, d * stride
            // apart. A non-zero one usually comes at once.
            for (size_t v = 0; v < d; ++v) {
                bool zero = true;
                for (size_t block = v * stride; zero && block < size; block += d * stride)
                    for (size_t e = block; e < block + stride; ++e)
                        if (f.table[e] > 0) {
                            zero = false;
                            break;
                        }
                flags[first + v] = zero;
            }
            first += static_cast<int>(d);
        }
    }
    return flags.data() + offset;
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
    std::vector<uint8_t>& lx = live_[x];
    pairs_.clear();
    budget_ -= static_cast<long>(d_) * d_;
    if (budget_ < 0) return false;
    for (int a = 0; a < d_; ++a)
        for (int b = 0; b < d_; ++b)
            if (a != b && lx[a] && lx[b]) pairs_.push_back({a, b});
    for (int k : tablesOf_[x]) {
        const Function& f = *p_.functions[k];
        const int at =
            static_cast<int>(std::find(f.scope.begin(), f.scope.end(), x) - f.scope.begin());
        if (!compareRows(k, at)) return false;
        if (pairs_.empty()) return false;
    }
    dominates_.assign(static_cast<size_t>(d_) * d_, 0);
    for (const Pair& pair : pairs_)
        if (pair.dom || pair.gain < -kMargin)
            dominates_[static_cast<size_t>(pair.a) * d_ + pair.b] = 1;
    auto dominates = [&](int b, int a) { return dominates_[static_cast<size_t>(a) * d_ + b] != 0; };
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
    long entries = 0;
    for (const auto& f : p_.functions) entries += static_cast<long>(f->table.size());
    budget_ = kWorkPerEntry * entries + kWorkBase;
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
        if (!pruneVariable(x)) {
            if (budget_ < 0) break;
            continue;
        }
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
