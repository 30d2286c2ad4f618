// RozezEredaDaror: one relative map of eight, or all eight, rounded at digit
// index 2 on every axis of 1,000,000 selected points. Beside each, the same
// rule in a plain loop over flat arrays of the same values (no host, no
// edit), and the ratio of the two per point and map.
#include <chrono>

#include "bench/command/fixture.h"
#include "commands/value/round.h"

namespace bench {
namespace {

constexpr int kMaps = 8;
constexpr int kDigit = 2;
const char *const kNames[kMaps] = {"m0", "m1", "m2", "m3", "m4", "m5", "m6", "m7"};

// Values with three and more decimals, negative and positive, some zero.
void Value(uint32_t i, int map, float *v)
{
    for (int k = 0; k < 3; ++k)
        v[k] = float(int(i % 977) - 488) * 0.001237f + float(map * 3 + k) * 0.0173f;
}

Fixture &RoundFixture()
{
    static Fixture *f = [] {
        host::Object start = GridObject();
        for (int m = 0; m < kMaps; ++m)
            AddMap(start, MAP_TYPE_MORF, kNames[m], [m](uint32_t i, float *v) { Value(i, m, v); });
        return new Fixture(std::move(start));
    }();
    return *f;
}

const double kScale = pow(10.0, kDigit), kUnscale = pow(0.1, kDigit);

void Rounded(uint32_t i, int map, float *v)
{
    Value(i, map, v);
    for (int k = 0; k < 3; ++k)
        v[k] = RoundComponent(v[k], kScale, kUnscale);
}

// The flat loop: the rule over maps laid out as the host keeps them (values
// and presence per point), timed by the clock; nanoseconds per point and map.
double FlatLoopNsPerPointAndMap(const Fixture &f, int maps)
{
    std::vector<std::vector<float>> values;
    std::vector<std::vector<uint8_t>> present;
    for (int m = 0; m < maps; ++m) {
        values.push_back(f.pristineMaps[m].values);
        present.push_back(f.pristineMaps[m].present);
    }
    double best = 1e300;
    for (int trial = 0; trial < 5; ++trial) {
        const auto start = std::chrono::steady_clock::now();
        for (int m = 0; m < maps; ++m) {
            float *v = values[m].data();
            const uint8_t *has = present[m].data();
            for (uint32_t i = 0; i < kPoints; ++i, v += 3) {
                if (!has[i])
                    continue;
                for (int k = 0; k < 3; ++k)
                    v[k] = RoundComponent(v[k], kScale, kUnscale);
            }
        }
        const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
        benchmark::DoNotOptimize(values.back().data());
        for (int m = 0; m < maps; ++m)
            values[m] = f.pristineMaps[m].values;
    }
    return best / (double(kPoints) * maps);
}

void Round(benchmark::State &state, bool allMaps)
{
    Fixture &f = RoundFixture();
    const int maps = allMaps ? kMaps : 1;
    f.script = host::ParsePanelScript(std::string(allMaps ? "set #5 1; " : "set #0 \"m3\"; set #5 0; ") +
                                      "set #1 2; set #2 1; set #3 1; set #4 1; accept");
    f.expectedMessages = allMaps ? "info: MORPH [ 8 maps ]: Round n. 12<3>. 456. 789\n"
                                 : "info: MORPH [ m3 ]: Round n. 12<3>. 456. 789\n";
    RunTimed(
        state, f, "RozezEredaDaror", uint64_t(kPoints) * maps, [] {},
        [&] {
            for (int m = 0; m < kMaps; ++m) {
                const bool rounded = allMaps || m == 3;
                std::string wrong = CheckMap(f.map(MAP_TYPE_MORF, kNames[m]), kNames[m], [&](uint32_t i, float *v) {
                    rounded ? Rounded(i, m, v) : Value(i, m, v);
                });
                if (!wrong.empty())
                    return wrong;
            }
            return std::string();
        });
    state.counters["ns_per_point_and_map"] = benchmark::Counter(
        double(kPoints) * maps, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    const double flat = FlatLoopNsPerPointAndMap(f, maps);
    state.counters["flat_ns_per_point_and_map"] = flat;
    state.counters["ratio_to_flat"] = benchmark::Counter(
        double(kPoints) * maps * flat * 1e-9,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK_CAPTURE(Round, OneMapOfEight, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Round, AllEightMaps, true)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace bench
