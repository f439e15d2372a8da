/*
 * Precomputes, once per compile, what the static mini-bucket heuristic reads at each search node.
 * For every variable it keeps the functions to combine, the stride of that variable in each one
 * and a pointer to each one's scaled table. Estimates then index those tables directly: the entry
 * for value x sits at the index with the variable at 0, plus x times its stride. arcWeights does
 * the same reading over only the model's own functions in the variable's bucket.
 */
#include "heuristics/static_heuristic.h"

#include "heuristics/bucket_elimination.h"
#include "model/function.h"
#include "model/problem.h"
#include "model/value_scale.h"

void StaticHeuristic::compile(const Problem& p, int combine) {
    const BucketElimination& be = *p.buckets;
    // Lists are indexed by variable, not by bucket position, and assign drops those of any earlier
    // compile.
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
            // Only messages with a known origin bucket are passed to ancestors.
            if (m->isOriginal || m->originPosition < 0) continue;
            const int origin = p.ordering[m->originPosition];
            // Walks up the pseudo tree from the origin's parent; a negative parent ends the walk
            // at the root.
            for (int x = p.parentOf[origin]; x >= 0; x = p.parentOf[x]) {
                if (p.position[x] <= q) break;  // ancestors above x sit higher still
                gathered_[x].push_back(m);
            }
        }
    }
    // These run parallel to gathered_, so index i in each of the three refers to the same
    // function.
    strideOfX_.assign(p.numVars, {});
    tables_.assign(p.numVars, {});
    for (int x = 0; x < p.numVars; ++x)
        for (Function* f : gathered_[x]) {
            strideOfX_[x].push_back(f->strideOf(x));
            tables_[x].push_back(be.scaled(f, combine)->table.data());
        }
}

double StaticHeuristic::estimate(Problem& p, int X, int combine, int elim,
                                 std::vector<double>* perValue, const DomainFilter* live) {
    // Only the entries this call appends are converted, so a caller may collect values over
    // several calls.
    const size_t before = perValue != nullptr ? perValue->size() : 0;
    const double best = estimateScaled(p, X, combine, elim, perValue, live);
    if (perValue != nullptr)
        for (size_t i = before; i < perValue->size(); ++i)
            (*perValue)[i] = fromScaled(combine, (*perValue)[i]);
    return fromScaled(combine, best);
}

double StaticHeuristic::estimateScaled(Problem& p, int X, int combine, int elim,
                                       std::vector<double>* perValue, const DomainFilter* live) {
    const std::vector<Function*>& G = gathered_[X];
    const std::vector<const double*>& T = tables_[X];
    const std::vector<int>& stride = strideOfX_[X];
    const int n = static_cast<int>(G.size());
    const int remembered = p.value[X];
    // With X at 0, tupleIndex gives each function's entry for value 0; for example base 7 and
    // stride 3 put value 2 at entry 13.
    p.value[X] = 0;
    base_.resize(n);
    for (int i = 0; i < n; ++i) base_[i] = G[i]->tupleIndex();
    p.value[X] = remembered;

    // An empty filter means no filtering.
    const bool filtered = live != nullptr && !live->empty();
    double best = scaledInitial(combine, elim);
    const int d = p.domainSizes[X];
    for (int x = 0; x < d; ++x) {
        // A forbidden value appends nothing to perValue, so with a filter perValue positions no
        // longer equal values.
        if (filtered && !live->allows(X, x)) continue;
        double v = kScaledIdentity;
        // Combining in the scaled form is a sum of entries.
        for (int i = 0; i < n; ++i) v += T[i][base_[i] + x * stride[i]];
        if (perValue != nullptr) perValue->push_back(v);
        foldScaled(combine, elim, best, v);
    }
    // When the filter forbids every value, the result is scaledInitial unchanged.
    return best;
}

void arcWeights(Problem& p, int X, int combine, std::vector<double>& weights) {
    const BucketElimination& be = *p.buckets;
    const Bucket& b = *be.buckets[p.position[X]];
    const int d = p.domainSizes[X];
    weights.assign(d, kScaledIdentity);
    const int remembered = p.value[X];
    for (Function* f : b.functions) {
        // Messages are skipped; only the model's own functions weigh the arc.
        if (!f->isOriginal) continue;
        // Set before each tupleIndex so the base is the entry for value 0 of X; the saved value is
        // restored once at the end.
        p.value[X] = 0;
        const int base = f->tupleIndex();
        const int stride = f->strideOf(X);
        const double* t = be.scaled(f, combine)->table.data();
        for (int x = 0; x < d; ++x) weights[x] += t[base + x * stride];
    }
    p.value[X] = remembered;
}
