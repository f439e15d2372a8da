#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/load_status.h"

class Problem;

// The first token of text is "BAYES" or "MARKOV", the header of a network in
// the UAI format.
bool isUaiText(std::string_view text);

// Reads a UAI network from text (the content of fileName) into an empty
// problem, then the UAI evidence of evidenceFileName when one is given. Both
// headers give a product of the tables: one function per table, in file
// order (id = its position), scope as listed with the last variable fastest
// in the table. A table over no variable is a constant factor: it becomes a
// constant function after the tables with a scope, for preprocessing to fold
// into the global constant; a factor of 0 zeroes the first table instead. A
// model whose tables are all constant gets a table of ones over variable 0.
LoadStatus readUai(Problem& p, const std::string& fileName, std::string text,
                   const std::string* evidenceFileName);

// Reads UAI evidence: one or more records, each a count k followed by k pairs
// of variable and value, all whitespace-separated; a variable may appear
// again only with the same value. An empty file is no evidence.
LoadStatus readUaiEvidence(Problem& p, const std::string& fileName);

// A variable in no table costs the solver a table of its domain size that
// no entry of the input pays for, so the values of such variables are kept
// within kMaxUntabledValues in all, and a short input cannot ask for
// gigabytes. The line that refuses domains (inTable: whether some table
// holds each variable) past that; none when within.
constexpr long long kMaxUntabledValues = 1LL << 20;
std::optional<std::string> untabledValuesProblem(const std::vector<int>& domains,
                                                 const std::vector<bool>& inTable);
