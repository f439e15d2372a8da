/*
 * Tests the random, grid and coding network generators and fillAllTables. The checks cover
 * structure (ids, names, arities, acyclic parent-to-child edges), exact scopes and tables,
 * reproducibility and the rejection of bad arguments. The helpers isAcyclic, expectWellFormed,
 * scopesOf and parityOf are shared by several tests. The replay tests first call resetRandomState
 * and generate, then use fresh random objects to redraw the sequence they expect the generator to
 * have consumed. They therefore break if a generator changes the order or the number of its draws.
 */
#include "generators/generators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "base/random.h"
#include "generators/table_checks.h"
#include "model/function.h"
#include "model/problem.h"

namespace {

// Kahn's algorithm over the edges parent -> child of every function.
bool isAcyclic(const Problem& p) {
    // Every scope variable except the last is a parent of the last one. childrenOf lists these
    // edges and parentCount counts each child's incoming edges, so a repeated parent is counted
    // and later decremented the same number of times.
    std::vector<std::vector<int>> childrenOf(p.numVars);
    std::vector<int> parentCount(p.numVars, 0);
    for (const auto& f : p.functions)
        for (int i = 0; i + 1 < f->arity; ++i) {
            childrenOf[f->scope[i]].push_back(f->lastVariable());
            ++parentCount[f->lastVariable()];
        }
    // Only variables with no parents start out ready; the order in which they are popped does not
    // change the result.
    std::vector<int> ready;
    for (int v = 0; v < p.numVars; ++v)
        if (parentCount[v] == 0) ready.push_back(v);
    int removed = 0;
    while (!ready.empty()) {
        const int v = ready.back();
        ready.pop_back();
        ++removed;
        for (int c : childrenOf[v])
            if (--parentCount[c] == 0) ready.push_back(c);
    }
    // Variables on a cycle never reach a parent count of zero. For example, functions {0,1} and
    // {1,0} leave nothing ready, so removed stays 0 while numVars is 2.
    return removed == p.numVars;
}

// What every generator promises about the functions and names it creates.
void expectWellFormed(const Problem& p) {
    // These are assertions because the loops below index functions and names by these counts.
    ASSERT_EQ(p.numFunctions, static_cast<int>(p.functions.size()));
    ASSERT_EQ(static_cast<int>(p.names.variables.size()), p.numVars);
    // Names are "node_" followed by the index, so variable 3 must be named node_3.
    for (int v = 0; v < p.numVars; ++v) EXPECT_EQ(p.names.variable(v), "node_" + std::to_string(v));
    for (int i = 0; i < p.numFunctions; ++i) {
        const Function& f = *p.functions[i];
        EXPECT_EQ(f.id, i);
        EXPECT_EQ(f.kind, 0);
        EXPECT_EQ(f.owner(), &p);
        EXPECT_LE(f.arity, p.maxArity);
        EXPECT_EQ(f.tableSize, f.computeTableSize());
    }
}

std::vector<std::vector<int>> scopesOf(const Problem& p) {
    std::vector<std::vector<int>> scopes;
    for (const auto& f : p.functions) scopes.push_back(f->scope);
    return scopes;
}

// XOR of the bits of every scope variable except the last, with bits indexed by variable; parents
// holding 1, 1 and 0 give 0.
int parityOf(const Function& f, const std::vector<int>& bits) {
    int odd = 0;
    for (int i = 0; i + 1 < f.arity; ++i) odd ^= bits[f.scope[i]];
    return odd;
}

}  // namespace

// With c = 0 no variable gets parents, so function v is a unary table over v alone. maxArity still
// reports p + 1 = 3 even though no function reaches that arity.
TEST(RandomNetwork, WithoutChildrenEveryVariableGetsAUnaryDistribution) {
    resetRandomState();
    Problem p(0);
    ASSERT_TRUE(generateRandomNetwork(p, 7, 3, 2, 0));
    ASSERT_TRUE(fillAllTables(p, 0));
    expectWellFormed(p);
    EXPECT_EQ(p.numVars, 7);
    EXPECT_EQ(p.maxDomainSize, 3);
    EXPECT_EQ(p.maxArity, 3);
    for (int v = 0; v < 7; ++v) {
        SCOPED_TRACE(v);
        EXPECT_EQ(p.domainSizes[v], 3);
        // A value of -1 marks a variable with no assignment.
        EXPECT_EQ(p.value[v], -1);
        EXPECT_FALSE(p.isEvidence(v));
        EXPECT_EQ(p.functions[v]->scope, std::vector<int>{v});
        expectDistributionRows(*p.functions[v], 3);
    }
}

