#pragma once

#include <iosfwd>

// The modes that cut one solve into subproblems (split/split.h):
//   tolvane --split <input file> [<evidence file>] <parameter file> <folder>
//   tolvane --solve-subproblem <folder> <number> [--budget <CPU seconds>]
//   tolvane --split-subproblem <folder> <number> <count>
//   tolvane --combine <folder> [<solution-value file>]
// Each takes the whole command line and returns the process status.
int splitMode(int argc, const char* const argv[], std::ostream& out, std::ostream& err);
int solveSubproblemMode(int argc, const char* const argv[], std::ostream& out, std::ostream& err);
int splitSubproblemMode(int argc, const char* const argv[], std::ostream& out, std::ostream& err);
int combineMode(int argc, const char* const argv[], std::ostream& out, std::ostream& err);
