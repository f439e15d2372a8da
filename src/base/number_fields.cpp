/*
 * Parses whole fields as decimal integers or reals, rejecting leading blanks, trailing characters
 * and integers out of range.
 */
#include "base/number_fields.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

bool readLong(const std::string& text, long& value) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    // strtol sets ERANGE on overflow but leaves errno alone on success, so errno must start at 0.
    errno = 0;
    value = std::strtol(text.c_str(), &end, 10);
    // For "12x" the parse stops at 'x', and for "x" nothing is read; neither is accepted.
    return errno == 0 && *end == '\0';
}

bool readInt(const std::string& text, int& value) {
    long wide = 0;
    if (!readLong(text, wide) || wide < INT_MIN || wide > INT_MAX) return false;
    value = static_cast<int>(wide);
    return true;
}

bool readReal(const std::string& text, double& value) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // Without an errno test, an overflow to HUGE_VAL still counts as read.
    return *end == '\0';
}
