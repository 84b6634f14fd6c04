#include "math/random.h"

#include <climits>
#include <cmath>

namespace vorn {

// ---- Random: integers, floats, doubles and normal values from raw bits ----

int Random::nextInt(int n) {
    // Unsigned arithmetic keeps n & -n defined for every int.
    const uint32_t un = uint32_t(n);
    if ((un & (0u - un)) == un) return int((int64_t(n) * next(31)) >> 31);
    int bits, val;
    do {
        bits = next(31);
        val = bits % n;
        // Reject the last incomplete block of n below 2^31, so every residue is equally likely.
    } while (int64_t(bits) - val + (n - 1) > INT_MAX);
    return val;
}

float Random::nextFloat() { return float(next(24)) * (1.0f / 16777216.0f); }

double Random::nextDouble() {
    const int64_t a = next(26);
    const int64_t b = next(27);
    return double((a << 27) + b) * (1.0 / 9007199254740992.0);
}

double Random::nextGaussian() {
    if (haveGaussian) {
        haveGaussian = false;
        return savedGaussian;
    }
    double p, q, s;
    do {
        p = 2.0 * nextFloat() - 1.0;
        q = 2.0 * nextFloat() - 1.0;
        s = p * p + q * q;
        // The origin is rejected too: ln(0)/0 would make both values non-finite.
    } while (s >= 1.0 || s == 0.0);
    const double f = std::sqrt(-2.0 * std::log(s) / s);
    savedGaussian = q * f;
    haveGaussian = true;
    return p * f;
}

// ---- Random32 ----

void Random32::setSeed(int seed) {
    state = uint32_t(seed) ^ 0x7FCE66D0u;
    mul = 69069u;
    add = 1u;
}

void Random32::setParameters(int seed, int mul_, int add_) {
    state = uint32_t(seed);
    mul = uint32_t(mul_);
    add = uint32_t(add_);
}

int Random32::next(int bits) {
    state = state * mul + add;
    // The low bits of a power-of-two LCG are its weakest; swapping halves puts the strong ones on top.
    const uint32_t rotated = (state << 16) | (state >> 16);
    return int(rotated >> (32 - bits));
}

// ---- Random48 ----

const int64_t Random48::multiplier = 0x5DEECE66DLL;

void Random48::setSeed(int seed) { state = (int64_t(seed) ^ multiplier) & mask48; }

int Random48::next(int bits) {
    // Unsigned so that the 83-bit product wraps instead of overflowing.
    state = int64_t((uint64_t(state) * uint64_t(multiplier) + uint64_t(addend)) & uint64_t(mask48));
    return int(uint32_t(uint64_t(state) >> (48 - bits)));
}

// ---- RandomMz ----

void RandomMz::setSeed(int seed) {
    int ij = int(uint32_t(seed) >> 16);
    int kl = int(uint32_t(seed) & 0xFFFFu);
    while (ij > 31328) ij -= 31328;
    while (kl > 30081) kl -= 30081;

    int i = ((ij / 177) % 177) + 2;
    int j = (ij % 177) + 2;
    int k = ((kl / 169) % 178) + 1;
    int l = kl % 169;
    for (double& entry : u) {
        double s = 0.0, t = 0.5;
        for (int bit = 0; bit < 24; bit++) {
            const int m = (((i * j) % 179) * k) % 179;
            i = j;
            j = k;
            k = m;
            l = (53 * l + 1) % 169;
            if ((l * m) % 64 >= 32) s += t;
            t *= 0.5;
        }
        entry = s;
    }
    weyl = 362436.0 / 16777216.0;
    weylStep = 7654321.0 / 16777216.0;
    weylModulus = 16777213.0 / 16777216.0;
    i97 = 97;
    j97 = 33;
}

double RandomMz::nextDouble() {
    double uni = u[i97 - 1] - u[j97 - 1];
    if (uni <= 0.0) uni += 1.0;
    u[i97 - 1] = uni;
    if (--i97 == 0) i97 = 97;
    if (--j97 == 0) j97 = 97;
    weyl -= weylStep;
    if (weyl < 0.0) weyl += weylModulus;
    uni -= weyl;
    if (uni < 0.0) uni += 1.0;
    return uni;
}

int RandomMz::next(int bits) {
    if (bits <= 23) return int(nextDouble() * double(1 << bits));
    // 24-bit fractions cannot fill 32 bits at once: join two 16-bit halves, low half first.
    const uint32_t lo = uint32_t(nextDouble() * 65536.0);
    const uint32_t hi = uint32_t(nextDouble() * 65536.0);
    return int((lo | (hi << 16)) >> (32 - bits));
}

int RandomMz::nextInt(int n) {
    // Up to 23 bits a single fraction is fine-grained enough.
    if (n > 0x7FFFFF) return Random::nextInt(n);
    return int(nextDouble() * n);
}

float RandomMz::nextFloat() { return float(nextDouble()); }

}  // namespace vorn
