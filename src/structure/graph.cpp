#include "structure/graph.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "model/function.h"
#include "structure/sorted_list.h"

namespace {

using Adjacency = std::vector<std::vector<int>>;

// Ordered pairs of distinct neighbours of v that are not adjacent: every
// neighbour a misses (deg - 1) - |N(a) cap N(v)| of the others.
int fillPairs(const Adjacency& adj, int v) {
    const std::vector<int>& nv = adj[v];
    const int deg = static_cast<int>(nv.size());
    int pairs = 0;
    for (int a : nv) pairs += deg - 1 - commonCount(adj[a], nv);
    return pairs;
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
    // Edge by edge, a wide clique would shift every adjacency list once per
    // member: merge the sorted members into each list instead.
    constexpr size_t kEdgeByEdge = 16;
    if (list.size() <= kEdgeByEdge) {
        for (size_t i = 0; i < list.size(); ++i)
            for (size_t j = i + 1; j < list.size(); ++j) addEdge(list[i], list[j]);
        return;
    }
    std::vector<int> members;
    for (int v : list)
        if (hasNode(v)) members.push_back(v);
    std::sort(members.begin(), members.end());
    members.erase(std::unique(members.begin(), members.end()), members.end());
    for (int a : members) {
        std::vector<int>& adj = adjacency_[a];
        const size_t old = adj.size();
        for (int b : members)
            if (b != a) adj.push_back(b);
        std::inplace_merge(adj.begin(), adj.begin() + old, adj.end());
        adj.erase(std::unique(adj.begin(), adj.end()), adj.end());
    }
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

// Eliminating v makes its later neighbours L a clique. It is enough to join
// the earliest node u of L to the rest of L: when u's turn comes, those
// nodes are among its later neighbours and get joined in turn, so every
// node's later neighbours are complete when it is reached and the final
// graph holds the same fill edges as joining all of L at once, at the cost
// of |L| edges per node instead of |L|^2.
void Graph::triangulate(const std::vector<int>& order, int& width, std::vector<int>& degrees) {
    const int size = static_cast<int>(present_.size());
    std::vector<int> pos(size, -1);
    for (int i = 0; i < static_cast<int>(order.size()); ++i)
        if (hasNode(order[i])) pos[order[i]] = i;

    degrees.assign(size, 0);
    width = 0;
    std::vector<int> later;
    std::vector<int> missing;
    for (int i = 0; i < static_cast<int>(order.size()); ++i) {
        const int v = order[i];
        if (!hasNode(v) || pos[v] != i) continue;
        later.clear();
        int first = -1;
        for (int w : adjacency_[v])
            if (pos[w] > i) {
                later.push_back(w);
                if (first < 0 || pos[w] < pos[first]) first = w;
            }
        // One pass over first's list finds the edges it lacks; when the
        // later neighbours are joined already (a clique) nothing is inserted.
        if (first >= 0) {
            missing.clear();
            std::vector<int>& around = adjacency_[first];
            std::set_difference(later.begin(), later.end(), around.begin(), around.end(),
                                std::back_inserter(missing));
            const size_t old = around.size();
            for (int w : missing) {
                if (w == first) continue;
                sortedInsert(adjacency_[w], first);
                around.push_back(w);
            }
            std::inplace_merge(around.begin(), around.begin() + old, around.end());
        }
        degrees[v] = static_cast<int>(later.size());
        width = std::max(width, degrees[v]);
    }
    inducedWidth = width;
}
