// Dedud_Aviv: a chain of shapes into relative morphs.
//   Dedud_Aviv/absolute   base shape and 4 'SPOT' sources -> 4 'MORF' destinations (8 maps)
//   Dedud_Aviv/relative   4 'MORF' sources -> 3 'MORF' destinations (7 maps)
// Beside each, the differences in a plain loop over flat arrays and the call
// floor of the command's reads and writes, and the ratios to both.
#include "bench/command/fixture.h"
#include "bench/command/floor.h"

namespace bench {
namespace {

std::string Set(int control, const std::string &item)
{
    return "set #" + std::to_string(control) + " \"" + item + "\"; ";
}

// Panel controls in creation order.
constexpr int kBaseShapeToggle = 7;
constexpr int kRelativePopup0 = 10;
constexpr int kAbsolutePopup0 = 33;
constexpr int kDestinationPopup0 = 47;
constexpr int kSourceTab = 73;

constexpr int kMapSources = 4;
int Destinations(bool absolute) { return absolute ? 4 : 3; }

// Map source j of point i: for an absolute chain the base position moved by
// a step that grows with j; for a relative chain the step alone.
void Shape(const std::vector<float> &base, bool absolute, int j, uint32_t i, float *v)
{
    const float step[3] = {0.25f * float(j + 1), -0.5f * float(j), float((i + uint32_t(j)) % 5) * 0.125f};
    for (int k = 0; k < 3; ++k)
        v[k] = (absolute ? base[3 * std::size_t(i) + k] : 0.0f) + step[k];
}

// Absolute: the base shape then A1..A4 into D0..D3. Relative: R0..R3 into
// D0..D2. The destinations exist and are empty.
Fixture *MakeDiffFixture(bool absolute)
{
    host::Object start = GridObject();
    const std::vector<float> &base = start.positions;
    std::string script = "set #" + std::to_string(kSourceTab) + (absolute ? " 0; " : " 1; ");
    if (absolute)
        script += "set #" + std::to_string(kBaseShapeToggle) + " 1; ";
    for (int j = 0; j < kMapSources; ++j) {
        const std::string name = (absolute ? "A" : "R") + std::to_string(j + (absolute ? 1 : 0));
        AddMap(start, absolute ? MAP_TYPE_SPOT : MAP_TYPE_MORF, name,
               [&](uint32_t i, float *v) { Shape(base, absolute, j, i, v); });
        script += Set((absolute ? kAbsolutePopup0 : kRelativePopup0) + 2 * j, name);
    }
    for (int d = 0; d < Destinations(absolute); ++d) {
        start.addMap(MAP_TYPE_MORF, "D" + std::to_string(d), 3);
        script += Set(kDestinationPopup0 + 2 * d, "D" + std::to_string(d));
    }
    Fixture *f = new Fixture(std::move(start));
    f->script = host::ParsePanelScript(script + "accept");
    return f;
}

const char *const kDestinationNames[4] = {"D0", "D1", "D2", "D3"};

// The maps of a chain in the fixture's order: the sources, then the destinations.
std::vector<const host::VertexMap *> ChainMaps(const Fixture &f)
{
    std::vector<const host::VertexMap *> maps;
    for (const host::VertexMap &map : f.pristineMaps)
        maps.push_back(&map);
    return maps;
}

// Chain shape s of a point: the base shape (absolute chains' shape 0) or a source's value.
inline const float *ChainShape(bool absolute, const float *base, const float *const *sources, int s,
                               std::size_t at)
{
    if (absolute)
        return s == 0 ? base + at : sources[s - 1] + at;
    return sources[s] + at;
}

// The flat loop: destination d of each point is chain shape d + 1 minus chain
// shape d (every source holds a value on every point here), written with its
// mark as a pending write is, the last destination first as the command goes.
struct FlatDiff {
    bool absolute;
    const float *base;
    const float *sources[kMapSources];
    std::vector<float> out[4];
    std::vector<uint8_t> marks[4];
    FlatDiff(const Fixture &f, bool isAbsolute) : absolute(isAbsolute), base(f.object->positions.data())
    {
        for (int j = 0; j < kMapSources; ++j)
            sources[j] = f.pristineMaps[std::size_t(j)].values.data();
        for (int d = 0; d < Destinations(absolute); ++d) {
            out[d].assign(3 * std::size_t(kPoints), 0.0f);
            marks[d].assign(kPoints, 0);
        }
    }
    void run()
    {
        const int destinations = Destinations(absolute);
        for (uint32_t i = 0; i < kPoints; ++i) {
            const std::size_t at = 3 * std::size_t(i);
            for (int d = destinations - 1; d >= 0; --d) {
                const float *to = ChainShape(absolute, base, sources, d + 1, at);
                const float *from = ChainShape(absolute, base, sources, d, at);
                float *v = &out[d][at];
                for (int k = 0; k < 3; ++k)
                    v[k] = to[k] - from[k];
                marks[d][i] = 1;
            }
        }
        benchmark::DoNotOptimize(out[0].data());
        benchmark::ClobberMemory();
    }
};

// The floor: the listing edit's collection and its reads of each map until
// the first point holding a value (the first point for the sources, every
// point for the empty destinations), the write edit's collection, then per
// point the base position (absolute chains), the sources' reads, and per
// destination its read and the write naming it.
struct FloorDiff {
    FloorHost host;
    bool absolute;
    std::vector<PointId> points = std::vector<PointId>(kPoints + 1);
    FloorDiff(const Fixture &f, bool isAbsolute) : host(f.object->positions, ChainMaps(f)), absolute(isAbsolute) {}

