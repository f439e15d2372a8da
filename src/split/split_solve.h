#pragma once

#include <iosfwd>

#include "search/common/settings.h"
#include "split/split_files.h"

class AobbSolver;
struct AlgorithmCode;
struct OriginalVariables;
struct Params;

// The depth-first runs of a split: its own, the solve of a network it does
// not cut, and the subproblems'.

// The depth-first code of params; null when it names none.
const AlgorithmCode* depthFirstCode(const Params& params);

// One depth-first run of the prepared solver with the split's settings
// (the first i-bound and cache bound; an i-bound lowered to fit the machine
// is a warning on err); the assignment is recorded in the input file's
// values.
SubproblemResult solvePrepared(AobbSolver& solver, const Params& params,
                               const OriginalVariables& original, RunSettings run,
                               std::ostream& err);

// solvePrepared, pruning against a known solution of log10 `known` (minus
// infinity: none), in the solver's own scale: its fixed values' tables went
// into its global constant. A run that finds nothing above the known
// solution ends below-bound, with no value.
SubproblemResult solveAbove(AobbSolver& solver, const Params& params,
                            const OriginalVariables& original, RunSettings run, double known,
                            std::ostream& err);
