#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "model/function.h"
#include "model/problem.h"

// Calls visit with every complete assignment that agrees with the evidence:
// plain nested enumeration, the last variable fastest.
template <class Visit>
void forEachAssignment(const Problem& p, Visit visit) {
    const int n = p.numVars;
    std::vector<int> x(n, 0);
    for (int v = 0; v < n; ++v)
        if (p.evidence[v]) x[v] = p.value[v];
    while (true) {
        visit(x);
        int v = n - 1;
        for (; v >= 0; --v) {
            if (p.evidence[v]) continue;
            if (++x[v] < p.domainSizes[v]) break;
            x[v] = 0;
        }
        if (v < 0) return;
    }
}

// Table f's entry at the complete assignment x.
inline double entryAt(const Problem& p, const Function& f, const std::vector<int>& x) {
    int64_t index = 0;
    for (int v : f.scope) index = index * p.domainSizes[v] + x[v];
    return f.table[index];
}

// Exhaustive reference for the MPE value: the largest product of all tables
// over every complete assignment that agrees with the evidence, times the
// global constant. Independent of every solver.
inline double bruteForceMpe(const Problem& p) {
    double best = 0;
    forEachAssignment(p, [&](const std::vector<int>& x) {
        double prod = 1;
        for (const auto& f : p.functions) prod *= entryAt(p, *f, x);
        best = std::max(best, prod);
    });
    return best * p.globalConstant;
}

// The same as a base-10 logarithm, summed table by table, so that a value
// beyond the range of a double keeps its exponent; minus infinity when every
// assignment has value 0.
inline double bruteForceLog10Mpe(const Problem& p) {
    double best = -HUGE_VAL;
    forEachAssignment(p, [&](const std::vector<int>& x) {
        double sum = 0;
        for (const auto& f : p.functions) sum += std::log10(entryAt(p, *f, x));
        best = std::max(best, sum);
    });
    return best + std::log10(p.globalConstant);
}

// The product of all tables at the complete assignment x (evidence is not
// consulted).
inline double assignmentValue(const Problem& p, const std::vector<int>& x) {
    double product = 1;
    for (const auto& f : p.functions) product *= entryAt(p, *f, x);
    return product;
}

inline bool closeRelative(double a, double b, double tolerance = 1e-9) {
    double scale = std::max(std::abs(a), std::abs(b));
    return std::abs(a - b) <= tolerance * (scale > 0 ? scale : 1);
}
