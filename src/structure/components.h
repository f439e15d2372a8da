#pragma once

#include <vector>

class Graph;

// Connected components of g: numbered in increasing order of their smallest
// node, each listing its nodes in increasing order.
std::vector<std::vector<int>> connectedComponents(const Graph& g);

class Problem;

// The primal graph of p's functions has one component.
bool isConnected(const Problem& p);
