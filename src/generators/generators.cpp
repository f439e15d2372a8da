/*
 * Builds Bayesian networks into an empty Problem (random acyclic, grid and parity-coding networks)
 * and refills every table of an existing one. Each generator first checks all its arguments and
 * returns through reject before touching the problem. It then sets sizes and names with setSizes,
 * builds one function per variable into a slot vector indexed by that variable, and appends the
 * slots with addInIdOrder so that a function's id equals its position. The coding network then
 * fills its tables, runs simulateChannel over the finished function list and turns the received
 * bits into evidence.
 */
#include "generators/generators.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numeric>
#include <utility>
#include <vector>

#include "base/random.h"
#include "model/function.h"
#include "model/problem.h"

namespace {

// Writes the reason only when error is non-null and always returns false, so a check can end with
// return reject(...).
bool reject(std::string* error, const char* reason) {
    if (error != nullptr) *error = reason;
    return false;
}

// Whether a scope of `arity` variables of domain size k fits the int sizes of
// a Function: the arity itself and the number of table entries.
bool tableFits(int k, int64_t arity) {
    // Function stores arity and table size as int. With k == 1 every table has one entry whatever
    // the arity. The loop stops once size passes INT_MAX, so size never exceeds INT_MAX * k, which
    // fits int64_t. Example: k = 2 and arity 31 gives 2^31 and is refused; arity 30 gives 2^30 and
    // fits.
    if (arity > INT_MAX) return false;
    if (k == 1) return true;
    int64_t size = 1;
    for (int64_t i = 0; i < arity; ++i) {
        size *= k;
        if (size > INT_MAX) return false;
    }
    return true;
}

// Generators only build into a problem with no variables and no functions.
bool isEmpty(const Problem& problem) { return problem.numVars == 0 && problem.functions.empty(); }

// The names list is cleared and rebuilt, so variable i is named node_i.
void setSizes(Problem& problem, int numVars, int domainSize, int maxArity) {
    problem.numVars = numVars;
    problem.maxDomainSize = domainSize;
    problem.maxArity = maxArity;
    problem.allocateVariableArrays();
    problem.names.variables.clear();
    for (int i = 0; i < numVars; ++i)
        problem.names.variables.push_back("node_" + std::to_string(i));
}

// Kind 0 is the kind fillAllTables gives to probability tables (cost tables get kind 1). The owner
// is set before the table is allocated.
std::unique_ptr<Function> makeFunction(Problem& problem, int id, std::vector<int> scope) {
    auto f = std::make_unique<Function>(id, std::move(scope));
    f->kind = 0;
    f->setOwner(&problem);
    f->allocateTable(0);
    return f;
}

// Appends functions whose ids are their positions in `slots`.
void addInIdOrder(Problem& problem, std::vector<std::unique_ptr<Function>>& slots) {
    // Slots must be indexed by function id and all be filled. numFunctions is kept equal to the
    // length of the function list.
    for (auto& f : slots) problem.addFunction(std::move(f));
    problem.numFunctions = static_cast<int>(problem.functions.size());
}

// Draws `count` distinct values with `draw`, redrawing repeats, in draw order.
template <typename Draw>
std::vector<int> drawDistinct(int count, Draw draw) {
    // The loop ends only if draw can produce count distinct values. The callers ensure this: the
    // random network draws min(later, p) values from later candidates, and the coding network
    // draws p values with p <= n.
    std::vector<int> drawn;
    drawn.reserve(count);
    while (static_cast<int>(drawn.size()) < count) {
        const int x = draw();
        if (std::find(drawn.begin(), drawn.end(), x) == drawn.end()) drawn.push_back(x);
    }
    return drawn;
}

}  // namespace

