/*
 * Builds the subproblems of a split by fixing values of a prefix of the branching variables, and
 * the bounds and known solutions that decide which subproblems are kept. CutBounds compiles the
 * static heuristic and a greedy assignment on the solver at construction. Each call to bound
 * assigns a prefix on the solver and unassigns it in finish, so the solver's values are back to
 * cleared between calls. cutFrontier repeatedly replaces the cut of largest estimate by its
 * children, asking CutBounds for each child's bound. localSearchSolution supplies another known
 * solution, scored exactly by valueOf.
 */
#include "split/frontier.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <sstream>

#include "heuristics/bucket_elimination.h"
#include "localsearch/sls_search.h"
#include "model/value_scale.h"
#include "search/aobb/aobb_solver.h"

namespace {

// The exact value (log10) of a complete assignment in the solver's
// numbering: every table of the model and the global constant.
double valueOf(AobbSolver& s, const std::vector<int>& x) {
    // arcWeight reads the assigned values, so every variable is set first; x must hold numVars
    // values, which localSearchSolution checks before calling.
    for (int v = 0; v < s.numVars; ++v) s.setValue(v, x[v]);
    double g = kScaledIdentity;
    for (int v = 0; v < s.numVars; ++v) g = combineScaled(g, s.arcWeight(v, x[v]));
    for (int v = 0; v < s.numVars; ++v) s.clearValue(v);
    return combineScaled(g, s.globalConstantScaled);
}

constexpr int kSplitSearchTries = 4;
constexpr long kSplitSearchSteps = 20000;

}  // namespace

std::vector<int> branchingVariables(const AobbSolver& solver, const std::vector<int>& inputOf) {
    std::vector<int> vars;
    for (int q = 0; q < solver.numVars; ++q) {
        const int v = solver.ordering[q];
        // Walking the solver's ordering by position keeps vars in the order that CutBounds::bound
        // matches against as positions rise.
        if (inputOf[v] >= 0 && solver.domainSizes[v] > 1) vars.push_back(v);
    }
    return vars;
}

// For example, -3 becomes -3 - 3e-9, and 0.5 becomes 0.5 - 1e-9, since the slack never falls below
// 1e-9.
double boundWithSlack(double log10) { return log10 - 1e-9 * std::max(1.0, std::fabs(log10)); }

std::pair<double, std::vector<int>> localSearchSolution(AobbSolver& s) {
    std::ostringstream quiet;
    s.runLocalSearchOnly(kSplitSearchTries, static_cast<long>(SlsSearch::kDefaultMaxTime), quiet,
                         false, kSplitSearchSteps);
    std::vector<int> x = s.bestAssignment;
    // Clearing leaves no assignment of this search in the solver; a run that found none fails the
    // size check and yields kLogZero with an empty assignment.
    s.bestAssignment.clear();
    if (static_cast<int>(x.size()) != s.numVars) return {kLogZero, {}};
    const double value = valueOf(s, x);
    return {value, std::move(x)};
}

CutBounds::CutBounds(AobbSolver& s, const std::vector<int>& vars, int iBound)
    : s_(s), vars_(vars), greedy_(s.numVars, 0) {
    // A run leaves its last path assigned.
    for (int i = 0; i < s.numVars; ++i) {
        s.clearValue(i);
        s.clearEvidence(i);
    }
    s.buckets->resetAll();
    double value = kScaledIdentity;
    // The greedy pass spans every position, 0 to numVars - 1, and its scaled value excludes the
    // global constant, which is added next.
    s.buckets->runRangeGreedyScaled(s.combineOp, s.eliminationOp, iBound, false, 0, s.numVars - 1,
                                    nullptr, value, greedy_);
    greedyValue_ = combineScaled(value, s.globalConstantScaled);
    heuristic_.compile(s, s.combineOp);
}

CutBounds::~CutBounds() {
    heuristic_.clear();
    s_.buckets->resetAll();
}