TEST(RandomNetwork, ChildrenGetDistinctParentsAndTheNetworkIsAcyclic) {
    struct Case {
        int n, k, p, c;
    };
    // The cases include the largest accepted child count c = n - p (10,2,3,7 and 40,2,2,38), p = n
    // - 1 (5,2,4,1), and p = 0, where the child count is not checked.
    const Case cases[] = {{10, 2, 2, 8}, {10, 2, 3, 7}, {30, 3, 4, 20}, {5, 2, 4, 1},
                          {12, 2, 0, 5}, {6, 2, 1, 5},  {40, 2, 2, 38}};
    // The state is reset only once, so the 25 instances of each case take successive draws and get
    // different networks.
    resetRandomState();
    for (const Case& c : cases) {
        for (int instance = 0; instance < 25; ++instance) {
            SCOPED_TRACE("n=" + std::to_string(c.n) + " p=" + std::to_string(c.p) +
                         " c=" + std::to_string(c.c) + " instance " + std::to_string(instance));
            Problem p(0);
            ASSERT_TRUE(generateRandomNetwork(p, c.n, c.k, c.p, c.c));
            expectWellFormed(p);
            ASSERT_EQ(p.numFunctions, c.n);
            int children = 0;
            for (int v = 0; v < c.n; ++v) {
                const Function& f = *p.functions[v];
                EXPECT_EQ(f.lastVariable(), v);
                // The parents are the scope without its last entry. They must be strictly
                // increasing, which means sorted and distinct, and must not include the child
                // itself.
                std::vector<int> parents(f.scope.begin(), f.scope.end() - 1);
                EXPECT_TRUE(std::adjacent_find(parents.begin(), parents.end(),
                                               std::greater_equal<int>()) == parents.end())
                    << "parents not strictly increasing";
                EXPECT_EQ(std::count(parents.begin(), parents.end(), v), 0);
                EXPECT_TRUE(f.arity == 1 || f.arity == c.p + 1) << "arity " << f.arity;
                if (f.arity > 1) ++children;
            }
            // With p = 0 a child has arity 1 and cannot be told apart from a root, so the count is
            // only checked when p > 0.
            if (c.p > 0) {
                EXPECT_EQ(children, c.c);
            }
            EXPECT_TRUE(isAcyclic(p));
        }
    }
}

// Replays the generator's draw order: the shuffle, then the children with their parents, then the
// table entries.
TEST(RandomNetwork, DrawsPermutationChildrenParentsThenTables) {
    const int n = 6, p = 2, c = 3;
    resetRandomState();
    Problem problem(0);
    ASSERT_TRUE(generateRandomNetwork(problem, n, 2, p, c));
    ASSERT_TRUE(fillAllTables(problem, 0));

    UniformRandom u;
    std::vector<int> perm(n);
    std::iota(perm.begin(), perm.end(), 0);
    // Each position is swapped with a uniform index over all n positions. Any change to this loop
    // shifts every later draw.
    for (int i = 0; i < n; ++i) std::swap(perm[i], perm[u.nextInt(n)]);
    std::vector<std::vector<int>> expected(n);
    for (int v = 0; v < n; ++v) expected[v] = {v};
    for (int made = 0; made < c;) {
        // Only permutation positions 0 to n-p-1 can hold a child, which leaves at least p later
        // positions for its parents. With n = 6 and p = 2 this is nextInt(4).
        const int at = u.nextInt(n - p);
        const int v = perm[at];
        // A draw that lands on an existing child is still consumed, but made is not advanced, so
        // the loop draws again.
        if (expected[v].size() > 1) continue;
        std::vector<int> parents;
        while (static_cast<int>(parents.size()) < p) {
            // Parents come from the n-1-at positions after the child; at = 3 gives nextInt(2) over
            // positions 4 and 5. Because every parent lies later in the permutation than its
            // child, the network cannot contain a cycle.
            const int w = perm[at + 1 + u.nextInt(n - 1 - at)];
            if (std::find(parents.begin(), parents.end(), w) == parents.end()) parents.push_back(w);
        }
        // Scopes hold the sorted parents followed by the child.
        std::sort(parents.begin(), parents.end());
        parents.push_back(v);
        expected[v] = parents;
        ++made;
    }
    EXPECT_EQ(scopesOf(problem), expected);

    // The tables are filled in function order with the draws that follow.
    const double a = u.nextReal() + 0.0001;
    const double b = u.nextReal() + 0.0001;
    // Each two-entry row gets two draws, each raised by 0.0001 so that no entry is zero, and both
    // are divided by their sum. Draws of 0.3 and 0.1 give 0.3001/0.4002 and 0.1001/0.4002.
    EXPECT_DOUBLE_EQ(problem.functions[0]->table[0], a / (a + b));
    EXPECT_DOUBLE_EQ(problem.functions[0]->table[1], b / (a + b));
}

