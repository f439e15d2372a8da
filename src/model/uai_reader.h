#pragma once

#include <string>
#include <string_view>

#include "model/load_status.h"

class Problem;

// The first token of text is "BAYES" or "MARKOV", the header of a network in
// the UAI format.
bool isUaiText(std::string_view text);

// Reads a UAI network from text (the content of fileName) into an empty
// problem, then the UAI evidence of evidenceFileName when one is given. Both
// headers give a product of the tables: one function per table, in file
// order (id = its position), scope as listed with the last variable fastest
// in the table. A table over no variable is a constant factor: it is
// multiplied into the first table that has a scope (or into a table over
// variable 0 made for it), which leaves the product unchanged.
LoadStatus readUai(Problem& p, const std::string& fileName, std::string text,
                   const std::string* evidenceFileName);

// Reads UAI evidence: one or more records, each a count k followed by k pairs
// of variable and value, all whitespace-separated; a later pair for the same
// variable replaces an earlier one. An empty file is no evidence.
LoadStatus readUaiEvidence(Problem& p, const std::string& fileName);
