// vorn: repeatable pseudo-random numbers. One abstract source, three engines.
#pragma once
#include <cstdint>

namespace vorn {

// An engine supplies setSeed and next(bits); everything else is built on those through the
// virtual slots, so an engine that overrides one slot changes every operation drawing on it.
class Random {
public:
    Random() : haveGaussian(false), savedGaussian(0.0) {}
    virtual ~Random() {}  // a generator of any kind may be deleted through this class

    // Restarts the sequence (the pending second normal value is kept: only construction clears it).
    virtual void setSeed(int seed) = 0;
    // The next `bits` raw bits (1..32); below 32 a value in [0, 2^bits).
    virtual int next(int bits) = 0;
    // Uniform in [0, n); n must be positive.
    virtual int nextInt(int n);
    // A multiple of 2^-24 in [0, 1).
    virtual float nextFloat();
    // A multiple of 2^-53 in [0, 1).
    virtual double nextDouble();
    // Standard normal, produced in pairs by the polar method.
    virtual double nextGaussian();

protected:
    bool haveGaussian;
    double savedGaussian;
};

// 32-bit linear congruential engine whose output is the state with its halves swapped.
class Random32 : public Random {
public:
    explicit Random32(int seed = 0) { setSeed(seed); }
    Random32(int seed, int mul, int add) { setParameters(seed, mul, add); }

    void setSeed(int seed) override;
    int next(int bits) override;
    // Takes the state and the recurrence's constants as given.
    virtual void setParameters(int seed, int mul, int add);

protected:
    uint32_t state, mul, add;  // arithmetic wraps modulo 2^32
};

// 48-bit linear congruential engine with the drand48 family's multiplier and addend.
class Random48 : public Random {
public:
    static const int64_t multiplier;  // 0x5DEECE66D
    static constexpr int64_t mask48 = (int64_t(1) << 48) - 1;
    static constexpr int64_t addend = 11;

    explicit Random48(int seed = 0) { setSeed(seed); }

    void setSeed(int seed) override;
    int next(int bits) override;

protected:
    int64_t state;  // only the low 48 bits take part
};

// Marsaglia-Zaman universal generator: lagged-Fibonacci subtraction of 24-bit fractions with a
// Weyl sequence on top.
class RandomMz : public Random {
public:
    explicit RandomMz(int seed = 0) { setSeed(seed); }

    void setSeed(int seed) override;
    int next(int bits) override;
    int nextInt(int n) override;
    float nextFloat() override;
    double nextDouble() override;

protected:
    double u[97];          // u[k - 1] is entry k of the 1-based lag table
    double weyl, weylStep, weylModulus;
    int i97, j97;          // 1-based, each in 1..97
};

}  // namespace vorn
