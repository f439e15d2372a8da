#include "sampling/elimination_order.h"

#include <algorithm>
#include <numeric>

#include "base/elimination_graph.h"

std::vector<std::vector<int>> ClusterList::lists() const {
    std::vector<std::vector<int>> out;
    out.reserve(size());
    for (size_t i = 0; i < size(); ++i) {
        View cluster = (*this)[i];
        out.emplace_back(cluster.begin(), cluster.end());
    }
    return out;
}

Adjacency cliqueGraph(int numVertices, const std::vector<std::vector<int>>& groups) {
    std::vector<std::vector<int>> groupsOf(numVertices);
    for (size_t g = 0; g < groups.size(); ++g) {
        for (int v : groups[g]) {
            if (groupsOf[v].empty() || groupsOf[v].back() != (int)g) {
                groupsOf[v].push_back((int)g);
            }
        }
    }
    // Neighbours are gathered per vertex, so memory stays at the size of the
    // graph even when large groups overlap.
    Adjacency graph(numVertices);
    std::vector<int> seen(numVertices, -1);
    for (int v = 0; v < numVertices; ++v) {
        seen[v] = v;
        for (int g : groupsOf[v]) {
            for (int u : groups[g]) {
                if (seen[u] != v) {
                    seen[u] = v;
                    graph[v].push_back(u);
                }
            }
        }
        // A long list is put in order faster by a pass over the marks.
        std::vector<int>& list = graph[v];
        if (list.size() * 16 < (size_t)numVertices) {
            std::sort(list.begin(), list.end());
        } else {
            list.clear();
            for (int u = 0; u < numVertices; ++u) {
                if (seen[u] == v && u != v) {
                    list.push_back(u);
                }
            }
        }
    }
    return graph;
}

namespace {

// Binary min-heap of the vertices not yet eliminated, ordered by (key,
// index) so that ties go to the smallest index. pos_[v] is v's slot in heap_.
// The heap keeps its own copy of the keys: with several scores changed at
// once, sifting one vertex against the others' new scores could break the
// order, so each change goes in through setKey, one at a time.
class VertexHeap {
  public:
    explicit VertexHeap(const std::vector<long long>& keys)
        : key_(keys), heap_(keys.size()), pos_(keys.size()) {
        std::iota(heap_.begin(), heap_.end(), 0);
        std::iota(pos_.begin(), pos_.end(), 0);
        for (size_t i = heap_.size() / 2; i-- > 0;) {
            siftDown(i);
        }
    }

    bool empty() const { return heap_.empty(); }
    int top() const { return heap_.front(); }
    long long topKey() const { return key_[heap_.front()]; }

    int pop() {
        int top = heap_.front();
        place(0, heap_.back());
        heap_.pop_back();
        if (!heap_.empty()) {
            siftDown(0);
        }
        return top;
    }

    void setKey(int v, long long key) {
        key_[v] = key;
        siftUp((size_t)pos_[v]);
        siftDown((size_t)pos_[v]);
    }

  private:
    bool before(int a, int b) const { return key_[a] < key_[b] || (key_[a] == key_[b] && a < b); }

    void place(size_t slot, int v) {
        heap_[slot] = v;
        pos_[v] = (int)slot;
    }

    void siftUp(size_t slot) {
        int v = heap_[slot];
        while (slot > 0 && before(v, heap_[(slot - 1) / 2])) {
            place(slot, heap_[(slot - 1) / 2]);
            slot = (slot - 1) / 2;
        }
        place(slot, v);
    }

    void siftDown(size_t slot) {
        int v = heap_[slot];
        for (;;) {
            size_t child = 2 * slot + 1;
            if (child >= heap_.size()) {
                break;
            }
            if (child + 1 < heap_.size() && before(heap_[child + 1], heap_[child])) {
                ++child;
            }
            if (!before(heap_[child], v)) {
                break;
            }
            place(slot, heap_[child]);
            slot = child;
        }
        place(slot, v);
    }

