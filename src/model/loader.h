#pragma once

#include <string>

#include "model/load_status.h"

class Problem;

// Problem formats accepted by load: the Bayesian-network text format, or any
// other network format, told by content (model/network_format.h).
constexpr int kFormatBayesText = 3;
constexpr int kFormatNetworkWithEvidence = 10;

// Fills an empty problem from fileName (and the evidence file when one is
// given) and sets loadTime. kFileNotFound when fileName cannot be opened.
// With kFormatNetworkWithEvidence the file may be gzip-compressed and in the
// network-with-evidence format (with its evidence layout), UAI, BIF, XMLBIF
// or Hugin net (these four with the UAI evidence layout); a file of another
// format, the Bayesian-network text format included, is kUnsupportedFormat
// with a line that says so.
LoadStatus load(Problem& p, int format, const std::string& fileName,
                const std::string* evidenceFileName);

// The network-with-evidence reader: domains, one conditional table per
// variable (kind 0, id = variable, scope = parents in the order listed, then
// the variable itself), names, and the evidence of evidenceFileName. Missing
// or short names sections are accepted; everything else that is malformed is
// an error.
LoadStatus readNetworkWithEvidence(Problem& p, const std::string& fileName,
                                   const std::string* evidenceFileName);

// The line-tagged Bayesian-network text reader: comment lines ("c..."), a
// title line, the table order ("lsb" straight, anything else transposed),
// an optional evidence line, the variable count, an optional optimum line,
// one line per variable and one function line with its table per variable.
// Observed values in the variable lines (evidence mode) become evidence.
// Anything malformed (unknown or repeated variable numbers, short tables,
// domain sizes below 1, parents that form a cycle) is an error.
LoadStatus readBayesText(Problem& p, const std::string& fileName);

// Reads the evidence pairs of fileName into p (setEvidence); p's variables
// and domains must already be in place.
LoadStatus readEvidence(Problem& p, const std::string& fileName);
