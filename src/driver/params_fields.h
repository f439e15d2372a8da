#pragma once

// The settings of one run as data: the fields the key table's rules
// (driver/keys.h) set from a parameter file, apart from the parser that
// reads the file (driver/params.h).

#include <optional>
#include <string>
#include <vector>

#include "consistency/soft_arc.h"
#include "heuristics/tightening.h"
#include "search/common/settings.h"
#include "structure/builder.h"

// Where a key took its value: its short name as the rules know it ("ib",
// "ubl"), the key as written and its line, the last one when the key is
// given more than once. A line whose value was refused is not listed.
struct KeyLine {
    const char* name;
    std::string written;
    int line;
};

// Settings of one run of the program: file names from the command line and
// everything the parameter file sets. Filled once before any run starts and
// only read afterwards; a field no key sets keeps the value given here.
struct Params {
    std::string inputFile;                            // f; non-empty selects the from-file runs
    std::optional<std::string> evidenceFile;          // command line only
    std::string outputFile;                           // command line only; solution-value file
    std::string orderingFile;                         // ft; pseudo tree read from this file
    std::string summaryStem;                          // fs; names the summary file
    TreeMethod orderingHeuristic = TreeMethod::None;  // h; tree method of the structure builder
    int generator = 0;                          // g; 0 random, 1 grid, 2 coding, 3 layered, 4 ktree
    int genVars = 0;                            // n
    int genColumns = 0;                         // m
    int genDomainSize = 0;                      // k
    int genParents = 0;                         // p
    int genTables = 0;                          // c
    int genEvidence = 0;                        // e
    double genNoise = 0.0;                      // sg
    int numInstances = 0;                       // s
    int algorithm = 0;                          // a; selects the run routine
    int timeLimit = 0;                          // l; seconds, 0 means none
    std::vector<int> iBounds;                   // ib
    std::vector<int> cacheBounds;               // cb
    std::vector<CachingScheme> cachingSchemes;  // cs
    BoundSource localBound = BoundSource::None;   // ubl
    GlobalBound globalBound = GlobalBound::None;  // ubg
    bool verbose = false;                         // v
    std::string assignmentFile;                   // assignment; where solves write their assignment
    bool anytime = false;                         // anytime; a line per better depth-first solution
    double memoryBudget = 0;                      // memory; MB for search graph and caches, 0 none
    std::string shard;                            // shard; "K/N": an experiment solves its share
    Tightening tightening = Tightening::None;     // tighten; cost shifting of mini-bucket bounds
    int tighteningRounds = kDefaultTighteningRounds;  // rounds; join-graph rounds
    double heuristicBudget = 0;  // mbmemory; MB for heuristic tables, picks the i-bound; 0 none
    bool determinism = false;    // determinism; propagate the zeros before solving
    bool prune = false;          // prune; remove dominated values before solving
    bool deadEnds = false;       // dee; dead-end elimination on soft arc consistent costs
    int orderingTries = 1;       // orderings; min-fill orders tried, the narrowest kept
    int splitCount = 1;          // split; subproblems a split run makes at most
    bool iBoundForTime = false;  // ibtime; small i-bounds first, raised while the search needs it
    bool localSearch = false;    // gls; guided local search beside the depth-first search
    ConsistencyLevel consistency = ConsistencyLevel::None;  // consistency; bound kept up in search
    bool showNames = false;        // names; the assignment by name after each result block
    bool namedAssignment = false;  // assignmentlayout; "names": the assignment file by name
    std::string jsonFile;          // json; one JSON object per solve, one line each

    // Where the parameter file set each key, one entry per key.
    std::vector<KeyLine> keyLines;
};
