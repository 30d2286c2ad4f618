// Ruzera_Vazar end to end: the values it writes, worked out from the
// rotation formulas, the base shape, the axis and the angle.
//
// Sine and cosine: the expected matrices are built from the module's own
// SineCosine (frame/trig.h), which gives the same bits on every build, so the
// results compare bit for bit on Linux and under Wine.
#include <cmath>
#include <string>

#include "commands/transform/rotate_morph.h"
#include "commands/transform/transform.h"
#include "frame/run.h"
#include "tests/transform/fixture.h"

namespace transform_test {
namespace {

// The object after turning map `name` of `type` by r (relative maps about
// their own origin, absolute ones about c), at every point holding a value.
host::Object TurnedMap(host::Object object, uint32_t type, const std::string &name,
                       const Rotation &r, std::array<double, 3> c)
{
    for (uint32_t p = 0; p < 5; ++p) { // layer 1's points
        const host::VertexMap *map = object.findMap(type, name);
        if (!map->present[p])
            continue;
        const Vec3 v = ValueOf(object, type, name, p);
        SetValue(object, type, name, p, type == MAP_TYPE_MORF ? TurnedRelative(r, v) : TurnedAbout(r, v, c));
    }
    return object;
}

class RotateMorphTest : public TransformTest {};

TEST_F(RotateMorphTest, TurnsTheChosenMapAboutEachAxisThroughTheCentre)
{
    struct Case {
        int map;
        uint32_t type;
        const char *name;
        int axis;
        double degrees;
    } cases[] = {
        {MapSmile, MAP_TYPE_MORF, "smile", 0, 30},   {MapSmile, MAP_TYPE_MORF, "smile", 1, -45},
        {MapFrown, MAP_TYPE_MORF, "frown", 2, 400},  {MapPose, MAP_TYPE_SPOT, "pose", 0, 12.5},
        {MapPose, MAP_TYPE_SPOT, "pose", 1, 90},     {MapSpotSmile, MAP_TYPE_SPOT, "smile", 2, -170},
    };
    const std::array<double, 3> c = {1, -2, 0.5};
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.name << " axis " << k.axis << " by " << k.degrees);
        reload();
        useObject(before);
        ASSERT_EQ(runWith("Ruzera_Vazar", "set 0x8002 " + std::to_string(k.map) + "; set 0x800b " +
                                              std::to_string(k.axis) + "; set 0x800a " +
                                              std::to_string(k.degrees) + "; set 0x8004 1,-2,0.5; accept"),
                  ACTIVATE_OK);
        EXPECT_TRUE(support::NoMessages(record()));
        EXPECT_TRUE(support::SameContent(object(), TurnedMap(before, k.type, k.name, RotationOf(k.axis, k.degrees), c)));
    }
}

TEST_F(RotateMorphTest, BaseShapeTurnsAboutTheCentreWithItsOption)
{
    const std::array<double, 3> c = {1, -2, 0.5};
    ASSERT_EQ(runWith("Ruzera_Vazar", "set 0x8001 1; set 0x800b 1; set 0x800a 33; set 0x8004 1,-2,0.5; "
                                      "set 0x8005 1; accept"),
              ACTIVATE_OK);
    const Rotation r = RotationOf(1, 33);
    host::Object expected = before;
    for (uint32_t p = 0; p < 5; ++p)
        SetPosition(expected, p, TurnedAbout(r, PositionOf(before, p), c));
    expected = TurnedMap(expected, MAP_TYPE_MORF, "smile", r, c);
    expected = TurnedMap(expected, MAP_TYPE_MORF, "frown", r, c);
    expected = TurnedMap(expected, MAP_TYPE_SPOT, "pose", r, c);
    expected = TurnedMap(expected, MAP_TYPE_SPOT, "smile", r, c);
    EXPECT_TRUE(support::SameContent(object(), expected));
    EXPECT_EQ(record().pointsMoved, 5u);
}

TEST_F(RotateMorphTest, AngleZeroWritesEveryValueBackBitIdentical)
{
    for (int axis : {0, 1, 2}) {
        SCOPED_TRACE(axis);
        useObject(before);
        ASSERT_EQ(runWith("Ruzera_Vazar", "set 0x8001 1; set 0x800b " + std::to_string(axis) +
                                              "; set 0x800a 0; set 0x8004 3,4,5; set 0x8005 1; accept"),
                  ACTIVATE_OK);
        EXPECT_TRUE(support::SameContent(object(), before));
        EXPECT_EQ(record().pointsMoved, 5u);
    }
}

