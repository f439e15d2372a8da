#include "driver/heuristic_settings.h"

#include <algorithm>

#include "driver/params.h"
#include "heuristics/bucket_elimination.h"
#include "heuristics/ibound_choice.h"
#include "model/problem.h"

void applyHeuristicSettings(Problem& p, const Params& params) {
    if (!p.buckets) return;
    p.buckets->tightening = params.tightening;
    p.buckets->tighteningRounds = params.tighteningRounds;
}

std::vector<int> runIBounds(const Problem& p, const Params& params) {
    if (params.heuristicBudget <= 0 || !p.buckets) return params.iBounds;
    const int fitting = largestIBoundWithin(p, params.heuristicBudget * 1048576, params.tightening);
    if (params.iBounds.empty()) return {fitting};
    std::vector<int> capped;
    for (int i : params.iBounds) capped.push_back(std::min(i, fitting));
    return capped;
}
