#pragma once

#include <iostream>
#include <string>

#include "base/search_clock.h"
#include "driver/search_report.h"
#include "search/aobb/aobb_solver.h"
#include "search/aobf/aobf_solver.h"

// Solves as the program runs them (header, result block, solution-value
// file), with the settings spelled as arguments; a clock given replaces the
// process clock, so that time-outs come after a known number of readings.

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

inline RunSettings depthFirstSettings(int iBound, int cBound, HeuristicKind heuristic, int bound,
                                      double timeLimit, bool trace, SearchClock* clock) {
    RunSettings run;
    run.clock = clock;
    run.iBound = iBound;
    run.cacheBound = cBound;
    run.heuristic = heuristic;
    run.bound = static_cast<BoundSource>(bound);
    run.timeLimit = timeLimit;
    run.trace = trace;
    return run;
}

// The caching scheme a test chose by setting the solver's cacheScheme.
inline CachingScheme schemeOf(const AobbSolver& s) {
    return s.cacheScheme == 2 ? CachingScheme::Adaptive : CachingScheme::Classic;
}

inline Outcome runPlain(AobbSolver& s, int iBound, int cBound, HeuristicKind heuristic, int bound,
                        double timeLimit, std::ostream& out, bool trace,
                        SearchClock* clock = nullptr) {
    RunSettings run = depthFirstSettings(iBound, cBound, heuristic, bound, timeLimit, trace, clock);
    run.scheme = schemeOf(s);
    return solveDepthFirst(s, run, out, runFiles().valueFile, *runFiles().err).outcome;
}

inline Outcome runWithGlobalBound(AobbSolver& s, int iBound, int cBound, HeuristicKind heuristic,
                                  int bound, double timeLimit, std::ostream& out, bool trace,
                                  SearchClock* clock = nullptr) {
    RunSettings run = depthFirstSettings(iBound, cBound, heuristic, bound, timeLimit, trace, clock);
    run.scheme = schemeOf(s);
    run.globalBound = GlobalBound::LocalSearch;
    return solveDepthFirst(s, run, out, runFiles().valueFile, *runFiles().err).outcome;
}

inline Outcome runWithPropagation(AobbSolver& s, int iBound, int cBound, HeuristicKind heuristic,
                                  double timeLimit, std::ostream& out, bool trace,
                                  SearchClock* clock = nullptr) {
    RunSettings run = depthFirstSettings(iBound, cBound, heuristic, 0, timeLimit, trace, clock);
    run.scheme = schemeOf(s);
    run.propagation = true;
    return solveDepthFirst(s, run, out, runFiles().valueFile, *runFiles().err).outcome;
}

inline Outcome runBestFirst(AobfSolver& s, int iBound, HeuristicKind heuristic, double timeLimit,
                            std::ostream& out, bool trace, SearchClock* clock = nullptr) {
    RunSettings run;
    run.clock = clock;
    run.iBound = iBound;
    run.heuristic = heuristic;
    run.timeLimit = timeLimit;
    run.trace = trace;
    return solveBestFirst(s, run, out, runFiles().valueFile, *runFiles().err).outcome;
}
