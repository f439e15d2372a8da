#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class Function;
class Problem;
class TablePool;

// Operator codes shared by every solver and kernel.
enum CombineOp : int { kProduct = 0, kSum = 1 };
enum EliminationOp : int { kElimSum = 1, kElimMax = 2, kElimMin = 3 };

constexpr double kMinInitial = 2147483647.0;

// Current domains of a solver with propagation: bit k of variable v set when
// value k is still allowed. An empty filter allows every value.
struct DomainFilter {
    std::vector<std::vector<uint64_t>> bits;

    bool empty() const { return bits.empty(); }
    bool allows(int v, int k) const { return (bits[v][k >> 6] >> (k & 63)) & 1u; }
    void reset(int numVars, const std::vector<int>& domainSizes);
    void clear(int v, int k) { bits[v][k >> 6] &= ~(uint64_t{1} << (k & 63)); }
    void set(int v, int k) { bits[v][k >> 6] |= uint64_t{1} << (k & 63); }
};

// The kernels take tables in the scaled form of their combination (see
// model/value_scale.h: base-10 logarithms for product, costs as they are)
// and return results in that form.

// Eliminates v from the functions F into a new function over S \ {v}
// (increasing variable index). S holds every unassigned scope variable of F.
// Values of v forbidden by the filter are skipped. The result's table comes
// from pool when one is given.
std::unique_ptr<Function> eliminate(Problem& p, int v, const std::vector<Function*>& F,
                                    const std::vector<int>& S, int combine, int elim,
                                    const DomainFilter* filter = nullptr,
                                    TablePool* pool = nullptr);

// Fills profile with the combination of F for every evaluated value of v and
// returns their fold.
double valueProfile(Problem& p, int v, const std::vector<Function*>& F, int combine, int elim,
                    std::vector<double>& profile, const DomainFilter* filter = nullptr);

// Combination of F at the current assignment.
double combineAll(const std::vector<Function*>& F, int combine);

// The value whose profile entry is strictly best (first on ties), or -1.
// Max counts its first entry as better than the start, whatever it holds
// (a zero probability too); min needs an entry below 2147483647; sum
// chooses nothing.
// For an evidence variable the profile has one entry standing for its value;
// pass that value as evidenceValue (otherwise -1).
int bestValue(const std::vector<double>& profile, int elim, int evidenceValue = -1);
