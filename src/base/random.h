#pragma once

#include <array>
#include <cstdint>

// Combined multiplicative congruential generator of two streams with moduli
// 2147483563 and 2147483399. State: s1 in [1, 2147483562], s2 in
// [1, 2147483398]; every draw advances both streams by one step.
class UniformRandom {
  public:
    // In (0, 1).
    double nextReal();
    // In 0 .. n - 1 for n >= 1; takes the same single step as nextReal.
    int nextInt(int n);

  private:
    std::int32_t s1 = 7683;
    std::int32_t s2 = 4673;
};

// The first stream of UniformRandom, shuffled through a table of 32 entries,
// with the second stream subtracted on output. Before the first draw
// shuffleSeed is non-positive; the first draw fills shuffleTable and makes it
// positive, and from then on lastOutput selects the next table slot.
class ShuffledRandom {
  public:
    // In (0, 0.99999988].
    double nextReal();

  private:
    void fillTable();

    std::int32_t shuffleSeed = -1;
    std::int32_t secondSeed = 123456789;
    std::int32_t lastOutput = 0;
    std::array<std::int32_t, 32> shuffleTable{};
};

// Polar method: each accepted pair of uniform draws yields two deviates; the
// second is kept in spare while hasSpare is set.
class GaussianRandom {
  public:
    // Mean 0, variance 1; draws uniforms from source only when no spare is held.
    double next(ShuffledRandom& source);

  private:
    bool hasSpare = false;
    double spare = 0.0;
};

// The generators, one instance each per thread, starting from fixed states
// so that equal settings give equal instances.
double randomReal();
int randomInt(int n);
double shuffledReal();
double gaussian();

// Puts every generator of the thread back to its start state. For tests only.
void resetRandomState();

// The state of every generator of the thread. The experiments draw their
// series of instances apart from the draws of the searches in between, so
// that the instances do not depend on how (or whether) earlier ones were
// solved.
struct RandomState {
    UniformRandom uniform;
    ShuffledRandom shuffled;
    GaussianRandom gaussian;
};
RandomState saveRandomState();
void restoreRandomState(const RandomState& state);
