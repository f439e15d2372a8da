#pragma once

#include <sstream>

#include "base/random.h"
#include "driver/prepare.h"
#include "generators/generators.h"
#include "model/problem.h"
#include "structure/builder.h"

// Fills p with the benchmark grid network (domain 2, random tables from the
// generators' fixed start state) and builds its min-fill pseudo tree.
inline bool buildGridModel(Problem& p, int rows, int cols) {
    resetRandomState();
    if (!generateGridNetwork(p, rows, cols, 2) || !fillAllTables(p, 0)) return false;
    std::ostringstream sink;
    BuildOptions options;
    options.treeMethod = TreeMethod::Minfill;
    return prepareStructure(p, options, sink).ok;
}
