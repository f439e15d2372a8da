/*
 * Implements the per-thread generators behind randomReal, randomInt, shuffledReal and gaussian.
 * Two congruential streams stepped by Schrage's method give the uniform draws, a shuffle table
 * scrambles one of them, and the polar method turns shuffled draws into normal deviates. gaussian
 * draws from the same shuffled generator as shuffledReal, so calling either one moves the other's
 * sequence.
 */
#include "base/random.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::int32_t kModulus1 = 2147483563;
constexpr std::int32_t kModulus2 = 2147483399;

// s := 40014 * s mod kModulus1 by Schrage's method, which keeps every
// intermediate within 32 bits.
std::int32_t stepFirst(std::int32_t s) {
    const std::int32_t k = s / 53668;
    // 53668 and 12211 are the quotient and remainder of kModulus1 by 40014, which keeps both
    // products below 2^31.
    s = 40014 * (s - k * 53668) - k * 12211;
    return s < 0 ? s + kModulus1 : s;
}

// s := 40692 * s mod kModulus2, likewise.
std::int32_t stepSecond(std::int32_t s) {
    const std::int32_t k = s / 52774;
    s = 40692 * (s - k * 52774) - k * 3791;
    return s < 0 ? s + kModulus2 : s;
}

// One set per thread: solves in threads of one process (the Python module)
// each draw what a program run draws.
thread_local UniformRandom gUniform;
thread_local ShuffledRandom gShuffled;
thread_local GaussianRandom gGaussian;

}  // namespace

double UniformRandom::nextReal() {
    s1 = stepFirst(s1);
    s2 = stepSecond(s2);
    std::int32_t d = s1 - s2;
    // Negative or zero differences wrap by kModulus1 - 1, so d stays positive and the result is
    // never 0.
    if (d < 1) d += kModulus1 - 1;
    return d * 4.65661e-10;
}

// Truncation of a real below 1 means n = 6 gives 0 to 5.
int UniformRandom::nextInt(int n) { return static_cast<int>(nextReal() * n); }

void ShuffledRandom::fillTable() {
    // A negative seed becomes its magnitude and 0 becomes 1, so the stream never sits at 0; the
    // default -1 starts from 1.
    shuffleSeed = std::max(-shuffleSeed, 1);
    secondSeed = shuffleSeed;
    // The first 8 steps (j = 39 to 32) are discarded, and the next 32 fill the table from slot 31
    // down.
    for (int j = 39; j >= 0; --j) {
        shuffleSeed = stepFirst(shuffleSeed);
        if (j < 32) shuffleTable[j] = shuffleSeed;
    }
    lastOutput = shuffleTable[0];
}

double ShuffledRandom::nextReal() {
    if (shuffleSeed <= 0) fillTable();
    shuffleSeed = stepFirst(shuffleSeed);
    secondSeed = stepSecond(secondSeed);
    // 67108862 is about (kModulus1 - 1) / 32, so any lastOutput up to kModulus1 - 1 picks a slot
    // from 0 to 31.
    const std::int32_t j = lastOutput / 67108862;
    lastOutput = shuffleTable[j] - secondSeed;
    shuffleTable[j] = shuffleSeed;
    if (lastOutput < 1) lastOutput += kModulus1 - 1;
    return std::min(lastOutput / static_cast<double>(kModulus1), 0.99999988);
}

double GaussianRandom::next(ShuffledRandom& source) {
    if (hasSpare) {
        hasSpare = false;
        return spare;
    }
    double a, b, r;
    do {
        a = 2.0 * source.nextReal() - 1.0;
        b = 2.0 * source.nextReal() - 1.0;
        r = a * a + b * b;
    } while (r >= 1.0 || r == 0.0);
    const double f = std::sqrt(-2.0 * std::log(r) / r);
    spare = a * f;
    hasSpare = true;
    return b * f;
}

double randomReal() { return gUniform.nextReal(); }

int randomInt(int n) { return gUniform.nextInt(n); }

double shuffledReal() { return gShuffled.nextReal(); }

double gaussian() { return gGaussian.next(gShuffled); }

void resetRandomState() {
    gUniform = UniformRandom();
    gShuffled = ShuffledRandom();
    gGaussian = GaussianRandom();
}

// The copy includes the shuffle table and any held Gaussian spare, so a restore replays exactly
// the same draws.
RandomState saveRandomState() { return RandomState{gUniform, gShuffled, gGaussian}; }

void restoreRandomState(const RandomState& state) {
    gUniform = state.uniform;
    gShuffled = state.shuffled;
    gGaussian = state.gaussian;
}
