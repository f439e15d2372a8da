#pragma once

// The working graph of the greedy elimination orderings of both programs:
// an undirected graph as sorted neighbour lists, with the number of edges
// among every node's neighbours kept exact, so that a node's fill-in is known
// at once and a node whose neighbours form a clique already is eliminated
// without a scan. Header-only: the two programs share no library.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace elimination {

using Adjacency = std::vector<std::vector<int>>;

// Set bits shared by two rows of words.
inline int64_t commonBitsPortable(const uint64_t* x, const uint64_t* y, size_t words) {
    int64_t count = 0;
    for (size_t k = 0; k < words; ++k) {
        uint64_t b = x[k] & y[k];
        b -= (b >> 1) & 0x5555555555555555ULL;
        b = (b & 0x3333333333333333ULL) + ((b >> 2) & 0x3333333333333333ULL);
        b = (b + (b >> 4)) & 0x0f0f0f0f0f0f0f0fULL;
        count += static_cast<int64_t>((b * 0x0101010101010101ULL) >> 56);
    }
    return count;
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("popcnt"))) inline int64_t commonBitsPopcnt(const uint64_t* x,
                                                                  const uint64_t* y, size_t words) {
    int64_t count = 0;
    for (size_t k = 0; k < words; ++k) count += __builtin_popcountll(x[k] & y[k]);
    return count;
}
#endif

inline int64_t commonBits(const uint64_t* x, const uint64_t* y, size_t words) {
#if defined(__x86_64__) || defined(__i386__)
    static const bool hasPopcnt = __builtin_cpu_supports("popcnt");
    if (hasPopcnt) return commonBitsPopcnt(x, y, words);
#endif
    return commonBitsPortable(x, y, words);
}

// Classes of nodes with the same closed neighbourhood (the node and its
// neighbours): twinOf[v] is the smallest node of v's class. Found by a hash
// of the neighbourhood and confirmed member by member, so a collision only
// costs a class split, never a wrong count.
inline std::vector<int> closedTwins(const Adjacency& adj) {
    const size_t n = adj.size();
    auto mix = [](uint64_t x) {
        x += 0x9e3779b97f4a7c15ULL;
        x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
        x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
        return x ^ (x >> 31);
    };
    std::vector<uint64_t> hash(n);
    for (size_t v = 0; v < n; ++v) {
        uint64_t h = mix(v);
        for (int w : adj[v]) h += mix(static_cast<uint64_t>(w));
        hash[v] = h;
    }
    std::vector<int> byHash(n);
    for (size_t v = 0; v < n; ++v) byHash[v] = static_cast<int>(v);
    std::sort(byHash.begin(), byHash.end(), [&](int a, int b) {
        if (hash[a] != hash[b]) return hash[a] < hash[b];
        if (adj[a].size() != adj[b].size()) return adj[a].size() < adj[b].size();
        return a < b;
    });
    // N[a] == N[b] for adjacent a, b: the lists agree once each is given the
    // other node.
    auto sameClosed = [&](int a, int b) {
        const std::vector<int>& x = adj[a];
        const std::vector<int>& y = adj[b];
        if (x.size() != y.size()) return false;
        bool adjacent = false;
        size_t i = 0, j = 0;
        while (i < x.size() || j < y.size()) {
            const int xi = i < x.size() ? x[i] : -1;
            const int yj = j < y.size() ? y[j] : -1;
            if (xi == b) {
                adjacent = true;
                ++i;
            } else if (yj == a) {
                ++j;
            } else if (xi != yj) {
                return false;
            } else {
                ++i;
                ++j;
            }
        }
        return adjacent;
    };
    std::vector<int> twinOf(n);
    for (size_t v = 0; v < n; ++v) twinOf[v] = static_cast<int>(v);
    for (size_t start = 0; start < n;) {
        size_t end = start + 1;
        while (end < n && hash[byHash[end]] == hash[byHash[start]] &&
               adj[byHash[end]].size() == adj[byHash[start]].size())
            ++end;
        const int first = byHash[start];  // the smallest node of the run
        for (size_t k = start + 1; k < end; ++k)
            if (sameClosed(first, byHash[k])) twinOf[byHash[k]] = first;
        start = end;
    }
    return twinOf;
}

