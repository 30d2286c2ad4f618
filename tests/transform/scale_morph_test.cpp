// Scale_Morph end to end: the values it writes, worked out from the scaling
// formulas, the base shape, the per-axis and single factors, and what its
// panel remembers.
#include <string>
#include <vector>

#include "tests/frame/edit_spy.h"
#include "tests/transform/fixture.h"

namespace transform_test {
namespace {

struct Factors {
    double x, y, z;
};

// The object after scaling map `name` of `type` about c by s (relative maps
// in place, absolute ones about the centre), at every point holding a value.
host::Object ScaledMap(host::Object object, uint32_t type, const std::string &name, Factors s,
                       std::array<double, 3> c)
{
    host::VertexMap *map = object.findMap(type, name);
    const double factor[3] = {s.x, s.y, s.z};
    for (size_t p = 0; p < object.pointCount(); ++p) {
        if (!map->present[p] || object.pointLayer[p] != 0)
            continue;
        for (int k = 0; k < 3; ++k) {
            float &v = map->values[3 * p + k];
            v = type == MAP_TYPE_MORF ? ScaledRelative(v, factor[k]) : ScaledAbout(v, factor[k], c[k]);
        }
    }
    return object;
}

class ScaleMorphTest : public TransformTest {};

TEST_F(ScaleMorphTest, ScalesTheChosenMapRelativeInPlaceAbsoluteAboutTheCentre)
{
    struct Case {
        const char *what;
        int map;
        uint32_t type;
        const char *name;
        std::string factors; // the panel actions that give the factors
        Factors s;
    } cases[] = {
        {"relative, half", MapSmile, MAP_TYPE_MORF, "smile", "set 0x8008 0.5", {0.5, 0.5, 0.5}},
        {"absolute, half", MapPose, MAP_TYPE_SPOT, "pose", "set 0x8008 0.5", {0.5, 0.5, 0.5}},
        // A factor 0 takes an absolute position onto the centre's plane and a
        // relative displacement's component to 0; a negative one mirrors.
        {"absolute, per axis 2, 0, -1", MapPose, MAP_TYPE_SPOT, "pose",
         "set 0x8007 1; set 0x8009 2,0,-1", {2, 0, -1}},
        {"relative, per axis 2, 0, -1", MapSmile, MAP_TYPE_MORF, "smile",
         "set 0x8007 1; set 0x8009 2,0,-1", {2, 0, -1}},
        {"absolute of a relative map's name, mirrored", MapSpotSmile, MAP_TYPE_SPOT, "smile",
         "set 0x8008 -1", {-1, -1, -1}},
        {"relative on one point", MapFrown, MAP_TYPE_MORF, "frown", "set 0x8008 3", {3, 3, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        reload();
        useObject(before);
        ASSERT_EQ(runWith("Scale_Morph", "set 0x8002 " + std::to_string(c.map) + "; " + c.factors +
                                             "; set 0x8004 1,2,3.5; accept"),
                  ACTIVATE_OK);
        EXPECT_TRUE(support::NoMessages(record()));
        // The run's edit, then the second round of the temporary map.
        const std::pair<int, int> keep = {EDIT_SELECT_USER, EDIT_KEEP};
        EXPECT_TRUE(support::EditsWere(record(), {keep, keep, keep}));
        // Only the chosen map changed, at its own points; no value was created.
        EXPECT_TRUE(support::SameContent(object(), ScaledMap(before, c.type, c.name, c.s, {1, 2, 3.5})));
    }
}

TEST_F(ScaleMorphTest, WorkedValuesOfOnePoint)
{
    // pose at p0 is (1.6, -2, 3.3); about (1, 2, 3.5) by (2, 0, -1):
    // x = 1.6 * 2 - 2 + 1, y = the centre's 2, z = -3.3 + 3.5 + 3.5; at p2
    // (-3, 5, 1): x = -6 - 2 + 1, y = 2, z = -1 + 3.5 + 3.5.
    ASSERT_EQ(runWith("Scale_Morph", "set 0x8002 2; set 0x8007 1; set 0x8009 2,0,-1; "
                                     "set 0x8004 1,2,3.5; accept"),
              ACTIVATE_OK);
    EXPECT_TRUE(support::MapValueIs(object(), MAP_TYPE_SPOT, "pose", 0,
                                    {static_cast<float>(static_cast<double>(1.6f) * 2 - 2 + 1), 2.0f,
                                     static_cast<float>(static_cast<double>(3.3f) * -1 + 3.5 + 3.5)}));
    EXPECT_TRUE(support::MapValueIs(object(), MAP_TYPE_SPOT, "pose", 2, {-7.0f, 2.0f, 6.0f}));
}

TEST_F(ScaleMorphTest, BaseShapeMovesAboutTheCentreOnlyWithItsOption)
{
    const std::array<double, 3> c = {1, -2, 0.5};
    for (int shape : {0, 1}) {
        SCOPED_TRACE(shape);
        reload();
        useObject(before);
        ASSERT_EQ(runWith("Scale_Morph", "set 0x8008 0.5; set 0x8004 1,-2,0.5; set 0x8005 " +
                                             std::to_string(shape) + "; accept"),
                  ACTIVATE_OK);
        host::Object expected = ScaledMap(before, MAP_TYPE_MORF, "smile", {0.5, 0.5, 0.5}, c);
        if (shape) {
            for (uint32_t p = 0; p < 5; ++p) // layer 1's points; p5 is in the background
                for (int k = 0; k < 3; ++k)
                    expected.positions[3 * p + k] = ScaledAbout(before.positions[3 * p + k], 0.5, c[k]);
        }
        EXPECT_TRUE(support::SameContent(object(), expected));
        EXPECT_EQ(record().pointsMoved, shape ? 5u : 0u);
    }
}

TEST_F(ScaleMorphTest, ApplyToAllScalesEveryListedMapRelativeFirstPointByPoint)
{
    state().build = 1447; // the newer point queries, no undo group
    EditSpy spy(modeller().commandContext());
    panels().setScript(host::ParsePanelScript("set 0x8001 1; set 0x8008 2; accept"));
    const host::ServerInfo *server = module().find("Scale_Morph");
    ASSERT_TRUE(server);
    modeller().beginRun();
    ASSERT_EQ(server->activate(3, modeller().globalLookup(), &spy.context, nullptr), ACTIVATE_OK);
    modeller().finishRun();
    ASSERT_EQ(record().faultText(), "");

    std::vector<std::string> writes;
    for (const std::string &call : spy.calls)
        if (call.rfind("setMapValue", 0) == 0)
            writes.push_back(call);
    // p0: smile, pose; p1: smile, 'SPOT' smile; p2: frown, pose; p3: smile; p4: pose.
    const std::vector<std::string> order = {
        "setMapValue MORF smile 3", "setMapValue SPOT pose 3", "setMapValue MORF smile 3",
        "setMapValue SPOT smile 3", "setMapValue MORF frown 3", "setMapValue SPOT pose 3",
        "setMapValue MORF smile 3", "setMapValue SPOT pose 3"};
    EXPECT_EQ(writes, order);

    host::Object expected = ScaledMap(before, MAP_TYPE_MORF, "smile", {2, 2, 2}, {0, 0, 0});
    expected = ScaledMap(expected, MAP_TYPE_MORF, "frown", {2, 2, 2}, {0, 0, 0});
    expected = ScaledMap(expected, MAP_TYPE_SPOT, "pose", {2, 2, 2}, {0, 0, 0});
    expected = ScaledMap(expected, MAP_TYPE_SPOT, "smile", {2, 2, 2}, {0, 0, 0});
    EXPECT_TRUE(support::SameContent(object(), expected)); // "back" lies on a background point only
}

TEST_F(ScaleMorphTest, AllFactorsOneWriteEveryValueAndTheBaseBackUnchanged)
{
    ASSERT_EQ(runWith("Scale_Morph", "set 0x8001 1; set 0x8005 1; accept"), ACTIVATE_OK);
    EXPECT_TRUE(support::SameContent(object(), before));
    EXPECT_EQ(record().valuesWritten, 9u); // the eight listed values and the temporary map's
    EXPECT_EQ(record().pointsMoved, 5u);
}

TEST_F(ScaleMorphTest, BaseIsReadFromTheViewWhenAMorphWasCurrentElseFromTheEdit)
{
    // At 1447 the current morph stays, so the base shape option is locked
    // off and the base positions of the factor products come from the view;
    // the values are still scaled. At 997 and below the edit's road is the
    // point record, above it the position query.
    struct Case {
        uint32_t build;
        bool currentMorph;
        int pointInfo, pointPosition; // the start point preset's query included
    } cases[] = {
        {1447, true, 0, 1}, {1447, false, 0, 6}, {998, false, 0, 6}, {997, false, 6, 0}, {997, true, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.build << (c.currentMorph ? " with" : " without") << " a current morph");
        reload();
        useObject(before);
        state().build = c.build;
        state().clearCurrentMorph();
        if (c.currentMorph)
            state().setCurrentMorph(MAP_TYPE_MORF, "smile");
        ASSERT_EQ(runWith("Scale_Morph", "set 0x8008 0.5; accept"), ACTIVATE_OK);
        ASSERT_EQ(record().edits.size(), 1u); // no temporary map at these builds
        EXPECT_EQ(record().edits[0].roads.infoRecords, uint64_t(c.pointInfo));
        EXPECT_EQ(record().edits[0].roads.positionQueries, uint64_t(c.pointPosition));
        EXPECT_EQ(control(0x8005).enabled, !c.currentMorph);
        EXPECT_TRUE(support::SameContent(object(), ScaledMap(before, MAP_TYPE_MORF, "smile", {0.5, 0.5, 0.5}, {0, 0, 0})));
    }
}

TEST_F(ScaleMorphTest, PerAxisOffMakesTheSingleFactorThePerAxisFactorsForNextTime)
{
    ASSERT_EQ(runWith("Scale_Morph", "set 0x8008 0.75; set 0x8007 1; set 0x8009 2,3,4; accept"), ACTIVATE_OK);
    ASSERT_EQ(runWith("Scale_Morph", "accept"), ACTIVATE_OK);
    EXPECT_EQ(control(0x8007).integer, 1);
    EXPECT_EQ(control(0x8008).numbers[0], 0.75);
    EXPECT_EQ(std::vector<double>(control(0x8009).numbers, control(0x8009).numbers + 3),
              (std::vector<double>{2, 3, 4}));
    EXPECT_FALSE(control(0x8008).enabled);
    EXPECT_TRUE(control(0x8009).enabled);

    // Per-axis off: the three factors become the single one, also for the scaling.
    useObject(before);
    ASSERT_EQ(runWith("Scale_Morph", "set 0x8007 0; set 0x8008 0.25; accept"), ACTIVATE_OK);
    EXPECT_TRUE(support::SameContent(object(), ScaledMap(before, MAP_TYPE_MORF, "smile", {0.25, 0.25, 0.25}, {0, 0, 0})));
    ASSERT_EQ(runWith("Scale_Morph", "cancel"), ACTIVATE_OK);
    EXPECT_EQ(control(0x8007).integer, 0);
    EXPECT_EQ(std::vector<double>(control(0x8009).numbers, control(0x8009).numbers + 3),
              (std::vector<double>{0.25, 0.25, 0.25}));
}

} // namespace
} // namespace transform_test
