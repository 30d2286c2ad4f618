// MorphModAnyAxis end to end: what each operation makes of the selected
// points' values, "force mapping" on and off, and the roads through the edit
// on both sides of builds 997 and 1447. Expected values follow the rules:
// Set and Add/Sub in single precision with the amounts narrowed to floats,
// Multi in double precision narrowed back, zero components left alone.
#include <string>
#include <vector>

#include "tests/axis/axis_fixture.h"

namespace {

using namespace axis_test;
using support::Set;
using support::SetNumber;
using support::Vec3;

using AxisValuesTest = AxisTest;

const float Third = static_cast<float>(1.0 / 3.0);
const float Fifth = static_cast<float>(0.2);

float Widened(float component, double factor)
{
    return static_cast<float>(static_cast<double>(component) * factor);
}

// The Add/Sub case of the road test: X by side 0.2, Y by 1/3, Z off.
const std::string AddSubScript = SetNumber(OperationChoice, 1) + SetNumber(AmountField(X), 0.2) +
                                 SetNumber(AmountField(Y), 1.0 / 3.0) +
                                 SetNumber(AxisToggle(Z), 0);

struct Written {
    uint32_t point;
    Vec3 value;
};

const std::vector<Written> AddSubValues = {
    {0, {0.25f - Fifth, 0.5f + Third, -0.75f}}, // x < 0: the amount is subtracted
    {1, {0.25f + Fifth, -0.5f + Third, 0.125f}}, // x > 0: added
    {2, {1.5f, 0.0f + Third, 2.0f}},             // x = 0: X kept
    {3, {0.1f, 0.2f + Third, 0.3f}},             // x not a number: X kept
};

TEST_F(AxisValuesTest, EachOperationChangesTheEnabledComponentsOfTheSelectedPoints)
{
    struct Case {
        const char *what;
        std::string script;
        std::vector<Written> values; // point 4 is absent unless listed
    } cases[] = {
        {"Set on Y only",
         SetNumber(AxisToggle(X), 0) + SetNumber(AxisToggle(Z), 0) + SetNumber(AmountField(Y), 0.5),
         {{0, {0.25f, 0.5f, -0.75f}},
          {1, {0.25f, 0.5f, 0.125f}},
          {2, {1.5f, 0.5f, 2.0f}},
          {3, {0.1f, 0.5f, 0.3f}},
          {4, {0, 0.5f, 0}}}}, // force mapping: computed from (0, 0, 0)
        {"Set on X by side",
         SetNumber(AxisToggle(Y), 0) + SetNumber(AxisToggle(Z), 0) + SetNumber(AmountField(X), 1),
         {{0, {-1, 0.5f, -0.75f}},
          {1, {1, -0.5f, 0.125f}},
          {2, {1.5f, 0.0f, 2.0f}},
          {3, {0.1f, 0.2f, 0.3f}},
          {4, {1, 0, 0}}}},
        {"Add/Sub by side on X, plain on Y",
         AddSubScript,
         {AddSubValues[0], AddSubValues[1], AddSubValues[2], AddSubValues[3],
          {4, {Fifth, Third, 0}}}},
        {"Multi by -1, -1 and 0: zeros untouched, side bits ignored",
         SetNumber(OperationChoice, 2) + SetNumber(FactorField(X), -1) + SetNumber(FactorField(Y), -1) +
             SetNumber(FactorField(Z), 0),
         {{0, {-0.25f, -0.5f, -0.0f}},
          {1, {-0.25f, 0.5f, 0.0f}},
          {2, {-1.5f, 0.0f, 0.0f}}, // its Y is +0 and stays +0
          {3, {-0.1f, -0.2f, 0.0f}},
          {4, {0, 0, 0}}}},
        {"Multi widened to double",
         SetNumber(OperationChoice, 2) + SetNumber(FactorField(X), 1.1) + SetNumber(FactorField(Y), 1.1) +
             SetNumber(FactorField(Z), 1.1),
         {{0, {Widened(0.25f, 1.1), Widened(0.5f, 1.1), Widened(-0.75f, 1.1)}},
          {1, {Widened(0.25f, 1.1), Widened(-0.5f, 1.1), Widened(0.125f, 1.1)}},
          {2, {Widened(1.5f, 1.1), 0.0f, Widened(2.0f, 1.1)}},
          {3, {Widened(0.1f, 1.1), Widened(0.2f, 1.1), Widened(0.3f, 1.1)}},
          {4, {0, 0, 0}}}},
        {"force mapping off: a point without a value keeps none",
         SetNumber(ForceToggle, 0) + SetNumber(AxisToggle(X), 0) + SetNumber(AxisToggle(Z), 0) +
             SetNumber(AmountField(Y), 0.5),
         {{0, {0.25f, 0.5f, -0.75f}},
          {1, {0.25f, 0.5f, 0.125f}},
          {2, {1.5f, 0.5f, 2.0f}},
          {3, {0.1f, 0.5f, 0.3f}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        reload();
        Start();
        script(c.script + "accept");
        ASSERT_EQ(run("MorphModAnyAxis"), ACTIVATE_OK);

        host::Object expected = before;
        for (const Written &w : c.values)
            Hold(expected, w.point, w.value);
        expected.findMap(MAP_TYPE_MORF, "M")->changed = true;
        EXPECT_TRUE(support::SameObject(object(), expected));
        EXPECT_TRUE(support::NoMessages(record()));
        EXPECT_TRUE(support::EditsWere(record(), {{EDIT_SELECT_USER, EDIT_KEEP}}));
        EXPECT_EQ(record().valuesWritten, c.values.size());
        EXPECT_TRUE(record().undo.empty());
    }
}

// The side of each axis is the point's own coordinate on that axis: points
// in all eight octants, and points on one axis plane each, with the side
// option on X, Y and Z; a fault that took Y's or Z's side from X shows.
TEST_F(AxisValuesTest, EachAxisFollowsItsOwnSideInEveryOctant)
{
    std::vector<Vec3> positions;
    for (float x : {-1.0f, 1.0f})
        for (float y : {-2.0f, 2.0f})
            for (float z : {-3.0f, 3.0f})
                positions.push_back({x, y, z});
    positions.push_back({1, 0, -1});
    positions.push_back({-1, 1, 0});
    positions.push_back({0, -1, 1});
    support::ObjectBuilder b;
    b.fileName("octants.lwo").layer(1);
    for (const Vec3 &p : positions)
        b.point(p[0], p[1], p[2]);
    const host::Object octants = b.mapEverywhere(MAP_TYPE_MORF, "M", {0.5f, 0.5f, 0.5f}).build();
    const float amounts[3] = {1, 2, 4};
    const std::string sides = SetNumber(SideToggle(Y), 1) + SetNumber(SideToggle(Z), 1) +
                              SetNumber(AmountField(X), 1) + SetNumber(AmountField(Y), 2) +
                              SetNumber(AmountField(Z), 4);
    for (int operation : {0, 1}) {
        for (uint32_t build : {2000u, 997u}) {
            SCOPED_TRACE(std::string(operation ? "Add/Sub" : "Set") + ", build " + std::to_string(build));
            reload();
            useObject(octants);
            state().selectAll(object());
            state().setCurrentMorph(MAP_TYPE_MORF, "M");
            state().build = build;
            script(SetNumber(OperationChoice, operation) + sides + "accept");
            ASSERT_EQ(run("MorphModAnyAxis"), ACTIVATE_OK);
            for (std::size_t p = 0; p < positions.size(); ++p) {
                Vec3 want = {0.5f, 0.5f, 0.5f};
                for (int j = 0; j < 3; ++j) {
                    const float side = positions[p][j] < 0 ? -1.0f : positions[p][j] > 0 ? 1.0f : 0.0f;
                    if (side != 0)
                        want[j] = operation ? 0.5f + side * amounts[j] : side * amounts[j];
                }
                EXPECT_TRUE(support::MapValueIs(object(), MAP_TYPE_MORF, "M", static_cast<uint32_t>(p), want))
                    << "point (" << positions[p][0] << ", " << positions[p][1] << ", " << positions[p][2] << ")";
            }
        }
    }
}

// Both scan kinds and both write paths give the same object; each build
// takes its own road: the point records (and their positions) up to 997,
// the fast scan with position queries above; writes naming the map up to
// 1447, into the map selected for writing above.
TEST_F(AxisValuesTest, ScanKindsAndWritePathsAgreeAcrossTheBuildGates)
{
    struct Case {
        uint32_t build;
        const char *roads;
        uint64_t positionQueries, writesByName, writesBySelection;
    } cases[] = {
        {997, "scan point records, write by name, position none", 0, 4, 0},
        {998, "scan fast, write by name, position position query", 5, 4, 0},
        {1447, "scan fast, write by name, position position query", 5, 4, 0},
        {1448, "scan fast, write by selection, position position query", 5, 0, 4},
    };
    host::Object expected = before;
    for (const Written &w : AddSubValues)
        Hold(expected, w.point, w.value);
    expected.findMap(MAP_TYPE_MORF, "M")->changed = true;

    for (const Case &c : cases) {
        SCOPED_TRACE(c.build);
        reload();
        Start();
        state().build = c.build;
        script(AddSubScript + SetNumber(ForceToggle, 0) + "accept");
        ASSERT_EQ(run("MorphModAnyAxis"), ACTIVATE_OK);
        ASSERT_EQ(record().edits.size(), 1u);
        const host::EditRoads &roads = record().edits[0].roads;
        EXPECT_EQ(roads.text(), c.roads);
        EXPECT_EQ(roads.positionQueries, c.positionQueries);
        EXPECT_EQ(roads.writesByName, c.writesByName);
        EXPECT_EQ(roads.writesBySelection, c.writesBySelection);
        EXPECT_TRUE(support::SameObject(object(), expected));
        EXPECT_TRUE(support::NoMessages(record()));
    }
}

TEST_F(AxisValuesTest, NoPointSelectedChangesNothing)
{
    state().selectNone();
    script(SetNumber(AmountField(X), 1) + "accept");
    ASSERT_EQ(run("MorphModAnyAxis"), ACTIVATE_OK);
    EXPECT_TRUE(support::SameObject(object(), before));
    EXPECT_TRUE(support::NoMessages(record()));
    EXPECT_TRUE(support::EditsWere(record(), {{EDIT_SELECT_USER, EDIT_KEEP}}));
    EXPECT_EQ(record().valuesWritten, 0u);
}

// The map chosen in the popup is edited and remembered: it is preselected
// next time, unless the modeller's current morph is a relative one.
TEST_F(AxisValuesTest, TheChosenMapIsEditedAndPreselectedNextTime)
{
    state().clearCurrentMorph();
    const std::string setX = SetNumber(AxisToggle(Y), 0) + SetNumber(AxisToggle(Z), 0) +
                             SetNumber(SideToggle(X), 0) + SetNumber(AmountField(X), 4);
    script(Set(MapPopup, "M") + setX + "accept");
    ASSERT_EQ(run("MorphModAnyAxis"), ACTIVATE_OK);
    EXPECT_TRUE(support::MapValueIs(object(), MAP_TYPE_MORF, "M", 0, {4, 0.5f, -0.75f}));
    EXPECT_TRUE(support::MapValueIs(object(), MAP_TYPE_MORF, "other", 0, {0.5f, 0.5f, 0.5f}));

    struct Case {
        const char *current; // the modeller's current morph, or none
        uint32_t type;
        int preselected;
    } cases[] = {{"", 0, 1}, {"pose", MAP_TYPE_SPOT, 1}, {"other", MAP_TYPE_MORF, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.current);
        if (*c.current)
            state().setCurrentMorph(c.type, c.current);
        else
            state().clearCurrentMorph();
        script("cancel");
        ASSERT_EQ(run("MorphModAnyAxis"), ACTIVATE_OK);
        ASSERT_FALSE(modeller().panels().panelRecords().empty());
        EXPECT_EQ(modeller().panels().panelRecords().back().atOpen.controls[MapPopup].integer,
                  c.preselected);
    }
}

} // namespace