bool generateRandomNetwork(Problem& problem, int n, int k, int p, int c, std::string* error) {
    if (!isEmpty(problem)) return reject(error, "random network: the problem is not empty");
    if (n < 0 || k < 1 || p < 0)
        return reject(error, "random network: needs n >= 0, k >= 1 and p >= 0");
    // Children with parents are drawn among the first n - p places, one per place, so c cannot
    // exceed n - p. Because c >= 0 is also required, this check rejects p > n as well.
    if (c < 0 || c > n - p)
        return reject(error, "random network: the number of tables c must be between 0 and n - p");
    // A child's table spans p parents plus itself. The sum is taken in int64_t so that p = INT_MAX
    // cannot overflow.
    if (!tableFits(k, int64_t(p) + 1))
        return reject(error, "random network: a table of k^(p + 1) entries is too large");

    setSizes(problem, n, k, p + 1);

    std::vector<int> perm(n);
    std::iota(perm.begin(), perm.end(), 0);
    // Shuffles by swapping each place with a random place. place is the inverse of perm: perm =
    // [2, 0, 1] gives place = [1, 2, 0].
    for (int i = 0; i < n; ++i) std::swap(perm[i], perm[randomInt(n)]);
    std::vector<int> place(n);
    for (int i = 0; i < n; ++i) place[perm[i]] = i;

    // Parents come from later places than their child, so the network is
    // acyclic; a child among the first n - p places always has p candidates.
    std::vector<std::unique_ptr<Function>> slots(n);
    // A draw that hits a variable which already has parents is retried without counting, so c
    // distinct children get parents. With c = 0 the loop never calls randomInt(n - p), even when n
    // - p is 0.
    for (int made = 0; made < c;) {
        const int v = perm[randomInt(n - p)];
        if (slots[v]) continue;
        // later counts the places after v. For a place below n - p it is at least p. Example: n =
        // 5, p = 2, v at place 2 gives later = 2, and both parents come from places 3 and 4.
        const int later = n - 1 - place[v];
        std::vector<int> scope =
            drawDistinct(std::min(later, p), [&] { return perm[place[v] + 1 + randomInt(later)]; });
        // Parents are sorted ascending and the child is appended last, as the table fillers expect
        // a row to be a parent configuration.
        std::sort(scope.begin(), scope.end());
        scope.push_back(v);
        slots[v] = makeFunction(problem, v, std::move(scope));
        ++made;
    }
    // Every variable left without parents gets a unary function, so each variable owns exactly one
    // function.
    for (int v = 0; v < n; ++v)
        if (!slots[v]) slots[v] = makeFunction(problem, v, {v});
    addInIdOrder(problem, slots);
    return true;
}

bool generateGridNetwork(Problem& problem, int rows, int cols, int k, std::string* error) {
    if (!isEmpty(problem)) return reject(error, "grid network: the problem is not empty");
    if (rows < 0 || cols < 0 || k < 1)
        return reject(error, "grid network: needs rows >= 0, columns >= 0 and k >= 1");
    // The product is taken in int64_t so that an n beyond int is refused before it is stored.
    if (int64_t(rows) * cols > INT_MAX) return reject(error, "grid network: too many variables");
    // Two or more rows and columns give interior cells a left and an upper neighbour (3
    // variables). A single row or column of more than one cell gives 2. One cell or none gives 1.
    // Example: rows = 1, cols = 4 gives 2.
    const int largestArity = (rows > 1 && cols > 1) ? 3 : (int64_t(rows) * cols > 1 ? 2 : 1);
    if (!tableFits(k, largestArity))
        return reject(error, "grid network: the tables are too large for domain size k");

    const int n = rows * cols;
    setSizes(problem, n, k, 3);
    std::vector<std::unique_ptr<Function>> slots(n);
    for (int r = 0; r < rows; ++r) {
        for (int j = 0; j < cols; ++j) {
            const int v = r * cols + j;
            // left is used only when j > 0 and above only when r > 0, so both are valid indices
            // whenever they are used. The child v is always last in the scope.
            const int left = v - 1;
            const int above = v - cols;
            std::vector<int> scope;
            if (r == 0 && j == 0)
                scope = {v};
            else if (r == 0)
                scope = {left, v};
            else if (j == 0)
                scope = {above, v};
            else
                scope = {left, above, v};
            slots[v] = makeFunction(problem, v, std::move(scope));
        }
    }
    addInIdOrder(problem, slots);
    return true;
}

namespace {

// The channel: sends the bit of `sent`, receives y = gaussian * sigma + bit,
// decides the received bit of `received` by the threshold 0.5 and stores the
// likelihoods of y for both sent bits in the table at the received bit.
void transmit(Problem& problem, Function& observation, int sent, int received) {
    // norm and s turn exp(-(y - b)^2 / s) into a Gaussian density with deviation sigma. The two
    // table writes are this density at y for sent bit 0 and for sent bit 1.
    const double sigma = problem.channelNoise;
    const double norm = 1.0 / (sigma * std::sqrt(6.2831851272));
    const double s = 2.0 * sigma * sigma;
    // getValue(sent) must already hold the sent bit. simulateChannel sets U before the first
    // transmit and P before the second.
    const double y = gaussian() * sigma + problem.getValue(sent);
    const int bit = y >= 0.5 ? 1 : 0;
    problem.setValue(received, bit);
    // The received variable is the child, so its entries are consecutive. at selects (sent 0,
    // received bit), and adding strideOf(sent) moves to (sent 1, received bit). Example: bit 1
    // with a child stride of 1 and a sent stride of 2 writes entries 1 and 3.
    const int at = bit * observation.strideOf(received);
    observation.table[at] = norm * std::exp(-y * y / s);
    observation.table[at + observation.strideOf(sent)] = norm * std::exp(-(y - 1) * (y - 1) / s);
}

// Draws the information bits, sends them and their parities through the
// channel and records the transmitted word: U values for the information
// bits, -1 - value for every other variable.
void simulateChannel(Problem& problem, int n) {
    // Maps each variable to the function whose last scope variable it is. Walking backwards makes
    // the first such function in list order win. In this network each variable is last in exactly
    // one function.
    std::vector<Function*> functionOf(problem.numVars, nullptr);
    for (auto it = problem.functions.rbegin(); it != problem.functions.rend(); ++it)
        if ((*it)->arity > 0) functionOf[(*it)->lastVariable()] = it->get();

    for (int i = 0; i < n; ++i) problem.setValue(i, randomInt(problem.domainSize(i)));
    for (int i = 0; i < n; ++i) transmit(problem, *functionOf[n + i], i, n + i);
    for (int i = 0; i < n; ++i) {
        const Function& parity = *functionOf[2 * n + i];
        int odd = 0;
        // The last scope variable is P itself, so only the p information bits are XORed by their
        // nonzero-ness. Example: values 1, 0, 1 give odd = 0.
        for (int j = 0; j + 1 < parity.arity; ++j) odd ^= problem.getValue(parity.scope[j]) != 0;
        problem.setValue(2 * n + i, odd);
    }
    for (int i = 0; i < n; ++i) transmit(problem, *functionOf[3 * n + i], 2 * n + i, 3 * n + i);

    // Information bits store their value. Every other variable stores -1 - value, so 0 becomes -1
    // and 1 becomes -2.
    for (int v = 0; v < problem.numVars; ++v)
        problem.transmitted[v] = v < n ? problem.getValue(v) : -1 - problem.getValue(v);
}

}  // namespace