TEST(GridNetwork, ScopesFollowTheLeftAndUpperNeighbours) {
    struct Case {
        int rows, cols;
        std::vector<std::vector<int>> scopes;
    };
    // Cells are numbered row by row. A scope lists the left neighbour, then the upper neighbour,
    // then the cell: cell 4 in a 2x3 grid gives {3,1,4}. A grid with 0 rows gives no variables and
    // no functions.
    const Case cases[] = {
        {1, 1, {{0}}},
        {2, 2, {{0}, {0, 1}, {0, 2}, {2, 1, 3}}},
        {1, 3, {{0}, {0, 1}, {1, 2}}},
        {3, 1, {{0}, {0, 1}, {1, 2}}},
        {2, 3, {{0}, {0, 1}, {1, 2}, {0, 3}, {3, 1, 4}, {4, 2, 5}}},
        {0, 4, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.cols));
        Problem p(0);
        ASSERT_TRUE(generateGridNetwork(p, c.rows, c.cols, 3));
        expectWellFormed(p);
        EXPECT_EQ(p.numVars, c.rows * c.cols);
        EXPECT_EQ(p.maxArity, 3);
        EXPECT_EQ(p.domainSizes, std::vector<int>(c.rows * c.cols, 3));
        EXPECT_EQ(scopesOf(p), c.scopes);
    }
}

// For n = 2 the variables are laid out as bits U at 0-1, their observations X at 2-3, parities P
// at 4-5 and their observations Y at 6-7. Function 0 is the uniform prior on a bit, and function 3
// ties X_1 to U_1.
TEST(CodingNetwork, TwoBitsWithTwoParentsPerParity) {
    resetRandomState();
    Problem p(0);
    ASSERT_TRUE(generateCodingNetwork(p, 2, 2));
    expectWellFormed(p);
    EXPECT_EQ(p.numVars, 8);
    EXPECT_EQ(p.numFunctions, 8);
    EXPECT_EQ(p.maxArity, 3);
    EXPECT_EQ(p.domainSizes, std::vector<int>(8, 2));
    // Only the observed variables X and Y are evidence, and only they receive a value of 0 or 1;
    // every other variable stays at -1.
    EXPECT_EQ(p.evidence, (std::vector<uint8_t>{0, 0, 1, 1, 0, 0, 1, 1}));
    for (int v : {0, 1, 4, 5}) EXPECT_EQ(p.value[v], -1) << v;
    for (int v : {2, 3, 6, 7}) EXPECT_TRUE(p.value[v] == 0 || p.value[v] == 1) << v;

    EXPECT_EQ(p.functions[0]->scope, (std::vector<int>{0}));
    EXPECT_EQ(p.functions[0]->table, (std::vector<double>{0.5, 0.5}));
    EXPECT_EQ(p.functions[3]->scope, (std::vector<int>{1, 3}));
    EXPECT_EQ(p.functions[7]->scope, (std::vector<int>{5, 7}));
    // Since n = p = 2 and the parents must be distinct, each parity function has both bits as
    // parents, and its table is the fixed XOR table.
    for (int i = 0; i < 2; ++i) {
        const Function& parity = *p.functions[4 + i];
        ASSERT_EQ(parity.arity, 3);
        EXPECT_TRUE(parity.contains(0) && parity.contains(1));
        EXPECT_EQ(parity.lastVariable(), 4 + i);
        // Rows (U, U'): even parity puts the mass on P = 0.
        EXPECT_EQ(parity.table, (std::vector<double>{1, 0, 0, 1, 0, 1, 1, 0}));
    }
}

