#include "structure/hypergraph_partitioner.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

namespace {

// Coarsening stops at this many vertices; the coarsest hypergraph is split
// from kInitialStarts random starts.
constexpr int kCoarsestSize = 60;
constexpr int kInitialStarts = 8;
// Independent multilevel cycles per bisection; the best split is kept.
constexpr int kRuns = 2;
// Hyperedges with more vertices than this say little about which pair to
// match and cost much to scan, so matching ignores them.
constexpr int kLargestMatchedEdge = 64;
constexpr int kMaxPasses = 12;

// Small deterministic generator (splitmix64): partitions must not depend on
// the standard library's distributions.
class Rng {
  public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }

  private:
    uint64_t state_;
};

// Owning hypergraph of one level: weighted vertices, weighted hyperedges in
// compressed form (eptr/eind) and the incidence lists of the vertices
// (vptr/vind, hyperedges in increasing order).
struct Hypergraph {
    int nv = 0;
    int ne = 0;
    std::vector<int> vwgt;
    std::vector<int> eptr{0};
    std::vector<int> eind;
    std::vector<int> ewgt;
    std::vector<int> vptr;
    std::vector<int> vind;
    int totalWeight = 0;

    int edgeSize(int e) const { return eptr[e + 1] - eptr[e]; }

    void buildIncidence() {
        vptr.assign(nv + 1, 0);
        for (int v : eind) ++vptr[v + 1];
        for (int v = 0; v < nv; ++v) vptr[v + 1] += vptr[v];
        vind.resize(eind.size());
        std::vector<int> cursor(vptr.begin(), vptr.end() - 1);
        for (int e = 0; e < ne; ++e)
            for (int i = eptr[e]; i < eptr[e + 1]; ++i) vind[cursor[eind[i]]++] = e;
        totalWeight = std::accumulate(vwgt.begin(), vwgt.end(), 0);
    }

    int maxWeightedDegree() const {
        int best = 0;
        for (int v = 0; v < nv; ++v) {
            int d = 0;
            for (int i = vptr[v]; i < vptr[v + 1]; ++i) d += ewgt[vind[i]];
            best = std::max(best, d);
        }
        return best;
    }
};

Hypergraph fromView(const HypergraphView& view) {
    Hypergraph h;
    h.nv = view.vertexCount;
    h.ne = view.hyperedgeCount;
    h.vwgt.assign(h.nv, 1);
    h.eptr.assign(view.edgeStart, view.edgeStart + h.ne + 1);
    h.eind.assign(view.edgeVertices + view.edgeStart[0], view.edgeVertices + view.edgeStart[h.ne]);
    for (int& start : h.eptr) start -= view.edgeStart[0];
    if (view.edgeWeights != nullptr)
        h.ewgt.assign(view.edgeWeights, view.edgeWeights + h.ne);
    else
        h.ewgt.assign(h.ne, 1);
    h.buildIncidence();
    return h;
}

int cutOf(const Hypergraph& h, const std::vector<int>& part) {
    int cut = 0;
    for (int e = 0; e < h.ne; ++e) {
        bool seen[2] = {false, false};
        for (int i = h.eptr[e]; i < h.eptr[e + 1]; ++i) seen[part[h.eind[i]]] = true;
        if (seen[0] && seen[1]) cut += h.ewgt[e];
    }
    return cut;
}

// Quality of a split, smaller is better: first the weight beyond the largest
// part allowed, then the cut, then the weight difference of the parts.
struct SplitScore {
    long over;
    long cut;
    long difference;
    bool operator<(const SplitScore& o) const {
        if (over != o.over) return over < o.over;
        if (cut != o.cut) return cut < o.cut;
        return difference < o.difference;
    }
};

// ------------------------------------------------------------------------
// Two-way Fiduccia-Mattheyses refinement. A pass moves free vertices one at
// a time, always the one of highest gain whose move keeps the balance (gain
// buckets per side), locks it, and updates the gains of the vertices on its
// hyperedges by the classic delta rules; at the end the moves after the best
// split seen are undone. Passes repeat while they improve the split. The
// starting split counts as seen, so a pass never makes the score worse.
// ------------------------------------------------------------------------
class FmRefiner {
  public:
    FmRefiner(const Hypergraph& h, int maxPart)
        : h_(h), maxPart_(maxPart), offset_(h.maxWeightedDegree()) {
        for (int s = 0; s < 2; ++s) {
            pins_[s].resize(h.ne);
            head_[s].resize(2 * offset_ + 1);
        }
        gain_.resize(h.nv);
        next_.resize(h.nv);
        prev_.resize(h.nv);
        locked_.resize(h.nv);
        moves_.reserve(h.nv);
    }

