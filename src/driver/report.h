#pragma once

#include <cstdio>
#include <iosfwd>
#include <optional>
#include <string>

#include "base/format.h"

// Whether the model value of a scaled one (model/value_scale.h) is a normal
// double; a zero probability and every cost count as inside.
bool insideDoubleRange(double scaled, int combine);

// "%g" text of the model value whose scaled form is given: log10 of a
// probability, a cost as it is. A probability outside the double range keeps
// the "%g" style with a longer exponent, as in 1.68723e-465; a zero
// probability is 0.
std::string formatScaledValue(double scaled, int combine);

// "%g" text of a logarithm of a value; for a value outside the double range
// with 15 significant digits, since the logarithm is then the only exact
// record of the value.
std::string formatLogarithm(double logarithm, bool inside);

// Writes the scaled value (log10 for a probabilistic model, the value itself
// for a cost model) into the solution-value file, as formatLogarithm does,
// with no line end. When the file cannot be opened: "Error opening file
// <name> for output." on err.
void writeSolutionValue(const std::string& fileName, double scaledValue, int modelKind,
                        std::ostream& err);

// A run that ended without any solution: the solution-value file is
// truncated and left empty, so that no script reads a made-up value from it.
void writeNoSolutionValue(const std::string& fileName, std::ostream& err);

// Opens fileName for writing, truncating it; on failure writes "Error opening
// file <name> for output." to err and returns null.
std::FILE* openOutputFile(const std::string& fileName, std::ostream& err);

// Why fileName cannot be opened for writing (the system's words), or none
// when it can. Tried without changing anything: an existing file is opened
// for appending, a missing one is created and removed again. A run checks
// its result files so before it solves, so that no value is lost to a
// file that cannot be written.
std::optional<std::string> unwritableReason(const std::string& fileName);
