// The guided local search beside the depth-first search: good solutions early
// on networks whose proof takes long. It runs between two nodes, from the
// search's best assignment, in chunks scheduled by AND nodes (so a run is
// reproducible), and a better solution it finds becomes the search's bound
// with its assignment. That bound is the value of a real assignment, so the
// search proves what it proves without it, only with more pruning.
#include <algorithm>

#include "base/search_clock.h"
#include "search/aobb/aobb_solver.h"

namespace {

// The intervals double up to the longest.
constexpr long kLongestInterval = 1L << 21;
// Local-search steps per AND node of the interval before: a step costs about
// a fifth of a node of the static heuristic's search, so the local search
// takes about a tenth of the time...
constexpr long kNodesPerStep = 2;
// ...while it finds better solutions. Each run that finds none halves the
// steps of the next, down to a 64th, and a better solution (of the search
// or of a local search) brings them back: a search that proves the optimum
// the local search found early pays for little more than that.
constexpr int kMostHalvings = 6;

}  // namespace

void AobbSolver::scheduleLocalSearch() {
    localSearchCalls_ = 0;
    localSearchHalvings_ = 0;
    localSearchLast_ = kLogZero;
    localSearchInterval_ = std::max(1L, run_.localSearchInterval);
    localSearchNext_ = run_.localSearch ? localSearchInterval_ : 0;
}

void AobbSolver::localSearchFromIncumbent() {
    const long nodes = nodesBefore_ + nodeCount;
    if (incumbent > localSearchLast_) localSearchHalvings_ = 0;
    const long steps = std::max(1L, (localSearchInterval_ / kNodesPerStep) >> localSearchHalvings_);
    localSearchInterval_ =
        std::max(localSearchInterval_, std::min(2 * localSearchInterval_, kLongestInterval));
    localSearchNext_ = nodes + localSearchInterval_;
    double maxTime = SlsSearch::kDefaultMaxTime;
    if (searchBudget > 0) {
        maxTime = searchBudget - (clock_->now() - searchStart);
        if (maxTime <= 0) return;
    }
    LocalSearchModel& m = localSearch_;
    const bool fromIncumbent =
        incumbent > kLogZero && static_cast<int>(incumbentAssignment_.size()) == numVars;
    // Without a solution yet, from value 0 everywhere: the same start in
    // every run.
    m.start.assign(numVars, 0);
    for (int i = 0; i < numVars; ++i) {
        m.variables[i].fixed = false;
        m.start[i] = fromIncumbent ? incumbentAssignment_[i] : 0;
    }
    // Each chunk takes other moves, even from the same start.
    m.search.seed = ++localSearchCalls_;
    const double v = runLocalSearch(1, steps, maxTime, false, nullptr, m.all);
    const bool better = exceedsScaled(v, incumbent) && static_cast<int>(m.best.size()) == numVars;
    if (better) injectSolution(v, m.best);
    localSearchHalvings_ = better ? 0 : std::min(localSearchHalvings_ + 1, kMostHalvings);
    localSearchLast_ = incumbent;
}

void AobbSolver::injectSolution(double v, const std::vector<int>& assignment) {
    incumbent = v;
    if (run_.recordAssignment) incumbentAssignment_ = assignment;
    // The root OR node holds the best value of the whole model: the search
    // prunes against it and reports it when nothing beats it.
    SearchNode* root = rootNode();
    if (root != nullptr && v > root->g) {
        root->g = v;
        if (run_.recordAssignment) {
            root->sol.resize(subtreeSize(root->var));
            for (int q = 0; q <= subtreeLast[root->var]; ++q)
                root->sol[q] = assignment[ordering[q]];
        }
    }
    announceSolution(v);
}
