#include "model/elimination_kernel.h"

#include <algorithm>
#include <array>

#include "model/function.h"
#include "model/problem.h"
#include "model/value_scale.h"

namespace {

// Entries per block: the block buffers and the block's share of every table
// stay in the first-level cache.
constexpr int kBlock = 512;

// A result of fewer than 2^31 entries has at most 30 variables of two or
// more values; v makes 31.
constexpr int kMaxDims = 32;

// How a table's entries of one block lie relative to the block's first one.
enum Access : int {
    kBroadcast,  // one entry for the whole block
    kUnit,       // block entry i at offset i
    kStrided,    // at offset i * stride
    kListed,     // at a precomputed offset
};

struct Reader {
    int access;
    int stride;
    int listAt;  // kListed: first of its offsets in Scratch::lists
};

// The loop nest. A dimension is a variable of M with two or more values, or
// v itself when all its values are evaluated; dimensions are numbered
// innermost first. The block is dimensions 0..K-1; the outer ones are
// stepped by an odometer. When v is not among the block's dimensions, each
// block is evaluated once per value of v instead.
struct Scratch {
    std::vector<int> rawSize;     // unsorted dimensions
    std::vector<int> rawStrides;  // [dim * tables + t]; the result is table nf
    std::vector<int> order;
    std::vector<int> dimSize;     // sorted
    std::vector<int> strides;     // sorted, [dim * tables + t]
    std::vector<Reader> readers;  // per table, the result last
    std::vector<int> lists;
    std::vector<int> base;         // per table: index of the block's first entry
    std::vector<int> carry;        // [outer dim * tables + t]
    std::vector<int> valueOffset;  // [value * nf + f], v outside the block
    std::vector<const double*> tables;
    std::vector<double> sums;
    std::vector<double> folded;
};

thread_local Scratch tls;
thread_local std::vector<const Function*> tlsRead;  // foldMaxMarginal's tables

// The plain enumeration's folds, one per elimination and combination.
struct FoldMax {
    static double apply(double g, double c) { return g < c ? c : g; }
};
struct FoldMin {
    static double apply(double g, double c) { return c < g ? c : g; }
};
struct FoldSumOfCosts {
    static double apply(double g, double c) { return g + c; }
};
struct FoldSumOfLogs {
    static double apply(double g, double c) { return logSum10(g, c); }
};
struct FoldNothing {
    static double apply(double g, double) { return g; }
};

// What one table's pass over a block does with its entries e[i]. The
// combination of every entry is formed in list order from 0, exactly as the
// enumeration forms it; when v is outside the block the last table folds it
// in on the way.
enum Role : int {
    kFirst,  // sums[i] := 0 + e[i]
    kInner,  // sums[i] += e[i]
    kLast,   // folded[i] := fold(folded[i], sums[i] + e[i])
    kOnly,   // folded[i] := fold(folded[i], 0 + e[i])
    kMinus,  // sums[i] := sums[i] - e[i], minus infinity where e[i] is
};

template <int R, class Fold>
inline void combineEntry(double* __restrict sums, double* __restrict folded, int i, double e) {
    if (R == kFirst) sums[i] = kScaledIdentity + e;
    if (R == kInner) sums[i] += e;
    if (R == kLast) folded[i] = Fold::apply(folded[i], sums[i] + e);
    if (R == kOnly) folded[i] = Fold::apply(folded[i], kScaledIdentity + e);
    if (R == kMinus) sums[i] = e == kLogZero ? kLogZero : sums[i] - e;
}

template <int R, class Fold>
void addTable(double* __restrict sums, double* __restrict folded, int P, const double* __restrict a,
              const Reader& r, const int* lists) {
    switch (r.access) {
        case kBroadcast: {
            const double x = a[0];
            for (int i = 0; i < P; ++i) combineEntry<R, Fold>(sums, folded, i, x);
            break;
        }
        case kUnit:
            for (int i = 0; i < P; ++i) combineEntry<R, Fold>(sums, folded, i, a[i]);
            break;
        case kStrided: {
            const int s = r.stride;
            for (int i = 0; i < P; ++i) combineEntry<R, Fold>(sums, folded, i, a[i * s]);
            break;
        }
        default: {
            const int* __restrict at = lists + r.listAt;
            for (int i = 0; i < P; ++i) combineEntry<R, Fold>(sums, folded, i, a[at[i]]);
            break;
        }
    }
}

struct Plan {
    int nf;          // tables read, the subtracted one included
    int P;           // table entries per block (v's values included when inside)
    int outerBegin;  // first dimension stepped by the odometer (K)
    int numDims;
    bool vInBlock;
    int below;      // v inside: entries of the block dimensions inside v
    int dv;         // v inside: its domain size
    int numValues;  // v outside: values evaluated per block
    double initial;
    double* out;
    // Max-marginal: the last table is subtracted, not added (when
    // minusLast), and every tuple is folded by max into the result entry
    // it falls on instead of written.
    bool marginal = false;
    bool minusLast = false;
};

// Steps the outer odometer: dimension d moves on and the ones inside it
// (already walked through) go back to 0, in one carry per table. False when
// every block has been visited.
bool stepOuter(const Plan& plan, Scratch& s, std::array<int, kMaxDims>& counter) {
    const int tables = plan.nf + 1;
    for (int d = plan.outerBegin; d < plan.numDims; ++d) {
        const int slot = d - plan.outerBegin;
        if (++counter[slot] < s.dimSize[d]) {
            const int* carry = s.carry.data() + static_cast<size_t>(slot) * tables;
            for (int t = 0; t < tables; ++t) s.base[t] += carry[t];
            return true;
        }
        counter[slot] = 0;
    }
    return false;
}

inline void foldMaxInto(double& o, double c) {
    if (c > o) o = c;
}

// v inside the block: sums holds the combination for every (entry, value);
// fold the values of each result entry in increasing order.
template <class Fold>
void foldValues(const Plan& plan, const double* __restrict sums, double* __restrict folded) {
    const int below = plan.below, dv = plan.dv;
    const int above = plan.P / (below * dv);
    if (below == 1) {
        for (int o = 0; o < above; ++o) {
            double g = plan.initial;
            for (int j = 0; j < dv; ++j) g = Fold::apply(g, sums[o * dv + j]);
            folded[o] = g;
        }
        return;
    }
    for (int o = 0; o < above; ++o) {
        double* __restrict g = folded + o * below;
        for (int i = 0; i < below; ++i) g[i] = plan.initial;
        for (int j = 0; j < dv; ++j) {
            const double* __restrict c = sums + (o * dv + j) * below;
            for (int i = 0; i < below; ++i) g[i] = Fold::apply(g[i], c[i]);
        }
    }
}

// Needs at least one table (without tables the work is small).
template <class Fold>
void runBlocks(const Plan& plan, Scratch& s) {
    const int nf = plan.nf;
    const int P = plan.P;
    const int results = plan.vInBlock ? P / plan.dv : P;
    double* sums = s.sums.data();
    double* folded = s.folded.data();
    const int* lists = s.lists.data();
    int* base = s.base.data();
    const Reader* readers = s.readers.data();
    auto entries = [&](int f, int offset) { return s.tables[f] + base[f] + offset; };
    std::array<int, kMaxDims> counter{};
    while (true) {
        if (plan.vInBlock) {
            for (int f = 0; f < nf; ++f) {
                if (f == 0)
                    addTable<kFirst, Fold>(sums, folded, P, entries(f, 0), readers[f], lists);
                else
                    addTable<kInner, Fold>(sums, folded, P, entries(f, 0), readers[f], lists);
            }
            foldValues<Fold>(plan, sums, folded);
        } else {
            std::fill(folded, folded + P, plan.initial);
            for (int k = 0; k < plan.numValues; ++k) {
                const int* offset = s.valueOffset.data() + static_cast<size_t>(k) * nf;
                if (nf == 1) {
                    addTable<kOnly, Fold>(sums, folded, P, entries(0, offset[0]), readers[0],
                                          lists);
                } else {
                    addTable<kFirst, Fold>(sums, folded, P, entries(0, offset[0]), readers[0],
                                           lists);
                    for (int f = 1; f < nf - 1; ++f)
                        addTable<kInner, Fold>(sums, folded, P, entries(f, offset[f]), readers[f],
                                               lists);
                    addTable<kLast, Fold>(sums, folded, P, entries(nf - 1, offset[nf - 1]),
                                          readers[nf - 1], lists);
                }
            }
        }

        const Reader& w = readers[nf];
        double* out = plan.out + base[nf];
        if (w.access == kListed) {
            const int* at = lists + w.listAt;
            for (int i = 0; i < results; ++i) out[at[i]] = folded[i];
        } else if (w.access == kStrided) {
            for (int i = 0; i < results; ++i) out[i * w.stride] = folded[i];
        } else {
            std::copy(folded, folded + results, out);
        }

        if (!stepOuter(plan, s, counter)) return;
    }
}

// The max-marginal's blocks: each tuple's combination in sums, then folded
// into the result entries the block's tuples fall on.
void runMarginalBlocks(const Plan& plan, Scratch& s) {
    const int nf = plan.nf;
    const int added = plan.minusLast ? nf - 1 : nf;
    const int P = plan.P;
    double* sums = s.sums.data();
    const int* lists = s.lists.data();
    const int* base = s.base.data();
    const Reader* readers = s.readers.data();
    auto entries = [&](int f) { return s.tables[f] + base[f]; };
    std::array<int, kMaxDims> counter{};
    while (true) {
        if (added == 0) std::fill(sums, sums + P, kScaledIdentity);
        for (int f = 0; f < added; ++f) {
            if (f == 0)
                addTable<kFirst, FoldMax>(sums, nullptr, P, entries(f), readers[f], lists);
            else
                addTable<kInner, FoldMax>(sums, nullptr, P, entries(f), readers[f], lists);
        }
        if (plan.minusLast)
            addTable<kMinus, FoldMax>(sums, nullptr, P, entries(added), readers[added], lists);

        const Reader& w = readers[nf];
        double* out = plan.out + base[nf];
        switch (w.access) {
            case kBroadcast:
                for (int i = 0; i < P; ++i) foldMaxInto(out[0], sums[i]);
                break;
            case kUnit:
                for (int i = 0; i < P; ++i) foldMaxInto(out[i], sums[i]);
                break;
            case kStrided:
                for (int i = 0; i < P; ++i) foldMaxInto(out[i * w.stride], sums[i]);
                break;
            default: {
                const int* at = lists + w.listAt;
                for (int i = 0; i < P; ++i) foldMaxInto(out[at[i]], sums[i]);
                break;
            }
        }
        if (!stepOuter(plan, s, counter)) return;
    }
}

// How table t reads a block over dimensions 0..K-1, skipping dimension
// skip (v, for the result).
Reader blockReader(Scratch& s, int tables, int t, int K, int skip) {
    std::array<int, kMaxDims> dims;
    int n = 0;
    for (int d = 0; d < K; ++d)
        if (d != skip) dims[n++] = d;
    auto stride = [&](int k) { return s.strides[dims[k] * tables + t]; };
    auto size = [&](int k) { return s.dimSize[dims[k]]; };
    bool affine = true;
    for (int k = 1; k < n && affine; ++k) affine = stride(k) == stride(k - 1) * size(k - 1);
    if (affine) {
        const int s0 = n > 0 ? stride(0) : 0;
        return {s0 == 0 ? kBroadcast : (s0 == 1 ? kUnit : kStrided), s0, 0};
    }
    // Dimension by dimension: the offsets so far, then again shifted by
    // each further value of the next dimension.
    const int at = static_cast<int>(s.lists.size());
    int length = 1;
    for (int k = 0; k < n; ++k) length *= size(k);
    s.lists.resize(at + length);
    int* list = s.lists.data() + at;
    list[0] = 0;
    int filled = 1;
    for (int k = 0; k < n; ++k) {
        const int step = stride(k);
        for (int c = 1; c < size(k); ++c)
            for (int i = 0; i < filled; ++i) list[c * filled + i] = list[i] + c * step;
        filled *= size(k);
    }
    return {kListed, 0, at};
}

// Small results (the dynamic heuristic's messages, low i-bounds): a plain
// odometer over the result in its own order, which costs next to nothing to
// set up. The dimensions are the unsorted ones, innermost first; v is not
// among them.
// Carries of the unsorted dimensions for the first `count` tables.
void rawCarries(Scratch& s, int tables, int numDims, int count) {
    s.carry.resize(static_cast<size_t>(numDims) * tables);
    for (int t = 0; t < count; ++t) {
        int undo = 0;
        for (int d = 0; d < numDims; ++d) {
            const int stride = s.rawStrides[d * tables + t];
            s.carry[d * tables + t] = stride - undo;
            undo += stride * (s.rawSize[d] - 1);
        }
    }
}

template <class Fold>
void walkSmall(const Plan& plan, Scratch& s) {
    const int nf = plan.nf;
    const int tables = nf + 1;
    const int numDims = plan.numDims;
    rawCarries(s, tables, numDims, nf);
    std::array<int, kMaxDims> counter{};
    int* base = s.base.data();
    const double* const* entries = s.tables.data();
    for (double* out = plan.out; out != plan.out + plan.P; ++out) {
        double g = plan.initial;
        for (int k = 0; k < plan.numValues; ++k) {
            const int* offset = s.valueOffset.data() + k * nf;
            double c = kScaledIdentity;
            for (int f = 0; f < nf; ++f) c += entries[f][base[f] + offset[f]];
            g = Fold::apply(g, c);
        }
        *out = g;
        for (int d = 0; d < numDims; ++d) {
            if (++counter[d] < s.rawSize[d]) {
                const int* carry = s.carry.data() + d * tables;
                for (int f = 0; f < nf; ++f) base[f] += carry[f];
                break;
            }
            counter[d] = 0;
        }
    }
}

// The max-marginal's plain odometer: the result's entry moves by its own
// carries.
void walkSmallMarginal(const Plan& plan, Scratch& s) {
    const int tables = plan.nf + 1;
    const int added = plan.minusLast ? plan.nf - 1 : plan.nf;
    const int numDims = plan.numDims;
    rawCarries(s, tables, numDims, tables);
    std::array<int, kMaxDims> counter{};
    int* base = s.base.data();
    const double* const* entries = s.tables.data();
    while (true) {
        double c = kScaledIdentity;
        for (int f = 0; f < added; ++f) c += entries[f][base[f]];
        if (plan.minusLast) {
            const double e = entries[added][base[added]];
            c = e == kLogZero ? kLogZero : c - e;
        }
        foldMaxInto(plan.out[base[plan.nf]], c);
        int d = 0;
        for (; d < numDims; ++d) {
            if (++counter[d] < s.rawSize[d]) {
                const int* carry = s.carry.data() + d * tables;
                for (int t = 0; t < tables; ++t) base[t] += carry[t];
                break;
            }
            counter[d] = 0;
        }
        if (d == numDims) return;
    }
}

// Below this many table reads the plain odometer is faster than planning
// blocks.
constexpr int kSmallWork = 256;

// The result is dense over M, or for a max-marginal (`into` given, v none
// and a single value) the table `into`, whose scope lies within M.
template <class Fold>
void eliminateWith(const Problem& p, int v, const Function* const* F, int nf,
                   const std::vector<int>& M, const int* values, int numValues, double initial,
                   double* out, const Function* into = nullptr, bool minusLast = false) {
    Scratch& s = tls;
    const int tables = nf + 1;
    const bool marginal = into != nullptr;

    // The variables of M with two or more values, innermost first.
    s.rawSize.clear();
    s.rawStrides.clear();
    // A max-marginal's tuples include the eliminated values: past int.
    long long size = 1;
    for (int i = static_cast<int>(M.size()) - 1; i >= 0; --i) {
        const int d = p.domainSizes[M[i]];
        if (d > 1) {
            s.rawSize.push_back(d);
            for (int f = 0; f < nf; ++f) s.rawStrides.push_back(F[f]->strideOf(M[i]));
            s.rawStrides.push_back(marginal ? into->strideOf(M[i]) : static_cast<int>(size));
        }
        size *= d;
    }
    int numDims = static_cast<int>(s.rawSize.size());

    // Each table's index at the first tuple: M and v at 0, every other
    // scope variable at its current value; and the offsets of v's values.
    s.base.assign(tables, 0);
    s.tables.resize(nf);
    s.valueOffset.resize(static_cast<size_t>(numValues) * nf);
    for (int f = 0; f < nf; ++f) {
        const Function& g = *F[f];
        s.tables[f] = g.table.data();
        int index = 0;
        for (int i = 0; i < g.arity; ++i) {
            const int w = g.scope[i];
            if (w != v && !std::binary_search(M.begin(), M.end(), w))
                index += p.value[w] * g.strideAt(i);
        }
        s.base[f] = index;
        const int sv = g.strideOf(v);
        for (int k = 0; k < numValues; ++k) s.valueOffset[k * nf + f] = values[k] * sv;
    }

    if (size * numValues * nf <= kSmallWork) {
        const Plan plan{nf,       static_cast<int>(size),
                        0,        numDims,
                        false,    1,
                        1,        numValues,
                        initial,  out,
                        marginal, minusLast};
        if (marginal)
            walkSmallMarginal(plan, s);
        else
            walkSmall<Fold>(plan, s);
        return;
    }

    // v is a dimension too when all its values are evaluated.
    const bool vDimension = numValues > 1 && numValues == p.domainSizes[v];
    if (vDimension) {
        s.rawSize.push_back(numValues);
        for (int f = 0; f < nf; ++f) s.rawStrides.push_back(F[f]->strideOf(v));
        s.rawStrides.push_back(0);
        ++numDims;
    }
    const int vRaw = vDimension ? numDims - 1 : -1;

    // Innermost first: the order of the largest table's strides; outside
    // them the variables it lacks, in the result's order.
    int largest = nf;
    for (int f = 0; f < nf; ++f)
        if (largest == nf || F[f]->tableSize > F[largest]->tableSize) largest = f;
    s.order.resize(numDims);
    for (int d = 0; d < numDims; ++d) s.order[d] = d;
    const int* raw = s.rawStrides.data();
    std::sort(s.order.begin(), s.order.end(), [&](int a, int b) {
        // A stride of 0 wraps around to the largest; v, without a place in
        // the result, comes after every variable that has one.
        const unsigned sa = raw[a * tables + largest] - 1u, sb = raw[b * tables + largest] - 1u;
        if (sa != sb) return sa < sb;
        return raw[a * tables + nf] - 1u < raw[b * tables + nf] - 1u;
    });

    // The block: whole inner dimensions while they fit (at least one).
    int K = 0;
    int P = 1;
    if (numDims > 0) {
        P = s.rawSize[s.order[0]];
        K = 1;
        while (K < numDims && P * s.rawSize[s.order[K]] <= kBlock) P *= s.rawSize[s.order[K++]];
    }
    // v outside the block is a loop over its values, not a dimension.
    int vAt = -1;
    for (int d = 0; d < K; ++d)
        if (s.order[d] == vRaw) vAt = d;
    if (vDimension && vAt < 0) {
        s.order.erase(std::find(s.order.begin(), s.order.end(), vRaw));
        --numDims;
    }
    s.dimSize.resize(numDims);
    s.strides.resize(static_cast<size_t>(numDims) * tables);
    for (int d = 0; d < numDims; ++d) {
        s.dimSize[d] = s.rawSize[s.order[d]];
        std::copy_n(raw + s.order[d] * tables, tables, s.strides.begin() + d * tables);
    }

    s.readers.resize(tables);
    s.lists.clear();
    for (int t = 0; t < tables; ++t)
        s.readers[t] = blockReader(s, tables, t, K, t == nf ? vAt : -1);

    // Outer odometer carries: stepping dimension d resets the outer
    // dimensions inside it.
    s.carry.resize(static_cast<size_t>(numDims - K) * tables);
    for (int t = 0; t < tables; ++t) {
        int undo = 0;
        for (int d = K; d < numDims; ++d) {
            const int stride = s.strides[d * tables + t];
            s.carry[(d - K) * tables + t] = stride - undo;
            undo += stride * (s.dimSize[d] - 1);
        }
    }

    int below = 1;
    for (int d = 0; d < vAt; ++d) below *= s.dimSize[d];
    s.sums.resize(P);
    s.folded.resize(P);
    const Plan plan{nf,        P,         K,       numDims, vAt >= 0, below,
                    numValues, numValues, initial, out,     marginal, minusLast};
    if (marginal)
        runMarginalBlocks(plan, s);
    else
        runBlocks<Fold>(plan, s);
}

}  // namespace

