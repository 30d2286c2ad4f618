// The rounding of RozezEredaDaror's rule: to the nearest integer, halves away
// from zero, exactly for every double and alike on every build. The C library
// of the Windows build rounds the double just below 0.5 up to 1.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "commands/value/round.h"

namespace {

uint64_t Bits(double v)
{
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

TEST(RoundHalfAwayFromZero, EveryKindOfDouble)
{
    const struct {
        double in, out;
    } cases[] = {
        {0x1.fffffffffffffp-2, 0.0},    // just below a half
        {-0x1.fffffffffffffp-2, -0.0},  // ... keeping the sign of the zero
        {0.5, 1.0},
        {-0.5, -1.0},
        {2.5, 3.0},
        {-2.5, -3.0},
        {1.5, 2.0},
        {-0.3, -0.0},
        {0x1.fffffffffffffp+0, 2.0},
        {4503599627370495.5, 4503599627370496.0}, // the last halves
        {4503599627370497.0, 4503599627370497.0}, // odd integers above 2^52
        {-4503599627370497.0, -4503599627370497.0},
        {0x0.0000000000001p-1022, 0.0},
        {1e300, 1e300},
        {-0.0, -0.0},
        {HUGE_VAL, HUGE_VAL},
        {-HUGE_VAL, -HUGE_VAL},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Bits(RoundHalfAwayFromZero(c.in)), Bits(c.out)) << std::hexfloat << c.in;
    EXPECT_TRUE(std::isnan(RoundHalfAwayFromZero(std::nan(""))));
}

} // namespace
