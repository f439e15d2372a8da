#include "heuristics/ibound_choice.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "model/function.h"
#include "model/problem.h"

namespace {

// The buffers of dry runs, kept from one to the next: a run visits every
// bucket of the model at one i-bound, and a scope per message on the heap
// cost more than the run itself on a small network.
struct DryRunScratch {
    // A scope stored in `vars` from `begin`, `size` long, with `unassigned`
    // of its variables unassigned; `next` links the scopes of one bucket in
    // the order they arrived (-1 ends the list).
    struct Scope {
        int begin, size, unassigned, next;
    };
    std::vector<int> vars;
    std::vector<Scope> scopes;
    std::vector<int> head, tail;          // per bucket position
    std::vector<int> order;               // one bucket's scopes, sorted
    std::vector<std::vector<int>> mini;   // the mini-buckets' variables
    std::vector<int> shared, both, rest;  // work scopes
};

class DryRun {
  public:
    DryRun(const Problem& p, int iBound, Tightening tightening, DryRunScratch& scratch)
        : p_(p), iBound_(iBound), tightening_(tightening), s_(scratch) {}

    HeuristicTables run();

  private:
    double entries(const int* vars, int size) const {
        double entries = 1;
        for (int k = 0; k < size; ++k) entries *= p_.domainSizes[vars[k]];
        return entries;
    }
    void send(const int* vars, int size);
    void store(const int* vars, int size, int bucket);
    void partition(int pos);
    void condition(int pos);

