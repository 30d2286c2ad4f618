// The 3 x 3 matrix routines of the module's core.
#include <gtest/gtest.h>

#include <cmath>

#include "commands/transform/matrix3.h"
#include "frame/trig.h"

namespace {

// Checks the matrix routines with exact comparisons, element by element. Rotations run over a
// matrix filled with a marker value, so a stray write shows as well as a wrong result, while the
// identity must replace all nine. The product is tested with inputs whose rounding reveals the
// summing order, first into a separate array, then in place.
TEST(Matrix3, EachRotationWritesOnlyItsFourElements)
{
    struct Case {
        void (*rotate)(Matrix3 *, double);
        int cosines[2], sine, minusSine;
    } cases[] = {
        {Matrix3RotateX, {4, 8}, 5, 7},
        {Matrix3RotateY, {0, 8}, 6, 2},
        {Matrix3RotateZ, {0, 4}, 1, 3},
    };
    volatile double angle = 0.7;
    double s, c;
    SineCosine(angle, &s, &c);
    for (const Case &k : cases) {
        Matrix3 m;
        for (double &e : m.e)
            e = 42.0;
        // The other five elements keep their old values, so a caller needs a filled matrix, such
        // as the identity, beforehand.
        k.rotate(&m, angle);
        for (int i = 0; i < 9; ++i) {
            SCOPED_TRACE(i);
            const double expected = (i == k.cosines[0] || i == k.cosines[1]) ? c
                                    : i == k.sine                          ? s
                                    : i == k.minusSine                     ? -s
                                                                           : 42.0;
            EXPECT_EQ(m.e[i], expected);
        }
    }
    Matrix3 m;
    for (double &e : m.e)
        e = 42.0;
    Matrix3Identity(&m);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(m.e[i], i % 4 == 0 ? 1.0 : 0.0);
}

TEST(Matrix3, ApplySumsLeftToRightWithElementThreeIPlusJWeighingInputIInOutputJ)
{
    // (1 + 1e16) - 1e16 is 0 in doubles, 1 + (1e16 - 1e16) would be 1.
    Matrix3 m = {{1, 2, 0, 1, 0, 0, 1, 0, 3}};
    const double input[3] = {1, 1e16, -1e16};
    double result[3];
    Matrix3Apply(result, input, &m);
    EXPECT_EQ(result[0], 0.0);
    EXPECT_EQ(result[1], 2.0);
    EXPECT_EQ(result[2], -3e16);
    // The input may be the result.
    double v[3] = {1, 1e16, -1e16};
    // Storing output 0 before reading all inputs would make output 1 come out as 2 * 0 = 0 instead
    // of 2 * 1 = 2.
    Matrix3Apply(v, v, &m);
    EXPECT_EQ(v[0], 0.0);
    EXPECT_EQ(v[1], 2.0);
}

} // namespace