    void run()
    {
        MeshEdit *edit = Opaque(&host.edit);
        MeshView *view = Opaque(&host.view);
        const std::size_t listed = FloorCollectPoints(edit, points.data(), kPoints);
        const int destinations = Destinations(absolute);
        float held[3];
        for (int m = 0; m < kMapSources + destinations; ++m) {
            host.readMap = host.maps[std::size_t(m)].get();
            for (std::size_t p = 0; p < listed; ++p)
                if (edit->readMapValue(edit->state, points[p], held))
                    break;
        }
        const std::size_t n = FloorCollectPoints(edit, points.data(), kPoints);
        const int first = absolute ? 1 : 0; // chain shape of the first source
        float values[kMapSources + 1][3];
        float fallback[3] = {0.0f, 0.0f, 0.0f};
        float scratch[3], difference[3];
        for (std::size_t p = 0; p < n; ++p) {
            const PointId point = points[p];
            if (absolute) {
                view->basePosition(view, point, fallback);
                std::memcpy(values[0], fallback, sizeof fallback);
            }
            for (int j = 0; j < kMapSources; ++j)
                if (!view->mapValue(view, point, values[first + j], host.handle(j)))
                    std::memcpy(values[first + j], fallback, sizeof fallback);
            for (int d = destinations - 1; d >= 0; --d) {
                view->mapValue(view, point, scratch, host.handle(kMapSources + d));
                for (int k = 0; k < 3; ++k)
                    difference[k] = values[d + 1][k] - values[d][k];
                if (edit->setMapValue(edit->state, point, MAP_TYPE_MORF, kDestinationNames[d], 3, difference) != 0)
                    return;
            }
        }
    }
};

void DedudAviv(benchmark::State &state, bool absolute)
{
    static Fixture *fixtures[2] = {nullptr, nullptr};
    Fixture *&made = fixtures[absolute ? 1 : 0];
    if (!made)
        made = MakeDiffFixture(absolute);
    Fixture &f = *made;
    const std::vector<float> &base = f.object->positions;
    const int destinations = Destinations(absolute);
    FlatDiff flat(f, absolute);
    FloorDiff floor(f, absolute);
    // The destinations, and the one value of the temporary map with which the
    // command clears the current morph.
    const uint64_t written = uint64_t(destinations) * kPoints + 1;
    RunTimed(
        state, f, "Dedud_Aviv", written, [] {},
        [&]() -> std::string {
            for (int d = 0; d < destinations; ++d) {
                const std::string name = "D" + std::to_string(d);
                // Destination d: chain shape d+1 minus chain shape d, where
                // chain shape 0 of the absolute chain is the base shape.
                std::string wrong =
                    CheckMap(f.map(MAP_TYPE_MORF, name.c_str()), name.c_str(), [&](uint32_t i, float *v) {
                        float to[3], from[3];
                        const int fromSource = absolute ? d - 1 : d;
                        Shape(base, absolute, absolute ? d : d + 1, i, to);
                        if (fromSource >= 0)
                            Shape(base, absolute, fromSource, i, from);
                        else
                            for (int k = 0; k < 3; ++k)
                                from[k] = base[3 * std::size_t(i) + k];
                        for (int k = 0; k < 3; ++k)
                            v[k] = to[k] - from[k];
                    });
                if (!wrong.empty())
                    return wrong;
            }
            return "";
        },
        {Companion("flat", nullptr, [&] { flat.run(); }),
         Companion("floor", [&] { floor.host.clearPending(); }, [&] { floor.run(); })});
    for (int d = 0; d < destinations; ++d)
        if (floor.host.map(kMapSources + d).written != flat.out[d])
            state.SkipWithError("the floor's differences are not the flat loop's");
}

void DedudAvivAbsolute(benchmark::State &state) { DedudAviv(state, true); }
void DedudAvivRelative(benchmark::State &state) { DedudAviv(state, false); }

BENCHMARK(DedudAvivAbsolute)->Name("Dedud_Aviv/absolute")->Unit(benchmark::kMillisecond);
BENCHMARK(DedudAvivRelative)->Name("Dedud_Aviv/relative")->Unit(benchmark::kMillisecond);

} // namespace
} // namespace bench
