#pragma once

#include <string>

// Numbers read back from the fields of files the program wrote itself
// (result files, row files): the whole field must be the number, with no
// blank before it, so that a damaged field is never half read.

// A decimal integer within long.
bool readLong(const std::string& text, long& value);

// A decimal integer within int.
bool readInt(const std::string& text, int& value);

// A real as strtod reads it; an overflow to infinity is not an error (an
// infinite cost reads back as one).
bool readReal(const std::string& text, double& value);
