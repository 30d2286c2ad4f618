// The object and the panel vocabulary shared by the MorphModAnyAxis tests.
#pragma once

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/harness.h"
#include "tests/support/panel_checks.h"

namespace axis_test {

// Control indices of the panel, in creation order.
constexpr int MapPopup = 0;
constexpr int OperationChoice = 1;
constexpr int AxisToggle(int row) { return 2 + row; }
constexpr int ForceToggle = 5;
constexpr int SideToggle(int row) { return 6 + row; }
constexpr int RowReset(int row) { return 9 + row; }
constexpr int ResetAll = 12;
constexpr int AmountField(int row) { return 13 + row; }
constexpr int FactorField(int row) { return 16 + row; }
constexpr int ControlCount = 19;

constexpr int X = 0, Y = 1, Z = 2;

const float NaN = std::numeric_limits<float>::quiet_NaN();

// Layer 1 (foreground) points 0-5, layer 2 (background) point 6. Point 0 and
// 1 are a pair symmetric in X; point 2 lies on every axis plane and holds a
// 0 component; point 3's X is not a number; point 4 holds no value in "M";
// point 5 is never selected. "other" comes first in the host's order.
inline host::Object MakeObject()
{
    return support::ObjectBuilder()
        .fileName("axis.lwo")
        .layer(1)
        .points({{-3, 1, 2}, {3, -1, 0}, {0, 0, 0}, {NaN, 2, -2}, {1, 1, 1}, {2, 2, 2}})
        .layer(2)
        .point(5, 5, 5)
        .mapEverywhere(MAP_TYPE_MORF, "other", {0.5f, 0.5f, 0.5f})
        .morf("M", {{0, {0.25f, 0.5f, -0.75f}},
                    {1, {0.25f, -0.5f, 0.125f}},
                    {2, {1.5f, 0.0f, 2.0f}},
                    {3, {0.1f, 0.2f, 0.3f}},
                    {5, {7, 7, 7}},
                    {6, {9, 9, 9}}})
        .spot("pose", {{0, {1, 1, 1}}})
        .build();
}

// Every point but 5; point 6 is selected but lies in the background.
inline const std::vector<uint32_t> Selection = {0, 1, 2, 3, 4, 6};

// `object` with point p's value in 'MORF' "M" set to v (and present).
inline void Hold(host::Object &object, uint32_t p, support::Vec3 v)
{
    host::VertexMap *map = object.findMap(MAP_TYPE_MORF, "M");
    std::memcpy(&map->values[3 * p], v.data(), sizeof v);
    map->present[p] = 1;
}

// A module test on the fixture: "M" current, the selection made.
class AxisTest : public support::ModuleTest {
protected:
    host::Object before; // the object as the run found it

    void SetUp() override
    {
        ModuleTest::SetUp();
        Start();
    }

    // A fresh object, selection and current morph.
    void Start()
    {
        before = useObject(MakeObject());
        state().selectPoints(object(), Selection);
        state().setCurrentMorph(MAP_TYPE_MORF, "M");
    }
};

} // namespace axis_test
