/*
 * Writes the solution-value file and checks result files before a run. Scaled values are the log10
 * of a probability or a cost as it is. They are turned back into numbers when they fit a double;
 * otherwise the text is built from a separate mantissa and exponent.
 */
#include "driver/report.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <vector>

#include "model/value_scale.h"

// Costs and log-zero always count as inside. For example, scaled -400 makes pow underflow to 0,
// which is below DBL_MIN, so it is outside.
bool insideDoubleRange(double scaled, int combine) {
    if (combine != kProduct || scaled == kLogZero) return true;
    const double v = std::pow(10.0, scaled);
    return v >= DBL_MIN && v <= DBL_MAX;
}

std::string formatScaledValue(double scaled, int combine) {
    // NaN also goes through fromScaled.
    if (insideDoubleRange(scaled, combine) || std::isnan(scaled))
        return formatText("%g", fromScaled(combine, scaled));
    if (std::isinf(scaled)) return "inf";
    // Mantissa and exponent apart: "%.5e" rounds the mantissa to the six
    // digits of "%g" (a carry shows in its own exponent), then the zeros
    // that "%g" drops are dropped.
    const double exponent = std::floor(scaled);
    const std::string text = formatText("%.5e", std::pow(10.0, scaled - exponent));
    const size_t e = text.find('e');
    std::string mantissa = text.substr(0, e);
    const long total = static_cast<long>(exponent) + std::strtol(text.c_str() + e + 1, nullptr, 10);
    while (mantissa.back() == '0') mantissa.pop_back();
    if (mantissa.back() == '.') mantissa.pop_back();
    // At least two exponent digits, as "%g" writes them.
    return mantissa + formatText("e%c%02ld", total < 0 ? '-' : '+', std::labs(total));
}

std::string formatLogarithm(double logarithm, bool inside) {
    return formatText(inside ? "%g" : "%.15g", logarithm);
}

std::FILE* openOutputFile(const std::string& fileName, std::ostream& err) {
    std::FILE* f = std::fopen(fileName.c_str(), "w");
    if (f == nullptr) {
        err << "Error opening file " << fileName << " for output.\n";
        err.flush();
    }
    return f;
}

void writeSolutionValue(const std::string& fileName, double scaledValue, int modelKind,
                        std::ostream& err) {
    std::FILE* f = openOutputFile(fileName, err);
    if (f == nullptr) return;
    // modelKind 0 combines by product, any other kind by sum.
    const int combine = modelKind == 0 ? kProduct : kSum;
    std::fputs(formatLogarithm(scaledValue, insideDoubleRange(scaledValue, combine)).c_str(), f);
    std::fclose(f);
}

void writeNoSolutionValue(const std::string& fileName, std::ostream& err) {
    // Opening the file truncates it; closing it at once leaves it empty.
    if (std::FILE* f = openOutputFile(fileName, err)) std::fclose(f);
}

std::optional<std::string> unwritableReason(const std::string& fileName) {
    if (fileName.empty()) return std::string("no file name");
    // O_APPEND keeps an existing file's contents.
    int fd = ::open(fileName.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return std::nullopt;
    }
    // Any error except a missing file is reported.
    if (errno != ENOENT) return std::string(std::strerror(errno));
    // O_EXCL creates the file only if it is absent, so the unlink below removes only the probe's
    // own file.
    fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        // Made by someone else meanwhile (or a dangling link): the write
        // itself will tell.
        if (errno == EEXIST) return std::nullopt;
        return std::string(std::strerror(errno));
    }
    ::close(fd);
    ::unlink(fileName.c_str());
    return std::nullopt;
}
