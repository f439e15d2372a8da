#pragma once

#include <cstdint>
#include <vector>

// A hypergraph in compressed form, as the bisection functions read it:
// hyperedge k holds the 0-based vertices edgeVertices[edgeStart[k] ..
// edgeStart[k + 1]), with no vertex twice in one hyperedge. Vertices weigh 1;
// hyperedge k weighs edgeWeights[k], or 1 when edgeWeights is null.
struct HypergraphView {
    int vertexCount = 0;
    int hyperedgeCount = 0;
    const int* edgeStart = nullptr;
    const int* edgeVertices = nullptr;
    const int* edgeWeights = nullptr;
};

// The balance factor b is read as a percentage around the middle: each part
// holds between (50 - b) and (50 + b) percent of the vertices. The largest
// part allowed is that upper end, raised to half the vertices (rounded up)
// when the percentage cannot be met exactly and lowered to all vertices but
// one, so that both parts are always non-empty.
int largestPartAllowed(int vertexCount, int balanceFactor);

// Sum of the weights of the hyperedges with vertices in both parts.
int bisectionCut(const HypergraphView& h, const std::vector<int>& part);

// Multilevel two-way partition: the hypergraph is coarsened by matching
// vertices that share heavy hyperedges, the coarsest one is split from
// several random starts, and the split is refined by Fiduccia-Mattheyses
// moves at every level on the way back. Fills part with 0 or 1 per vertex,
// both parts non-empty and within the balance factor, and returns the cut.
// The same seed gives the same partition. Needs at least two vertices.
int bisectHypergraph(const HypergraphView& h, int balanceFactor, uint64_t seed,
                     std::vector<int>& part);

// Fiduccia-Mattheyses refinement of a given split, in passes until a pass
// finds no improvement. A split within the balance factor never gets a
// larger cut; one outside is first brought within it. Returns the cut.
int refineBisection(const HypergraphView& h, int balanceFactor, std::vector<int>& part);
