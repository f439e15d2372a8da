/*
 * Keeps a lower bound on the cost of a model whose tables are turned into log10 costs, by moving
 * cost between tables and per-value unary costs in the manner of soft arc consistency. Each
 * table's costs are stored once; what has been moved out of them is kept per scope position and
 * value in delta_, which forEachLive subtracts when it enumerates live tuples. Unary cost taken
 * out by node consistency goes into a Fenwick tree over variable positions, so the bound of a
 * subtree is a range sum. buildOver sets up the root state; assign and undo then nest like a
 * stack, each assign pushing a trail mark that undo returns to.
 */
#include "consistency/soft_arc.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/determinism.h"
#include "model/function.h"
#include "model/problem.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// Shifts smaller than this are not made: they would only churn the queues.
constexpr double kShiftEpsilon = 1e-10;
// Relative margin that the bounds give away, so that the rounding of many
// shifts can never turn them below an optimum.
constexpr double kBoundMargin = 1e-9;

}  // namespace

bool SoftArcConsistency::build(const Problem& p, ConsistencyLevel level, int64_t sliceCap) {
    return buildOver(p, level, sliceCap, false);
}

// Uses the variables in their own order as one chain, with no slice cap, and accepts evidence by
// removing every other value of the variable.
bool SoftArcConsistency::buildForPreprocessing(const Problem& p, ConsistencyLevel level) {
    return buildOver(p, level, std::numeric_limits<int64_t>::max(), true);
}

