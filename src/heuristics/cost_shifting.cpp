#include "heuristics/cost_shifting.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <unordered_map>

#include "heuristics/bucket_elimination.h"
#include "heuristics/ibound_choice.h"
#include "heuristics/moment_matching.h"
#include "model/function.h"
#include "model/problem.h"
#include "model/value_scale.h"

namespace {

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
double forwardPass(BucketElimination& be, int combine, int elim, int iBound, Deadline* deadline) {
    be.resetAll();
    be.eliminateDown(combine, elim, iBound, false, 0, be.bucketCount() - 1, deadline);
    return rootBound(be, combine, elim);
}

// The plain bound alone; every bucket drops its messages once processed.
double plainBound(BucketElimination& be, int combine, int elim, int iBound, Deadline* deadline) {
    TighteningOff off(be);
    be.resetAll();
    be.eliminateDown(combine, elim, iBound, true, 0, be.bucketCount() - 1, deadline);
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
    JoinGraph(BucketElimination& be, int combine, int elim, Deadline* deadline)
        : be_(be), p_(*be.problem), combine_(combine), elim_(elim), deadline_(deadline) {}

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
    Deadline* deadline_;       // the rounds' and sweeps' end; null: none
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
    for (int pos = 1; pos < be_.bucketCount() && !be_.stopsBefore(deadline_, *be_.buckets[pos]);
         ++pos) {
        Bucket& b = *be_.buckets[pos];
        for (size_t k = 0; k < b.miniBuckets.size(); ++k) matchEdge(nodes_[i++]);
        matchMoments(b, combine_, true);
    }
}

void JoinGraph::forwardSweep(bool matching) {
    for (int pos = be_.bucketCount() - 1;
         pos >= 1 && !be_.stopsBefore(deadline_, *be_.buckets[pos]); --pos) {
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
    for (int round = 0; round < rounds && !hasPassed(deadline_); ++round) {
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

double tightenedFullRun(BucketElimination& be, int combine, int elim, int iBound, bool resetAfter,
                        std::vector<double>& profile, Deadline* deadline) {
    profile.clear();
    be.resetAll();
    if (be.buckets.empty()) return kScaledIdentity;
    const double plain = plainBound(be, combine, elim, iBound, deadline);
    double bound = forwardPass(be, combine, elim, iBound, deadline);
    if (exceedsScaled(bound, plain)) {
        TighteningOff off(be);
        bound = forwardPass(be, combine, elim, iBound, deadline);
    }
    // The join graph needs the messages of every bucket.
    if (be.tightening == Tightening::JoinGraph && be.tighteningRounds > 0 && !hasPassed(deadline)) {
        JoinGraph graph(be, combine, elim, deadline);
        if (graph.build()) graph.refine(be.tighteningRounds, bound);
    }
    const double result = be.buckets[0]->rootProfile(combine, elim, profile);
    if (resetAfter) be.buckets[0]->reset();
    return result;
}

// The whole-model passes of the engine sit here, above cost shifting, which
// they call when the engine tightens.

double BucketElimination::runFullScaled(int combine, int elim, int iBound, bool resetAfter,
                                        std::vector<double>& profile, Deadline* deadline) {
    tablePool.expect(heuristicTables(*problem, iBound, tightening).bytes);
    if (tightens(*this, combine, elim))
        return tightenedFullRun(*this, combine, elim, iBound, resetAfter, profile, deadline);
    resetAll();
    profile.clear();
    if (buckets.empty()) return kScaledIdentity;
    eliminateDown(combine, elim, iBound, false, 0, bucketCount() - 1, deadline);
    double result = buckets[0]->rootProfile(combine, elim, profile);
    if (resetAfter) buckets[0]->reset();
    return result;
}

double BucketElimination::runFull(int combine, int elim, int iBound, bool resetAfter,
                                  std::vector<double>& profile, Deadline* deadline) {
    const double v = runFullScaled(combine, elim, iBound, resetAfter, profile, deadline);
    profileFromScaled(combine, &profile);
    return fromScaled(combine, v);
}
