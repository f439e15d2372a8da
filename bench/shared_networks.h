#pragma once

#include <algorithm>
#include <filesystem>
#include <vector>

// A network of the public benchmark set beside the repository and its
// evidence file.
struct SharedNetwork {
    std::filesystem::path net;
    std::filesystem::path evidence;
};

// Every network of the set in name order; none when the set is not there.
inline std::vector<SharedNetwork> sharedNetworks(const std::filesystem::path& dir) {
    std::vector<SharedNetwork> nets;
    if (!std::filesystem::is_directory(dir)) return nets;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".net") continue;
        std::filesystem::path evidence = entry.path();
        evidence.replace_extension(".ev");
        nets.push_back({entry.path(), evidence});
    }
    std::sort(nets.begin(), nets.end(),
              [](const SharedNetwork& a, const SharedNetwork& b) { return a.net < b.net; });
    return nets;
}
