#include "heuristics/ibound_choice.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "model/function.h"
#include "model/problem.h"

namespace {

using Scope = std::vector<int>;

class DryRun {
  public:
    DryRun(const Problem& p, int iBound, Tightening tightening)
        : p_(p), iBound_(iBound), tightening_(tightening) {}

    HeuristicTables run();

  private:
    int unassignedCount(const Scope& s) const {
        int n = 0;
        for (int v : s) n += p_.value[v] < 0;
        return n;
    }
    double entries(const Scope& s) const {
        double size = 1;
        for (int v : s) size *= p_.domainSizes[v];
        return size;
    }
    void send(Scope s);
    void partition(int pos);
    void condition(int pos);

    const Problem& p_;
    int iBound_;
    Tightening tightening_;
    std::vector<std::vector<Scope>> buckets_;
    HeuristicTables result_;
    double largestMessage_ = 0;
};

// A message or conditioned copy of `entries` doubles lands in the bucket of
// its unassigned variable of highest position, position 0 when it has none.
void DryRun::send(Scope s) {
    const double size = entries(s);
    result_.bytes += size * sizeof(double);
    largestMessage_ = std::max(largestMessage_, size);
    int q = 0;
    for (int v : s)
        if (p_.value[v] < 0) q = std::max(q, p_.position[v]);
    buckets_[q].push_back(std::move(s));
}

void DryRun::condition(int pos) {
    const int x = p_.ordering[pos];
    for (const Scope& s : buckets_[pos]) {
        if (s.empty()) continue;
        Scope rest;
        for (int v : s)
            if (v != x) rest.push_back(v);
        send(std::move(rest));
    }
}

// The partition rule of Bucket::partition and MiniBucket::fits.
void DryRun::partition(int pos) {
    const int x = p_.ordering[pos];
    std::vector<Scope>& functions = buckets_[pos];
    std::stable_sort(functions.begin(), functions.end(), [this](const Scope& a, const Scope& b) {
        return unassignedCount(a) > unassignedCount(b);
    });
    std::vector<Scope> miniBuckets;
    for (const Scope& f : functions) {
        Scope* target = nullptr;
        for (Scope& vars : miniBuckets) {
            int k = static_cast<int>(vars.size());
            bool fits = true;
            for (int w : f) {
                if (p_.value[w] >= 0) continue;
                if (!std::binary_search(vars.begin(), vars.end(), w)) ++k;
                if (k > iBound_) {
                    fits = false;
                    break;
                }
            }
            if (fits) {
                target = &vars;
                break;
            }
        }
        if (target == nullptr) {
            miniBuckets.emplace_back();
            target = &miniBuckets.back();
        }
        for (int w : f) {
            if (p_.value[w] >= 0) continue;
            auto it = std::lower_bound(target->begin(), target->end(), w);
            if (it == target->end() || *it != w) target->insert(it, w);
        }
    }
    if (miniBuckets.size() > 1) {
        result_.exact = false;
        if (tightening_ != Tightening::None) {
            Scope shared = miniBuckets.front();
            for (const Scope& vars : miniBuckets) {
                Scope both;
                std::set_intersection(shared.begin(), shared.end(), vars.begin(), vars.end(),
                                      std::back_inserter(both));
                shared.swap(both);
            }
            // The join-graph rounds keep a copy of the best shifts.
            const int copies = tightening_ == Tightening::JoinGraph ? 2 : 1;
            result_.bytes += entries(shared) * sizeof(double) * miniBuckets.size() * copies;
        }
    }
    for (Scope& vars : miniBuckets) {
        vars.erase(std::remove(vars.begin(), vars.end(), x), vars.end());
        send(std::move(vars));
    }
}

HeuristicTables DryRun::run() {
    const int n = p_.numVars;
    buckets_.assign(n, {});
    for (const auto& f : p_.functions) {
        int best = -1;
        for (int v : f->scope) best = std::max(best, p_.position[v]);
        if (best >= 0) buckets_[best].push_back(f->scope);
    }
    for (int pos = n - 1; pos >= 1; --pos) {
        if (p_.value[p_.ordering[pos]] >= 0)
            condition(pos);
        else
            partition(pos);
        std::vector<Scope>().swap(buckets_[pos]);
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
        if (iBound < 0 || iBound > kMostKept) return DryRun(p, iBound, tightening).run();
        const size_t i = static_cast<size_t>(iBound);
        if (i >= known_.size()) known_.resize(i + 1);
        if (!known_[i].first) known_[i] = {true, DryRun(p, iBound, tightening).run()};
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
};

}  // namespace

HeuristicTables heuristicTables(const Problem& p, int iBound, Tightening tightening) {
    thread_local DryRunMemo memo;
    return memo.get(p, iBound, tightening);
}

int largestIBoundWithin(const Problem& p, double bytes, Tightening tightening) {
    int chosen = 1;
    for (int i = 1;; ++i) {
        const HeuristicTables t = heuristicTables(p, i, tightening);
        if (t.bytes <= bytes) chosen = i;
        // Past the exact pass every larger i-bound partitions the same way.
        if (t.exact || i > p.numVars) break;
    }
    return chosen;
}

std::vector<IBoundRound> iBoundRounds(const Problem& p, int cap, Tightening tightening,
                                      const IBoundRoundSizes& sizes) {
    if (cap < 1) return {{cap, 0}};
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
        rounds.push_back({i, std::max(least, nodes)});
        i = largestWithin(std::max(bytes[i], 1.0) * sizes.growth, i + 1);
    }
    rounds.push_back({last, 0});
    return rounds;
}
