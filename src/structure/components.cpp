#include "structure/components.h"

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/connected_components.hpp>

#include "model/problem.h"
#include "structure/graph.h"

std::vector<std::vector<int>> connectedComponents(const Graph& g) {
    const std::vector<int> nodes = g.nodes();
    if (nodes.empty()) return {};
    using BoostGraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS>;
    // Vertex indices are node indices; indices that are not nodes become
    // isolated vertices and are skipped below.
    BoostGraph bg(nodes.back() + 1);
    for (int v : nodes)
        for (int w : g.neighbours(v))
            if (v < w) boost::add_edge(v, w, bg);
    std::vector<int> label(boost::num_vertices(bg));
    boost::connected_components(bg, label.data());

    // Renumber by first appearance in increasing node order, whatever
    // numbering the library chose.
    std::vector<int> number(label.size(), -1);
    std::vector<std::vector<int>> components;
    for (int v : nodes) {
        int& k = number[label[v]];
        if (k < 0) {
            k = static_cast<int>(components.size());
            components.emplace_back();
        }
        components[k].push_back(v);
    }
    return components;
}

bool isConnected(const Problem& p) {
    Graph g;
    g.buildFromFunctions(p.numVars, p.functions);
    return connectedComponents(g).size() == 1;
}
