// The generators: the demo's scene sequence, the 48-bit engine against the C library's own
// implementation of the same recurrence, the base class's derivations, and the other engines.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <vector>

#include "math/random.h"

using vorn::Random;
using vorn::Random32;
using vorn::Random48;
using vorn::RandomMz;

namespace {

// Exposes the 48-bit state for checks of the seeding rule.
struct Random48Probe : Random48 {
    explicit Random48Probe(int seed) : Random48(seed) {}
    int64_t rawState() const { return state; }
};

// An engine that plays back scripted raw values and records every next(bits) call, so the
// base class's derivations can be checked draw by draw.
struct ScriptedRandom : Random {
    std::deque<int> script;
    std::vector<int> requested;

    explicit ScriptedRandom(std::initializer_list<int> values) : script(values) {}
    void setSeed(int) override {}
    int next(int bits) override {
        requested.push_back(bits);
        if (script.empty()) {
            ADD_FAILURE() << "script exhausted";
            return 0;
        }
        int v = script.front();
        script.pop_front();
        return v;
    }
};

// Counts the fractions a RandomMz draws, whichever slot asked for them.
struct CountingMz : RandomMz {
    int doubles = 0;
    explicit CountingMz(int seed) : RandomMz(seed) {}
    double nextDouble() override {
        doubles++;
        return RandomMz::nextDouble();
    }
};

// The C library's 48-bit family, set to the same multiplier and addend through lcong48, with
// its state in xsubi.
struct Libc48 {
    unsigned short xsubi[3];
    explicit Libc48(int seed) {
        const uint64_t s = (uint64_t(int64_t(seed)) ^ 0x5DEECE66Dull) & 0xFFFFFFFFFFFFull;
        unsigned short param[7] = {0, 0, 0, 0xE66D, 0xDEEC, 0x0005, 0x000B};
        lcong48(param);
        xsubi[0] = (unsigned short)(s & 0xFFFF);
        xsubi[1] = (unsigned short)((s >> 16) & 0xFFFF);
        xsubi[2] = (unsigned short)((s >> 32) & 0xFFFF);
    }
    uint64_t state() const { return uint64_t(xsubi[0]) | uint64_t(xsubi[1]) << 16 | uint64_t(xsubi[2]) << 32; }
};

}  // namespace

TEST(Random48, SceneSeedStartsAtTheDocumentedStateAndFirstFloats) {
    Random48Probe r(1);
    EXPECT_EQ(r.rawState(), 0x5DEECE66CLL);
    EXPECT_EQ(r.nextFloat(), 0.7308781743049622f);
    EXPECT_EQ(r.nextFloat(), 0.10047316551208496f);
    EXPECT_EQ(r.nextFloat(), 0.41008079051971436f);
}

TEST(Random48, MatchesTheCLibrary48BitFamilyOverThousandsOfDraws) {
    for (int seed : {1, 0, -1, 42, -123456789, INT_MAX, INT_MIN}) {
        SCOPED_TRACE(seed);
        Random48 r(seed);
        Libc48 c(seed);
        for (int i = 0; i < 5000; i++) {
            if (i % 3 == 0) {
                // jrand48 returns the new state's top 32 bits as a signed value.
                ASSERT_EQ(r.next(32), int(jrand48(c.xsubi))) << "draw " << i;
            } else if (i % 3 == 1) {
                // nrand48: the top 31 bits.
                ASSERT_EQ(r.next(31), int(nrand48(c.xsubi))) << "draw " << i;
            } else {
                // erand48 gives the whole new state as state / 2^48; every width of next() is a
                // right shift of it.
                const int bits = 1 + (i / 3) % 32;
                const int got = r.next(bits);
                const double x = erand48(c.xsubi);
                ASSERT_EQ(uint64_t(std::ldexp(x, 48)), c.state());
                ASSERT_EQ(got, int(uint32_t(c.state() >> (48 - bits)))) << "draw " << i << " bits " << bits;
            }
        }
        // nextFloat is the top 24 bits of each new state.
        for (int i = 0; i < 1000; i++) {
            const float f = r.nextFloat();
            ASSERT_EQ(f, float(uint32_t(jrand48(c.xsubi)) >> 8) / 16777216.0f);
        }
    }
}

TEST(Random48, NegativeSeedFollowsTheSignExtendedMaskedState) {
    // Sign extension sets bits 32..47: seed -1 must start from ~0x5DEECE66D masked to 48 bits.
    EXPECT_EQ(Random48Probe(-1).rawState(), int64_t(~0x5DEECE66DULL & 0xFFFFFFFFFFFFULL));
    EXPECT_EQ(Random48Probe(-7).rawState(), int64_t((uint64_t(-7LL) ^ 0x5DEECE66DULL) & 0xFFFFFFFFFFFFULL));
    Random48 a(-7), b(0);
    b.setSeed(-7);
    for (int i = 0; i < 100; i++) ASSERT_EQ(a.next(32), b.next(32));
}