    // Returns the cut of the refined split.
    int refine(std::vector<int>& part) {
        for (int pass = 0; pass < kMaxPasses; ++pass)
            if (!runPass(part)) break;
        return cut_;
    }

  private:
    SplitScore score() const {
        const long over = std::max(0, weight_[0] - maxPart_) + std::max(0, weight_[1] - maxPart_);
        return {over, cut_, std::labs(static_cast<long>(weight_[0]) - weight_[1])};
    }

    void countPins(const std::vector<int>& part) {
        weight_[0] = weight_[1] = 0;
        for (int v = 0; v < h_.nv; ++v) weight_[part[v]] += h_.vwgt[v];
        cut_ = 0;
        for (int e = 0; e < h_.ne; ++e) {
            pins_[0][e] = pins_[1][e] = 0;
            for (int i = h_.eptr[e]; i < h_.eptr[e + 1]; ++i) ++pins_[part[h_.eind[i]]][e];
            if (pins_[0][e] > 0 && pins_[1][e] > 0) cut_ += h_.ewgt[e];
        }
    }

    int gainOf(int v, int side) const {
        int g = 0;
        for (int i = h_.vptr[v]; i < h_.vptr[v + 1]; ++i) {
            const int e = h_.vind[i];
            if (pins_[side][e] == 1) g += h_.ewgt[e];
            if (pins_[1 - side][e] == 0) g -= h_.ewgt[e];
        }
        return g;
    }

    void insert(int side, int v) {
        const int b = gain_[v] + offset_;
        prev_[v] = -1;
        next_[v] = head_[side][b];
        if (next_[v] >= 0) prev_[next_[v]] = v;
        head_[side][b] = v;
        top_[side] = std::max(top_[side], b);
    }

    void remove(int side, int v) {
        if (prev_[v] >= 0)
            next_[prev_[v]] = next_[v];
        else
            head_[side][gain_[v] + offset_] = next_[v];
        if (next_[v] >= 0) prev_[next_[v]] = prev_[v];
    }

    void changeGain(const std::vector<int>& part, int u, int delta) {
        if (locked_[u]) return;
        remove(part[u], u);
        gain_[u] += delta;
        insert(part[u], u);
    }

    // A move of v out of side is allowed when the split stays within the
    // balance, or, for a split outside it, when it lightens the heavier side.
    bool allowed(int side, int v) const {
        const int to = weight_[1 - side] + h_.vwgt[v];
        if (weight_[0] <= maxPart_ && weight_[1] <= maxPart_) return to <= maxPart_;
        return weight_[side] > maxPart_ && to < weight_[side];
    }

    // Best allowed vertex of side, looking at a bounded number of vertices
    // from the highest gain down; -1 when there is none.
    int candidate(int side) {
        int examined = 0;
        while (top_[side] >= 0 && head_[side][top_[side]] < 0) --top_[side];
        for (int b = top_[side]; b >= 0 && examined < 32; --b)
            for (int v = head_[side][b]; v >= 0 && examined < 32; v = next_[v], ++examined)
                if (allowed(side, v)) return v;
        return -1;
    }

    int selectMove() {
        const int a = candidate(0);
        const int b = candidate(1);
        if (a < 0 || b < 0) return a < 0 ? b : a;
        if (gain_[a] != gain_[b]) return gain_[a] > gain_[b] ? a : b;
        return weight_[0] >= weight_[1] ? a : b;
    }

    // Moves v to the other side, updating pin counts, cut and weights, and
    // with withGains the gains of the free vertices on its hyperedges.
    void move(std::vector<int>& part, int v, bool withGains) {
        const int from = part[v];
        const int to = 1 - from;
        // v is locked (or gains are not kept), so the delta rules below skip
        // it although it already stands on its new side.
        part[v] = to;
        for (int i = h_.vptr[v]; i < h_.vptr[v + 1]; ++i) {
            const int e = h_.vind[i];
            const int w = h_.ewgt[e];
            const bool wasCut = pins_[from][e] > 0 && pins_[to][e] > 0;
            if (withGains) {
                if (pins_[to][e] == 0) {
                    forPins(e, [&](int u) { changeGain(part, u, w); });
                } else if (pins_[to][e] == 1) {
                    forPins(e, [&](int u) {
                        if (part[u] == to) changeGain(part, u, -w);
                    });
                }
            }
            --pins_[from][e];
            ++pins_[to][e];
            if (withGains) {
                if (pins_[from][e] == 0) {
                    forPins(e, [&](int u) { changeGain(part, u, -w); });
                } else if (pins_[from][e] == 1) {
                    forPins(e, [&](int u) {
                        if (part[u] == from) changeGain(part, u, w);
                    });
                }
            }
            const bool isCut = pins_[from][e] > 0 && pins_[to][e] > 0;
            cut_ += w * (static_cast<int>(isCut) - static_cast<int>(wasCut));
        }
        weight_[from] -= h_.vwgt[v];
        weight_[to] += h_.vwgt[v];
    }