    std::vector<long long> key_;
    std::vector<int> heap_;
    std::vector<int> pos_;
};

long long score(const elimination::Graph& graph, int v, EliminationRule rule) {
    return rule == EliminationRule::MinFill ? graph.missingPairs(v) : graph.degree(v);
}

// Eliminates the vertices of graph, numbered `linked` in the whole model
// (increasing, so ties by graph index are ties by model index), together
// with the model's other vertices up to numVertices, which have no
// neighbours: their score is 0 throughout, so they go in index order,
// merged with the graph's vertices by (score, index).
void eliminate(Adjacency adjacency, const std::vector<int>& linked, int numVertices,
               EliminationRule rule, std::vector<int>& order, ClusterList& clusters) {
    order.clear();
    clusters.clear();
    order.reserve((size_t)numVertices);
    clusters.reserve((size_t)numVertices);
    elimination::Graph graph(std::move(adjacency), true);
    std::vector<long long> keys(graph.size());
    for (size_t v = 0; v < graph.size(); ++v) {
        keys[v] = score(graph, (int)v, rule);
    }
    VertexHeap heap(keys);
    std::vector<int> around;
    std::vector<int> cluster;
    size_t nextLinked = 0;  // the first entry of linked above the next lone vertex
    int lone = 0;           // next vertex without neighbours
    auto skipLinked = [&]() {
        while (nextLinked < linked.size() && linked[nextLinked] <= lone) {
            lone += linked[nextLinked] == lone;
            ++nextLinked;
        }
    };
    skipLinked();
    while (!heap.empty() || lone < numVertices) {
        if (lone < numVertices && (heap.empty() || heap.topKey() > 0 ||
                                   (heap.topKey() == 0 && linked[heap.top()] > lone))) {
            order.push_back(lone);
            clusters.push(&lone, &lone + 1);
            ++lone;
            skipLinked();
            continue;
        }
        const int v = heap.pop();
        around = graph.neighbours(v);
        graph.connectNeighbours(v);
        graph.remove(v);
        cluster.clear();
        for (int u : around) {
            cluster.push_back(linked[u]);
        }
        cluster.insert(std::lower_bound(cluster.begin(), cluster.end(), linked[v]), linked[v]);
        order.push_back(linked[v]);
        clusters.push(cluster.begin(), cluster.end());
        for (int u : around) {
            heap.setKey(u, score(graph, u, rule));
        }
        for (int u : graph.changed()) {
            heap.setKey(u, score(graph, u, rule));
        }
    }
}

}  // namespace

void greedyElimination(Adjacency graph, EliminationRule rule, std::vector<int>& order,
                       ClusterList& clusters) {
    std::vector<int> all(graph.size());
    std::iota(all.begin(), all.end(), 0);
    const int n = (int)graph.size();
    eliminate(std::move(graph), all, n, rule, order, clusters);
}

void greedyEliminationOfGroups(int numVertices, const std::vector<std::vector<int>>& groups,
                               EliminationRule rule, std::vector<int>& order,
                               ClusterList& clusters) {
    std::vector<int> linked;
    for (const std::vector<int>& group : groups) {
        if (group.size() >= 2) {
            linked.insert(linked.end(), group.begin(), group.end());
        }
    }
    std::sort(linked.begin(), linked.end());
    linked.erase(std::unique(linked.begin(), linked.end()), linked.end());
    std::vector<std::vector<int>> local;
    local.reserve(groups.size());
    for (const std::vector<int>& group : groups) {
        if (group.size() < 2) {
            continue;
        }
        local.emplace_back();
        for (int v : group) {
            local.back().push_back(
                (int)(std::lower_bound(linked.begin(), linked.end(), v) - linked.begin()));
        }
    }
    eliminate(cliqueGraph((int)linked.size(), local), linked, numVertices, rule, order, clusters);
}
