#pragma once

#include <vector>

class Function;
class Problem;

// The loop under eliminate. Fills out, the table of a function over M
// (increasing variable index, last variable fastest), with, for every tuple
// of M: the fold by elim, over values[0..numValues-1] of v in that order, of
// the scaled combination 0 + f_0 + f_1 + ... (F in list order) read at the
// tuple, that value of v and the current values of the other scope
// variables of F. The arithmetic of every entry is the plain enumeration's,
// in the same order, so results are identical bit for bit.
//
// The tuples are visited in blocks of a few hundred entries over the
// variables that are innermost in the largest table of F, so that table is
// read in its own order; each table then adds its entries of the block in
// one tight loop (unit stride, constant stride, one broadcast entry or a
// precomputed offset list), and only the outer variables step an odometer.
// Nothing is allocated once the thread's scratch buffers have grown.
void eliminateInto(const Problem& p, int v, const std::vector<Function*>& F,
                   const std::vector<int>& M, const int* values, int numValues, int combine,
                   int elim, double* out);

// For every tuple of S (increasing variable index), the scaled combination
// 0 + f_0 + f_1 + ... (F in list order) read at the tuple and the current
// values of the other scope variables, minus `minus`'s entry when given (a
// minus infinity there makes the tuple minus infinity), is folded by max
// into out's entry of the tuple; out's scope lies within S. The same plan
// of blocks as eliminateInto; each tuple's arithmetic is the plain
// enumeration's, and max does not depend on the order of the tuples, so
// out ends bit for bit as the enumeration leaves it.
void foldMaxMarginal(const Problem& p, const std::vector<const Function*>& F, const Function* minus,
                     const std::vector<int>& S, Function& out);
