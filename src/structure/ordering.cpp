// Greedy elimination orders (min-fill, min-degree) with the heap whose
// tie-breaking fixes the result.

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/elimination_graph.h"
#include "structure/graph.h"

namespace {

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

// Min-fill counts ordered pairs of neighbours without an edge.
double score(const elimination::Graph& g, int v, int code) {
    if (code == 1) return static_cast<double>(2 * g.missingPairs(v));
    if (code == 2 || code == 3) return static_cast<double>(g.degree(v));
    return 0;
}

}  // namespace

void Graph::computeOrdering(int code, std::vector<int>& order) const {
    computeOrdering(code, order, nullptr);
}

void Graph::computeOrdering(int code, std::vector<int>& order, std::mt19937_64* ties) const {
    elimination::Graph work(adjacency_, code == 1 || code == 3);
    const std::vector<int> all = nodes();
    OrderingHeap heap(static_cast<int>(present_.size()));
    // Scores are whole numbers, so a fraction below 1 orders equal scores
    // only.
    auto key = [&](int v) {
        const double s = score(work, v, code);
        if (ties == nullptr) return -s;
        return -s - static_cast<double>((*ties)() >> 11) * 0x1.0p-53;
    };
    for (int v : all) heap.push(v, key(v));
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
            if (heap.contains(w)) heap.updateKey(w, key(w));
    }
}

Graph::OrderQuality Graph::orderQuality(const std::vector<int>& order) const {
    elimination::Graph work(adjacency_, true);
    std::vector<int> at(present_.size(), 0);
    for (size_t i = 0; i < order.size(); ++i) at[order[i]] = static_cast<int>(i);
    std::vector<int> parent(present_.size(), -1);
    OrderQuality q;
    for (int v : order) {
        const std::vector<int>& around = work.neighbours(v);
        q.width = std::max(q.width, static_cast<int>(around.size()));
        for (int w : around)
            if (parent[v] < 0 || at[w] < at[parent[v]]) parent[v] = w;
        work.connectNeighbours(v);
        work.remove(v);
    }
    // Parents are eliminated later, so the reverse order meets them first.
    std::vector<int> height(present_.size(), 0);
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        height[*it] = parent[*it] < 0 ? 1 : height[parent[*it]] + 1;
        q.height = std::max(q.height, height[*it]);
    }
    return q;
}
