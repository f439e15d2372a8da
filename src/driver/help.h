#pragma once

#include <iosfwd>

// What `tolvane --help` prints: the usage line, the keys of the parameter
// file and the algorithm codes, in short.
void writeHelp(std::ostream& out);
