#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "driver/run_status.h"

struct Params;
class SearchClock;

// One solve cut into independent subproblems, so that many processes can
// share it: a split writes the subproblems into a folder, each subproblem is
// solved on its own, and the combine reads their results back into what a
// single from-file run writes. The files of the folder are in
// split_files.h, the frontier and its bounds in frontier.h, the solves in
// split_solve.h.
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
//   subproblem-K    its id, its number, the estimate the frontier grew by,
//                   the log10 of its free assignments, the heuristic's
//                   bound on its value (when bounded) and the fixed values,
//                   in the input file's numbering
//   result-K        written by the solve of subproblem K: its id, number,
//                   outcome (solved, out-of-time, below-bound, over-budget),
//                   value (log10), nodes, assignment, the best value of the
//                   others it pruned against (when any), the i-bound of its
//                   heuristic (when it had one) and, on a line of its own at
//                   the end, its CPU seconds
//   found-K         the best solution subproblem K found so far (its id,
//                   number, value and assignment), written while it runs
//                   and read by the others, which prune against it
//   again-K/        the second round of subproblem K when it ran past its
//                   budget: a split folder of its own (its manifest also
//                   names this split's id, "parent", and K, "part"), whose
//                   subproblems extend K's fixed values
// Every file is written through a temporary name and renamed.

// The split first solves the whole network with a budget counted in
// readings of a clock that counts them (every 64 nodes of the static
// heuristic's search, every node of the dynamic one's, every 65536 table
// entries of a compile): a count rather than seconds, so that the same
// input always splits the same way. A network solved within it is not cut
// at all; on the others the best solution found becomes the known solution
// the subproblems prune with. The budget is some 15 CPU seconds of the
// static heuristic's search (20 million nodes of pedigree42 at i-bound 12):
// a network proved in less is not worth splitting, and one of hours does
// not notice it. A run of the dynamic heuristic, which reads the clock at
// every node, gets a 64th of it. A split into one subproblem runs the whole
// solve instead, with no budget.
constexpr double kSplitOwnReadings = 1 << 20;

// A solution known before the split (an earlier run's): its value, log10,
// and its assignment in the input file's numbering.
struct KnownSolution {
    double log10 = 0;
    std::vector<int> assignment;
};

// `tolvane --split`: prepares the network of params (read from
// parameterFile; a depth-first code) as a from-file run does, runs it for
// ownReadings (0: not at all) and, unless that solved it, writes at most
// params.splitCount subproblems into dir (params.outputFile is not read).
// The cuts are bounded by the mini-bucket heuristic (when the split ran or
// knows a solution): those that cannot beat the best solution known (the
// run's, the heuristic's greedy one, a short local search's or `known`)
// are dropped, and the frontier grows by the largest gap between bound and
// known solution.
// Refuses a dir that already holds a manifest. A whole solve the split runs
// (one subproblem asked for, or a network it cannot cut) is bounded by the
// time limit on `clock` (null: the process clock).
// Warnings (an i-bound lowered to fit the machine) go to err.
RunStatus runSplit(const Params& params, const std::string& parameterFile, const std::string& dir,
                   std::ostream& out, std::ostream& err, double ownReadings = kSplitOwnReadings,
                   const KnownSolution* known = nullptr, SearchClock* clock = nullptr);

// `tolvane --solve-subproblem`: solves subproblem `index` (decimal digits)
// of the split in dir and writes its result file. An index past the last
// subproblem has nothing to do: one line on out, and ok.
// While it runs it shares its better solutions with the other subproblems
// (found-K in dir) and prunes against theirs, read at the start and every
// CPU second of `clock` (null: the process clock), when it also prints a
// progress line on out.
// With a budget (CPU seconds of `clock`, for the compile and the search;
// negative: none) a run past it stops and ends "over-budget", keeping its
// best solution when it beats the others'; a budget of 0 stops it before it
// prepares anything. Such a subproblem is not proved until its second round
// (runSplitSubproblem) is solved.
RunStatus runSubproblem(const std::string& dir, const std::string& index, std::ostream& out,
                        std::ostream& err, SearchClock* clock = nullptr, double budget = -1);

// `tolvane --split-subproblem`: the second round of subproblem `index` of
// the split in dir, which ended over-budget: a split of its own in
// againName(dir, index) into at most `count` subproblems, each keeping the
// straggler's fixed values and fixing more below them. It runs no search
// of its own: the best of the split's known solution, the straggler's and
// every found file bounds its cuts, and is its known solution. Its
// subproblems are solved and combined as any split's (`--solve-subproblem
// dir/again-K J`); the combine of dir takes them in place of the
// straggler's. Refuses a subproblem that did not end over-budget and a
// second round already made.
RunStatus runSplitSubproblem(const std::string& dir, const std::string& index,
                             const std::string& count, std::ostream& out, std::ostream& err,
                             SearchClock* clock = nullptr);

// `tolvane --combine`: checks every result of the split in dir, then writes
// the solution-value file valueFile (empty: dir/value), the assignment file
// when the parameters name one, the result block and the table of the
// subproblems on out. A missing, corrupted or foreign result is one line
// each on err, and then nothing is written.
RunStatus runCombine(const std::string& dir, const std::string& valueFile, std::ostream& out,
                     std::ostream& err);