double CutBounds::bound(const std::vector<int>& values) {
    if (values.empty()) return finish(-1, kScaledIdentity);
    // Only positions up to the last fixed variable are walked; any unfixed variable among them
    // must have a single value, which is taken as 0.
    const int last = s_.position[vars_[values.size() - 1]];
    double g = kScaledIdentity;
    size_t next = 0;
    for (int q = 0; q <= last; ++q) {
        const int v = s_.ordering[q];
        int x = 0;
        if (next < values.size() && vars_[next] == v)
            x = values[next++];
        else if (s_.domainSizes[v] != 1)
            return finish(q - 1, Cut::kUnbounded);  // not a prefix: no bound
        g = combineScaled(g, s_.arcWeight(v, x));
        s_.setValue(v, x);
    }
    // The subtrees that hang below the prefix, each under its context.
    for (int q = 0; q <= last; ++q)
        for (int c : s_.childrenOfVar(s_.ordering[q]))
            if (s_.position[c] > last)
                g = combineScaled(
                    g, heuristic_.estimateScaled(s_, c, s_.combineOp, s_.eliminationOp, nullptr));
    return finish(last, g);
}

double CutBounds::finish(int last, double g) {
    for (int q = 0; q <= last; ++q) s_.clearValue(s_.ordering[q]);
    // With no values fixed, the root's estimate alone bounds the network.
    if (last < 0 && s_.numVars > 0)
        g = heuristic_.estimateScaled(s_, s_.ordering[0], s_.combineOp, s_.eliminationOp, nullptr);
    return g == Cut::kUnbounded ? g : combineScaled(g, s_.globalConstantScaled);
}

std::vector<Cut> cutFrontier(const AobbSolver& solver, const std::vector<int>& vars, size_t most,
                             CutBounds* bounds, double known) {
    const bool pruning = bounds != nullptr && known != kLogZero;
    const double floor = pruning ? boundWithSlack(known) : kLogZero;
    const auto make = [&](std::vector<int> values, double logSize, std::vector<Cut>& into) {
        Cut cut{std::move(values), logSize};
        if (bounds != nullptr) cut.bound = bounds->bound(cut.values);
        if (pruning && cut.bound < floor) return;
        // How many times the heuristic's bound exceeds the known solution,
        // times the assignments the cut leaves: either makes a search
        // longer.
        cut.estimate = pruning ? cut.bound - known + logSize : logSize;
        into.push_back(std::move(cut));
    };
    double logSize = 0;
    for (int v : vars) logSize += std::log10(static_cast<double>(solver.domainSizes[v]));
    std::vector<Cut> cuts;
    make({}, logSize, cuts);
    std::vector<Cut> children;
    while (true) {
        // The largest cut that can still be split within the count.
        int largest = -1;
        for (size_t i = 0; i < cuts.size(); ++i) {
            const Cut& c = cuts[i];
            // liveChildren below 0 means the cut was never tried; otherwise replacing it must keep
            // the count within most. Fully fixed cuts cannot split.
            const bool fits =
                c.liveChildren < 0 || cuts.size() - 1 + static_cast<size_t>(c.liveChildren) <= most;
            if (c.values.size() < vars.size() && fits &&
                (largest < 0 || c.estimate > cuts[largest].estimate))
                largest = static_cast<int>(i);
        }
        if (largest < 0) break;
        Cut& parent = cuts[largest];
        const int d = solver.domainSizes[vars[parent.values.size()]];
        children.clear();
        for (int x = 0; x < d; ++x) {
            std::vector<int> values = parent.values;
            values.push_back(x);
            make(std::move(values), parent.logSize - std::log10(static_cast<double>(d)), children);
        }
        // The count is stored even when the children do not fit, so the next pass skips this cut
        // and the loop ends. For example, with most 4, three cuts and three live children give 5,
        // which does not fit.
        parent.liveChildren = static_cast<int>(children.size());
        if (cuts.size() - 1 + children.size() > most) continue;
        // The children take the parent's place, so cuts stay in value order.
        cuts.erase(cuts.begin() + largest);
        cuts.insert(cuts.begin() + largest, std::make_move_iterator(children.begin()),
                    std::make_move_iterator(children.end()));
    }
    return cuts;
}