    const Problem& p_;
    int iBound_;
    Tightening tightening_;
    DryRunScratch& s_;
    HeuristicTables result_;
    double largestMessage_ = 0;
};

// A message or conditioned copy of `entries` doubles lands in the bucket of
// its unassigned variable of highest position, position 0 when it has none.
void DryRun::send(const int* vars, int size) {
    const double entries = this->entries(vars, size);
    result_.bytes += entries * sizeof(double);
    largestMessage_ = std::max(largestMessage_, entries);
    int q = 0;
    for (int k = 0; k < size; ++k)
        if (p_.value[vars[k]] < 0) q = std::max(q, p_.position[vars[k]]);
    store(vars, size, q);
}

// Appends a scope to the end of a bucket's list.
void DryRun::store(const int* vars, int size, int bucket) {
    int unassigned = 0;
    for (int k = 0; k < size; ++k) unassigned += p_.value[vars[k]] < 0;
    const int begin = static_cast<int>(s_.vars.size());
    s_.vars.insert(s_.vars.end(), vars, vars + size);
    const int id = static_cast<int>(s_.scopes.size());
    s_.scopes.push_back({begin, size, unassigned, -1});
    if (s_.tail[bucket] < 0)
        s_.head[bucket] = id;
    else
        s_.scopes[s_.tail[bucket]].next = id;
    s_.tail[bucket] = id;
}

void DryRun::condition(int pos) {
    const int x = p_.ordering[pos];
    for (int id = s_.head[pos]; id >= 0; id = s_.scopes[id].next) {
        const DryRunScratch::Scope scope = s_.scopes[id];
        if (scope.size == 0) continue;
        s_.rest.clear();
        for (int k = 0; k < scope.size; ++k) {
            const int v = s_.vars[scope.begin + k];
            if (v != x) s_.rest.push_back(v);
        }
        send(s_.rest.data(), static_cast<int>(s_.rest.size()));
    }
}

// The partition rule of Bucket::partition and MiniBucket::fits.
void DryRun::partition(int pos) {
    const int x = p_.ordering[pos];
    // The bucket's scopes by unassigned variables, most first, in arrival
    // order among equals (a stable sort on a small key).
    s_.order.clear();
    int most = 0;
    for (int id = s_.head[pos]; id >= 0; id = s_.scopes[id].next)
        most = std::max(most, s_.scopes[id].unassigned);
    for (int count = most; count >= 0; --count)
        for (int id = s_.head[pos]; id >= 0; id = s_.scopes[id].next)
            if (s_.scopes[id].unassigned == count) s_.order.push_back(id);
    size_t used = 0;  // mini-buckets of this bucket, in s_.mini
    for (const int id : s_.order) {
        const DryRunScratch::Scope f = s_.scopes[id];
        const int* fv = s_.vars.data() + f.begin;
        std::vector<int>* target = nullptr;
        for (size_t m = 0; m < used && target == nullptr; ++m) {
            std::vector<int>& vars = s_.mini[m];
            int k = static_cast<int>(vars.size());
            bool fits = true;
            for (int j = 0; j < f.size; ++j) {
                const int w = fv[j];
                if (p_.value[w] >= 0) continue;
                if (!std::binary_search(vars.begin(), vars.end(), w)) ++k;
                if (k > iBound_) {
                    fits = false;
                    break;
                }
            }
            if (fits) target = &vars;
        }
        if (target == nullptr) {
            if (used == s_.mini.size()) s_.mini.emplace_back();
            target = &s_.mini[used++];
            target->clear();
        }
        for (int j = 0; j < f.size; ++j) {
            const int w = fv[j];
            if (p_.value[w] >= 0) continue;
            auto it = std::lower_bound(target->begin(), target->end(), w);
            if (it == target->end() || *it != w) target->insert(it, w);
        }
    }
    if (used > 1) {
        result_.exact = false;
        if (tightening_ != Tightening::None) {
            s_.shared = s_.mini[0];
            for (size_t m = 0; m < used; ++m) {
                s_.both.clear();
                std::set_intersection(s_.shared.begin(), s_.shared.end(), s_.mini[m].begin(),
                                      s_.mini[m].end(), std::back_inserter(s_.both));
                s_.shared.swap(s_.both);
            }
            // The join-graph rounds keep a copy of the best shifts.
            const int copies = tightening_ == Tightening::JoinGraph ? 2 : 1;
            result_.bytes += entries(s_.shared.data(), static_cast<int>(s_.shared.size())) *
                             sizeof(double) * used * copies;
        }
    }
    for (size_t m = 0; m < used; ++m) {
        std::vector<int>& vars = s_.mini[m];
        vars.erase(std::remove(vars.begin(), vars.end(), x), vars.end());
        send(vars.data(), static_cast<int>(vars.size()));
    }
}

HeuristicTables DryRun::run() {
    const int n = p_.numVars;
    s_.vars.clear();
    s_.scopes.clear();
    s_.head.assign(std::max(n, 1), -1);
    s_.tail.assign(std::max(n, 1), -1);
    for (const auto& f : p_.functions) {
        int best = -1;
        for (int v : f->scope) best = std::max(best, p_.position[v]);
        if (best >= 0) store(f->scope.data(), static_cast<int>(f->scope.size()), best);
    }
    for (int pos = n - 1; pos >= 1; --pos) {
        if (p_.value[p_.ordering[pos]] >= 0)
            condition(pos);
        else
            partition(pos);
    }
    // The join-graph rounds work on two tables of a message's size at a time.
    if (tightening_ == Tightening::JoinGraph) result_.bytes += 2 * largestMessage_ * sizeof(double);
    return result_;
}

// The dry runs of the last model seen, by i-bound. One run asks for the
// same sizes several times (the memory budget, the rounds of ibtime, each
// compile), and on a small network they cost more than the compile. The key
// is everything a dry run reads, so a changed model or assignment never
// gets another's sizes. One per thread: the Python module may solve in
// several.
class DryRunMemo {
  public:
    HeuristicTables get(const Problem& p, int iBound, Tightening tightening) {
        if (!sameKey(p, tightening)) {
            storeKey(p, tightening);
            known_.clear();
        }
        if (iBound < 0 || iBound > kMostKept) return DryRun(p, iBound, tightening, scratch_).run();
        const size_t i = static_cast<size_t>(iBound);
        if (i >= known_.size()) known_.resize(i + 1);
        if (!known_[i].first) known_[i] = {true, DryRun(p, iBound, tightening, scratch_).run()};
        return known_[i].second;
    }