void eliminateInto(const Problem& p, int v, const std::vector<Function*>& F,
                   const std::vector<int>& M, const int* values, int numValues, int combine,
                   int elim, double* out) {
    const double initial = scaledInitial(combine, elim);
    const Function* const* f = F.data();
    const int nf = static_cast<int>(F.size());
    if (elim == kElimMax)
        eliminateWith<FoldMax>(p, v, f, nf, M, values, numValues, initial, out);
    else if (elim == kElimMin)
        eliminateWith<FoldMin>(p, v, f, nf, M, values, numValues, initial, out);
    else if (elim != kElimSum)
        eliminateWith<FoldNothing>(p, v, f, nf, M, values, numValues, initial, out);
    else if (combine == kProduct)
        eliminateWith<FoldSumOfLogs>(p, v, f, nf, M, values, numValues, initial, out);
    else
        eliminateWith<FoldSumOfCosts>(p, v, f, nf, M, values, numValues, initial, out);
}

void foldMaxMarginal(const Problem& p, const std::vector<const Function*>& F, const Function* minus,
                     const std::vector<int>& S, Function& out) {
    std::vector<const Function*>& read = tlsRead;
    read.assign(F.begin(), F.end());
    if (minus != nullptr) read.push_back(minus);
    const int value = 0;
    eliminateWith<FoldMax>(p, -1, read.data(), static_cast<int>(read.size()), S, &value, 1,
                           kLogZero, out.table.data(), &out, minus != nullptr);
}
