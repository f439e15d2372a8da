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
inline std::unique_ptr<AobfSolver> randomNetwork(unsigned seed) {
    std::mt19937 rng(seed);
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int n = pick(4, 9);
    std::vector<int> domains(n);
    for (int& d : domains) d = pick(2, 3);
    auto s = makeSolver(domains);

    const int components = pick(1, 3);
    std::vector<int> order(n), component(n);
    for (int v = 0; v < n; ++v) {
        order[v] = v;
        component[v] = pick(0, components - 1);
    }
    std::shuffle(order.begin(), order.end(), rng);
    std::uniform_real_distribution<double> entry(0.05, 1.0);
    std::bernoulli_distribution zero(0.2);
    for (int i = 0; i < n; ++i) {
        const int v = order[i];
        std::vector<int> candidates;
        for (int j = 0; j < i; ++j)
            if (component[order[j]] == component[v]) candidates.push_back(order[j]);
        std::shuffle(candidates.begin(), candidates.end(), rng);
        const int parents = std::min<int>(pick(0, 2), static_cast<int>(candidates.size()));
        std::vector<int> scope(candidates.begin(), candidates.begin() + parents);
        scope.push_back(v);
        int rows = 1;
        for (int k = 0; k < parents; ++k) rows *= domains[scope[k]];
        std::vector<double> table;
        for (int r = 0; r < rows; ++r) {
            std::vector<double> row(domains[v]);
            double sum = 0;
            for (double& e : row) {
                e = zero(rng) ? 0.0 : entry(rng);
                sum += e;
            }
            if (sum == 0) sum = row[pick(0, domains[v] - 1)] = 1.0;
            for (double e : row) table.push_back(e / sum);
        }
        addTable(*s, scope, table);
    }
    const int evidence = pick(0, 2);
    for (int i = 0; i < evidence; ++i) {
        const int v = pick(0, n - 1);
        s->setEvidence(v, pick(0, domains[v] - 1));
    }
    return s;
}

// rows x cols grid of binary variables; (r, c) depends on its left and upper
// neighbours. Random normalised tables from a fixed seed.
inline std::unique_ptr<AobfSolver> gridNetwork(int rows, int cols, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> entry(0.05, 1.0);
    auto s = makeSolver(std::vector<int>(rows * cols, 2));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            std::vector<int> scope;
            if (c > 0) scope.push_back(r * cols + c - 1);
            if (r > 0) scope.push_back((r - 1) * cols + c);
            scope.push_back(r * cols + c);
            std::vector<double> table;
            for (int row = 0; row < (1 << (scope.size() - 1)); ++row) {
                const double a = entry(rng);
                const double b = entry(rng);
                table.push_back(a / (a + b));
                table.push_back(b / (a + b));
            }
            addTable(*s, scope, table);
        }
    }
    return s;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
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
