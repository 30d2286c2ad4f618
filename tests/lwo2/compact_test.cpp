// Maps held compact after reading, through a command of the module: the map
// the command reads and writes takes the dense form with the same values,
// the others stay compact, and the object writes back what the command did.
#include <gtest/gtest.h>

#include "helpers.h"
#include "round_trip.h"
#include "tests/support/diff_panel.h"
#include "tests/support/harness.h"

using namespace lwo2test;

namespace {

class Lwo2CompactMaps : public support::ModuleTest {};

TEST_F(Lwo2CompactMaps, CommandOnACompactMapSeesAndKeepsItsValues) {
    host::Lwo2File f;
    std::string error;
    ASSERT_TRUE(host::ReadLwo2Bytes(SampleBytes(), f, error)) << error;
    const host::VertexMap *tall = f.object.findMap(kSpot, "Tall");
    ASSERT_TRUE(tall && tall->compact) << "\"Tall\" holds values on a third of the points";
    ASSERT_TRUE(f.object.findMap(kMorf, "Bulge")->compact);
    const std::vector<float> kept(tall->valueAt(0), tall->valueAt(0) + 3);
    ASSERT_TRUE(tall->valueAt(25) && !tall->valueAt(15));

    host::Object &o = useObject(f.object);
    // Points 20-29: 20-24 hold a value in "Tall", 25-29 none; all get their base position.
    std::vector<uint32_t> some;
    for (uint32_t p = 20; p < 30; ++p) some.push_back(p);
    state().selectPoints(o, some);
    state().setCurrentMorph(kSpot, "Tall");
    ASSERT_EQ(run("SetAbsMorphVal"), 0);
    ASSERT_TRUE(support::NoMessages(record()));
    EXPECT_FALSE(o.findMap(kSpot, "Tall")->compact);
    EXPECT_TRUE(o.findMap(kMorf, "Bulge")->compact) << "a map no edit touched stays compact";

    f.object = o;
    host::Lwo2File back = Read(Encode(f));
    for (uint32_t p : some) {
        const float *base = &o.positions[3 * p];
        EXPECT_TRUE(support::MapValueIs(back.object, kSpot, "Tall", p, {base[0], base[1], base[2]})) << p;
    }
    EXPECT_TRUE(support::MapValueIs(back.object, kSpot, "Tall", 0, {kept[0], kept[1], kept[2]}));
    EXPECT_TRUE(support::MapHasNoValue(back.object, kSpot, "Tall", 15));
    EXPECT_EQ(ObjectDifference(o, back.object), "");
}

// Reading is not writing: listing the maps that hold values on the selected
// points reads every map and leaves each compact, and finds the same maps as
// the dense form would.
TEST_F(Lwo2CompactMaps, ListingMapsOnThePointsLeavesThemCompact) {
    using namespace support::diff_panel;
    host::Lwo2File f;
    std::string error;
    ASSERT_TRUE(host::ReadLwo2Bytes(SampleBytes(), f, error)) << error;
    std::vector<bool> compact;
    for (const host::VertexMap &m : f.object.maps)
        if (m.type == kMorf || m.type == kSpot) compact.push_back(m.compact);
    ASSERT_EQ(compact, std::vector<bool>(6, true)) << "the sample's morphs hold values on few points";
    host::Object &o = useObject(f.object);
    std::vector<uint32_t> some;
    for (uint32_t p = 0; p < 10; ++p) some.push_back(p); // "Wave" and "Tall" hold values there
    state().selectPoints(o, some);
    script("cancel");
    ASSERT_EQ(run("Dedud_Aviv"), 0);
    for (const host::VertexMap &m : o.maps)
        if (m.type == kMorf || m.type == kSpot) {
            EXPECT_TRUE(m.compact) << m.name;
        }
    const auto &open = modeller().panels().panelRecords().back().atOpen.controls;
    EXPECT_EQ(open[RelativePopup(0)].items, (std::vector<std::string>{"-- None --", "Wave"}));
    EXPECT_EQ(open[AbsolutePopup(0)].items, (std::vector<std::string>{"-- None --", "Tall"}));
}

} // namespace