    template <typename F>
    void forPins(int e, F f) const {
        for (int i = h_.eptr[e]; i < h_.eptr[e + 1]; ++i) f(h_.eind[i]);
    }

    bool runPass(std::vector<int>& part) {
        countPins(part);
        for (int s = 0; s < 2; ++s) {
            std::fill(head_[s].begin(), head_[s].end(), -1);
            top_[s] = -1;
        }
        for (int v = 0; v < h_.nv; ++v) {
            locked_[v] = 0;
            gain_[v] = gainOf(v, part[v]);
            insert(part[v], v);
        }
        const SplitScore start = score();
        SplitScore best = start;
        size_t bestLength = 0;
        moves_.clear();
        const size_t patience = std::max(64, h_.nv / 4);
        while (true) {
            const int v = selectMove();
            if (v < 0) break;
            remove(part[v], v);
            locked_[v] = 1;
            move(part, v, true);
            moves_.push_back(v);
            const SplitScore now = score();
            if (now < best) {
                best = now;
                bestLength = moves_.size();
            } else if (best.over == 0 && moves_.size() - bestLength > patience) {
                break;
            }
        }
        while (moves_.size() > bestLength) {
            move(part, moves_.back(), false);
            moves_.pop_back();
        }
        return best < start;
    }

    const Hypergraph& h_;
    const int maxPart_;
    const int offset_;
    std::vector<int> pins_[2];
    std::vector<int> head_[2];
    int top_[2] = {-1, -1};
    std::vector<int> gain_;
    std::vector<int> next_;
    std::vector<int> prev_;
    std::vector<char> locked_;
    std::vector<int> moves_;
    int weight_[2] = {0, 0};
    int cut_ = 0;
};

// ------------------------------------------------------------------------
// Coarsening: vertices are visited in random order; an unmatched vertex is
// matched with the unmatched neighbour of highest connectivity, the sum over
// shared hyperedges of weight / (size - 1), as long as the pair stays under
// maxVertexWeight. Matched pairs become one coarse vertex; hyperedges are
// mapped, those left with one vertex dropped and identical ones merged with
// their weights added. cmap receives the coarse vertex of every vertex.
// ------------------------------------------------------------------------
std::vector<int> heavyEdgeMatching(const Hypergraph& h, Rng& rng, int maxVertexWeight) {
    std::vector<int> order(h.nv);
    std::iota(order.begin(), order.end(), 0);
    for (int i = h.nv - 1; i > 0; --i) std::swap(order[i], order[rng.below(i + 1)]);
    std::vector<int> match(h.nv, -1);
    std::vector<double> rating(h.nv, 0.0);
    std::vector<int> touched;
    for (int v : order) {
        if (match[v] >= 0) continue;
        for (int i = h.vptr[v]; i < h.vptr[v + 1]; ++i) {
            const int e = h.vind[i];
            const int size = h.edgeSize(e);
            if (size > kLargestMatchedEdge) continue;
            const double r = static_cast<double>(h.ewgt[e]) / (size - 1);
            for (int j = h.eptr[e]; j < h.eptr[e + 1]; ++j) {
                const int u = h.eind[j];
                if (u == v || match[u] >= 0 || h.vwgt[u] + h.vwgt[v] > maxVertexWeight) continue;
                if (rating[u] == 0.0) touched.push_back(u);
                rating[u] += r;
            }
        }
        int best = -1;
        for (int u : touched) {
            if (best < 0 || rating[u] > rating[best] ||
                (rating[u] == rating[best] && h.vwgt[u] < h.vwgt[best]))
                best = u;
            rating[u] = 0.0;
        }
        touched.clear();
        match[v] = best >= 0 ? best : v;
        if (best >= 0) match[best] = v;
    }
    return match;
}

