#include "heuristics/cost_shifting.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <unordered_map>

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

// out := the max over every tuple of S (increasing variable index, last
// fastest) of the sum of the tables F, minus `minus` when given (a minus
// infinity there makes the tuple minus infinity), folded onto out's scope,
// a subset of S. Variables of F outside S are assigned and stay fixed.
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

// A mini-bucket's functions as the kernels take them, its shift included.
void scaledFunctions(const MiniBucket& mb, int combine, std::vector<const Function*>& out) {
    out.clear();
    for (Function* f : mb.functions) out.push_back(mb.bucket->engine->scaled(f, combine));
    if (mb.shift) out.push_back(mb.shift.get());
}

// Gives every mini-bucket of b a shift, zero where it has none yet, over the
// variables all of them share (the bucket variable at least); returns those.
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
class TighteningOff {
  public:
    explicit TighteningOff(BucketElimination& be) : be_(be), kind_(be.tightening) {
        be.tightening = Tightening::None;
    }
    ~TighteningOff() { be_.tightening = kind_; }
    TighteningOff(const TighteningOff&) = delete;
    TighteningOff& operator=(const TighteningOff&) = delete;

  private:
    BucketElimination& be_;
    Tightening kind_;
};

double rootBound(BucketElimination& be, int combine, int elim) {
    std::vector<double> profile;
    return be.buckets[0]->rootProfile(combine, elim, profile);
}

// Mini-bucket elimination over every position, the messages kept.
double forwardPass(BucketElimination& be, int combine, int elim, int iBound) {
    be.resetAll();
    for (int pos = be.bucketCount() - 1; pos >= 1; --pos)
        be.buckets[pos]->processBucket(combine, elim, iBound, false, 0);
    return rootBound(be, combine, elim);
}

// The plain bound alone; every bucket drops its messages once processed.
double plainBound(BucketElimination& be, int combine, int elim, int iBound) {
    TighteningOff off(be);
    be.resetAll();
    for (int pos = be.bucketCount() - 1; pos >= 1; --pos)
        be.buckets[pos]->processBucket(combine, elim, iBound, true, 0);
    const double bound = rootBound(be, combine, elim);
    be.buckets[0]->reset();
    return bound;
}

// ---------------------------------------------------------------- join graph

// The mini-buckets left in the buckets by a forward pass, as a tree: each
// sends its message to the mini-bucket that holds it, or to the root bucket,
// which is one node of all its functions. The cost-shifting view: node r
// holds theta_r = (its functions + shift) - (its message), the thetas sum to
// the model, and the bound is at most sum_r max theta_r; every step below
// moves costs between nodes without raising that sum, and a final pass of
// fresh messages turns it back into an ordinary mini-bucket bound with the
// new shifts.
class JoinGraph {
  public:
    JoinGraph(BucketElimination& be, int combine, int elim)
        : be_(be), p_(*be.problem), combine_(combine), elim_(elim) {}

    bool build();
    double refine(int rounds, double bound);

  private:
    struct Node {
        Bucket* bucket;
        MiniBucket* mb;  // none for the root bucket
        int parent;
    };

    void parentFunctions(const Node& n, std::vector<const Function*>& out);
    void matchEdge(const Node& r);
    void backwardSweep();
    void forwardSweep(bool matching);
    void saveShifts(std::vector<std::vector<double>>& into) const;
    void restoreShifts(const std::vector<std::vector<double>>& from);

    BucketElimination& be_;
    Problem& p_;
    int combine_;
    int elim_;
    std::vector<Node> nodes_;  // root first, then by increasing position
    std::vector<const Function*> functions_;
    std::vector<int> rootVariables_;
};

bool JoinGraph::build() {
    for (const auto& b : be_.buckets)
        if (p_.value[b->variable] >= 0) return false;  // evidence buckets hold no mini-buckets
    nodes_.push_back({be_.buckets[0].get(), nullptr, -1});
    rootVariables_ = {be_.buckets[0]->variable};
    std::unordered_map<const Function*, int> holder;
    for (int pos = 1; pos < be_.bucketCount(); ++pos) {
        Bucket& b = *be_.buckets[pos];
        if (b.miniBuckets.size() > 1) addShifts(b);
        for (auto& mb : b.miniBuckets) {
            for (Function* f : mb->functions)
                if (!f->isOriginal) holder[f] = static_cast<int>(nodes_.size());
            nodes_.push_back({&b, mb.get(), -1});
        }
    }
    for (Node& n : nodes_) {
        if (n.mb == nullptr) continue;
        const Function* m = n.mb->message;
        if (m == nullptr) return false;
        if (m->targetPosition == 0) {
            n.parent = 0;
        } else {
            auto it = holder.find(m);
            if (it == holder.end()) return false;
            n.parent = it->second;
        }
    }
    return true;
}

