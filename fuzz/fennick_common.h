#pragma once

#include <string>
#include <vector>

#include "sampling/fennick.h"
#include "sampling/gm.h"

// What fennick does with a model once it is read: prune it given the
// evidence, order it and build the statistics line.
inline void orderAndReport(GM& model, Evidence& evidence) {
    model.removeIrrelevantNetwork(evidence.variables);
    std::vector<int> order;
    ClusterList clusters;
    double logTableSize = 0;
    if (orderingFor(static_cast<int>(model.variables.size())) == OrderingKind::MinDegree)
        model.getMinDegreeOrdering(order, clusters, logTableSize);
    else
        model.getMinFillOrdering(order, clusters, logTableSize);
    statisticsLine(model, evidence.count, clusters);
}
