#pragma once

#include <string>

// printf-style formatting into a string; the console blocks and summary
// files are specified as C format strings.
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
