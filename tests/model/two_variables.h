#pragma once

#include <string>

// Variable 0 (domain 2) without parents, variable 1 (domain 3) with parent 0.
inline const std::string kTwoVariables =
    "2\n"
    "2 3\n"
    "0\n"
    "1 0\n"
    "/\n"
    "2\n"
    "0.4 0.6\n"
    "6\n"
    "0.1 0.2 0.7\n"
    "0.3 0.3 0.4\n"
    "/\n"
    "0 first\n"
    "1 second\n";
