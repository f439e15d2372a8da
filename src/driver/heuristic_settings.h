#pragma once

#include <iosfwd>
#include <string>
#include <vector>

struct Params;
class Problem;

// Hands the mini-bucket settings of params (tightening and its rounds) to
// p's bucket engine; p's pseudo tree and buckets are built.
void applyHeuristicSettings(Problem& p, const Params& params);

// The i-bounds the runs go through, with a warning for each one lowered to
// fit the machine (one line each, without the program's prefix and line
// end).
struct IBoundChoice {
    std::vector<int> bounds;
    std::vector<std::string> warnings;
};

// Without a heuristic memory budget, the listed i-bounds. With one, the
// largest i-bound whose tables fit in it, found before any table is made:
// alone when no i-bound is listed, else as a cap on each listed one. Then,
// whatever the budget, an i-bound whose tables would not fit in the share
// of machineBytes the heuristic may take is lowered to the largest that
// fits, with a warning saying so; the dynamic heuristic holds at most the
// tables of a whole-model pass at a time, so the same rule keeps it safe. A
// machineBytes of 0 (unknown) checks nothing. Prints nothing: the program
// writes the warnings to standard error, the Python module raises them as
// Python warnings.
IBoundChoice runIBounds(const Problem& p, const Params& params, double machineBytes);

// The same for this machine.
IBoundChoice runIBounds(const Problem& p, const Params& params);

// The bounds of choice, its warnings written to err as the program's lines
// ("tolvane: " before each).
std::vector<int> reportedIBounds(const IBoundChoice& choice, std::ostream& err);

// The part of the machine's memory the heuristic's tables may take: the
// model, the search and everything else running keep the rest.
constexpr double kHeuristicMemoryShare = 0.75;
