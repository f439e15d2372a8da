#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

// A network of the project's benchmarks/ folder: its compressed
// network-with-evidence file and its evidence file.
struct BenchmarkNetwork {
    std::string name;
    std::filesystem::path net;
    std::filesystem::path evidence;
};

// Every network of the folder in name order.
inline std::vector<BenchmarkNetwork> benchmarkNetworks(const std::filesystem::path& dir) {
    const std::string suffix = ".net.gz";
    std::vector<BenchmarkNetwork> nets;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string file = entry.path().filename().string();
        if (file.size() <= suffix.size() ||
            file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const std::string name = file.substr(0, file.size() - suffix.size());
        nets.push_back({name, entry.path(), dir / (name + ".ev")});
    }
    std::sort(nets.begin(), nets.end(),
              [](const BenchmarkNetwork& a, const BenchmarkNetwork& b) { return a.name < b.name; });
    return nets;
}
