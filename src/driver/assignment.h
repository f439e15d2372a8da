#pragma once

#include <iosfwd>
#include <string>
#include <vector>

struct ModelNames;
struct OriginalVariables;

// Writes the assignment file of a solve: "MPE", a line end, then the number
// of variables of the input file and the value of each, in the input file's
// numbering and separated by blanks, and a line end. solved holds the values
// of the preprocessed model's variables (extra trailing entries, such as the
// component connector, are ignored); the values of the variables that
// preprocessing removed come from original. With solved null (the solve found
// no solution) the file is truncated and left empty. A file that cannot be
// opened gets "Error opening file <name> for output." on err.
// With names, the named layout: "MPE", the number of variables, then one
// line "<variable> <value>" per variable by the input's names (a number
// where there is none).
void writeAssignmentFile(const std::string& fileName, const OriginalVariables& original,
                         const std::vector<int>* solved, std::ostream& err,
                         const ModelNames* names = nullptr);

// The same file from the values of the input file's variables, in its
// numbering; values null: truncated and left empty.
void writeInputAssignment(const std::string& fileName, const std::vector<int>* values,
                          std::ostream& err, const ModelNames* names = nullptr);
