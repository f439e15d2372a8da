#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "model/function.h"
#include "model/problem.h"

// Exhaustive reference for the MPE value: the largest product of all tables
// over every complete assignment that agrees with the evidence, times the
// global constant. Independent of every solver: plain nested enumeration.
inline double bruteForceMpe(const Problem& p) {
    const int n = p.numVars;
    std::vector<int> x(n, 0);
    for (int v = 0; v < n; ++v)
        if (p.evidence[v]) x[v] = p.value[v];
    double best = 0;
    while (true) {
        double prod = 1;
        for (const auto& f : p.functions) {
            int64_t index = 0;
            for (int v : f->scope) index = index * p.domainSizes[v] + x[v];
            prod *= f->table[index];
        }
        if (prod > best) best = prod;
        int v = n - 1;
        for (; v >= 0; --v) {
            if (p.evidence[v]) continue;
            if (++x[v] < p.domainSizes[v]) break;
            x[v] = 0;
        }
        if (v < 0) break;
    }
    return best * p.globalConstant;
}

// The product of all tables at the complete assignment x (evidence is not
// consulted).
inline double assignmentValue(const Problem& p, const std::vector<int>& x) {
    double product = 1;
    for (const auto& f : p.functions) {
        int64_t index = 0;
        for (int v : f->scope) index = index * p.domainSizes[v] + x[v];
        product *= f->table[index];
    }
    return product;
}

inline bool closeRelative(double a, double b, double tolerance = 1e-9) {
    double scale = std::max(std::abs(a), std::abs(b));
    return std::abs(a - b) <= tolerance * (scale > 0 ? scale : 1);
}