TEST(RandomBase, NextIntPowersOfTwoTakeOneDrawAndScaleTheTopBits) {
    struct Case { int n; int raw; int expected; };
    for (Case c : {Case{1, 0x7FFFFFFF, 0}, Case{2, 0x40000000, 1}, Case{2, 0x3FFFFFFF, 0},
                   Case{1024, 0x7FFFFFFF, 1023}, Case{1 << 30, 0x7FFFFFFF, (1 << 30) - 1},
                   Case{16, 0x08000000, 1}}) {
        SCOPED_TRACE(c.n);
        ScriptedRandom r({c.raw});
        EXPECT_EQ(r.nextInt(c.n), c.expected);
        EXPECT_EQ(r.requested, std::vector<int>{31});
    }
}

TEST(RandomBase, NextIntRejectsTheIncompleteLastBlock) {
    struct Case { int n; int first; int drawsNeeded; int expected; };
    // 2^31 - 1 = 3 * 715827882 + 1: the last residue block for n = 3 is incomplete.
    for (Case c : {Case{3, 0x7FFFFFFF, 2, 5 % 3}, Case{3, 0x7FFFFFFE, 2, 5 % 3},
                   Case{3, 0x7FFFFFFD, 1, 0x7FFFFFFD % 3}, Case{3, 7, 1, 1},
                   Case{1000000000, 2000000000, 2, 5}, Case{1000000000, 1999999999, 1, 999999999}}) {
        SCOPED_TRACE(::testing::Message() << c.n << " " << c.first);
        ScriptedRandom r({c.first, 5});
        EXPECT_EQ(r.nextInt(c.n), c.expected);
        EXPECT_EQ(int(r.requested.size()), c.drawsNeeded);
        for (int bits : r.requested) EXPECT_EQ(bits, 31);
    }
}

TEST(RandomBase, FloatAndDoubleAreExactBinaryFractionsDrawnInOrder) {
    ScriptedRandom f({0, 0xFFFFFF, 0x800000});
    EXPECT_EQ(f.nextFloat(), 0.0f);
    EXPECT_EQ(f.nextFloat(), 1.0f - 0x1p-24f);
    EXPECT_EQ(f.nextFloat(), 0.5f);
    EXPECT_EQ(f.requested, (std::vector<int>{24, 24, 24}));

    // a from next(26) first, then b from next(27): (a * 2^27 + b) / 2^53.
    ScriptedRandom d({(1 << 26) - 1, (1 << 27) - 1, 1, 0, 0, 1});
    EXPECT_EQ(d.nextDouble(), 1.0 - 0x1p-53);
    EXPECT_EQ(d.nextDouble(), 0x1p-26);
    EXPECT_EQ(d.nextDouble(), 0x1p-53);
    EXPECT_EQ(d.requested, (std::vector<int>{26, 27, 26, 27, 26, 27}));
}

TEST(RandomBase, GaussianPairsComeFromOneAcceptedPointOfThePolarMethod) {
    // Raw 24-bit values v give p = 2 v / 2^24 - 1.
    const int outside = 0xF00000;  // p = q = 0.875: s > 1, rejected
    const int origin = 0x800000;   // p = q = 0: s = 0, rejected (ln 0 would poison both values)
    const int pRaw = 0xA00000;     // p = 0.25
    const int qRaw = 0x400000;     // q = -0.5
    ScriptedRandom r({outside, outside, origin, origin, pRaw, qRaw, pRaw, qRaw});
    const double p = 0.25, q = -0.5, s = p * p + q * q;
    const double f = std::sqrt(-2.0 * std::log(s) / s);
    EXPECT_DOUBLE_EQ(r.nextGaussian(), p * f);
    EXPECT_EQ(r.requested.size(), 6u);
    EXPECT_DOUBLE_EQ(r.nextGaussian(), q * f);  // the saved partner, no draw
    EXPECT_EQ(r.requested.size(), 6u);
    EXPECT_DOUBLE_EQ(r.nextGaussian(), p * f);  // a fresh pair
    EXPECT_EQ(r.requested.size(), 8u);
}