bool SoftArcConsistency::buildOver(const Problem& p, ConsistencyLevel level, int64_t sliceCap,
                                   bool chain) {
    // Each call starts over: marks and trails are cleared, so assigns made before it can no longer
    // be undone.
    built_ = provedEmpty_ = false;
    level_ = level;
    sliceCap_ = sliceCap;
    marks_.clear();
    dtrail_.clear();
    itrail_.clear();
    propagations = removals = 0;
    if (level == ConsistencyLevel::None || p.modelKind != 0) return false;
    n_ = p.numVars;
    if (chain) {
        // The variables in their own order, each subtree all that follows.
        position_.resize(n_);
        for (int v = 0; v < n_; ++v) position_[v] = v;
        subtreeLast_.assign(n_, n_ - 1);
    } else {
        // The caller's order must give every variable both a position and a subtree end.
        if (static_cast<int>(p.position.size()) != n_ ||
            static_cast<int>(p.subtreeLast.size()) != n_)
            return false;
        position_ = p.position;
        subtreeLast_ = p.subtreeLast;
    }
    varAt_.assign(n_, 0);
    for (int v = 0; v < n_; ++v) varAt_[position_[v]] = v;
    domain_ = p.domainSizes;
    // unaryAt_ gives each variable its first slot in the flat per-value arrays: domain sizes {3,
    // 2, 4} give {0, 3, 5, 9}, the last entry being the total.
    unaryAt_.assign(n_ + 1, 0);
    int maxDomain = 1;
    for (int v = 0; v < n_; ++v) {
        // Outside the chain, evidence or an assigned variable makes the build give up with false,
        // without proving anything empty; the chain instead prunes evidence further down.
        if (!chain && (p.isEvidence(v) || p.isAssigned(v))) return false;
        unaryAt_[v + 1] = unaryAt_[v] + domain_[v];
        maxDomain = std::max(maxDomain, domain_[v]);
    }
    unary_.assign(unaryAt_[n_], 0.0);
    alive_.assign(unaryAt_[n_], 1);
    aliveCount_ = domain_;
    value_.assign(n_, -1);
    fn_.clear();
    scope_.clear();
    stride_.clear();
    deltaAt_.clear();
    delta_.clear();
    cost_.clear();
    std::vector<double> offset(n_, 0.0);
    int maxArity = 1;
    for (const auto& f : p.functions) {
        if (f->arity == 0) return false;
        // A cost is log10 of the table's largest entry minus log10 of the entry, so every cost is
        // 0 or more and a zero entry costs infinity. Entries {0.5, 0.05, 0} have top about -0.301
        // and costs 0, 1 and infinity. The tops are summed per bucket into offset, so offset minus
        // total cost is the log10 of the product of entries.
        double top = -kInf;
        for (double e : f->table) {
            if (!(e >= 0)) return false;  // negative or NaN
            if (e > 0) top = std::max(top, std::log10(e));
        }
        if (top == -kInf) {  // an all-zero table: no solution
            provedEmpty_ = true;
            return false;
        }
        // A table's bucket is the deepest position in its scope; its top is counted there.
        int bucketPos = 0;
        for (int v : f->scope) bucketPos = std::max(bucketPos, position_[v]);
        offset[bucketPos] += top;
        if (f->arity == 1) {
            const int Y = f->scope[0];
            for (int y = 0; y < domain_[Y]; ++y) {
                const double e = f->table[y];
                double& u = unary_[unaryAt_[Y] + y];
                // Unary tables are folded straight into unary_, summed over all of a variable's
                // unary tables; a zero entry makes the value infinite, and an infinite cost stays
                // infinite through later sums.
                u = e > 0 ? u + (top - std::log10(e)) : kInf;
            }
            continue;
        }
        Fn g;
        g.arity = f->arity;
        g.scopeAt = static_cast<int>(scope_.size());
        g.costAt = static_cast<int64_t>(cost_.size());
        g.bucketPos = bucketPos;
        g.open = f->arity;
        for (int i = 0; i < f->arity; ++i) {
            scope_.push_back(f->scope[i]);
            stride_.push_back(f->strideAt(i));
            deltaAt_.push_back(static_cast<int>(delta_.size()));
            // Each scope position gets its own delta row, as long as its variable's domain and
            // starting at zero.
            delta_.resize(delta_.size() + domain_[f->scope[i]], 0.0);
        }
        for (double e : f->table) cost_.push_back(e > 0 ? top - std::log10(e) : kInf);
        maxArity = std::max(maxArity, f->arity);
        fn_.push_back(g);
    }
    // Evidence leaves its variable one value.
    if (chain)
        for (int v = 0; v < n_; ++v)
            if (p.isEvidence(v))
                for (int y = 0; y < domain_[v]; ++y)
                    if (y != p.getValue(v) && alive_[unaryAt_[v] + y] != 0) {
                        alive_[unaryAt_[v] + y] = 0;
                        --aliveCount_[v];
                    }
    // Values of infinite unary cost go before anything else.
    for (int v = 0; v < n_; ++v)
        for (int y = 0; y < domain_[v]; ++y)
            if (unary_[unaryAt_[v] + y] == kInf) {
                // The cost is zeroed and the value removed; a value that evidence already removed
                // is not counted twice.
                unary_[unaryAt_[v] + y] = 0;
                if (alive_[unaryAt_[v] + y] == 0) continue;
                alive_[unaryAt_[v] + y] = 0;
                --aliveCount_[v];
            }
    // occurrenceAt_ and occurrence_ list, per variable, every (table, scope position) it appears
    // in: counts are shifted one slot right and summed into starts, then fill places each entry at
    // its variable's next free slot.
    occurrenceAt_.assign(n_ + 1, 0);
    for (const Fn& g : fn_)
        for (int i = 0; i < g.arity; ++i) ++occurrenceAt_[scope_[g.scopeAt + i] + 1];
    for (int v = 0; v < n_; ++v) occurrenceAt_[v + 1] += occurrenceAt_[v];
    occurrence_.assign(occurrenceAt_[n_], Occurrence{0, 0});
    {
        std::vector<int> fill(occurrenceAt_.begin(), occurrenceAt_.end() - 1);
        for (int f = 0; f < static_cast<int>(fn_.size()); ++f)
            for (int i = 0; i < fn_[f].arity; ++i)
                occurrence_[fill[scope_[fn_[f].scopeAt + i]]++] = Occurrence{f, i};
    }
    fenwick_.assign(n_ + 1, 0.0);
    // offsetPrefix_[q] sums the tops bucketed at positions 0 to q, so a subtree's offset is the
    // difference of two entries.
    offsetPrefix_.assign(n_, 0.0);
    // offset[] is indexed by bucket position.
    for (int q = 0; q < n_; ++q)
        offsetPrefix_[q] = (q > 0 ? offsetPrefix_[q - 1] : 0.0) + offset[q];

    fnQueue_.clear();
    fnQueue_.reserve(fn_.size());
    fnQueued_.assign(fn_.size(), 0);
    dacHeap_.clear();
    dacHeap_.reserve(n_);
    dacQueued_.assign(n_, 0);
    scratchA_.assign(maxDomain, 0.0);
    scratchB_.assign(maxDomain, 0.0);
    // scratchAll_ holds one least cost per value of every open scope variable of a table: at most
    // the largest domain times the largest arity.
    scratchAll_.assign(static_cast<size_t>(maxDomain) * maxArity, 0.0);
    minAt_.assign(maxArity, 0);
    tuple_.assign(maxArity, 0);
    openPos_.assign(maxArity, 0);
    openDelta_.assign(maxArity, nullptr);

    // The root: every table projected, every variable made node consistent,
    // and with the directional part every variable swept.
    for (int v = 0; v < n_; ++v)
        if (aliveCount_[v] == 0 || !nodeConsistency(v)) {
            // A variable with no live value left proves that the model has no solution.
            provedEmpty_ = true;
            return false;
        }
    for (int f = 0; f < static_cast<int>(fn_.size()); ++f) {
        fnQueue_.push_back(f);
        fnQueued_[f] = 1;
    }
    if (level_ == ConsistencyLevel::Directional)
        for (int v = 0; v < n_; ++v) {
            dacHeap_.push_back(position_[v]);
            dacQueued_[position_[v]] = 1;
        }
    // std::make_heap builds a max-heap, so propagate sweeps the deepest position first.
    std::make_heap(dacHeap_.begin(), dacHeap_.end());
    // The root runs without a slice cap; sliceCap_ limits only the propagation that follows
    // assign.
    const bool ok = propagate(std::numeric_limits<int64_t>::max());
    provedEmpty_ = !ok;
    // The root state is the floor undo never goes below.
    dtrail_.clear();
    itrail_.clear();
    built_ = ok;
    return ok;
}

