// Apply_Morphs end to end, the driver: the built module loaded through the
// host, the slots chosen in the scripted panel, and checks of where every
// point ends up, the messages, the edits and the undo groups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/apply/apply_fixture.h"
#include "tests/frame/edit_spy.h"

namespace {

using namespace apply_test;
using support::Click;
using support::Ref;
using support::Set;
using support::SetNumber;
using host::MessageKind;

class ApplyMorphsTest : public ApplyTest {
protected:
    // Every point of `before` where the slots put it: the selected
    // foreground points p0-p3 by the rule, every other point where it was.
    void ExpectBaked(bool relative, const std::vector<Slot> &slots, const std::string &what)
    {
        uint64_t moved = 0;
        for (uint32_t p = 0; p < before.pointCount(); ++p) {
            bool hasValue = false;
            support::Vec3 expected = Baked(before, p, relative, slots, &hasValue);
            if (p > 3) {
                const float *b = &before.positions[3 * p];
                expected = {b[0], b[1], b[2]};
                hasValue = false;
            }
            moved += hasValue ? 1 : 0;
            EXPECT_TRUE(support::PositionIs(object(), p, expected)) << what << ", p" << p;
        }
        EXPECT_EQ(record().pointsMoved, moved) << what;
    }
};

TEST_F(ApplyMorphsTest, IsRegisteredFirstWithTheSharedTags)
{
    const auto &servers = module().servers();
    ASSERT_FALSE(servers.empty());
    EXPECT_EQ(servers[0].name, "Apply_Morphs");
    EXPECT_EQ(servers[0].className, "CommandSequence");
    const std::vector<std::pair<std::string, uint32_t>> tags = {{"pnt", 0x00050000u},
                                                                 {"Kelvara", 0x00020000u}};
    EXPECT_EQ(servers[0].tags, tags);
}

// Each case is one fresh load, one run: slots chosen from row 0, accepted.
TEST_F(ApplyMorphsTest, BakesTheChosenSlotsByTheRuleOfEachMode)
{
    struct Case {
        const char *what;
        bool relative;
        std::vector<Slot> slots;
    } cases[] = {
        {"relative, one map at 100", true, {{"M1", 100}}},
        {"relative, halfway", true, {{"M1", 50}}},
        {"relative, 0 still moves (to the base)", true, {{"M1", 0}}},
        {"relative, negative", true, {{"M1", -75}}},
        {"relative, above 100", true, {{"M2", 180}}},
        {"relative, the same map twice doubles it", true, {{"M1", 100}, {"M1", 100}}},
        {"relative, mixed", true, {{"M2", 33.3f}, {"M1", 100}, {"M2", -12.5f}}},
        {"absolute, one map at 100", false, {{"S1", 100}}},
        {"absolute, halfway", false, {{"S1", 50}}},
        {"absolute, 0 still moves (to the base)", false, {{"S1", 0}}},
        {"absolute, negative", false, {{"S2", -40}}},
        {"absolute, the same map twice", false, {{"S1", 100}, {"S1", 100}}},
        {"absolute, mixed", false, {{"S1", 100}, {"S2", 66.6f}, {"S1", 7}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        reload();
        useObject(before);
        state().selectPoints(object(), {0, 1, 2, 3, 5});
        script(SlotScript(c.relative, c.slots));
        ASSERT_EQ(run("Apply_Morphs"), ACTIVATE_OK);
        EXPECT_TRUE(support::NoMessages(record())) << record().messageText();
        EXPECT_TRUE(support::EditsWere(record(), {{EDIT_SELECT_LISTING, EDIT_DISCARD},
                                                  {EDIT_SELECT_USER, EDIT_KEEP}}));
        EXPECT_TRUE(record().undo.empty());
        EXPECT_EQ(record().viewsTaken, 1);
        EXPECT_EQ(record().viewsReleased, 1);
        EXPECT_EQ(record().valuesWritten, 0u); // no map changes
        ExpectBaked(c.relative, c.slots, c.what);
    }
}

// The listing edit's selected points are gathered as the selected ones: on a
// host that presents them first and on one that presents every point in
// object order, the same maps are offered and the same points move. With
// p3 and p4 selected, the first two points in object order (p0, p1) hold
// maps the selection does not (S1, S2), which a listing of "the first
// selectedCount points" would offer on the second kind of host.
TEST_F(ApplyMorphsTest, TheListingIsTheSameOnHostsOfEitherPresentation)
{
    for (bool objectOrder : {false, true}) {
        for (uint32_t build : {997u, 2000u}) {
            SCOPED_TRACE(std::string(objectOrder ? "object order" : "selected first") + ", build " +
                         std::to_string(build));
            reload();
            modeller().behaviour().listingInObjectOrder = objectOrder;
            useObject(before);
            state().build = build;
            state().selectPoints(object(), {3, 4});
            script(SlotScript(true, {{"M1", 100}}));
            ASSERT_EQ(run("Apply_Morphs"), ACTIVATE_OK);
            const auto &c = lastPanel()->atOpen.controls;
            EXPECT_EQ(c[RelativePopup(0)].items, (std::vector<std::string>{"-- None --", "M1", "M2"}));
            EXPECT_EQ(c[AbsolutePopup(0)].items, (std::vector<std::string>{"-- None --"}));
            // p4 moves by M1; p3, which M1 does not hold, stays.
            const float moved = static_cast<float>(9.0 + static_cast<double>(0.7f));
            EXPECT_TRUE(support::PositionIs(object(), 4, {moved, moved, moved}));
            EXPECT_TRUE(support::PositionIs(object(), 3, {10, 20, 30}));
        }
    }
}

// The same bits on every platform: positions the Linux build gives for two
// mixed blends, written out, which the Windows module under Wine must give too.
TEST_F(ApplyMorphsTest, MixedBlendsGiveTheSameBitsOnEveryPlatform)
{
    struct Case {
        bool relative;
        std::vector<Slot> slots;
        std::vector<std::pair<uint32_t, support::Vec3>> points;
    } cases[] = {
        {true,
         {{"M2", 33.3f}, {"M1", 100}, {"M2", -12.5f}},
         {{0, {0x1.99999ap-2f, -0x1.99999cp-2f, 0x1.666668p+0f}},
          {1, {0x1.e7381ep+1f, -0x1.238864p+1f, 0x1.ced914p-3f}},
          {3, {0x1.40aa64p+3f, 0x1.40aa64p+4f, 0x1.e0ff98p+4f}}}},
        {false,
         {{"S1", 100}, {"S2", 66.6f}, {"S1", 7}},
         {{0, {0x1.624dd2p+0f, 0x1.e5e354p-1f, -0x1.cbc6a8p-2f}},
          {1, {0x1.d54c98p+0f, -0x1.0ef694p+1f, 0x1.eee632p-1f}},
          {2, {-0x1.1703bp+1f, 0x1.5f2474p+2f, 0x1.20d844p+1f}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.relative ? "relative" : "absolute");
        useObject(before);
        state().selectPoints(object(), {0, 1, 2, 3, 5});
        script(SlotScript(c.relative, c.slots));
        ASSERT_EQ(run("Apply_Morphs"), ACTIVATE_OK);
        for (const auto &point : c.points)
            EXPECT_TRUE(support::PositionIs(object(), point.first, point.second)) << "p" << point.first;
    }
}

// The stated rule at its plainest, in numbers a reader can check: relative
// moves by the value, absolute to (v + b) - b, and halfway at 50 percent.
TEST_F(ApplyMorphsTest, PlainNumbersMoveAsStated)
{
    useObject(support::ObjectBuilder()
                  .layer(1)
                  .points({{1, 2, 3}, {4, 4, 4}})
                  .morf("R", {{0, {0.5f, -1, 2}}})
                  .spot("A", {{0, {3, 2, 1}}, {1, {6, 0, 4}}})
                  .build());
    script(SlotScript(true, {{"R", 100}}));
    ASSERT_EQ(run("Apply_Morphs"), 0);
    EXPECT_TRUE(support::PositionIs(object(), 0, {1.5f, 1, 5}));
    EXPECT_TRUE(support::PositionIs(object(), 1, {4, 4, 4}));
    script(SlotScript(false, {{"A", 50}}));
    ASSERT_EQ(run("Apply_Morphs"), 0);
    EXPECT_TRUE(support::PositionIs(object(), 0, {2.25f, 1.5f, 3}));
    EXPECT_TRUE(support::PositionIs(object(), 1, {5, 2, 4}));
}

TEST_F(ApplyMorphsTest, OnlySelectedPointsOfTheForegroundLayersMove)
{
    // Three layers of two points; layers 1 and 3 are the foreground.
    useObject(support::ObjectBuilder()
                  .layer(1)
                  .points({{0, 0, 0}, {1, 1, 1}})
                  .layer(2)
                  .points({{2, 2, 2}, {3, 3, 3}})
                  .layer(3)
                  .points({{4, 4, 4}, {5, 5, 5}})
                  .mapEverywhere(MAP_TYPE_MORF, "All", {0.5f, 0.25f, -1})
                  .build(),
              {1, 3});
    state().selectPoints(object(), {0, 2, 3, 5});
    script(SlotScript(true, {{"All", 100}}));
    ASSERT_EQ(run("Apply_Morphs"), 0);
    const std::vector<support::Vec3> expected = {{0.5f, 0.25f, -1}, {1, 1, 1}, {2, 2, 2},
                                                 {3, 3, 3},         {4, 4, 4}, {5.5f, 5.25f, 4}};
    for (uint32_t p = 0; p < expected.size(); ++p)
        EXPECT_TRUE(support::PositionIs(object(), p, expected[p])) << "p" << p;
    EXPECT_EQ(record().pointsMoved, 2u);
}

// Both edits scan by the build's kind; the write edit only moves points and
// takes every position from the mesh view, one read per selected point.
TEST_F(ApplyMorphsTest, EditsScanByTheBuildAndPositionsComeFromTheView)
{
    struct Case {
        uint32_t build;
        host::ScanKind scan;
    } cases[] = {{997, host::ScanKind::PointRecords}, {998, host::ScanKind::Fast}, {1448, host::ScanKind::Fast}};
    const std::vector<Slot> slots = {{"M1", 100}, {"M2", 50}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.build);
        useObject(before);
        state().selectPoints(object(), {0, 1, 2, 3, 5});
        state().build = c.build;
        script(SlotScript(true, slots));
        ASSERT_EQ(run("Apply_Morphs"), ACTIVATE_OK);
        ASSERT_EQ(record().edits.size(), 2u);
        for (const host::EditRecord &edit : record().edits) {
            EXPECT_EQ(edit.roads.scan(), c.scan) << edit.roads.text();
            EXPECT_EQ(edit.roads.write(), host::WriteStyle::None) << edit.roads.text();
            EXPECT_EQ(edit.roads.position(), host::PositionLookup::None) << edit.roads.text();
        }
        // Both edits gather the selected points: by the fast scan's
        // selected-only flag where it is offered.
        if (c.scan == host::ScanKind::Fast) {
            EXPECT_EQ(record().edits[0].roads.selectedOnlyScans, 1);
            EXPECT_GT(record().edits[1].roads.selectedOnlyScans, 0);
        }
        EXPECT_EQ(record().viewPositions, 4u);
        ExpectBaked(true, slots, "build");
    }
}

// A slot whose map the mesh view no longer finds is skipped. The maps are
// taken out of the object as the panel closes, after the listing edit.
TEST_F(ApplyMorphsTest, SlotsWhoseMapIsGoneAreSkipped)
{
    struct Case {
        const char *what;
        std::vector<std::string> gone;
        std::vector<Slot> baked;
    } cases[] = {
        {"one of two gone", {"M1"}, {{"M2", 100}}},
        {"all gone: the edit keeps, nothing moves", {"M1", "M2"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        host::Object &target = useObject(before);
        state().selectPoints(object(), {0, 1, 2, 3, 5});
        const std::vector<std::string> gone = c.gone;
        modeller().panels().setObserver([&target, gone](const host::PanelRecord &, host::PanelMoment m) {
            if (m != host::PanelMoment::Close)
                return;
            auto &maps = target.maps;
            for (const std::string &name : gone)
                for (size_t i = 0; i < maps.size(); ++i)
                    if (maps[i].name == name)
                        maps.erase(maps.begin() + static_cast<long>(i));
        });
        script(SlotScript(true, {{"M1", 100}, {"M2", 100}}));
        ASSERT_EQ(run("Apply_Morphs"), ACTIVATE_OK);
        modeller().panels().setObserver(nullptr);
        EXPECT_TRUE(support::NoMessages(record()));
        EXPECT_TRUE(support::EditsWere(record(), {{EDIT_SELECT_LISTING, EDIT_DISCARD},
                                                  {EDIT_SELECT_USER, EDIT_KEEP}}));
        ExpectBaked(true, c.baked, c.what);
    }
}

TEST_F(ApplyMorphsTest, WithoutMapsOfEitherTypeWarnsAndBeginsNoEdit)
{
    useObject(support::ObjectBuilder()
                  .layer(1)
                  .points({{0, 0, 0}})
                  .map(0x57474854u /* 'WGHT' */, "Weight", {{0, {1, 0, 0}}})
                  .build());
    state().selectionMode = 1; // not even the switch to point mode comes first
    EXPECT_EQ(run("Apply_Morphs"), ACTIVATE_OK);
    EXPECT_TRUE(support::MessagesWere(record(), {"warning: Not found VMap"}));
    EXPECT_TRUE(record().edits.empty());
    EXPECT_TRUE(record().commands.empty());
    EXPECT_TRUE(modeller().panels().panelRecords().empty());
}

TEST_F(ApplyMorphsTest, WithoutSelectionEndsTheListingEditAndShowsNothing)
{
    state().selectNone();
    EXPECT_EQ(run("Apply_Morphs"), ACTIVATE_OK);
    EXPECT_TRUE(support::NoMessages(record()));
    EXPECT_TRUE(support::EditsWere(record(), {{EDIT_SELECT_LISTING, EDIT_DISCARD}}));
    EXPECT_TRUE(modeller().panels().panelRecords().empty());
    EXPECT_TRUE(support::SameObject(object(), before));
}

TEST_F(ApplyMorphsTest, SwitchesToPointModeFirst)
{
    state().selectionMode = 1;
    script(SlotScript(true, {{"M1", 100}}));
    EXPECT_EQ(run("Apply_Morphs"), ACTIVATE_OK);
    ASSERT_EQ(record().commands.size(), 1u);
    EXPECT_EQ(record().commands[0].name, "POINT_MODE");
    EXPECT_LT(record().commands[0].order, record().edits[0].beginOrder);
}

TEST_F(ApplyMorphsTest, MissingServicesOrARefusedListingEditEndWithTwo)
{
    for (const char *service : {"Info Messages 2", "LWM: State Query 3", "Scene Objects 4"}) {
        faults().clear();
        faults().withhold(service);
        EXPECT_EQ(run("Apply_Morphs"), ACTIVATE_BAD_HOST) << service;
        EXPECT_TRUE(record().edits.empty()) << service;
    }
    faults().clear();
    faults().refuseEdit = 1;
    EXPECT_EQ(run("Apply_Morphs"), ACTIVATE_BAD_HOST);
    EXPECT_TRUE(support::NoMessages(record()));
    EXPECT_TRUE(modeller().panels().panelRecords().empty());
}

// The release clears the current morph inside one undo group with the moves,
// on hosts above 1447 and only when asked for.
TEST_F(ApplyMorphsTest, ReleaseClearsTheCurrentMorphInsideOneUndoGroup)
{
    struct Case {
        uint32_t build;
        const char *keys;
        bool released;
    } cases[] = {
        {2000, "key a; ", true},
        {1448, "click #66; ", true},
        {2000, "", false},
        {1447, "key a; ", false}, // the toggle is erased: the key leaves it off
    };
    const std::vector<Slot> slots = {{"M1", 100}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.build) + " " + c.keys);
        useObject(before);
        state().selectPoints(object(), {0, 1, 2, 3, 5});
        state().build = c.build;
        state().setCurrentMorph(MAP_TYPE_MORF, "M2");
        script(std::string(c.keys) + SlotScript(true, slots));
        ASSERT_EQ(run("Apply_Morphs"), ACTIVATE_OK);
        EXPECT_TRUE(support::NoMessages(record()));
        EXPECT_EQ(state().hasCurrentMorph(), !c.released);
        ExpectBaked(true, slots, "release");
        if (!c.released) {
            EXPECT_TRUE(record().undo.empty());
            EXPECT_TRUE(support::EditsWere(record(), {{EDIT_SELECT_LISTING, EDIT_DISCARD},
                                                      {EDIT_SELECT_USER, EDIT_KEEP}}));
            continue;
        }
        // The group opens after the panel, holds the clearing edits and the
        // moves, and closes after the write edit.
        ASSERT_EQ(record().undo.size(), 2u);
        EXPECT_EQ(record().undo[0].event, host::UndoEvent::Begin);
        EXPECT_EQ(record().undo[1].event, host::UndoEvent::End);
        EXPECT_TRUE(support::EditsWere(record(), {{EDIT_SELECT_LISTING, EDIT_DISCARD},
                                                  {EDIT_SELECT_USER, EDIT_KEEP},
                                                  {EDIT_SELECT_USER, EDIT_KEEP},
                                                  {EDIT_SELECT_USER, EDIT_KEEP}}));
        EXPECT_GT(record().undo[0].order, record().edits[0].endOrder);
        EXPECT_LT(record().undo[0].order, record().edits[1].beginOrder);
        EXPECT_GT(record().undo[1].order, record().edits[3].endOrder);
        EXPECT_EQ(object().findMap(MAP_TYPE_SPOT, "_TEMP_UNSEL_MORPH_"), nullptr);
    }
}

TEST_F(ApplyMorphsTest, NoMeshViewIsAnIrregularObject)
{
    state().setCurrentMorph(MAP_TYPE_MORF, "M2");
    faults().refuseMeshView = true;
    script("key a; " + SlotScript(true, {{"M1", 100}}));
    EXPECT_EQ(run("Apply_Morphs"), ACTIVATE_OK);
    EXPECT_TRUE(support::MessagesWere(record(), {"error: Irregular Object"}));
    EXPECT_TRUE(support::EditsWere(record(), {{EDIT_SELECT_LISTING, EDIT_DISCARD},
                                              {EDIT_SELECT_USER, EDIT_KEEP},
                                              {EDIT_SELECT_USER, EDIT_KEEP},
                                              {EDIT_SELECT_USER, EDIT_DISCARD}}));
    ASSERT_EQ(record().undo.size(), 2u);
    EXPECT_EQ(record().undo[1].event, host::UndoEvent::End);
    EXPECT_EQ(record().pointsMoved, 0u);
    EXPECT_TRUE(support::SameContent(object(), before));
}

// The write edit refused: nothing moves, the group (when open) is closed and
// the run ends with 2, as when the listing edit is refused.
TEST_F(ApplyMorphsTest, ARefusedWriteEditMovesNothingAndEndsWithTwo)
{
    struct Case {
        const char *keys;
        int refused; // which edit of the run the host refuses
        size_t undoEvents;
    } cases[] = {
        {"", 2, 0},
        {"key a; ", 4, 2}, // after the two clearing edits, inside the group
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.refused);
        useObject(before);
        state().selectPoints(object(), {0, 1, 2, 3, 5});
        state().setCurrentMorph(MAP_TYPE_MORF, "M2");
        faults().clear();
        faults().refuseEdit = c.refused;
        script(std::string(c.keys) + SlotScript(true, {{"M1", 100}}));
        EXPECT_EQ(run("Apply_Morphs"), ACTIVATE_BAD_HOST);
        EXPECT_TRUE(support::NoMessages(record()));
        ASSERT_EQ(record().edits.size(), static_cast<size_t>(c.refused));
        EXPECT_TRUE(record().edits.back().refused);
        EXPECT_EQ(record().undo.size(), c.undoEvents);
        EXPECT_EQ(record().viewsTaken, 0);
        EXPECT_EQ(record().pointsMoved, 0u);
        EXPECT_TRUE(support::SameContent(object(), before));
    }
}

// Runs through an edit spy (the panel's user given to the toolkit itself).
class ApplySpiedTest : public ApplyMorphsTest {
protected:
    int RunSpied(EditSpy &spy, const std::string &actions)
    {
        modeller().panels().setScript(host::ParsePanelScript(actions));
        const host::ServerInfo *server = module().find("Apply_Morphs");
        if (!server) {
            ADD_FAILURE() << "no Apply_Morphs server";
            return -1;
        }
        modeller().beginRun();
        const int result = server->activate(3, modeller().globalLookup(), &spy.context, nullptr);
        modeller().finishRun();
        EXPECT_EQ(record().faultText(), "");
        return result;
    }
};

// A move the edit refuses leaves the bake half done: the write edit is
// discarded whole, the group closed, and the run reported like a refused edit.
// A host offering only half of the undo pair gets neither call; the release
// asked for still clears the current morph.
TEST_F(ApplySpiedTest, HalfAnUndoPairOpensNoGroup)
{
    state().setCurrentMorph(MAP_TYPE_MORF, "M2");
    EditSpy spy(modeller().commandContext());
    spy.context.undoEnd = nullptr;
    EXPECT_EQ(RunSpied(spy, "key a; " + SlotScript(true, {{"M1", 100}})), ACTIVATE_OK);
    EXPECT_TRUE(record().undo.empty());
    EXPECT_FALSE(state().hasCurrentMorph());
    ExpectBaked(true, {{"M1", 100}}, "half an undo pair");
}

// Every allocation of the run made to fail in turn: each shows "err" and
// leaves the object as it was, every edit ended once and no group open (the
// harness fails the run on a leak or an open edit or group).
TEST_F(ApplyMorphsTest, EachAllocationFailureShowsErrAndChangesNothing)
{
    const std::string slots = "key a; " + SlotScript(true, {{"M1", 100}, {"M2", 50}});
    int failures = 0;
    for (int n = 1; n < 50; ++n) {
        SCOPED_TRACE(n);
        reload();
        useObject(before);
        state().selectPoints(object(), {0, 1, 2, 3, 5});
        state().setCurrentMorph(MAP_TYPE_MORF, "M2");
        faults().clear();
        faults().failAllocation = n;
        script(slots);
        EXPECT_EQ(runCutShort("Apply_Morphs"), ACTIVATE_OK);
        if (record().failedAllocations == 0) {
            // Past the last allocation: the run is whole.
            EXPECT_TRUE(support::NoMessages(record()));
            ExpectBaked(true, {{"M1", 100}, {"M2", 50}}, "no failure");
            break;
        }
        ++failures;
        EXPECT_TRUE(support::MessagesWere(record(), {"error: err"}));
        EXPECT_TRUE(support::SameObject(object(), before));
        EXPECT_TRUE(record().undo.empty());
        EXPECT_TRUE(support::EditsBalanced(record()));
        EXPECT_TRUE(state().hasCurrentMorph());
    }
    // The point list, the two name lists and the copies of the two names kept.
    EXPECT_EQ(failures, 5);
}

} // namespace
