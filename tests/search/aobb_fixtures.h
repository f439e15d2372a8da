#pragma once

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "driver/prepare.h"
#include "model/function.h"
#include "model/preprocess.h"
#include "model/problem.h"
#include "model/table_algebra.h"
#include "structure/builder.h"

// A Bayesian network as plain data, so that the solver and the oracle can
// each be filled from it: one table per variable over (parents..., child),
// child fastest, and evidence pairs.
struct NetworkSpec {
    std::vector<int> domains;
    std::vector<std::vector<int>> parents;
    std::vector<std::vector<double>> tables;
    std::vector<std::pair<int, int>> evidence;

    int size() const { return static_cast<int>(domains.size()); }

    std::vector<int> scopeOf(int v) const {
        std::vector<int> scope = parents[v];
        scope.push_back(v);
        return scope;
    }

    int tableSize(int v) const {
        int n = 1;
        for (int u : scopeOf(v)) n *= domains[u];
        return n;
    }
};

inline void fillProblem(Problem& p, const NetworkSpec& net) {
    p.numVars = net.size();
    p.maxDomainSize = *std::max_element(net.domains.begin(), net.domains.end());
    p.allocateVariableArrays();
    p.domainSizes = net.domains;
    for (int v = 0; v < net.size(); ++v) {
        auto f = std::make_unique<Function>(v, net.scopeOf(v), net.tables[v]);
        f->kind = 0;
        f->setOwner(&p);
        p.maxArity = std::max(p.maxArity, f->arity);
        p.addFunction(std::move(f));
    }
    p.numFunctions = net.size();
    for (auto [v, x] : net.evidence) p.setEvidence(v, x);
}

// Table entries: either continuous in (0.05, 1) or drawn from a few levels so
// that equal bounds and equal values occur; some entries are zero.
// Fills p with net, preprocesses it and builds its min-fill pseudo tree (or
// the chain when keepTree is clear). False when the builder fails.
inline bool prepareNetwork(Problem& p, const NetworkSpec& net, bool keepTree) {
    fillProblem(p, net);
    preprocess(p);
    BuildOptions options;
    options.keepTree = keepTree;
    std::ostringstream sink;
    return prepareStructure(p, options, sink).ok;
}

inline std::vector<double> randomTable(std::mt19937& rng, int size, bool coarse, double zeroShare) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> table(size);
    for (double& x : table) {
        if (unit(rng) < zeroShare)
            x = 0.0;
        else if (coarse)
            x = 0.25 * (1 + static_cast<int>(unit(rng) * 4));
        else
            x = 0.05 + 0.95 * unit(rng);
    }
    return table;
}

// n variables of domain 2 or 3, each with up to maxParents parents drawn
// from the earlier variables.
inline NetworkSpec randomDag(std::mt19937& rng, int n, int maxParents, bool coarse,
                             double zeroShare) {
    NetworkSpec net;
    std::uniform_int_distribution<int> domain(2, 3);
    net.parents.resize(n);
    for (int v = 0; v < n; ++v) {
        net.domains.push_back(domain(rng));
        std::vector<int> earlier;
        for (int u = 0; u < v; ++u) earlier.push_back(u);
        std::shuffle(earlier.begin(), earlier.end(), rng);
        const int k = std::uniform_int_distribution<int>(0, std::min(v, maxParents))(rng);
        net.parents[v].assign(earlier.begin(), earlier.begin() + k);
    }
    for (int v = 0; v < n; ++v)
        net.tables.push_back(randomTable(rng, net.tableSize(v), coarse, zeroShare));
    return net;
}

// rows x cols grid, variable r * cols + j with parents left and up.
inline NetworkSpec gridSpec(std::mt19937& rng, int rows, int cols, int domain, bool coarse,
                            double zeroShare) {
    NetworkSpec net;
    const int n = rows * cols;
    net.domains.assign(n, domain);
    net.parents.resize(n);
    for (int r = 0; r < rows; ++r)
        for (int j = 0; j < cols; ++j) {
            const int v = r * cols + j;
            if (j > 0) net.parents[v].push_back(v - 1);
            if (r > 0) net.parents[v].push_back(v - cols);
        }
    for (int v = 0; v < n; ++v)
        net.tables.push_back(randomTable(rng, net.tableSize(v), coarse, zeroShare));
    return net;
}

// Writes net in the network-with-evidence format (evidence goes to its own
// file, see writeEvidence).
inline void writeNetwork(const NetworkSpec& net, const std::string& fileName) {
    std::ofstream out(fileName);
    out << net.size() << "\n";
    for (int d : net.domains) out << d << " ";
    out << "\n";
    for (const auto& ps : net.parents) {
        out << ps.size();
        for (int u : ps) out << " " << u;
        out << "\n";
    }
    out << "/\n";
    out.precision(17);
    for (int v = 0; v < net.size(); ++v) {
        out << net.tables[v].size() << "\n";
        for (double x : net.tables[v]) out << x << " ";
        out << "\n";
    }
    out << "/\n";
    for (int v = 0; v < net.size(); ++v) out << v << " node_" << v << "\n";
}

// Writes net in the line-tagged Bayesian-network text format: tables in
// the straight ("lsb", parents first, child last and fastest) or the
// transposed order ("msb", child slowest), with the evidence in the variable
// lines when evidenceMode is set. Variable numbers are 100 + 7 v, values run
// over several lines.
inline void writeBayesText(const NetworkSpec& net, const std::string& fileName, bool straight,
                           bool evidenceMode) {
    std::ofstream out(fileName);
    auto number = [](int v) { return 100 + 7 * v; };
    out << "c written by the tests\nc a second comment\nnetwork title\n";
    out << "o " << (straight ? "lsb" : "msb") << "\n";
    if (evidenceMode) out << "e yes 1\n";
    out << net.size() << "\n";
    out << "log10_opt_mpe = -1.0\n";
    for (int v = 0; v < net.size(); ++v) {
        int observed = -1;
        for (auto [u, x] : net.evidence)
            if (u == v) observed = x;
        out << "v " << number(v) << " " << net.domains[v];
        if (evidenceMode) out << " " << observed;
        out << " " << net.parents[v].size() << " node_" << v << "\n";
    }
    out.precision(17);
    for (int v = 0; v < net.size(); ++v) {
        const std::vector<double>& table = net.tables[v];
        const int d = net.domains[v];
        const int u = static_cast<int>(table.size()) / d;
        out << "p";
        if (!straight) out << " " << number(v);
        for (int p : net.parents[v]) out << " " << number(p);
        if (straight) out << " " << number(v);
        out << "\n";
        for (int k = 0; k < static_cast<int>(table.size()); ++k) {
            out << (straight ? table[k] : table[(k % u) * d + k / u]);
            out << (k % 4 == 3 || k + 1 == static_cast<int>(table.size()) ? "\n" : " ");
        }
    }
}

inline void writeEvidence(const NetworkSpec& net, const std::string& fileName) {
    std::ofstream out(fileName);
    out << "/\n" << net.evidence.size() << "\n";
    for (auto [v, x] : net.evidence) out << v << " " << x << "\n";
}

// TOLVANE_EXAMPLES, or the source tree's examples when it is not set.
inline std::string examplesDir() {
    const char* dir = std::getenv("TOLVANE_EXAMPLES");
    return dir != nullptr ? dir : TOLVANE_EXAMPLES_DIR;
}

inline std::string readWholeFile(const std::string& name) {
    std::ifstream in(name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