// Calls visit once for each tuple of f whose assigned variables take their values and whose open
// variables take live values, passing the stored cost minus the deltas of the tuple's values. Open
// variables advance like an odometer, last fastest, skipping dead values: live values {0, 2} and
// {1} give (0, 1) then (2, 1). Nothing is visited when an open variable has no live value. The
// tuple lives in tuple_, so visit must not start another enumeration.
template <class Visit>
void SoftArcConsistency::forEachLive(int f, Visit&& visit) {
    const Fn& g = fn_[f];
    const int* scope = scope_.data() + g.scopeAt;
    const int* stride = stride_.data() + g.scopeAt;
    const int* dAt = deltaAt_.data() + g.scopeAt;
    int k = 0;
    int64_t index = 0;
    double fixed = 0;
    int* t = tuple_.data();
    for (int i = 0; i < g.arity; ++i) {
        const int v = scope[i];
        if (value_[v] >= 0) {
            t[i] = value_[v];
            index += static_cast<int64_t>(value_[v]) * stride[i];
            // The deltas of assigned variables are the same for every tuple visited, so they are
            // summed once into fixed.
            fixed += delta_[dAt[i] + value_[v]];
        } else {
            openPos_[k] = i;
            openDelta_[k] = delta_.data() + dAt[i];
            ++k;
        }
    }
    for (int j = 0; j < k; ++j) {
        const int i = openPos_[j];
        const int* live = alive_.data() + unaryAt_[scope[i]];
        int a = 0;
        while (a < domain_[scope[i]] && live[a] == 0) ++a;
        if (a == domain_[scope[i]]) return;
        t[i] = a;
        index += static_cast<int64_t>(a) * stride[i];
    }
    const double* cost = cost_.data() + g.costAt;
    while (true) {
        double c = cost[index] - fixed;
        for (int j = 0; j < k; ++j) c -= openDelta_[j][t[openPos_[j]]];
        visit(static_cast<const int*>(t), c);
        int j = k - 1;
        for (; j >= 0; --j) {
            const int i = openPos_[j];
            const int v = scope[i];
            const int* live = alive_.data() + unaryAt_[v];
            int a = t[i] + 1;
            while (a < domain_[v] && live[a] == 0) ++a;
            // The digit's share of index is taken out before it is replaced, whether it advances
            // or wraps to its first live value and carries.
            index -= static_cast<int64_t>(t[i]) * stride[i];
            if (a < domain_[v]) {
                t[i] = a;
                index += static_cast<int64_t>(a) * stride[i];
                break;
            }
            a = 0;
            while (live[a] == 0) ++a;
            t[i] = a;
            index += static_cast<int64_t>(a) * stride[i];
        }
        if (j < 0) return;
    }
}