  private:
    static constexpr int kMostKept = 4096;

    bool sameKey(const Problem& p, Tightening tightening) {
        if (!valid_ || tightening != tightening_ || p.numVars != numVars_ || p.value != value_ ||
            p.domainSizes != domainSizes_ || p.ordering != ordering_ || p.position != position_)
            return false;
        size_t k = 0;
        for (const auto& f : p.functions) {
            if (k >= scopes_.size() || scopes_[k] != static_cast<int>(f->scope.size()))
                return false;
            ++k;
            for (int v : f->scope)
                if (k >= scopes_.size() || scopes_[k++] != v) return false;
        }
        return k == scopes_.size();
    }
    void storeKey(const Problem& p, Tightening tightening) {
        valid_ = true;
        tightening_ = tightening;
        numVars_ = p.numVars;
        value_ = p.value;
        domainSizes_ = p.domainSizes;
        ordering_ = p.ordering;
        position_ = p.position;
        scopes_.clear();
        for (const auto& f : p.functions) {
            scopes_.push_back(static_cast<int>(f->scope.size()));
            scopes_.insert(scopes_.end(), f->scope.begin(), f->scope.end());
        }
    }

    bool valid_ = false;
    Tightening tightening_ = Tightening::None;
    int numVars_ = 0;
    std::vector<int> value_, domainSizes_, ordering_, position_;
    std::vector<int> scopes_;  // each function's scope, led by its length
    std::vector<std::pair<bool, HeuristicTables>> known_;
    DryRunScratch scratch_;
};

}  // namespace

HeuristicTables heuristicTables(const Problem& p, int iBound, Tightening tightening) {
    thread_local DryRunMemo memo;
    return memo.get(p, iBound, tightening);
}

int largestIBoundWithin(const Problem& p, double bytes, Tightening tightening, int ceiling) {
    int chosen = 1;
    for (int i = 1;; ++i) {
        const HeuristicTables t = heuristicTables(p, i, tightening);
        if (t.bytes <= bytes) chosen = i;
        // Past the exact pass every larger i-bound partitions the same way.
        if (t.exact || i > p.numVars || (i >= ceiling && chosen == i)) break;
    }
    return chosen;
}

std::vector<IBoundRound> iBoundRounds(const Problem& p, int cap, Tightening tightening,
                                      const IBoundRoundSizes& sizes) {
    if (cap < 1) return {{cap, 0, 0}};
    // bytes[i] for i = 1 .. the cap, or up to the first exact pass.
    std::vector<double> bytes(1, 0);
    for (int i = 1; i <= cap; ++i) {
        const HeuristicTables t = heuristicTables(p, i, tightening);
        bytes.push_back(t.bytes);
        if (t.exact || i > p.numVars) break;
    }
    const int last = static_cast<int>(bytes.size()) - 1;
    auto largestWithin = [&](double limit, int from) {
        int chosen = from;
        for (int i = from; i <= last; ++i)
            if (bytes[i] <= limit) chosen = i;
        return chosen;
    };
    double entries = 0;
    for (const auto& f : p.functions) entries += f->tableSize;
    const long least =
        std::max(sizes.leastNodes, static_cast<long>(entries / sizes.entriesPerNode));
    std::vector<IBoundRound> rounds;
    int i = std::min(largestWithin(sizes.firstBytes, 1), last);
    while (i < last) {
        const long nodes = static_cast<long>(bytes[i] / sizes.bytesPerNode);
        rounds.push_back({i, std::max(least, nodes), bytes[i] / sizes.bytesPerNode});
        i = largestWithin(std::max(bytes[i], 1.0) * sizes.growth, i + 1);
    }
    rounds.push_back({last, 0, bytes[last] / sizes.bytesPerNode});
    return rounds;
}
