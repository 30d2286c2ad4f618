// Scale_Morph and Ruzera_Vazar: apply to all on 1,000,000 selected points
// with 8 maps (4 relative, 4 absolute) and the base shape on. Beside each,
// the same arithmetic in a plain loop over flat arrays of the same values (no
// host, no edit), and the ratio of the two per point.
#include <algorithm>
#include <array>
#include <chrono>

#include "bench/command/fixture.h"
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
// and presence per point), point by point as the commands go; nanoseconds
// per point, the best of five.
template <typename Transform>
double FlatLoopNsPerPoint(const Fixture &f, const Transform &t)
{
    std::vector<float> positions = PristinePositions();
    std::vector<std::vector<float>> values;
    std::vector<const uint8_t *> present;
    for (int m = 0; m < kMaps; ++m) {
        values.push_back(f.pristineMaps[m].values);
        present.push_back(f.pristineMaps[m].present.data());
    }
    double best = 1e300;
    for (int trial = 0; trial < 5; ++trial) {
        const auto start = std::chrono::steady_clock::now();
        for (uint32_t i = 0; i < kPoints; ++i) {
            float *b = &positions[3 * std::size_t(i)];
            t.base(b, b);
            for (int m = 0; m < kMaps; ++m) {
                if (!present[m][i])
                    continue;
                float *v = &values[m][3 * std::size_t(i)];
                m < 4 ? t.relative(v, v) : t.absolute(v, v);
            }
        }
        const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
        benchmark::DoNotOptimize(positions.data());
        benchmark::DoNotOptimize(values.back().data());
        positions = PristinePositions();
        for (int m = 0; m < kMaps; ++m)
            values[m] = f.pristineMaps[m].values;
    }
    return best / double(kPoints);
}

template <typename Transform>
void Run(benchmark::State &state, const char *command, const char *actions, const Transform &t)
{
    Fixture &f = TransformFixture();
    const std::vector<float> &pristine = PristinePositions();
    f.script = host::ParsePanelScript(actions);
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
        });
    const double flat = FlatLoopNsPerPoint(f, t);
    state.counters["flat_ns_per_point"] = flat;
    state.counters["ratio_to_flat"] = benchmark::Counter(
        double(kPoints) * flat * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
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