// Product of the live counts of the open variables; once it passes sliceCap_ the partial product
// is returned, so the size is exact only up to that cap.
int64_t SoftArcConsistency::liveSlice(int f) const {
    const Fn& g = fn_[f];
    int64_t size = 1;
    for (int i = 0; i < g.arity; ++i) {
        const int v = scope_[g.scopeAt + i];
        if (value_[v] >= 0) continue;
        size *= aliveCount_[v];
        if (size > sliceCap_) return size;
    }
    return size;
}

void SoftArcConsistency::removeValue(int Y, int y) {
    setInt(alive_[unaryAt_[Y] + y], 0);
    setInt(aliveCount_[Y], aliveCount_[Y] - 1);
    ++removals;
    // The other tables over Y may have lost the support of a value.
    if (level_ < ConsistencyLevel::Arc) return;
    for (int o = occurrenceAt_[Y]; o < occurrenceAt_[Y + 1]; ++o) {
        const int f = occurrence_[o].fn;
        if (!fnQueued_[f] && fn_[f].open >= 2) {
            fnQueued_[f] = 1;
            fnQueue_.push_back(f);
        }
    }
}

// Live costs {2, 0.5} give a least of 0.5: they become {1.5, 0} and 0.5 is added at Y's position
// in the Fenwick tree, raising every bound whose range covers it. False only when Y has no live
// value.
bool SoftArcConsistency::nodeConsistency(int Y) {
    if (aliveCount_[Y] == 0) return false;
    double* u = unary_.data() + unaryAt_[Y];
    const int* live = alive_.data() + unaryAt_[Y];
    double least = kInf;
    for (int y = 0; y < domain_[Y]; ++y)
        if (live[y] != 0) least = std::min(least, u[y]);
    if (least <= kShiftEpsilon) return true;
    for (int y = 0; y < domain_[Y]; ++y)
        if (live[y] != 0) setDouble(u[y], std::max(0.0, u[y] - least));
    addAtPosition(position_[Y], least);
    return true;
}

// Finds, for each live value y of scope position j, the least current cost m[y] over live tuples
// with that value. A value with no finite tuple has no support and is removed; otherwise m[y] is
// added to delta[y] and u[y], and since forEachLive subtracts delta, every tuple with that value
// then costs m[y] less. A raised variable is passed to node consistency and, at the Directional
// level, queued for a sweep.
bool SoftArcConsistency::project(int f, int j) {
    const Fn& g = fn_[f];
    const int Y = scope_[g.scopeAt + j];
    const int d = domain_[Y];
    double* m = scratchA_.data();
    std::fill(m, m + d, kInf);
    forEachLive(f, [m, j](const int* t, double c) {
        if (c < m[t[j]]) m[t[j]] = c;
    });
    double* delta = delta_.data() + deltaAt_[g.scopeAt + j];
    double* u = unary_.data() + unaryAt_[Y];
    const int* live = alive_.data() + unaryAt_[Y];
    bool raised = false;
    for (int y = 0; y < d; ++y) {
        if (live[y] == 0) continue;
        if (m[y] == kInf) {
            removeValue(Y, y);
        } else if (m[y] > kShiftEpsilon) {
            setDouble(delta[y], delta[y] + m[y]);
            setDouble(u[y], u[y] + m[y]);
            raised = true;
        }
    }
    // False once every value of Y has gone.
    if (aliveCount_[Y] == 0) return false;
    if (raised) {
        if (level_ == ConsistencyLevel::Directional && !dacQueued_[position_[Y]]) {
            dacQueued_[position_[Y]] = 1;
            dacHeap_.push_back(position_[Y]);
            std::push_heap(dacHeap_.begin(), dacHeap_.end());
        }
        return nodeConsistency(Y);
    }
    return true;
}

