#pragma once

// The test kit's models: plain data that the solvers, the readers (through
// the files written from it) and the oracle are each filled from, and the
// one generator of random models.

#include <algorithm>
#include <cstdint>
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
#include "structure/builder.h"
#include "support/oracle.h"

// A model as plain data: tables over ordered scopes, the last scope variable
// fastest, and evidence pairs. A Bayesian network (bayes set) has one table
// per variable, table v over (the parents of v..., v), rows normalised or
// not; the network formats need that form, the UAI format takes either.
struct FactorSpec {
    bool bayes = false;
    std::vector<int> domains;
    std::vector<std::vector<int>> scopes;
    std::vector<std::vector<double>> tables;
    std::vector<std::pair<int, int>> evidence;

    int size() const { return static_cast<int>(domains.size()); }

    // Bayesian networks: the parents of v, its table's scope but the last.
    std::vector<int> parentsOf(int v) const {
        return std::vector<int>(scopes[v].begin(), scopes[v].end() - 1);
    }

    // Entries of a table over scope.
    int64_t tableSize(const std::vector<int>& scope) const {
        int64_t n = 1;
        for (int v : scope) n *= domains[v];
        return n;
    }

    // log10 of the product at x, summed table by table so that a product
    // beyond the double range keeps its value; -inf for a zero entry.
    double log10ValueAt(const std::vector<int>& x) const {
        double sum = 0;
        for (size_t f = 0; f < scopes.size(); ++f) {
            int64_t index = 0;
            for (int v : scopes[f]) index = index * domains[v] + x[v];
            sum += std::log10(tables[f][index]);
        }
        return sum;
    }

    bool agreesWithEvidence(const std::vector<int>& x) const {
        for (auto [v, a] : evidence)
            if (x[v] != a) return false;
        return true;
    }

    // The UAI format (BAYES or MARKOV) and its evidence file.
    std::string uaiText() const {
        std::ostringstream out;
        out.precision(17);
        out << (bayes ? "BAYES" : "MARKOV") << "\n" << size() << "\n";
        for (int d : domains) out << d << " ";
        out << "\n" << scopes.size() << "\n";
        for (const auto& s : scopes) {
            out << s.size();
            for (int v : s) out << " " << v;
            out << "\n";
        }
        for (const auto& t : tables) {
            out << "\n" << t.size() << "\n";
            for (double x : t) out << " " << x;
            out << "\n";
        }
        return out.str();
    }

    std::string uaiEvidenceText() const {
        std::ostringstream out;
        out << evidence.size();
        for (auto [v, a] : evidence) out << " " << v << " " << a;
        out << "\n";
        return out.str();
    }
};

// A Bayesian network from its parents lists: table v over (parents[v]..., v).
inline FactorSpec bayesianNetwork(std::vector<int> domains,
                                  const std::vector<std::vector<int>>& parents,
                                  std::vector<std::vector<double>> tables) {
    FactorSpec net;
    net.bayes = true;
    net.domains = std::move(domains);
    for (int v = 0; v < static_cast<int>(parents.size()); ++v) {
        net.scopes.push_back(parents[v]);
        net.scopes.back().push_back(v);
    }
    net.tables = std::move(tables);
    return net;
}

// The model in p, table f as function f, evidence set.
inline void fillProblem(Problem& p, const FactorSpec& m) {
    p.numVars = m.size();
    p.maxDomainSize = m.domains.empty() ? 0 : *std::max_element(m.domains.begin(), m.domains.end());
    p.allocateVariableArrays();
    p.domainSizes = m.domains;
    for (size_t f = 0; f < m.scopes.size(); ++f) {
        auto function = std::make_unique<Function>(static_cast<int>(f), m.scopes[f], m.tables[f]);
        function->kind = 0;
        function->setOwner(&p);
        p.maxArity = std::max(p.maxArity, function->arity);
        p.addFunction(std::move(function));
    }
    p.numFunctions = static_cast<int>(m.scopes.size());
    for (auto [v, x] : m.evidence) p.setEvidence(v, x);
}

// Fills p with m, preprocesses it and builds its min-fill pseudo tree (or
// the chain when keepTree is clear). False when the builder fails.
inline bool prepareNetwork(Problem& p, const FactorSpec& m, bool keepTree) {
    fillProblem(p, m);
    preprocess(p);
    BuildOptions options;
    options.keepTree = keepTree;
    std::ostringstream sink;
    return prepareStructure(p, options, sink).ok;
}

