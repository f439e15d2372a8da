#pragma once

#include <gtest/gtest.h>

#include "model/function.h"

// Every row (consecutive entries over the child, the last scope variable) is a
// distribution with positive entries.
inline void expectDistributionRows(const Function& f, int childDomain) {
    ASSERT_EQ(f.tableSize % childDomain, 0);
    for (int r = 0; r < f.tableSize / childDomain; ++r) {
        double sum = 0;
        for (int j = 0; j < childDomain; ++j) {
            const double e = f.table[r * childDomain + j];
            EXPECT_GT(e, 0) << "row " << r << " entry " << j;
            sum += e;
        }
        EXPECT_NEAR(sum, 1.0, 1e-12) << "row " << r;
    }
}
