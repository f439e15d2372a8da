#include <algorithm>
#include <cmath>

#include "sampling/elimination_order.h"
#include "sampling/gm.h"

namespace {

Adjacency primalGraph(const GM& model) {
    std::vector<std::vector<int>> groups;
    groups.reserve(model.functions.size() + model.clauses.size());
    for (const GmFunction& function : model.functions) {
        groups.push_back(function.scope);
    }
    for (const std::vector<Lit>& clause : model.clauses) {
        std::vector<int> vars;
        vars.reserve(clause.size());
        for (Lit lit : clause) {
            vars.push_back(lit.x >> 1);
        }
        groups.push_back(std::move(vars));
    }
    return cliqueGraph((int)model.variables.size(), groups);
}

// log10 of the summed sizes of tables over the clusters, added up in the
// log domain so that wide clusters do not overflow.
double logTotalTableSize(const GM& model, const std::vector<std::vector<int>>& clusters) {
    double total = -INFINITY;
    for (const std::vector<int>& cluster : clusters) {
        double size = 0.0;
        for (int var : cluster) {
            size += std::log10((double)model.variables[var].domain.size());
        }
        double high = std::max(total, size);
        total = high + std::log10(std::pow(10.0, total - high) + std::pow(10.0, size - high));
    }
    return clusters.empty() ? 0.0 : total;
}

void ordering(const GM& model, EliminationRule rule, std::vector<int>& order,
              std::vector<std::vector<int>>& clusters, double& logTableSize) {
    greedyElimination(primalGraph(model), rule, order, clusters);
    logTableSize = logTotalTableSize(model, clusters);
}

}  // namespace

void GM::getMinFillOrdering(std::vector<int>& order, std::vector<std::vector<int>>& clusters,
                            double& logTableSize) const {
    ordering(*this, EliminationRule::MinFill, order, clusters, logTableSize);
}

void GM::getMinDegreeOrdering(std::vector<int>& order, std::vector<std::vector<int>>& clusters,
                              double& logTableSize) const {
    ordering(*this, EliminationRule::MinDegree, order, clusters, logTableSize);
}
