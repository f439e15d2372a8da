#include "driver/report.h"

#include <cmath>
#include <cstdio>
#include <ostream>
#include <vector>

std::string formatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    if (size > 0) {
        std::vector<char> buffer(static_cast<size_t>(size) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        out.assign(buffer.data(), static_cast<size_t>(size));
    }
    va_end(args);
    return out;
}

std::FILE* openOutputFile(const std::string& fileName, std::ostream& err) {
    std::FILE* f = std::fopen(fileName.c_str(), "w");
    if (f == nullptr) {
        err << "Error opening file " << fileName << " for output.\n";
        err.flush();
    }
    return f;
}

void writeSolutionValue(const std::string& fileName, double value, int modelKind,
                        std::ostream& err) {
    std::FILE* f = openOutputFile(fileName, err);
    if (f == nullptr) return;
    std::fprintf(f, "%g", modelKind == 0 ? std::log10(value) : value);
    std::fclose(f);
}

void writeNoSolutionValue(const std::string& fileName, std::ostream& err) {
    if (std::FILE* f = openOutputFile(fileName, err)) std::fclose(f);
}
