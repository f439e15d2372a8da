// The two-way hypergraph partitioner: balance, non-empty parts, refinement
// that never loses, reproducible partitions, and a split any decent
// partitioner must find.

#include "structure/hypergraph_partitioner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// Holds a hypergraph in offset form: hyperedge e's vertices run from vertices[start[e]] up to
// start[e + 1]. So start begins with a 0 and gains one offset per edge, and weights has one entry
// per edge.
struct TestHypergraph {
    int vertexCount = 0;
    std::vector<int> start{0};
    std::vector<int> vertices;
    std::vector<int> weights;

    void addEdge(const std::vector<int>& edge, int weight = 1) {
        vertices.insert(vertices.end(), edge.begin(), edge.end());
        start.push_back(static_cast<int>(vertices.size()));
        weights.push_back(weight);
    }

    // The view only points into this object's vectors, so it stays valid only while the hypergraph
    // lives and gets no more edges. Unweighted views pass a null weight pointer.
    HypergraphView view(bool weighted) const {
        HypergraphView v;
        v.vertexCount = vertexCount;
        v.hyperedgeCount = static_cast<int>(weights.size());
        v.edgeStart = start.data();
        v.edgeVertices = vertices.data();
        v.edgeWeights = weighted ? weights.data() : nullptr;
        return v;
    }
};

// Vertices 0..n-1 and about 1.5 n hyperedges of 2 to 6 distinct vertices;
// every fourth hypergraph has some isolated vertices (no hyperedge at all).
TestHypergraph randomHypergraph(std::mt19937& rng, int n) {
    TestHypergraph h;
    h.vertexCount = n;
    // In about one hypergraph in four, vertices are drawn only from the first three quarters,
    // leaving the rest isolated. The floor of 2 keeps at least two candidates.
    const int reach = rng() % 4 == 0 ? std::max(2, n * 3 / 4) : n;
    const int edges = n + n / 2;
    for (int e = 0; e < edges; ++e) {
        // Sizes run from 2 to min(6, reach), never more than the distinct vertices available, so
        // the loop below always finishes.
        const int size = 2 + static_cast<int>(rng() % std::min(5, reach - 1));
        std::vector<int> edge;
        while (static_cast<int>(edge.size()) < size) {
            const int v = static_cast<int>(rng() % reach);
            if (std::find(edge.begin(), edge.end(), v) == edge.end()) edge.push_back(v);
        }
        h.addEdge(edge, 1 + static_cast<int>(rng() % 4));
    }
    return h;
}

int largestPart(const std::vector<int>& part) {
    const int ones = static_cast<int>(std::count(part.begin(), part.end(), 1));
    return std::max(ones, static_cast<int>(part.size()) - ones);
}

