// MorphModAnyAxis: Add/Sub on all three axes, each following the side of the
// point, "force mapping" off, on the 'MORF' map "M" of 1,000,000 selected
// points (one map).
//   MorphModAnyAxis/add_sub_side   the whole activation through the host
//   MorphModAnyAxis/flat_loop      the same arithmetic on flat arrays of the
//                                  same data; its counter host_to_flat is the
//                                  ratio of the host run's time to the loop's
#include <chrono>

#include "bench/command/fixture.h"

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
// and presence per point) and the positions, timed by the clock; the best of
// five trials, in nanoseconds per point.
double FlatLoopNsPerPoint(const Fixture &f)
{
    const std::vector<float> &positions = f.object->positions;
    const host::VertexMap &pristine = f.pristineMaps.front();
    std::vector<float> values = pristine.values;
    float amounts[3];
    NarrowedAmounts(amounts);
    double best = 1e300;
    for (int trial = 0; trial < 5; ++trial) {
        const auto start = std::chrono::steady_clock::now();
        for (uint32_t i = 0; i < kPoints; ++i) {
            if (pristine.present[i])
                AddBySide(&positions[3 * std::size_t(i)], amounts, &values[3 * std::size_t(i)]);
        }
        const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
        benchmark::DoNotOptimize(values.data());
        values = pristine.values;
    }
    return best / double(kPoints);
}

void AddSubSide(benchmark::State &state)
{
    Fixture &f = AxisFixture();
    const std::vector<float> &base = f.object->positions;
    float amounts[3];
    NarrowedAmounts(amounts);
    RunTimed(
        state, f, "MorphModAnyAxis", kPoints, [&] { f.h.state().setCurrentMorph(MAP_TYPE_MORF, "M"); },
        [&] {
            return CheckMap(f.map(MAP_TYPE_MORF, "M"), "M", [&](uint32_t i, float *v) {
                StartValue(i, v);
                AddBySide(&base[3 * std::size_t(i)], amounts, v);
            });
        });
    const double flat = FlatLoopNsPerPoint(f);
    state.counters["flat_ns_per_point"] = flat;
    // Time per iteration over the flat loop's time for the same points.
    state.counters["ratio_to_flat"] = benchmark::Counter(
        double(kPoints) * flat * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(AddSubSide)->Name("MorphModAnyAxis/add_sub_side")->Unit(benchmark::kMillisecond);

} // namespace
} // namespace bench
