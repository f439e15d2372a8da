#include "base/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr int kSteps = 5000;

// The uniform generator in plain 64-bit arithmetic.
struct ReferenceUniform {
    std::int64_t s1 = 7683;
    std::int64_t s2 = 4673;

    std::int64_t step() {
        s1 = 40014 * s1 % 2147483563;
        s2 = 40692 * s2 % 2147483399;
        std::int64_t d = s1 - s2;
        if (d < 1) d += 2147483562;
        return d;
    }
    double real() { return static_cast<double>(step()) * 4.65661e-10; }
    int integer(int n) { return static_cast<int>(static_cast<double>(step()) * 4.65661e-10 * n); }
};

// The shuffled generator in plain 64-bit arithmetic; also reports whether the
// draw had to be capped below 1.
struct ReferenceShuffled {
    std::int64_t seed = 1;
    std::int64_t second = 1;
    std::int64_t last = 0;
    std::int64_t table[32] = {};
    bool capped = false;

    ReferenceShuffled() {
        for (int j = 39; j >= 0; --j) {
            seed = 40014 * seed % 2147483563;
            if (j < 32) table[j] = seed;
        }
        last = table[0];
    }
    double real() {
        seed = 40014 * seed % 2147483563;
        second = 40692 * second % 2147483399;
        const std::int64_t j = last / 67108862;
        last = table[j] - second;
        table[j] = seed;
        if (last < 1) last += 2147483562;
        const double value = static_cast<double>(last) / 2147483563.0;
        capped = value > 0.99999988;
        return std::min(value, 0.99999988);
    }
};

// Polar method on the reference shuffled stream: returns b*f and then a*f.
struct ReferenceGaussian {
    ReferenceShuffled uniform;
    double pending[2];
    int held = 0;

    double next() {
        if (held == 0) {
            double a, b, r;
            do {
                a = 2.0 * uniform.real() - 1.0;
                b = 2.0 * uniform.real() - 1.0;
                r = a * a + b * b;
            } while (r >= 1.0 || r <= 0.0);
            const double f = std::sqrt(-2.0 * std::log(r) / r);
            pending[1] = b * f;
            pending[0] = a * f;
            held = 2;
        }
        return pending[--held];
    }
};

// Draws kSteps values from draw and from the reference in lock step; every
// one must be equal and lie in (0, 1).
template <class Draw, class Reference>
void expectReferenceSequence(Draw draw, Reference& reference) {
    for (int i = 0; i < kSteps; ++i) {
        const double value = draw();
        ASSERT_EQ(value, reference.real()) << "step " << i;
        ASSERT_GT(value, 0.0);
        ASSERT_LT(value, 1.0);
    }
}

TEST(UniformRandom, MatchesReferenceSequence) {
    resetRandomState();
    ReferenceUniform reference;
    expectReferenceSequence(randomReal, reference);
}

TEST(UniformRandom, IntegersShareTheRealSequence) {
    resetRandomState();
    ReferenceUniform reference;
    const int bounds[] = {1, 2, 7, 100, 1000000, 2147483647};
    for (int i = 0; i < kSteps; ++i) {
        if (i % 3 == 0) {
            ASSERT_EQ(randomReal(), reference.real()) << "step " << i;
            continue;
        }
        const int n = bounds[i % 6];
        const int value = randomInt(n);
        ASSERT_EQ(value, reference.integer(n)) << "step " << i;
        ASSERT_GE(value, 0);
        ASSERT_LT(value, n);
    }
}

TEST(UniformRandom, InstancesAreIndependentOfProcessState) {
    resetRandomState();
    randomReal();
    UniformRandom fresh;
    ReferenceUniform reference;
    for (int i = 0; i < 100; ++i) ASSERT_EQ(fresh.nextReal(), reference.real());
}

TEST(ShuffledRandom, MatchesReferenceSequence) {
    resetRandomState();
    ReferenceShuffled reference;
    expectReferenceSequence(shuffledReal, reference);
}

// The first draw of the sequence that lies above the cap comes after some
// seven million draws.
TEST(ShuffledRandom, CapsDrawsNearOne) {
    ShuffledRandom generator;
    ReferenceShuffled reference;
    for (int i = 0; i < 10000000; ++i) {
        const double expected = reference.real();
        const double value = generator.nextReal();
        ASSERT_EQ(value, expected) << "step " << i;
        if (reference.capped) {
            EXPECT_EQ(value, 0.99999988);
            return;
        }
    }
    FAIL() << "no draw reached the cap";
}

TEST(Gaussian, ReturnsBothValuesOfEachPolarPair) {
    resetRandomState();
    ReferenceGaussian reference;
    for (int i = 0; i < kSteps; ++i) {
        ASSERT_DOUBLE_EQ(gaussian(), reference.next()) << "step " << i;
    }
}

TEST(Gaussian, DrawsOnlyFromShuffledStream) {
    resetRandomState();
    ReferenceUniform uniform;
    ReferenceGaussian normal;
    for (int i = 0; i < 1000; ++i) {
        ASSERT_DOUBLE_EQ(gaussian(), normal.next()) << "step " << i;
        ASSERT_EQ(randomReal(), uniform.real()) << "step " << i;
    }
    // The gaussian holds no spare after an even number of draws, so the
    // shuffled stream goes on where the last pair left it.
    ASSERT_EQ(shuffledReal(), normal.uniform.real());
}

TEST(Gaussian, MomentsOfManyDraws) {
    resetRandomState();
    constexpr int kDraws = 200000;
    double sum = 0.0;
    double squares = 0.0;
    for (int i = 0; i < kDraws; ++i) {
        const double x = gaussian();
        sum += x;
        squares += x * x;
    }
    EXPECT_NEAR(sum / kDraws, 0.0, 0.01);
    EXPECT_NEAR(squares / kDraws, 1.0, 0.02);
}

TEST(RandomState, ResetRestartsEveryGenerator) {
    resetRandomState();
    const double firstReal = randomReal();
    const double firstShuffled = shuffledReal();
    const double firstGaussian = gaussian();
    for (int i = 0; i < 10; ++i) randomInt(5);
    gaussian();
    gaussian();
    gaussian();  // leaves a spare behind
    resetRandomState();
    EXPECT_EQ(randomReal(), firstReal);
    EXPECT_EQ(shuffledReal(), firstShuffled);
    EXPECT_EQ(gaussian(), firstGaussian);
}

// A saved state brings back every generator, the Gaussian's spare included.
TEST(RandomState, RestoreContinuesFromTheSavedState) {
    resetRandomState();
    gaussian();  // leaves a spare behind
    randomInt(7);
    const RandomState saved = saveRandomState();
    const double nextReal = randomReal();
    const double nextShuffled = shuffledReal();
    const double nextGaussian = gaussian();
    const double afterSpare = gaussian();
    for (int i = 0; i < 10; ++i) randomInt(5);
    restoreRandomState(saved);
    EXPECT_EQ(randomReal(), nextReal);
    EXPECT_EQ(shuffledReal(), nextShuffled);
    EXPECT_EQ(gaussian(), nextGaussian);
    EXPECT_EQ(gaussian(), afterSpare);
}

}  // namespace
