#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "model/table_algebra.h"

// The form in which the engines carry values ("scaled" values). A probability
// (combination by product) is carried as its base-10 logarithm, and zero as
// minus infinity, so that the product of any number of table entries stays
// representable however small it is; a cost (combination by sum) is carried
// as it is. In both forms the combination is an addition, max and min keep
// their order because the logarithm is increasing, and the identity of the
// combination is 0. Model tables stay in the model's scale; the engines
// convert an entry once, when they take the table.

constexpr double kLogZero = -std::numeric_limits<double>::infinity();

// The scaled form of a model value. A probability that is not positive is
// impossible and becomes minus infinity.
inline double toScaled(int combine, double v) {
    if (combine != kProduct) return v;
    return v > 0 ? std::log10(v) : kLogZero;
}

// The model value of a scaled one. A probability below the double range
// comes back as 0: callers that must not lose it keep the scaled form.
inline double fromScaled(int combine, double s) {
    return combine == kProduct ? std::pow(10.0, s) : s;
}

// Combination of scaled values: the product of probabilities or the sum of
// costs. Minus infinity (a zero probability) absorbs.
inline double combineScaled(double a, double b) { return a + b; }

constexpr double kScaledIdentity = 0.0;

// The scaled value "below every value" that max starts from: a zero
// probability; costs keep -1. Min starts at 2147483647 and a sum at zero.
inline double scaledInitial(int combine, int elim) {
    if (elim == kElimMin) return kMinInitial;
    if (combine == kProduct) return kLogZero;
    return elim == kElimMax ? -1.0 : 0.0;
}

// Whether a exceeds b by more than rounding. The same product reached by
// sums of logarithms in different orders differs in its last bits, so a
// bound that ties with a value in exact arithmetic must not count as better
// than it.
inline bool exceedsScaled(double a, double b) {
    if (b == kLogZero) return a > b;
    return a > b + 1e-12 * std::max(1.0, std::fabs(b));
}

// log10(10^a + 10^b) without leaving the double range.
inline double logSum10(double a, double b) {
    if (a < b) std::swap(a, b);
    if (b == kLogZero) return a;
    return a + std::log10(1.0 + std::pow(10.0, b - a));
}

// Folds c into the accumulator g. Max and min replace only on strict
// improvement.
inline void foldScaled(int combine, int elim, double& g, double c) {
    if (elim == kElimMax) {
        if (g < c) g = c;
    } else if (elim == kElimMin) {
        if (c < g) g = c;
    } else if (elim == kElimSum) {
        g = combine == kProduct ? logSum10(g, c) : g + c;
    }
}
