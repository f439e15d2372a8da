/*
 * Holds the fixed table of algorithm codes and the lookups over it. Each row ties a code to the
 * routine it runs with and without an input file, its heuristic kind, search space, propagation
 * flag, summary lines and help text. algorithmCodes exposes the table as a range, the one-argument
 * lookup scans it in row order, and the two-argument lookup keeps a found row only when it runs
 * the given routine. The table has static storage, so the pointers the lookups return stay valid
 * for the whole run.
 */
#include "driver/algorithm_codes.h"

namespace {

constexpr HeuristicKind kStatic = HeuristicKind::Static;
constexpr HeuristicKind kDynamic = HeuristicKind::Dynamic;
constexpr SearchSpace kAndOr = SearchSpace::AndOr;
constexpr SearchSpace kOr = SearchSpace::Or;

// Codes 3000 and 4000 have an algorithm line in the from-file summary only;
// the experiment summary never had one for them, and scripts read it as is.
constexpr AlgorithmCode kAlgorithmCodes[] = {
    // code, with file, without file, heuristic, space, propagation, summary line,
    // experiment line, description
    {1, RunRoutine::MiniBucket, RunRoutine::MiniBucket, kStatic, kAndOr, false, "", "",
     "mini-bucket elimination (an upper bound)"},
    {3, RunRoutine::DepthFirstFromFile, RunRoutine::DepthFirstExperiment, kStatic, kAndOr, false,
     "\nAlgorithm: AOMB w/ HEUR_SMBE\n\n\n", "\nAlgorithm: AOMB w/ HEUR_SMBE\n\n\n",
     "AND/OR branch and bound"},
    {4, RunRoutine::DepthFirstFromFile, RunRoutine::DepthFirstExperiment, kDynamic, kAndOr, false,
     "\nAlgorithm: AOMB w/ HEUR_DMBE\n\n\n", "\nAlgorithm: AOMB w/ HEUR_DMBE\n\n\n",
     "AND/OR branch and bound"},
    {30, RunRoutine::DepthFirstFromFile, RunRoutine::DepthFirstExperiment, kStatic, kOr, false,
     "\nAlgorithm: BBMB w/ HEUR_SMBE\n\n\n", "\nAlgorithm: BBMB w/ HEUR_SMBE\n\n\n",
     "OR branch and bound"},
    {40, RunRoutine::DepthFirstFromFile, RunRoutine::DepthFirstExperiment, kDynamic, kOr, false,
     "\nAlgorithm: BBMB w/ HEUR_DMBE\n\n\n", "\nAlgorithm: BBMB w/ HEUR_DMBE\n\n\n",
     "OR branch and bound"},
    {300, RunRoutine::DepthFirstFromFile, RunRoutine::DepthFirstExperiment, kStatic, kAndOr, true,
     "\nAlgorithm: AOMB+SAT w/ HEUR_SMBE\n\n\n", "\nAlgorithm: AOMB+SAT w/ HEUR_SMBE\n\n\n",
     "AND/OR branch and bound with unit propagation"},
    {400, RunRoutine::DepthFirstFromFile, RunRoutine::DepthFirstExperiment, kDynamic, kAndOr, true,
     "\nAlgorithm: AOMB+SAT w/ HEUR_DMBE\n\n\n", "\nAlgorithm: AOMB+SAT w/ HEUR_DMBE\n\n\n",
     "AND/OR branch and bound with unit propagation"},
    {3000, RunRoutine::DepthFirstFromFile, RunRoutine::DepthFirstExperiment, kStatic, kOr, true,
     "\nAlgorithm: BBMB+SAT w/ HEUR_SMBE\n\n\n", "", "OR branch and bound with unit propagation"},
    {4000, RunRoutine::DepthFirstFromFile, RunRoutine::DepthFirstExperiment, kDynamic, kOr, true,
     "\nAlgorithm: BBMB+SAT w/ HEUR_DMBE\n\n\n", "", "OR branch and bound with unit propagation"},
    {9, RunRoutine::BestFirstFromFile, RunRoutine::BestFirstExperiment, kStatic, kAndOr, false,
     "\nAlgorithm: AOBF w/ HEUR_SMBE\n\n\n", "\nAlgorithm: AOBF w/ HEUR_SMBE\n\n\n",
     "best-first AND/OR search"},
    {10, RunRoutine::BestFirstFromFile, RunRoutine::BestFirstExperiment, kDynamic, kAndOr, false,
     "\nAlgorithm: AOBF w/ HEUR_DMBE\n\n\n", "\nAlgorithm: AOBF w/ HEUR_DMBE\n\n\n",
     "best-first AND/OR search"},
    // The local search alone reads the line-tagged text format; it has no
    // experiment and no summary file.
    {80, RunRoutine::LocalSearchFromFile, RunRoutine::None, kStatic, kAndOr, false, "", "",
     "guided local search (Bayesian-network text format)"},
};

}  // namespace

// True for the four routines that start from an input file: mini-bucket, the depth-first and
// best-first from-file runs, and local search. None and the two experiment routines give false.
bool isFromFileRoutine(RunRoutine routine) {
    return routine == RunRoutine::MiniBucket || routine == RunRoutine::DepthFirstFromFile ||
           routine == RunRoutine::BestFirstFromFile || routine == RunRoutine::LocalSearchFromFile;
}

// The count comes from the array's size, so a row added to the table is listed and searched with
// no other change. The --help order is the row order, not the code order: code 9 follows 4000.
AlgorithmCodes algorithmCodes() {
    return {kAlgorithmCodes, sizeof kAlgorithmCodes / sizeof kAlgorithmCodes[0]};
}

// Linear scan in row order that returns the first row with this code. A code with no row, such as
// 2, gives null.
const AlgorithmCode* findAlgorithmCode(int code) {
    for (const AlgorithmCode& row : algorithmCodes())
        if (row.code == code) return &row;
    return nullptr;
}

const AlgorithmCode* findAlgorithmCode(int code, RunRoutine routine) {
    const AlgorithmCode* row = findAlgorithmCode(code);
    // A row matches when either routine column names the routine. For example, code 3 with
    // DepthFirstExperiment gives its row, while code 3 with BestFirstFromFile gives null.
    if (row == nullptr || (row->withFile != routine && row->withoutFile != routine)) return nullptr;
    return row;
}