// The oracle's value of the model (exhaustive enumeration), and its base-10
// logarithm, exact beyond the range of a double too.
inline double mpeOf(const FactorSpec& m) {
    Problem p(0);
    fillProblem(p, m);
    return bruteForceMpe(p);
}

inline double log10MpeOf(const FactorSpec& m) {
    Problem p(0);
    fillProblem(p, m);
    return bruteForceLog10Mpe(p);
}

// ---- the generator ----

// Table entries: a share of zeros, the rest continuous in (0.05, 1) or, when
// coarse, on four levels so that equal bounds and equal values occur.
inline std::vector<double> randomTable(std::mt19937& rng, int64_t size, bool coarse,
                                       double zeroShare) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> table(static_cast<size_t>(size));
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

// What a random model looks like.
struct ModelShape {
    enum class Structure {
        Dag,      // Bayesian: each variable with up to maxParents earlier parents
        Grid,     // Bayesian: rows x cols, (r, c) with parents left and up
        Factors,  // tables of 1..maxArity random variables, none given twice
    };
    Structure structure = Structure::Dag;
    int variables = 5;  // Dag and Factors
    int rows = 2;       // Grid
    int cols = 2;
    int minDomain = 2;
    int maxDomain = 3;
    int maxParents = 2;       // Dag
    int components = 1;       // Dag: parents only within a component
    int tables = 0;           // Factors: how many (beyond the chain)
    int maxArity = 3;         // Factors
    bool chain = false;       // Factors: first a chain of pairwise tables along a random order,
    bool splitChain = false;  // broken in the middle: two parts
    bool constant = false;    // Factors: and one table over no variable
    bool coarse = false;
    double zeroShare = 0.1;
    bool normalised = false;      // Bayesian: every row a distribution (an all-zero row gets a one)
    int evidence = 0;             // observed variables, values uniform...
    bool likelyEvidence = false;  // ...or, Bayesian, the likeliest given the parents' picks
};

namespace model_generator_detail {

inline int draw(std::mt19937& rng, int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
}

inline void normaliseRows(FactorSpec& m) {
    for (int v = 0; v < m.size(); ++v) {
        std::vector<double>& t = m.tables[v];
        const int d = m.domains[v];
        for (size_t row = 0; row < t.size(); row += d) {
            double sum = 0;
            for (int a = 0; a < d; ++a) sum += t[row + a];
            if (sum == 0) t[row] = sum = 1;
            for (int a = 0; a < d; ++a) t[row + a] /= sum;
        }
    }
}

// The likeliest value of each variable given its parents' picks, in
// variable order (parents come first).
inline std::vector<int> likeliestSample(const FactorSpec& m) {
    std::vector<int> sample(m.size(), 0);
    for (int v = 0; v < m.size(); ++v) {
        int64_t row = 0;
        for (int u : m.parentsOf(v)) row = row * m.domains[u] + sample[u];
        const int d = m.domains[v];
        const double* t = m.tables[v].data() + row * d;
        for (int a = 1; a < d; ++a)
            if (t[a] > t[sample[v]]) sample[v] = a;
    }
    return sample;
}

}  // namespace model_generator_detail

