// Lower bounds from guided local search: the local-search view of the model,
// the bound of the subproblem below a node, the bound of the whole model,
// and the local search on its own.
#include <cmath>
#include <ostream>

#include "base/random.h"
#include "base/timer.h"
#include "heuristics/bucket_elimination.h"
#include "model/function.h"
#include "search/aobb/aobb_solver.h"

void AobbSolver::buildLocalSearchModel() {
    LocalSearchModel& m = localSearch_;
    m.variables.assign(numVars, SlsVariable());
    for (int i = 0; i < numVars; ++i) {
        m.variables[i].setIndex(i);
        m.variables[i].allocate(domainSizes[i]);
    }
    // Built before any heuristic is compiled, so the buckets hold only the
    // model's own functions; the flag keeps it so whatever the caller did.
    m.potentials.clear();
    m.firstOfPosition.assign(numVars + 1, 0);
    for (int p = numVars - 1; p >= 0; --p) {
        m.firstOfPosition[p + 1] = static_cast<int>(m.potentials.size());
        for (const Function* f : buckets->buckets[p]->functions) {
            if (!f->isOriginal) continue;
            m.potentials.emplace_back();
            m.potentials.back().build(f->arity, f->scope.data(), f->tableSize, f->table.data(),
                                      domainSizes);
        }
    }
    m.firstOfPosition[0] = static_cast<int>(m.potentials.size());
    m.all.clear();
    for (SlsPotential& p : m.potentials) m.all.push_back(&p);
    m.built = true;
}

void AobbSolver::releaseLocalSearchModel() {
    LocalSearchModel& m = localSearch_;
    if (!m.built) return;
    std::vector<SlsVariable>().swap(m.variables);
    std::vector<SlsPotential>().swap(m.potentials);
    std::vector<SlsPotential*>().swap(m.all);
    std::vector<SlsPotential*>().swap(m.list);
    std::vector<int>().swap(m.start);
    std::vector<int>().swap(m.best);
    m.firstOfPosition.clear();
    m.search = SlsSearch();
    m.built = false;
}

// Potentials are stored from the highest position down, so the bucket at
// position p holds the range [firstOfPosition[p+1], firstOfPosition[p]).
void AobbSolver::appendBucketPotentials(int p, std::vector<SlsPotential*>& list) {
    LocalSearchModel& m = localSearch_;
    for (int i = m.firstOfPosition[p + 1]; i < m.firstOfPosition[p]; ++i)
        list.push_back(&m.potentials[i]);
}

double AobbSolver::runLocalSearch(int maxRuns, long maxSteps, double maxTime, bool report,
                                  std::ostream* out, const std::vector<SlsPotential*>& list) {
    LocalSearchModel& m = localSearch_;
    SlsSearch& sls = m.search;
    sls.maxRuns = maxRuns;
    sls.maxSteps = maxSteps;
    sls.maxTime = maxTime;
    sls.report = report;
    sls.out = out;
    sls.clock = timerSeconds;
    sls.setup(numVars, m.start, m.variables, list);
    double score = 0;
    sls.run(m.best, score);
    return sls.bestLog10();
}

double AobbSolver::localSearchBound(int X, const SearchNode* pathNode) {
    LocalSearchModel& m = localSearch_;
    for (SlsVariable& v : m.variables) v.fixed = true;
    m.list.clear();
    for (const int* it = subtreeBegin(X); it != subtreeEnd(X); ++it) {
        m.variables[*it].fixed = false;
        appendBucketPotentials(position[*it], m.list);
    }
    m.start.assign(numVars, 0);
    // The path's AND nodes: pathNode, the AND node above its parent, ...
    for (const SearchNode* a = pathNode; a != nullptr;
         a = a->parent != nullptr ? a->parent->parent : nullptr) {
        m.start[a->var] = a->val;
        m.variables[a->var].fixed = true;
    }
    for (const int* it = subtreeBegin(X); it != subtreeEnd(X); ++it)
        m.start[*it] = randomInt(domainSizes[*it]);
    const double bound =
        runLocalSearch(3, 1000, SlsSearch::kDefaultMaxTime, false, nullptr, m.list);
    // The assignment behind the bound, read by the search when it records
    // solutions.
    if (run_.recordAssignment && static_cast<int>(m.best.size()) == numVars)
        for (const int* it = subtreeBegin(X); it != subtreeEnd(X); ++it)
            seedAssignment[*it] = m.best[*it];
    return bound;
}

double AobbSolver::globalSearchBound() {
    LocalSearchModel& m = localSearch_;
    m.start.assign(numVars, 0);
    for (int i = 0; i < numVars; ++i) {
        m.variables[i].fixed = false;
        m.start[i] = randomInt(domainSizes[i]);
    }
    const double bound = runLocalSearch(run_.gubMaxRuns, run_.gubMaxSteps,
                                        SlsSearch::kDefaultMaxTime, false, nullptr, m.all);
    // The assignment behind the bound, for a search that never beats it.
    if (run_.recordAssignment && static_cast<int>(m.best.size()) == numVars)
        seedAssignment = m.best;
    return bound;
}

std::vector<std::string> AobbSolver::runLocalSearchOnly(int maxRuns, long timeLimit,
                                                        std::ostream& out, bool report,
                                                        long maxSteps) {
    buildLocalSearchModel();
    LocalSearchModel& m = localSearch_;
    m.list.clear();
    for (int j = 0; j < numVars; ++j) appendBucketPotentials(position[j], m.list);
    // Evidence folded into the global constant is part of every assignment's
    // probability: the report's values include it.
    if (globalConstant != 1.0) {
        m.constant.build(0, nullptr, 1, &globalConstant, domainSizes);
        // A long product of evidence probabilities leaves the double range;
        // its logarithm stays in the scaled constant.
        if (!std::isnormal(globalConstant) && std::isfinite(globalConstantScaled))
            m.constant.logTable[0] = globalConstantScaled;
        m.list.push_back(&m.constant);
    }
    m.start.assign(numVars, 0);
    solutionScaled =
        runLocalSearch(maxRuns, maxSteps, static_cast<double>(timeLimit), report, &out, m.list);
    bestAssignment = m.best;
    std::vector<std::string> warnings = m.search.warnings();
    releaseLocalSearchModel();
    return warnings;
}
