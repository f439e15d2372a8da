#pragma once

#include <vector>

enum class EliminationRule { MinFill, MinDegree };

// An undirected graph as one sorted list of distinct neighbours per vertex,
// without self-loops.
using Adjacency = std::vector<std::vector<int>>;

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
                       std::vector<std::vector<int>>& clusters);