bool SoftArcConsistency::projectAll(int f) {
    const Fn& g = fn_[f];
    const int* scope = scope_.data() + g.scopeAt;
    // One pass finds the least cost of every open variable's values; while
    // no projection changes the table, each stays exact, and most find
    // nothing to move.
    double* m = scratchAll_.data();
    // minAt_ gives each open scope variable its offset in scratchAll_; assigned variables get none
    // and are skipped throughout.
    int open = 0;
    for (int i = 0; i < g.arity; ++i) {
        if (value_[scope[i]] >= 0) continue;
        minAt_[i] = open;
        open += domain_[scope[i]];
    }
    std::fill(m, m + open, kInf);
    const int arity = g.arity;
    const int* minAt = minAt_.data();
    const int* value = value_.data();
    forEachLive(f, [m, minAt, value, scope, arity](const int* t, double c) {
        for (int i = 0; i < arity; ++i) {
            if (value[scope[i]] >= 0) continue;
            double& s = m[minAt[i] + t[i]];
            if (c < s) s = c;
        }
    });
    for (int i = 0; i < g.arity; ++i) {
        const int Y = scope[i];
        if (value_[Y] >= 0) continue;
        const double* mine = m + minAt_[i];
        const int* live = alive_.data() + unaryAt_[Y];
        // A variable has something to move when a live value has no support or a least cost above
        // kShiftEpsilon; variables before the first such one are left alone, since project would
        // change nothing for them.
        bool moves = false;
        for (int y = 0; y < domain_[Y] && !moves; ++y)
            moves = live[y] != 0 && (mine[y] == kInf || mine[y] > kShiftEpsilon);
        if (!moves) continue;
        // The table changes: the rest are projected one at a time.
        for (int j = i; j < g.arity; ++j)
            if (value_[scope[j]] < 0 && !project(f, j)) return false;
        return true;
    }
    return true;
}

// Moves unary cost of Y into the table and then projects it onto Z. With binary Z and Y, every
// table cost 0 and u[Y] = {1, 3}: alpha is 1 for both values of Z and extend is 1 for both values
// of Y, so u[Y] becomes {0, 2}, every tuple then costs 1, and project adds 1 to each value of Z.
bool SoftArcConsistency::directional(int f, int z, int y) {
    const Fn& g = fn_[f];
    const int Z = scope_[g.scopeAt + z];
    const int Y = scope_[g.scopeAt + y];
    double* u = unary_.data() + unaryAt_[Y];
    const int* live = alive_.data() + unaryAt_[Y];
    bool anyCost = false;
    for (int b = 0; b < domain_[Y]; ++b)
        if (live[b] != 0 && u[b] > kShiftEpsilon) anyCost = true;
    if (!anyCost) return true;
    // alpha(a): the least cost of Z = a with Y's unary costs; E(b): how much
    // of u[Y](b) the table needs so that alpha can be taken out of it.
    double* alpha = scratchA_.data();
    double* extend = scratchB_.data();
    std::fill(alpha, alpha + domain_[Z], kInf);
    std::fill(extend, extend + domain_[Y], 0.0);
    forEachLive(f, [alpha, u, z, y](const int* t, double c) {
        const double s = c + u[t[y]];
        if (s < alpha[t[z]]) alpha[t[z]] = s;
    });
    forEachLive(f, [alpha, extend, z, y](const int* t, double c) {
        const double a = alpha[t[z]];
        if (a == kInf || c == kInf) return;
        // extend[b] is the largest shortfall alpha minus cost over tuples with Y = b: what the
        // table must gain there so that none of those tuples falls below alpha. It is capped by
        // u[b] below.
        if (a - c > extend[t[y]]) extend[t[y]] = a - c;
    });
    double* delta = delta_.data() + deltaAt_[g.scopeAt + y];
    bool moved = false;
    for (int b = 0; b < domain_[Y]; ++b) {
        if (live[b] == 0) continue;
        // Lowering delta raises every tuple with Y = b by e, exactly what u[b] loses, so the total
        // cost of each assignment is unchanged.
        const double e = std::min(extend[b], u[b]);
        if (e <= kShiftEpsilon) continue;
        setDouble(delta[b], delta[b] - e);
        setDouble(u[b], u[b] - e);
        moved = true;
    }
    return !moved || project(f, z);
}

