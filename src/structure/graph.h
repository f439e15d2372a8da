#pragma once

#include <memory>
#include <random>
#include <vector>

class Function;

// Undirected simple graph over variable indices. Nodes and every adjacency
// set are iterated in increasing index, which makes every result that walks
// the graph deterministic. Used for the primal graph and the induced graph
// (primal graph plus fill edges).
class Graph {
  public:
    // Removes every node and edge; the statistics keep their values.
    void clear();
    void addNode(int v);
    bool hasNode(int v) const;
    // Inserts the edge a-b when both are nodes and a != b; never twice.
    void addEdge(int a, int b);
    bool hasEdge(int a, int b) const;
    void addClique(const std::vector<int>& list);
    // Removes v from its neighbours' sets, then v itself; no fill edges.
    void removeNode(int v);
    // Neighbours of v in increasing index (empty for a missing node).
    const std::vector<int>& neighbours(int v) const;
    // All nodes in increasing index.
    std::vector<int> nodes() const;

    // Clears, adds nodes 0..n-1, then a clique per function scope, and sets
    // the statistics.
    void buildFromFunctions(int n, const std::vector<std::unique_ptr<Function>>& functions);
    // Clears and adds only the cliques (no statistics).
    void buildFromFunctions(const std::vector<std::unique_ptr<Function>>& functions);

    // Number of ordered pairs of distinct neighbours of v that are not adjacent.
    int fillInScore(int v) const;
    // Appends a greedy elimination order of all nodes: code 1 min-fill,
    // 2 min-degree, 3 min-degree with fill-in, other codes score 0.
    void computeOrdering(int code, std::vector<int>& order) const;
    // The same with ties between equal scores broken at random by draws
    // from ties (no draws and the order above when ties is null).
    void computeOrdering(int code, std::vector<int>& order, std::mt19937_64* ties) const;
    // The induced width of an elimination order of all nodes and the height
    // of its elimination tree (a node's parent is its later neighbour that
    // is eliminated first; a root counts 1), without changing the graph.
    struct OrderQuality {
        int width = 0;
        int height = 0;
    };
    OrderQuality orderQuality(const std::vector<int>& order) const;
    // Adds fill edges along order; width := induced width, degrees[v] :=
    // number of later neighbours of v (degrees is resized to hold every node).
    void triangulate(const std::vector<int>& order, int& width, std::vector<int>& degrees);

    // Set by buildFromFunctions(n, ...) only: nodes 0..n-1, edges among them
    // and their percentage of all n(n-1)/2 pairs (NaN below two nodes).
    int nodeCount = 0;
    int edgeCount = 0;
    double density = 0;
    int inducedWidth = 0;  // of the last triangulate

  private:
    std::vector<char> present_;
    std::vector<std::vector<int>> adjacency_;  // sorted, no duplicates
};