// Edges among the neighbours of every node (each triangle counted at each of
// its corners). Every edge a-b adds |N(a) & N(b)| to both ends, counted the
// cheapest way: at once for twins (deg - 1), through the shorter list, or as
// a popcount over bit rows when both ends are dense. Dense graphs are what
// small hostile files make (one wide table is a clique), and list scans
// alone cost the cube of the clique size there.
inline std::vector<int64_t> trianglesAtNodes(const Adjacency& adj) {
    const size_t n = adj.size();
    const size_t words = (n + 63) / 64;
    const std::vector<int> twinOf = closedTwins(adj);
    // Rows pay off for nodes with more neighbours than a row has words; the
    // densest get them first, within a memory budget.
    constexpr size_t kRowBudgetWords = size_t{1} << 22;
    std::vector<int> dense;
    for (size_t v = 0; v < n; ++v)
        if (adj[v].size() > words) dense.push_back(static_cast<int>(v));
    std::sort(dense.begin(), dense.end(),
              [&](int a, int b) { return adj[a].size() > adj[b].size(); });
    dense.resize(std::min(dense.size(), kRowBudgetWords / std::max<size_t>(words, 1)));
    std::vector<int> rowOf(n, -1);
    std::vector<uint64_t> rows(dense.size() * words, 0);
    for (size_t r = 0; r < dense.size(); ++r) {
        rowOf[dense[r]] = static_cast<int>(r);
        for (int w : adj[dense[r]]) rows[r * words + w / 64] |= uint64_t{1} << (w % 64);
    }
    auto inRow = [&](int r, int w) {
        return static_cast<int64_t>((rows[r * words + w / 64] >> (w % 64)) & 1);
    };

    std::vector<int64_t> twice(n, 0);
    std::vector<int> mark(n, -1);
    for (size_t vi = 0; vi < n; ++vi) {
        const int v = static_cast<int>(vi);
        const std::vector<int>& nv = adj[v];
        bool marked = false;
        for (int a : nv) {
            if (a <= v) continue;
            const std::vector<int>& na = adj[a];
            int64_t common = 0;
            if (twinOf[a] == twinOf[v]) {
                common = static_cast<int64_t>(nv.size()) - 1;
            } else if (rowOf[v] >= 0 && rowOf[a] >= 0 && words < std::min(na.size(), nv.size())) {
                common = commonBits(&rows[rowOf[v] * words], &rows[rowOf[a] * words], words);
            } else if (rowOf[a] >= 0 && nv.size() < na.size()) {
                for (int w : nv) common += inRow(rowOf[a], w);
            } else if (rowOf[v] >= 0) {
                for (int w : na) common += inRow(rowOf[v], w);
            } else {
                if (!marked) {
                    for (int w : nv) mark[w] = v;
                    marked = true;
                }
                for (int w : na) common += mark[w] == v;
            }
            twice[v] += common;
            twice[a] += common;
        }
    }
    for (int64_t& t : twice) t /= 2;
    return twice;
}

// The graph of a greedy elimination. With triangle counts on, triangles(v) is
// the number of edges among v's neighbours, kept exact through every fill
// edge and removal that follows one (without them, remove() needs no clique).
// Removed nodes stay in their neighbours' lists until a list is read or is
// half dead, which keeps the removal of a node linear in its degree.
class Graph {
  public:
    Graph(Adjacency adj, bool countTriangles)
        : adj_(std::move(adj)),
          dead_(adj_.size(), 0),
          alive_(adj_.size(), 1),
          mark_(adj_.size(), 0),
          changedAt_(adj_.size(), 0),
          countTriangles_(countTriangles) {
        if (countTriangles_)
            triangles_ = trianglesAtNodes(adj_);
        else
            triangles_.assign(adj_.size(), 0);
    }

    size_t size() const { return adj_.size(); }
    int64_t degree(int v) const { return static_cast<int64_t>(adj_[v].size()) - dead_[v]; }
    int64_t triangles(int v) const { return triangles_[v]; }
    // Pairs of v's neighbours that are not adjacent.
    int64_t missingPairs(int v) const {
        const int64_t d = degree(v);
        return d * (d - 1) / 2 - triangles_[v];
    }

    // The neighbours of v still in the graph, in increasing index.
    const std::vector<int>& neighbours(int v) {
        if (dead_[v] > 0) compact(v);
        return adj_[v];
    }

    // Adds every missing edge among the neighbours of o. Nodes other than
    // those neighbours whose triangle count changed are listed in changed().
    void connectNeighbours(int o) {
        ++changeStamp_;
        changed_.clear();
        if (countTriangles_ && missingPairs(o) == 0) return;
        const std::vector<int>& around = neighbours(o);
        for (size_t i = 0; i < around.size(); ++i) {
            const int a = around[i];
            ++stamp_;
            for (int x : neighbours(a)) mark_[x] = stamp_;
            for (size_t j = i + 1; j < around.size(); ++j) {
                const int b = around[j];
                if (mark_[b] == stamp_) continue;
                addFillEdge(a, b);
                mark_[b] = stamp_;
            }
        }
    }
    const std::vector<int>& changed() const { return changed_; }

    // Removes o and its edges; with triangle counts its neighbourhood must be
    // a clique (connectNeighbours ran first).
    void remove(int o) {
        const std::vector<int>& around = neighbours(o);
        const int64_t lost = static_cast<int64_t>(around.size()) - 1;
        alive_[o] = 0;
        for (int a : around) {
            triangles_[a] -= lost;
            if (2 * ++dead_[a] > static_cast<int>(adj_[a].size())) compact(a);
        }
        std::vector<int>().swap(adj_[o]);
    }

  private:
    void compact(int v) {
        std::vector<int>& list = adj_[v];
        list.erase(std::remove_if(list.begin(), list.end(), [&](int w) { return !alive_[w]; }),
                   list.end());
        dead_[v] = 0;
    }

    // Adds a-b; mark_ holds a's neighbours. Every common neighbour closes one
    // new triangle with a and b.
    void addFillEdge(int a, int b) {
        int64_t common = 0;
        for (int c : neighbours(b))
            if (mark_[c] == stamp_) {
                ++triangles_[c];
                ++common;
                if (changedAt_[c] != changeStamp_) {
                    changedAt_[c] = changeStamp_;
                    changed_.push_back(c);
                }
            }
        triangles_[a] += common;
        triangles_[b] += common;
        insertSorted(adj_[a], b);
        insertSorted(adj_[b], a);
    }

    static void insertSorted(std::vector<int>& list, int x) {
        list.insert(std::lower_bound(list.begin(), list.end(), x), x);
    }

    Adjacency adj_;
    std::vector<int> dead_;  // removed nodes still listed in adj_[v]
    std::vector<char> alive_;
    std::vector<int64_t> triangles_;
    std::vector<int64_t> mark_;
    int64_t stamp_ = 0;
    std::vector<int64_t> changedAt_;
    int64_t changeStamp_ = 0;
    std::vector<int> changed_;
    bool countTriangles_;
};

}  // namespace elimination