TEST(HypergraphPartitioner, LargestPartAllowedReadsTheBalanceAroundTheMiddle) {
    struct Case {
        int n, b, expected;
    };
    const Case cases[] = {
        {100, 5, 55},   {100, 1, 51}, {100, 30, 80},
        {1000, 5, 550}, {3, 1, 2},  // 51% of 3 is below half: half, rounded up
        {2, 49, 1},                 // 99% of 2 would leave a part empty
        {11, 30, 8},    {7, 1, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(largestPartAllowed(c.n, c.b), c.expected) << c.n << " vertices, b " << c.b;
}

TEST(HypergraphPartitioner, BothPartsNonEmptyAndWithinTheBalanceOnRandomHypergraphs) {
    std::mt19937 rng(77);
    for (int round = 0; round < 150; ++round) {
        // The first 100 rounds use 3 to 42 vertices, the last 50 up to 602.
        const int n = 3 + static_cast<int>(rng() % (round < 100 ? 40 : 600));
        const TestHypergraph h = randomHypergraph(rng, n);
        for (int b : {1, 5, 30}) {
            const bool weighted = round % 2 == 1;
            std::vector<int> part;
            const int cut = bisectHypergraph(h.view(weighted), b, round * 31 + b, part);
            SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(n) +
                         " vertices, b " + std::to_string(b));
            ASSERT_EQ(static_cast<int>(part.size()), n);
            for (int x : part) ASSERT_TRUE(x == 0 || x == 1);
            EXPECT_GE(std::count(part.begin(), part.end(), 0), 1);
            EXPECT_GE(std::count(part.begin(), part.end(), 1), 1);
            EXPECT_LE(largestPart(part), largestPartAllowed(n, b));
            // The returned cut must equal the cut recounted from the returned parts.
            EXPECT_EQ(cut, bisectionCut(h.view(weighted), part));
        }
    }
}

TEST(HypergraphPartitioner, RefinementNeverEndsWithALargerCutThanItsStart) {
    std::mt19937 rng(91);
    for (int round = 0; round < 200; ++round) {
        const int n = 4 + static_cast<int>(rng() % 300);
        const TestHypergraph h = randomHypergraph(rng, n);
        const bool weighted = round % 2 == 0;
        const int b = round % 3 == 0 ? 1 : 10;
        // A random split exactly in the middle, which every balance admits.
        std::vector<int> order(n);
        for (int v = 0; v < n; ++v) order[v] = v;
        std::shuffle(order.begin(), order.end(), rng);
        std::vector<int> part(n, 1);
        // Part 0 gets n / 2 vertices rounded down, so the larger part holds half rounded up, which
        // every case in the table above allows.
        for (int i = 0; i < n / 2; ++i) part[order[i]] = 0;
        const int before = bisectionCut(h.view(weighted), part);
        // refineBisection rewrites part in place and returns its cut, checked against a recount
        // below.
        const int after = refineBisection(h.view(weighted), b, part);
        SCOPED_TRACE("round " + std::to_string(round));
        EXPECT_LE(after, before);
        EXPECT_EQ(after, bisectionCut(h.view(weighted), part));
        EXPECT_LE(largestPart(part), largestPartAllowed(n, b));
    }
}

TEST(HypergraphPartitioner, RefinementBringsAnUnbalancedSplitWithinTheBalance) {
    std::mt19937 rng(5);
    const TestHypergraph h = randomHypergraph(rng, 120);
    std::vector<int> part(120, 0);
    // A split of 119 against 1 is far above the 66 allowed for 120 vertices at b 5, so refinement
    // must move vertices across.
    part[7] = 1;
    refineBisection(h.view(false), 5, part);
    EXPECT_LE(largestPart(part), largestPartAllowed(120, 5));
}

TEST(HypergraphPartitioner, SameSeedSamePartition) {
    std::mt19937 rng(3);
    const TestHypergraph h = randomHypergraph(rng, 500);
    std::vector<int> first, second;
    bisectHypergraph(h.view(false), 5, 42, first);
    bisectHypergraph(h.view(false), 5, 42, second);
    EXPECT_EQ(first, second);
}

// Two rings of 200 vertices, each vertex also tied to the one three steps
// on, joined by a single hyperedge: the only good bisection cuts that one.
TEST(HypergraphPartitioner, FindsTheSingleBridgeBetweenTwoDenseHalves) {
    TestHypergraph h;
    const int half = 200;
    h.vertexCount = 2 * half;
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < half; ++i) {
            h.addEdge({side * half + i, side * half + (i + 1) % half});
            h.addEdge(
                {side * half + i, side * half + (i + 3) % half, side * half + (i + 7) % half});
        }
    // The bridge joins vertex 0 of the first ring to vertex 0 of the second, and each of the five
    // seeds must find cut 1.
    h.addEdge({0, half});
    for (uint64_t seed = 1; seed <= 5; ++seed) {
        std::vector<int> part;
        EXPECT_EQ(bisectHypergraph(h.view(false), 5, seed, part), 1) << "seed " << seed;
    }
}

}  // namespace
