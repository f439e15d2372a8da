#pragma once

#include <cstddef>

#include "model/heuristic_kind.h"

// The run routines of the program; the algorithm code and whether an input
// file is given choose one (program/dispatch.h).
enum class RunRoutine {
    None,
    MiniBucket,
    DepthFirstFromFile,
    DepthFirstExperiment,
    BestFirstFromFile,
    BestFirstExperiment,
    LocalSearchFromFile,
};

// Whether the routine reads a network file (code 1 without one fails to
// open the empty name) rather than generating experiments.
bool isFromFileRoutine(RunRoutine routine);

// The search space a code explores: AND/OR over the pseudo tree, or OR over
// the chain that the tree is turned into.
enum class SearchSpace { AndOr, Or };

// Everything an algorithm code decides. One row per code in
// algorithm_codes.cpp; every routine reads its code's row.
struct AlgorithmCode {
    int code;
    RunRoutine withFile;     // routine when an input file is given
    RunRoutine withoutFile;  // routine when none is: an experiment, or what code 1 does
    HeuristicKind heuristic;
    SearchSpace space;
    // Clause propagation in the from-file runs and the AND/OR experiment;
    // the OR experiment searches without it whatever the code.
    bool propagation;
    const char* summaryLine;     // algorithm line of the from-file summary file
    const char* experimentLine;  // algorithm line of the experiment summary file
    // What --help says of the code; a static and a dynamic row with the
    // same text share one line.
    const char* description;
};

// The rows of every code, in the order --help lists them.
struct AlgorithmCodes {
    const AlgorithmCode* first;
    std::size_t count;
    const AlgorithmCode* begin() const { return first; }
    const AlgorithmCode* end() const { return first + count; }
};
AlgorithmCodes algorithmCodes();

// The row of code, or null when the code runs nothing.
const AlgorithmCode* findAlgorithmCode(int code);

// The row of code when it runs routine, with an input file or without;
// null otherwise.
const AlgorithmCode* findAlgorithmCode(int code, RunRoutine routine);
