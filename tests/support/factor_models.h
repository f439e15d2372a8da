#pragma once

// Small random factor models as plain data, written in the UAI format and
// scored by plain enumeration, independently of the program's readers.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

struct FactorSpec {
    bool bayes = false;  // written with the BAYES header
    std::vector<int> domains;
    std::vector<std::vector<int>> scopes;  // as written; the last variable varies fastest
    std::vector<std::vector<double>> tables;
    std::vector<std::pair<int, int>> evidence;

    int size() const { return static_cast<int>(domains.size()); }

    // Product of the tables at the complete assignment x.
    double valueAt(const std::vector<int>& x) const {
        double product = 1;
        for (size_t f = 0; f < scopes.size(); ++f) {
            int64_t index = 0;
            for (int v : scopes[f]) index = index * domains[v] + x[v];
            product *= tables[f][index];
        }
        return product;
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

    // Largest value over the assignments that agree with the evidence.
    double bruteForceMpe() const {
        double best = 0;
        forEachAssignment([&](const std::vector<int>& x) { best = std::max(best, valueAt(x)); });
        return best;
    }

    // Its log10, exact for products beyond the double range too.
    double bruteForceLog10Mpe() const {
        double best = -HUGE_VAL;
        forEachAssignment(
            [&](const std::vector<int>& x) { best = std::max(best, log10ValueAt(x)); });
        return best;
    }

    // Calls visit with every complete assignment that agrees with the evidence.
    template <class Visit>
    void forEachAssignment(Visit visit) const {
        std::vector<int> x(size(), 0);
        for (auto [v, a] : evidence) x[v] = a;
        std::vector<bool> fixed(size(), false);
        for (auto [v, a] : evidence) fixed[v] = true;
        while (true) {
            visit(x);
            int v = size() - 1;
            for (; v >= 0; --v) {
                if (fixed[v]) continue;
                if (++x[v] < domains[v]) break;
                x[v] = 0;
            }
            if (v < 0) return;
        }
    }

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

inline int64_t scopeSize(const FactorSpec& m, const std::vector<int>& scope) {
    int64_t n = 1;
    for (int v : scope) n *= m.domains[v];
    return n;
}

// Entries in (0.05, 1), a few on coarse levels so that ties occur, some zero.
inline std::vector<double> randomEntries(std::mt19937& rng, int64_t size, double zeroShare) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> table(static_cast<size_t>(size));
    for (double& x : table) {
        const double u = unit(rng);
        if (u < zeroShare)
            x = 0.0;
        else if (u < zeroShare + 0.2)
            x = 0.5;
        else
            x = 0.05 + 0.95 * unit(rng);
    }
    return table;
}

// A Markov network: n variables of domain 2..maxDomain, a chain of pairwise
// factors so that it is connected (sometimes left as two parts), and extra
// factors of up to three variables listed in random order; some unary
// factors and one constant factor. `evidence` variables are observed.
inline FactorSpec randomMarkov(unsigned seed, int n, int maxDomain, int extra, int evidence) {
    std::mt19937 rng(seed);
    FactorSpec m;
    std::uniform_int_distribution<int> domain(2, maxDomain);
    for (int v = 0; v < n; ++v) m.domains.push_back(domain(rng));
    std::vector<int> order(n);
    for (int v = 0; v < n; ++v) order[v] = v;
    std::shuffle(order.begin(), order.end(), rng);
    const bool split = seed % 3 == 0;
    for (int i = 1; i < n; ++i)
        if (!(split && i == n / 2)) m.scopes.push_back({order[i], order[i - 1]});
    std::uniform_int_distribution<int> arity(1, 3);
    for (int e = 0; e < extra; ++e) {
        std::vector<int> vars = order;
        std::shuffle(vars.begin(), vars.end(), rng);
        vars.resize(std::min(n, arity(rng)));
        m.scopes.push_back(vars);
    }
    m.scopes.push_back({});
    for (const auto& s : m.scopes) m.tables.push_back(randomEntries(rng, scopeSize(m, s), 0.1));
    std::vector<int> observed = order;
    std::shuffle(observed.begin(), observed.end(), rng);
    for (int i = 0; i < evidence && i < n; ++i) {
        const int v = observed[i];
        m.evidence.push_back({v, static_cast<int>(rng() % m.domains[v])});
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

// A Bayesian network: variable v has up to `parents` parents among the
// variables before it, its table normalised over its own values; the
// evidence takes the likeliest value of each variable given its parents'
// picks, so it has positive probability.
inline FactorSpec randomBayes(unsigned seed, int n, int maxDomain, int parents, int evidence) {
    std::mt19937 rng(seed);
    FactorSpec m;
    m.bayes = true;
    std::uniform_int_distribution<int> domain(2, maxDomain);
    for (int v = 0; v < n; ++v) m.domains.push_back(domain(rng));
    std::vector<int> sample(n, 0);
    for (int v = 0; v < n; ++v) {
        std::vector<int> scope;
        for (int u = 0; u < v; ++u) scope.push_back(u);
        std::shuffle(scope.begin(), scope.end(), rng);
        scope.resize(std::min<size_t>(scope.size(), rng() % (parents + 1)));
        scope.push_back(v);
        std::vector<double> table = randomEntries(rng, scopeSize(m, scope), 0.05);
        const int d = m.domains[v];
        for (size_t row = 0; row < table.size(); row += d) {
            double sum = 0;
            for (int a = 0; a < d; ++a) sum += table[row + a];
            if (sum == 0) table[row] = sum = 1;
            for (int a = 0; a < d; ++a) table[row + a] /= sum;
        }
        int64_t row = 0;
        for (size_t i = 0; i + 1 < scope.size(); ++i)
            row = row * m.domains[scope[i]] + sample[scope[i]];
        int pick = 0;
        for (int a = 0; a < d; ++a)
            if (table[row * d + a] > table[row * d + pick]) pick = a;
        sample[v] = pick;
        m.scopes.push_back(scope);
        m.tables.push_back(std::move(table));
    }
    std::vector<int> vars(n);
    for (int v = 0; v < n; ++v) vars[v] = v;
    std::shuffle(vars.begin(), vars.end(), rng);
    for (int i = 0; i < evidence && i < n; ++i) m.evidence.push_back({vars[i], sample[vars[i]]});
    return m;
}
