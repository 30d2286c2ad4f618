// RozezEredaDaror: one relative map of eight, or all eight, rounded at digit
// index 2 on every axis of 1,000,000 selected points. Beside each, the same
// rule in a plain loop over flat arrays of the same values (no host, no
// edit) and the call floor (the point collection, then per map and point the
// edit's value read and the write naming the map), and the ratios per point
// and map.
#include "bench/command/fixture.h"
#include "bench/command/floor.h"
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

// The maps a case rounds: m3 alone, or all eight.
int FirstMap(int maps) { return maps == 1 ? 3 : 0; }

// The flat loop: the rule over maps laid out as the host keeps them (values
// and presence per point).
struct FlatRound {
    std::vector<std::vector<float>> values;
    std::vector<const uint8_t *> present;
    const Fixture *f;
    int first, maps;

    FlatRound(const Fixture &fixture, int count) : f(&fixture), first(FirstMap(count)), maps(count)
    {
        for (int m = first; m < first + maps; ++m) {
            values.push_back(fixture.pristineMaps[std::size_t(m)].values);
            present.push_back(fixture.pristineMaps[std::size_t(m)].present.data());
        }
    }
    void restore()
    {
        for (int m = 0; m < maps; ++m)
            values[std::size_t(m)] = f->pristineMaps[std::size_t(first + m)].values;
    }
    void run()
    {
        for (int m = 0; m < maps; ++m) {
            float *v = values[std::size_t(m)].data();
            const uint8_t *has = present[std::size_t(m)];
            for (uint32_t i = 0; i < kPoints; ++i, v += 3) {
                if (!has[i])
                    continue;
                for (int k = 0; k < 3; ++k)
                    v[k] = RoundComponent(v[k], kScale, kUnscale);
            }
        }
        benchmark::DoNotOptimize(values.back().data());
        benchmark::ClobberMemory();
    }
};

// The floor: the collection of the points, then per map its selection for
// reading and per point the read and the write naming the map.
void FloorRound(FloorHost &floor, std::vector<PointId> &list, int maps)
{
    MeshEdit *edit = Opaque(&floor.edit);
    const std::size_t n = FloorCollectPoints(edit, list.data(), kPoints);
    for (int m = FirstMap(maps); m < FirstMap(maps) + maps; ++m) {
        floor.readMap = floor.maps[std::size_t(m)].get();
        const char *name = kNames[m];
        for (std::size_t p = 0; p < n; ++p) {
            float v[3];
            if (!edit->readMapValue(edit->state, list[p], v))
                continue;
            for (int k = 0; k < 3; ++k)
                v[k] = RoundComponent(v[k], kScale, kUnscale);
            if (edit->setMapValue(edit->state, list[p], MAP_TYPE_MORF, name, 3, v) != 0)
                return;
        }
    }
}

void Round(benchmark::State &state, bool allMaps)
{
    Fixture &f = RoundFixture();
    const int maps = allMaps ? kMaps : 1;
    f.script = host::ParsePanelScript(std::string(allMaps ? "set #5 1; " : "set #0 \"m3\"; set #5 0; ") +
                                      "set #1 2; set #2 1; set #3 1; set #4 1; accept");
    f.expectedMessages = allMaps ? "info: MORPH [ 8 maps ]: Round n. 12<3>. 456. 789\n"
                                 : "info: MORPH [ m3 ]: Round n. 12<3>. 456. 789\n";
    std::vector<const host::VertexMap *> viewed;
    for (const host::VertexMap &map : f.pristineMaps)
        viewed.push_back(&map);
    FloorHost floor(f.object->positions, viewed);
    std::vector<PointId> list(kPoints + 1);
    FlatRound flat(f, maps);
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
        },
        {Companion("flat", [&] { flat.restore(); }, [&] { flat.run(); }),
         Companion("floor", [&] { floor.clearPending(); }, [&] { FloorRound(floor, list, maps); })},
        double(kPoints) * maps);
    state.counters["ns_per_point_and_map"] = benchmark::Counter(
        double(kPoints) * maps, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    if (floor.map(FirstMap(maps)).written != flat.values.front())
        state.SkipWithError("the floor did not round as the flat loop did");
}

BENCHMARK_CAPTURE(Round, OneMapOfEight, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Round, AllEightMaps, true)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace bench
