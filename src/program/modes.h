#pragma once

#include <iosfwd>
#include <optional>

// The modes of the program that its first argument chooses, besides --help
// and --version: the shards' (shard_mode.h) and the split's
// (split_mode.h). The process status when argv selects one of them,
// nullopt otherwise.
std::optional<int> runMode(int argc, const char* const argv[], std::ostream& out,
                           std::ostream& err);
