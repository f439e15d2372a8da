/*
 * Picks a mode by comparing argv[1] exactly with each entry of a fixed table. The first match runs
 * on the whole command line and its status is returned; anything else yields nullopt.
 */
#include "program/modes.h"

#include <cstring>

#include "program/shard_mode.h"
#include "program/split_mode.h"

namespace {

struct Mode {
    const char* argument;
    int (*run)(int argc, const char* const argv[], std::ostream& out, std::ostream& err);
};

constexpr Mode kModes[] = {
    {"--merge", mergeMode},     {"--summary-name", summaryNameMode},
    {"--split", splitMode},     {"--solve-subproblem", solveSubproblemMode},
    {"--combine", combineMode}, {"--split-subproblem", splitSubproblemMode},
};

}  // namespace

std::optional<int> runMode(int argc, const char* const argv[], std::ostream& out,
                           std::ostream& err) {
    // Without a second argument there is no argv[1] to compare.
    if (argc < 2) return std::nullopt;
    for (const Mode& mode : kModes)
        if (std::strcmp(argv[1], mode.argument) == 0) return mode.run(argc, argv, out, err);
    return std::nullopt;
}