Hypergraph contract(const Hypergraph& h, const std::vector<int>& match, std::vector<int>& cmap) {
    Hypergraph c;
    cmap.assign(h.nv, -1);
    for (int v = 0; v < h.nv; ++v) {
        if (cmap[v] >= 0) continue;
        cmap[v] = c.nv;
        cmap[match[v]] = c.nv;
        c.vwgt.push_back(h.vwgt[v] + (match[v] != v ? h.vwgt[match[v]] : 0));
        ++c.nv;
    }
    // Map the hyperedges, each with its coarse vertices sorted.
    std::vector<int> stamp(c.nv, -1);
    std::vector<uint64_t> hash;
    for (int e = 0; e < h.ne; ++e) {
        const size_t start = c.eind.size();
        for (int i = h.eptr[e]; i < h.eptr[e + 1]; ++i) {
            const int u = cmap[h.eind[i]];
            if (stamp[u] == e) continue;
            stamp[u] = e;
            c.eind.push_back(u);
        }
        if (c.eind.size() - start < 2) {
            c.eind.resize(start);
            continue;
        }
        std::sort(c.eind.begin() + start, c.eind.end());
        uint64_t x = 1469598103934665603ULL;
        for (size_t i = start; i < c.eind.size(); ++i) x = (x ^ c.eind[i]) * 1099511628211ULL;
        hash.push_back(x);
        c.eptr.push_back(static_cast<int>(c.eind.size()));
        c.ewgt.push_back(h.ewgt[e]);
        ++c.ne;
    }
    // Merge identical hyperedges into the first of them.
    std::vector<int> byHash(c.ne);
    std::iota(byHash.begin(), byHash.end(), 0);
    std::sort(byHash.begin(), byHash.end(),
              [&](int a, int b) { return hash[a] != hash[b] ? hash[a] < hash[b] : a < b; });
    std::vector<char> dropped(c.ne, 0);
    for (size_t i = 0; i < byHash.size(); ++i) {
        const int a = byHash[i];
        if (dropped[a]) continue;
        for (size_t j = i + 1; j < byHash.size() && hash[byHash[j]] == hash[a]; ++j) {
            const int b = byHash[j];
            if (!dropped[b] &&
                std::equal(c.eind.begin() + c.eptr[a], c.eind.begin() + c.eptr[a + 1],
                           c.eind.begin() + c.eptr[b], c.eind.begin() + c.eptr[b + 1])) {
                c.ewgt[a] += c.ewgt[b];
                dropped[b] = 1;
            }
        }
    }
    Hypergraph merged;
    merged.nv = c.nv;
    merged.vwgt = std::move(c.vwgt);
    for (int e = 0; e < c.ne; ++e) {
        if (dropped[e]) continue;
        merged.eind.insert(merged.eind.end(), c.eind.begin() + c.eptr[e],
                           c.eind.begin() + c.eptr[e + 1]);
        merged.eptr.push_back(static_cast<int>(merged.eind.size()));
        merged.ewgt.push_back(c.ewgt[e]);
        ++merged.ne;
    }
    merged.buildIncidence();
    return merged;
}

// Starting splits of the coarsest hypergraph. Growing: a breadth-first
// region from a random vertex takes half of the weight. Random: vertices in
// random order fill part 0 up to half of the weight.
void growSplit(const Hypergraph& h, Rng& rng, std::vector<int>& part) {
    part.assign(h.nv, 1);
    std::vector<int> queue;
    std::vector<char> queued(h.nv, 0);
    int weight = 0;
    const int half = h.totalWeight / 2;
    size_t head = 0;
    while (weight < half) {
        if (head == queue.size()) {
            int start = rng.below(h.nv);
            while (queued[start]) start = (start + 1) % h.nv;
            queued[start] = 1;
            queue.push_back(start);
        }
        const int v = queue[head++];
        part[v] = 0;
        weight += h.vwgt[v];
        for (int i = h.vptr[v]; i < h.vptr[v + 1]; ++i) {
            const int e = h.vind[i];
            for (int j = h.eptr[e]; j < h.eptr[e + 1]; ++j) {
                const int u = h.eind[j];
                if (!queued[u]) {
                    queued[u] = 1;
                    queue.push_back(u);
                }
            }
        }
    }
}

