// Pseudo trees from hypergraph decomposition against min-fill trees, on
// generated grids, random and coding networks (100 to 5,000 variables) and
// on the networks of benchmarks/ (the network-with-evidence files with
// their evidence).
// Each benchmark times one tree of method "hypergraph" (five decompositions,
// the shallowest kept) and reports as counters: depth and induced width of
// the hypergraph tree (hg_depth, hg_width) and of the min-fill tree
// (mf_depth, mf_width), and the cut of the top bisection of the dual
// hypergraph by the multilevel partitioner (cut_ml) against a random
// balanced split refined by the same FM (cut_fm), each the mean of five
// seeds. Run with --benchmark_filter to pick models.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "base/random.h"
#include "benchmark_networks.h"
#include "driver/prepare.h"
#include "generators/generators.h"
#include "model/loader.h"
#include "model/preprocess.h"
#include "model/problem.h"
#include "structure/builder.h"
#include "structure/hypergraph_decomposition.h"
#include "structure/hypergraph_partitioner.h"
#include "structure/hypergraph_tree.h"
#include "structure/pseudo_tree.h"

namespace {

using ModelMaker = std::function<bool(Problem&)>;

struct TreeFigures {
    int depth = 0;
    int width = 0;
};

TreeFigures buildWith(const ModelMaker& make, TreeMethod method) {
    Problem p(0);
    resetRandomState();
    if (!make(p)) return {-1, -1};
    BuildOptions options;
    options.treeMethod = method;
    std::ostringstream sink;
    if (!prepareStructure(p, options, sink).ok) return {-1, -1};
    return {p.pseudoTreeDepth, p.inducedWidth};
}

// Mean top-bisection cuts over five seeds: multilevel, and random balanced
// split + FM.
void topCuts(const DualHypergraph& d, double& multilevel, double& baseline) {
    std::vector<int> start{0};
    std::vector<int> vertices;
    for (const auto& e : d.hyperedges) {
        for (int v : e.vertices) vertices.push_back(v - 1);
        start.push_back(static_cast<int>(vertices.size()));
    }
    HypergraphView view;
    view.vertexCount = d.vertexCount;
    view.hyperedgeCount = static_cast<int>(d.hyperedges.size());
    view.edgeStart = start.data();
    view.edgeVertices = vertices.data();
    multilevel = baseline = 0;
    const int seeds = 5;
    for (int seed = 1; seed <= seeds; ++seed) {
        std::vector<int> part;
        multilevel += bisectHypergraph(view, 5, seed, part);
        std::vector<int> order(d.vertexCount);
        std::iota(order.begin(), order.end(), 0);
        uint64_t x = seed * 0x9E3779B97F4A7C15ULL;
        for (int i = d.vertexCount - 1; i > 0; --i) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            std::swap(order[i], order[x % (i + 1)]);
        }
        part.assign(d.vertexCount, 1);
        for (int i = 0; i < d.vertexCount / 2; ++i) part[order[i]] = 0;
        baseline += refineBisection(view, 5, part);
    }
    multilevel /= seeds;
    baseline /= seeds;
}

void benchTree(benchmark::State& state, const ModelMaker& make) {
    Problem p(0);
    resetRandomState();
    if (!make(p)) {
        state.SkipWithError("model not made");
        return;
    }
    // The dual hypergraph of the joined model, as the builder sees it.
    BuildOptions none;
    none.treeMethod = TreeMethod::None;
    std::ostringstream sink;
    prepareStructure(p, none, sink);
    const DualHypergraph& dual = *p.dualHypergraph;
    for (auto _ : state) {
        HypergraphTreeResult tree = buildHypergraphTree(dual, p.numVars);
        benchmark::DoNotOptimize(tree.tree.get());
    }
    const TreeFigures hg = buildWith(make, TreeMethod::Hypergraph);
    const TreeFigures mf = buildWith(make, TreeMethod::Minfill);
    double multilevel = 0, baseline = 0;
    topCuts(dual, multilevel, baseline);
    state.counters["vars"] = p.numVars;
    state.counters["functions"] = dual.vertexCount;
    state.counters["hg_depth"] = hg.depth;
    state.counters["mf_depth"] = mf.depth;
    state.counters["hg_width"] = hg.width;
    state.counters["mf_width"] = mf.width;
    state.counters["cut_ml"] = multilevel;
    state.counters["cut_fm"] = baseline;
}

bool fromFile(Problem& p, const std::string& net, const std::string& ev) {
    if (!load(p, kFormatNetworkWithEvidence, net, &ev).ok()) return false;
    preprocess(p);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    for (int side : {10, 30, 50, 70})
        benchmark::RegisterBenchmark(
            ("grid/" + std::to_string(side * side)).c_str(), benchTree,
            [side](Problem& p) { return generateGridNetwork(p, side, side, 2); });
    for (int n : {100, 500, 1000, 2000, 5000})
        benchmark::RegisterBenchmark(
            ("random/" + std::to_string(n)).c_str(), benchTree,
            [n](Problem& p) { return generateRandomNetwork(p, n, 2, 2, n * 9 / 10); });
    // Half of the variables with parents: a sparser network.
    for (int n : {100, 1000, 5000})
        benchmark::RegisterBenchmark(
            ("sparse_random/" + std::to_string(n)).c_str(), benchTree,
            [n](Problem& p) { return generateRandomNetwork(p, n, 2, 2, n / 2); });
    for (int bits : {25, 125, 250, 500, 1250})
        benchmark::RegisterBenchmark(("coding/" + std::to_string(4 * bits)).c_str(), benchTree,
                                     [bits](Problem& p) {
                                         if (!generateCodingNetwork(p, bits, 4)) return false;
                                         preprocess(p);
                                         return true;
                                     });
    for (const BenchmarkNetwork& n : benchmarkNetworks(BENCHMARKS_DIR)) {
        const std::string net = n.net.string();
        const std::string ev = n.evidence.string();
        benchmark::RegisterBenchmark(("file/" + n.name).c_str(), benchTree, [net, ev](Problem& p) {
            return fromFile(p, net, ev);
        })->Iterations(1);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