TEST(CodingNetwork, ReplaysTheDocumentedDraws) {
    const int n = 2;
    resetRandomState();
    Problem p(0);
    ASSERT_TRUE(generateCodingNetwork(p, n, 2));

    // UniformRandom replays the parent and bit draws; GaussianRandom draws, with ShuffledRandom,
    // the channel noise.
    UniformRandom u;
    ShuffledRandom shuffled;
    GaussianRandom g;
    for (int i = 0; i < n; ++i) {
        std::vector<int> parents;
        while (parents.size() < 2) {
            const int w = u.nextInt(n);
            if (std::find(parents.begin(), parents.end(), w) == parents.end()) parents.push_back(w);
        }
        // Parents keep the order in which they were drawn; unlike the random network, they are not
        // sorted.
        parents.push_back(2 * n + i);
        EXPECT_EQ(p.functions[2 * n + i]->scope, parents);
    }
    std::vector<int> bits(4 * n);
    for (int i = 0; i < n; ++i) bits[i] = u.nextInt(2);
    // The sent parity bits are stored at the P variables 2n+i.
    for (int i = 0; i < n; ++i) bits[2 * n + i] = parityOf(*p.functions[2 * n + i], bits);

    const double sigma = 0.22;
    // Together, norm and s give the density norm*exp(-(y-x)^2/s) of receiving y when x was sent.
    const double norm = 1.0 / (sigma * std::sqrt(6.2831851272));
    const double s = 2 * sigma * sigma;
    // X_i observes U_i, then Y_i observes P_i, each with the next Gaussian.
    for (int sent : {0, 1, 4, 5}) {
        SCOPED_TRACE(sent);
        // The observation of variable v sits n positions later: X_i at n+i, Y_i at 3n+i.
        const int received = sent + n;
        const double y = g.next(shuffled) * sigma + bits[sent];
        // The received value is cut at 0.5. For example, a sent 1 with noise -0.3 gives y = 0.7,
        // which reads as bit 1.
        const int bit = y >= 0.5 ? 1 : 0;
        EXPECT_EQ(p.value[received], bit);
        const std::vector<double>& t = p.functions[received]->table;
        // Rows are indexed by the sent value x at offset 2x. The column of the observed bit holds
        // the density of y for x = 0 and for x = 1.
        EXPECT_DOUBLE_EQ(t[bit], norm * std::exp(-y * y / s));
        EXPECT_DOUBLE_EQ(t[2 + bit], norm * std::exp(-(y - 1) * (y - 1) / s));
        EXPECT_EQ(t[1 - bit], bit == 1 ? 1 : 0);
        EXPECT_EQ(t[2 + 1 - bit], bit == 1 ? 0 : 1);
        // transmitted holds -1 - bit for observed variables (-1 for 0, -2 for 1) and for parities,
        // but the plain bit for each U.
        EXPECT_EQ(p.transmitted[received], -1 - bit);
        EXPECT_EQ(p.transmitted[sent], sent < n ? bits[sent] : -1 - bits[sent]);
    }
}

TEST(CodingNetwork, LargerCodesKeepParityAndChannelConsistent) {
    const int n = 9, parents = 3;
    resetRandomState();
    Problem p(0);
    p.channelNoise = 0.35;
    ASSERT_TRUE(generateCodingNetwork(p, n, parents));
    expectWellFormed(p);
    // Only the 2n observation variables X and Y are evidence.
    EXPECT_EQ(std::count(p.evidence.begin(), p.evidence.end(), 1), 2 * n);

    std::vector<int> bits(4 * n);
    // The first n entries of transmitted are the sent bits, which lets the parities be recomputed
    // from them.
    for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(p.transmitted[i] == 0 || p.transmitted[i] == 1);
        bits[i] = p.transmitted[i];
    }
    const double s = 2 * 0.35 * 0.35;
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        const Function& parity = *p.functions[2 * n + i];
        ASSERT_EQ(parity.arity, parents + 1);
        std::vector<int> sorted(parity.scope.begin(), parity.scope.end() - 1);
        std::sort(sorted.begin(), sorted.end());
        EXPECT_TRUE(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end());
        // Parents are distinct and taken only from the bits U, whose indices are below n.
        EXPECT_LT(sorted.back(), n);
        EXPECT_EQ(p.transmitted[2 * n + i], -1 - parityOf(parity, bits));

        // The likelihood ratio of the stored entries gives back y, which must
        // decide the received bit.
        for (int received : {n + i, 3 * n + i}) {
            const int bit = p.value[received];
            EXPECT_EQ(p.transmitted[received], -1 - bit);
            const std::vector<double>& t = p.functions[received]->table;
            // The ratio t[2+bit]/t[bit] equals exp((y^2-(y-1)^2)/s), which is exp((2y-1)/s); norm
            // cancels out. So s*log(ratio) gives 2y-1, and y is recovered as (2y-1+1)/2.
            const double y = (s * std::log(t[2 + bit] / t[bit]) + 1) / 2;
            EXPECT_EQ(y >= 0.5 ? 1 : 0, bit);
        }
    }
}

