#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "driver/run_status.h"

struct BuildOptions;
struct BuildResult;
struct OriginalVariables;
struct Params;
class Problem;

// The from-file preparation shared by the search routines: load the network
// (format 10, with the evidence file when given), preprocess it and build the
// pseudo tree (from orderingFile when set, else by orderingHeuristic),
// printing the statistics to out. A search needs a tree, so a tree method of
// "none" is refused when requireTree is set. Any failure is returned with
// its one-line message. With original given, it receives where
// preprocessing put the variables of the input file.
RunStatus prepareFromFile(Problem& p, const Params& params, bool keepTree, bool requireTree,
                          std::ostream& out, OriginalVariables* original = nullptr);

// A variable of the input file and the value it is fixed to.
struct FixedValue {
    int var;
    int value;
};

// prepareFromFile with these values added to the evidence as soon as the
// network is read, as if the evidence file had them: a variable outside the
// network, a value outside its domain or one that contradicts the evidence
// file is BadInput. With h = hypergraph, a model that fixing the values
// leaves with one function of two or more variables gets that function's
// chain (BuildOptions::oneFunctionTree) instead of failing.
RunStatus prepareConditioned(Problem& p, const Params& params, const std::vector<FixedValue>& fixed,
                             bool keepTree, std::ostream& out, OriginalVariables* original);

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

// The tree-building part of prepareFromFile, for a problem already loaded
// and preprocessed; oneFunctionTree as in BuildOptions.
RunStatus buildTreeFromParams(Problem& p, const Params& params, bool keepTree, bool requireTree,
                              std::ostream& out, bool oneFunctionTree = false);

// load, with a failure as the program reports it: an unopenable problem
// file as FileNotFound ("\nFile not found." on standard output), every
// other failure as BadInput with the reader's message.
RunStatus loadProblem(Problem& p, int format, const std::string& fileName,
                      const std::string* evidenceFileName);

// The status of a structure build: a disconnected hypergraph with its own
// message on standard output, any other failure with the builder's message.
RunStatus buildStatus(const BuildResult& built);