// Drains the table queue last in, first out, then takes the deepest queued position from the heap
// and sweeps its tables; whatever that sweep queues is drained before the next position, and the
// loop ends when both are empty or a domain empties. Tables whose live slice exceeds cap are
// skipped.
bool SoftArcConsistency::propagate(int64_t cap) {
    while (true) {
        while (!fnQueue_.empty()) {
            const int f = fnQueue_.back();
            fnQueue_.pop_back();
            fnQueued_[f] = 0;
            const Fn& g = fn_[f];
            if (g.open == 0) continue;
            // At the Node level only tables with one open variable are projected, which moves
            // their cost into that variable's unary costs.
            if (level_ == ConsistencyLevel::Node && g.open != 1) continue;
            if (liveSlice(f) > cap) continue;
            if (!projectAll(f)) return false;
        }
        if (dacHeap_.empty()) return true;
        std::pop_heap(dacHeap_.begin(), dacHeap_.end());
        const int q = dacHeap_.back();
        dacHeap_.pop_back();
        dacQueued_[q] = 0;
        const int Y = varAt_[q];
        if (value_[Y] >= 0) continue;
        for (int o = occurrenceAt_[Y]; o < occurrenceAt_[Y + 1]; ++o) {
            const int f = occurrence_[o].fn;
            const Fn& g = fn_[f];
            if (g.open < 2) continue;
            // Y must be the deepest open variable of the table.
            bool deepest = true;
            for (int i = 0; i < g.arity && deepest; ++i) {
                const int v = scope_[g.scopeAt + i];
                if (value_[v] < 0 && position_[v] > q) deepest = false;
            }
            if (!deepest || liveSlice(f) > cap) continue;
            // Y is the deepest open variable, so each extension moves its cost toward a shallower
            // position; occurrence_[o].index is Y's place in the scope.
            for (int i = 0; i < g.arity; ++i) {
                const int v = scope_[g.scopeAt + i];
                if (v != Y && value_[v] < 0 && !directional(f, i, occurrence_[o].index))
                    return false;
            }
        }
    }
}

// The mark is pushed before anything else, so even a call that fails at once must be paired with
// an undo. False when x is already removed or propagation empties a domain.
bool SoftArcConsistency::assign(int X, int x) {
    marks_.emplace_back(dtrail_.size(), itrail_.size());
    ++propagations;
    if (alive_[unaryAt_[X] + x] == 0) return false;
    setInt(value_[X], x);
    for (int o = occurrenceAt_[X]; o < occurrenceAt_[X + 1]; ++o) {
        const int f = occurrence_[o].fn;
        Fn& g = fn_[f];
        setInt(g.open, g.open - 1);
        if (g.open == 0) continue;
        // What the table had moved to X comes back into its bucket's bound.
        const double back = delta_[deltaAt_[g.scopeAt + occurrence_[o].index] + x];
        if (back != 0) addAtPosition(g.bucketPos, back);
        // At the Arc level or above every table over X is queued; below it, only tables left with
        // one open variable.
        if ((level_ >= ConsistencyLevel::Arc || g.open == 1) && !fnQueued_[f]) {
            fnQueued_[f] = 1;
            fnQueue_.push_back(f);
        }
    }
    // Unlike the root, propagation after an assign honours sliceCap_.
    const bool ok = propagate(sliceCap_);
    if (!ok) {
        // Queues are scratch: a failed propagation leaves them for the next.
        for (int f : fnQueue_) fnQueued_[f] = 0;
        fnQueue_.clear();
        for (int q : dacHeap_) dacQueued_[q] = 0;
        dacHeap_.clear();
    }
    return ok;
}

