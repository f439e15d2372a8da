/*
 * Passes the mini-bucket settings to a problem's bucket engine and decides which i-bounds the runs
 * use. The listed bounds are first capped by the configured heuristic budget, then any bound whose
 * tables exceed the machine's share of memory is lowered. Each lowering leaves a warning, which
 * reportedIBounds prints.
 */
#include "driver/heuristic_settings.h"

#include <algorithm>
#include <ostream>

#include "base/format.h"
#include "base/physical_memory.h"
#include "driver/params.h"
#include "heuristics/bucket_elimination.h"
#include "heuristics/ibound_choice.h"
#include "model/problem.h"

void applyHeuristicSettings(Problem& p, const Params& params) {
    // A problem without buckets is left as it is.
    if (!p.buckets) return;
    p.buckets->tightening = params.tightening;
    p.buckets->tighteningRounds = params.tighteningRounds;
}

namespace {

std::vector<int> budgetIBounds(const Problem& p, const Params& params) {
    // The budget is in megabytes (hence the factor 1048576). Without a budget, or without buckets,
    // the list comes back unchanged.
    if (params.heuristicBudget <= 0 || !p.buckets) return params.iBounds;
    if (params.iBounds.empty())
        return {largestIBoundWithin(p, params.heuristicBudget * 1048576, params.tightening)};
    // The largest listed bound is the ceiling for the fitting search, and each listed bound is
    // then capped by the result. For example, {4, 10} with 7 fitting becomes {4, 7}.
    const int ceiling = *std::max_element(params.iBounds.begin(), params.iBounds.end());
    const int fitting =
        largestIBoundWithin(p, params.heuristicBudget * 1048576, params.tightening, ceiling);
    std::vector<int> capped;
    for (int i : params.iBounds) capped.push_back(std::min(i, fitting));
    return capped;
}

}  // namespace

IBoundChoice runIBounds(const Problem& p, const Params& params, double machineBytes) {
    IBoundChoice choice{budgetIBounds(p, params), {}};
    if (machineBytes <= 0 || !p.buckets) return choice;
    const double room = machineBytes * kHeuristicMemoryShare;
    int fitting = 0;  // found once, when first needed
    for (int& i : choice.bounds) {
        const double bytes = heuristicTables(p, i, params.tightening).bytes;
        if (bytes <= room) continue;
        // The fitting bound depends only on room, so it is computed at the first bound too large
        // and reused for the later ones.
        if (fitting == 0) fitting = largestIBoundWithin(p, room, params.tightening);
        choice.warnings.push_back(formatText(
            "the tables of i-bound %d would take %.0f MB, more than the %.0f MB this machine can "
            "give them; running i-bound %d instead",
            i, bytes / 1048576, room / 1048576, fitting));
        // The warning above is built before this assignment, so it reports the bound that was
        // asked for.
        i = fitting;
    }
    return choice;
}

IBoundChoice runIBounds(const Problem& p, const Params& params) {
    return runIBounds(p, params, physicalMemoryBytes());
}

std::vector<int> reportedIBounds(const IBoundChoice& choice, std::ostream& err) {
    for (const std::string& w : choice.warnings) err << "tolvane: " << w << "\n";
    return choice.bounds;
}
