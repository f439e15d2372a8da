#include "driver/summary.h"

#include <cmath>

std::string summaryInputName(const std::string& inputFile) {
    const size_t slash = inputFile.find_last_of('/');
    return slash == std::string::npos ? inputFile : inputFile.substr(slash + 1);
}

double summaryCost(const ResultRow& row) { return row.solved ? std::log10(row.cost) : 0.0; }
