// Independent checks of the ordering and the triangulation on random graphs:
// a plain reference of the greedy ordering (set-based graph, heap entries
// found by scanning) and the induced width computed from paths instead of
// fill edges.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "graph_fixtures.h"
#include "structure/graph.h"

namespace {

// A binary max-heap of (variable, key) pairs kept in a plain vector. Keys are negated scores, so
// the root holds the lowest score. update finds its entry by a linear scan, then sifts up if the
// key grew and down otherwise.
struct ReferenceHeap {
    std::vector<std::pair<int, double>> entries;

    void swapAt(size_t i, size_t j) { std::swap(entries[i], entries[j]); }
    // A child replaces its parent only when strictly greater, and on a tie between the two
    // children the left one wins. These tie rules decide the exact order that the tests compare
    // against Graph.
    void siftDown(size_t i) {
        for (;;) {
            size_t c = i;
            if (2 * i + 1 < entries.size() && entries[2 * i + 1].second > entries[i].second)
                c = 2 * i + 1;
            if (2 * i + 2 < entries.size() && entries[2 * i + 2].second > entries[c].second)
                c = 2 * i + 2;
            if (c == i) return;
            swapAt(i, c);
            i = c;
        }
    }
    void siftUp(size_t i) {
        while (i > 0 && entries[i].second > entries[(i - 1) / 2].second) {
            swapAt(i, (i - 1) / 2);
            i = (i - 1) / 2;
        }
    }
    void update(int v, double key) {
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].first == v) {
                const double old = entries[i].second;
                entries[i].second = key;
                key > old ? siftUp(i) : siftDown(i);
                return;
            }
    }
};

// Codes 2 and 3 score a node by its degree, code 1 by missing neighbour pairs, and code 0 gives
// every node 0. Codes 1 and 3 add fill edges, and codes 1 to 3 remove the eliminated node. Code 0
// leaves the graph unchanged.
std::vector<int> referenceOrdering(const std::map<int, std::set<int>>& graph, int code) {
    std::map<int, std::set<int>> g = graph;
    auto score = [&](int v) {
        if (code == 2 || code == 3) return static_cast<int>(g[v].size());
        if (code != 1) return 0;
        // Each missing pair is counted in both directions, so a node whose two neighbours are not
        // joined scores 2.
        int missing = 0;
        for (int a : g[v])
            for (int b : g[v])
                if (a != b && !g[a].count(b)) ++missing;
        return missing;
    };
    ReferenceHeap heap;
    for (const auto& entry : g) heap.entries.emplace_back(entry.first, -score(entry.first));
    // Sifting down from the last index back to 0 turns the unsorted entries into a heap.
    for (int i = static_cast<int>(heap.entries.size()) - 1; i >= 0; --i) heap.siftDown(i);
    std::vector<int> order;
    while (!heap.entries.empty()) {
        const int o = heap.entries[0].first;
        order.push_back(o);
        // The root is popped by moving the last entry into its slot and sifting that entry down.
        heap.swapAt(0, heap.entries.size() - 1);
        heap.entries.pop_back();
        heap.siftDown(0);
        // This is a copy because g[o] is erased below, while the loops still need its neighbours.
        const std::set<int> around = g[o];
        if (code == 1 || code == 3)
            for (int a : around)
                for (int b : around)
                    if (a != b) g[a].insert(b);
        if (code >= 1 && code <= 3) {
            for (int a : around) g[a].erase(o);
            g.erase(o);
        }
        // Only the former neighbours of o are rescored; every other entry keeps its key.
        for (int w : around) heap.update(w, -score(w));
    }
    return order;
}

// w is a later neighbour of v after triangulation exactly when some path
// joins v and w through nodes eliminated before v.
std::vector<std::set<int>> laterNeighbours(int n, const EdgeList& edges,
                                           const std::vector<int>& order) {
    // A search from v expands only nodes placed before v, and each later node it meets is recorded
    // but not expanded. With edges a-b and b-c and order b, a, c, the search from a passes through
    // b and records c, which is the fill edge from eliminating b.
    std::vector<std::vector<int>> adj(n);
    for (const auto& e : edges) {
        adj[e.first].push_back(e.second);
        adj[e.second].push_back(e.first);
    }
    std::vector<int> pos(n);
    for (int i = 0; i < n; ++i) pos[order[i]] = i;
    std::vector<std::set<int>> later(n);
    for (int v = 0; v < n; ++v) {
        std::vector<char> seen(n, 0);
        std::vector<int> stack{v};
        seen[v] = 1;
        while (!stack.empty()) {
            const int x = stack.back();
            stack.pop_back();
            for (int w : adj[x]) {
                if (seen[w]) continue;
                seen[w] = 1;
                if (pos[w] > pos[v])
                    later[v].insert(w);
                else
                    stack.push_back(w);
            }
        }
    }
    return later;
}

