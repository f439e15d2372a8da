#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// One solve of a run routine, as its summary file reports it.
struct ResultRow {
    int code = 0;
    int iBound = 0;
    int cacheBound = 0;
    int width = 0;   // induced width, 0 when not positive
    int height = 0;  // pseudo-tree depth, 0 when not positive
    double wall = 0;
    double time = 0;
    long nodes = 0;
    double cost = 0;  // the solve's final value in scaled form: its log10
    bool solved = false;
    bool outOfMemory = false;  // stopped by the memory budget
};

class Problem;

// A row with the code, the i-bound and the model's width and height filled.
ResultRow startRow(const Problem& p, int code, int iBound);

// The input file's name without its directories, so that a summary file
// named after it lands in the working directory whatever path was given.
std::string summaryInputName(const std::string& inputFile);

// The log10 of a solved row's value, 0 for an unsolved one.
double summaryCost(const ResultRow& row);

// What differs between the summary files of the from-file run routines.
struct SummaryLayout {
    const char* algorithmLine;  // "\nAlgorithm: ...\n\n\n"
    bool realAverages;          // width and height as "%5.2f" rather than "%d"
    bool cacheBoundColumn;
    bool finalLineEnd;
};

// The summary of one model's solves: averages, instance count, algorithm
// line, column heads and one row per solve (an out-of-memory stop marked).
void writeSummary(std::ostream& out, const SummaryLayout& layout, int width, int height,
                  const std::vector<ResultRow>& rows);

// writeSummary into the file name, with the width and height of p; a file
// that cannot be opened is skipped silently.
void writeSummaryFile(const std::string& name, const SummaryLayout& layout, const Problem& p,
                      const std::vector<ResultRow>& rows);
