/*
 * Pins the layout and behaviour of the solver's basic types: how Lit packs a variable and a sign,
 * lbool's one-byte encoding, its xor and conversions, and several numeric constants.
 */
#include "sampling/solver_types.h"

#include <gtest/gtest.h>

#include <climits>

TEST(SolverTypes, LiteralPacksVariableAndSign) {
    struct Case {
        Var var;
        bool sign;
        int x;
    };
    for (const Case& c : {Case{3, true, 7}, Case{3, false, 6}, Case{0, false, 0}, Case{0, true, 1},
                          Case{var_Undef, false, -2}, Case{var_Undef, true, -1}}) {
        SCOPED_TRACE(testing::Message() << "var " << c.var << " sign " << c.sign);
        // Every case fits x = 2*var + sign: var 3 with sign true gives 7, and var_Undef gives -2
        // and -1.
        EXPECT_EQ(Lit(c.var, c.sign).x, c.x);
    }
    EXPECT_EQ(lit_Undef.x, -2);
    EXPECT_EQ(lit_Error.x, -1);
    EXPECT_EQ(Lit(), lit_Undef);
    EXPECT_NE(lit_Undef, lit_Error);
    // Literals order by x, so both literals of a variable sit together, sign false first.
    EXPECT_TRUE(Lit(1, false) < Lit(1, true));
    EXPECT_TRUE(Lit(1, true) < Lit(2, false));
}

TEST(SolverTypes, LboolIsOneSignedByte) {
    EXPECT_EQ(sizeof(lbool), 1u);
    EXPECT_EQ(l_True.value, 1);
    EXPECT_EQ(l_False.value, -1);
    // l_False is a signed byte holding -1, which reads as 255 when viewed as unsigned char.
    EXPECT_EQ((unsigned char)l_False.value, 255);
    EXPECT_EQ(l_Undef.value, 0);
    EXPECT_EQ(toInt(l_False), -1);
    EXPECT_EQ(toLbool(1), l_True);
    EXPECT_NE(l_True, l_Undef);
}

TEST(SolverTypes, XorWithTrueNegatesAndKeepsUndefined) {
    EXPECT_EQ(l_True ^ true, l_False);
    EXPECT_EQ(l_False ^ true, l_True);
    // Xor flips only defined values; undefined stays undefined.
    EXPECT_EQ(l_Undef ^ true, l_Undef);
    EXPECT_EQ(l_True ^ false, l_True);
}

TEST(SolverTypes, NumericConstants) {
    EXPECT_EQ(BigNum, INT_MAX);
    EXPECT_EQ(INVALID_VALUE, -1);
    EXPECT_EQ(CLK_TCK, 60);
    EXPECT_GT(DBL_MIN3, 0.0L);
    // DBL_MIN3 is positive yet below the smallest normal long double.
    EXPECT_LT(DBL_MIN3, LDBL_MIN);
}
