#include "model/table_pool.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

constexpr size_t kLarge = 1 << 16;  // entries; large enough to be kept

TEST(TablePool, HandsBackAKeptTableOfAFittingSize) {
    TablePool pool;
    std::vector<double> a = pool.take(kLarge);
    const double* storage = a.data();
    pool.give(std::move(a));
    EXPECT_EQ(pool.keptBytes(), kLarge * sizeof(double));

    // A little smaller still fits, truncated; the pool is empty after.
    std::vector<double> b = pool.take(kLarge - kLarge / 8);
    EXPECT_EQ(b.data(), storage);
    EXPECT_EQ(b.size(), kLarge - kLarge / 8);
    EXPECT_EQ(pool.keptBytes(), 0u);

    // Much smaller would waste the block: a table of its own.
    pool.give(std::move(b));
    std::vector<double> c = pool.take(kLarge / 2);
    EXPECT_NE(c.data(), storage);
    EXPECT_EQ(c.size(), kLarge / 2);
}

TEST(TablePool, SmallTablesAreNotKept) {
    TablePool pool;
    pool.give(pool.take(100));
    pool.give(std::vector<double>(7, 1.0));
    EXPECT_EQ(pool.keptBytes(), 0u);
}

// A larger table than any before frees kept ones that would take the pool
// past its most, unless the owner expects that much to be needed.
TEST(TablePool, KeepsNoMoreThanThePeakOrTheExpectedNeed) {
    TablePool pool;
    pool.give(pool.take(kLarge));
    std::vector<double> big = pool.take(2 * kLarge);
    EXPECT_EQ(pool.keptBytes(), 0u);

    TablePool expecting;
    expecting.expect(3.0 * kLarge * sizeof(double));
    expecting.give(expecting.take(kLarge));
    std::vector<double> bigToo = expecting.take(2 * kLarge);
    EXPECT_EQ(expecting.keptBytes(), kLarge * sizeof(double));

    expecting.release();
    EXPECT_EQ(expecting.keptBytes(), 0u);
}

}  // namespace
