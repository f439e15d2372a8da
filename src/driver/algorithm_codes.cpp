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
    // experiment line
    {1, RunRoutine::MiniBucket, RunRoutine::MiniBucket, kStatic, kAndOr, false, "", ""},
    {3, RunRoutine::DepthFirstFromFile, RunRoutine::DepthFirstExperiment, kStatic, kAndOr, false,
     "\nAlgorithm: AOMB w/ HEUR_SMBE\n\n\n", "\nAlgorithm: AOMB w/ HEUR_SMBE\n\n\n"},
    {4, RunRoutine::DepthFirstFromFile, RunRoutine::DepthFirstExperiment, kDynamic, kAndOr, false,
     "\nAlgorithm: AOMB w/ HEUR_DMBE\n\n\n", "\nAlgorithm: AOMB w/ HEUR_DMBE\n\n\n"},
    {30, RunRoutine::DepthFirstFromFile, RunRoutine::DepthFirstExperiment, kStatic, kOr, false,
     "\nAlgorithm: BBMB w/ HEUR_SMBE\n\n\n", "\nAlgorithm: BBMB w/ HEUR_SMBE\n\n\n"},
    {40, RunRoutine::DepthFirstFromFile, RunRoutine::DepthFirstExperiment, kDynamic, kOr, false,
     "\nAlgorithm: BBMB w/ HEUR_DMBE\n\n\n", "\nAlgorithm: BBMB w/ HEUR_DMBE\n\n\n"},
    {300, RunRoutine::DepthFirstFromFile, RunRoutine::DepthFirstExperiment, kStatic, kAndOr, true,
     "\nAlgorithm: AOMB+SAT w/ HEUR_SMBE\n\n\n", "\nAlgorithm: AOMB+SAT w/ HEUR_SMBE\n\n\n"},
    {400, RunRoutine::DepthFirstFromFile, RunRoutine::DepthFirstExperiment, kDynamic, kAndOr, true,
     "\nAlgorithm: AOMB+SAT w/ HEUR_DMBE\n\n\n", "\nAlgorithm: AOMB+SAT w/ HEUR_DMBE\n\n\n"},
    {3000, RunRoutine::DepthFirstFromFile, RunRoutine::DepthFirstExperiment, kStatic, kOr, true,
     "\nAlgorithm: BBMB+SAT w/ HEUR_SMBE\n\n\n", ""},
    {4000, RunRoutine::DepthFirstFromFile, RunRoutine::DepthFirstExperiment, kDynamic, kOr, true,
     "\nAlgorithm: BBMB+SAT w/ HEUR_DMBE\n\n\n", ""},
    {9, RunRoutine::BestFirstFromFile, RunRoutine::BestFirstExperiment, kStatic, kAndOr, false,
     "\nAlgorithm: AOBF w/ HEUR_SMBE\n\n\n", "\nAlgorithm: AOBF w/ HEUR_SMBE\n\n\n"},
    {10, RunRoutine::BestFirstFromFile, RunRoutine::BestFirstExperiment, kDynamic, kAndOr, false,
     "\nAlgorithm: AOBF w/ HEUR_DMBE\n\n\n", "\nAlgorithm: AOBF w/ HEUR_DMBE\n\n\n"},
    // The local search alone reads the line-tagged text format; it has no
    // experiment and no summary file.
    {80, RunRoutine::LocalSearchFromFile, RunRoutine::None, kStatic, kAndOr, false, "", ""},
};

}  // namespace

const AlgorithmCode* findAlgorithmCode(int code) {
    for (const AlgorithmCode& row : kAlgorithmCodes)
        if (row.code == code) return &row;
    return nullptr;
}

const AlgorithmCode* findAlgorithmCode(int code, RunRoutine routine) {
    const AlgorithmCode* row = findAlgorithmCode(code);
    if (row == nullptr || (row->withFile != routine && row->withoutFile != routine)) return nullptr;
    return row;
}
