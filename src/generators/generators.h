#pragma once

#include <string>

class Problem;

// Generators of Bayesian networks for the experiment runs. Each one fills an
// empty Problem: sizes, variable arrays, the names "node_<index>" and one
// function per variable, whose id is its index in problem.functions and whose
// last scope variable is the variable it belongs to (the child). All draws come
// from the process-wide generators of driver/random.h, so a series of
// instances is reproducible.
//
// Arguments that would hang a generator or overflow a table are rejected:
// the result is false, the problem is left untouched and, when error is not
// null, *error holds a one-line reason.

// n variables of domain size k. c of them, drawn among the first n - p places
// of a random permutation, get p parents from later places; every other
// variable gets a unary function. Tables are allocated with zeros; use
// fillAllTables for their contents. Requires 0 <= c <= n - p.
bool generateRandomNetwork(Problem& problem, int n, int k, int p, int c,
                           std::string* error = nullptr);

// rows x cols variables of domain size k; variable (r, j) is r * cols + j and
// depends on its left and upper neighbours. Tables are allocated with zeros.
bool generateGridNetwork(Problem& problem, int rows, int cols, int k, std::string* error = nullptr);

// A parity code over n information bits sent through a Gaussian channel of
// noise problem.channelNoise: variables U_i = i, their sent copies X_i = n + i,
// parity bits P_i = 2n + i over p distinct information bits, and the received
// parity bits Y_i = 3n + i. Tables are filled; at the received bit, the
// observation tables of X and Y hold the Gaussian likelihoods of the received
// value. X and Y become evidence with their received bits and
// problem.transmitted records the sent word (U values, -1 - value for the
// other variables). Requires 2 <= p <= n (with fewer than two parents a parity
// table would be all zeros) and a positive channel noise.
bool generateCodingNetwork(Problem& problem, int n, int p, std::string* error = nullptr);

// Fills every table: type 0 random distributions, 1 distributions of which
// `a` percent of the rows are deterministic, 2 two-valued rows with first
// entry min(1, 0.01 * channelNoise^(number of nonzero parents)); kind 0 for
// these three. Type 3: random costs 1..b on `a` percent (0..100) of the
// entries, kind 1. Other types, or a tightness outside 0..100 or b < 1 with
// type 3, are rejected before any table changes.
bool fillAllTables(Problem& problem, int type, int a = 0, int b = 0, std::string* error = nullptr);
