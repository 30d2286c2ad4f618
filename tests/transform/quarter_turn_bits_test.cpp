// Ruzera_Vazar near the multiples of a quarter turn, to the bit and alike on
// every build: the unit vectors of a relative map turned about each axis.
// Where a component is the sine or cosine of such a multiple, it is tiny but
// not 0, and it is the float of that value rounded to the nearest double (the
// Windows build's C library once gave a float of 6.12303e-17 for a quarter
// turn, where the value is 6.12323e-17).
#include <cstring>
#include <string>

#include "tests/transform/fixture.h"

namespace transform_test {
namespace {

class QuarterTurnTest : public TransformTest {};

TEST_F(QuarterTurnTest, UnitVectorsTurnToTheBit)
{
    struct Case {
        int axis;
        double degrees;
        Vec3 turned[3]; // of (1, 0, 0), (0, 1, 0) and (0, 0, 1)
    } cases[] = {
        {0, 90.0, {{0x1.0p+0f, 0.0f, 0.0f}, {0.0f, 0x1.1a6264p-54f, 0x1.0p+0f}, {0.0f, -0x1.0p+0f, 0x1.1a6264p-54f}}},
        {1, 90.0, {{0x1.1a6264p-54f, 0.0f, -0x1.0p+0f}, {0.0f, 0x1.0p+0f, 0.0f}, {0x1.0p+0f, 0.0f, 0x1.1a6264p-54f}}},
        {2, 90.0, {{0x1.1a6264p-54f, 0x1.0p+0f, 0.0f}, {-0x1.0p+0f, 0x1.1a6264p-54f, 0.0f}, {0.0f, 0.0f, 0x1.0p+0f}}},
        {2, 180.0, {{-0x1.0p+0f, 0x1.1a6264p-53f, 0.0f}, {-0x1.1a6264p-53f, -0x1.0p+0f, 0.0f}, {0.0f, 0.0f, 0x1.0p+0f}}},
        {2, 270.0, {{-0x1.a79394p-53f, -0x1.0p+0f, 0.0f}, {0x1.0p+0f, -0x1.a79394p-53f, 0.0f}, {0.0f, 0.0f, 0x1.0p+0f}}},
        {2, -90.0, {{0x1.1a6264p-54f, -0x1.0p+0f, 0.0f}, {0x1.0p+0f, 0x1.1a6264p-54f, 0.0f}, {0.0f, 0.0f, 0x1.0p+0f}}},
        {2, 450.0, {{0x1.60fafcp-52f, 0x1.0p+0f, 0.0f}, {-0x1.0p+0f, 0x1.60fafcp-52f, 0.0f}, {0.0f, 0.0f, 0x1.0p+0f}}},
        {0, -270.0, {{0x1.0p+0f, 0.0f, 0.0f}, {0.0f, -0x1.a79394p-53f, 0x1.0p+0f}, {0.0f, -0x1.0p+0f, -0x1.a79394p-53f}}},
        {1, 180.0, {{-0x1.0p+0f, 0.0f, -0x1.1a6264p-53f}, {0.0f, 0x1.0p+0f, 0.0f}, {0x1.1a6264p-53f, 0.0f, -0x1.0p+0f}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "axis " << c.axis << " by " << c.degrees);
        reload();
        useObject(support::ObjectBuilder()
                      .fileName("/objects/axes.lwo")
                      .layer(1)
                      .points({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}})
                      .morf("m", {{0, {1, 0, 0}}, {1, {0, 1, 0}}, {2, {0, 0, 1}}})
                      .build());
        ASSERT_EQ(runWith("Ruzera_Vazar", "set 0x800b " + std::to_string(c.axis) + "; set 0x800a " +
                                              std::to_string(c.degrees) + "; accept"),
                  ACTIVATE_OK);
        for (uint32_t p = 0; p < 3; ++p) {
            const Vec3 v = ValueOf(object(), MAP_TYPE_MORF, "m", p);
            EXPECT_EQ(std::memcmp(v.data(), c.turned[p].data(), sizeof v), 0)
                << std::hexfloat << "point " << p << ": " << v[0] << ", " << v[1] << ", " << v[2];
        }
    }
}

} // namespace
} // namespace transform_test
