// MorphModAnyAxis: Add/Sub on all three axes, each following the side of the
// point, "force mapping" off, on the 'MORF' map "M" of 1,000,000 selected
// points (one map).
//   MorphModAnyAxis/add_sub_side   the whole activation through the host;
// beside it the same arithmetic on flat arrays of the same data and the call
// floor (the scan's callback with the position per point, the read of every
// value, and per point the read before the write and the write into the map
// selected for writing), and the ratios to both.
#include "bench/command/fixture.h"
#include "bench/command/floor.h"

namespace bench {
namespace {

// The amounts of X, Y and Z, as the panel's fields hold them.
const double kAmounts[3] = {0.25, -0.125, 0.5};

// Positions on both sides of every axis plane, and some on them.
host::Object AxisObject()
{
    host::Object start = GridObject();
    const float shift[3] = {5.0f, 5.0f, 0.375f};
    for (uint32_t i = 0; i < kPoints; ++i)
        for (int k = 0; k < 3; ++k)
            start.positions[3 * std::size_t(i) + k] -= shift[k];
    return start;
}

void StartValue(uint32_t i, float *v)
{
    v[0] = float(i % 3) * 0.5f - 0.5f;
    v[1] = float(i % 5) * 0.25f;
    v[2] = -float(i % 7) * 0.125f;
}

// One point's value after Add/Sub by side: the amount subtracted below the
// plane, added above it, nothing on it; in single precision.
inline void AddBySide(const float *position, const float *amounts, float *v)
{
    for (int k = 0; k < 3; ++k) {
        if (position[k] < 0.0f)
            v[k] = v[k] - amounts[k];
        else if (position[k] > 0.0f)
            v[k] = v[k] + amounts[k];
    }
}

void NarrowedAmounts(float *amounts)
{
    for (int k = 0; k < 3; ++k)
        amounts[k] = float(kAmounts[k]);
}

Fixture &AxisFixture()
{
    static Fixture *f = [] {
        host::Object start = AxisObject();
        AddMap(start, MAP_TYPE_MORF, "M", StartValue);
        Fixture *made = new Fixture(std::move(start));
        // Add/Sub, all three "S" on, force mapping off, the three amounts.
        std::string script = "set #1 1; set #5 0; set #6 1; set #7 1; set #8 1; ";
        for (int k = 0; k < 3; ++k)
            script += "set #" + std::to_string(13 + k) + " " + std::to_string(kAmounts[k]) + "; ";
        made->script = host::ParsePanelScript(script + "accept");
        return made;
    }();
    return *f;
}

// The flat loop: the rule over the map laid out as the host keeps it (values
// and presence per point) and the positions.
struct FlatAxis {
    const Fixture *f;
    std::vector<float> values;
    float amounts[3];
    explicit FlatAxis(const Fixture &fixture) : f(&fixture), values(fixture.pristineMaps.front().values)
    {
        NarrowedAmounts(amounts);
    }
    void restore() { values = f->pristineMaps.front().values; }
    void run()
    {
        const float *positions = f->object->positions.data();
        const uint8_t *present = f->pristineMaps.front().present.data();
        for (uint32_t i = 0; i < kPoints; ++i)
            if (present[i])
                AddBySide(positions + 3 * std::size_t(i), amounts, &values[3 * std::size_t(i)]);
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
    }
};

// The floor's gathering: each point and the sides of its position, from the
// edit's position query in the scan's callback, as the command gathers them.
struct FloorGather {
    MeshEdit *edit;
    PointId *points;
    int8_t *sides;
    std::size_t count;
};

int GatherOnFloor(void *data, PointId point)
{
    FloorGather *gather = static_cast<FloorGather *>(data);
    double position[3];
    gather->edit->pointPosition(gather->edit->state, point, position);
    for (int k = 0; k < 3; ++k)
        gather->sides[3 * gather->count + std::size_t(k)] = position[k] < 0 ? -1 : position[k] > 0 ? 1 : 0;
    gather->points[gather->count++] = point;
    return SCAN_CONTINUE;
}

// The floor: the gathering, the read of every value, the change by side,
// then per point the read before the write and the write.
struct FloorAxis {
    FloorHost host;
    std::vector<PointId> points = std::vector<PointId>(kPoints + 1);
    std::vector<int8_t> sides = std::vector<int8_t>(3 * std::size_t(kPoints));
    std::vector<float> values = std::vector<float>(3 * std::size_t(kPoints));
    float amounts[3];
    explicit FloorAxis(const Fixture &f) : host(f.object->positions, {&f.pristineMaps.front()})
    {
        NarrowedAmounts(amounts);
    }

    void run()
    {
        MeshEdit *edit = Opaque(&host.edit);
        FloorGather gather = {edit, points.data(), sides.data(), 0};
        FastPointScanFunc scan = GatherOnFloor;
        benchmark::DoNotOptimize(scan);
        edit->fastPointScan(edit->state, scan, &gather, EDIT_LAYERS_FOREGROUND, 1);
        const std::size_t n = gather.count;
        float *v = values.data();
        for (std::size_t i = 0; i < n; ++i)
            if (!edit->readMapValue(edit->state, points[i], v + 3 * i))
                v[3 * i] = v[3 * i + 1] = v[3 * i + 2] = 0.0f;
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t k = 0; k < 3; ++k) {
                const int8_t side = sides[3 * i + k];
                if (side < 0)
                    v[3 * i + k] = v[3 * i + k] - amounts[k];
                else if (side > 0)
                    v[3 * i + k] = v[3 * i + k] + amounts[k];
            }
        float held[3];
        for (std::size_t i = 0; i < n; ++i) {
            if (!edit->readMapValue(edit->state, points[i], held))
                continue;
            if (edit->setSelectedMapValue(edit->state, points[i], nullptr, v + 3 * i) != 0)
                return;
        }
    }
};

void AddSubSide(benchmark::State &state)
{
    Fixture &f = AxisFixture();
    const std::vector<float> &base = f.object->positions;
    float amounts[3];
    NarrowedAmounts(amounts);
    FlatAxis flat(f);
    FloorAxis floor(f);
    RunTimed(
        state, f, "MorphModAnyAxis", kPoints, [&] { f.h.state().setCurrentMorph(MAP_TYPE_MORF, "M"); },
        [&] {
            return CheckMap(f.map(MAP_TYPE_MORF, "M"), "M", [&](uint32_t i, float *v) {
                StartValue(i, v);
                AddBySide(&base[3 * std::size_t(i)], amounts, v);
            });
        },
        {Companion("flat", [&] { flat.restore(); }, [&] { flat.run(); }),
         Companion("floor", [&] { floor.host.clearPending(); }, [&] { floor.run(); })});
    if (floor.host.map(0).written != flat.values)
        state.SkipWithError("the floor did not change the values as the flat loop did");
}

BENCHMARK(AddSubSide)->Name("MorphModAnyAxis/add_sub_side")->Unit(benchmark::kMillisecond);

} // namespace
} // namespace bench