void randomSplit(const Hypergraph& h, Rng& rng, std::vector<int>& part) {
    std::vector<int> order(h.nv);
    std::iota(order.begin(), order.end(), 0);
    for (int i = h.nv - 1; i > 0; --i) std::swap(order[i], order[rng.below(i + 1)]);
    part.assign(h.nv, 1);
    int weight = 0;
    for (int v : order) {
        if (weight >= h.totalWeight / 2) break;
        part[v] = 0;
        weight += h.vwgt[v];
    }
}

SplitScore scoreOf(const Hypergraph& h, const std::vector<int>& part, int maxPart) {
    int w[2] = {0, 0};
    for (int v = 0; v < h.nv; ++v) w[part[v]] += h.vwgt[v];
    const long over = std::max(0, w[0] - maxPart) + std::max(0, w[1] - maxPart);
    return {over, cutOf(h, part), std::labs(static_cast<long>(w[0]) - w[1])};
}

std::vector<int> initialSplit(const Hypergraph& h, Rng& rng, int maxPart) {
    std::vector<int> best;
    SplitScore bestScore{0, 0, 0};
    std::vector<int> part;
    FmRefiner fm(h, maxPart);
    for (int start = 0; start < kInitialStarts; ++start) {
        if (start % 2 == 0)
            growSplit(h, rng, part);
        else
            randomSplit(h, rng, part);
        fm.refine(part);
        const SplitScore s = scoreOf(h, part, maxPart);
        if (best.empty() || s < bestScore) {
            best = part;
            bestScore = s;
        }
    }
    return best;
}

}  // namespace

int largestPartAllowed(int vertexCount, int balanceFactor) {
    const long upper = static_cast<long>(50 + balanceFactor) * vertexCount / 100;
    const int half = (vertexCount + 1) / 2;
    return std::min(std::max(static_cast<int>(upper), half), std::max(vertexCount - 1, 1));
}

int bisectionCut(const HypergraphView& h, const std::vector<int>& part) {
    return cutOf(fromView(h), part);
}

int refineBisection(const HypergraphView& view, int balanceFactor, std::vector<int>& part) {
    const Hypergraph h = fromView(view);
    FmRefiner fm(h, largestPartAllowed(h.totalWeight, balanceFactor));
    return fm.refine(part);
}

namespace {

// One multilevel cycle: coarsen, split the coarsest level, refine the split
// on every level on the way back.
std::vector<int> multilevelSplit(const Hypergraph& input, Rng& rng, int maxPart) {
    std::vector<Hypergraph> coarser;
    std::vector<std::vector<int>> cmaps;
    const int maxVertexWeight = std::max(1, 3 * input.totalWeight / (2 * kCoarsestSize));
    const Hypergraph* fine = &input;
    while (fine->nv > kCoarsestSize) {
        std::vector<int> cmap;
        Hypergraph coarse = contract(*fine, heavyEdgeMatching(*fine, rng, maxVertexWeight), cmap);
        if (coarse.nv > fine->nv * 9 / 10) break;
        coarser.push_back(std::move(coarse));
        cmaps.push_back(std::move(cmap));
        fine = &coarser.back();
    }
    std::vector<int> part = initialSplit(*fine, rng, maxPart);
    for (size_t level = coarser.size(); level > 0; --level) {
        const std::vector<int>& cmap = cmaps[level - 1];
        std::vector<int> finePart(cmap.size());
        for (size_t v = 0; v < cmap.size(); ++v) finePart[v] = part[cmap[v]];
        FmRefiner fm(level == 1 ? input : coarser[level - 2], maxPart);
        fm.refine(finePart);
        part = std::move(finePart);
    }
    return part;
}

}  // namespace

int bisectHypergraph(const HypergraphView& view, int balanceFactor, uint64_t seed,
                     std::vector<int>& part) {
    Rng rng(seed);
    const Hypergraph input = fromView(view);
    const int maxPart = largestPartAllowed(input.totalWeight, balanceFactor);
    SplitScore bestScore{0, 0, 0};
    for (int run = 0; run < kRuns; ++run) {
        std::vector<int> candidate = multilevelSplit(input, rng, maxPart);
        const SplitScore s = scoreOf(input, candidate, maxPart);
        if (run == 0 || s < bestScore) {
            part = std::move(candidate);
            bestScore = s;
        }
    }
    // Both parts non-empty: guaranteed by the balance at the finest level,
    // where every vertex weighs 1; kept as a last resort all the same.
    for (int side = 0; side < 2; ++side)
        if (std::find(part.begin(), part.end(), side) == part.end()) part[0] = side;
    return cutOf(input, part);
}
