#pragma once

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "driver/run_status.h"
#include "search/common/settings.h"

struct Params;

// The files of a split's folder (split/split.h says what each holds), their
// names, and the reading and writing of each. Every file is written through
// a temporary name and renamed; the files are written by the split only,
// so anything unexpected in them is damage.

std::string manifestName(const std::string& dir);
std::string parametersName(const std::string& dir);
std::string subproblemName(const std::string& dir, int k);
// index: a subproblem's number, or kSplitIndex for the split's own result.
std::string resultName(const std::string& dir, const std::string& index);
// The folder of the second round of subproblem k: a split of its own.
std::string againName(const std::string& dir, int k);

// The index of the split's own result.
extern const char kSplitIndex[];

// What the manifest says.
struct Manifest {
    std::string id;
    std::string network;
    std::string evidence;  // empty: none
    int count = 0;
    // A second round: the id of the split whose subproblem `part` it cuts
    // again (empty, -1: a split of the whole network).
    std::string parent;
    int part = -1;
};

RunStatus readManifest(const std::string& dir, Manifest& m);
bool writeManifest(const std::string& dir, const Manifest& m);

// The split's id: a fingerprint of everything that makes the split, the
// network and evidence of m (and its parent and part), the parameter file's text and the fixed
// values of every subproblem (as fixedValuesText writes them).
std::string splitId(const Manifest& m, const std::string& parameters,
                    const std::vector<std::string>& fixedLines);

// The settings of the split: its parameter file, with the network and
// evidence of the manifest.
RunStatus readSplitParams(const std::string& dir, const Manifest& m, Params& params);

// What a subproblem file holds besides the split's id and its number: the
// estimate the frontier grew by, the log10 of its free assignments, the
// heuristic's bound on its value (plus infinity: not bounded) and the fixed
// values, (variable, value) pairs in the input file's numbering.
struct SubproblemFile {
    double estimate = 0;
    double logSize = 0;
    double bound = 0;
    std::vector<int> fixedPairs;
};

// The fixed values as the subproblem file writes them: their count, then each.
std::string fixedValuesText(const std::vector<int>& pairs);

bool writeSubproblem(const std::string& dir, const std::string& id, int k,
                     const SubproblemFile& file);

// The fixed values of subproblem k of the split with this id; false when its
// file is missing or damaged.
bool readSubproblemFixed(const std::string& dir, const std::string& id, int k,
                         std::vector<int>& pairs);

// How a result file's run ended.
enum class Ending {
    Solved,      // its value is exact
    OutOfTime,   // its value is the best found, if any
    BelowBound,  // nothing in it beats the split's known solution
    Bound,       // the split's own run: a known solution only
    Budget,      // stopped by its budget: its value is the best found, if any;
                 // a second round (againName) answers for the rest
};

// The word of an ending in result files and on the console.
const char* endingWord(Ending ending);

// A result file: the figures of the run (its value scaled, minus infinity
// when nothing was found) with what the combine needs besides.
struct SubproblemResult {
    Ending ending = Ending::Solved;
    RunResult run;
    int modelKind = 0;
    std::vector<int> assignment;  // the input file's values; empty when not recorded
    double cpuSeconds = 0;        // of the whole process
    // The best value (log10) other subproblems published that this one
    // pruned against; minus infinity: none. The combine holds a solution of
    // that value.
    double shared = -std::numeric_limits<double>::infinity();
};

// Reads the result `index` of the split with this id from the file name;
// the reason when it is missing, damaged or another split's.
std::optional<std::string> readResult(const std::string& name, const std::string& id,
                                      const std::string& index, SubproblemResult& r);

bool writeResult(const std::string& dir, const std::string& id, const std::string& index,
                 const SubproblemResult& r);

// A solution that subproblem k published while it ran (found-K): its value,
// log10, and its assignment in the input file's numbering. Every subproblem
// writes its own file only, each time with a better value, so a file never
// goes down and a reader sees a whole one (renamed into place) or the last.
struct PublishedSolution {
    double log10 = 0;
    std::vector<int> assignment;
};

std::string publishedName(const std::string& dir, int k);

bool writePublished(const std::string& dir, const std::string& id, int k,
                    const PublishedSolution& s);

// The solution subproblem k of the split with this id published; false when
// there is none, or its file is damaged or another split's.
bool readPublished(const std::string& dir, const std::string& id, int k, PublishedSolution& s);

// A whole number of decimal digits only, within int: a subproblem's number.
bool parseIndex(const std::string& text, int& value);

// parseIndex for a subproblem number given on the command line, with the
// words that say what is wrong.
RunStatus parseSubproblemNumber(const std::string& text, int& value);
