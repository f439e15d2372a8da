#pragma once

#include <optional>
#include <string>
#include <vector>

#include "driver/params.h"
#include "program/dispatch.h"

// Why the settings read from parameterFile can solve nothing with routine,
// as the one line the program ends with (without the "tolvane: " prefix);
// none when the run can go ahead. Checked before anything is read or
// drawn: no or unknown algorithm code (a file of another kind given as the
// parameter file is told apart), the lists a search iterates left empty, a
// tree method "file" without a tree file, and the settings the experiments
// and their shards refuse. The warnings are the parameter file's.
std::optional<std::string> runRefusal(const Params& p, RunRoutine routine,
                                      const std::string& parameterFile,
                                      const std::vector<ParamWarning>& warnings);

// Why a run of routine with these settings could not write its result
// files, as one line (without the "tolvane: " prefix): the output file
// (the solution-value file; the local search writes none) and the
// assignment file of the codes that write one. None when both can be
// written. The files are tried, not changed.
std::optional<std::string> unwritableOutput(const Params& p, RunRoutine routine);
