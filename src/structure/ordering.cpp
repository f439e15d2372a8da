// Greedy elimination orders (min-fill, min-degree) with the heap whose
// tie-breaking fixes the result.

#include <cstdint>
#include <utility>
#include <vector>

#include "structure/graph.h"
#include "structure/sorted_list.h"

namespace {

using Adjacency = std::vector<std::vector<int>>;

// Max-heap of (node, key) with keys = -score, so the top has the smallest
// score. slot_[v] is v's index in the arrays (-1 once removed or for a
// non-node); it replaces a linear search and gives the same heap moves.
class OrderingHeap {
public:
    explicit OrderingHeap(int capacity) : slot_(capacity, -1) {}

    // Entries stand in the order of the pushes until heapify.
    void push(int v, double key) {
        slot_[v] = static_cast<int>(node_.size());
        node_.push_back(v);
        key_.push_back(key);
    }
    void heapify() {
        for (int i = size() - 1; i >= 0; --i) siftDown(i);
    }
    int size() const { return static_cast<int>(node_.size()); }
    bool contains(int v) const { return slot_[v] >= 0; }
    int popTop() {
        const int top = node_[0];
        swapEntries(0, size() - 1);
        slot_[top] = -1;
        node_.pop_back();
        key_.pop_back();
        siftDown(0);
        return top;
    }
    void updateKey(int v, double key) {
        const int i = slot_[v];
        const double old = key_[i];
        key_[i] = key;
        if (key > old)
            siftUp(i);
        else
            siftDown(i);
    }

private:
    void swapEntries(int i, int j) {
        std::swap(node_[i], node_[j]);
        std::swap(key_[i], key_[j]);
        slot_[node_[i]] = i;
        slot_[node_[j]] = j;
    }
    void siftDown(int i) {
        const int n = size();
        while (2 * i + 1 < n) {
            int c = key_[2 * i + 1] > key_[i] ? 2 * i + 1 : i;
            if (2 * i + 2 < n && key_[2 * i + 2] > key_[c]) c = 2 * i + 2;
            if (c == i) return;
            swapEntries(i, c);
            i = c;
        }
    }
    void siftUp(int i) {
        while (i > 0 && key_[i] > key_[(i - 1) / 2]) {
            swapEntries(i, (i - 1) / 2);
            i = (i - 1) / 2;
        }
    }

    std::vector<int> node_;
    std::vector<double> key_;
    std::vector<int> slot_;
};

// Working copy of the graph for the greedy ordering. With triangle counts
// on (min-fill), triangles_[v] is the number of edges among v's neighbours,
// kept exact through every fill edge and removal, so v's fill score
// d(d-1) - 2t costs O(1) instead of a scan of the neighbourhood.
class EliminationGraph {
public:
    EliminationGraph(const Adjacency& adj, bool countTriangles)
        : adj_(adj), mark_(adj.size(), 0), countTriangles_(countTriangles) {
        if (!countTriangles) return;
        triangles_.resize(adj_.size());
        for (size_t v = 0; v < adj_.size(); ++v) {
            int64_t twice = 0;
            for (int a : adj_[v]) twice += commonCount(adj_[a], adj_[v]);
            triangles_[v] = twice / 2;
        }
    }

    const std::vector<int>& neighbours(int v) const { return adj_[v]; }

    double score(int v, int code) const {
        const int64_t d = static_cast<int64_t>(adj_[v].size());
        if (code == 1) return static_cast<double>(d * (d - 1) - 2 * triangles_[v]);
        if (code == 2 || code == 3) return static_cast<double>(d);
        return 0;
    }

    // Adds every missing edge among the neighbours of o.
    void connectNeighbours(int o) {
        const std::vector<int>& around = adj_[o];
        for (size_t i = 0; i < around.size(); ++i) {
            const int a = around[i];
            ++stamp_;
            for (int x : adj_[a]) mark_[x] = stamp_;
            for (size_t j = i + 1; j < around.size(); ++j) {
                const int b = around[j];
                if (mark_[b] == stamp_) continue;
                addFillEdge(a, b);
                mark_[b] = stamp_;
            }
        }
    }

    // Removes o and its edges; with triangle counts its neighbourhood must
    // be a clique (connectNeighbours ran first).
    void remove(int o) {
        const int64_t lost = static_cast<int64_t>(adj_[o].size()) - 1;
        for (int a : adj_[o]) {
            sortedErase(adj_[a], o);
            if (countTriangles_) triangles_[a] -= lost;
        }
        adj_[o].clear();
    }

private:
    // Adds a-b; mark_ holds a's neighbours. Every common neighbour closes one
    // new triangle with a and b.
    void addFillEdge(int a, int b) {
        if (countTriangles_) {
            int64_t common = 0;
            for (int c : adj_[b])
                if (mark_[c] == stamp_) {
                    ++triangles_[c];
                    ++common;
                }
            triangles_[a] += common;
            triangles_[b] += common;
        }
        sortedInsert(adj_[a], b);
        sortedInsert(adj_[b], a);
    }

    Adjacency adj_;
    std::vector<int64_t> triangles_;
    std::vector<int64_t> mark_;
    int64_t stamp_ = 0;
    bool countTriangles_;
};

}  // namespace

void Graph::computeOrdering(int code, std::vector<int>& order) const {
    EliminationGraph work(adjacency_, code == 1);
    const std::vector<int> all = nodes();
    OrderingHeap heap(static_cast<int>(present_.size()));
    for (int v : all) heap.push(v, -work.score(v, code));
    heap.heapify();

    const bool fill = code == 1 || code == 3;
    const bool eliminate = code >= 1 && code <= 3;
    std::vector<int> around;
    order.reserve(order.size() + all.size());
    while (heap.size() > 0) {
        const int o = heap.popTop();
        order.push_back(o);
        around = work.neighbours(o);
        if (fill) work.connectNeighbours(o);
        if (eliminate) work.remove(o);
        // Only the neighbours are rescored; nodes two steps away keep their
        // keys even when a fill edge changed their score.
        for (int w : around)
            if (heap.contains(w)) heap.updateKey(w, -work.score(w, code));
    }
}
