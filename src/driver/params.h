#pragma once

// The parameter file's parser and the process-wide settings: each line goes
// through the key table's row for its key (driver/keys.h) into Params
// (driver/params_fields.h).

#include <iosfwd>
#include <string>
#include <vector>

#include "driver/params_fields.h"

// The settings in effect as parameter-file lines, "key = value", one per
// key; a file key that is not set is a comment line "# key: not set".
void writeSettings(std::ostream& out, const Params& p);

// The process-wide settings. Only main writes them; run routines are handed
// a const reference.
Params& params();

// Takes the file names from `tolvane <input> [<evidence>] <parameters> <output>`.
// Returns false, leaving p untouched, when fewer than three arguments follow
// the program name; arguments after the fourth are ignored.
bool parseCommandLine(int argc, const char* const argv[], Params& p);

// What is wrong with one line of a parameter file: its number (from 1),
// its key as written, and what the line should have been.
struct ParamWarning {
    int line;
    std::string key;
    std::string text;
};

// Applies every `key [=] value` line of in to p and notes in p.keyLines
// where each key took its value. Unknown keys, unknown words and malformed
// numbers never fail: they are ignored or read as 0, as they always were.
// Each such line, every value outside its range and every line that a rule
// swallows is listed in the warnings, in line order.
std::vector<ParamWarning> parseParameters(std::istream& in, Params& p);

// "tolvane: <file>: line <n>: <text>", without a line end.
std::string warningLine(const std::string& fileName, const ParamWarning& w);

// The parameter file of the command line: the second argument when there
// are three, else the third. Needs at least three.
const char* parameterFileName(int argc, const char* const argv[]);

// Reads the parameter file named by the command line into p. When it cannot
// be opened, writes "Problem opening file <name>, exiting." to err, leaves p
// as it was and returns false. Its warnings go to `warnings` when given,
// else one line each to err. Needs at least three arguments after the
// program name.
bool parseParameterFile(int argc, const char* const argv[], Params& p, std::ostream& err,
                        std::vector<ParamWarning>* warnings = nullptr);

// parseParameterFile for a file named directly.
bool readParameterFile(const char* name, Params& p, std::ostream& err,
                       std::vector<ParamWarning>* warnings = nullptr);
