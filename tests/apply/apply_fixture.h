// What the Apply_Morphs tests share: the panel's control indices, a small
// object with relative and absolute maps, and the baking rule written out
// plainly, so that a test can say where each point must end up to the bit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/harness.h"
#include "tests/support/panel_checks.h"

namespace apply_test {

// Control indices in creation order.
constexpr int InfoLine = 0;
constexpr int RelativePopup(int k) { return 1 + k; }
constexpr int AbsolutePopup(int k) { return 9 + k; }
constexpr int ModeTab = 17;
constexpr int Percent(int k) { return 18 + k; }
constexpr int InitMaps = 26;
constexpr int InitPercents = 27;
constexpr int RelativeReset(int k) { return 28 + 3 * k; }
constexpr int AbsoluteReset(int k) { return 29 + 3 * k; }
constexpr int PercentReset(int k) { return 30 + 3 * k; }
constexpr int RelativeFill(int k) { return 52 + 2 * k; }
constexpr int AbsoluteFill(int k) { return 53 + 2 * k; }
constexpr int ReleaseToggle = 66;
constexpr int FirstRule = 67;
constexpr int SecondRule = 68;
constexpr int ControlCount = 69;

// Layer 1 (foreground): p0..p4; layer 2 (background): p5, p6. The bases and
// values are not round numbers, so that an order of operations other than the
// stated one shows in the low bits.
//   'MORF' M1: p0, p1, p4, p5        'MORF' M2: p1, p3        'MORF' Far: p6 only
//   'SPOT' S1: p0, p2, p5            'SPOT' S2: p1, p2
// p2 holds no relative value, p3 and p4 no absolute one.
inline host::Object MakeObject()
{
    return support::ObjectBuilder()
        .fileName("apply.lwo")
        .layer(1)
        .points({{0.1f, 0.2f, 0.3f},
                 {1.7f, -2.35f, 0.9f},
                 {-3.3f, 4.1f, 0.05f},
                 {10.0f, 20.0f, 30.0f},
                 {0.7f, 0.7f, 0.7f}})
        .layer(2)
        .points({{5.5f, 6.6f, 7.7f}, {-1.0f, -1.0f, -1.0f}})
        .morf("M1", {{0, {0.3f, -0.6f, 1.1f}},
                     {1, {2.2f, 0.01f, -0.7f}},
                     {4, {9.0f, 9.0f, 9.0f}},
                     {5, {1.0f, 1.0f, 1.0f}}})
        .morf("M2", {{1, {-0.45f, 0.3f, 0.125f}}, {3, {0.1f, 0.2f, 0.3f}}})
        .morf("Far", {{6, {4.0f, 4.0f, 4.0f}}})
        .spot("S1", {{0, {1.3f, 0.9f, -0.4f}}, {2, {-3.0f, 4.4f, 2.05f}}, {5, {0, 0, 0}}})
        .spot("S2", {{1, {1.9f, -2.0f, 1.0f}}, {2, {-2.1f, 5.7f, 0.15f}}})
        .build();
}

// The start of every Apply_Morphs test: the object of MakeObject in use, with
// p0-p3 and the background p5 selected; p4 (which holds M1) is not.
class ApplyTest : public support::ModuleTest {
protected:
    host::Object before;

    void SetUp() override
    {
        ModuleTest::SetUp();
        before = useObject(MakeObject());
        state().selectPoints(object(), {0, 1, 2, 3, 5});
    }
};

struct Slot {
    std::string map;
    float percent;
};

// Where point p of `before` ends up when the slots are baked in one mode, by
// the rule: a = b; per map holding a value v, with w = percent * 0.01 in
// single precision, a = v + a or v * w + a (relative), a = (v + a) - b or
// (v - b) * w + a (absolute), the first forms at exactly 100 percent. Maps
// missing from the object are skipped. `moved` tells whether any map held a value.
inline support::Vec3 Baked(const host::Object &before, uint32_t p, bool relative,
                           const std::vector<Slot> &slots, bool *moved = nullptr)
{
    const float *base = &before.positions[3 * p];
    const double b[3] = {base[0], base[1], base[2]};
    double a[3] = {b[0], b[1], b[2]};
    bool any = false;
    for (const Slot &slot : slots) {
        const host::VertexMap *map =
            before.findMap(relative ? MAP_TYPE_MORF : MAP_TYPE_SPOT, slot.map);
        if (!map || !map->present[p])
            continue;
        any = true;
        const float weight = slot.percent * 0.01f;
        const double w = weight;
        const bool full = slot.percent == 100.0f;
        for (int c = 0; c < 3; ++c) {
            const double v = map->values[3 * p + c];
            if (relative)
                a[c] = full ? v + a[c] : v * w + a[c];
            else
                a[c] = full ? (v + a[c]) - b[c] : (v - b[c]) * w + a[c];
        }
    }
    if (moved)
        *moved = any;
    return {static_cast<float>(a[0]), static_cast<float>(a[1]), static_cast<float>(a[2])};
}

// The panel script choosing `slots` from row 0 in one mode, then accepting.
inline std::string SlotScript(bool relative, const std::vector<Slot> &slots)
{
    std::string script = relative ? "" : support::SetNumber(ModeTab, 0);
    int k = 0;
    for (const Slot &slot : slots) {
        script += support::Set(relative ? RelativePopup(k) : AbsolutePopup(k), slot.map);
        script += support::SetNumber(Percent(k), slot.percent);
        ++k;
    }
    return script + "accept";
}

} // namespace apply_test
