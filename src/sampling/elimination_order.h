#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <vector>

enum class EliminationRule { MinFill, MinDegree };

// An undirected graph as one sorted list of distinct neighbours per vertex,
// without self-loops.
using Adjacency = std::vector<std::vector<int>>;

// One sorted cluster per elimination step, stored flat: a model of millions
// of variables without tables gets as many one-variable clusters, which must
// not cost a container each.
class ClusterList {
  public:
    // One cluster, as a read-only sequence of int.
    class View {
      public:
        View(const int* begin, const int* end) : begin_(begin), end_(end) {}
        const int* begin() const { return begin_; }
        const int* end() const { return end_; }
        size_t size() const { return (size_t)(end_ - begin_); }
        int operator[](size_t i) const { return begin_[i]; }
        bool operator==(const std::vector<int>& other) const {
            return size() == other.size() && std::equal(begin_, end_, other.begin());
        }

      private:
        const int* begin_;
        const int* end_;
    };

    ClusterList() = default;
    ClusterList(std::initializer_list<std::vector<int>> clusters) {
        for (const std::vector<int>& cluster : clusters) {
            push(cluster.begin(), cluster.end());
        }
    }

    size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    View operator[](size_t i) const {
        return View(members_.data() + (i == 0 ? 0 : ends_[i - 1]), members_.data() + ends_[i]);
    }
    View front() const { return (*this)[0]; }
    View back() const { return (*this)[size() - 1]; }

    void clear() {
        members_.clear();
        ends_.clear();
    }
    void reserve(size_t clusters) { ends_.reserve(clusters); }
    // Appends a cluster given as its members in increasing order.
    template <class It>
    void push(It first, It last) {
        members_.insert(members_.end(), first, last);
        if (members_.size() > UINT32_MAX) {
            throw std::bad_alloc();
        }
        ends_.push_back((uint32_t)members_.size());
    }
    // The clusters as separate lists.
    std::vector<std::vector<int>> lists() const;

  private:
    std::vector<int> members_;
    std::vector<uint32_t> ends_;  // members_[ends_[i-1] .. ends_[i]) is cluster i
};

// Builds the graph on numVertices vertices in which the members of each group
// are pairwise adjacent. Groups may repeat a vertex; every entry must lie in
// [0, numVertices).
Adjacency cliqueGraph(int numVertices, const std::vector<std::vector<int>>& groups);

// Eliminates all vertices greedily: each step takes the vertex with the fewest
// fill edges (MinFill) or the fewest neighbours (MinDegree) among those left,
// the smallest index on ties, joins its neighbours pairwise and removes it.
// order receives the vertices in that order; clusters receives, per step, the
// sorted set of the eliminated vertex and its neighbours at that moment.
void greedyElimination(Adjacency graph, EliminationRule rule, std::vector<int>& order,
                       ClusterList& clusters);

// The same on the graph of cliqueGraph(numVertices, groups). Vertices in no
// group of two or more cost no graph memory, so a model that declares many
// variables it never uses stays small.
void greedyEliminationOfGroups(int numVertices, const std::vector<std::vector<int>>& groups,
                               EliminationRule rule, std::vector<int>& order,
                               ClusterList& clusters);