// A second generation after a reset must equal the first. A generation with no reset in between
// must differ, which shows that the draws advance.
TEST(Generators, SameDrawsAfterResettingTheRandomState) {
    struct Case {
        const char* name;
        std::function<bool(Problem&)> generate;
    };
    const Case cases[] = {
        {"random",
         [](Problem& p) {
             return generateRandomNetwork(p, 15, 3, 2, 10) && fillAllTables(p, 1, 40);
         }},
        {"grid", [](Problem& p) { return generateGridNetwork(p, 3, 4, 2) && fillAllTables(p, 0); }},
        {"coding", [](Problem& p) { return generateCodingNetwork(p, 6, 3); }},
        {"costs",
         [](Problem& p) {
             return generateRandomNetwork(p, 8, 3, 2, 5) && fillAllTables(p, 3, 50, 9);
         }},
    };
    // Flattens the scopes, tables, values and transmitted entries into one vector, so that whole
    // problems can be compared at once.
    auto snapshot = [](const Problem& p) {
        std::vector<double> all;
        for (const auto& f : p.functions) {
            all.insert(all.end(), f->scope.begin(), f->scope.end());
            all.insert(all.end(), f->table.begin(), f->table.end());
        }
        all.insert(all.end(), p.value.begin(), p.value.end());
        all.insert(all.end(), p.transmitted.begin(), p.transmitted.end());
        return all;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetRandomState();
        Problem first(0), again(0), next(0);
        ASSERT_TRUE(c.generate(first));
        ASSERT_TRUE(c.generate(next));
        resetRandomState();
        ASSERT_TRUE(c.generate(again));
        EXPECT_EQ(snapshot(first), snapshot(again));
        EXPECT_NE(snapshot(first), snapshot(next));
    }
}