// Writes saved values back newest first down to the last mark, so a slot written several times
// since then ends with its value from before the mark. Build clears marks and trails, so undo
// never goes below the root state.
void SoftArcConsistency::undo() {
    if (marks_.empty()) return;
    const auto [dMark, iMark] = marks_.back();
    marks_.pop_back();
    while (dtrail_.size() > dMark) {
        *dtrail_.back().first = dtrail_.back().second;
        dtrail_.pop_back();
    }
    while (itrail_.size() > iMark) {
        *itrail_.back().first = itrail_.back().second;
        itrail_.pop_back();
    }
}

void SoftArcConsistency::undoAll() {
    while (!marks_.empty()) undo();
}

// The Fenwick tree is 1-based, position pos being index pos + 1. With n_ = 8, adding at position 2
// updates indexes 3, 4 and 8, and prefix(2) sums indexes 3 and 2.
void SoftArcConsistency::addAtPosition(int pos, double v) {
    for (int i = pos + 1; i <= n_; i += i & -i) setDouble(fenwick_[i], fenwick_[i] + v);
}

double SoftArcConsistency::prefix(int pos) const {
    double s = 0;
    for (int i = pos + 1; i > 0; i -= i & -i) s += fenwick_[i];
    return s;
}

// A subtree's positions run from position_[Y] to subtreeLast_[Y], so its cost is the difference of
// two prefix sums; the clamp keeps rounding from making it negative.
double SoftArcConsistency::subtreeCost(int Y) const {
    const int first = position_[Y];
    const double c = prefix(subtreeLast_[Y]) - (first > 0 ? prefix(first - 1) : 0.0);
    return std::max(0.0, c);
}

// Offset minus cost, loosened by a margin that grows with both: offset -2 and cost 1.5 give -3.5 +
// 4.5e-9.
double SoftArcConsistency::subtreeLog10Bound(int Y) const {
    const int first = position_[Y];
    const double offset =
        offsetPrefix_[subtreeLast_[Y]] - (first > 0 ? offsetPrefix_[first - 1] : 0.0);
    const double cost = subtreeCost(Y);
    return offset - cost + kBoundMargin * (1 + std::fabs(offset) + cost);
}

// The same bound with y's unary cost taken off as well.
double SoftArcConsistency::subtreeLog10Bound(int Y, int y) const {
    const int first = position_[Y];
    const double offset =
        offsetPrefix_[subtreeLast_[Y]] - (first > 0 ? offsetPrefix_[first - 1] : 0.0);
    const double cost = subtreeCost(Y) + unaryCost(Y, y);
    return offset - cost + kBoundMargin * (1 + std::fabs(offset) + cost);
}

// The cost summed over every position, clamped at 0.
double SoftArcConsistency::rootCost() const { return n_ > 0 ? std::max(0.0, prefix(n_ - 1)) : 0; }

// Dominated values are removed without removeValue, so they queue nothing; every table is queued
// here instead and propagated with no slice cap. Repeats until a pass removes nothing, totalling
// the removals in removed; false when propagation empties a domain.
bool SoftArcConsistency::eliminateDeadEnds(int& removed) {
    removed = 0;
    while (true) {
        const int now = removeDominatedValues();
        if (now == 0) return true;
        removed += now;
        // The removals may take supports away: arc consistency again.
        for (int f = 0; f < static_cast<int>(fn_.size()); ++f)
            if (!fnQueued_[f]) {
                fnQueued_[f] = 1;
                fnQueue_.push_back(f);
            }
        if (!propagate(std::numeric_limits<int64_t>::max())) return false;
    }
}

