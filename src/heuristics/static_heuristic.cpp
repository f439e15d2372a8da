#include "heuristics/static_heuristic.h"

#include "heuristics/bucket_elimination.h"
#include "model/function.h"
#include "model/problem.h"

void StaticHeuristic::compile(const Problem& p) {
    const BucketElimination& be = *p.buckets;
    gathered_.assign(p.numVars, {});
    for (int pos = 0; pos < be.bucketCount(); ++pos) {
        const Bucket& b = *be.buckets[pos];
        gathered_[b.variable] = b.functions;
    }
    // Scan order: buckets 0, 1, ... and within each its stored order. A
    // message with origin o placed at position q belongs to every proper
    // ancestor X of o's variable whose position lies above q.
    for (int q = 0; q < be.bucketCount(); ++q) {
        for (Function* m : be.buckets[q]->functions) {
            if (m->isOriginal || m->originPosition < 0) continue;
            const int origin = p.ordering[m->originPosition];
            for (int x = p.parentOf[origin]; x >= 0; x = p.parentOf[x]) {
                if (p.position[x] <= q) break;  // ancestors above x sit higher still
                gathered_[x].push_back(m);
            }
        }
    }
    strideOfX_.assign(p.numVars, {});
    for (int x = 0; x < p.numVars; ++x)
        for (Function* f : gathered_[x]) strideOfX_[x].push_back(f->strideOf(x));
}

double StaticHeuristic::estimate(Problem& p, int X, int combine, int elim,
                                 std::vector<double>* perValue, const DomainFilter* live) {
    const std::vector<Function*>& G = gathered_[X];
    const std::vector<int>& stride = strideOfX_[X];
    const int n = static_cast<int>(G.size());
    const int remembered = p.value[X];
    p.value[X] = 0;
    base_.resize(n);
    for (int i = 0; i < n; ++i) base_[i] = G[i]->tupleIndex();
    p.value[X] = remembered;

    const bool filtered = live != nullptr && !live->empty();
    const double neutral = combineIdentity(combine);
    double best = eliminationInitial(elim);
    const int d = p.domainSizes[X];
    for (int x = 0; x < d; ++x) {
        if (filtered && !live->allows(X, x)) continue;
        double v = neutral;
        if (combine == kProduct)
            for (int i = 0; i < n; ++i) v *= G[i]->table[base_[i] + x * stride[i]];
        else
            for (int i = 0; i < n; ++i) v += G[i]->table[base_[i] + x * stride[i]];
        if (perValue != nullptr) perValue->push_back(v);
        foldValue(elim, best, v);
    }
    return best;
}

void arcWeights(Problem& p, int X, int combine, std::vector<double>& weights) {
    const Bucket& b = *p.buckets->buckets[p.position[X]];
    const int d = p.domainSizes[X];
    weights.assign(d, combineIdentity(combine));
    const int remembered = p.value[X];
    for (Function* f : b.functions) {
        if (!f->isOriginal) continue;
        p.value[X] = 0;
        const int base = f->tupleIndex();
        const int stride = f->strideOf(X);
        const double* t = f->table.data();
        if (combine == kProduct)
            for (int x = 0; x < d; ++x) weights[x] *= t[base + x * stride];
        else
            for (int x = 0; x < d; ++x) weights[x] += t[base + x * stride];
    }
    p.value[X] = remembered;
}
