#include "driver/algorithm_codes.h"

#include <cstring>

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

// The parameter keys each routine reads, by their short names; "a" and "f"
// choose the routine and count for all of them. Code 1 is run on the file
// of a depth-first search to see the bound its heuristic gives, so the
// cache bounds every such file must carry, and their scheme, are expected
// there though unread.
struct RoutineKeys {
    RunRoutine routine;
    const char* keys;
    const char* expected = " ";
};

constexpr RoutineKeys kRoutineKeys[] = {
    {RunRoutine::MiniBucket,
     " ft h orderings determinism prune dee l ib mbmemory tighten rounds json ", " cb cs "},
    {RunRoutine::DepthFirstFromFile,
     " ft h orderings determinism prune dee l v ib ibtime mbmemory tighten rounds cb cs ubl ubg "
     "gls "
     "anytime memory assignment assignmentlayout names json fs split consistency "},
    {RunRoutine::BestFirstFromFile,
     " ft h orderings determinism prune dee l v ib mbmemory tighten rounds memory assignment "
     "assignmentlayout names json fs "},
    {RunRoutine::LocalSearchFromFile, " ft h orderings determinism l v names json "},
    {RunRoutine::DepthFirstExperiment,
     " g n m k p c e sg s shard h orderings l v ib cb cs ubl ubg anytime memory "},
    {RunRoutine::BestFirstExperiment, " g n m k p c e sg s shard h orderings l v ib memory "},
};

}  // namespace

bool inKeyList(const char* keys, const char* name) {
    const std::size_t length = std::strlen(name);
    for (const char* at = std::strstr(keys, name); at != nullptr; at = std::strstr(at + 1, name))
        if (at > keys && at[-1] == ' ' && at[length] == ' ') return true;
    return false;
}

bool isFromFileRoutine(RunRoutine routine) {
    return routine == RunRoutine::MiniBucket || routine == RunRoutine::DepthFirstFromFile ||
           routine == RunRoutine::BestFirstFromFile || routine == RunRoutine::LocalSearchFromFile;
}

AlgorithmCodes algorithmCodes() {
    return {kAlgorithmCodes, sizeof kAlgorithmCodes / sizeof kAlgorithmCodes[0]};
}

bool readsKey(const AlgorithmCode& row, RunRoutine routine, const char* name) {
    const RoutineKeys* keys = nullptr;
    for (const RoutineKeys& r : kRoutineKeys)
        if (r.routine == routine) keys = &r;
    if (keys == nullptr || !inKeyList(keys->keys, name)) return false;
    // The search with propagation takes no outside bounds; the OR
    // experiment neither caches nor takes them.
    if (row.propagation && inKeyList(" ubl ubg gls ", name)) return false;
    // Only the static heuristic without propagation compiles in rounds.
    if (std::strcmp(name, "ibtime") == 0)
        return row.heuristic == HeuristicKind::Static && !row.propagation;
    if (routine == RunRoutine::DepthFirstExperiment && row.space == SearchSpace::Or)
        return !inKeyList(" cb cs ubl ubg ", name);
    return true;
}

bool expectsKey(RunRoutine routine, const char* name) {
    for (const RoutineKeys& r : kRoutineKeys)
        if (r.routine == routine) return inKeyList(r.expected, name);
    return false;
}

bool isRoutineKey(const char* name) {
    for (const RoutineKeys& r : kRoutineKeys)
        if (inKeyList(r.keys, name)) return true;
    return false;
}

const AlgorithmCode* findAlgorithmCode(int code) {
    for (const AlgorithmCode& row : algorithmCodes())
        if (row.code == code) return &row;
    return nullptr;
}

const AlgorithmCode* findAlgorithmCode(int code, RunRoutine routine) {
    const AlgorithmCode* row = findAlgorithmCode(code);
    if (row == nullptr || (row->withFile != routine && row->withoutFile != routine)) return nullptr;
    return row;
}
