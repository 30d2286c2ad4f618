// The end-to-end harness itself: its checks must catch the differences they
// claim to, and its fixture must run the built module.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "tests/support/harness.h"

namespace {

using support::ObjectBuilder;

// Points 0 and 1 in layer 1, point 2 in layer 4, and one morph value at point 1. The gap in the
// layer numbers keeps a layer's number (4) apart from its index (1).
host::Object Small()
{
    return ObjectBuilder().layer(1).points({{0, 0, 0}, {1, 2, 3}}).layer(4).point(7, 8, 9)
        .morf("m", {{1, {0.5f, 0, 0}}}).build();
}

TEST(Harness, BuilderLaysOutLayersPointsAndMaps)
{
    host::Object object = Small();
    ASSERT_EQ(object.layers.size(), 2u);
    EXPECT_EQ(object.layers[1].number, 4);
    EXPECT_EQ(object.layers[1].firstPoint, 2u);
    EXPECT_EQ(object.layers[1].pointCount, 1u);
    // Holds indexes into `layers`, not layer numbers: point 2 has 1 here although its layer is
    // number 4.
    EXPECT_EQ(object.pointLayer, (std::vector<uint32_t>{0, 0, 1}));
    EXPECT_TRUE(support::MapValueIs(object, MAP_TYPE_MORF, "m", 1, {0.5f, 0, 0}));
    EXPECT_TRUE(support::MapHasNoValue(object, MAP_TYPE_MORF, "m", 0));
}

TEST(Harness, SameObjectSeesEveryDifference)
{
    const host::Object base = Small();
    // Each change is one a looser comparison would miss: -0.0f equals 0.0f unless the bits are
    // compared, and values[0] belongs to point 0, which has no value in the map.
    const struct {
        const char *what;
        void (*change)(host::Object &);
    } cases[] = {
        {"a zero's sign", [](host::Object &o) { o.positions[0] = -0.0f; }},
        {"a hidden value", [](host::Object &o) { o.maps[0].values[0] = 1.0f; }},
        {"presence", [](host::Object &o) { o.maps[0].present[2] = 1; }},
        {"map order", [](host::Object &o) { o.addMap(MAP_TYPE_SPOT, "s", 3); std::swap(o.maps[0], o.maps[1]); }},
        {"change mark", [](host::Object &o) { o.maps[0].changed = true; }},
        {"moved mark", [](host::Object &o) { o.layers[0].pointsMoved = true; }},
    };
    // The control: two objects built alike must compare equal, or the failures expected below
    // would prove nothing.
    EXPECT_TRUE(support::SameObject(base, Small()));
    for (const auto &c : cases) {
        host::Object changed = Small();
        c.change(changed);
        EXPECT_FALSE(support::SameObject(changed, base)) << c.what;
    }
    host::Object marked = Small();
    marked.maps[0].changed = true;
    // SameContent leaves the change mark out, unlike SameObject, which the "change mark" case
    // above shows to see it.
    EXPECT_TRUE(support::SameContent(marked, base));
}

class HarnessModuleTest : public support::ModuleTest {};

TEST_F(HarnessModuleTest, RunsTheBuiltModuleAndChecksItsRecord)
{
    host::Object &object = useObject(ObjectBuilder().layer(1).points({{1, 2, 3}, {4, 5, 6}})
                                         .spot("pose", {{0, {0, 0, 0}}}).build());
    EXPECT_EQ(state().foregroundLayers, std::vector<int>{1});
    EXPECT_EQ(run("SetAbsMorphVal"), 0); // no current morph: a warning only
    // The run stopped before it began an edit, so the record is empty.
    EXPECT_TRUE(support::EditsWere(record(), {}));
    EXPECT_EQ(record().messagesOf(host::MessageKind::Warning).size(), 1u);

    state().setCurrentMorph(MAP_TYPE_SPOT, "pose");
    reload();
    EXPECT_EQ(run("SetAbsMorphVal"), 0);
    EXPECT_TRUE(support::EditsWere(record(), {{EDIT_SELECT_USER, EDIT_KEEP}}));
    // The same record against a wrong end code, to show that EditsWere can say no.
    EXPECT_FALSE(support::EditsWere(record(), {{EDIT_SELECT_USER, EDIT_DISCARD}}));
    EXPECT_TRUE(support::NoMessages(record()));
    // Point 1 had no value in the absolute map; the run gives it the point's own position.
    EXPECT_TRUE(support::MapValueIs(object, MAP_TYPE_SPOT, "pose", 1, {4, 5, 6}));
}

// The strict run: each fault of a script fails the test that runs it; a
// script that ends its panel and uses every action passes.
TEST_F(HarnessModuleTest, FailsARunWhoseScriptIsWrong)
{
    useObject(ObjectBuilder().layer(1).points({{1, 2, 3}}).morf("R0", {{0, {1, 0, 0}}}).build());
    // `failure` is a part of the text the failed check must show.
    const struct {
        const char *what;
        const char *actions;
        const char *failure; // empty: the run passes
    } cases[] = {
        {"an action the panel refuses", "set #999 1; cancel", "panel script error in the run of Dedud_Aviv"},
        {"an action of no panel", "cancel; cancel", "1 panel script actions left unused"},
        {"a script that runs out", "key Space", "1 of 1 panels were not ended by the script"},
        {"no script for a panel", "", "1 of 1 panels were not ended by the script"},
        {"a panel ended by cancel", "key Space; cancel", ""},
        {"a key that closes the panel, then accept", "key Space; key Enter; accept", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (*c.failure) {
            // Passes only if the block raises exactly one nonfatal failure holding this text. The
            // block may use the local `c`, which the macro's form for fatal failures would not
            // allow.
            EXPECT_NONFATAL_FAILURE(
                {
                    script(c.actions);
                    run("Dedud_Aviv");
                },
                c.failure);
        } else {
            script(c.actions);
            EXPECT_EQ(run("Dedud_Aviv"), 0);
        }
    }
    // Actions meant to stay unused must be exactly those; a trial of a fault
    // may leave any.
    script("key Enter; cancel", 1);
    EXPECT_EQ(run("Dedud_Aviv"), 0);
    // Here "cancel" ends the panel and nothing is left, so announcing one unused action is itself
    // the fault.
    EXPECT_NONFATAL_FAILURE(
        {
            script("cancel", 1);
            run("Dedud_Aviv");
        },
        "0 panel script actions left unused in the run of Dedud_Aviv, 1 meant to be");
    // The first allocation fails, and the run stops before the panel takes any action: both the
    // "set" and the "accept" are still unused at the end.
    faults().failAllocation = 1;
    script("set #73 1; accept");
    runCutShort("Dedud_Aviv");
    EXPECT_EQ(record().failedAllocations, 1u);
    EXPECT_EQ(panels().unusedActions().size(), 2u);
}

} // namespace