// A random model of the shape, drawn from rng: the structure first, then the
// tables in order, then the evidence.
inline FactorSpec randomModel(std::mt19937& rng, const ModelShape& shape) {
    using model_generator_detail::draw;
    using Structure = ModelShape::Structure;
    FactorSpec m;
    m.bayes = shape.structure != Structure::Factors;
    if (shape.structure == Structure::Dag) {
        const int n = shape.variables;
        std::vector<int> component(n, 0);
        for (int v = 0; v < n; ++v) {
            m.domains.push_back(draw(rng, shape.minDomain, shape.maxDomain));
            if (shape.components > 1) component[v] = draw(rng, 0, shape.components - 1);
            std::vector<int> earlier;
            for (int u = 0; u < v; ++u)
                if (component[u] == component[v]) earlier.push_back(u);
            std::shuffle(earlier.begin(), earlier.end(), rng);
            const int most = std::min(static_cast<int>(earlier.size()), shape.maxParents);
            const int k = draw(rng, 0, most);
            m.scopes.emplace_back(earlier.begin(), earlier.begin() + k);
            m.scopes.back().push_back(v);
        }
    } else if (shape.structure == Structure::Grid) {
        const int n = shape.rows * shape.cols;
        m.domains.assign(n, shape.maxDomain);
        for (int r = 0; r < shape.rows; ++r)
            for (int j = 0; j < shape.cols; ++j) {
                const int v = r * shape.cols + j;
                std::vector<int> scope;
                if (j > 0) scope.push_back(v - 1);
                if (r > 0) scope.push_back(v - shape.cols);
                scope.push_back(v);
                m.scopes.push_back(scope);
            }
    } else {
        const int n = shape.variables;
        for (int v = 0; v < n; ++v)
            m.domains.push_back(draw(rng, shape.minDomain, shape.maxDomain));
        std::vector<int> order(n);
        for (int v = 0; v < n; ++v) order[v] = v;
        std::shuffle(order.begin(), order.end(), rng);
        if (shape.chain)
            for (int i = 1; i < n; ++i)
                if (!(shape.splitChain && i == n / 2)) m.scopes.push_back({order[i], order[i - 1]});
        for (int t = 0; t < shape.tables; ++t) {
            std::vector<int> vars = order;
            std::shuffle(vars.begin(), vars.end(), rng);
            vars.resize(std::min(n, draw(rng, 1, shape.maxArity)));
            m.scopes.push_back(vars);
        }
        if (shape.constant) m.scopes.push_back({});
    }
    for (const std::vector<int>& scope : m.scopes)
        m.tables.push_back(randomTable(rng, m.tableSize(scope), shape.coarse, shape.zeroShare));
    if (m.bayes && shape.normalised) model_generator_detail::normaliseRows(m);

    if (shape.evidence <= 0) return m;
    std::vector<int> vars(m.size());
    for (int v = 0; v < m.size(); ++v) vars[v] = v;
    std::shuffle(vars.begin(), vars.end(), rng);
    const std::vector<int> likely = m.bayes && shape.likelyEvidence
                                        ? model_generator_detail::likeliestSample(m)
                                        : std::vector<int>();
    for (int i = 0; i < shape.evidence && i < m.size(); ++i) {
        const int v = vars[i];
        m.evidence.push_back({v, likely.empty() ? draw(rng, 0, m.domains[v] - 1) : likely[v]});
    }
    return m;
}

// m with constant tables (empty scope) of the given entries appended: entries
// far below or above the double range, or 0, whose product the readers and
// preprocessing must keep as the engines hold values.
inline FactorSpec withConstantTables(FactorSpec m, const std::vector<double>& constants) {
    for (double c : constants) {
        m.scopes.push_back({});
        m.tables.push_back({c});
    }
    return m;
}

// The two shapes most tests draw: a Bayesian network of n variables of
// domain 2 or 3 with up to maxParents parents each, and a grid.
inline FactorSpec randomDag(std::mt19937& rng, int n, int maxParents, bool coarse,
                            double zeroShare) {
    ModelShape shape;
    shape.variables = n;
    shape.maxParents = maxParents;
    shape.coarse = coarse;
    shape.zeroShare = zeroShare;
    return randomModel(rng, shape);
}

inline FactorSpec gridSpec(std::mt19937& rng, int rows, int cols, int domain, bool coarse,
                           double zeroShare) {
    ModelShape shape;
    shape.structure = ModelShape::Structure::Grid;
    shape.rows = rows;
    shape.cols = cols;
    shape.maxDomain = domain;
    shape.coarse = coarse;
    shape.zeroShare = zeroShare;
    return randomModel(rng, shape);
}

// ---- files written from a model ----