bool generateCodingNetwork(Problem& problem, int n, int p, std::string* error) {
    if (!isEmpty(problem)) return reject(error, "coding network: the problem is not empty");
    // p <= n also lets drawDistinct find p distinct information bits among n; a larger p would
    // never end.
    if (p < 2 || p > n)
        return reject(error,
                      "coding network: the number of parents p must be between 2 and n "
                      "(a parity over fewer than two bits has an all-zero table)");
    // The network has 4n variables, which must fit in int.
    if (n > INT_MAX / 4) return reject(error, "coding network: too many variables");
    if (!tableFits(2, int64_t(p) + 1))
        return reject(error, "coding network: a table of 2^(p + 1) entries is too large");
    // The negated comparison also rejects NaN, and isfinite rejects infinity.
    if (!(problem.channelNoise > 0) || !std::isfinite(problem.channelNoise))
        return reject(error, "coding network: the channel noise must be positive");

    setSizes(problem, 4 * n, 2, p + 1);
    std::vector<std::unique_ptr<Function>> slots(4 * n);
    for (int i = 0; i < n; ++i) {
        slots[i] = makeFunction(problem, i, {i});
        // Type 4 gives a function with no parents the uniform row 1/domain and a function with one
        // parent the identity rows. So X copies U, and Y copies P before transmit rewrites the
        // received column.
        slots[i]->fillRandomTable(4);
    }
    for (int i = 0; i < n; ++i) {
        slots[n + i] = makeFunction(problem, n + i, {i, n + i});
        slots[n + i]->fillRandomTable(4);
    }
    for (int i = 0; i < n; ++i) {
        // Parents stay in draw order. Type 5 then puts the 1 of each row at child value 1 when an
        // odd number of parents are nonzero.
        std::vector<int> scope = drawDistinct(p, [n] { return randomInt(n); });
        scope.push_back(2 * n + i);
        slots[2 * n + i] = makeFunction(problem, 2 * n + i, std::move(scope));
        slots[2 * n + i]->fillRandomTable(5);
    }
    for (int i = 0; i < n; ++i) {
        slots[3 * n + i] = makeFunction(problem, 3 * n + i, {2 * n + i, 3 * n + i});
        slots[3 * n + i]->fillRandomTable(4);
    }
    addInIdOrder(problem, slots);

    // The simulation reads problem.functions, so it must follow addInIdOrder.
    simulateChannel(problem, n);
    // The drawn U and P values are cleared. Only the received bits that transmit stored in X and Y
    // remain, now as evidence.
    for (int i = 0; i < n; ++i) {
        problem.clearValue(i);
        problem.clearValue(2 * n + i);
        problem.setEvidence(n + i, problem.getValue(n + i));
        problem.setEvidence(3 * n + i, problem.getValue(3 * n + i));
    }
    return true;
}

bool fillAllTables(Problem& problem, int type, int a, int b, std::string* error) {
    // All checks come before the loop, so a rejected call changes no table. a is passed to every
    // filler but the shown fillers read it only for type 1; b is read only for type 3.
    if (type < 0 || type > 3) return reject(error, "table filler: the type must be 0, 1, 2 or 3");
    if (type == 3 && (a < 0 || a > 100))
        return reject(error, "table filler: the cost tightness must be between 0 and 100");
    if (type == 3 && b < 1)
        return reject(error, "table filler: the largest cost must be at least 1");

    for (auto& f : problem.functions) {
        if (type == 3) {
            f->fillRandomCosts(a, b);
            f->kind = 1;
        } else {
            f->fillRandomTable(type, a);
            f->kind = 0;
        }
    }
    return true;
}
