// Apply_Morphs: 8 slots baked into the base shape of 1,000,000 selected points.
//   Apply_Morphs/relative       8 'MORF' maps at mixed percentages, three at exactly 100
//   Apply_Morphs/absolute       8 'SPOT' maps at the same percentages
//   Apply_Morphs/relative_flat  the same arithmetic as a plain loop over flat arrays
//   Apply_Morphs/absolute_flat  likewise
// The command's cases time beside every iteration the flat loop and the call
// floor (the two point collections, then per point the base position, the
// eight value reads and the move, through the floor's host) and report both
// ratios.
#include <algorithm>
#include <cstdio>

#include "bench/command/fixture.h"
#include "bench/command/floor.h"

namespace bench {
namespace {

constexpr int kMaps = 8;
const float kPercents[kMaps] = {100.0f, 50.0f, 25.5f, 100.0f, -30.0f, 75.0f, 100.0f, 12.5f};

// Panel controls in creation order.
constexpr int kRelativePopup0 = 1;
constexpr int kAbsolutePopup0 = 9;
constexpr int kModeTab = 17;
constexpr int kPercent0 = 18;

std::string MapName(bool relative, int k) { return (relative ? "R" : "A") + std::to_string(k); }

// Map k holds a value on every point but, for the last map, only on even points.
bool Holds(int k, uint32_t i) { return k != kMaps - 1 || i % 2 == 0; }

void RelativeValue(int k, uint32_t i, float *v)
{
    v[0] = 0.125f * float(k + 1);
    v[1] = -0.0625f * float(k) + float(i % 3) * 0.01f;
    v[2] = float((i + uint32_t(k)) % 5) * 0.2f;
}

// The flat arrays the plain loop reads: the base shape and every map's values
// and presence marks, copied from the object.
struct FlatData {
    std::vector<float> base;
    std::vector<float> values[kMaps];
    std::vector<uint8_t> present[kMaps];
    std::vector<float> out;
};

struct ApplyBench {
    Fixture *fixture = nullptr;
    std::vector<float> pristinePositions;
    std::vector<host::PanelAction> scripts[2]; // absolute, relative
    FlatData flat[2];
    std::unique_ptr<FloorHost> floor[2];
    std::vector<PointId> floorPoints;
};

ApplyBench &Bench()
{
    static ApplyBench *made = [] {
        ApplyBench *b = new ApplyBench;
        host::Object start = GridObject();
        const std::vector<float> &base = start.positions;
        for (int k = 0; k < kMaps; ++k) {
            start.addMap(MAP_TYPE_MORF, MapName(true, k), 3);
            start.addMap(MAP_TYPE_SPOT, MapName(false, k), 3);
        }
        // Filled once all are added: adding a map may move the others.
        for (int k = 0; k < kMaps; ++k) {
            host::VertexMap &relative = *start.findMap(MAP_TYPE_MORF, MapName(true, k));
            host::VertexMap &absolute = *start.findMap(MAP_TYPE_SPOT, MapName(false, k));
            for (uint32_t i = 0; i < kPoints; ++i) {
                if (!Holds(k, i))
                    continue;
                float *r = &relative.values[3 * std::size_t(i)];
                float *a = &absolute.values[3 * std::size_t(i)];
                RelativeValue(k, i, r);
                for (int c = 0; c < 3; ++c)
                    a[c] = base[3 * std::size_t(i) + c] + r[c] * 2.0f;
                relative.present[i] = 1;
                absolute.present[i] = 1;
            }
        }
        for (int mode = 0; mode < 2; ++mode) {
            const bool relative = mode == 1;
            // The tab is set either way: the previous case's mode is remembered.
            std::string script = "set #" + std::to_string(kModeTab) + (relative ? " 1; " : " 0; ");
            for (int k = 0; k < kMaps; ++k) {
                char percent[32];
                std::snprintf(percent, sizeof percent, "%.9g", double(kPercents[k]));
                script += "set #" + std::to_string((relative ? kRelativePopup0 : kAbsolutePopup0) + k) +
                          " \"" + MapName(relative, k) + "\"; set #" + std::to_string(kPercent0 + k) +
                          " " + percent + "; ";
            }
            b->scripts[mode] = host::ParsePanelScript(script + "accept");
            FlatData &data = b->flat[mode];
            data.base = base;
            data.out.resize(base.size());
            for (int k = 0; k < kMaps; ++k) {
                const host::VertexMap *map = start.findMap(relative ? MAP_TYPE_MORF : MAP_TYPE_SPOT,
                                                           MapName(relative, k));
                data.values[k] = map->values;
                data.present[k] = map->present;
            }
        }
        b->pristinePositions = start.positions;
        b->fixture = new Fixture(std::move(start));
        for (int mode = 0; mode < 2; ++mode) {
            std::vector<const host::VertexMap *> maps;
            for (int k = 0; k < kMaps; ++k)
                maps.push_back(&b->fixture->pristineMaps[std::size_t(2 * k + (mode == 1 ? 0 : 1))]);
            b->floor[mode] = std::make_unique<FloorHost>(b->pristinePositions, maps);
        }
        b->floorPoints.resize(kPoints + 1);
        return b;
    }();
    return *made;
}

// The weights and full flags of the slots, as the command takes them.
struct Weights {
    double weights[kMaps];
    int full[kMaps];
    Weights()
    {
        for (int k = 0; k < kMaps; ++k) {
            const float w = kPercents[k] * 0.01f;
            weights[k] = double(w);
            full[k] = kPercents[k] == 100.0f;
        }
    }
};

// One map's step of a point: a = v + a or v * w + a (relative), a = (v + a) - b
// or (v - b) * w + a (absolute).
inline void Step(bool relative, const Weights &w, int k, const float *value, const double *b, double *a)
{
    for (int c = 0; c < 3; ++c) {
        const double v = value[c];
        if (relative)
            a[c] = w.full[k] ? v + a[c] : v * w.weights[k] + a[c];
        else
            a[c] = w.full[k] ? (v + a[c]) - b[c] : (v - b[c]) * w.weights[k] + a[c];
    }
}

// The command's arithmetic over flat arrays: w = percent * 0.01 in single
// precision, a = b, then per map holding a value its step.
void FlatBake(FlatData &data, bool relative)
{
    const Weights w;
    const float *base = data.base.data();
    float *out = data.out.data();
    for (uint32_t i = 0; i < kPoints; ++i) {
        const std::size_t at = 3 * std::size_t(i);
        const double b[3] = {base[at], base[at + 1], base[at + 2]};
        double a[3] = {b[0], b[1], b[2]};
        for (int k = 0; k < kMaps; ++k)
            if (data.present[k][i])
                Step(relative, w, k, &data.values[k][at], b, a);
        for (int c = 0; c < 3; ++c)
            out[at + c] = float(a[c]);
    }
}

// The floor: the listing edit's and the write edit's collections of the
// points, then per point the base position, the eight reads and the move
// (of every point here: each holds a value in seven maps at least).
void FloorBake(FloorHost &floor, std::vector<PointId> &list, bool relative)
{
    const Weights w;
    MeshEdit *edit = Opaque(&floor.edit);
    MeshView *view = Opaque(&floor.view);
    FloorCollectPoints(edit, list.data(), kPoints);
    const std::size_t n = FloorCollectPoints(edit, list.data(), kPoints);
    MapHandle maps[kMaps];
    for (int k = 0; k < kMaps; ++k)
        maps[k] = floor.handle(k);
    for (std::size_t p = 0; p < n; ++p) {
        const PointId point = list[p];
        float base[3];
        view->basePosition(view, point, base);
        const double b[3] = {base[0], base[1], base[2]};
        double a[3] = {b[0], b[1], b[2]};
        float values[kMaps][3];
        int held[kMaps];
        for (int k = 0; k < kMaps; ++k)
            held[k] = view->mapValue(view, point, values[k], maps[k]);
        for (int k = 0; k < kMaps; ++k)
            if (held[k])
                Step(relative, w, k, values[k], b, a);
        if (edit->movePoint(edit->state, point, a) != 0)
            return;
    }
}

void ApplyMorphs(benchmark::State &state, bool relative)
{
    ApplyBench &b = Bench();
    Fixture &f = *b.fixture;
    FlatData &data = b.flat[relative ? 1 : 0];
    FloorHost &floor = *b.floor[relative ? 1 : 0];
    FlatBake(data, relative); // the positions the command must reach, to the bit
    const std::vector<float> expected = data.out;
    f.script = b.scripts[relative ? 1 : 0];
    Companion flat("flat", nullptr, [&] {
        FlatBake(data, relative);
        benchmark::DoNotOptimize(data.out.data());
        benchmark::ClobberMemory();
    });
    Companion onFloor("floor", [&] { floor.clearPending(); }, [&] { FloorBake(floor, b.floorPoints, relative); });
    RunTimed(
        state, f, "Apply_Morphs", 0, [&] { f.object->positions = b.pristinePositions; },
        [&]() -> std::string {
            if (f.h.record().pointsMoved != kPoints)
                return "points moved: " + std::to_string(f.h.record().pointsMoved);
            for (std::size_t j = 0; j < expected.size(); ++j)
                if (f.object->positions[j] != expected[j])
                    return "point " + std::to_string(j / 3) + " is not where the flat loop put it";
            return "";
        },
        {flat, onFloor});
    if (floor.moved != expected)
        state.SkipWithError("the floor did not move the points where the flat loop put them");
}

void Flat(benchmark::State &state, bool relative)
{
    FlatData &data = Bench().flat[relative ? 1 : 0];
    for (auto _ : state) {
        FlatBake(data, relative);
        benchmark::DoNotOptimize(data.out.data());
        benchmark::ClobberMemory();
    }
    ReportPerPoint(state);
}

void ApplyRelative(benchmark::State &state) { ApplyMorphs(state, true); }
void ApplyAbsolute(benchmark::State &state) { ApplyMorphs(state, false); }
void FlatRelative(benchmark::State &state) { Flat(state, true); }
void FlatAbsolute(benchmark::State &state) { Flat(state, false); }

BENCHMARK(ApplyRelative)->Name("Apply_Morphs/relative")->Unit(benchmark::kMillisecond);
BENCHMARK(ApplyAbsolute)->Name("Apply_Morphs/absolute")->Unit(benchmark::kMillisecond);
BENCHMARK(FlatRelative)->Name("Apply_Morphs/relative_flat")->Unit(benchmark::kMillisecond);
BENCHMARK(FlatAbsolute)->Name("Apply_Morphs/absolute_flat")->Unit(benchmark::kMillisecond);

} // namespace
} // namespace bench
