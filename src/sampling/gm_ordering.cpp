#include <algorithm>
#include <cmath>

#include "sampling/elimination_order.h"
#include "sampling/gm.h"

namespace {

// The scopes and clauses as groups of variables that are pairwise joined.
std::vector<std::vector<int>> primalGroups(const GM& model) {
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
    return groups;
}

// log10 of the summed sizes of tables over the clusters, summed relative to
// the largest so that wide clusters do not overflow. Clusters and domains
// mostly repeat their neighbour's size, so the logarithms are remembered
// from one to the next: a model may have millions of one-variable clusters.
double logTotalTableSize(const GM& model, const ClusterList& clusters) {
    if (clusters.empty()) {
        return 0.0;
    }
    size_t lastDomain = 0;
    double lastDomainLog = 0.0;
    auto logSize = [&](size_t i) {
        double size = 0.0;
        for (int var : clusters[i]) {
            const size_t domain = model.variables[var].domain.size();
            if (domain != lastDomain) {
                lastDomain = domain;
                lastDomainLog = std::log10((double)domain);
            }
            size += lastDomainLog;
        }
        return size;
    };
    double largest = -INFINITY;
    for (size_t i = 0; i < clusters.size(); ++i) {
        largest = std::max(largest, logSize(i));
    }
    double lastSize = NAN;
    double lastTerm = 0.0;
    double sum = 0.0;
    for (size_t i = 0; i < clusters.size(); ++i) {
        const double size = logSize(i);
        if (size != lastSize) {
            lastSize = size;
            lastTerm = std::pow(10.0, size - largest);
        }
        sum += lastTerm;
    }
    return largest + std::log10(sum);
}

void ordering(const GM& model, EliminationRule rule, std::vector<int>& order, ClusterList& clusters,
              double& logTableSize) {
    greedyEliminationOfGroups((int)model.variables.size(), primalGroups(model), rule, order,
                              clusters);
    logTableSize = logTotalTableSize(model, clusters);
}

}  // namespace

void GM::getMinFillOrdering(std::vector<int>& order, ClusterList& clusters,
                            double& logTableSize) const {
    ordering(*this, EliminationRule::MinFill, order, clusters, logTableSize);
}

void GM::getMinDegreeOrdering(std::vector<int>& order, ClusterList& clusters,
                              double& logTableSize) const {
    ordering(*this, EliminationRule::MinDegree, order, clusters, logTableSize);
}
