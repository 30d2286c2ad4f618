// The object and the helpers of the transform tests: Scale_Morph and
// Ruzera_Vazar run end to end through the loaded module file.
#pragma once

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "frame/trig.h"
#include "tests/support/harness.h"

namespace transform_test {

using support::Vec3;

// Layer 1 (pivot 0.5, -1, 2): points p0-p4; layer 2 (pivot 7, 8, 9): p5.
// Relative maps: "smile" on p0, p1, p3 (not p2, p4); "frown" on p2 only;
// "back" on p5 only (a background point: never listed while layer 1 alone is
// in the foreground). Absolute maps: "pose" on p0, p2, p4; "smile" on p1.
// The listed maps are then smile, frown ('MORF'), pose, smile ('SPOT').
inline host::Object MakeObject()
{
    return support::ObjectBuilder()
        .fileName("/objects/face.lwo")
        .layer(1)
        .pivot(0.5f, -1.0f, 2.0f)
        .points({{1.5f, -2.25f, 3.0f}, {0.1f, 0.2f, 0.3f}, {-4.0f, 5.5f, 0.75f},
                 {10.0f, 0.0f, -10.0f}, {2.0f, 2.0f, 2.0f}})
        .layer(2)
        .pivot(7.0f, 8.0f, 9.0f)
        .point(6.0f, 6.0f, 6.0f)
        .morf("smile", {{0, {1.0f, 2.0f, 3.0f}}, {1, {0.3f, -0.7f, 0.11f}}, {3, {-2.5f, 0.0f, 4.0f}}})
        .morf("frown", {{2, {0.25f, 0.5f, -0.125f}}})
        .morf("back", {{5, {1.0f, 1.0f, 1.0f}}})
        .spot("pose", {{0, {1.6f, -2.0f, 3.3f}}, {2, {-3.0f, 5.0f, 1.0f}}, {4, {2.5f, 1.5f, 2.25f}}})
        .spot("smile", {{1, {0.4f, 0.1f, 0.9f}}})
        .build();
}

// Listed map indices of the fixture.
constexpr int MapSmile = 0, MapFrown = 1, MapPose = 2, MapSpotSmile = 3;

// The formulas, in double precision and in the order the commands use, each
// narrowed to float at the end as the host stores it.
inline float ScaledRelative(float v, double s) { return static_cast<float>(static_cast<double>(v) * s); }
inline float ScaledAbout(float v, double s, double c)
{
    return static_cast<float>(static_cast<double>(v) * s - c * s + c);
}

// A rotation matrix as the commands build it, from the sine and cosine that
// the module computes itself (frame/trig.h, pinned to the true values by its
// own tests), alike on every build.
struct Rotation {
    double e[9];
};
inline Rotation RotationOf(int axis, double degrees)
{
    volatile double angle = degrees;
    const double theta = (3.141592653589793 * angle) / 180.0;
    double s, c;
    SineCosine(theta, &s, &c);
    Rotation r = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    if (axis == 0) {
        r.e[4] = c, r.e[5] = s, r.e[7] = -s, r.e[8] = c;
    } else if (axis == 1) {
        r.e[0] = c, r.e[2] = -s, r.e[6] = s, r.e[8] = c;
    } else {
        r.e[0] = c, r.e[1] = s, r.e[3] = -s, r.e[4] = c;
    }
    return r;
}
inline std::array<double, 3> Turned(const Rotation &r, double x, double y, double z)
{
    return {r.e[0] * x + r.e[3] * y + r.e[6] * z, r.e[1] * x + r.e[4] * y + r.e[7] * z,
            r.e[2] * x + r.e[5] * y + r.e[8] * z};
}
inline Vec3 TurnedRelative(const Rotation &r, Vec3 v)
{
    const auto q = Turned(r, v[0], v[1], v[2]);
    return {static_cast<float>(q[0]), static_cast<float>(q[1]), static_cast<float>(q[2])};
}
inline Vec3 TurnedAbout(const Rotation &r, Vec3 v, std::array<double, 3> c)
{
    const auto q = Turned(r, v[0] - c[0], v[1] - c[1], v[2] - c[2]);
    return {static_cast<float>(q[0] + c[0]), static_cast<float>(q[1] + c[1]),
            static_cast<float>(q[2] + c[2])};
}

inline Vec3 ValueOf(const host::Object &object, uint32_t type, const std::string &name, uint32_t p)
{
    const host::VertexMap *map = object.findMap(type, name);
    return {map->values[3 * p], map->values[3 * p + 1], map->values[3 * p + 2]};
}
inline Vec3 PositionOf(const host::Object &object, uint32_t p)
{
    return {object.positions[3 * p], object.positions[3 * p + 1], object.positions[3 * p + 2]};
}
inline void SetValue(host::Object &object, uint32_t type, const std::string &name, uint32_t p, Vec3 v)
{
    host::VertexMap *map = object.findMap(type, name);
    for (int k = 0; k < 3; ++k)
        map->values[3 * p + k] = v[k];
    map->present[p] = 1;
}
inline void SetPosition(host::Object &object, uint32_t p, Vec3 v)
{
    for (int k = 0; k < 3; ++k)
        object.positions[3 * p + k] = v[k];
}

class TransformTest : public support::ModuleTest {
protected:
    host::Object before;

    void SetUp() override
    {
        ModuleTest::SetUp();
        before = useObject(MakeObject());
    }

    // One run with a panel script, strictly (see support::ModuleSession);
    // a run that may end before its panel leaves the script's actions unused.
    int runWith(const std::string &command, const std::string &actions, bool mayEndEarly = false)
    {
        panels().clearRecords();
        script(actions);
        return mayEndEarly ? runCutShort(command) : run(command);
    }

    // The last panel of the run, or null.
    const host::PanelRecord *panel() const
    {
        const auto &records = const_cast<TransformTest *>(this)->panels().panelRecords();
        return records.empty() ? nullptr : &records.back();
    }

    // A control of the last panel by id, as it opened (or closed).
    const host::ControlRecord &control(uint32_t id, bool atClose = false) const
    {
        static const host::ControlRecord missing;
        const host::PanelRecord *p = panel();
        if (!p) {
            ADD_FAILURE() << "no panel was shown";
            return missing;
        }
        for (const host::ControlRecord &c : (atClose ? p->atClose : p->atOpen).controls)
            if (c.id == id)
                return c;
        ADD_FAILURE() << "no control " << std::hex << id;
        return missing;
    }

    std::array<double, 3> centreAtOpen() const
    {
        const host::ControlRecord &c = control(0x8004);
        return {c.numbers[0], c.numbers[1], c.numbers[2]};
    }
};

} // namespace transform_test
