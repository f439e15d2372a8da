#include "model/table_algebra.h"

#include "model/function.h"
#include "model/problem.h"
#include "model/value_scale.h"

void DomainFilter::reset(int numVars, const std::vector<int>& domainSizes) {
    bits.assign(numVars, {});
    for (int v = 0; v < numVars; ++v) {
        bits[v].assign((domainSizes[v] + 63) / 64, 0);
        for (int k = 0; k < domainSizes[v]; ++k) set(v, k);
    }
}

namespace {

// Per-function walking state for eliminate, kept in a reused buffer so the
// kernel allocates nothing but its result.
struct Walk {
    const double* table;
    int base;        // index at the current tuple with v = 0
    int strideOfV;   // how far one step of v moves in the table
};

thread_local std::vector<Walk> tlsWalks;
thread_local std::vector<int> tlsCarry;    // [f * m + i]: index change when counter i steps
thread_local std::vector<int> tlsCounter;
thread_local std::vector<int> tlsSaved;

}  // namespace

std::unique_ptr<Function> eliminate(Problem& p, int v, const std::vector<Function*>& F,
                                    const std::vector<int>& S, int combine, int elim,
                                    const DomainFilter* filter) {
    std::vector<int> scope;
    scope.reserve(S.size());
    for (int w : S)
        if (w != v) scope.push_back(w);
    auto result = std::make_unique<Function>(-1, std::move(scope));
    result->isOriginal = false;
    result->setOwner(&p);
    result->allocateTable(0);

    const int m = result->arity;
    const int nf = static_cast<int>(F.size());
    const int dv = p.domainSizes[v];
    const std::vector<int>& M = result->scope;

    // Base indices at the first tuple (every M variable and v at 0); the
    // other scope variables of F are assigned and contribute fixed offsets.
    // Only the values set here are put back: copying the whole assignment
    // would make every message cost the size of the model.
    std::vector<int>& saved = tlsSaved;
    saved.clear();
    for (int w : M) saved.push_back(p.value[w]);
    saved.push_back(p.value[v]);
    for (int w : M) p.value[w] = 0;
    p.value[v] = 0;
    std::vector<Walk>& walks = tlsWalks;
    std::vector<int>& carry = tlsCarry;
    walks.resize(nf);
    carry.resize(static_cast<size_t>(nf) * m);
    for (int f = 0; f < nf; ++f) {
        walks[f] = {F[f]->table.data(), F[f]->tupleIndex(), F[f]->strideOf(v)};
        // Stepping counter i by one resets every later counter to 0.
        int undo = 0;
        for (int i = m - 1; i >= 0; --i) {
            int s = F[f]->strideOf(M[i]);
            carry[static_cast<size_t>(f) * m + i] = s - undo;
            undo += s * (p.domainSizes[M[i]] - 1);
        }
    }
    p.value[v] = saved.back();
    for (int i = m - 1; i >= 0; --i) p.value[M[i]] = saved[i];

    std::vector<int>& counter = tlsCounter;
    counter.assign(m, 0);
    const double initial = scaledInitial(combine, elim);
    const bool filtered = filter != nullptr && !filter->empty();
    double* out = result->table.data();
    const int size = result->tableSize;
    for (int t = 0; t < size; ++t) {
        double g = initial;
        for (int j = 0; j < dv; ++j) {
            if (filtered && !filter->allows(v, j)) continue;
            double c = kScaledIdentity;
            for (int f = 0; f < nf; ++f) c += walks[f].table[walks[f].base + j * walks[f].strideOfV];
            foldScaled(combine, elim, g, c);
        }
        out[t] = g;
        for (int i = m - 1; i >= 0; --i) {
            if (++counter[i] < p.domainSizes[M[i]]) {
                for (int f = 0; f < nf; ++f) walks[f].base += carry[static_cast<size_t>(f) * m + i];
                break;
            }
            counter[i] = 0;
        }
    }
    return result;
}

double valueProfile(Problem& p, int v, const std::vector<Function*>& F, int combine, int elim,
                    std::vector<double>& profile, const DomainFilter* filter) {
    profile.clear();
    const int remembered = p.value[v];
    auto evaluateAll = [&]() { profile.push_back(combineAll(F, combine)); };
    if (filter != nullptr && !filter->empty()) {
        for (int i = 0; i < p.domainSizes[v]; ++i) {
            if (!filter->allows(v, i)) continue;
            p.value[v] = i;
            evaluateAll();
        }
    } else if (p.isEvidence(v)) {
        evaluateAll();
    } else {
        for (int i = 0; i < p.domainSizes[v]; ++i) {
            p.value[v] = i;
            evaluateAll();
        }
    }
    double g = scaledInitial(combine, elim);
    for (double c : profile) foldScaled(combine, elim, g, c);
    p.value[v] = remembered;
    return g;
}

double combineAll(const std::vector<Function*>& F, int /*combine*/) {
    double c = kScaledIdentity;
    for (Function* f : F) c = combineScaled(c, f->evaluate());
    return c;
}

int bestValue(const std::vector<double>& profile, int elim, int evidenceValue) {
    if (elim != kElimMax && elim != kElimMin) return -1;
    int best = -1;
    double e = elim == kElimMax ? kLogZero : kMinInitial;
    for (int i = 0; i < static_cast<int>(profile.size()); ++i) {
        double c = profile[i];
        if (elim == kElimMax ? (best < 0 || c > e) : c < e) {
            best = i;
            e = c;
        }
    }
    if (best >= 0 && evidenceValue >= 0) return evidenceValue;
    return best;
}
