#include "structure/contexts.h"

#include <algorithm>

#include "model/problem.h"
#include "structure/graph.h"

void buildContextLists(const Problem& p, std::vector<std::vector<int>>& out) {
    // Bottom-up over the preorder: up[x] holds the proper ancestors of x that
    // are adjacent to some variable of x's subtree. The context of x is the
    // union of its children's sets without x, ordered parent first (the
    // ancestors on a path have increasing positions from the root).
    out.assign(p.numVars, {});
    std::vector<std::vector<int>> up(p.numVars);
    auto byPositionDesc = [&p](int a, int b) { return p.position[a] > p.position[b]; };
    for (int pos = p.numVars - 1; pos >= 0; --pos) {
        const int x = p.ordering[pos];
        std::vector<int>& ctx = out[x];
        std::vector<int> below;
        for (int c : p.childrenOfVar(x))
            for (int a : up[c])
                if (a != x) below.push_back(a);
        std::sort(below.begin(), below.end(), byPositionDesc);
        below.erase(std::unique(below.begin(), below.end()), below.end());
        ctx.push_back(x);
        ctx.insert(ctx.end(), below.begin(), below.end());
        std::vector<int>& mine = up[x];
        mine = below;
        for (int a : p.inducedGraph->neighbours(x))
            if (a != x && p.inSubtree(a, x)) mine.push_back(a);
        std::sort(mine.begin(), mine.end(), byPositionDesc);
        mine.erase(std::unique(mine.begin(), mine.end()), mine.end());
        for (int c : p.childrenOfVar(x)) std::vector<int>().swap(up[c]);
    }
}