TEST(GraphOracle, OrderingMatchesReferenceHeap) {
    std::mt19937 rng(17);
    // Sizes cycle from 1 to 25 nodes, every third trial is sparser, and each graph is ordered
    // under all four codes.
    for (int trial = 0; trial < 60; ++trial) {
        const int n = 1 + trial % 25;
        const EdgeList edges = randomEdges(n, trial % 3 == 0 ? 0.15 : 0.35, rng);
        std::map<int, std::set<int>> reference;
        // Touching each key adds the isolated nodes, which the reference must order too.
        for (int v = 0; v < n; ++v) reference[v];
        for (const auto& e : edges) {
            reference[e.first].insert(e.second);
            reference[e.second].insert(e.first);
        }
        const Graph g = graphOf(n, edges);
        for (int code : {0, 1, 2, 3}) {
            SCOPED_TRACE("trial " + std::to_string(trial) + " code " + std::to_string(code));
            std::vector<int> order;
            g.computeOrdering(code, order);
            EXPECT_EQ(order, referenceOrdering(reference, code));
        }
    }
}

// Wide, overlapping scopes make dense graphs with many nodes of equal
// neighbourhoods, where the fill counts take their shortcuts.
TEST(GraphOracle, OrderingMatchesReferenceOnWideScopes) {
    std::mt19937 rng(23);
    for (int trial = 0; trial < 24; ++trial) {
        const int n = 20 + trial * 2;
        std::vector<std::vector<int>> scopes;
        const int count = 1 + trial % 5;
        for (int s = 0; s < count; ++s) {
            std::vector<int> all(n);
            for (int v = 0; v < n; ++v) all[v] = v;
            std::shuffle(all.begin(), all.end(), rng);
            all.resize(5 + rng() % (n / 2));
            scopes.push_back(all);
        }
        Graph g;
        g.buildFromFunctions(n, functionsOver(scopes));
        std::map<int, std::set<int>> reference;
        for (int v = 0; v < n; ++v) reference[v];
        for (const auto& scope : scopes)
            for (int a : scope)
                for (int b : scope)
                    if (a != b) reference[a].insert(b);
        // The graph built from scopes must first match the clique expansion of those scopes, so
        // any later mismatch in the order points at the ordering itself.
        for (int v = 0; v < n; ++v)
            ASSERT_EQ(std::set<int>(g.neighbours(v).begin(), g.neighbours(v).end()), reference[v]);
        for (int code : {1, 2, 3}) {
            SCOPED_TRACE("trial " + std::to_string(trial) + " code " + std::to_string(code));
            std::vector<int> order;
            g.computeOrdering(code, order);
            EXPECT_EQ(order, referenceOrdering(reference, code));
        }
    }
}

TEST(GraphOracle, TriangulateMatchesPathCharacterisation) {
    std::mt19937 rng(5);
    for (int trial = 0; trial < 60; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const int n = 2 + trial % 30;
        const EdgeList edges = randomEdges(n, trial % 3 == 0 ? 0.08 : 0.25, rng);
        Graph g = graphOf(n, edges);
        std::vector<int> order;
        // Even trials use the min-fill order and odd trials a random permutation, so triangulate
        // is also checked on orders it did not choose.
        if (trial % 2 == 0) {
            g.computeOrdering(1, order);
        } else {
            for (int v = 0; v < n; ++v) order.push_back(v);
            std::shuffle(order.begin(), order.end(), rng);
        }
        // -1 cannot be a width for two or more nodes, so a width left unset fails the final
        // checks.
        int width = -1;
        std::vector<int> degrees;
        // triangulate adds fill edges to g itself, so the neighbour sets read below come from the
        // filled graph, and degrees holds each node's count of later neighbours.
        g.triangulate(order, width, degrees);
        const std::vector<std::set<int>> expected = laterNeighbours(n, edges, order);
        std::vector<int> pos(n);
        for (int i = 0; i < n; ++i) pos[order[i]] = i;
        size_t expectedWidth = 0;
        for (int v = 0; v < n; ++v) {
            SCOPED_TRACE("node " + std::to_string(v));
            std::set<int> later;
            for (int w : g.neighbours(v))
                if (pos[w] > pos[v]) later.insert(w);
            EXPECT_EQ(later, expected[v]);
            EXPECT_EQ(degrees[v], static_cast<int>(expected[v].size()));
            expectedWidth = std::max(expectedWidth, expected[v].size());
            // A perfect elimination order: later neighbours form a clique.
            for (int a : later)
                for (int b : later)
                    if (a < b) {
                        EXPECT_TRUE(g.hasEdge(a, b)) << a << "-" << b;
                    }
        }
        // The returned width and the graph's stored inducedWidth must both equal the largest count
        // of later neighbours.
        EXPECT_EQ(width, static_cast<int>(expectedWidth));
        EXPECT_EQ(g.inducedWidth, width);
    }
}

}  // namespace
