#pragma once

#include <cfloat>

// Propositional literals, three-valued truth values and the numeric constants
// of the sampling-side units. Every constant has internal linkage, so each
// unit that includes this header carries its own copy.

// A variable index; var_Undef marks "no variable".
typedef int Var;
constexpr Var var_Undef = -1;

// A literal packed into one int: x = 2 * variable + sign, sign 1 marking the
// negative literal. The undefined variable gives the two sentinels x = -2 and
// x = -1.
struct Lit {
    int x;

    constexpr Lit() : x(var_Undef + var_Undef) {}
    constexpr Lit(Var var, bool sign) : x(var + var + (int)sign) {}

    constexpr bool operator==(Lit p) const { return x == p.x; }
    constexpr bool operator!=(Lit p) const { return x != p.x; }
    constexpr bool operator<(Lit p) const { return x < p.x; }
};

constexpr Lit lit_Undef(var_Undef, false);
constexpr Lit lit_Error(var_Undef, true);

// A truth value in one signed byte: 1 true, -1 false, 0 undefined. Negation
// by a bool flips the sign, which leaves the undefined value undefined.
class lbool {
  public:
    signed char value;

    constexpr explicit lbool(int v) : value((signed char)v) {}

    constexpr int toInt() const { return value; }
    constexpr bool operator==(lbool b) const { return value == b.value; }
    constexpr bool operator!=(lbool b) const { return value != b.value; }
    constexpr lbool operator^(bool b) const { return b ? lbool(-value) : lbool(value); }
};

constexpr lbool toLbool(int v) { return lbool(v); }
constexpr int toInt(lbool l) { return l.toInt(); }

constexpr lbool l_True = toLbool(1);
constexpr lbool l_False = toLbool(-1);
constexpr lbool l_Undef = toLbool(0);

constexpr int BigNum = 2147483647;
constexpr int INVALID_VALUE = -1;
constexpr int CLK_TCK = 60;
// Kept in long double: in a double the quotient would underflow to zero.
constexpr long double DBL_MIN3 = LDBL_MIN / (double)2.1;
