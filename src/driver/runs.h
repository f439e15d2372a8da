#pragma once

// The one solve path of the program, the experiments and the Python module:
// the settings of a run from the parameters, the run routines, and what
// they hand back. A routine prints to the streams and writes into the folder
// it is given, never to the process's own.

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "driver/algorithm_codes.h"
#include "driver/params.h"
#include "driver/run_status.h"
#include "search/common/settings.h"

class Problem;
struct OriginalVariables;
class SearchClock;

// Fills a problem as a reader fills it from a file: the model of a caller
// that holds it in memory.
using ModelInstaller = std::function<void(Problem&)>;

// Where a run takes its model from and puts what it prints and writes.
struct RunContext {
    RunContext(std::ostream& o, std::ostream& e) : out(o), err(e) {}

    std::ostream& out;  // the console blocks and lines
    std::ostream& err;  // the warnings
    // The files the run names itself (pseudotree.pt, summary and row
    // files) go into this folder; empty: the working directory.
    std::string folder;
    // Whether the run writes its files: the solution-value and assignment
    // files the parameters name, and the files it names itself. A library
    // caller takes the record instead.
    bool files = true;
    // The model; when empty, the input file (and evidence file) of the
    // parameters is read.
    ModelInstaller model;
    // The time source of the searches and the compile; null: the process
    // clock.
    SearchClock* clock = nullptr;
    // The limit the solves are held to, in seconds, in place of the
    // parameters' whole seconds (which the headers still show); none: those.
    std::optional<double> timeLimit;
    // Hears the searches' events as well as the console does (its
    // incumbents whether or not anytime is set).
    SearchListener* events = nullptr;

    // name in the folder.
    std::string path(const std::string& name) const;
};

// One solve of a routine: the figures its result block shows, with the
// assignment behind its value.
struct SolveRecord {
    Outcome outcome = Outcome::Solved;
    bool found = false;           // a solution stands behind log10 (and the assignment)
    bool optimal = false;         // log10 is the optimum (a search that finished)
    double log10 = 0;             // log10 of the value, the evidence included
    std::vector<int> assignment;  // the input's values, evidence included; empty: none
    long nodes = 0;
    double seconds = 0;  // CPU seconds: heuristic and search (local search: its try)
    int iBound = 0;      // the i-bound the heuristic ended with; 0 without one
    int cacheBound = 0;
    double bound = kNoBound;  // after a time-out: the bound on the optimum (log10), when known
};

// What a routine hands back: how it ended, each solve in order, and the
// warnings it also wrote to the error stream (without the program's prefix).
struct RunRecord {
    RunStatus status;
    std::vector<SolveRecord> solves;
    std::vector<std::string> warnings;
};

// The settings of every search of codeRow's code that the parameters make,
// i-bound and cache bound aside; the one place where parameters become run
// settings. The caller's clock, limit and listener are added by
// applyContext.
RunSettings runSettings(const Params& params, const AlgorithmCode& codeRow);
void applyContext(RunSettings& run, const RunContext& ctx);

// The run routines that solve the given model, one per kind of run; the
// experiments are in experiments/experiments.h. Each reads its settings
// from params only.
RunRecord runMiniBucket(const Params& params, RunContext& ctx);
RunRecord runDepthFirst(const Params& params, RunContext& ctx);
RunRecord runBestFirst(const Params& params, RunContext& ctx);
RunRecord runLocalSearch(const Params& params, RunContext& ctx);

// The record of one search's result, with the assignment behind it read
// from the solver's best one (best, in its numbering) when it has one.
SolveRecord solveRecord(const RunResult& result, const OriginalVariables& original,
                        const std::vector<int>& best);

// The i-bounds the solves go through (heuristic_settings.h): a lowering to
// fit the machine is a warning on ctx.err and in record.
std::vector<int> chosenIBounds(const Problem& p, const Params& params, RunContext& ctx,
                               RunRecord& record);

// The routine that code runs on a given model; None for a code that runs
// nothing.
RunRoutine modelRoutine(int code);

// Runs the routine of params' code on the model (from the input file or the
// context). A code without one fails.
RunRecord solveModel(const Params& params, RunContext& ctx);
