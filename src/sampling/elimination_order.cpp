#include "sampling/elimination_order.h"

#include <algorithm>
#include <numeric>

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
        std::sort(graph[v].begin(), graph[v].end());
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
    bool before(int a, int b) const {
        return key_[a] < key_[b] || (key_[a] == key_[b] && a < b);
    }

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

void insertSorted(std::vector<int>& list, int v) {
    list.insert(std::lower_bound(list.begin(), list.end(), v), v);
}

void eraseSorted(std::vector<int>& list, int v) {
    list.erase(std::lower_bound(list.begin(), list.end(), v));
}

// Runs the greedy elimination on its own copy of the graph. score_[v] is the
// current degree (MinDegree) or number of non-adjacent neighbour pairs
// (MinFill) of every vertex not yet eliminated; adding an edge or removing a
// vertex adjusts the scores it changes instead of recounting them.
class Eliminator {
public:
    Eliminator(Adjacency graph, EliminationRule rule)
        : adj_(std::move(graph)), rule_(rule), score_(adj_.size()), touchedAt_(adj_.size(), -1) {
        std::vector<int> marked(adj_.size(), -1);
        for (size_t v = 0; v < adj_.size(); ++v) {
            score_[v] = rule_ == EliminationRule::MinFill ? initialFill((int)v, marked)
                                                          : (long long)adj_[v].size();
        }
    }

    void run(std::vector<int>& order, std::vector<std::vector<int>>& clusters) {
        VertexHeap heap(score_);
        for (int step = 0; !heap.empty(); ++step) {
            int v = heap.pop();
            order.push_back(v);
            clusters.push_back(eliminate(v, step));
            for (int u : touched_) {
                heap.setKey(u, score_[u]);
            }
        }
    }

private:
    // The pairs of v's neighbours that are not adjacent; marked[u] == v flags a
    // neighbour.
    long long initialFill(int v, std::vector<int>& marked) const {
        const std::vector<int>& around = adj_[v];
        for (int u : around) {
            marked[u] = v;
        }
        long long links = 0;
        for (int u : around) {
            for (int w : adj_[u]) {
                links += marked[w] == v;
            }
        }
        long long d = (long long)around.size();
        return d * (d - 1) / 2 - links / 2;
    }

    void touch(int v) {
        if (touchedAt_[v] != step_) {
            touchedAt_[v] = step_;
            touched_.push_back(v);
        }
    }

    void addEdge(int a, int b) {
        if (rule_ == EliminationRule::MinFill) {
            const std::vector<int>& na = adj_[a];
            const std::vector<int>& nb = adj_[b];
            long long common = 0;
            for (size_t i = 0, j = 0; i < na.size() && j < nb.size();) {
                if (na[i] < nb[j]) {
                    ++i;
                } else if (nb[j] < na[i]) {
                    ++j;
                } else {
                    int c = na[i];
                    ++common;
                    if (c != eliminated_) {
                        --score_[c];
                        touch(c);
                    }
                    ++i;
                    ++j;
                }
            }
            score_[a] += (long long)na.size() - common;
            score_[b] += (long long)nb.size() - common;
        }
        insertSorted(adj_[a], b);
        insertSorted(adj_[b], a);
    }

    std::vector<int> eliminate(int v, int step) {
        step_ = step;
        eliminated_ = v;
        touched_.clear();
        neighbours_ = adj_[v];
        const size_t d = neighbours_.size();
        for (size_t i = 0; i < d; ++i) {
            int a = neighbours_[i];
            missing_.clear();
            std::set_difference(neighbours_.begin() + i + 1, neighbours_.end(), adj_[a].begin(),
                                adj_[a].end(), std::back_inserter(missing_));
            for (int b : missing_) {
                addEdge(a, b);
            }
        }
        for (int u : neighbours_) {
            if (rule_ == EliminationRule::MinFill) {
                score_[u] -= (long long)(adj_[u].size() - d);
            }
            eraseSorted(adj_[u], v);
            if (rule_ == EliminationRule::MinDegree) {
                score_[u] = (long long)adj_[u].size();
            }
            touch(u);
        }
        std::vector<int>().swap(adj_[v]);
        std::vector<int> cluster = neighbours_;
        insertSorted(cluster, v);
        return cluster;
    }

    Adjacency adj_;
    EliminationRule rule_;
    std::vector<long long> score_;
    std::vector<int> touchedAt_;  // step that last touched a vertex
    std::vector<int> touched_;    // vertices whose score the current step changed
    std::vector<int> neighbours_;  // scratch of eliminate
    std::vector<int> missing_;     // scratch of eliminate
    int step_ = -1;
    int eliminated_ = -1;
};

}  // namespace

void greedyElimination(Adjacency graph, EliminationRule rule, std::vector<int>& order,
                       std::vector<std::vector<int>>& clusters) {
    order.clear();
    clusters.clear();
    order.reserve(graph.size());
    clusters.reserve(graph.size());
    Eliminator(std::move(graph), rule).run(order, clusters);
}
