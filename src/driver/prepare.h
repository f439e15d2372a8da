#pragma once

#include <iosfwd>
#include <string>
#include <vector>

struct BuildOptions;
struct BuildResult;
struct OriginalVariables;
struct Params;
class Problem;

// The from-file preparation shared by the search routines: load the network
// (format 10, with the evidence file when given), preprocess it and build the
// pseudo tree (from orderingFile when set, else by orderingHeuristic),
// printing the statistics to out. A search needs a tree, so a tree method of
// "none" is refused when requireTree is set. Ends the process with status 1
// and a one-line message on any failure. With original given, it receives
// where preprocessing put the variables of the input file.
void prepareFromFile(Problem& p, const Params& params, bool keepTree, bool requireTree,
                     std::ostream& out, OriginalVariables* original = nullptr);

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
// The pseudo tree, the buckets and the printed structure statistics (the
// joined components, the BAYES lines of a probabilistic model and the PP
// lines), as the program prepares a model for solving. Switches out to fixed
// notation with four decimals. On a failed build, only the joined
// components are printed and the result tells why.
BuildResult prepareStructure(Problem& p, const BuildOptions& options, std::ostream& out);

// The tree-building part of prepareFromFile, for a problem already loaded
// and preprocessed.
void buildTreeFromParams(Problem& p, const Params& params, bool keepTree, bool requireTree,
                         std::ostream& out);

// load, and on failure end the process with status 1: an unopenable problem
// file writes "\nFile not found." to standard output, every other failure
// writes its message as one line to standard error.
void loadOrExit(Problem& p, int format, const std::string& fileName,
                const std::string* evidenceFileName);

// Ends the process with status 1 after writing "tolvane: <message>" to
// standard error.
[[noreturn]] void failRun(const std::string& message);

// Ends the process for a failed structure build: a disconnected hypergraph
// with its own message on standard output, anything else through failRun.
[[noreturn]] void failBuild(const BuildResult& built);
