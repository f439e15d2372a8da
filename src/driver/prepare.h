#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "driver/run_status.h"
#include "driver/runs.h"
#include "model/loader.h"

struct BuildOptions;
struct BuildResult;
struct OriginalVariables;
struct Params;
class Problem;

// A variable of the input file and the value it is fixed to.
struct FixedValue {
    int var;
    int value;
};

// How a routine prepares its model.
struct Preparation {
    int format = kFormatNetworkWithEvidence;  // of the input file
    bool keepTree = true;                     // BuildOptions::keepTree
    // A search needs a tree: a tree method of "none" is refused.
    bool requireTree = true;
    bool prune = true;  // whether params.prune and params.deadEnds apply
    // The evidence stays in the model, only the variables of one value are
    // removed: the mini-bucket bound of the network given the evidence.
    bool keepEvidence = false;
    // With h = hypergraph, a model that fixing values leaves with one
    // function of two or more variables gets that function's chain
    // (BuildOptions::oneFunctionTree) instead of failing.
    bool oneFunctionTree = false;
};

// The preparation of every routine: the model loaded (installed by model
// when given, else read from the input file of params, with the evidence
// file when given), the fixed values added to the evidence as if the
// evidence file had them (a variable outside the network, a value outside
// its domain or one that contradicts the evidence is BadInput), the zeros
// propagated and the dominated values removed when params ask, the model
// preprocessed, and the pseudo tree built (from the tree file when set,
// else by the tree method) with the statistics printed to out. Any failure
// is returned with its one-line message. With original given, it receives
// where preprocessing put the variables of the input.
RunStatus prepareModel(Problem& p, const Params& params, const ModelInstaller& model,
                       const Preparation& how, std::ostream& out,
                       OriginalVariables* original = nullptr,
                       const std::vector<FixedValue>& fixed = {});

// With params.determinism set, propagates the zeros of the tables of a
// loaded model from its evidence (model/determinism.h), before
// preprocessing, and writes the "Determinism:" line to out: how many
// variables and values were removed, or that no solution has a non-zero
// value. Does nothing otherwise.
void applyDeterminismIfSet(Problem& p, const Params& params, std::ostream& out);

// With params.prune set, removes the dominated values of a loaded model
// (model/dominance.h), before preprocessing, writes the "Dominance:" line
// to out and returns, per variable, the input's value behind each value
// that stays (OriginalVariables::inputValue). Does nothing otherwise.
std::vector<std::vector<int>> pruneIfSet(Problem& p, const Params& params, std::ostream& out);
// With dee set: dead-end elimination on the costs made soft arc consistent
// (directional level, every table), after prune; the values it removes
// become 0 in every table and a variable left with one value evidence, as
// determinism does, and the line "Dead ends: removed N variables and M
// values" says so.
void eliminateDeadEndsIfSet(Problem& p, const Params& params, std::ostream& out);
// The pseudo tree, the buckets and the printed structure statistics (the
// joined components, the BAYES lines of a probabilistic model and the PP
// lines), as the program prepares a model for solving. Switches out to fixed
// notation with four decimals. On a failed build, only the joined
// components are printed and the result tells why.
BuildResult prepareStructure(Problem& p, const BuildOptions& options, std::ostream& out);

// load, with a failure as the program reports it: an unopenable problem
// file as FileNotFound ("\nFile not found." on standard output), every
// other failure as BadInput with the reader's message.
RunStatus loadProblem(Problem& p, int format, const std::string& fileName,
                      const std::string* evidenceFileName);

// The status of a structure build: a disconnected hypergraph with its own
// message on standard output, any other failure with the builder's message.
RunStatus buildStatus(const BuildResult& built);
