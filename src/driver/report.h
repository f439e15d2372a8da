#pragma once

#include <cstdarg>
#include <cstdio>
#include <iosfwd>
#include <string>

// printf-style formatting into a string; the console blocks and summary
// files are specified as C format strings.
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes "%g" of the value (log10 for a probabilistic model, the value itself
// for a cost model) into the solution-value file, with no line end. When the
// file cannot be opened: "Error opening file <name> for output." on err.
void writeSolutionValue(const std::string& fileName, double value, int modelKind,
                        std::ostream& err);

// A run that ended without any solution: the solution-value file is
// truncated and left empty, so that no script reads a made-up value from it.
void writeNoSolutionValue(const std::string& fileName, std::ostream& err);

// Opens fileName for writing, truncating it; on failure writes "Error opening
// file <name> for output." to err and returns null.
std::FILE* openOutputFile(const std::string& fileName, std::ostream& err);
