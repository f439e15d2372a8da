#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "driver/params.h"

// The three generated-instance experiments.
enum class ExperimentKind { DepthFirst, Or, BestFirst };

// One solve of an experiment, as its summary file lists it.
struct ExperimentRow {
    int instance = 0;  // 0-based (depth-first, OR) or 1-based (best-first)
    int code = 0;      // the algorithm code
    int iBound = 0;
    int cacheBound = 0;     // the cache bound in the depth-first experiment, else 0
    int cachingScheme = 0;  // depth-first experiment only
    int width = 0;          // induced width of the instance
    int height = 0;         // pseudo-tree depth of the instance
    double time = 0;        // search plus preprocessing time (or the limit)
    double preprocessTime = 0;
    long nodes = 0;
    double cost = 0;  // log10 of the value (depth-first, OR); the value (best-first)
    bool solved = false;
    double memory = 0;         // bytes
    bool outOfMemory = false;  // a best-first solve stopped by the memory budget
};

// What an experiment adds up besides its rows.
struct ExperimentTotals {
    double widthSum = 0;
    double heightSum = 0;
};

// The summary file's name for the experiment kind and settings.
std::string experimentSummaryName(ExperimentKind kind, const Params& p);

// Writes the summary (averages tables and row list) of a whole experiment.
void writeExperimentSummary(std::FILE* out, ExperimentKind kind, const Params& p,
                            const std::vector<ExperimentRow>& rows, const ExperimentTotals& totals);
