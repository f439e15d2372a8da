#include "structure/graph.h"

#include <algorithm>
#include <limits>

#include "model/function.h"

namespace {

using Adjacency = std::vector<std::vector<int>>;

bool sortedContains(const std::vector<int>& list, int x) {
    return std::binary_search(list.begin(), list.end(), x);
}

// Inserts x into a sorted list unless it is there already.
void sortedInsert(std::vector<int>& list, int x) {
    auto it = std::lower_bound(list.begin(), list.end(), x);
    if (it == list.end() || *it != x) list.insert(it, x);
}

void sortedErase(std::vector<int>& list, int x) {
    auto it = std::lower_bound(list.begin(), list.end(), x);
    if (it != list.end() && *it == x) list.erase(it);
}

// Size of the intersection of two sorted lists.
int commonCount(const std::vector<int>& a, const std::vector<int>& b) {
    int count = 0;
    auto i = a.begin();
    auto j = b.begin();
    while (i != a.end() && j != b.end()) {
        if (*i < *j) {
            ++i;
        } else if (*j < *i) {
            ++j;
        } else {
            ++count;
            ++i;
            ++j;
        }
    }
    return count;
}

// Ordered pairs of distinct neighbours of v that are not adjacent: every
// neighbour a misses (deg - 1) - |N(a) cap N(v)| of the others.
int fillPairs(const Adjacency& adj, int v) {
    const std::vector<int>& nv = adj[v];
    const int deg = static_cast<int>(nv.size());
    int pairs = 0;
    for (int a : nv) pairs += deg - 1 - commonCount(adj[a], nv);
    return pairs;
}

// merged := (list cup add) minus {skipA, skipB}; all sorted.
void mergeExcept(const std::vector<int>& list, const std::vector<int>& add, int skipA, int skipB,
                 std::vector<int>& merged) {
    merged.clear();
    auto i = list.begin();
    auto j = add.begin();
    while (i != list.end() || j != add.end()) {
        int x;
        if (j == add.end() || (i != list.end() && *i < *j)) {
            x = *i++;
        } else if (i == list.end() || *j < *i) {
            x = *j++;
        } else {
            x = *i++;
            ++j;
        }
        if (x != skipA && x != skipB) merged.push_back(x);
    }
}

// Makes the sorted set `clique` a clique: every member gains the others.
// `scratch` is reused to avoid an allocation per member.
void connectAll(Adjacency& adj, const std::vector<int>& clique, int removed,
                std::vector<int>& scratch) {
    for (int a : clique) {
        mergeExcept(adj[a], clique, a, removed, scratch);
        adj[a].swap(scratch);
    }
}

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

int orderingScore(const Adjacency& adj, int v, int code) {
    if (code == 1) return fillPairs(adj, v);
    if (code == 2 || code == 3) return static_cast<int>(adj[v].size());
    return 0;
}

}  // namespace

void Graph::clear() {
    present_.clear();
    adjacency_.clear();
}

void Graph::addNode(int v) {
    if (v < 0) return;
    if (v >= static_cast<int>(present_.size())) {
        present_.resize(v + 1, 0);
        adjacency_.resize(v + 1);
    }
    present_[v] = 1;
}

bool Graph::hasNode(int v) const {
    return v >= 0 && v < static_cast<int>(present_.size()) && present_[v];
}

void Graph::addEdge(int a, int b) {
    // A half edge towards a missing node would dangle, and a loop would make
    // a node its own neighbour: both are ignored.
    if (a == b || !hasNode(a) || !hasNode(b)) return;
    sortedInsert(adjacency_[a], b);
    sortedInsert(adjacency_[b], a);
}

bool Graph::hasEdge(int a, int b) const { return hasNode(a) && sortedContains(adjacency_[a], b); }

void Graph::addClique(const std::vector<int>& list) {
    for (int v : list) addNode(v);
    for (size_t i = 0; i < list.size(); ++i)
        for (size_t j = i + 1; j < list.size(); ++j) addEdge(list[i], list[j]);
}

void Graph::removeNode(int v) {
    if (!hasNode(v)) return;
    for (int w : adjacency_[v])
        if (hasNode(w)) sortedErase(adjacency_[w], v);
    adjacency_[v].clear();
    present_[v] = 0;
}

const std::vector<int>& Graph::neighbours(int v) const {
    static const std::vector<int> none;
    return hasNode(v) ? adjacency_[v] : none;
}

std::vector<int> Graph::nodes() const {
    std::vector<int> out;
    for (int v = 0; v < static_cast<int>(present_.size()); ++v)
        if (present_[v]) out.push_back(v);
    return out;
}

void Graph::buildFromFunctions(int n, const std::vector<std::unique_ptr<Function>>& functions) {
    clear();
    for (int v = 0; v < n; ++v) addNode(v);
    for (const auto& f : functions) addClique(f->scope);

    edgeCount = 0;
    for (int i = 0; i < n; ++i)
        for (int j : adjacency_[i])
            if (i < j && j < n) ++edgeCount;
    nodeCount = n;
    density = n < 2 ? std::numeric_limits<double>::quiet_NaN()
                    : edgeCount / (static_cast<double>(n) * (n - 1) / 2.0) * 100.0;
}

void Graph::buildFromFunctions(const std::vector<std::unique_ptr<Function>>& functions) {
    clear();
    for (const auto& f : functions) addClique(f->scope);
}

int Graph::fillInScore(int v) const { return hasNode(v) ? fillPairs(adjacency_, v) : 0; }

void Graph::computeOrdering(int code, std::vector<int>& order) const {
    Adjacency work = adjacency_;
    const std::vector<int> all = nodes();
    OrderingHeap heap(static_cast<int>(present_.size()));
    for (int v : all) heap.push(v, -orderingScore(work, v, code));
    heap.heapify();

    const bool fill = code == 1 || code == 3;
    const bool eliminate = code >= 1 && code <= 3;
    std::vector<int> around;
    std::vector<int> scratch;
    order.reserve(order.size() + all.size());
    while (heap.size() > 0) {
        const int o = heap.popTop();
        order.push_back(o);
        around = work[o];
        if (fill) {
            connectAll(work, around, o, scratch);
        } else if (eliminate) {
            for (int a : around) sortedErase(work[a], o);
        }
        if (eliminate) work[o].clear();
        for (int w : around)
            if (heap.contains(w)) heap.updateKey(w, -orderingScore(work, w, code));
    }
}

void Graph::triangulate(const std::vector<int>& order, int& width, std::vector<int>& degrees) {
    const int size = static_cast<int>(present_.size());
    std::vector<int> pos(size, -1);
    for (int i = 0; i < static_cast<int>(order.size()); ++i)
        if (hasNode(order[i])) pos[order[i]] = i;

    degrees.assign(size, 0);
    width = 0;
    std::vector<int> later;
    std::vector<int> scratch;
    for (int v : order) {
        if (!hasNode(v)) continue;
        later.clear();
        for (int w : adjacency_[v])
            if (pos[w] > pos[v]) later.push_back(w);
        connectAll(adjacency_, later, -1, scratch);
        degrees[v] = static_cast<int>(later.size());
        width = std::max(width, degrees[v]);
    }
    inducedWidth = width;
}
