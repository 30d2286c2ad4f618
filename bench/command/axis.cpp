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

// The host run's seconds and runs, for the flat loop's ratio.
double hostSeconds = 0.0;
int64_t hostRuns = 0;

void AddSubSide(benchmark::State &state)
{
    Fixture &f = AxisFixture();
    const std::vector<float> &base = f.object->positions;
    float amounts[3];
    NarrowedAmounts(amounts);
    hostSeconds = 0.0;
    hostRuns = 0;
    std::chrono::steady_clock::time_point started;
    RunTimed(
        state, f, "MorphModAnyAxis", kPoints,
        [&] {
            f.h.state().setCurrentMorph(MAP_TYPE_MORF, "M");
            started = std::chrono::steady_clock::now();
        },
        [&] {
            hostSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            ++hostRuns;
            return CheckMap(f.map(MAP_TYPE_MORF, "M"), "M", [&](uint32_t i, float *v) {
                StartValue(i, v);
                AddBySide(&base[3 * std::size_t(i)], amounts, v);
            });
        });
}

void FlatLoop(benchmark::State &state)
{
    const host::Object start = AxisObject();
    std::vector<float> values(std::size_t(kPoints) * 3);
    float amounts[3];
    NarrowedAmounts(amounts);
    double seconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        for (uint32_t i = 0; i < kPoints; ++i)
            StartValue(i, &values[3 * std::size_t(i)]);
        state.ResumeTiming();
        const auto begun = std::chrono::steady_clock::now();
        for (uint32_t i = 0; i < kPoints; ++i)
            AddBySide(&start.positions[3 * std::size_t(i)], amounts, &values[3 * std::size_t(i)]);
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    }
    ReportPerPoint(state);
    if (hostRuns > 0 && seconds > 0.0)
        state.counters["host_to_flat"] =
            (hostSeconds / double(hostRuns)) / (seconds / double(state.iterations()));
}

BENCHMARK(AddSubSide)->Name("MorphModAnyAxis/add_sub_side")->Unit(benchmark::kMillisecond);
BENCHMARK(FlatLoop)->Name("MorphModAnyAxis/flat_loop")->Unit(benchmark::kMillisecond);

} // namespace
} // namespace bench
