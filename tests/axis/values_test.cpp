// MorphModAnyAxis end to end: what each operation makes of the selected
// points' values, "force mapping" on and off, and the roads through the edit
// on both sides of builds 997 and 1447. Expected values follow the rules:
// Set and Add/Sub in single precision with the amounts narrowed to floats,
// Multi in double precision narrowed back, zero components left alone.
#include <string>
#include <vector>

#include "tests/axis/axis_fixture.h"
#include "tests/frame/edit_spy.h"

namespace {

using namespace axis_test;
using support::Vec3;

class AxisValuesTest : public support::ModuleTest {
protected:
    host::Object before;

    void SetUp() override
    {
        ModuleTest::SetUp();
        Start();
    }

    // A fresh object, selection and current morph "M".
    void Start()
    {
        before = useObject(MakeObject());
        state().selectPoints(object(), Selection);
        state().setCurrentMorph(MAP_TYPE_MORF, "M");
    }

    // One activation through the spy.
    int RunSpied(EditSpy &spy)
    {
        const host::ServerInfo *server = module().find("MorphModAnyAxis");
        if (!server) {
            ADD_FAILURE() << "no MorphModAnyAxis server";
            return -1;
        }
        modeller().beginRun();
        int result = server->activate(3, modeller().globalLookup(), &spy.context, nullptr);
        modeller().finishRun();
        EXPECT_EQ(record().faultText(), "");
        return result;
    }
};

const float Third = static_cast<float>(1.0 / 3.0);
const float Fifth = static_cast<float>(0.2);

float Widened(float component, double factor)
{
    return static_cast<float>(static_cast<double>(component) * factor);
}

// The Add/Sub case of the road test: X by side 0.2, Y by 1/3, Z off.
const std::string AddSubScript = Set(OperationChoice, "1") + Set(AmountField(X), "0.2") +
                                 Set(AmountField(Y), "0.3333333333333333") +
                                 Set(AxisToggle(Z), "0");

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
         Set(AxisToggle(X), "0") + Set(AxisToggle(Z), "0") + Set(AmountField(Y), "0.5"),
         {{0, {0.25f, 0.5f, -0.75f}},
          {1, {0.25f, 0.5f, 0.125f}},
          {2, {1.5f, 0.5f, 2.0f}},
          {3, {0.1f, 0.5f, 0.3f}},
          {4, {0, 0.5f, 0}}}}, // force mapping: computed from (0, 0, 0)
        {"Set on X by side",
         Set(AxisToggle(Y), "0") + Set(AxisToggle(Z), "0") + Set(AmountField(X), "1"),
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
         Set(OperationChoice, "2") + Set(FactorField(X), "-1") + Set(FactorField(Y), "-1") +
             Set(FactorField(Z), "0"),
         {{0, {-0.25f, -0.5f, -0.0f}},
          {1, {-0.25f, 0.5f, 0.0f}},
          {2, {-1.5f, 0.0f, 0.0f}}, // its Y is +0 and stays +0
          {3, {-0.1f, -0.2f, 0.0f}},
          {4, {0, 0, 0}}}},
        {"Multi widened to double",
         Set(OperationChoice, "2") + Set(FactorField(X), "1.1") + Set(FactorField(Y), "1.1") +
             Set(FactorField(Z), "1.1"),
         {{0, {Widened(0.25f, 1.1), Widened(0.5f, 1.1), Widened(-0.75f, 1.1)}},
          {1, {Widened(0.25f, 1.1), Widened(-0.5f, 1.1), Widened(0.125f, 1.1)}},
          {2, {Widened(1.5f, 1.1), 0.0f, Widened(2.0f, 1.1)}},
          {3, {Widened(0.1f, 1.1), Widened(0.2f, 1.1), Widened(0.3f, 1.1)}},
          {4, {0, 0, 0}}}},
        {"force mapping off: a point without a value keeps none",
         Set(ForceToggle, "0") + Set(AxisToggle(X), "0") + Set(AxisToggle(Z), "0") +
             Set(AmountField(Y), "0.5"),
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

// Both scan kinds and both write paths give the same object; each build
// takes its own road.
TEST_F(AxisValuesTest, ScanKindsAndWritePathsAgreeAcrossTheBuildGates)
{
    const std::string read = "selectMapForRead MORF M";
    const std::string byName = "setMapValue MORF M 3";
    const std::vector<std::string> positions(5, "pointPosition");
    auto road = [&](std::vector<std::string> head, std::vector<std::string> writes) {
        head.insert(head.begin(), "begin 1");
        head.push_back(read);
        head.insert(head.end(), writes.begin(), writes.end());
        head.push_back("done 0");
        return head;
    };
    std::vector<std::string> fast = {"fastPointScan selected"};
    fast.insert(fast.end(), positions.begin(), positions.end());
    std::vector<std::string> selectedWrites = {"selectMapForWrite MORF M 3"};
    selectedWrites.insert(selectedWrites.end(), 4, "setSelectedMapValue");

    struct Case {
        uint32_t build;
        std::vector<std::string> calls;
    } cases[] = {
        {997, road({"pointScan"}, std::vector<std::string>(4, byName))},
        {998, road(fast, std::vector<std::string>(4, byName))},
        {1447, road(fast, std::vector<std::string>(4, byName))},
        {1448, road(fast, selectedWrites)},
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
        script(AddSubScript + Set(ForceToggle, "0") + "accept");
        EditSpy spy(modeller().commandContext());
        ASSERT_EQ(RunSpied(spy), ACTIVATE_OK);
        EXPECT_EQ(spy.calls, c.calls);
        EXPECT_TRUE(support::SameObject(object(), expected));
        EXPECT_TRUE(support::NoMessages(record()));
    }
}

TEST_F(AxisValuesTest, NoPointSelectedChangesNothing)
{
    state().selectNone();
    script(Set(AmountField(X), "1") + "accept");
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
    const std::string setX = Set(AxisToggle(Y), "0") + Set(AxisToggle(Z), "0") +
                             Set(SideToggle(X), "0") + Set(AmountField(X), "4");
    script(Set(MapPopup, "\"M\"") + setX + "accept");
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