TEST_F(RotateMorphTest, QuarterTurnsMoveEachAxisToTheNext)
{
    // A relative (1, 0, 0) about Z: (cos, 1, 0), the cosine of the double
    // nearest pi / 2 being about 6.1e-17, not 0, also as a float: the module's
    // own cosine gives the correctly rounded 6.123233995736766e-17 on every
    // build (the Windows C library's, from a shorter pi, gave
    // 6.1230317691118863e-17, a different float).
    host::Object object = support::ObjectBuilder()
                              .fileName("/objects/axes.lwo")
                              .layer(1)
                              .points({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}})
                              .morf("m", {{0, {1, 0, 0}}, {1, {0, 1, 0}}, {2, {0, 0, 1}}})
                              .build();
    useObject(object);
    ASSERT_EQ(runWith("Ruzera_Vazar", "set 0x800b 2; set 0x800a 90; accept"), ACTIVATE_OK);
    const Vec3 x = ValueOf(this->object(), MAP_TYPE_MORF, "m", 0);
    EXPECT_EQ(x[0], static_cast<float>(RotationOf(2, 90).e[0]));
    EXPECT_EQ(x[0], 6.123234e-17f);
    EXPECT_GT(x[0], 0.0f);
    EXPECT_EQ(x[1], 1.0f);
    EXPECT_EQ(x[2], 0.0f);
    const Vec3 y = ValueOf(this->object(), MAP_TYPE_MORF, "m", 1);
    EXPECT_EQ(y[0], -1.0f);
    EXPECT_EQ(y[2], 0.0f);

    // About Y, +z goes toward +x; about X, +y toward +z.
    useObject(object);
    ASSERT_EQ(runWith("Ruzera_Vazar", "set 0x800b 1; set 0x800a 90; accept"), ACTIVATE_OK);
    EXPECT_EQ(ValueOf(this->object(), MAP_TYPE_MORF, "m", 2)[0], 1.0f);
    EXPECT_EQ(ValueOf(this->object(), MAP_TYPE_MORF, "m", 0)[2], -1.0f);
    useObject(object);
    ASSERT_EQ(runWith("Ruzera_Vazar", "set 0x800b 0; set 0x800a 90; accept"), ACTIVATE_OK);
    EXPECT_EQ(ValueOf(this->object(), MAP_TYPE_MORF, "m", 1)[2], 1.0f);
    EXPECT_EQ(ValueOf(this->object(), MAP_TYPE_MORF, "m", 2)[1], -1.0f);
}

// An axis index the choice does not offer cannot come from a user; the
// driver and the rotation of the module's core are run on the host with a
// panel of the test's own that chooses it.
int ChooseAxisThree(GlobalLookupFunc, TransformContext *context)
{
    context->selectedMap = 0;
    context->axis = 3;
    context->applyToAll = 1;
    RememberedAngle = 90.0;
    RememberedCentre[0] = RememberedCentre[1] = RememberedCentre[2] = 0.0;
    return 1;
}

TEST_F(RotateMorphTest, AnAxisIndexOtherThanZeroToTwoTurnsAboutZ)
{
    const TransformOps ops = {ChooseAxisThree, RotateMorphApply};
    modeller().beginRun();
    BeginModuleRun(modeller().globalLookup());
    EXPECT_EQ(RunMorphTransform(modeller().globalLookup(), modeller().commandContext(), &ops), ACTIVATE_OK);
    EndModuleRun();
    modeller().finishRun();
    EXPECT_EQ(record().faultText(), "");
    const Rotation z = RotationOf(2, 90);
    host::Object expected = TurnedMap(before, MAP_TYPE_MORF, "smile", z, {0, 0, 0});
    expected = TurnedMap(expected, MAP_TYPE_MORF, "frown", z, {0, 0, 0});
    expected = TurnedMap(expected, MAP_TYPE_SPOT, "pose", z, {0, 0, 0});
    expected = TurnedMap(expected, MAP_TYPE_SPOT, "smile", z, {0, 0, 0});
    EXPECT_TRUE(support::SameContent(object(), expected));
}

} // namespace
} // namespace transform_test
