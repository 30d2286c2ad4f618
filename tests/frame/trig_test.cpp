// The module's own sine and cosine: to the nearest double for every size of
// angle, and so the same on every build. The expected bits are the true
// values rounded to the nearest double (worked out with 4000-bit arithmetic);
// the C library of the Windows build misses several of them by far (its
// quarter turn's cosine is 6.12303e-17 instead of 6.12323e-17), and that of
// the Linux build misses some by one ulp.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "frame/trig.h"

namespace {

uint64_t Bits(double v)
{
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

struct Case {
    double angle, sine, cosine;
};

void ExpectCases(const Case *cases, size_t count, bool inDegrees)
{
    for (size_t i = 0; i < count; ++i) {
        const Case &c = cases[i];
        // The angle as Ruzera_Vazar turns degrees into radians.
        const double angle = inDegrees ? (3.141592653589793 * c.angle) / 180.0 : c.angle;
        double s = 0, k = 0;
        SineCosine(angle, &s, &k);
        EXPECT_EQ(Bits(s), Bits(c.sine)) << std::hexfloat << "sine of " << c.angle << ": " << s;
        EXPECT_EQ(Bits(k), Bits(c.cosine)) << std::hexfloat << "cosine of " << c.angle << ": " << k;
    }
}

TEST(SineCosine, AnglesInDegreesAsTheRotationTakesThem)
{
    const Case cases[] = {
        {0.0, 0x0.0p+0, 0x1.0000000000000p+0},
        {30.0, 0x1.fffffffffffffp-2, 0x1.bb67ae8584cabp-1},
        {45.0, 0x1.6a09e667f3bccp-1, 0x1.6a09e667f3bcdp-1},
        {60.0, 0x1.bb67ae8584caap-1, 0x1.0000000000001p-1},
        {90.0, 0x1.0000000000000p+0, 0x1.1a62633145c07p-54},
        {120.0, 0x1.bb67ae8584cabp-1, -0x1.ffffffffffffcp-2},
        {135.0, 0x1.6a09e667f3bcdp-1, -0x1.6a09e667f3bccp-1},
        {180.0, 0x1.1a62633145c07p-53, -0x1.0000000000000p+0},
        {270.0, -0x1.0000000000000p+0, -0x1.a79394c9e8a0ap-53},
        {-90.0, -0x1.0000000000000p+0, 0x1.1a62633145c07p-54},
        {360.0, -0x1.1a62633145c07p-52, 0x1.0000000000000p+0},
        {450.0, 0x1.0000000000000p+0, 0x1.60fafbfd97309p-52},
        {720.0, -0x1.1a62633145c07p-51, 0x1.0000000000000p+0},
        {-170.0, -0x1.63a1a7e0b7387p-3, -0x1.f838b8c811c17p-1},
        {1000000.0, -0x1.f838b8c81279ep-1, 0x1.63a1a7e0a6e0bp-3},
        {-12345.678, -0x1.ecf38ac560019p-1, -0x1.14b76097b8f6ep-2},
        {1000000000.0, -0x1.f838b8c65e673p-1, 0x1.63a1a8074b409p-3},
        {1e+20, 0x1.39748a8e6abcbp-2, -0x1.e76c18cefd49dp-1},
    };
    ExpectCases(cases, sizeof cases / sizeof cases[0], true);
}

TEST(SineCosine, ReductionOfEverySizeOfAngle)
{
    const Case cases[] = {
        // The double nearest a multiple of a quarter turn, and the largest double.
        {0x1.6ac5b262ca1ffp+849, 0x1.0000000000000p+0, -0x1.14ae72e6ba22fp-61},
        {0x1.fffffffffffffp+1023, 0x1.452fc98b34e97p-8, -0x1.fffe62ecfab75p-1},
        {0x1.7e43c8800759cp+996, -0x1.a2c16b010e385p-1, -0x1.2699022adc4c1p-1},
        // One the Linux C library rounds the wrong way.
        {-0x1.07e4cef4cbd97p+4, 0x1.6a09e667f3bb7p-1, -0x1.6a09e667f3be2p-1},
        // Either side of a quarter of pi, where the reduction begins.
        {0x1.921fb54442d18p-1, 0x1.6a09e667f3bccp-1, 0x1.6a09e667f3bcdp-1},
        {0x1.921fb54442d19p-1, 0x1.6a09e667f3bcdp-1, 0x1.6a09e667f3bccp-1},
        // Tiny angles, down to the smallest double.
        {0x1.b7cdfd9d7bdbbp-34, 0x1.b7cdfd9d7bdbbp-34, 0x1.0000000000000p+0},
        {0x0.0000000000001p-1022, 0x0.0000000000001p-1022, 0x1.0000000000000p+0},
        {-0.0, -0.0, 1.0},
    };
    ExpectCases(cases, sizeof cases / sizeof cases[0], false);
}

TEST(SineCosine, InfiniteAndNotANumberGiveNotANumber)
{
    for (double angle : {HUGE_VAL, -HUGE_VAL, std::nan("")}) {
        double s = 0, c = 0;
        SineCosine(angle, &s, &c);
        EXPECT_TRUE(std::isnan(s)) << angle;
        EXPECT_TRUE(std::isnan(c)) << angle;
    }
}

} // namespace
