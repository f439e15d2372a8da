#pragma once

#include <iosfwd>
#include <string>

#include "driver/run_status.h"

struct Params;

// One solve cut into independent subproblems, so that many processes can
// share it: a split writes the subproblems into a folder, each subproblem is
// solved on its own, and the combine reads their results back into what a
// single from-file run writes.
//
// A subproblem is the network with some variables fixed, on top of the
// evidence: the variables that come first in the pseudo tree's depth-first
// order, so that every subproblem conditions a prefix of the same tree. The
// subproblems together cover every assignment of the fixed variables, so the
// best of their values is the network's. A subproblem prunes against the
// best solution the split knows (a hair below it, so that rounding never
// prunes one as good): it then either finds its exact value, above that
// solution, or ends "below-bound", and the combine falls back on the known
// solution, kept with its assignment, when no subproblem beats it.
//
// The folder holds:
//   result-split    the split's own run: the network's value when it solved
//                   it (then there is no subproblem), else its best solution
//   manifest        written last: "tolvane split 1", the split's id, the
//                   network and evidence as absolute paths, the number of
//                   subproblems ("subproblems C")
//   parameters      the parameter file, copied
//   subproblem-K    its id, its number, its estimated size and the fixed
//                   values, in the input file's numbering
//   result-K        written by the solve of subproblem K: its id, number,
//                   outcome, value (log10), nodes, assignment and, on a line
//                   of its own at the end, its CPU seconds
// Every file is written through a temporary name and renamed.

// The split first solves the whole network with a budget counted in
// readings of a clock that counts them (every 64 nodes of the static
// heuristic's search, every node of the dynamic one's, every 65536 table
// entries of a compile): a count rather than seconds, so that the same
// input always splits the same way. A network solved within it is not cut
// at all; on the others the best solution found becomes the known solution
// the subproblems prune with. This one is a few CPU seconds of search at
// most.
constexpr double kSplitOwnReadings = 1 << 15;

// `tolvane --split`: prepares the network of params (read from
// parameterFile; a depth-first code) as a from-file run does, runs it for
// ownReadings (0: not at all) and, unless that solved it, writes at most
// params.splitCount subproblems into dir (params.outputFile is not read).
// Refuses a dir that already holds a manifest.
RunStatus runSplit(const Params& params, const std::string& parameterFile, const std::string& dir,
                   std::ostream& out, double ownReadings = kSplitOwnReadings);

// `tolvane --solve-subproblem`: solves subproblem `index` (decimal digits)
// of the split in dir and writes its result file. An index past the last
// subproblem has nothing to do: one line on out, and ok.
RunStatus runSubproblem(const std::string& dir, const std::string& index, std::ostream& out);

// `tolvane --combine`: checks every result of the split in dir, then writes
// the solution-value file valueFile (empty: dir/value), the assignment file
// when the parameters name one, the result block and the table of the
// subproblems on out. A missing, corrupted or foreign result is one line
// each on err, and then nothing is written.
RunStatus runCombine(const std::string& dir, const std::string& valueFile, std::ostream& out,
                     std::ostream& err);