void JoinGraph::parentFunctions(const Node& n, std::vector<const Function*>& out) {
    if (n.mb != nullptr) {
        scaledFunctions(*n.mb, combine_, out);
        return;
    }
    out.clear();
    for (Function* f : n.bucket->functions) out.push_back(be_.scaled(f, combine_));
}

// Moves costs over the separator between r and its parent so that both
// have the same max-marginal there. Right after a forward sweep, r's
// message is what r's own functions give, so r's side of the separator is
// zero wherever the message is not minus infinity.
void JoinGraph::matchEdge(const Node& r) {
    const Node& parent = nodes_[r.parent];
    Function& message = *r.mb->message;
    std::unique_ptr<Function> parentMarginal = newTable(p_, message.scope, kLogZero);
    parentFunctions(parent, functions_);
    maxMarginal(p_, functions_, parent.mb != nullptr ? parent.mb->message : nullptr,
                parent.mb != nullptr ? parent.mb->variables : rootVariables_, *parentMarginal);
    for (int s = 0; s < message.tableSize; ++s) {
        const double up = parentMarginal->table[s];
        if (message.table[s] == kLogZero || up == kLogZero) continue;
        message.table[s] -= 0.5 * up;
    }
}

void JoinGraph::backwardSweep() {
    size_t i = 1;
    for (int pos = 1; pos < be_.bucketCount(); ++pos) {
        Bucket& b = *be_.buckets[pos];
        for (size_t k = 0; k < b.miniBuckets.size(); ++k) matchEdge(nodes_[i++]);
        matchMoments(b, combine_, true);
    }
}

void JoinGraph::forwardSweep(bool matching) {
    for (int pos = be_.bucketCount() - 1; pos >= 1; --pos) {
        Bucket& b = *be_.buckets[pos];
        if (matching) matchMoments(b, combine_, true);
        for (auto& mb : b.miniBuckets) {
            std::unique_ptr<Function> fresh = mb->computeMessage(combine_, elim_);
            mb->message->table.swap(fresh->table);
            be_.tablePool.give(std::move(fresh->table));
        }
    }
}

void JoinGraph::saveShifts(std::vector<std::vector<double>>& into) const {
    into.clear();
    for (const Node& n : nodes_)
        if (n.mb != nullptr && n.mb->shift) into.push_back(n.mb->shift->table);
}

void JoinGraph::restoreShifts(const std::vector<std::vector<double>>& from) {
    size_t k = 0;
    for (const Node& n : nodes_)
        if (n.mb != nullptr && n.mb->shift) n.mb->shift->table = from[k++];
}

double JoinGraph::refine(int rounds, double bound) {
    std::vector<std::vector<double>> best;
    saveShifts(best);
    for (int round = 0; round < rounds; ++round) {
        backwardSweep();
        forwardSweep(true);
        const double next = rootBound(be_, combine_, elim_);
        // Only a lower bound is kept; a round that gains nothing ends them.
        if (next > bound) {
            restoreShifts(best);
            forwardSweep(false);
            break;
        }
        const bool converged = !exceedsScaled(bound, next);
        bound = next;
        saveShifts(best);
        if (converged) break;
    }
    return bound;
}

}  // namespace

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

double tightenedFullRun(BucketElimination& be, int combine, int elim, int iBound, bool resetAfter,
                        std::vector<double>& profile) {
    profile.clear();
    be.resetAll();
    if (be.buckets.empty()) return kScaledIdentity;
    const double plain = plainBound(be, combine, elim, iBound);
    double bound = forwardPass(be, combine, elim, iBound);
    if (exceedsScaled(bound, plain)) {
        TighteningOff off(be);
        bound = forwardPass(be, combine, elim, iBound);
    }
    if (be.tightening == Tightening::JoinGraph && be.tighteningRounds > 0) {
        JoinGraph graph(be, combine, elim);
        if (graph.build()) graph.refine(be.tighteningRounds, bound);
    }
    const double result = be.buckets[0]->rootProfile(combine, elim, profile);
    if (resetAfter) be.buckets[0]->reset();
    return result;
}