TEST(Random32, RotatedStateAndItsTopBits) {
    // mul = 0 makes the next state equal to the addend, so the output is known bit for bit.
    struct Case { int add; int bits; uint32_t expected; };
    for (Case c : {Case{0x12345678, 32, 0x56781234u}, Case{0x12345678, 16, 0x5678u},
                   Case{0x12345678, 31, 0x56781234u >> 1}, Case{0x00008000, 1, 1u},
                   Case{0x7FFF7FFF, 1, 0u}, Case{int(0xFFFF8000u), 1, 1u}, Case{0x0000F000, 4, 0xFu}}) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.add << " bits " << std::dec << c.bits);
        Random32 r(0, 0, c.add);
        EXPECT_EQ(uint32_t(r.next(c.bits)), c.expected);
    }
    // The recurrence wraps modulo 2^32: 0x80000000 * 3 + 0x80000000 = 0 (mod 2^32).
    Random32 w(int(0x80000000u), 3, int(0x80000000u));
    EXPECT_EQ(w.next(32), 0);
}

TEST(Random32, SeedingGivesTheReferenceSequence) {
    // Worked out independently with big-integer arithmetic from state = seed ^ 0x7FCE66D0,
    // state = state * 69069 + 1, output = state with its halves swapped.
    struct Case { int seed; uint32_t first[3]; };
    for (Case c : {Case{0, {0xe4913a50u, 0x651eb2f3u, 0x7f070e28u}},
                   Case{1, {0xf25e3a51u, 0xdb47cf4bu, 0x32dcb528u}},
                   Case{-1, {0x0da4c5aeu, 0x405530b6u, 0xd512838au}},
                   Case{12345, {0x6d96298eu, 0x5f1ff034u, 0xbed461e3u}}}) {
        SCOPED_TRACE(c.seed);
        Random32 r(c.seed);
        for (uint32_t v : c.first) EXPECT_EQ(uint32_t(r.next(32)), v);
        // setSeed after use restarts the same sequence.
        r.setSeed(c.seed);
        EXPECT_EQ(uint32_t(r.next(32)), c.first[0]);
    }
}

TEST(Random32, NextIntUsesTheTop31Bits) {
    // Rotated 0x56781234 gives next(31) = 0x2B3C091A = 725354778.
    Random32 pow2(0, 0, 0x12345678), other(0, 0, 0x12345678), seven(0, 0, 0x12345678);
    EXPECT_EQ(pow2.nextInt(8), 2);
    EXPECT_EQ(other.nextInt(3), 725354778 % 3);
    EXPECT_EQ(seven.nextInt(7), 725354778 % 7);
}

TEST(RandomMz, MatchesThePublishedReferenceValues) {
    // The generator's authors' check: ij = 1802, kl = 9373; after 20000 draws the next six,
    // times 2^24, are these integers.
    RandomMz r((1802 << 16) | 9373);
    for (int i = 0; i < 20000; i++) r.nextDouble();
    for (double expected : {6533892.0, 14220222.0, 7275067.0, 6172232.0, 8354498.0, 10633180.0})
        EXPECT_EQ(r.nextDouble() * 16777216.0, expected);
}

TEST(RandomMz, SeedHalvesAreReducedIntoTheirRanges) {
    struct Case { uint32_t seed; uint32_t equivalent; };
    // ij > 31328 and kl > 30081 are reduced by repeated subtraction.
    for (Case c : {Case{0xFFFF0000u, 2879u << 16}, Case{(31329u << 16) | 5u, (1u << 16) | 5u},
                   Case{30082u, 1u}, Case{0xFFFFFFFFu, (2879u << 16) | (65535u - 2 * 30081u)},
                   Case{(62657u << 16), 1u << 16}}) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.seed);
        RandomMz a(int(c.seed)), b(int(c.equivalent));
        for (int i = 0; i < 200; i++) ASSERT_EQ(a.nextDouble(), b.nextDouble());
    }
    // The upper bounds themselves are kept, so they differ from zero.
    RandomMz top(int(31328u << 16)), zero(0);
    bool differs = false;
    for (int i = 0; i < 10; i++) differs |= top.nextDouble() != zero.nextDouble();
    EXPECT_TRUE(differs);
}

TEST(RandomMz, ValuesAre24BitFractionsBelowOne) {
    for (int seed : {0, 1, -1, 123456789}) {
        RandomMz r(seed);
        for (int i = 0; i < 20000; i++) {
            const double v = r.nextDouble();
            ASSERT_GE(v, 0.0);
            ASSERT_LT(v, 1.0);
            ASSERT_EQ(v * 16777216.0, std::floor(v * 16777216.0));
            ASSERT_EQ(double(float(v)), v);
        }
    }
}

