#pragma once

// The answer of one solve in the forms that name what it found: the
// assignment by the input's names on the console, and one JSON object per
// solve for programs. A variable or value without a name shows as its
// number.

#include <string>
#include <vector>

struct ModelNames;
struct Params;
struct RunContext;
struct RunRecord;
struct SolveRecord;

// How a solve ended, in the words of the JSON line and the Python module:
// "solved", "time limit", "memory limit", "no solution" (proved), "upper
// bound" (a bound without assignment), "lower bound" (a value that is not
// proved optimal).
const char* outcomeWord(const SolveRecord& s);

// "MPE assignment:" and one line "   <variable> = <value>" per variable of the
// input, in its numbering, each line ended; "MPE assignment: none" without
// values.
std::string namedAssignmentBlock(const std::vector<int>& values, const ModelNames& names);

// The variable's name, or its number when it has none; the same for a value.
std::string variableLabel(const ModelNames& names, int v);
std::string valueLabel(const ModelNames& names, int v, int k);

// The last solve of the record as one JSON object, without a line end:
// code, outcome, found, optimal, value, log10, bound and gap (after a
// time-out, when known), the assignment by number and by name, nodes,
// seconds, i-bound, cache bound and the settings in effect.
std::string solveJson(const RunRecord& record, const ModelNames& names, const Params& params);

// What a routine reports of the solve it has just added to the record,
// after its result block: the named assignment on the console with `names =
// yes`, and its JSON line in the `json` file (emptied by the first solve of
// the run, one line per solve after it). A file that cannot be opened gets
// the program's line on the error stream.
void reportSolve(const Params& params, RunContext& ctx, const RunRecord& record,
                 const ModelNames& names);
