/*
 * Validates the settings of the generated-instance experiments and fills a problem with one drawn
 * instance. experimentSettingsError returns the first reason it finds, in a fixed order: a
 * generator outside 0 to 2, a negative instance count, tree method None or File, no i-bound, no
 * cache bound for the depth-first kind, and then a bound outside 0 to kExperimentBoundLimit.
 * generateExperimentInstance switches on p.generator, so the same index picks the network family
 * in both functions.
 */
#include "experiments/experiment_instances.h"

#include "driver/report.h"
#include "generators/generators.h"
#include "model/preprocess.h"
#include "model/problem.h"
#include "structure/builder.h"

namespace {

std::string boundListError(const char* key, const std::vector<int>& bounds) {
    // The first out-of-range value decides the message: ib values {3, 45} give "the experiments
    // take ib values from 0 to 39, not 45"; an empty list returns an empty string.
    for (int b : bounds)
        if (b < 0 || b > kExperimentBoundLimit)
            return formatText("the experiments take %s values from 0 to %d, not %d", key,
                              kExperimentBoundLimit, b);
    return std::string();
}

}  // namespace

std::string experimentSettingsError(ExperimentKind kind, const Params& p) {
    if (p.generator < 0 || p.generator > 2)
        return "the experiments generate random, grid and coding networks only (g = random, grid "
               "or coding)";
    if (p.numInstances < 0) return "the number of instances s must not be negative";
    // A generated instance has no tree file, and every search needs a tree.
    if (p.orderingHeuristic == TreeMethod::None || p.orderingHeuristic == TreeMethod::File)
        return "the experiments need a tree method: set h to minfill, hypergraph, default or "
               "superlink";
    // A series with nothing to solve would only write an empty summary.
    if (p.iBounds.empty()) return "the experiments need an i-bound: set ib";
    if (kind == ExperimentKind::DepthFirst && p.cacheBounds.empty())
        return "the depth-first experiments need a cache bound: set cb (0: no caching)";
    std::string error = boundListError("ib", p.iBounds);
    // Cache bounds are checked only after the i-bounds pass, so at most one message is reported.
    if (error.empty() && kind == ExperimentKind::DepthFirst)
        error = boundListError("cb", p.cacheBounds);
    return error;
}

bool generateExperimentInstance(Problem& problem, ExperimentKind kind, const Params& p,
                                std::string* error) {
    const bool bestFirst = kind == ExperimentKind::BestFirst;
    switch (p.generator) {
        case 0:
            if (!generateRandomNetwork(problem, p.genVars, p.genDomainSize, p.genParents,
                                       p.genTables, error) ||
                !fillAllTables(problem, 0, 0, 0, error))
                return false;
            // The best-first experiment solves random networks as drawn.
            if (bestFirst) return true;
            generateEvidence(problem, p.genEvidence);
            break;
        case 1:
            if (!generateGridNetwork(problem, p.genVars, p.genColumns, p.genDomainSize, error) ||
                !fillAllTables(problem, 0, 0, 0, error))
                return false;
            generateEvidence(problem, p.genEvidence);
            break;
        case 2:
            // The noise is stored on the problem before the generator runs; coding networks get
            // neither fillAllTables nor evidence here.
            problem.channelNoise = p.genNoise;
            if (!generateCodingNetwork(problem, p.genVars, p.genParents, error)) return false;
            break;
        default:
            if (error != nullptr) *error = "no generator for this kind of network";
            return false;
    }
    // Reached by grid networks, coding networks and the depth-first and OR random networks alike.
    preprocess(problem);
    return true;
}
