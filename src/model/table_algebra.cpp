/*
 * Implements the variable-elimination steps over tables in scaled form. eliminate builds a new
 * function over the scope variables other than v and lets eliminateInto write every entry, using
 * only the values of v that the filter allows. valueProfile evaluates F at each allowed value of v
 * by setting p.value[v] for a moment, folds the results and then restores the value. bestValue
 * then picks the winning entry of such a profile.
 */
#include "model/table_algebra.h"

#include "model/elimination_kernel.h"
#include "model/function.h"
#include "model/problem.h"
#include "model/table_pool.h"
#include "model/value_scale.h"

void DomainFilter::reset(int numVars, const std::vector<int>& domainSizes) {
    bits.assign(numVars, {});
    for (int v = 0; v < numVars; ++v) {
        // One bit per value, rounded up to whole 64-bit words: a domain of 70 values takes 2
        // words, with all 70 bits set.
        bits[v].assign((domainSizes[v] + 63) / 64, 0);
        for (int k = 0; k < domainSizes[v]; ++k) set(v, k);
    }
}

namespace {

// Kept per thread and reused, so eliminate does not allocate a fresh list of values on each call.
thread_local std::vector<int> tlsValues;  // the evaluated values of v

}  // namespace

std::unique_ptr<Function> eliminate(Problem& p, int v, const std::vector<Function*>& F,
                                    const std::vector<int>& S, int combine, int elim,
                                    const DomainFilter* filter, TablePool* pool) {
    std::vector<int> scope;
    scope.reserve(S.size());
    for (int w : S)
        if (w != v) scope.push_back(w);
    auto result = std::make_unique<Function>(-1, std::move(scope));
    result->isOriginal = false;
    result->setOwner(&p);
    // The kernel writes every entry.
    if (pool != nullptr)
        result->allocateTableFrom(*pool);
    else
        result->allocateTable(0);

    std::vector<int>& values = tlsValues;
    values.clear();
    // An empty filter counts as no filter, so every value of v is passed to the kernel.
    const bool filtered = filter != nullptr && !filter->empty();
    for (int j = 0; j < p.domainSizes[v]; ++j)
        if (!filtered || filter->allows(v, j)) values.push_back(j);
    eliminateInto(p, v, F, result->scope, values.data(), static_cast<int>(values.size()), combine,
                  elim, result->table.data());
    return result;
}

double valueProfile(Problem& p, int v, const std::vector<Function*>& F, int combine, int elim,
                    std::vector<double>& profile, const DomainFilter* filter) {
    profile.clear();
    // p.value[v] is overwritten while each value is evaluated and put back before returning.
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
    // Only max and min choose a value; sum returns -1 whatever the profile holds.
    if (elim != kElimMax && elim != kElimMin) return -1;
    int best = -1;
    double e = elim == kElimMax ? kLogZero : kMinInitial;
    for (int i = 0; i < static_cast<int>(profile.size()); ++i) {
        double c = profile[i];
        // Max takes the first entry whatever it holds, since best < 0 there; min needs an entry
        // strictly below kMinInitial. On ties the earlier index stays.
        if (elim == kElimMax ? (best < 0 || c > e) : c < e) {
            best = i;
            e = c;
        }
    }
    // The single entry of an evidence profile stands for evidenceValue, so that value is returned
    // in place of index 0.
    if (best >= 0 && evidenceValue >= 0) return evidenceValue;
    return best;
}
