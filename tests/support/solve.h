#pragma once

#include <iostream>
#include <string>

#include "base/search_clock.h"
#include "driver/search_report.h"
#include "search/aobb/aobb_solver.h"
#include "search/aobf/aobf_solver.h"

// Solves as the program runs them (header, result block, solution-value
// file). A clock in the settings replaces the process clock, so that
// time-outs come after a known number of readings.

// Where the solves of a test write their solution-value file and report a
// failure to open it.
struct RunFiles {
    std::string valueFile = "/dev/null";
    std::ostream* err = &std::cerr;
};

inline RunFiles& runFiles() {
    static RunFiles files;
    return files;
}

// Outcomes and heuristics print as their codes in test messages.
inline std::ostream& operator<<(std::ostream& out, Outcome outcome) {
    return out << static_cast<int>(outcome);
}

inline std::ostream& operator<<(std::ostream& out, HeuristicKind heuristic) {
    return out << static_cast<int>(heuristic);
}

// A run with this i-bound, cache bound and heuristic, every other setting
// at its default: no bounds from local search or greedy assignments,
// classic caching, no time limit, no trace.
inline RunSettings searchSettings(int iBound, int cBound = 0,
                                  HeuristicKind heuristic = HeuristicKind::Static) {
    RunSettings run;
    run.iBound = iBound;
    run.cacheBound = cBound;
    run.heuristic = heuristic;
    return run;
}

// The settings that tell runs apart, for test messages.
inline std::ostream& operator<<(std::ostream& out, const RunSettings& run) {
    out << "heuristic " << run.heuristic << " ib " << run.iBound << " cb " << run.cacheBound
        << " scheme " << static_cast<int>(run.scheme) << " bound " << static_cast<int>(run.bound);
    if (run.globalBound != GlobalBound::None) out << " global bound";
    if (run.propagation) out << " propagation";
    if (run.timeLimit > 0) out << " limit " << run.timeLimit;
    if (run.iBoundForTime) out << " ibtime";
    if (run.consistency != ConsistencyLevel::None)
        out << " consistency " << static_cast<int>(run.consistency);
    return out;
}

inline Outcome solve(AobbSolver& s, const RunSettings& run, std::ostream& out) {
    return solveDepthFirst(s, run, run, out, runFiles().valueFile, *runFiles().err).outcome;
}

inline Outcome solve(AobfSolver& s, const RunSettings& run, std::ostream& out) {
    return solveBestFirst(s, run, run, out, runFiles().valueFile, *runFiles().err).outcome;
}
