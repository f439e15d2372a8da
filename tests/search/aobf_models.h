#pragma once

// Models for the best-first search tests, built straight into an AobfSolver.

#include <algorithm>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "driver/prepare.h"
#include "model/model_builder.h"
#include "model/preprocess.h"
#include "search/aobf/aobf_solver.h"
#include "structure/builder.h"
#include "support/factor_models.h"
#include "support/scratch_dir.h"

// A product/max solver with the given domains, no functions, nothing assigned.
inline std::unique_ptr<AobfSolver> makeSolver(const std::vector<int>& domains) {
    auto s = std::make_unique<AobfSolver>(0, kProduct, kElimMax);
    s->numVars = static_cast<int>(domains.size());
    s->maxDomainSize = domains.empty() ? 0 : *std::max_element(domains.begin(), domains.end());
    s->allocateVariableArrays();
    s->domainSizes = domains;
    return s;
}

// Preprocesses the model and builds its pseudo tree: min-fill, or the tree
// file when one is named. Returns the builder's error, empty on success.
inline std::string prepareModel(AobfSolver& s, const std::string& treeFile = "") {
    preprocess(s);
    BuildOptions options;
    if (!treeFile.empty()) {
        options.treeMethod = TreeMethod::File;
        options.treeFile = treeFile;
    }
    std::ostringstream sink;
    const BuildResult built = prepareStructure(s, options, sink);
    return built.ok ? std::string() : built.error;
}

// A random Bayesian network: 4..9 variables of domain 2..3 spread over one to
// three components; each variable gets up to two parents among the earlier
// variables of its component. Rows are normalised and about one entry in five
// is zero (never a whole row). Up to two variables get evidence.
inline FactorSpec randomNetworkSpec(unsigned seed) {
    std::mt19937 rng(seed);
    ModelShape shape;
    shape.variables = std::uniform_int_distribution<int>(4, 9)(rng);
    shape.components = std::uniform_int_distribution<int>(1, 3)(rng);
    shape.zeroShare = 0.2;
    shape.normalised = true;
    shape.evidence = std::uniform_int_distribution<int>(0, 2)(rng);
    return randomModel(rng, shape);
}

inline std::unique_ptr<AobfSolver> randomNetwork(unsigned seed) {
    auto s = std::make_unique<AobfSolver>(0, kProduct, kElimMax);
    fillProblem(*s, randomNetworkSpec(seed));
    return s;
}

// rows x cols grid of binary variables; (r, c) depends on its left and upper
// neighbours. Random normalised tables from the seed.
inline FactorSpec binaryGrid(int rows, int cols, unsigned seed) {
    std::mt19937 rng(seed);
    ModelShape shape;
    shape.structure = ModelShape::Structure::Grid;
    shape.rows = rows;
    shape.cols = cols;
    shape.maxDomain = 2;
    shape.zeroShare = 0;
    shape.normalised = true;
    return randomModel(rng, shape);
}

inline std::unique_ptr<AobfSolver> gridNetwork(int rows, int cols, unsigned seed) {
    auto s = std::make_unique<AobfSolver>(0, kProduct, kElimMax);
    fillProblem(*s, binaryGrid(rows, cols, seed));
    return s;
}

inline void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

// Replaces, after every occurrence of label, the rest of the line by mark.
inline std::string maskField(std::string text, const std::string& label, const std::string& mark) {
    for (size_t at = text.find(label); at != std::string::npos; at = text.find(label, at)) {
        at += label.size();
        const size_t end = std::min(text.find('\n', at), text.size());
        text.replace(at, end - at, mark);
        at += mark.size();
    }
    return text;
}

// A run's console output with its three times replaced by T.
inline std::string maskTimes(const std::string& out) {
    std::string masked = maskField(out, "CPU time (preproc):\t", "T");
    masked = maskField(masked, "CPU time (search):\t", "T");
    return maskField(masked, "CPU time (total):\t", "T");
}

// The output from the first "AOBF started" header on.
inline std::string fromHeader(const std::string& out) {
    const size_t at = out.find("\nAOBF started");
    return at == std::string::npos ? std::string() : out.substr(at);
}

// The fields of a summary row ("a,\tb,\t..."), blanks around them dropped.
inline std::vector<std::string> rowFields(const std::string& row) {
    std::vector<std::string> fields;
    std::stringstream in(row);
    std::string field;
    while (std::getline(in, field, ',')) {
        const size_t first = field.find_first_not_of(" \t");
        fields.push_back(first == std::string::npos ? std::string() : field.substr(first));
    }
    return fields;
}
