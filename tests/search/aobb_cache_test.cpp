// Context caching: which variables are cached under each scheme, the cache
// table, key strings, the key hash and the cache statistics.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/value_scale.h"
#include "search/aobb/aobb_solver.h"
#include "search/aobb/cache_table.h"
#include "search/common/hash_context.h"

// Fills a cache table directly, which no search of an uncached variable does.
struct AobbSolverProbe {
    static CacheTable& cache(AobbSolver& s, int X) { return s.caches[X]; }
};

namespace {

// Tree 0 -> 1 -> {2 -> 3, 4 -> 5} with contexts written by hand (the
// variable first, then its ancestors nearest first):
//   0: 0        1: 1 0      2: 2 1 0
//   3: 3 2 0    4: 4 1      5: 5 4 0
// 1 and 2 contain their parent's context; 3 and 5 skip their grandparent 1.
void setUpTree(AobbSolver& s, std::vector<int> domains = {2, 2, 2, 2, 2, 2}) {
    s.numVars = 6;
    s.maxDomainSize = 3;
    s.allocateVariableArrays();
    s.domainSizes = std::move(domains);
    s.parentOf = {-1, 0, 1, 2, 1, 4};
    s.contextList = {{0}, {1, 0}, {2, 1, 0}, {3, 2, 0}, {4, 1}, {5, 4, 0}};
}

std::vector<int> cachedVariables(const AobbSolver& s) {
    std::vector<int> out;
    for (int v = 0; v < s.cacheTableCount(); ++v)
        if (s.cacheTable(v).cached) out.push_back(v);
    return out;
}

TEST(CacheSelection, ClassicCachesContextsWithinTheBound) {
    struct Case {
        int cBound;
        std::vector<int> cached;
    };
    const Case cases[] = {
        {-1, {}},
        {0, {}},
        {1, {0}},
        {2, {0, 4}},        // 3 has three entries
        {3, {0, 3, 4, 5}},  // 1 and 2 never: the parent's context is inside theirs
        {100, {0, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cBound);
        AobbSolver s(0, kProduct, kElimMax);
        setUpTree(s);
        s.selectCachedClassic(c.cBound);
        EXPECT_EQ(cachedVariables(s), c.cached);
        EXPECT_EQ(s.cachedCount(), static_cast<int>(c.cached.size()));
    }
}

TEST(CacheSelection, AdaptiveCachesOnContextPrefixesWithResetLists) {
    AobbSolver s(0, kProduct, kElimMax);
    setUpTree(s);
    s.selectCachedAdaptive(2);
    // 3 keeps (3, 2) and 5 keeps (5, 4): an ancestor outside the prefix (1)
    // lies below the first dropped variable 0, so both reset when 0 changes.
    // 2 keeps (2, 1) with nothing between 1 and 0: a table that empties
    // whenever 0 changes could never be hit, so 2 is not cached.
    EXPECT_EQ(cachedVariables(s), (std::vector<int>{0, 3, 4, 5}));
    EXPECT_EQ(s.contextList[3], (std::vector<int>{3, 2}));
    EXPECT_EQ(s.contextList[5], (std::vector<int>{5, 4}));
    EXPECT_EQ(s.contextList[2], (std::vector<int>{2, 1, 0}));
    ASSERT_EQ(s.secondContextList.size(), 6u);
    EXPECT_EQ(s.secondContextList[0], (std::vector<int>{3, 5}));
    for (int v = 1; v < 6; ++v) EXPECT_TRUE(s.secondContextList[v].empty()) << v;

    for (int cBound : {0, -1}) {
        AobbSolver none(0, kProduct, kElimMax);
        setUpTree(none);
        none.selectCachedAdaptive(cBound);
        EXPECT_TRUE(cachedVariables(none).empty()) << cBound;
        EXPECT_EQ(none.contextList[5], (std::vector<int>{5, 4, 0})) << cBound;
    }
}

TEST(CacheSelection, AdaptiveWithShortContextsDecidesLikeClassic) {
    AobbSolver classic(0, kProduct, kElimMax);
    AobbSolver adaptive(0, kProduct, kElimMax);
    setUpTree(classic);
    setUpTree(adaptive);
    classic.selectCachedClassic(3);
    adaptive.selectCachedAdaptive(3);
    EXPECT_EQ(cachedVariables(adaptive), cachedVariables(classic));
    EXPECT_EQ(adaptive.contextList, classic.contextList);
    for (const std::vector<int>& list : adaptive.secondContextList) EXPECT_TRUE(list.empty());
}

TEST(CacheTable, KeepsTheFirstValueOfAKey) {
    CacheTable t;
    const std::string key = "x1=0x0=1";
    EXPECT_EQ(t.lookup(hashContext(key), key), -1.0);
    t.store(hashContext(key), key, 0.25);
    t.store(hashContext(key), key, 0.75);
    EXPECT_EQ(t.lookup(hashContext(key), key), 0.25);
    EXPECT_EQ(t.size(), 1u);
    t.clear();
    EXPECT_EQ(t.size(), 0u);
    EXPECT_EQ(t.lookup(hashContext(key), key), -1.0);
}

TEST(CacheTable, TellsKeysApartByTheirText) {
    // Equal hashes (forced here) and keys that are prefixes of each other,
    // through enough growth that every entry has been moved.
    CacheTable t;
    std::vector<std::string> keys;
    for (int i = 0; i < 500; ++i)
        keys.push_back("x" + std::to_string(i % 7) + "=" + std::to_string(i));
    auto hashOf = [&keys](int i) { return i % 3 == 0 ? 42u : hashContext(keys[i]); };
    for (int i = 0; i < 500; ++i) t.store(hashOf(i), keys[i], i);
    EXPECT_EQ(t.size(), 500u);
    for (int i = 0; i < 500; ++i)
        EXPECT_EQ(t.lookup(hashOf(i), keys[i]), static_cast<double>(i)) << keys[i];
    EXPECT_EQ(t.lookup(42u, "x0=1"), -1.0);
    EXPECT_EQ(t.lookup(hashContext("x0=10"), "x0=10"), -1.0);
}

TEST(AobbCache, UncachedVariablesNeitherAnswerNorStore) {
    AobbSolver s(0, kProduct, kElimMax);
    setUpTree(s);
    s.selectCachedClassic(2);  // 0 and 4 cached, 1 not
    const std::string key = "x1=1x0=0";
    const uint32_t h = hashContext(key);
    s.cacheStore(1, h, key, 0.5);
    EXPECT_EQ(s.cacheTable(1).size(), 0u);
    AobbSolverProbe::cache(s, 1).store(h, key, 0.5);
    EXPECT_EQ(s.cacheLookup(1, h, key), kLogZero);
    EXPECT_EQ(s.cacheTable(1).size(), 1u);
    s.resetCache(1);
    EXPECT_EQ(s.cacheTable(1).size(), 1u);

    s.cacheStore(4, h, key, 0.125);
    EXPECT_EQ(s.cacheLookup(4, h, key), 0.125);
    s.resetCache(4);
    EXPECT_EQ(s.cacheLookup(4, h, key), kLogZero);
}

TEST(AobbCache, StatisticsCountCachedEntriesOverTheirContextSpace) {
    // Domains: variable 2 has three values. Classic, c-bound 3: cached 0, 3,
    // 4, 5 with context spaces 2, 2*3*2, 2*2, 2*2*2 = 26 tuples.
    AobbSolver s(0, kProduct, kElimMax);
    setUpTree(s, {2, 2, 3, 2, 2, 2});
    s.selectCachedClassic(3);
    EXPECT_EQ(s.cacheFillPercentage(), 0.0);
    const std::vector<std::pair<int, std::string>> stores = {
        {0, "x0=0"},         {0, "x0=1"},         {3, "x3=0x2=0x0=0"},
        {3, "x3=1x2=2x0=0"}, {3, "x3=1x2=2x0=1"}, {1, "x1=0x0=0"}};
    for (const auto& [v, key] : stores) s.cacheStore(v, hashContext(key), key, 0.5);
    EXPECT_EQ(s.cacheBytesEstimate(), 8.0 * 5);
    EXPECT_DOUBLE_EQ(s.cacheFillPercentage(), 100.0 * 5 / 26);

    // Adaptive, c-bound 2: the cut contexts of 3 (3 2) and 5 (5 4) count.
    AobbSolver a(0, kProduct, kElimMax);
    setUpTree(a, {2, 2, 3, 2, 2, 2});
    a.selectCachedAdaptive(2);
    a.cacheStore(3, hashContext("x3=0x2=1"), "x3=0x2=1", 0.5);
    EXPECT_DOUBLE_EQ(a.cacheFillPercentage(), 100.0 * 1 / (2 + 6 + 4 + 4));

    // Nothing cached: an empty cache rather than 0 / 0.
    AobbSolver none(0, kProduct, kElimMax);
    setUpTree(none);
    none.selectCachedClassic(0);
    EXPECT_EQ(none.cacheFillPercentage(), 0.0);
    EXPECT_EQ(none.cacheBytesEstimate(), 0.0);
}

TEST(AobbCache, KeyListsTheContextInOrderWithTheNodesOwnValue) {
    AobbSolver s(0, kProduct, kElimMax);
    s.numVars = 13;
    s.maxDomainSize = 12;
    s.allocateVariableArrays();
    s.contextList.assign(13, {});
    s.contextList[4] = {4, 2, 0};
    s.contextList[1] = {1};
    s.contextList[3] = {3, 12};
    s.value[4] = 0;  // the key uses the value asked for, not the assignment
    s.value[2] = 0;
    s.value[0] = 3;
    s.value[12] = 10;
    EXPECT_EQ(s.andKey(4, 1), "x4=1x2=0x0=3");
    EXPECT_EQ(s.andKey(1, 1), "x1=1");
    EXPECT_EQ(s.andKey(3, 11), "x3=11x12=10");
}

// lookup2 written out from its description: 12-byte blocks read little-endian
// into a, b, c and mixed; the length added to c; the remaining bytes added to
// a, b and the upper three bytes of c; one last mix.
uint32_t referenceLookup2(const std::string& text, uint32_t initial) {
    auto mixRounds = [](uint32_t& a, uint32_t& b, uint32_t& c) {
        const int shifts[9] = {13, 8, 13, 12, 16, 5, 3, 10, 15};
        uint32_t* regs[3] = {&a, &b, &c};
        for (int round = 0; round < 9; ++round) {
            uint32_t& x = *regs[round % 3];
            uint32_t& y = *regs[(round + 1) % 3];
            uint32_t& z = *regs[(round + 2) % 3];
            x -= y;
            x -= z;
            // Rounds on b shift left, the others right.
            if (round % 3 == 1)
                x ^= z << shifts[round];
            else
                x ^= z >> shifts[round];
        }
    };
    const auto* k = reinterpret_cast<const unsigned char*>(text.data());
    const uint32_t length = static_cast<uint32_t>(text.size());
    uint32_t a = 0x9e3779b9u, b = 0x9e3779b9u, c = initial;
    uint32_t at = 0;
    auto word = [&](uint32_t i) {
        uint32_t w = 0;
        for (int j = 3; j >= 0; --j) w = (w << 8) | k[i + j];
        return w;
    };
    for (; length - at >= 12; at += 12) {
        a += word(at);
        b += word(at + 4);
        c += word(at + 8);
        mixRounds(a, b, c);
    }
    c += length;
    for (uint32_t i = 0; at + i < length; ++i) {
        const uint32_t byte = k[at + i];
        if (i < 4)
            a += byte << (8 * i);
        else if (i < 8)
            b += byte << (8 * (i - 4));
        else
            c += byte << (8 * (i - 7));
    }
    mixRounds(a, b, c);
    return c;
}

TEST(HashContext, IsLookup2StartedAtTheGoldenRatio) {
    const std::vector<std::string> texts = {"",
                                            "a",
                                            "x0=1",
                                            "x4=1x2=0x0=",
                                            "x4=1x2=0x0=3",
                                            "x4=1x2=0x0=3x",
                                            "x12=1x3=0x7=2x10=1x11=0x0",
                                            "x12=1x3=0x7=2x10=1x11=0x0=1x5=2x6=0"};
    ASSERT_EQ(texts[4].size(), 12u);
    ASSERT_EQ(texts[6].size(), 25u);
    for (const std::string& t : texts) {
        SCOPED_TRACE(t);
        EXPECT_EQ(hashContext(t), referenceLookup2(t, 0x9e3779b9u));
        const auto* bytes = reinterpret_cast<const unsigned char*>(t.data());
        EXPECT_EQ(hashContext(bytes, static_cast<uint32_t>(t.size()), 7u), referenceLookup2(t, 7u));
    }
    EXPECT_NE(hashContext("x4=1x2=0x0=3"), hashContext("x4=1x2=0x0=4"));
}

}  // namespace
