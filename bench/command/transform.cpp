// Scale_Morph and Ruzera_Vazar: apply to all on 1,000,000 selected points
// with 8 maps (4 relative, 4 absolute) and the base shape on. Beside each,
// the same arithmetic in a plain loop over flat arrays of the same values (no
// host, no edit) and the call floor (the edit's position and move of every
// point, the view's read and the write naming its map per point and map),
// and the ratios to both.
#include <algorithm>
#include <array>

#include "bench/command/fixture.h"
#include "bench/command/floor.h"
#include "frame/trig.h"

namespace bench {
namespace {

constexpr int kMaps = 8; // 0-3 'MORF', 4-7 'SPOT'
const char *const kNames[kMaps] = {"r0", "r1", "r2", "r3", "a0", "a1", "a2", "a3"};
uint32_t TypeOf(int m) { return m < 4 ? MAP_TYPE_MORF : MAP_TYPE_SPOT; }

const double kCentre[3] = {1.0, 2.0, 3.0};
const double kFactors[3] = {0.5, 2.0, -1.0};
const double kDegrees = 30.0;

void Value(uint32_t i, int map, float *v)
{
    for (int k = 0; k < 3; ++k)
        v[k] = float(int(i % 911) - 455) * 0.00731f + float(map * 3 + k) * 0.25f;
}

Fixture &TransformFixture()
{
    static Fixture *f = [] {
        host::Object start = GridObject();
        for (int m = 0; m < kMaps; ++m)
            AddMap(start, TypeOf(m), kNames[m], [m](uint32_t i, float *v) { Value(i, m, v); });
        return new Fixture(std::move(start));
    }();
    return *f;
}

const std::vector<float> &PristinePositions()
{
    static const std::vector<float> positions = TransformFixture().object->positions;
    return positions;
}

// The arithmetic of the two commands, per point: the base, then the relative
// maps, then the absolute ones, in double precision, narrowed at the end.
struct Scaling {
    void base(const float *b, float *out) const
    {
        for (int k = 0; k < 3; ++k)
            out[k] = float((double(b[k]) * kFactors[k] - kCentre[k] * kFactors[k]) + kCentre[k]);
    }
    void relative(const float *v, float *out) const
    {
        for (int k = 0; k < 3; ++k)
            out[k] = float(double(v[k]) * kFactors[k]);
    }
    void absolute(const float *v, float *out) const
    {
        for (int k = 0; k < 3; ++k)
            out[k] = float(double(v[k]) * kFactors[k] - kCentre[k] * kFactors[k] + kCentre[k]);
    }
};

struct Rotation {
    double e[9];
    Rotation()
    {
        volatile double degrees = kDegrees;
        const double theta = (3.141592653589793 * degrees) / 180.0;
        double s, c;
        SineCosine(theta, &s, &c); // the module's own, to the bit
        const double m[9] = {c, 0, -s, 0, 1, 0, s, 0, c}; // about Y
        std::copy(m, m + 9, e);
    }
    void turn(const double *d, double *q) const
    {
        q[0] = e[0] * d[0] + e[3] * d[1] + e[6] * d[2];
        q[1] = e[1] * d[0] + e[4] * d[1] + e[7] * d[2];
        q[2] = e[2] * d[0] + e[5] * d[1] + e[8] * d[2];
    }
    void about(const float *v, float *out) const
    {
        const double d[3] = {v[0] - kCentre[0], v[1] - kCentre[1], v[2] - kCentre[2]};
        double q[3];
        turn(d, q);
        for (int k = 0; k < 3; ++k)
            out[k] = float(q[k] + kCentre[k]);
    }
    void base(const float *b, float *out) const { about(b, out); }
    void relative(const float *v, float *out) const
    {
        const double d[3] = {v[0], v[1], v[2]};
        double q[3];
        turn(d, q);
        for (int k = 0; k < 3; ++k)
            out[k] = float(q[k]);
    }
    void absolute(const float *v, float *out) const { about(v, out); }
};

// The flat loop: positions and maps laid out as the host keeps them (values
// and presence per point), point by point as the commands go.
template <typename Transform>
struct FlatTransform {
    const Fixture *f;
    const Transform *t;
    std::vector<float> positions = PristinePositions();
    std::vector<std::vector<float>> values;
    std::vector<const uint8_t *> present;
    FlatTransform(const Fixture &fixture, const Transform &transform) : f(&fixture), t(&transform)
    {
        for (int m = 0; m < kMaps; ++m) {
            values.push_back(fixture.pristineMaps[m].values);
            present.push_back(fixture.pristineMaps[m].present.data());
        }
    }
    void restore()
    {
        positions = PristinePositions();
        for (int m = 0; m < kMaps; ++m)
            values[m] = f->pristineMaps[m].values;
    }
    void run()
    {
        for (uint32_t i = 0; i < kPoints; ++i) {
            float *b = &positions[3 * std::size_t(i)];
            t->base(b, b);
            for (int m = 0; m < kMaps; ++m) {
                if (!present[m][i])
                    continue;
                float *v = &values[m][3 * std::size_t(i)];
                m < 4 ? t->relative(v, v) : t->absolute(v, v);
            }
        }
        benchmark::DoNotOptimize(positions.data());
        benchmark::DoNotOptimize(values.back().data());
        benchmark::ClobberMemory();
    }
};

// The floor: the collection of the points, the base position of every point
// from the edit and its move, then per point and map the view's read and the
// write naming the map.
template <typename Transform>
struct FloorTransform {
    FloorHost host;
    const Transform *t;
    std::vector<PointId> points = std::vector<PointId>(kPoints + 1);
    std::vector<double> moved = std::vector<double>(3 * std::size_t(kPoints));
    FloorTransform(const Fixture &f, const Transform &transform) : host(PristinePositions(), Viewed(f)), t(&transform)
    {
    }
    static std::vector<const host::VertexMap *> Viewed(const Fixture &f)
    {
        std::vector<const host::VertexMap *> maps;
        for (const host::VertexMap &map : f.pristineMaps)
            maps.push_back(&map);
        return maps;
    }
    void run()
    {
        MeshEdit *edit = Opaque(&host.edit);
        MeshView *view = Opaque(&host.view);
        const std::size_t n = FloorCollectPoints(edit, points.data(), kPoints);
        for (std::size_t p = 0; p < n; ++p) {
            double b[3];
            edit->pointPosition(edit->state, points[p], b);
            const float base[3] = {float(b[0]), float(b[1]), float(b[2])};
            float to[3];
            t->base(base, to);
            for (int k = 0; k < 3; ++k)
                moved[3 * p + std::size_t(k)] = to[k];
        }
        for (std::size_t p = 0; p < n; ++p)
            if (edit->movePoint(edit->state, points[p], &moved[3 * p]) != 0)
                return;
        for (std::size_t p = 0; p < n; ++p) {
            const PointId point = points[p];
            for (int m = 0; m < kMaps; ++m) {
                float v[3], out[3];
                if (!view->mapValue(view, point, v, host.handle(m)))
                    continue;
                m < 4 ? t->relative(v, out) : t->absolute(v, out);
                if (edit->setMapValue(edit->state, point, TypeOf(m), kNames[m], 3, out) != 0)
                    return;
            }
        }
    }
};

template <typename Transform>
void Run(benchmark::State &state, const char *command, const char *actions, const Transform &t)
{
    Fixture &f = TransformFixture();
    const std::vector<float> &pristine = PristinePositions();
    f.script = host::ParsePanelScript(actions);
    FlatTransform<Transform> flat(f, t);
    FloorTransform<Transform> floor(f, t);
    // Every value of the 8 maps, and the temporary map's one value through
    // which the command clears the current morph after its run.
    RunTimed(
        state, f, command, uint64_t(kPoints) * kMaps + 1,
        [&] { std::copy(pristine.begin(), pristine.end(), f.object->positions.begin()); },
        [&] {
            float want[3];
            for (uint32_t i = 0; i < kPoints; ++i) {
                t.base(&pristine[3 * std::size_t(i)], want);
                if (!std::equal(want, want + 3, &f.object->positions[3 * std::size_t(i)]))
                    return "point " + std::to_string(i) + " is not where it should be";
            }
            for (int m = 0; m < kMaps; ++m) {
                std::string wrong = CheckMap(f.map(TypeOf(m), kNames[m]), kNames[m], [&](uint32_t i, float *v) {
                    Value(i, m, v);
                    m < 4 ? t.relative(v, v) : t.absolute(v, v);
                });
                if (!wrong.empty())
                    return wrong;
            }
            return std::string();
        },
        {Companion("flat", [&] { flat.restore(); }, [&] { flat.run(); }),
         Companion("floor", [&] { floor.host.clearPending(); }, [&] { floor.run(); })});
    for (int m = 0; m < kMaps; ++m)
        if (floor.host.map(m).written != flat.values[std::size_t(m)])
            state.SkipWithError("the floor's values are not the flat loop's");
}

void ScaleMorphAll(benchmark::State &state)
{
    Run(state, "Scale_Morph",
        "set 0x8001 1; set 0x8007 1; set 0x8009 0.5,2,-1; set 0x8004 1,2,3; set 0x8005 1; accept", Scaling());
}

void RotateMorphAll(benchmark::State &state)
{
    Run(state, "Ruzera_Vazar",
        "set 0x8001 1; set 0x800a 30; set 0x800b 1; set 0x8004 1,2,3; set 0x8005 1; accept", Rotation());
}

BENCHMARK(ScaleMorphAll)->Unit(benchmark::kMillisecond);
BENCHMARK(RotateMorphAll)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace bench
