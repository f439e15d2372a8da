#pragma once

#include <cstdarg>
#include <iosfwd>
#include <string>

// printf-style formatting into a string; the console blocks and summary
// files are specified as C format strings.
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "%g" text of the model value whose scaled form (model/value_scale.h) is
// given: log10 of a probability, a cost as it is. A probability outside the
// double range keeps the "%g" style with a longer exponent, as in
// 1.68871e-465; a zero probability is 0.
std::string formatScaledValue(double scaled, int combine);

// Writes "%g" of the scaled value (log10 for a probabilistic model, the value
// itself for a cost model) into the solution-value file, with no line end.
// When the file cannot be opened: "Error opening file <name> for output." on
// err.
void writeSolutionValue(const std::string& fileName, double scaledValue, std::ostream& err);
