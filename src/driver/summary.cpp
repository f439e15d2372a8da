#include "driver/summary.h"

#include "model/problem.h"

std::string summaryInputName(const std::string& inputFile) {
    const size_t slash = inputFile.find_last_of('/');
    return slash == std::string::npos ? inputFile : inputFile.substr(slash + 1);
}

double summaryCost(const ResultRow& row) { return row.solved ? row.cost : 0.0; }

ResultRow startRow(const Problem& p, int code, int iBound) {
    ResultRow row;
    row.code = code;
    row.iBound = iBound;
    row.width = p.inducedWidth > 0 ? p.inducedWidth : 0;
    row.height = p.pseudoTreeDepth > 0 ? p.pseudoTreeDepth : 0;
    return row;
}