// Each pair of cases sits on one side of a boundary: c = n - p is accepted and c > n - p is not, p
// = n is accepted for coding, and p = 1 is rejected. 65536*65536 variables and 4*2^30 coding
// variables both reach 2^32. 1291 cubed exceeds the int range while 1291 squared fits, which is
// why a single row, with arity at most 2, is accepted.
TEST(Generators, RejectArgumentsThatWouldHangOrOverflow) {
    enum Network { kRandom, kGrid, kCoding };
    struct Case {
        const char* name;
        Network network;
        std::vector<int> args;  // random (n, k, p, c), grid (rows, cols, k), coding (n, p)
        bool accepted;
        // The noise value only affects the coding cases.
        double noise = 0.22;
    };
    const Case cases[] = {
        {"random c > n - p", kRandom, {10, 2, 3, 8}, false},
        {"random c = n - p", kRandom, {10, 2, 3, 7}, true},
        {"random p > n", kRandom, {3, 2, 4, 0}, false},
        {"random p = n - 1", kRandom, {4, 2, 3, 1}, true},
        {"random negative n", kRandom, {-1, 2, 0, 0}, false},
        {"random no variables", kRandom, {0, 2, 0, 0}, true},
        {"random k = 0", kRandom, {5, 0, 1, 1}, false},
        {"random negative p", kRandom, {5, 2, -1, 1}, false},
        {"random negative c", kRandom, {5, 2, 1, -1}, false},
        {"random table beyond int size", kRandom, {40, 2, 31, 1}, false},
        {"grid negative rows", kGrid, {-2, 3, 2}, false},
        {"grid negative columns", kGrid, {2, -3, 2}, false},
        {"grid k = 0", kGrid, {2, 2, 0}, false},
        {"grid too many variables", kGrid, {65536, 65536, 2}, false},
        {"grid table beyond int size", kGrid, {2, 2, 1291}, false},
        {"grid single row with a large domain", kGrid, {1, 2, 1291}, true},
        {"coding p > n", kCoding, {3, 4}, false},
        {"coding p = n", kCoding, {3, 3}, true},
        {"coding p = 1", kCoding, {4, 1}, false},
        {"coding p = 0", kCoding, {4, 0}, false},
        {"coding negative n", kCoding, {-4, 2}, false},
        {"coding too many variables", kCoding, {1 << 30, 2}, false},
        {"coding table beyond int size", kCoding, {40, 31}, false},
        {"coding zero noise", kCoding, {4, 2}, false, 0.0},
        {"coding negative noise", kCoding, {4, 2}, false, -0.3},
        {"coding NaN noise", kCoding, {4, 2}, false, std::nan("")},
    };
    resetRandomState();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Problem p(0);
        p.channelNoise = c.noise;
        std::string error;
        const std::vector<int>& a = c.args;
        const bool accepted =
            c.network == kRandom ? generateRandomNetwork(p, a[0], a[1], a[2], a[3], &error)
            : c.network == kGrid ? generateGridNetwork(p, a[0], a[1], a[2], &error)
                                 : generateCodingNetwork(p, a[0], a[1], &error);
        EXPECT_EQ(accepted, c.accepted) << error;
        // A rejected call must leave a one-line error and an empty problem: no variables, no
        // functions and no names.
        if (accepted) continue;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find('\n'), std::string::npos);
        EXPECT_EQ(p.numVars, 0);
        EXPECT_TRUE(p.functions.empty());
        EXPECT_TRUE(p.names.variables.empty());
    }
}

// Every generator refuses a problem that already holds a network, and the existing variables and
// scopes stay as they were.
TEST(Generators, RejectAProblemThatAlreadyHoldsANetwork) {
    Problem p(0);
    ASSERT_TRUE(generateGridNetwork(p, 2, 2, 2));
    const auto scopes = scopesOf(p);
    std::string error;
    EXPECT_FALSE(generateRandomNetwork(p, 4, 2, 1, 1, &error));
    EXPECT_FALSE(generateGridNetwork(p, 1, 1, 2, &error));
    EXPECT_FALSE(generateCodingNetwork(p, 2, 2, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(p.numVars, 4);
    EXPECT_EQ(scopesOf(p), scopes);
}

TEST(FillAllTables, SetsKindByTypeAndRejectsBadCostSettings) {
    resetRandomState();
    Problem p(0);
    ASSERT_TRUE(generateRandomNetwork(p, 6, 2, 2, 3));

    struct Case {
        int type, a, b;
    };
    // Rejected settings: type 3 with a percentage above 100 or below 0, or a maximum cost of 0,
    // and the types 4, -1 and 7.
    const Case rejected[] = {{3, 101, 5}, {3, -1, 5}, {3, 50, 0}, {4, 0, 0}, {-1, 0, 0}, {7, 0, 0}};
    for (const Case& c : rejected) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " a " + std::to_string(c.a));
        std::string error;
        EXPECT_FALSE(fillAllTables(p, c.type, c.a, c.b, &error));
        EXPECT_FALSE(error.empty());
        for (const auto& f : p.functions) {
            EXPECT_EQ(f->kind, 0);
            // After each rejected call, kind stays 0 and every table entry is still zero, since
            // the network was generated without filling its tables.
            EXPECT_EQ(std::count(f->table.begin(), f->table.end(), 0.0), f->tableSize);
        }
    }

    ASSERT_TRUE(fillAllTables(p, 3, 50, 4));
    for (const auto& f : p.functions) EXPECT_EQ(f->kind, 1);
    // Refilling with type 2 sets kind back to 0, and each two-entry row of the binary variables
    // sums to 1.
    ASSERT_TRUE(fillAllTables(p, 2));
    for (const auto& f : p.functions) {
        EXPECT_EQ(f->kind, 0);
        for (int r = 0; r < f->tableSize / 2; ++r)
            EXPECT_DOUBLE_EQ(f->table[2 * r] + f->table[2 * r + 1], 1.0);
    }
}