int SoftArcConsistency::removeDominatedValues() {
    int removed = 0;
    std::vector<double> worst;  // per occurrence: the least of g'(a, t) - g'(b, t)
    for (int X = 0; X < n_; ++X) {
        if (value_[X] >= 0) continue;
        const int d = domain_[X];
        for (int a = d - 1; a >= 0; --a) {
            // A value goes only while another stays alive, so this never empties a domain; values
            // are tried from the highest down.
            if (aliveCount_[X] < 2) break;
            if (alive_[unaryAt_[X] + a] == 0) continue;
            for (int b = 0; b < d; ++b) {
                if (b == a || alive_[unaryAt_[X] + b] == 0) continue;
                // Replacing a by b in any assignment changes its cost by
                // u(b) - u(a) plus, per table over X, g'(b, t) - g'(a, t):
                // a goes when that is negative whatever t is.
                double gain = unaryCost(X, a) - unaryCost(X, b);
                // leastDifference never returns plus infinity, so once gain is minus infinity no
                // later table can raise it, and the loop stops.
                for (int o = occurrenceAt_[X]; o < occurrenceAt_[X + 1] && gain > -kInf; ++o)
                    gain += leastDifference(occurrence_[o].fn, occurrence_[o].index, a, b);
                // Ties stay: only a value worse by more than rounding goes.
                const double margin = kBoundMargin * (1 + std::fabs(unaryCost(X, a)));
                if (gain > margin) {
                    setInt(alive_[unaryAt_[X] + a], 0);
                    setInt(aliveCount_[X], aliveCount_[X] - 1);
                    ++removed;
                    break;
                }
            }
        }
    }
    return removed;
}

// Scans the live tuples of f with X = a and reads the same tuple at X = b by moving b - a strides
// in the stored table. Only X's deltas are subtracted, because the other variables' deltas are
// equal in both tuples and cancel. Tuples infinite at both values are skipped; with none counted,
// or only infinite differences, the result is 0.
double SoftArcConsistency::leastDifference(int f, int j, int a, int b) {
    const Fn& g = fn_[f];
    const int stride = stride_[g.scopeAt + j];
    const double* delta = delta_.data() + deltaAt_[g.scopeAt + j];
    const double* cost = cost_.data() + g.costAt;
    double least = kInf;
    // Every live tuple with X = a, compared with the same tuple at X = b.
    forEachLive(f, [&](const int* t, double) {
        if (t[j] != a) return;
        int64_t index = 0;
        for (int i = 0; i < g.arity; ++i)
            index += static_cast<int64_t>(t[i]) * stride_[g.scopeAt + i];
        const double ca = cost[index];
        const double cb = cost[index + static_cast<int64_t>(b - a) * stride];
        if (ca == kInf && cb == kInf) return;
        const double diff = (ca - delta[a]) - (cb - delta[b]);
        if (diff < least) least = diff;
    });
    return least == kInf ? 0.0 : least;
}

void SoftArcConsistency::liveValues(LiveValues& out) const {
    out.feasible = true;
    // out.live is flat: a value's flag sits at its variable's offset plus the value, as in
    // unaryAt_.
    out.offset.assign(unaryAt_.begin(), unaryAt_.end() - 1);
    out.live.assign(alive_.size(), 0);
    for (size_t k = 0; k < alive_.size(); ++k) out.live[k] = alive_[k] != 0 ? 1 : 0;
    out.liveCount = aliveCount_;
}

// Unary and delta costs, the Fenwick tree, live flags and counts, assigned values and open counts,
// in that order; their lengths are set by build, so two snapshots compare element by element.
std::vector<double> SoftArcConsistency::snapshot() const {
    std::vector<double> s;
    s.insert(s.end(), unary_.begin(), unary_.end());
    s.insert(s.end(), delta_.begin(), delta_.end());
    s.insert(s.end(), fenwick_.begin(), fenwick_.end());
    for (int a : alive_) s.push_back(a);
    for (int a : aliveCount_) s.push_back(a);
    for (int a : value_) s.push_back(a);
    for (const Fn& g : fn_) s.push_back(g.open);
    return s;
}
