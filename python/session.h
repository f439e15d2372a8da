#pragma once

// The module's bridge to the solver libraries: models held apart from any
// solver, their conversions, and the program's own solve path on them. Nothing here prints unless
// given a stream, writes a file unless asked to, or ends the process; nothing here knows Python.

#include <atomic>
#include <iosfwd>
#include <string>
#include <vector>

#include "base/search_clock.h"
#include "driver/algorithm_codes.h"
#include "driver/params.h"
#include "driver/runs.h"
#include "model/problem.h"
#include "search/common/settings.h"

// What went wrong, as one line; the module raises it as an exception of the
// matching kind.
struct Status {
    enum Kind : int { kOk = 0, kBadInput = 1, kNotFound = 2, kCannotWrite = 3 };
    Kind kind = kOk;
    std::string message;

    bool ok() const { return kind == kOk; }
    static Status bad(std::string message) { return {kBadInput, std::move(message)}; }
};

// A model as the user holds it: the domain sizes, a product of non-negative
// tables (each over an ordered scope, last scope variable fastest) and the
// evidence (-1 for a variable without). Every solve builds its own solver
// from it, so one model serves any number of solves.
struct ModelData {
    struct Table {
        std::vector<int> scope;
        std::vector<double> values;
    };
    std::vector<int> domains;
    std::vector<Table> tables;
    std::vector<int> evidence;
    // Names of variables and states, as the file gave them (or the caller);
    // empty lists or strings where there are none.
    ModelNames names;
};

// File formats of readModel.
enum class ModelFormat : int { Detect = 0, Network = 1, Uai = 2, BayesText = 3 };

// Reads a model file (gzip-compressed or not) and, when evidencePath is
// given, its evidence file in the layout that goes with the format. With
// Detect, a file whose first word is BAYES or MARKOV is UAI, one that starts
// with an integer the network-with-evidence format, anything else the
// Bayesian-network text format.
Status readModel(const std::string& path, const std::string* evidencePath, ModelFormat format,
                 ModelData& model);

// Checks a model built from arrays (domains, scopes, table shapes when given
// (one per table), entries, evidence) and folds the tables over no variable
// into the first table that has a scope, as the UAI reader does with a file.
Status checkModel(ModelData& model, const std::vector<std::vector<long long>>* shapes);

// Sets the names of a model built from arrays: one variable name per
// variable (or none at all), one state name per value of a variable (or
// none for it); a name may be empty, but two variables never share one.
Status setNames(ModelData& model, std::vector<std::string> variables,
                std::vector<std::vector<std::string>> states);

// Writes the model in the UAI format as a MARKOV network (a product of its
// tables) with every entry exact, and its evidence in the UAI evidence
// layout when evidencePath is not empty.
Status writeUai(const ModelData& model, const std::string& path, const std::string& evidencePath);

// A search clock that reads the CPU time of the calling thread (a solve runs
// in one thread, so beside solves of other threads it counts its own time
// as a program run does) until one of its flags is raised; from then on
// every reading lies past any limit, so the compile and the search stop at
// their next reading as at a time-out, whatever their budget. A null flag
// is never raised.
class StoppableClock : public SearchClock {
  public:
    StoppableClock(const std::atomic<bool>* a, const std::atomic<bool>* b = nullptr,
                   const std::atomic<bool>* c = nullptr)
        : flags_{a, b, c} {}
    double now() override;

  private:
    bool stopped() const;

    const std::atomic<bool>* flags_[3];
    long stoppedReadings_ = 0;
};

// The figures of one solve: the driver's record of it (driver/runs.h; a
// default one when the run made none), with what the module shows beside it.
struct SolveAnswer {
    Status status;
    SolveRecord solve;
    std::string outcomeText = "solved";  // the driver's word for it (driver/answer.h)
    bool insideDouble = true;            // 10^log10 is a normal double (or 0)
    // What the program would say on standard error: an i-bound lowered to
    // fit the machine (one line each, without the program's prefix).
    std::vector<std::string> warnings;
};

// One solve of model with params on the program's solve path
// (driver/runs.h), every key the program reads for the code included; the
// first of the listed i-bounds and cache bounds. No file is written.
// timeLimit is in seconds (0: none); clock is the run's time source, events
// hear the search's events, and out receives what the program would print
// for the solve, standard error's lines among them.
SolveAnswer solveData(const ModelData& model, const Params& params, double timeLimit,
                      SearchClock& clock, SearchListener& events, std::ostream& out);
