#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "sampling/gm.h"

enum class OrderingKind { MinFill, MinDegree };

// Min-fill orders better but costs more; from 1000 variables on the cheaper
// min-degree is used.
OrderingKind orderingFor(int numVars);

// The evidence as the file gave it: its first number (which may be 0 or
// negative) and the observed variables in file order.
struct Evidence {
    long long count = 0;
    std::vector<int> variables;
};

// Reads "n var1 val1 ... varn valn" from text, sets each variable's value in
// model and lists the variables in evidence. An empty text is no evidence; a
// count that is not a number, a variable outside the model, a value outside
// its domain or a text that ends before n pairs fail with a message in error.
bool readEvidence(const std::string& text, GM& model, Evidence& evidence, std::string& error);

// The largest cluster size minus one, wrapping to 2^32 - 1 without clusters.
uint32_t inducedWidth(const ClusterList& clusters);

// "N,average domain size,evidence count,induced width" and a line end. The
// average is truncated, and 0 for a model without variables.
std::string statisticsLine(const GM& model, long long evidenceCount, const ClusterList& clusters);

// The whole program after its argument check: loads the problem (a clause
// file, else a BIF, XMLBIF or Hugin net network or a UAI network, with the
// evidence file in the UAI layout), prunes, orders and writes
// the statistics line to outputFile. Returns false with a message in error
// when a file cannot be read or written or is malformed.
bool runFennick(const char* problemFile, const char* evidenceFile, const char* outputFile,
                std::string& error);
