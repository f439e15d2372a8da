/*
 * Tightens the mini-buckets of one bucket by moment matching. Each mini-bucket gets a shift table
 * over the variables they all share. The max-marginal of each mini-bucket over that set is
 * computed from its scaled functions, its shift included, and optionally minus its last message.
 * Each shift then gains the gap between the average of those marginals and its own. The other
 * functions are the building blocks that the join-graph rounds also use.
 */
#include "heuristics/moment_matching.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>

#include "heuristics/bucket_elimination.h"
#include "model/elimination_kernel.h"
#include "model/function.h"
#include "model/problem.h"
#include "model/value_scale.h"

void maxMarginal(Problem& p, const std::vector<const Function*>& F, const Function* minus,
                 const std::vector<int>& S, Function& out) {
    // Starts every entry at the log of zero, below any real value, so the fold's first tuple sets
    // it.
    std::fill(out.table.begin(), out.table.end(), kLogZero);
    foldMaxMarginal(p, F, minus, S, out);
}

std::unique_ptr<Function> newTable(Problem& p, std::vector<int> scope, double fill) {
    auto f = std::make_unique<Function>(-1, std::move(scope));
    // Marked as not a model function, like the messages the engine makes.
    f->isOriginal = false;
    f->setOwner(&p);
    f->allocateTable(fill);
    return f;
}

void scaledFunctions(const MiniBucket& mb, int combine, std::vector<const Function*>& out) {
    out.clear();
    for (Function* f : mb.functions) out.push_back(mb.bucket->engine->scaled(f, combine));
    // The shift goes in last and is added like any scaled table, so it moves the mini-bucket's
    // whole combination.
    if (mb.shift) out.push_back(mb.shift.get());
}

std::vector<int> addShifts(Bucket& b) {
    // Intersecting each mini-bucket's sorted variables in turn: {1,3,5} and {3,5,7} leave {3,5}.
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
    // With a single mini-bucket there is nothing to match against.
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
    // Every marginal has the shared scope, so the first one's size holds for all.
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
        // Worked case with k=2 and marginals -1 and -3: the average is -2, so shift 0 gains -1 and
        // shift 1 gains +1, and both max-marginals become -2.
        const double average = sum / k;
        for (int r = 0; r < k; ++r)
            b.miniBuckets[r]->shift->table[c] += average - marginals[r]->table[c];
    }
}
