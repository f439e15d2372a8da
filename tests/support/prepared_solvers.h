#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "search/aobb/aobb_solver.h"
#include "support/factor_models.h"
#include "support/oracle.h"
#include "support/scratch_dir.h"
#include "support/solve.h"

// One network of a list, prepared for a test's runs.
struct PreparedNetwork {
    int index;     // in the list
    bool tree;     // the min-fill pseudo tree, or the chain along it
    double exact;  // the exhaustive MPE value
};

// Calls body(solver, network) for each network of the list in each form (the
// pseudo tree and the chain): a fresh solver holding the network,
// preprocessed and structured. The runs' value files go to memory-backed
// scratch space, since the runs are many and each rewrites it.
template <class Body>
void forEachPreparedSolver(const std::vector<FactorSpec>& nets, Body body) {
    const ScratchDir scratch("solves", ScratchDir::Storage::Memory);
    const std::string previous = runFiles().valueFile;
    runFiles().valueFile = scratch.path("value.txt");
    for (int k = 0; k < static_cast<int>(nets.size()); ++k) {
        Problem reference(0);
        fillProblem(reference, nets[k]);
        const double exact = bruteForceMpe(reference);
        for (bool tree : {true, false}) {
            AobbSolver solver(0, kProduct, kElimMax);
            if (!prepareNetwork(solver, nets[k], tree)) {
                ADD_FAILURE() << "network " << k << ": the builder failed";
                continue;
            }
            body(solver, PreparedNetwork{k, tree, exact});
        }
    }
    runFiles().valueFile = previous;
}

inline std::ostream& operator<<(std::ostream& out, const PreparedNetwork& net) {
    return out << "network " << net.index << (net.tree ? " tree" : " chain");
}
