#pragma once

#include <string>

#include "model/load_status.h"

class Problem;

// The readers of the discrete Bayesian-network formats with named variables
// and states. Each parses text (the content of fileName) into an empty
// problem as buildNamedNetwork (model/named_network.h) assembles it: the
// variables in the order the file declares them, names and state names in
// p.names, one conditional table per variable. Evidence is not part of
// these formats; the loader reads it from a UAI evidence file.

// BIF: a "network" block, "variable NAME { type discrete [ k ] { s1, s2 }; }"
// blocks and "probability ( child | p1, p2 ) { ... }" blocks whose entries are
// rows "(parent states) values;", "default values;" or "table values;" (the
// child slowest, then the parents, the last fastest). Comments "//" and
// "/* */"; names may be quoted.
LoadStatus readBif(Problem& p, const std::string& fileName, std::string text);

// XMLBIF (0.3 and its older variants): VARIABLE elements (TYPE "nature") with
// NAME and OUTCOME (or VALUE) elements, DEFINITION (or PROBABILITY) elements
// with FOR, GIVEN and TABLE, the GIVEN variables in order and FOR fastest.
// Element names in any case; properties and anything else are skipped.
LoadStatus readXmlBif(Problem& p, const std::string& fileName, std::string text);

// Hugin net: a "net { }" block, "node NAME { states = ("a" "b"); ... }" (or
// "discrete node") and "potential ( child | p1 p2 ) { data = (...); }", the
// data nesting the parents in order and the child's states last (fastest).
// Comments from "%" to the end of the line; other attributes are skipped.
LoadStatus readHugin(Problem& p, const std::string& fileName, std::string text);
