#pragma once

#include <iosfwd>
#include <optional>

// The modes that cut one solve into subproblems (driver/split.h):
//   tolvane --split <input file> [<evidence file>] <parameter file> <folder>
//   tolvane --solve-subproblem <folder> <number>
//   tolvane --combine <folder> [<solution-value file>]
// The process status when argv selects one of them, nullopt otherwise.
std::optional<int> runSplitMode(int argc, const char* const argv[], std::ostream& out,
                                std::ostream& err);
