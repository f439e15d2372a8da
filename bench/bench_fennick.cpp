// Times fennick on a generated 60x60 grid Bayesian network (3600 two-valued
// variables, each with its upper and left neighbours as parents), both as a
// library call and as a whole process, for three evidence files:
//   0 none (nothing pruned, min-degree over 3600 variables),
//   1 the bottom-right corner (every variable is its ancestor, nothing pruned),
//   2 the centre (pruning keeps its 31x31 ancestor block, so min-fill runs).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "sampling/elimination_order.h"
#include "sampling/fennick.h"

namespace {

constexpr int kSide = 60;

void writeGridNetwork(const std::string& path, int side) {
    std::mt19937 random(1);
    std::uniform_real_distribution<double> probability(0.05, 0.95);
    std::ofstream out(path);
    out << "BAYES\n" << side * side << "\n";
    for (int v = 0; v < side * side; ++v) {
        out << "2 ";
    }
    out << "\n" << side * side << "\n";
    for (int r = 0; r < side; ++r) {
        for (int c = 0; c < side; ++c) {
            const int v = r * side + c;
            const int parents = (r > 0) + (c > 0);
            out << parents + 1;
            if (r > 0) out << " " << v - side;
            if (c > 0) out << " " << v - 1;
            out << " " << v << "\n";
        }
    }
    for (int v = 0; v < side * side; ++v) {
        const int rows = v / side > 0 && v % side > 0 ? 4 : (v == 0 ? 1 : 2);
        out << 2 * rows << "\n";
        for (int i = 0; i < rows; ++i) {
            double p = probability(random);
            out << " " << p << " " << 1.0 - p << "\n";
        }
    }
}

// The network and evidence files, written once into a directory that goes
// away with the process.
struct GridFiles {
    std::filesystem::path dir;
    std::string network;
    std::string evidence[3];
    std::string output;

    GridFiles() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "bench-fennick-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        dir = pattern;
        network = (dir / "grid.uai").string();
        writeGridNetwork(network, kSide);
        const std::string texts[3] = {
            "0\n",
            "1 " + std::to_string(kSide * kSide - 1) + " 1\n",
            "1 " + std::to_string((kSide / 2) * kSide + kSide / 2) + " 0\n",
        };
        for (int i = 0; i < 3; ++i) {
            evidence[i] = (dir / ("grid" + std::to_string(i) + ".evid")).string();
            std::ofstream(evidence[i]) << texts[i];
        }
        output = (dir / "out.txt").string();
    }

    ~GridFiles() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

const GridFiles& gridFiles() {
    static GridFiles files;
    return files;
}

// Reports the statistics line's fields as counters.
void reportLine(benchmark::State& state, const std::string& path) {
    std::ifstream in(path);
    long long n = 0, average = 0, evidence = 0, width = 0;
    char comma = 0;
    in >> n >> comma >> average >> comma >> evidence >> comma >> width;
    state.counters["vars"] = (double)n;
    state.counters["width"] = (double)width;
}

void BM_FennickCall(benchmark::State& state) {
    const GridFiles& files = gridFiles();
    const std::string& evidence = files.evidence[state.range(0)];
    std::string error;
    for (auto _ : state) {
        if (!runFennick(files.network.c_str(), evidence.c_str(), files.output.c_str(), error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    reportLine(state, files.output);
}
BENCHMARK(BM_FennickCall)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_FennickProcess(benchmark::State& state) {
    const GridFiles& files = gridFiles();
    const std::string command = std::string("'") + FENNICK_BIN_PATH + "' '" + files.network +
                                "' '" + files.evidence[state.range(0)] + "' '" + files.output +
                                "' >/dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("fennick failed");
            break;
        }
    }
    reportLine(state, files.output);
}
BENCHMARK(BM_FennickProcess)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both orderings of one clause over n variables (a clique), and of a model
// of n variables that no clause names.
void BM_OrderingOfGroups(benchmark::State& state) {
    const int n = (int)state.range(0);
    const bool clique = state.range(1) != 0;
    const EliminationRule rule =
        state.range(2) != 0 ? EliminationRule::MinFill : EliminationRule::MinDegree;
    std::vector<std::vector<int>> groups;
    if (clique) {
        groups.emplace_back(n);
        for (int v = 0; v < n; ++v) {
            groups[0][v] = v;
        }
    }
    for (auto _ : state) {
        std::vector<int> order;
        ClusterList clusters;
        greedyEliminationOfGroups(n, groups, rule, order, clusters);
        benchmark::DoNotOptimize(order.data());
    }
}
BENCHMARK(BM_OrderingOfGroups)
    ->ArgNames({"n", "clique", "minfill"})
    ->Args({3000, 1, 1})
    ->Args({3000, 1, 0})
    ->Args({1 << 20, 0, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace
