#include <algorithm>
#include <cmath>

#include "base/random.h"
#include "model/function.h"
#include "model/problem.h"

namespace {

// Entries of `row` := randomReal() + 0.0001, divided by their sum.
void fillRandomRow(double* row, int size) {
    double sum = 0;
    for (int j = 0; j < size; ++j) {
        row[j] = randomReal() + 0.0001;
        sum += row[j];
    }
    for (int j = 0; j < size; ++j) row[j] /= sum;
}

// Sets a two-valued row to (first, second); a child of domain size 1 keeps only
// the first entry, a larger child keeps zeros beyond the second.
void setPair(double* row, int size, double first, double second) {
    row[0] = first;
    if (size > 1) row[1] = second;
}

}  // namespace

// The child is the last scope variable, so a row is one configuration of the
// other scope variables (the parents) and its entries are consecutive. Rows
// are visited in table order; the owner's assignment is left alone.
void Function::fillRandomTable(int type, int percent) {
    allocateTable(0);
    if (tableSize == 0) return;
    const Problem& p = *owner_;
    const int childDomain = arity == 0 ? 1 : p.domainSizes[scope[arity - 1]];
    const int parents = arity == 0 ? 0 : arity - 1;
    const int rows = tableSize / childDomain;

    // Number of parents with a nonzero value in the row starting at `base`.
    auto nonzeroParents = [&](int base) {
        int count = 0;
        for (int i = 0; i < parents; ++i)
            if ((base / stride_[i]) % p.domainSizes[scope[i]] != 0) ++count;
        return count;
    };

    for (int r = 0; r < rows; ++r) {
        double* row = table.data() + r * childDomain;
        switch (type) {
            case 0:
                fillRandomRow(row, childDomain);
                break;
            case 1:
                if (randomReal() < percent * 0.01)
                    row[randomInt(childDomain)] = 1;
                else
                    fillRandomRow(row, childDomain);
                break;
            case 2: {
                const double first =
                    std::min(1.0, 0.01 * std::pow(p.channelNoise, nonzeroParents(r * childDomain)));
                setPair(row, childDomain, first, 1 - first);
                break;
            }
            case 4:
                if (parents == 0)
                    std::fill(row, row + childDomain, 1.0 / childDomain);
                else if (parents == 1 && r < childDomain)
                    row[r] = 1;
                break;
            case 5:
                if (parents >= 2) {
                    const bool odd = nonzeroParents(r * childDomain) % 2 == 1;
                    setPair(row, childDomain, odd ? 0 : 1, odd ? 1 : 0);
                }
                break;
            default:
                return;
        }
    }
}

// Draws tuples uniformly until floor(tightness% of the table) distinct entries
// hold a cost; a draw that hits a costed entry is repeated without counting.
// The count is capped at the table size so that the loop always ends.
void Function::fillRandomCosts(int tightness, int maxCost) {
    allocateTable(0);
    const double wanted = std::floor(tightness * 0.01 * tableSize);
    const int count = wanted <= 0 ? 0 : wanted >= tableSize ? tableSize : static_cast<int>(wanted);
    const Problem& p = *owner_;
    for (int made = 0; made < count;) {
        int index = 0;
        for (int i = 0; i < arity; ++i) index += randomInt(p.domainSizes[scope[i]]) * stride_[i];
        if (table[index] > 0) continue;
        table[index] = maxCost <= 1 ? 1 : randomInt(maxCost) + 1;
        ++made;
    }
}
