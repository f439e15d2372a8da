// Min-fill ordering plus triangulation on the primal graph of an m x m grid
// network (variable r*m+j depends on its left and upper neighbours), and on
// a clique of n variables.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "model/function.h"
#include "structure/graph.h"

namespace {

std::vector<std::unique_ptr<Function>> gridFunctions(int m) {
    std::vector<std::unique_ptr<Function>> functions;
    for (int r = 0; r < m; ++r)
        for (int j = 0; j < m; ++j) {
            const int v = r * m + j;
            std::vector<int> scope;
            if (j > 0) scope.push_back(v - 1);
            if (r > 0) scope.push_back(v - m);
            scope.push_back(v);
            functions.push_back(std::make_unique<Function>(v, scope));
        }
    return functions;
}

void BM_MinFillAndTriangulateGrid(benchmark::State& state) {
    const int m = static_cast<int>(state.range(0));
    Graph primal;
    primal.buildFromFunctions(m * m, gridFunctions(m));
    int width = 0;
    for (auto _ : state) {
        std::vector<int> order;
        primal.computeOrdering(1, order);
        Graph induced = primal;
        std::vector<int> degrees;
        induced.triangulate(order, width, degrees);
        benchmark::DoNotOptimize(degrees.data());
    }
    state.counters["width"] = width;
}

// One table over n variables: a clique, which a small file can ask for.
void BM_MinFillAndTriangulateClique(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<int> scope(n);
    for (int v = 0; v < n; ++v) scope[v] = v;
    std::vector<std::unique_ptr<Function>> functions;
    functions.push_back(std::make_unique<Function>(0, scope));
    Graph primal;
    primal.buildFromFunctions(n, functions);
    int width = 0;
    for (auto _ : state) {
        std::vector<int> order;
        primal.computeOrdering(1, order);
        Graph induced = primal;
        std::vector<int> degrees;
        induced.triangulate(order, width, degrees);
        benchmark::DoNotOptimize(degrees.data());
    }
    state.counters["width"] = width;
}

}  // namespace

BENCHMARK(BM_MinFillAndTriangulateGrid)->Arg(30)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MinFillAndTriangulateClique)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
