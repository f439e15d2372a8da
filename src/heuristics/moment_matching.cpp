#include "heuristics/moment_matching.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>

#include "heuristics/bucket_elimination.h"
#include "model/function.h"
#include "model/problem.h"
#include "model/value_scale.h"

namespace {

// Scratch of maxMarginal, reused so that the kernel allocates nothing.
thread_local std::vector<const double*> tlsTables;
thread_local std::vector<int> tlsIndex;
thread_local std::vector<int>
    tlsCarry;  // [t * m + i]: index change of table t when counter i steps
thread_local std::vector<int> tlsCounter;
thread_local std::vector<int> tlsSaved;

}  // namespace

void maxMarginal(Problem& p, const std::vector<const Function*>& F, const Function* minus,
                 const std::vector<int>& S, Function& out) {
    std::vector<const double*>& tables = tlsTables;
    tables.clear();
    for (const Function* f : F) tables.push_back(f->table.data());
    const int nf = static_cast<int>(F.size());
    const int minusAt = minus != nullptr ? static_cast<int>(tables.size()) : -1;
    if (minus != nullptr) tables.push_back(minus->table.data());
    const int outAt = static_cast<int>(tables.size());
    tables.push_back(nullptr);
    const int nt = static_cast<int>(tables.size());
    const int m = static_cast<int>(S.size());

    std::vector<int>& saved = tlsSaved;
    saved.clear();
    for (int w : S) {
        saved.push_back(p.value[w]);
        p.value[w] = 0;
    }
    std::vector<int>& index = tlsIndex;
    std::vector<int>& carry = tlsCarry;
    index.assign(nt, 0);
    carry.assign(static_cast<size_t>(nt) * m, 0);
    for (int t = 0; t < nt; ++t) {
        const Function& f = t < nf ? *F[t] : t == minusAt ? *minus : out;
        if (t != outAt) index[t] = f.tupleIndex();
        // Stepping counter i by one resets every later counter to 0.
        int undo = 0;
        for (int i = m - 1; i >= 0; --i) {
            const int s = f.strideOf(S[i]);
            carry[static_cast<size_t>(t) * m + i] = s - undo;
            undo += s * (p.domainSizes[S[i]] - 1);
        }
    }
    for (int i = 0; i < m; ++i) p.value[S[i]] = saved[i];

    std::fill(out.table.begin(), out.table.end(), kLogZero);
    double* o = out.table.data();
    int64_t total = 1;
    for (int w : S) total *= p.domainSizes[w];
    std::vector<int>& counter = tlsCounter;
    counter.assign(m, 0);
    for (int64_t n = 0; n < total; ++n) {
        double c = kScaledIdentity;
        for (int t = 0; t < nf; ++t) c += tables[t][index[t]];
        if (minusAt >= 0) {
            const double mv = tables[minusAt][index[minusAt]];
            c = mv == kLogZero ? kLogZero : c - mv;
        }
        if (c > o[index[outAt]]) o[index[outAt]] = c;
        for (int i = m - 1; i >= 0; --i) {
            if (++counter[i] < p.domainSizes[S[i]]) {
                const int* step = carry.data() + i;
                for (int t = 0; t < nt; ++t) index[t] += step[static_cast<size_t>(t) * m];
                break;
            }
            counter[i] = 0;
        }
    }
}

std::unique_ptr<Function> newTable(Problem& p, std::vector<int> scope, double fill) {
    auto f = std::make_unique<Function>(-1, std::move(scope));
    f->isOriginal = false;
    f->setOwner(&p);
    f->allocateTable(fill);
    return f;
}

void scaledFunctions(const MiniBucket& mb, int combine, std::vector<const Function*>& out) {
    out.clear();
    for (Function* f : mb.functions) out.push_back(mb.bucket->engine->scaled(f, combine));
    if (mb.shift) out.push_back(mb.shift.get());
}

std::vector<int> addShifts(Bucket& b) {
    std::vector<int> shared = b.miniBuckets.front()->variables;
    for (const auto& mb : b.miniBuckets) {
        std::vector<int> both;
        std::set_intersection(shared.begin(), shared.end(), mb->variables.begin(),
                              mb->variables.end(), std::back_inserter(both));
        shared.swap(both);
    }
    for (auto& mb : b.miniBuckets)
        if (!mb->shift) mb->shift = newTable(*b.engine->problem, shared, kScaledIdentity);
    return shared;
}

// Restores the flag on every way out of a pass that must run without it.
bool tightens(const BucketElimination& be, int combine, int elim) {
    return be.tightening != Tightening::None && combine == kProduct && elim == kElimMax;
}

void matchMoments(Bucket& b, int combine, bool againstMessages) {
    const int k = static_cast<int>(b.miniBuckets.size());
    if (k < 2) return;
    Problem& p = *b.engine->problem;
    const std::vector<int> shared = addShifts(b);
    std::vector<std::unique_ptr<Function>> marginals;
    std::vector<const Function*> functions;
    for (auto& mb : b.miniBuckets) {
        marginals.push_back(newTable(p, shared, kLogZero));
        scaledFunctions(*mb, combine, functions);
        maxMarginal(p, functions, againstMessages ? mb->message : nullptr, mb->variables,
                    *marginals.back());
    }
    const int size = marginals.front()->tableSize;
    for (int c = 0; c < size; ++c) {
        double sum = 0;
        bool impossible = false;
        for (const auto& mu : marginals) {
            impossible = impossible || mu->table[c] == kLogZero;
            sum += mu->table[c];
        }
        if (impossible) {
            if (!againstMessages)
                for (auto& mb : b.miniBuckets) mb->shift->table[c] = kLogZero;
            continue;
        }
        const double average = sum / k;
        for (int r = 0; r < k; ++r)
            b.miniBuckets[r]->shift->table[c] += average - marginals[r]->table[c];
    }
}