// A Bayesian network in the network-with-evidence format (evidence goes to
// its own file, see writeEvidence).
inline void writeNetwork(const FactorSpec& net, const std::string& fileName) {
    std::ofstream out(fileName);
    out << net.size() << "\n";
    for (int d : net.domains) out << d << " ";
    out << "\n";
    for (int v = 0; v < net.size(); ++v) {
        const std::vector<int> parents = net.parentsOf(v);
        out << parents.size();
        for (int u : parents) out << " " << u;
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

// A Bayesian network in the line-tagged Bayesian-network text format: tables
// in the straight ("lsb", parents first, child last and fastest) or the
// transposed order ("msb", child slowest), with the evidence in the variable
// lines when evidenceMode is set. Variable numbers are 100 + 7 v, values run
// over several lines.
inline void writeBayesText(const FactorSpec& net, const std::string& fileName, bool straight,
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
        out << " " << net.parentsOf(v).size() << " node_" << v << "\n";
    }
    out.precision(17);
    for (int v = 0; v < net.size(); ++v) {
        const std::vector<double>& table = net.tables[v];
        const int d = net.domains[v];
        const int u = static_cast<int>(table.size()) / d;
        out << "p";
        if (!straight) out << " " << number(v);
        for (int p : net.parentsOf(v)) out << " " << number(p);
        if (straight) out << " " << number(v);
        out << "\n";
        for (int k = 0; k < static_cast<int>(table.size()); ++k) {
            out << (straight ? table[k] : table[(k % u) * d + k / u]);
            out << (k % 4 == 3 || k + 1 == static_cast<int>(table.size()) ? "\n" : " ");
        }
    }
}

// The names the writers below give: variable v is "n<v>", its value k "s<k>_<v>".
inline std::string variableName(int v) { return "n" + std::to_string(v); }
inline std::string stateName(int v, int k) {
    return "s" + std::to_string(k) + "_" + std::to_string(v);
}

// The row of each parent configuration of table v, from the first parent
// slowest: the parents' values.
inline std::vector<std::vector<int>> parentRows(const FactorSpec& net, int v) {
    std::vector<std::vector<int>> rows(1);
    for (int p : net.parentsOf(v)) {
        std::vector<std::vector<int>> next;
        for (const auto& row : rows)
            for (int k = 0; k < net.domains[p]; ++k) {
                next.push_back(row);
                next.back().push_back(k);
            }
        rows = std::move(next);
    }
    return rows;
}

// A Bayesian network in BIF, as the public repositories write it, the rows of
// each table in reverse order (the reader must place them by state name); a
// table whose rows all hold the same values is written as one default row.
inline void writeBif(const FactorSpec& net, const std::string& fileName) {
    std::ofstream out(fileName);
    out.precision(17);
    out << "// written by the tests\nnetwork unknown {\n}\n";
    for (int v = 0; v < net.size(); ++v) {
        out << "variable " << variableName(v) << " {\n  type discrete [ " << net.domains[v]
            << " ] { ";
        for (int k = 0; k < net.domains[v]; ++k) out << (k ? ", " : "") << stateName(v, k);
        out << " };\n  property \"a property; with a semicolon\" ;\n}\n";
    }
    for (int v = 0; v < net.size(); ++v) {
        const std::vector<int> parents = net.parentsOf(v);
        const int d = net.domains[v];
        out << "probability ( " << variableName(v);
        for (size_t i = 0; i < parents.size(); ++i)
            out << (i ? ", " : " | ") << variableName(parents[i]);
        out << " ) {\n";
        const std::vector<std::vector<int>> rows = parentRows(net, v);
        auto writeValues = [&](size_t r) {
            for (int k = 0; k < d; ++k) out << (k ? ", " : " ") << net.tables[v][r * d + k];
            out << ";\n";
        };
        const bool same =
            rows.size() > 1 &&
            std::equal(net.tables[v].begin(), net.tables[v].end() - d, net.tables[v].begin() + d);
        if (parents.empty()) {
            out << "  table";
            writeValues(0);
        } else if (same) {
            out << "  default";
            writeValues(0);
        } else {
            for (size_t r = rows.size(); r-- > 0;) {
                out << "  (";
                for (size_t i = 0; i < parents.size(); ++i)
                    out << (i ? ", " : "") << stateName(parents[i], rows[r][i]);
                out << ")";
                writeValues(r);
            }
        }
        out << "}\n";
    }
}

// A Bayesian network in XMLBIF 0.3: GIVEN in order, FOR fastest.
inline void writeXmlBif(const FactorSpec& net, const std::string& fileName) {
    std::ofstream out(fileName);
    out.precision(17);
    out << "<?xml version=\"1.0\"?>\n<!-- written by the tests -->\n<BIF VERSION=\"0.3\">\n"
        << "<NETWORK>\n<NAME>tests</NAME>\n";
    for (int v = 0; v < net.size(); ++v) {
        out << "<VARIABLE TYPE=\"nature\">\n  <NAME>" << variableName(v) << "</NAME>\n";
        for (int k = 0; k < net.domains[v]; ++k)
            out << "  <OUTCOME>" << stateName(v, k) << "</OUTCOME>\n";
        out << "  <PROPERTY>position = (1, 2)</PROPERTY>\n</VARIABLE>\n";
    }
    for (int v = 0; v < net.size(); ++v) {
        out << "<DEFINITION>\n  <FOR>" << variableName(v) << "</FOR>\n";
        for (int p : net.parentsOf(v)) out << "  <GIVEN>" << variableName(p) << "</GIVEN>\n";
        out << "  <TABLE>";
        for (double x : net.tables[v]) out << x << " ";
        out << "</TABLE>\n</DEFINITION>\n";
    }
    out << "</NETWORK>\n</BIF>\n";
}

// A Bayesian network in the Hugin net format: the data nested by parent, the
// child's states innermost.
inline void writeHugin(const FactorSpec& net, const std::string& fileName) {
    std::ofstream out(fileName);
    out.precision(17);
    out << "% written by the tests\nnet\n{\n  node_size = (80 40);\n}\n";
    for (int v = 0; v < net.size(); ++v) {
        out << (v % 2 ? "discrete node " : "node ") << variableName(v)
            << "\n{\n  label = \"a \\\"label\\\"\";\n  position = (10 20);\n  states = (";
        for (int k = 0; k < net.domains[v]; ++k) out << " \"" << stateName(v, k) << "\"";
        out << " );\n}\n";
    }
    for (int v = 0; v < net.size(); ++v) {
        const std::vector<int> parents = net.parentsOf(v);
        out << "potential ( " << variableName(v) << " |";
        for (int p : parents) out << " " << variableName(p);
        out << " )\n{\n  data = ";
        const std::vector<double>& t = net.tables[v];
        // One "(" per table level: parents, then the child's states.
        std::vector<int64_t> stride(parents.size() + 1, net.domains[v]);
        for (size_t i = parents.size(); i-- > 0;)
            stride[i] = stride[i + 1] * net.domains[parents[i]];
        for (size_t e = 0; e < t.size(); ++e) {
            for (size_t i = 0; i < stride.size(); ++i)
                if (static_cast<int64_t>(e) % stride[i] == 0) out << "(";
            out << " " << t[e];
            for (size_t i = stride.size(); i-- > 0;)
                if ((static_cast<int64_t>(e) + 1) % stride[i] == 0) out << ")";
            out << (e + 1 < t.size() ? " " : "");
        }
        out << ";\n}\n";
    }
}

// UAI evidence, the layout the formats without evidence of their own take.
inline void writeUaiEvidence(const FactorSpec& net, const std::string& fileName) {
    std::ofstream out(fileName);
    out << net.evidence.size();
    for (auto [v, x] : net.evidence) out << " " << v << " " << x;
    out << "\n";
}

inline void writeEvidence(const FactorSpec& net, const std::string& fileName) {
    std::ofstream out(fileName);
    out << "/\n" << net.evidence.size() << "\n";
    for (auto [v, x] : net.evidence) out << v << " " << x << "\n";
}

// The models the UAI tests name by their seed. A Markov network: n variables
// of domain 2..maxDomain, a chain of pairwise tables along a random order
// (left in two parts when seed % 3 is 0), `extra` tables of one to three
// variables and one constant table; `evidence` variables observed.
inline FactorSpec randomMarkov(unsigned seed, int n, int maxDomain, int extra, int evidence) {
    std::mt19937 rng(seed);
    ModelShape shape;
    shape.structure = ModelShape::Structure::Factors;
    shape.variables = n;
    shape.maxDomain = maxDomain;
    shape.chain = true;
    shape.splitChain = seed % 3 == 0;
    shape.tables = extra;
    shape.constant = true;
    shape.evidence = evidence;
    return randomModel(rng, shape);
}

// A Bayesian network: up to `parents` parents among the earlier variables,
// rows normalised, evidence on the likeliest values given the parents' picks
// (so it has positive probability).
inline FactorSpec randomBayes(unsigned seed, int n, int maxDomain, int parents, int evidence) {
    std::mt19937 rng(seed);
    ModelShape shape;
    shape.variables = n;
    shape.maxDomain = maxDomain;
    shape.maxParents = parents;
    shape.zeroShare = 0.05;
    shape.normalised = true;
    shape.evidence = evidence;
    shape.likelyEvidence = true;
    return randomModel(rng, shape);
}
