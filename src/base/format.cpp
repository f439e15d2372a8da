/*
 * Formats printf-style arguments into a std::string in two passes: a dry vsnprintf measures the
 * length, then a second writes into a buffer of exactly that size.
 */
#include "base/format.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

std::string formatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The measuring vsnprintf consumes its va_list, so it reads a copy and leaves args for the
    // second pass.
    va_list copy;
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    // A negative size (encoding error) or an empty result both return an empty string.
    if (size > 0) {
        std::vector<char> buffer(static_cast<size_t>(size) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        out.assign(buffer.data(), static_cast<size_t>(size));
    }
    va_end(args);
    return out;
}