TEST(RandomMz, SlotsDrawTheDocumentedNumberOfFractions) {
    struct Case { const char* what; int (*call)(RandomMz&); int doubles; };
    const Case cases[] = {
        {"next(23)", [](RandomMz& r) { return r.next(23); }, 1},
        {"next(24)", [](RandomMz& r) { return r.next(24); }, 2},
        {"next(32)", [](RandomMz& r) { return r.next(32); }, 2},
        {"nextInt(8388607)", [](RandomMz& r) { return r.nextInt(8388607); }, 1},
        {"nextInt(3)", [](RandomMz& r) { return r.nextInt(3); }, 1},
        {"nextInt(8388608)", [](RandomMz& r) { return r.nextInt(8388608); }, 2},
        {"nextFloat", [](RandomMz& r) { return int(r.nextFloat() * 16777216.0f); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CountingMz r(99);
        c.call(r);
        EXPECT_EQ(r.doubles, c.doubles);
    }
}

TEST(RandomMz, WideRawBitsJoinTwoHalvesLowFirst) {
    RandomMz a(2024), b(2024);
    for (int i = 0; i < 100; i++) {
        const uint32_t lo = uint32_t(b.nextDouble() * 65536.0);
        const uint32_t hi = uint32_t(b.nextDouble() * 65536.0);
        ASSERT_EQ(uint32_t(a.next(32)), lo | hi << 16);
    }
    // Narrow requests scale one fraction; the result is always within range.
    RandomMz c(7);
    for (int bits = 1; bits <= 31; bits++)
        for (int i = 0; i < 100; i++) {
            const int v = c.next(bits);
            ASSERT_GE(v, 0);
            ASSERT_LT(int64_t(v), int64_t(1) << bits);
        }
}

TEST(RandomMz, GaussianDrawsThroughItsOwnFloats) {
    // The base polar method must pick up RandomMz's own nextFloat: replay its fractions.
    RandomMz g(5), f(5);
    for (int pair = 0; pair < 50; pair++) {
        double p, q, s;
        do {
            p = 2.0 * f.nextFloat() - 1.0;
            q = 2.0 * f.nextFloat() - 1.0;
            s = p * p + q * q;
        } while (s >= 1.0 || s == 0.0);
        const double k = std::sqrt(-2.0 * std::log(s) / s);
        ASSERT_DOUBLE_EQ(g.nextGaussian(), p * k);
        ASSERT_DOUBLE_EQ(g.nextGaussian(), q * k);
    }
}

// Distribution checks on every engine: a fault in any derivation (a wrong shift, a lost
// rejection, an off-by-one range) shows as a biased histogram or moments. Seeds are fixed, so
// the outcome is repeatable.
TEST(RandomEngines, OutputsAreInRangeAndEvenlyDistributed) {
    Random32 r32(17);
    Random48 r48(17);
    RandomMz rmz(17);
    struct Engine { const char* name; Random* r; };
    for (Engine e : {Engine{"Random32", &r32}, Engine{"Random48", &r48}, Engine{"RandomMz", &rmz}}) {
        SCOPED_TRACE(e.name);
        Random& r = *e.r;
        for (int n : {3, 10, 16, 1000000007}) {
            const int draws = 60000, cells = 10;
            std::vector<int> hist(cells, 0);
            for (int i = 0; i < draws; i++) {
                const int v = r.nextInt(n);
                ASSERT_GE(v, 0);
                ASSERT_LT(v, n);
                hist[int(int64_t(v) * cells / n)]++;
            }
            // Cells of unequal width when n is not a multiple of 10; compare with exact expectations.
            double chi2 = 0;
            for (int k = 0; k < cells; k++) {
                const int64_t lo = (int64_t(k) * n + cells - 1) / cells, hi = (int64_t(k + 1) * n + cells - 1) / cells;
                const double expected = draws * double(hi - lo) / n;
                if (expected == 0) continue;
                chi2 += (hist[k] - expected) * (hist[k] - expected) / expected;
            }
            EXPECT_LT(chi2, 30.0) << "n = " << n;  // 9 degrees of freedom: 30 is beyond p = 0.0005
        }
        double sumF = 0, sumD = 0, sumG = 0, sumG2 = 0;
        const int draws = 100000;
        for (int i = 0; i < draws; i++) {
            const float f = r.nextFloat();
            const double d = r.nextDouble();
            ASSERT_TRUE(f >= 0.0f && f < 1.0f);
            ASSERT_TRUE(d >= 0.0 && d < 1.0);
            const double g = r.nextGaussian();
            ASSERT_TRUE(std::isfinite(g));
            sumF += f;
            sumD += d;
            sumG += g;
            sumG2 += g * g;
        }
        EXPECT_NEAR(sumF / draws, 0.5, 0.005);
        EXPECT_NEAR(sumD / draws, 0.5, 0.005);
        EXPECT_NEAR(sumG / draws, 0.0, 0.015);
        EXPECT_NEAR(sumG2 / draws, 1.0, 0.02);
    }
}
